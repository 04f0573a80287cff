#include "explain/explain_spelling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/heap_values.h"
#include "explain/explain_library.h"
#include "explain/explain_report.h"
#include "library/library_format.h"
#include "library/name_table.h"

namespace {

constexpr std::size_t SHORTEST_NAME = 4;
constexpr std::size_t LONG_NAME = 8;  // from here on, two edits
constexpr std::size_t MOST_EDITS = 2;
// The longest word that can be two edits from a name.
constexpr std::size_t LONGEST_WORD = NAME_TOKEN_WIDTH + MOST_EDITS;

constexpr bool is_word_byte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_';
}

// The same as a table, for the loop over every byte of the input.
constexpr unsigned BYTE_VALUES = 256;
struct word_byte_table {
    bool of[BYTE_VALUES];
};
constexpr word_byte_table make_word_byte_table() {
    word_byte_table table{};
    for (unsigned byte = 0; byte < BYTE_VALUES; ++byte) table.of[byte] = is_word_byte(static_cast<unsigned char>(byte));
    return table;
}
constexpr word_byte_table WORD_BYTES = make_word_byte_table();

std::size_t edits_allowed(std::size_t length) { return length >= LONG_NAME ? 2 : 1; }

// Variants of a text with bytes deleted, hashed; a name and a word within
// k edits share a variant with at most k deletions from each. The hash is
// a polynomial one, so that the hash of a variant follows from the hashes
// of the text's prefixes at a few multiplications.
constexpr std::uint64_t HASH_BASE = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t LENGTH_MIX = 0xC2B2AE3D27D4EB4FULL;

struct prefix_hashes {
    std::uint64_t prefix[LONGEST_WORD + 1];  // of the first i bytes
    std::uint64_t power[LONGEST_WORD + 1];   // HASH_BASE to the i
    std::size_t length;
};

void hash_prefixes(const char* text, std::size_t length, prefix_hashes& hashes) {
    hashes.length = length;
    hashes.prefix[0] = 0;
    hashes.power[0] = 1;
    for (std::size_t i = 0; i < length; ++i) {
        hashes.prefix[i + 1] = hashes.prefix[i] * HASH_BASE + static_cast<unsigned char>(text[i]) + 1;
        hashes.power[i + 1] = hashes.power[i] * HASH_BASE;
    }
}

// The hash of bytes [from, to).
std::uint64_t hash_of_range(const prefix_hashes& hashes, std::size_t from, std::size_t to) {
    return hashes.prefix[to] - hashes.prefix[from] * hashes.power[to - from];
}

std::uint64_t finish_hash(std::uint64_t hash, std::size_t length) { return (hash ^ (length * LENGTH_MIX)) * HASH_BASE; }

// Calls `visit` with the hash of every variant of up to `deletions`
// deletions (the text itself included).
template <typename visitor>
void for_each_variant(const char* text, std::size_t length, std::size_t deletions, visitor&& visit) {
    prefix_hashes hashes;
    hash_prefixes(text, length, hashes);
    visit(finish_hash(hashes.prefix[length], length));
    if (deletions == 0 || length == 0) return;
    for (std::size_t a = 0; a < length; ++a) {
        if (a > 0 && text[a] == text[a - 1]) continue;  // the same variant again
        std::uint64_t without = hashes.prefix[a] * hashes.power[length - a - 1] + hash_of_range(hashes, a + 1, length);
        visit(finish_hash(without, length - 1));
    }
    if (deletions == 1 || length < 2) return;
    for (std::size_t a = 0; a < length; ++a) {
        for (std::size_t b = a + 1; b < length; ++b) {
            std::uint64_t without = (hashes.prefix[a] * hashes.power[b - a - 1] + hash_of_range(hashes, a + 1, b)) *
                                        hashes.power[length - b - 1] +
                                    hash_of_range(hashes, b + 1, length);
            visit(finish_hash(without, length - 2));
        }
    }
}

