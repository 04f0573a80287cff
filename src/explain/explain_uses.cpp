#include "explain/explain_uses.h"

#include <bit>
#include <cstring>

namespace {

void add_all_names(name_set& into, const name_set& from) {
    for (std::size_t w = 0; w < NAME_SET_WORDS; ++w) into.words[w] |= from.words[w];
}

// Calls `visit` with each slot of the set, in increasing order: a word at a
// time, as the sets of a large library are mostly empty.
template <typename visitor>
void for_each_name(const name_set& set, visitor&& visit) {
    for (std::size_t w = 0; w < NAME_SET_WORDS; ++w)
        for (std::uint64_t bits = set.words[w]; bits != 0; bits &= bits - 1)
            visit(static_cast<int>(w * NAME_SET_WORD_BITS + static_cast<std::size_t>(std::countr_zero(bits))));
}

}  // namespace

void clear_names(name_set& set) { std::memset(set.words, 0, sizeof set.words); }

void add_to_names(name_set& set, int slot) {
    auto at = static_cast<std::size_t>(slot);
    set.words[at / NAME_SET_WORD_BITS] |= std::uint64_t{1} << (at % NAME_SET_WORD_BITS);
}

bool names_hold(const name_set& set, int slot) {
    auto at = static_cast<std::size_t>(slot);
    return ((set.words[at / NAME_SET_WORD_BITS] >> (at % NAME_SET_WORD_BITS)) & 1U) != 0;
}

void forget_uses_of(uses_tables& uses, int slot) {
    clear_names(uses.listed_with[slot]);
    clear_names(uses.used_with[slot]);
}

// Each name of a header line takes every other one: bit by bit for a short
// list, through one set of the whole list for a long one, which a header
// line of a hundred short names would otherwise make a square of.
constexpr std::size_t SHORT_HEADER_LIST = 16;

void note_header_slots(uses_tables& uses, const std::int16_t* slots, std::size_t count) {
    if (count <= SHORT_HEADER_LIST) {
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t j = 0; j < count; ++j) add_to_names(uses.listed_with[slots[i]], slots[j]);
        return;
    }
    name_set listed{};
    for (std::size_t i = 0; i < count; ++i) add_to_names(listed, slots[i]);
    for (std::size_t i = 0; i < count; ++i) add_all_names(uses.listed_with[slots[i]], listed);
}

void note_block_uses(uses_tables& uses, const std::int16_t* slots, std::size_t count, const name_set& referred) {
    for (std::size_t i = 0; i < count; ++i) add_all_names(uses.used_with[slots[i]], referred);
}

void names_of_selected_blocks(const uses_tables& uses, const name_table& table, name_set& provided) {
    clear_names(provided);
    for (int slot = 0; slot < table.name_count; ++slot)
        if (table.needed[slot]) add_all_names(provided, uses.listed_with[slot]);
}

std::size_t names_to_mention(uses_tables& uses, const name_table& table, const std::int16_t* unmet,
                             std::size_t unmet_count, std::int16_t* mention) {
    name_set& provided = uses.provided;
    name_set& queued = uses.queued;
    std::int16_t* queue = uses.queue;
    names_of_selected_blocks(uses, table, provided);
    clear_names(queued);
    std::size_t queue_size = 0;
    auto enqueue = [&](int slot) {
        if (names_hold(queued, slot)) return;
        add_to_names(queued, slot);
        queue[queue_size++] = static_cast<std::int16_t>(slot);
    };
    for (std::size_t i = 0; i < unmet_count; ++i) enqueue(unmet[i]);
    std::size_t mentioned = 0;
    for (std::size_t head = 0; head < queue_size; ++head) {
        int slot = queue[head];
        if (names_hold(provided, slot)) continue;
        // Mentioning it brings in every block that lists it, with the names
        // those blocks provide and the names their bodies use.
        mention[mentioned++] = static_cast<std::int16_t>(slot);
        add_all_names(provided, uses.listed_with[slot]);
        for_each_name(uses.used_with[slot], enqueue);
    }
    return mentioned;
}
