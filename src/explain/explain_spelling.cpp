#include "explain/explain_spelling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/heap_values.h"
#include "explain/explain_engine.h"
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

// A word's bytes as a set: one bit for each of the 63 bytes a word is made
// of, none for the others, so that the loop over every byte of the input
// finds the words and their sets at once. An edit brings at most one byte
// into a word's set and takes at most one out, so a word whose set differs
// from a name's by more bytes than edits allowed either way is not near it.
using byte_set = std::uint64_t;
constexpr unsigned BYTE_VALUES = 256;
constexpr unsigned DIGITS = 10;
constexpr unsigned LETTERS = 26;
struct byte_set_table {
    byte_set of[BYTE_VALUES];
};
constexpr byte_set_table make_byte_set_table() {
    byte_set_table table{};
    unsigned bit = 0;
    for (unsigned byte = 0; byte < BYTE_VALUES; ++byte)
        if (is_word_byte(static_cast<unsigned char>(byte))) table.of[byte] = byte_set{1} << bit++;
    return table;
}
constexpr byte_set_table BYTE_SETS = make_byte_set_table();
// '0' to '9' come first among the word bytes.
constexpr byte_set DIGIT_SET = (byte_set{1} << DIGITS) - 1;
constexpr unsigned char FIRST_WORD_BYTE = '0';
constexpr unsigned char LAST_WORD_BYTE = 'z';
static_assert(BYTE_SETS.of[FIRST_WORD_BYTE] == 1 && BYTE_SETS.of[LAST_WORD_BYTE] == byte_set{1}
                                                                                        << (DIGITS + 2 * LETTERS),
              "the digits come first, and the 63 word bytes fit the set");

byte_set set_of(const char* text, std::size_t length) {
    byte_set set = 0;
    for (std::size_t i = 0; i < length; ++i) set |= BYTE_SETS.of[static_cast<unsigned char>(text[i])];
    return set;
}

std::size_t bytes_in(byte_set set) { return static_cast<std::size_t>(__builtin_popcountll(set)); }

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

constexpr unsigned RECENT_LOG = 12;
constexpr std::size_t RECENT_SIZE = std::size_t{1} << RECENT_LOG;
constexpr std::size_t FEW_NAMES = 16;

struct near_word {
    std::size_t edits;  // MOST_EDITS + 1 for none found
    text_place place;   // of its first byte in the input
    std::uint8_t length;
    char word[LONGEST_WORD];
};

// A word in a piece of the current read, waiting to be looked at.
struct pending_word {
    const char* word;
    std::uint64_t hash;
    text_place place;
    std::size_t length;
};
constexpr std::size_t PENDING_WORDS = 16;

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
    // For each value of a hash's top bits, where its variants begin in the
    // sorted array (one more at the end): a look-up reads a few entries.
    std::vector<std::uint32_t> directory;
    unsigned directory_shift;
    // Two bits of one word of 64 for each variant, the word chosen by the
    // hash's top bits: most words' variants are none of the names', and this
    // says so at one read that the processor's cache mostly holds.
    std::vector<std::uint64_t> filter;
    unsigned filter_shift;
    bool candidate[MAX_NAMES];  // in the search
    std::size_t indexed;        // how many are
    bool matched[MAX_NAMES];    // some input word is the name itself
    near_word nearest[MAX_NAMES];
    // For each length of word, the most bytes a variant of it must lose
    // to meet a name of the search, or -1 when the word is near none: a
    // word of length w meets a name of length n and k edits allowed only if
    // |w - n| <= k, at w - n + d deletions from the name for d from it.
    int word_deletions[LONGEST_WORD + 1];
    // With few names in the search, each word is first held against each
    // name's length and byte set, the most of it a word costs when no name
    // is near; with more, the words met before are not looked at again.
    std::size_t few_count;
    // Whether a word of digits alone can be near a name: only if a name has
    // no more other bytes than edits allowed, as an edit turns at most one
    // byte into a digit. Numbers are a large part of a program's words.
    bool numbers_can_match;
    name_slot few_slots[FEW_NAMES];
    byte_set few_sets[FEW_NAMES];
    // Words already looked up, by hash, in a table that stops growing when
    // full (words met afterwards are simply looked up each time).
    std::vector<std::uint64_t> seen;
    std::size_t seen_count;
    std::uint64_t recent[RECENT_SIZE];
    word_carry carry;
    // Words that passed the quick tests, waiting for the tables of words
    // met, whose places in them are being fetched meanwhile: the tables are
    // larger than the processor's nearest caches, and one word's wait then
    // overlaps the next ones'. Taken in the input's order.
    pending_word pending[PENDING_WORDS];
    std::size_t pending_first;
    std::size_t pending_count;
};