// The variants of the names looked for, as one sorted array: a hash in
// the high bits, the slot in the low ones.
constexpr unsigned SLOT_BITS = 11;
static_assert((1U << SLOT_BITS) >= MAX_NAMES, "a slot must fit its bits");
constexpr std::uint64_t SLOT_MASK = (std::uint64_t{1} << SLOT_BITS) - 1;

constexpr std::size_t RECENT_SIZE = 4096;

struct near_word {
    std::size_t edits;  // MOST_EDITS + 1 for none found
    text_place place;   // of its first byte in the input
    std::uint8_t length;
    char word[LONGEST_WORD];
};

// A word of the input cut by the end of a piece, kept until the next piece
// ends it, up to the longest that matters.
struct word_carry {
    char word[LONGEST_WORD];
    std::size_t size;  // bytes of the word so far, counted past the room
    text_place place;
};

}  // namespace

struct spelling_check {
    const name_table* table;
    std::vector<std::uint64_t> variants;
    // One bit per hash's top bits: most words' variants are none of the
    // names', and this says so without a search.
    std::vector<std::uint64_t> filter;
    unsigned filter_bits_log;
    bool candidate[MAX_NAMES];  // in the search
    std::size_t indexed;        // how many are
    bool matched[MAX_NAMES];    // some input word is the name itself
    near_word nearest[MAX_NAMES];
    std::size_t shortest;
    std::size_t longest;
    bool any_long;
    // Whether a word of digits alone can be near a name: only if a name has
    // no more other bytes than edits allowed, as an edit turns at most one
    // byte into a digit. Numbers are a large part of a program's words.
    bool numbers_can_match;
    // Words already looked up, by hash, in a table that stops growing when
    // full (words met afterwards are simply looked up each time).
    std::vector<std::uint64_t> seen;
    std::size_t seen_count;
    std::uint64_t recent[RECENT_SIZE];
    word_carry carry;
};

namespace {

using spelling_state = spelling_check;

// At most 2^22 bits, about 8 per variant: few words that share no variant
// with a name pass it.
constexpr unsigned FILTER_BITS_LOG_MOST = 22;
constexpr unsigned FILTER_BITS_LOG_LEAST = 12;
constexpr unsigned FILTER_BITS_PER_VARIANT_LOG = 3;
constexpr unsigned HASH_BITS = 64;

// The filter's bit of a hash: its top bits.
std::uint64_t filter_bit(const spelling_state& spelling, std::uint64_t hash) {
    return hash >> (HASH_BITS - spelling.filter_bits_log);
}
// The two tables of words met take their places from other bits of the
// hash than the filter and each other.
constexpr unsigned RECENT_SHIFT = 52;
constexpr unsigned SEEN_SHIFT = 20;

constexpr std::size_t SEEN_TABLE_SIZE = std::size_t{1} << 19;
constexpr std::size_t SEEN_TABLE_START = std::size_t{1} << 10;

bool is_candidate(const spelling_state& spelling, int slot) {
    std::size_t length = spelling.table->name_length[slot];
    if (spelling.table->needed[slot] != 0 || length < SHORTEST_NAME) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!is_word_byte(static_cast<unsigned char>(spelling.table->names[slot][i]))) return false;
    return true;
}

