#include "scan/block_filter.h"

#include <algorithm>
#include <cstdint>

#include "scan/vector_forms.h"

namespace {

// Whether a name can end at some byte of text[from, to); text[from - 1]
// is the byte before the first one.
bool names_can_end(const name_automaton& automaton, const unsigned char* text, std::size_t from, std::size_t to) {
    unsigned before = text[from - 1];
    std::uint64_t can = 0;
    for (std::size_t at = from; at < to; ++at) {
        unsigned byte = text[at];
        unsigned pair = before << BITS_PER_BYTE | byte;
        can |= automaton.ends_pair[pair / WORD_BITS] >> (pair % WORD_BITS);
        before = byte;
    }
    can &= 1;
    return can != 0;
}

}  // namespace

// Marks the blocks of text[0, size) from `block` on where a name can end;
// returns how many.
std::size_t mark_blocks_portably(const name_automaton& automaton, const unsigned char* bytes, std::size_t size,
                                 std::size_t block, bool (&may_end)[MAX_FILTER_BLOCKS]) {
    std::size_t marked = 0;
    for (; block * FILTER_BLOCK < size; ++block) {
        std::size_t from = block * FILTER_BLOCK;
        std::size_t to = std::min(from + FILTER_BLOCK, size);
        bool can = from == 0 ? automaton.ends_byte[bytes[0]] != 0 || names_can_end(automaton, bytes, 1, to)
                             : names_can_end(automaton, bytes, from, to);
        may_end[block] = can;
        marked += can;
    }
    return marked;
}

std::size_t mark_blocks_by_last_four_portably(const name_automaton& automaton, const unsigned char* bytes,
                                              std::size_t size, std::size_t block, bool (&may_end)[MAX_FILTER_BLOCKS]) {
    constexpr unsigned ALL_MATCH = (1U << END_SET_POSITIONS) - 1;
    constexpr unsigned WHOLE = 1U << (END_SET_POSITIONS - 1);
    std::size_t marked = 0;
    for (; block * FILTER_BLOCK < size; ++block) {
        std::size_t from = block * FILTER_BLOCK;
        std::size_t to = std::min(from + FILTER_BLOCK, size);
        // Bit p: the last p + 1 bytes are in the sets of the first p + 1 of
        // the four positions. Bytes before the text are unknown, and match.
        unsigned window = ALL_MATCH;
        for (std::size_t at = from >= END_SET_POSITIONS - 1 ? from - (END_SET_POSITIONS - 1) : 0; at < from; ++at)
            window = ((window << 1) | 1) & automaton.end_positions[bytes[at]];
        unsigned seen = 0;
        for (std::size_t at = from; at < to; ++at) {
            window = ((window << 1) | 1) & automaton.end_positions[bytes[at]];
            seen |= window;
        }
        bool can = (seen & WHOLE) != 0;
        may_end[block] = can;
        marked += can;
    }
    return marked;
}

std::size_t mark_filter_blocks(const name_automaton& automaton, filter_sets sets, const char* text, std::size_t size,
                               bool (&may_end)[MAX_FILTER_BLOCKS]) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const vector_forms* forms = automaton.filter == name_filter::fastest ? vector_forms_for(size) : nullptr;
    if (sets == filter_sets::last_four) {
        if (forms != nullptr) return forms->mark_blocks_by_last_four(automaton, bytes, size, may_end);
        return mark_blocks_by_last_four_portably(automaton, bytes, size, 0, may_end);
    }
    if (forms != nullptr) return forms->mark_blocks(automaton, bytes, size, may_end);
    return mark_blocks_portably(automaton, bytes, size, 0, may_end);
}