namespace {

using spelling_state = spelling_check;

// At most 2^17 words of the filter (1 MiB), at least 16 bits per variant:
// about one word in 50 that shares no variant with a name passes it.
constexpr unsigned FILTER_WORDS_LOG_MOST = 17;
constexpr unsigned FILTER_WORDS_LOG_LEAST = 4;
constexpr unsigned VARIANTS_PER_FILTER_WORD_LOG = 2;
// At most 2^18 entries of the directory (1 MiB), about one per variant.
constexpr unsigned DIRECTORY_LOG_MOST = 18;
constexpr unsigned DIRECTORY_LOG_LEAST = 4;
constexpr unsigned HASH_BITS = 64;
// The filter's two bits in its word come from bits of the hash that
// neither the slot nor the word's choice takes.
constexpr unsigned FILTER_BIT_SHIFT_A = 12;
constexpr unsigned FILTER_BIT_SHIFT_B = 18;
constexpr std::uint64_t FILTER_BIT_MASK = HASH_BITS - 1;

std::uint64_t filter_bits(std::uint64_t key) {
    return std::uint64_t{1} << ((key >> FILTER_BIT_SHIFT_A) & FILTER_BIT_MASK) |
           std::uint64_t{1} << ((key >> FILTER_BIT_SHIFT_B) & FILTER_BIT_MASK);
}

// The smallest power of two, as its logarithm within [least, most], that
// is at least `count`.
unsigned log_of_size(std::size_t count, unsigned least, unsigned most) {
    unsigned log = least;
    while (log < most && (std::size_t{1} << log) < count) ++log;
    return log;
}

void build_variant_index(spelling_state& spelling) {
    std::vector<std::uint64_t>& variants = spelling.variants;
    std::sort(variants.begin(), variants.end());
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
    unsigned filter_log =
        log_of_size(variants.size() >> VARIANTS_PER_FILTER_WORD_LOG, FILTER_WORDS_LOG_LEAST, FILTER_WORDS_LOG_MOST);
    spelling.filter_shift = HASH_BITS - filter_log;
    spelling.filter.assign(std::size_t{1} << filter_log, 0);
    unsigned directory_log = log_of_size(variants.size(), DIRECTORY_LOG_LEAST, DIRECTORY_LOG_MOST);
    spelling.directory_shift = HASH_BITS - directory_log;
    spelling.directory.assign((std::size_t{1} << directory_log) + 1, 0);
    for (std::uint64_t variant : variants) {
        std::uint64_t key = variant & ~SLOT_MASK;
        spelling.filter[static_cast<std::size_t>(key >> spelling.filter_shift)] |= filter_bits(key);
        ++spelling.directory[static_cast<std::size_t>(key >> spelling.directory_shift) + 1];
    }
    for (std::size_t i = 1; i < spelling.directory.size(); ++i) spelling.directory[i] += spelling.directory[i - 1];
}
// The two tables of words met take their places from other bits of the
// hash than the filter and each other.
constexpr unsigned RECENT_SHIFT = 64 - RECENT_LOG;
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

void note_word_lengths(spelling_state& spelling, std::size_t name_length) {
    auto edits = static_cast<int>(edits_allowed(name_length));
    auto name = static_cast<int>(name_length);
    for (int word = std::max(0, name - edits); word <= std::min(static_cast<int>(LONGEST_WORD), name + edits); ++word) {
        int deletions = edits + std::min(0, word - name);
        spelling.word_deletions[word] = std::max(spelling.word_deletions[word], deletions);
    }
}

// Sets up the search for the names that are still worth it: those not
// needed and with no input word that is the name itself.
void gather_candidates(spelling_state& spelling) {
    spelling.variants.clear();
    spelling.indexed = 0;
    std::fill(std::begin(spelling.word_deletions), std::end(spelling.word_deletions), -1);
    spelling.few_count = 0;
    spelling.numbers_can_match = false;
    for (int slot = 0; slot < spelling.table->name_count; ++slot) {
        spelling.candidate[slot] = is_candidate(spelling, slot) && !spelling.matched[slot];
        if (!spelling.candidate[slot]) continue;
        ++spelling.indexed;
        std::size_t length = spelling.table->name_length[slot];
        note_word_lengths(spelling, length);
        auto others =
            static_cast<std::size_t>(std::count_if(spelling.table->names[slot], spelling.table->names[slot] + length,
                                                   [](char byte) { return byte < '0' || byte > '9'; }));
        spelling.numbers_can_match = spelling.numbers_can_match || others <= edits_allowed(length);
        if (spelling.few_count < FEW_NAMES) {
            spelling.few_slots[spelling.few_count] = static_cast<name_slot>(slot);
            spelling.few_sets[spelling.few_count] = set_of(spelling.table->names[slot], length);
        }
        ++spelling.few_count;
        for_each_variant(spelling.table->names[slot], length, edits_allowed(length), [&](std::uint64_t hash) {
            spelling.variants.push_back((hash & ~SLOT_MASK) | static_cast<std::uint64_t>(slot));
        });
    }
    build_variant_index(spelling);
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
    std::uint64_t key = hash & ~SLOT_MASK;
    std::uint64_t bits = filter_bits(key);
    if ((spelling.filter[static_cast<std::size_t>(key >> spelling.filter_shift)] & bits) != bits) return;
    auto bucket = static_cast<std::size_t>(key >> spelling.directory_shift);
    for (std::size_t at = spelling.directory[bucket]; at < spelling.directory[bucket + 1]; ++at)
        if ((spelling.variants[at] & ~SLOT_MASK) == key)
            consider(spelling, static_cast<int>(spelling.variants[at] & SLOT_MASK), word, length, place);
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

std::uint64_t& recent_entry(spelling_state& spelling, std::uint64_t hash) {
    return spelling.recent[static_cast<std::size_t>(hash >> RECENT_SHIFT) & (RECENT_SIZE - 1)];
}

std::uint64_t* seen_entry(spelling_state& spelling, std::uint64_t hash) {
    return &spelling.seen[static_cast<std::size_t>(hash >> SEEN_SHIFT) & (spelling.seen.size() - 1)];
}

bool seen_before(spelling_state& spelling, std::uint64_t hash) {
    // The words met most often stay in a small table that the processor's
    // cache holds; the large one is asked only when that one misses.
    std::uint64_t& recent = recent_entry(spelling, hash);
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

// Whether some name of a few in the search may be near the word.
bool may_be_near_few(const spelling_state& spelling, std::size_t length, byte_set set) {
    for (std::size_t i = 0; i < spelling.few_count; ++i) {
        int slot = spelling.few_slots[i];
        std::size_t name_length = spelling.table->name_length[slot];
        std::size_t edits = edits_allowed(name_length);
        if (length + edits < name_length || length > name_length + edits) continue;
        byte_set name_set = spelling.few_sets[i];
        if (bytes_in(set & ~name_set) <= edits && bytes_in(name_set & ~set) <= edits) return true;
    }
    return false;
}

bool may_be_near(const spelling_state& spelling, std::size_t length, byte_set set) {
    if (length > LONGEST_WORD || spelling.word_deletions[length] < 0) return false;
    if (!spelling.numbers_can_match && (set & ~DIGIT_SET) == 0) return false;
    return spelling.few_count > FEW_NAMES || may_be_near_few(spelling, length, set);
}

void look_at_word(spelling_state& spelling, const pending_word& word) {
    if (seen_before(spelling, word.hash)) return;
    auto deletions = static_cast<std::size_t>(spelling.word_deletions[word.length]);
    for_each_variant(word.word, word.length, deletions,
                     [&](std::uint64_t hash) { look_up_variant(spelling, hash, word.word, word.length, word.place); });
}

void look_at_first_pending(spelling_state& spelling) {
    look_at_word(spelling, spelling.pending[spelling.pending_first]);
    spelling.pending_first = (spelling.pending_first + 1) % PENDING_WORDS;
    --spelling.pending_count;
}

void look_at_pending_words(spelling_state& spelling) {
    while (spelling.pending_count > 0) look_at_first_pending(spelling);
}

// A word that stays where it is until the current read's pieces are done.
void examine_word(spelling_state& spelling, const char* word, std::size_t length, byte_set set, text_place place) {
    if (!may_be_near(spelling, length, set)) return;
    if (spelling.pending_count == PENDING_WORDS) look_at_first_pending(spelling);
    std::uint64_t hash = word_hash(word, length);
    __builtin_prefetch(&recent_entry(spelling, hash));
    __builtin_prefetch(seen_entry(spelling, hash));
    std::size_t last = (spelling.pending_first + spelling.pending_count) % PENDING_WORDS;
    spelling.pending[last] = pending_word{word, hash, place, length};
    ++spelling.pending_count;
}

void end_carried_word(spelling_state& spelling) {
    word_carry& carry = spelling.carry;
    // The carried word's bytes are overwritten by the next one: it is
    // looked at at once, after the words before it.
    if (carry.size > 0 && carry.size <= LONGEST_WORD &&
        may_be_near(spelling, carry.size, set_of(carry.word, carry.size))) {
        look_at_pending_words(spelling);
        look_at_word(spelling, pending_word{carry.word, word_hash(carry.word, carry.size), carry.place, carry.size});
    }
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

void warn_near_word(const spelling_state& spelling, explain_engine& engine, const char* library, const char* input,
                    int slot) {
    report_state& report = engine.report;
    const near_word& nearest = spelling.nearest[slot];
    begin_warning(report, warning_kind::misspelled_name, library, first_header_place(engine.library, slot),
                  spelling.table->name_length[slot]);
    add_text(report, "no word of the input is ");
    add_quoted_slot(report, slot);
    add_text(report, ", but the input holds ");
    add_quoted(report, nearest.word, nearest.length);
    add_text(report, nearest.edits == 1 ? ", one edit away: did you mean " : ", two edits away: did you mean ");
    add_quoted(report, nearest.word, nearest.length);
    add_text(report, "? correct the header line or the input, whichever is misspelt");
    end_diagnostic(report);
    begin_related_note(report, input, nearest.place, nearest.length);
    add_quoted(report, nearest.word, nearest.length);
    add_text(report, " is here");
    end_diagnostic(report);
}

}  // namespace

void spelling_check_deleter::operator()(spelling_check* check) const { heap_value_deleter<spelling_check>{}(check); }

spelling_check_value start_spelling_check(const name_table& table) {
    // On the heap: its tables of names are some tens of kilobytes.
    spelling_check_value check(allocate_value<spelling_check>().release());
    check->table = &table;
    check->carry.size = 0;
    check->pending_first = 0;
    check->pending_count = 0;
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
        while (at < end && BYTE_SETS.of[*at] != 0) ++at;
        carry_word(check.carry, piece.bytes, static_cast<std::size_t>(at - start), place_of(place, 0));
        if (at == end) return;
        end_carried_word(check);
    }
    for (;;) {
        while (at < end && BYTE_SETS.of[*at] == 0) ++at;
        if (at == end) return;
        const unsigned char* word = at;
        byte_set set = 0;
        for (byte_set bit; at < end && (bit = BYTE_SETS.of[*at]) != 0; ++at) set |= bit;
        auto offset = static_cast<std::size_t>(word - start);
        auto length = static_cast<std::size_t>(at - word);
        if (at == end) {
            carry_word(check.carry, piece.bytes + offset, length, place_of(place, offset));
            return;
        }
        examine_word(check, piece.bytes + offset, length, set, place_of(place, offset));
    }
}

void finish_read_words(spelling_check& check) {
    look_at_pending_words(check);
    if (check.indexed == 0) return;
    std::size_t live = live_candidates(check);
    if (live * 2 <= check.indexed) gather_candidates(check);
}

void warn_misspelled_names(spelling_check& check, explain_engine& engine, const char* library_name,
                           const char* input_name) {
    look_at_pending_words(check);
    end_carried_word(check);
    check.seen.clear();
    check.seen.shrink_to_fit();
    check.filter.clear();
    check.filter.shrink_to_fit();
    check.directory.clear();
    check.directory.shrink_to_fit();
    for (int slot = 0; slot < check.table->name_count; ++slot)
        if (is_reported(check, slot)) warn_near_word(check, engine, library_name, input_name, slot);
}