// Sets up the search for the names that are still worth it: those not
// needed and with no input word that is the name itself.
void gather_candidates(spelling_state& spelling) {
    spelling.variants.clear();
    spelling.indexed = 0;
    spelling.shortest = LONGEST_WORD;
    spelling.longest = 0;
    spelling.any_long = false;
    spelling.numbers_can_match = false;
    for (int slot = 0; slot < spelling.table->name_count; ++slot) {
        spelling.candidate[slot] = is_candidate(spelling, slot) && !spelling.matched[slot];
        if (!spelling.candidate[slot]) continue;
        ++spelling.indexed;
        std::size_t length = spelling.table->name_length[slot];
        spelling.shortest = std::min(spelling.shortest, length);
        spelling.longest = std::max(spelling.longest, length);
        spelling.any_long = spelling.any_long || length >= LONG_NAME;
        auto others =
            static_cast<std::size_t>(std::count_if(spelling.table->names[slot], spelling.table->names[slot] + length,
                                                   [](char byte) { return byte < '0' || byte > '9'; }));
        spelling.numbers_can_match = spelling.numbers_can_match || others <= edits_allowed(length);
        for_each_variant(spelling.table->names[slot], length, edits_allowed(length), [&](std::uint64_t hash) {
            spelling.variants.push_back((hash & ~SLOT_MASK) | static_cast<std::uint64_t>(slot));
        });
    }
    std::sort(spelling.variants.begin(), spelling.variants.end());
    spelling.filter_bits_log = FILTER_BITS_LOG_LEAST;
    while (spelling.filter_bits_log < FILTER_BITS_LOG_MOST &&
           (std::size_t{1} << spelling.filter_bits_log) < (spelling.variants.size() << FILTER_BITS_PER_VARIANT_LOG))
        ++spelling.filter_bits_log;
    spelling.filter.assign((std::size_t{1} << spelling.filter_bits_log) / HASH_BITS, 0);
    for (std::uint64_t variant : spelling.variants) {
        std::uint64_t bit = filter_bit(spelling, variant);
        spelling.filter[bit / HASH_BITS] |= std::uint64_t{1} << (bit % HASH_BITS);
    }
    spelling.variants.erase(std::unique(spelling.variants.begin(), spelling.variants.end()), spelling.variants.end());
}

// How many names of the search are still worth it.
std::size_t live_candidates(const spelling_state& spelling) {
    std::size_t live = 0;
    for (int slot = 0; slot < spelling.table->name_count; ++slot)
        live += spelling.candidate[slot] && spelling.table->needed[slot] == 0 && !spelling.matched[slot] ? 1 : 0;
    return live;
}

// The edit distance of two texts, a swap of neighbours counting one (the
// optimal string alignment distance), or more than `limit`.
std::size_t edit_distance(const char* a, std::size_t a_size, const char* b, std::size_t b_size, std::size_t limit) {
    constexpr std::size_t WIDTH = LONGEST_WORD + 1;
    std::size_t rows[3][WIDTH];
    std::size_t* two_back = rows[0];
    std::size_t* back = rows[1];
    std::size_t* row = rows[2];
    for (std::size_t j = 0; j <= b_size; ++j) back[j] = j;
    for (std::size_t i = 1; i <= a_size; ++i) {
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= b_size; ++j) {
            std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({back[j] + 1, row[j - 1] + 1, back[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], two_back[j - 2] + 1);
            best = std::min(best, row[j]);
        }
        if (best > limit) return limit + 1;
        std::swap(two_back, back);
        std::swap(back, row);
    }
    return back[b_size];
}

// Names marked needed while the input is read are no longer candidates;
// they are left out here, and at the end.
void consider(spelling_state& spelling, int slot, const char* word, std::size_t length, text_place place) {
    if (!spelling.candidate[slot] || spelling.matched[slot] || spelling.table->needed[slot] != 0) return;
    std::size_t name_size = spelling.table->name_length[slot];
    if (length == name_size && std::memcmp(word, spelling.table->names[slot], length) == 0) {
        spelling.matched[slot] = true;
        return;
    }
    near_word& nearest = spelling.nearest[slot];
    std::size_t limit = std::min(edits_allowed(name_size), nearest.edits - 1);
    if (nearest.edits <= 1) return;
    std::size_t edits = edit_distance(spelling.table->names[slot], name_size, word, length, limit);
    // A word that is a name of the library means that name, not a near one.
    if (edits > limit || find_name(*spelling.table, word, length) >= 0) return;
    nearest.edits = edits;
    nearest.place = place;
    nearest.length = static_cast<std::uint8_t>(length);
    std::memcpy(nearest.word, word, length);
}

void look_up_variant(spelling_state& spelling, std::uint64_t hash, const char* word, std::size_t length,
                     text_place place) {
    std::uint64_t bit = filter_bit(spelling, hash);
    if ((spelling.filter[bit / HASH_BITS] >> (bit % HASH_BITS) & 1U) == 0) return;
    auto found = std::lower_bound(spelling.variants.begin(), spelling.variants.end(), hash & ~SLOT_MASK);
    for (; found != spelling.variants.end() && (*found & ~SLOT_MASK) == (hash & ~SLOT_MASK); ++found)
        consider(spelling, static_cast<int>(*found & SLOT_MASK), word, length, place);
}

// Whether the word was looked up before; if not, it is noted as looked up
// (while the table has room).
// A hash of a whole word, eight bytes at a time: it is taken of every word
// of the input, so it must be quick. Never 0, which marks a free entry.
constexpr unsigned HASH_FOLD = 29;
constexpr std::size_t CHUNK = sizeof(std::uint64_t);
std::uint64_t word_hash(const char* word, std::size_t length) {
    std::uint64_t hash = length * LENGTH_MIX;
    for (std::size_t at = 0; at < length; at += CHUNK) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, word + at, std::min(CHUNK, length - at));
        hash = (hash ^ chunk) * HASH_BASE;
        hash ^= hash >> HASH_FOLD;
    }
    return hash | 1U;
}

// The table of words met starts small and doubles when half full, up to
// its largest size; a short input need not clear a large table.
void grow_seen_table(spelling_state& spelling) {
    std::vector<std::uint64_t> old(spelling.seen.size() * 2, 0);
    old.swap(spelling.seen);
    std::size_t mask = spelling.seen.size() - 1;
    for (std::uint64_t hash : old) {
        if (hash == 0) continue;
        std::size_t at = static_cast<std::size_t>(hash >> SEEN_SHIFT) & mask;
        while (spelling.seen[at] != 0) at = (at + 1) & mask;
        spelling.seen[at] = hash;
    }
}

bool seen_before(spelling_state& spelling, const char* word, std::size_t length) {
    std::uint64_t hash = word_hash(word, length);
    // The words met most often stay in a small table that the processor's
    // cache holds; the large one is asked only when that one misses.
    std::uint64_t& recent = spelling.recent[static_cast<std::size_t>(hash >> RECENT_SHIFT) & (RECENT_SIZE - 1)];
    if (recent == hash) return true;
    recent = hash;
    std::size_t mask = spelling.seen.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash >> SEEN_SHIFT) & mask;; at = (at + 1) & mask) {
        if (spelling.seen[at] == hash) return true;
        if (spelling.seen[at] != 0) continue;
        if (spelling.seen_count == SEEN_TABLE_SIZE / 2) return false;
        spelling.seen[at] = hash;
        ++spelling.seen_count;
        if (spelling.seen_count == spelling.seen.size() / 2 && spelling.seen.size() < SEEN_TABLE_SIZE)
            grow_seen_table(spelling);
        return false;
    }
}

bool is_number(const char* word, std::size_t length) {
    return std::all_of(word, word + length, [](char byte) { return byte >= '0' && byte <= '9'; });
}

void examine_word(spelling_state& spelling, const char* word, std::size_t length, text_place place) {
    if (spelling.variants.empty()) return;
    if (length + MOST_EDITS < spelling.shortest || length > spelling.longest + MOST_EDITS) return;
    if (!spelling.numbers_can_match && is_number(word, length)) return;
    if (seen_before(spelling, word, length)) return;
    std::size_t deletions = spelling.any_long && length + MOST_EDITS >= LONG_NAME ? 2 : 1;
    for_each_variant(word, length, deletions,
                     [&](std::uint64_t hash) { look_up_variant(spelling, hash, word, length, place); });
}

void end_carried_word(spelling_state& spelling) {
    word_carry& carry = spelling.carry;
    if (carry.size > 0 && carry.size <= LONGEST_WORD) examine_word(spelling, carry.word, carry.size, carry.place);
    carry.size = 0;
}

void carry_word(word_carry& carry, const char* from, std::size_t size, text_place place) {
    if (carry.size == 0) carry.place = place;
    if (carry.size < LONGEST_WORD)
        std::memcpy(carry.word + carry.size, from, std::min(size, LONGEST_WORD - carry.size));
    carry.size += size;
}

// A near word is noted only for a name in the search.
bool is_reported(const spelling_state& spelling, int slot) {
    return spelling.table->needed[slot] == 0 && !spelling.matched[slot] && spelling.nearest[slot].edits <= MOST_EDITS;
}

void warn_near_word(const spelling_state& spelling, const char* library, const char* input, int slot) {
    const near_word& nearest = spelling.nearest[slot];
    begin_warning(warning_kind::misspelled_name, library, first_header_place(slot), spelling.table->name_length[slot]);
    add_text("no word of the input is ");
    add_quoted_slot(slot);
    add_text(", but the input holds ");
    add_quoted(nearest.word, nearest.length);
    add_text(nearest.edits == 1 ? ", one edit away: did you mean " : ", two edits away: did you mean ");
    add_quoted(nearest.word, nearest.length);
    add_text("? correct the header line or the input, whichever is misspelt");
    end_diagnostic();
    begin_related_note(input, nearest.place, nearest.length);
    add_quoted(nearest.word, nearest.length);
    add_text(" is here");
    end_diagnostic();
}

}  // namespace

void spelling_check_deleter::operator()(spelling_check* check) const { heap_value_deleter<spelling_check>{}(check); }

spelling_check_value start_spelling_check(const name_table& table) {
    // On the heap: its tables of names are some tens of kilobytes.
    spelling_check_value check(allocate_value<spelling_check>().release());
    check->table = &table;
    check->carry.size = 0;
    for (int slot = 0; slot < table.name_count; ++slot) {
        check->matched[slot] = false;
        check->nearest[slot].edits = MOST_EDITS + 1;
    }
    gather_candidates(*check);
    check->seen.assign(SEEN_TABLE_START, 0);
    check->seen_count = 0;
    std::fill(std::begin(check->recent), std::end(check->recent), 0);
    return check;
}

void read_piece_words(spelling_check& check, const line_piece& piece, piece_place place) {
    if (check.variants.empty()) return;
    const auto* start = reinterpret_cast<const unsigned char*>(piece.bytes);
    const unsigned char* at = start;
    const unsigned char* end = start + piece.size;
    if (check.carry.size > 0) {
        while (at < end && WORD_BYTES.of[*at]) ++at;
        carry_word(check.carry, piece.bytes, static_cast<std::size_t>(at - start), place_of(place, 0));
        if (at == end) return;
        end_carried_word(check);
    }
    for (;;) {
        while (at < end && !WORD_BYTES.of[*at]) ++at;
        if (at == end) return;
        const unsigned char* word = at;
        while (at < end && WORD_BYTES.of[*at]) ++at;
        auto offset = static_cast<std::size_t>(word - start);
        auto length = static_cast<std::size_t>(at - word);
        if (at == end) {
            carry_word(check.carry, piece.bytes + offset, length, place_of(place, offset));
            return;
        }
        examine_word(check, piece.bytes + offset, length, place_of(place, offset));
    }
}

void shed_needed_spellings(spelling_check& check) {
    if (check.indexed == 0) return;
    std::size_t live = live_candidates(check);
    if (live * 2 <= check.indexed) gather_candidates(check);
}

void warn_misspelled_names(spelling_check& check, const char* library_name, const char* input_name) {
    end_carried_word(check);
    check.seen.clear();
    check.seen.shrink_to_fit();
    check.filter.clear();
    check.filter.shrink_to_fit();
    for (int slot = 0; slot < check.table->name_count; ++slot)
        if (is_reported(check, slot)) warn_near_word(check, library_name, input_name, slot);
}
