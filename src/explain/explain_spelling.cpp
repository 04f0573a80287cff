#include "explain/explain_spelling.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/chunk_reader.h"
#include "common/file_access.h"
#include "common/heap_values.h"
#include "common/messages.h"
#include "common/platform.h"
#include "explain/explain_engine.h"
#include "explain/explain_library.h"
#include "explain/explain_uses.h"
#include "scan/chunk_workers.h"
#include "scan/scan_in_parallel.h"
#include "scan/word_bytes.h"

namespace {

constexpr std::size_t SHORTEST_NAME = 4;
constexpr std::size_t LONG_NAME = 8;  // from here on, two edits
constexpr std::size_t MOST_EDITS = MOST_NAME_EDITS;
constexpr std::size_t LONGEST_WORD = LONGEST_NEAR_WORD;
constexpr std::size_t NO_NEAR_WORD = MOST_EDITS + 1;

// A word's bytes as a set: one bit for each of the 63 bytes a word is made
// of. An edit brings at most one byte into a word's set and takes at most
// one out, so a word whose set differs from a name's by more bytes than
// edits allowed either way is not near it.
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
constexpr unsigned char FIRST_WORD_BYTE = '0';
constexpr unsigned char LAST_WORD_BYTE = 'z';
static_assert(BYTE_SETS.of[FIRST_WORD_BYTE] == 1 && BYTE_SETS.of[LAST_WORD_BYTE] == byte_set{1}
                                                                                        << (DIGITS + 2 * LETTERS),
              "the 63 word bytes, from '0' to 'z', fit the set");

byte_set set_of(const char* text, std::size_t length) {
    byte_set set = 0;
    for (std::size_t i = 0; i < length; ++i) set |= BYTE_SETS.of[static_cast<unsigned char>(text[i])];
    return set;
}

// The bits set, one at a time: the sets and masks counted hold few, and
// the processor's own count is not in every x86-64 one.
std::size_t bytes_in(std::uint64_t set) {
    std::size_t count = 0;
    for (; set != 0; set &= set - 1) ++count;
    return count;
}

// Whether a set holds no more bytes than edits allowed (one or two), at a
// fixed cost: with few names looked for, each word not met recently is held
// against several names' sets.
static_assert(MOST_EDITS == 2, "holds_at_most clears two bits at most");
bool holds_at_most(byte_set set, std::size_t edits) {
    byte_set less_one = set & (set - 1);
    return edits >= 2 ? (less_one & (less_one - 1)) == 0 : less_one == 0;
}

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
};

void hash_prefixes(const char* text, std::size_t length, prefix_hashes& hashes) {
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

// How many variants for_each_variant visits at most.
std::size_t variant_count(std::size_t length, std::size_t deletions) {
    std::size_t count = 1;
    if (deletions >= 1) count += length;
    if (deletions >= 2 && length >= 2) count += length * (length - 1) / 2;
    return count;
}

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

// ---- The names looked for -------------------------------------------------------

// The variants of the names looked for, as one array grouped by their
// directory entry: a hash in the high bits, the slot in the low ones.
constexpr unsigned SLOT_BITS = 11;
static_assert((1U << SLOT_BITS) >= MAX_NAMES, "a slot must fit its bits");
constexpr std::uint64_t SLOT_MASK = (std::uint64_t{1} << SLOT_BITS) - 1;
constexpr std::size_t FEW_NAMES = 64;

// What every worker reads and none writes: the names looked for and the
// index of their variants.
struct name_index {
    const name_table* table;
    bool candidate[MAX_NAMES];
    std::size_t candidates;
    std::vector<std::uint64_t> variants;
    // For each value of a hash's top bits, where its variants begin in the
    // array (one more at the end): a look-up reads a few entries.
    std::vector<std::uint32_t> directory;
    unsigned directory_shift;
    // Two bits of one word of 64 for each variant, the word chosen by the
    // hash's top bits: most words' variants are none of the names', and this
    // says so at one read that the processor's cache mostly holds.
    std::vector<std::uint64_t> filter;
    unsigned filter_shift;
    // For each length of word, the most bytes a variant of it must lose
    // to meet a name looked for, or -1 when the word is near none: a word
    // of length w meets a name of length n and k edits allowed only if
    // |w - n| <= k, at w - n + d deletions from the name for d from it.
    int word_deletions[LONGEST_WORD + 1];
    // Whether a word of digits alone can be near a name: only if a name has
    // no more other bytes than edits allowed, as an edit turns at most one
    // byte into a digit. Numbers are a large part of a program's words.
    bool numbers_can_match;
    // With few names looked for, each word is first held against each
    // name's length and byte set, the most of it a word costs when no name
    // is near.
    byte_set few_sets[FEW_NAMES];
    std::uint8_t few_edits[FEW_NAMES];
    // For each length of word, the few names it can be near by length
    // (their places in the lists above): a word is held against those only.
    std::uint8_t few_at_length[LONGEST_WORD + 1][FEW_NAMES];
    std::uint8_t few_at_length_count[LONGEST_WORD + 1];
    std::size_t name_variants;  // of the names looked for
};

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

// The variants are grouped by their directory entry, counted then placed:
// a look-up compares every variant of its entry, in any order, so they need
// no sorting, which would cost a short input most of its time. A variant
// that comes twice only has its name considered twice, to the same end.
void build_variant_index(name_index& index) {
    std::size_t count = index.variants.size();
    unsigned filter_log =
        log_of_size(count >> VARIANTS_PER_FILTER_WORD_LOG, FILTER_WORDS_LOG_LEAST, FILTER_WORDS_LOG_MOST);
    index.filter_shift = HASH_BITS - filter_log;
    index.filter.assign(std::size_t{1} << filter_log, 0);
    unsigned directory_log = log_of_size(count, DIRECTORY_LOG_LEAST, DIRECTORY_LOG_MOST);
    index.directory_shift = HASH_BITS - directory_log;
    std::vector<std::uint32_t>& directory = index.directory;
    std::size_t entries = std::size_t{1} << directory_log;
    directory.assign(entries + 1, 0);
    auto entry_of = [&index](std::uint64_t variant) {
        return static_cast<std::size_t>((variant & ~SLOT_MASK) >> index.directory_shift);
    };
    for (std::uint64_t variant : index.variants) {
        std::uint64_t key = variant & ~SLOT_MASK;
        index.filter[static_cast<std::size_t>(key >> index.filter_shift)] |= filter_bits(key);
        ++directory[entry_of(variant)];
    }
    // Each entry's start; placing a variant moves it on, to where the next
    // entry starts, so that the starts are then one entry further down.
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < entries; ++i) start += std::exchange(directory[i], start);
    std::vector<std::uint64_t> grouped(count);
    for (std::uint64_t variant : index.variants) grouped[directory[entry_of(variant)]++] = variant;
    for (std::size_t i = entries; i > 0; --i) directory[i] = directory[i - 1];
    directory[0] = 0;
    index.variants.swap(grouped);
}

bool is_candidate(const name_table& table, int slot) {
    std::size_t length = table.name_length[slot];
    if (table.needed[slot] != 0 || length < SHORTEST_NAME) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!is_word_byte(static_cast<unsigned char>(table.names[slot][i]))) return false;
    return true;
}

void note_word_lengths(name_index& index, std::size_t name_length) {
    auto edits = static_cast<int>(edits_allowed(name_length));
    auto name = static_cast<int>(name_length);
    for (int word = std::max(0, name - edits); word <= std::min(static_cast<int>(LONGEST_WORD), name + edits); ++word) {
        int deletions = edits + std::min(0, word - name);
        index.word_deletions[word] = std::max(index.word_deletions[word], deletions);
    }
}

void add_candidate(name_index& index, int slot) {
    const name_table& table = *index.table;
    std::size_t length = table.name_length[slot];
    note_word_lengths(index, length);
    auto others = static_cast<std::size_t>(std::count_if(table.names[slot], table.names[slot] + length,
                                                         [](char byte) { return byte < '0' || byte > '9'; }));
    index.numbers_can_match = index.numbers_can_match || others <= edits_allowed(length);
    if (index.candidates < FEW_NAMES) {
        std::size_t few = index.candidates;
        std::size_t edits = edits_allowed(length);
        index.few_sets[few] = set_of(table.names[slot], length);
        index.few_edits[few] = static_cast<std::uint8_t>(edits);
        for (std::size_t word = length > edits ? length - edits : 0; word <= std::min(LONGEST_WORD, length + edits);
             ++word)
            index.few_at_length[word][index.few_at_length_count[word]++] = static_cast<std::uint8_t>(few);
    }
    ++index.candidates;
    index.name_variants += variant_count(length, edits_allowed(length));
}

// The names not needed, once the scan has said which are, and what a word
// must be to be near one; their variants are indexed apart.
void select_candidates(name_index& index, const name_table& table) {
    index.table = &table;
    index.candidates = 0;
    index.name_variants = 0;
    index.variants.clear();
    std::fill(std::begin(index.word_deletions), std::end(index.word_deletions), -1);
    std::fill(std::begin(index.few_at_length_count), std::end(index.few_at_length_count), std::uint8_t{0});
    index.numbers_can_match = false;
    for (int slot = 0; slot < table.name_count; ++slot) {
        index.candidate[slot] = is_candidate(table, slot);
        if (index.candidate[slot]) add_candidate(index, slot);
    }
}

void index_name_variants(name_index& index) {
    const name_table& table = *index.table;
    index.variants.reserve(index.name_variants);
    for (int slot = 0; slot < table.name_count; ++slot) {
        if (!index.candidate[slot]) continue;
        std::size_t length = table.name_length[slot];
        for_each_variant(table.names[slot], length, edits_allowed(length), [&](std::uint64_t hash) {
            index.variants.push_back((hash & ~SLOT_MASK) | static_cast<std::uint64_t>(slot));
        });
    }
    build_variant_index(index);
}

// Whether some name of a few looked for may be near the word.
bool may_be_near_few(const name_index& index, std::size_t length, byte_set set) {
    for (std::size_t i = 0; i < index.few_at_length_count[length]; ++i) {
        std::size_t few = index.few_at_length[length][i];
        std::size_t edits = index.few_edits[few];
        byte_set name_set = index.few_sets[few];
        if (holds_at_most(set & ~name_set, edits) && holds_at_most(name_set & ~set, edits)) return true;
    }
    return false;
}

bool is_number(const char* word, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

// A word's quick tests: its length and whether it is a number, before it is
// hashed; then, with few names looked for, its bytes against theirs, which
// costs more than the hash and the small table of words met, and is taken
// of the words not in that table only.
bool may_be_near_by_length(const name_index& index, const char* word, std::size_t length) {
    if (length > LONGEST_WORD || index.word_deletions[length] < 0) return false;
    return index.numbers_can_match || !is_number(word, length);
}

bool may_be_near_by_bytes(const name_index& index, const char* word, std::size_t length) {
    return index.candidates > FEW_NAMES || may_be_near_few(index, length, set_of(word, length));
}

bool may_be_near(const name_index& index, const char* word, std::size_t length) {
    return may_be_near_by_length(index, word, length) && may_be_near_by_bytes(index, word, length);
}

// ---- One worker's tables ----------------------------------------------------------

// A place in the input as the worker that met it knows it: in which chunk,
// where in it, and how many newlines and which line start come before it
// there. Its line and column follow once the chunks before it are counted.
constexpr std::size_t BEFORE_CHUNK = SIZE_MAX;
struct chunk_place {
    std::size_t chunk;
    std::size_t offset;
    std::size_t newlines;
    std::size_t line_start;  // in the chunk, or BEFORE_CHUNK
};

bool comes_before(const chunk_place& a, const chunk_place& b) {
    return a.chunk != b.chunk ? a.chunk < b.chunk : a.offset < b.offset;
}

struct worker_near {
    std::size_t edits;  // NO_NEAR_WORD for none
    chunk_place place;
    std::uint8_t length;
    char word[LONGEST_WORD];
};

// What a worker learns of each chunk it scans, for the places of the
// chunks after it.
struct chunk_facts {
    std::size_t index;
    std::size_t size;
    std::size_t newlines;
    std::size_t last_line;  // bytes after the last newline, all of them when none
};

// A word at an end of a chunk, which may go on beyond it: looked at once
// the chunks on both sides are known. A chunk that is one word has only
// the edge at its start, of the whole chunk.
struct chunk_edge {
    std::size_t chunk;
    bool at_start;
    std::size_t length;  // the bytes in the chunk, counted past those kept
    char bytes[LONGEST_WORD];
    chunk_place place;
};

// A word that passed the quick tests, waiting for the tables of words met,
// whose places in them are being fetched meanwhile: the tables are larger
// than the processor's nearest caches, and one word's wait then overlaps
// the next ones'. Taken in the chunk's order.
struct pending_word {
    const char* word;
    std::uint64_t hash;
    std::size_t length;
    chunk_place place;
};
constexpr std::size_t PENDING_WORDS = 16;

// Words near no name looked for (sharing no variant with one, or within no
// name's edits, or only some names themselves), which is most words: they
// can never tell a worker anything more, wherever they are, so every worker
// passes them over once any has met them. A table of their hashes shared by
// every worker, that stops growing when half full (words met afterwards are
// simply looked up each time). Never 0, which marks a free entry.
struct far_words {
    std::uint64_t* entries;  // read and written through std::atomic_ref
    std::size_t mask;
    std::atomic<std::size_t> count;
};

// The table takes its places from other bits of the hash than the filter
// and the tables below.
constexpr unsigned FAR_SHIFT = 20;

const std::uint64_t* far_entry(const far_words& far, std::uint64_t hash) {
    return &far.entries[static_cast<std::size_t>(hash >> FAR_SHIFT) & far.mask];
}

bool is_far(const far_words& far, std::uint64_t hash) {
    for (std::size_t at = static_cast<std::size_t>(hash >> FAR_SHIFT) & far.mask;; at = (at + 1) & far.mask) {
        std::uint64_t entry = std::atomic_ref<std::uint64_t>(far.entries[at]).load(std::memory_order_relaxed);
        if (entry == hash) return true;
        if (entry == 0) return false;
    }
}

void note_far(far_words& far, std::uint64_t hash) {
    if (far.count.load(std::memory_order_relaxed) >= (far.mask + 1) / 2) return;
    for (std::size_t at = static_cast<std::size_t>(hash >> FAR_SHIFT) & far.mask;; at = (at + 1) & far.mask) {
        std::uint64_t entry = 0;
        if (std::atomic_ref<std::uint64_t>(far.entries[at])
                .compare_exchange_strong(entry, hash, std::memory_order_relaxed)) {
            far.count.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (entry == hash) return;
    }
}

constexpr unsigned RECENT_LOG = 14;
constexpr std::size_t RECENT_SIZE = std::size_t{1} << RECENT_LOG;
constexpr unsigned RECENT_SHIFT = 64 - RECENT_LOG;
constexpr unsigned NEAR_SHIFT = 40;
constexpr std::size_t NEAR_TABLE_START = std::size_t{1} << 6;
constexpr std::size_t NEAR_TABLE_MOST = std::size_t{1} << 14;

// The names that share some variant with a word, each once.
struct sharing_names {
    std::size_t count;
    name_slot slots[MAX_NAMES];
    name_set added;
};

// One word's names and edits, as `edits_to` gives them.
struct near_names {
    std::size_t count;
    name_slot slots[MAX_NAMES];
    std::uint8_t edits[MAX_NAMES];
};

// A table of near words' hashes and their packed names, two values an
// entry, shared by every worker like the far words' table, that stops
// growing when half full. An entry's hash is set after its names, so a
// reader that sees the hash sees them; a writer holds the entry meanwhile
// with BEING_WRITTEN, which no hash is (every hash is odd).
struct shared_near_words {
    std::uint64_t* entries;  // read and written through std::atomic_ref
    std::size_t mask;        // of the number of entries
    std::atomic<std::size_t> count;
};

struct spelling_worker {
    const name_index* index;
    far_words* far;
    shared_near_words* shared;
    // Where a word's names are gathered, kept here for their size.
    sharing_names sharing;
    near_names found;
    bool matched[MAX_NAMES];  // some word is the name itself
    worker_near nearest[MAX_NAMES];
    // The words met most often, in a small table of the worker's own that
    // the processor's cache holds.
    std::uint64_t recent[RECENT_SIZE];
    // The other words, near some name, already looked up by this worker:
    // met again at a later place, they have nothing new to say. The table
    // holds only while the worker's chunks come in the file's order, and is
    // emptied when one does not. It stops growing at NEAR_TABLE_MOST entries.
    std::vector<std::uint64_t> near;
    std::size_t near_count;
    std::size_t last_chunk;  // the number of the last chunk scanned, 0 before the first
    std::vector<chunk_facts> chunks;
    std::vector<chunk_edge> edges;
    pending_word pending[PENDING_WORDS];
    std::size_t pending_first;
    std::size_t pending_count;
};

void empty_near_tables(spelling_worker& worker) {
    worker.near.assign(NEAR_TABLE_START, 0);
    worker.near_count = 0;
    std::fill(std::begin(worker.recent), std::end(worker.recent), 0);
}

void start_worker_tables(spelling_worker& worker, const name_index& index, far_words& far, shared_near_words& shared) {
    worker.index = &index;
    worker.far = &far;
    worker.shared = &shared;
    worker.sharing.count = 0;
    clear_names(worker.sharing.added);
    for (int slot = 0; slot < index.table->name_count; ++slot) {
        worker.matched[slot] = false;
        worker.nearest[slot].edits = NO_NEAR_WORD;
    }
    empty_near_tables(worker);
    worker.last_chunk = 0;
    worker.pending_first = 0;
    worker.pending_count = 0;
}

// What a name that shares a variant with a word makes of it, whoever meets
// it: the word is the name itself (0 edits), near it (1 or 2), or neither
// (NO_NEAR_WORD). A word that is a name of the library means that name,
// not a near one.
std::size_t edits_to(const name_table& table, int slot, const char* word, std::size_t length, bool word_is_a_name) {
    std::size_t name_size = table.name_length[slot];
    if (length == name_size && std::memcmp(word, table.names[slot], length) == 0) return 0;
    if (word_is_a_name) return NO_NEAR_WORD;
    std::size_t limit = edits_allowed(name_size);
    std::size_t edits = edit_distance(table.names[slot], name_size, word, length, limit);
    return edits > limit ? NO_NEAR_WORD : edits;
}

// What the word, `edits` from the name, tells this worker at `place`: a
// word at a later place than the nearest so far counts only with fewer
// edits, at an earlier one with as few.
void consider(spelling_worker& worker, int slot, std::size_t edits, const char* word, std::size_t length,
              const chunk_place& place) {
    if (!worker.index->candidate[slot] || worker.matched[slot]) return;
    if (edits == 0) {
        worker.matched[slot] = true;
        return;
    }
    worker_near& nearest = worker.nearest[slot];
    std::size_t most =
        nearest.edits == NO_NEAR_WORD || comes_before(place, nearest.place) ? nearest.edits : nearest.edits - 1;
    if (edits > most) return;
    nearest.edits = edits;
    nearest.place = place;
    nearest.length = static_cast<std::uint8_t>(length);
    std::memcpy(nearest.word, word, length);
}

void add_sharing_name(sharing_names& names, int slot) {
    if (names_hold(names.added, slot)) return;
    add_to_names(names.added, slot);
    names.slots[names.count++] = static_cast<name_slot>(slot);
}

// The names that share the variant, added to `names`.
void look_up_variant(const name_index& index, std::uint64_t hash, sharing_names& names) {
    std::uint64_t key = hash & ~SLOT_MASK;
    std::uint64_t bits = filter_bits(key);
    if ((index.filter[static_cast<std::size_t>(key >> index.filter_shift)] & bits) != bits) return;
    auto bucket = static_cast<std::size_t>(key >> index.directory_shift);
    for (std::size_t at = index.directory[bucket]; at < index.directory[bucket + 1]; ++at) {
        if ((index.variants[at] & ~SLOT_MASK) != key) continue;
        add_sharing_name(names, static_cast<int>(index.variants[at] & SLOT_MASK));
    }
}

// ---- Near words, shared by the workers ----------------------------------------------

// What a near word says, whoever meets it: the names it is the name itself
// of or near, with the edits (0 for the name itself), at most
// SHARED_NEAR_NAMES of them, packed in one value: their count in the low
// bits, then each name's slot and edits. A worker that meets the word
// again at another place need not look up its variants: most of the time
// of an input whose words are all near a name, which every worker met.
constexpr std::size_t SHARED_NEAR_NAMES = 4;
constexpr unsigned NEAR_COUNT_BITS = 3;
constexpr unsigned NEAR_EDITS_BITS = 2;
constexpr unsigned NEAR_NAME_BITS = SLOT_BITS + NEAR_EDITS_BITS;
static_assert(NEAR_COUNT_BITS + SHARED_NEAR_NAMES * NEAR_NAME_BITS <= HASH_BITS, "a word's names fit one value");
static_assert(MOST_EDITS < (1U << NEAR_EDITS_BITS), "edits fit their bits");

std::uint64_t packed_names(const near_names& names) {
    std::uint64_t packed = names.count;
    for (std::size_t i = 0; i < names.count; ++i)
        packed |= (static_cast<std::uint64_t>(names.slots[i]) << NEAR_EDITS_BITS | names.edits[i])
                  << (NEAR_COUNT_BITS + i * NEAR_NAME_BITS);
    return packed;
}

void unpack_names(std::uint64_t packed, near_names& names) {
    names.count = static_cast<std::size_t>(packed & ((1U << NEAR_COUNT_BITS) - 1));
    for (std::size_t i = 0; i < names.count; ++i) {
        std::uint64_t name = packed >> (NEAR_COUNT_BITS + i * NEAR_NAME_BITS);
        names.edits[i] = static_cast<std::uint8_t>(name & ((1U << NEAR_EDITS_BITS) - 1));
        names.slots[i] = static_cast<name_slot>((name >> NEAR_EDITS_BITS) & SLOT_MASK);
    }
}

constexpr std::uint64_t BEING_WRITTEN = 2;
constexpr unsigned SHARED_NEAR_SHIFT = 24;

bool find_shared_near(const shared_near_words& shared, std::uint64_t hash, std::uint64_t& packed) {
    for (std::size_t at = static_cast<std::size_t>(hash >> SHARED_NEAR_SHIFT) & shared.mask;;
         at = (at + 1) & shared.mask) {
        std::uint64_t entry = std::atomic_ref<std::uint64_t>(shared.entries[2 * at]).load(std::memory_order_acquire);
        if (entry == 0) return false;
        if (entry != hash) continue;
        packed = std::atomic_ref<std::uint64_t>(shared.entries[2 * at + 1]).load(std::memory_order_relaxed);
        return true;
    }
}

void share_near(shared_near_words& shared, std::uint64_t hash, std::uint64_t packed) {
    if (shared.count.load(std::memory_order_relaxed) >= (shared.mask + 1) / 2) return;
    for (std::size_t at = static_cast<std::size_t>(hash >> SHARED_NEAR_SHIFT) & shared.mask;;
         at = (at + 1) & shared.mask) {
        std::atomic_ref<std::uint64_t> entry(shared.entries[2 * at]);
        std::uint64_t seen = 0;
        if (entry.compare_exchange_strong(seen, BEING_WRITTEN, std::memory_order_relaxed)) {
            std::atomic_ref<std::uint64_t>(shared.entries[2 * at + 1]).store(packed, std::memory_order_relaxed);
            entry.store(hash, std::memory_order_release);
            shared.count.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (seen == hash) return;
    }
}

// What the word says to this worker at `place`; whether it is near a name
// (and not only some names themselves), which makes it a near word.
bool tell_worker(spelling_worker& worker, const near_names& names, const char* word, std::size_t length,
                 const chunk_place& place) {
    bool near = false;
    for (std::size_t i = 0; i < names.count; ++i) {
        consider(worker, names.slots[i], names.edits[i], word, length, place);
        near = near || names.edits[i] > 0;
    }
    return near;
}

// The variants are hashed first, then looked up: the look-ups, each a read
// of the filter that the processor's nearest caches mostly do not hold, then
// wait for their reads together rather than one after another. The names
// sharing one are then held against the word.
constexpr std::size_t MOST_VARIANTS = 1 + LONGEST_WORD + LONGEST_WORD * (LONGEST_WORD - 1) / 2;
// `sharing` comes and is left empty.
void find_near_names(const name_index& index, const char* word, std::size_t length, sharing_names& sharing,
                     near_names& found) {
    auto deletions = static_cast<std::size_t>(index.word_deletions[length]);
    std::uint64_t hashes[MOST_VARIANTS];
    std::size_t count = 0;
    for_each_variant(word, length, deletions, [&](std::uint64_t hash) { hashes[count++] = hash; });
    for (std::size_t i = 0; i < count; ++i) look_up_variant(index, hashes[i], sharing);
    found.count = 0;
    if (sharing.count == 0) return;
    bool word_is_a_name = find_name(*index.table, word, length) >= 0;
    for (std::size_t i = 0; i < sharing.count; ++i) {
        int slot = sharing.slots[i];
        std::size_t edits = edits_to(*index.table, slot, word, length, word_is_a_name);
        if (edits == NO_NEAR_WORD) continue;
        found.slots[found.count] = static_cast<name_slot>(slot);
        found.edits[found.count++] = static_cast<std::uint8_t>(edits);
    }
    sharing.count = 0;
    clear_names(sharing.added);
}

// Whether the word is near some name, having told this worker what it
// says; shared with the other workers when it is, its names few enough and
// its hash given (a word joined from the edges of chunks, looked at once
// only, comes with 0). A word near none can never be, wherever it stands:
// a far word.
bool look_at_variants(spelling_worker& worker, const char* word, std::size_t length, const chunk_place& place,
                      std::uint64_t hash) {
    near_names& found = worker.found;
    find_near_names(*worker.index, word, length, worker.sharing, found);
    bool near = tell_worker(worker, found, word, length, place);
    if (near && found.count <= SHARED_NEAR_NAMES && hash != 0) share_near(*worker.shared, hash, packed_names(found));
    return near;
}

// The first `count` bytes (fewer than 8) of eight loaded at once, the
// others cleared, as a copy of the `count` bytes alone into a cleared value
// gives them, whichever end of the value comes first in memory.
std::uint64_t first_bytes_of(std::uint64_t loaded, std::size_t count) {
    constexpr unsigned BYTE_BITS = 8;
    std::uint64_t low = (std::uint64_t{1} << (BYTE_BITS * count)) - 1;
    if constexpr (std::endian::native == std::endian::little) return loaded & low;
    return loaded & ~(~std::uint64_t{0} >> (BYTE_BITS * count));
}

// A hash of a whole word, eight bytes at a time: it is taken of most words
// of the input, so it must be quick. Eight bytes are loaded at once where
// the text goes on that far. Never 0, which marks a free entry.
constexpr unsigned HASH_FOLD = 29;
constexpr std::size_t CHUNK = sizeof(std::uint64_t);
std::uint64_t word_hash(const char* word, std::size_t length, const char* text_end) {
    std::uint64_t hash = length * LENGTH_MIX;
    for (std::size_t at = 0; at < length; at += CHUNK) {
        std::uint64_t chunk = 0;
        std::size_t left = length - at;
        if (text_end - (word + at) >= static_cast<std::ptrdiff_t>(CHUNK)) {
            std::memcpy(&chunk, word + at, CHUNK);
            if (left < CHUNK) chunk = first_bytes_of(chunk, left);
        } else {
            std::memcpy(&chunk, word + at, left);
        }
        hash = (hash ^ chunk) * HASH_BASE;
        hash ^= hash >> HASH_FOLD;
    }
    return hash | 1U;
}

std::uint64_t& recent_entry(spelling_worker& worker, std::uint64_t hash) {
    return worker.recent[static_cast<std::size_t>(hash >> RECENT_SHIFT) & (RECENT_SIZE - 1)];
}

// The table of near words starts small and doubles when half full, up to
// its largest size.
void grow_near_table(spelling_worker& worker) {
    std::vector<std::uint64_t> old(worker.near.size() * 2, 0);
    old.swap(worker.near);
    std::size_t mask = worker.near.size() - 1;
    for (std::uint64_t hash : old) {
        if (hash == 0) continue;
        std::size_t at = static_cast<std::size_t>(hash >> NEAR_SHIFT) & mask;
        while (worker.near[at] != 0) at = (at + 1) & mask;
        worker.near[at] = hash;
    }
}

// Whether this worker looked the word up before; if not, it is noted as
// looked up (while the table has room).
bool near_word_met(spelling_worker& worker, std::uint64_t hash) {
    std::size_t mask = worker.near.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash >> NEAR_SHIFT) & mask;; at = (at + 1) & mask) {
        if (worker.near[at] == hash) return true;
        if (worker.near[at] != 0) continue;
        if (worker.near_count == NEAR_TABLE_MOST / 2) return false;
        worker.near[at] = hash;
        ++worker.near_count;
        if (worker.near_count == worker.near.size() / 2 && worker.near.size() < NEAR_TABLE_MOST)
            grow_near_table(worker);
        return false;
    }
}

// The small table holds far words by their hash, and near words that this
// worker met by their hash less one, which no hash is.
std::uint64_t as_near(std::uint64_t hash) { return hash ^ 1U; }

// Whether the small table holds the word: a far word, or a near one that
// this worker looked up at an earlier place. Most words of the input are.
bool met_recently(spelling_worker& worker, std::uint64_t hash) {
    std::uint64_t recent = recent_entry(worker, hash);
    return recent == hash || recent == as_near(hash);
}

// The word may have been met while it waited, as the same word may wait
// twice.
void look_at_word(spelling_worker& worker, const pending_word& word) {
    if (met_recently(worker, word.hash)) return;
    std::uint64_t& recent = recent_entry(worker, word.hash);
    if (is_far(*worker.far, word.hash)) {
        recent = word.hash;
        return;
    }
    bool near = near_word_met(worker, word.hash);
    std::uint64_t packed = 0;
    if (!near && find_shared_near(*worker.shared, word.hash, packed)) {
        unpack_names(packed, worker.found);
        near = tell_worker(worker, worker.found, word.word, word.length, word.place);
    } else if (!near) {
        near = look_at_variants(worker, word.word, word.length, word.place, word.hash);
    }
    if (!near) note_far(*worker.far, word.hash);
    recent = near ? as_near(word.hash) : word.hash;
}

void look_at_first_pending(spelling_worker& worker) {
    look_at_word(worker, worker.pending[worker.pending_first]);
    worker.pending_first = (worker.pending_first + 1) % PENDING_WORDS;
    --worker.pending_count;
}

void look_at_pending_words(spelling_worker& worker) {
    while (worker.pending_count > 0) look_at_first_pending(worker);
}

// A word that passed the quick tests and is not in the small table, whose
// bytes stay where they are until the chunk is done.
void examine_word(spelling_worker& worker, const char* word, std::size_t length, std::uint64_t hash,
                  const chunk_place& place) {
    if (worker.pending_count == PENDING_WORDS) look_at_first_pending(worker);
    __builtin_prefetch(far_entry(*worker.far, hash));
    std::size_t last = (worker.pending_first + worker.pending_count) % PENDING_WORDS;
    worker.pending[last] = pending_word{word, hash, length, place};
    ++worker.pending_count;
}

// ---- The words of a chunk -----------------------------------------------------------

// How many blocks of 64 bytes are classified at a time.
constexpr std::size_t MASK_BATCH = 64;
constexpr unsigned LAST_BIT = MASK_BLOCK - 1;

// Where the words of one chunk are being found: the newlines before the
// current block of 64 bytes, and the word that goes on past its end.
struct chunk_scan {
    spelling_worker& worker;
    const char* bytes;
    std::size_t size;
    std::size_t index;
    std::size_t newlines;          // before the current block
    std::size_t line_start;        // of the line the current block begins in
    std::uint64_t block_newlines;  // the current block's
    std::size_t block_base;
    std::uint64_t carry;  // whether the byte before the current block is a word byte
    bool open;            // a word goes on past the block before
    std::size_t open_start;
    chunk_place open_place;
};

// The place of a byte of the current block.
chunk_place place_in_block(const chunk_scan& scan, std::size_t offset) {
    auto bit = static_cast<unsigned>(offset - scan.block_base);
    std::uint64_t before = scan.block_newlines & ((std::uint64_t{1} << bit) - 1);
    std::size_t line_start = scan.line_start;
    if (before != 0) line_start = scan.block_base + (LAST_BIT - static_cast<unsigned>(__builtin_clzll(before))) + 1;
    return chunk_place{scan.index, offset, scan.newlines + bytes_in(before), line_start};
}

void keep_edge(chunk_scan& scan, bool at_start, std::size_t start, std::size_t length, const chunk_place& place) {
    chunk_edge edge{scan.index, at_start, length, {}, place};
    std::memcpy(edge.bytes, scan.bytes + start, std::min(length, LONGEST_WORD));
    scan.worker.edges.push_back(edge);
}

// The word [start, end) of the chunk: one that begins the chunk may go on
// from the one before, and waits for it. Its place is the open word's when
// it began in an earlier block; it is only worked out for a word that is
// not in the small table.
void end_word(chunk_scan& scan, std::size_t start, std::size_t end, bool began_before) {
    const char* word = scan.bytes + start;
    std::size_t length = end - start;
    if (start == 0) {
        keep_edge(scan, true, 0, end, began_before ? scan.open_place : place_in_block(scan, start));
        return;
    }
    const name_index& index = *scan.worker.index;
    if (!may_be_near_by_length(index, word, length)) return;
    std::uint64_t hash = word_hash(word, length, scan.bytes + scan.size);
    if (met_recently(scan.worker, hash)) return;
    if (!may_be_near_by_bytes(index, word, length)) {
        recent_entry(scan.worker, hash) = hash;  // a far word
        return;
    }
    examine_word(scan.worker, word, length, hash, began_before ? scan.open_place : place_in_block(scan, start));
}

// The words that end in one block of 64 bytes and those that begin in it,
// by its masks; `valid` has the bits of the bytes the chunk holds.
void scan_block(chunk_scan& scan, const byte_masks& masks, std::size_t base, std::uint64_t valid) {
    std::uint64_t word = masks.word;
    std::uint64_t after_word = (word << 1) | scan.carry;
    std::uint64_t starts = word & ~after_word;
    std::uint64_t stops = ~word & after_word & valid;
    scan.carry = word >> LAST_BIT;
    scan.block_base = base;
    scan.block_newlines = masks.newline;
    if (scan.open && stops != 0) {
        end_word(scan, scan.open_start, base + static_cast<unsigned>(__builtin_ctzll(stops)), true);
        stops &= stops - 1;
        scan.open = false;
    }
    while (starts != 0) {
        std::size_t start = base + static_cast<unsigned>(__builtin_ctzll(starts));
        starts &= starts - 1;
        if (stops == 0) {
            scan.open = true;
            scan.open_start = start;
            scan.open_place = place_in_block(scan, start);
            break;
        }
        std::size_t end = base + static_cast<unsigned>(__builtin_ctzll(stops));
        stops &= stops - 1;
        end_word(scan, start, end, false);
    }
    if (masks.newline != 0) {
        scan.newlines += bytes_in(masks.newline);
        scan.line_start = base + (LAST_BIT - static_cast<unsigned>(__builtin_clzll(masks.newline))) + 1;
    }
}

void scan_blocks(chunk_scan& scan) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(scan.bytes);
    std::size_t whole = scan.size / MASK_BLOCK;
    byte_masks masks[MASK_BATCH];
    for (std::size_t first = 0; first < whole; first += MASK_BATCH) {
        std::size_t count = std::min(MASK_BATCH, whole - first);
        classify_bytes(bytes + first * MASK_BLOCK, count, masks, scan.size);
        for (std::size_t i = 0; i < count; ++i) scan_block(scan, masks[i], (first + i) * MASK_BLOCK, ~std::uint64_t{0});
    }
    std::size_t rest = scan.size % MASK_BLOCK;
    if (rest > 0)
        scan_block(scan, classify_short_block(bytes + whole * MASK_BLOCK, rest), whole * MASK_BLOCK,
                   (std::uint64_t{1} << rest) - 1);
}

// A worker's chunks come in the file's order but for the last few; when
// one comes before the worker's last, the words met so far are forgotten,
// as they were met later in the file.
void scan_chunk_words(spelling_worker& worker, const piece_span& chunk, std::size_t index) {
    if (index < worker.last_chunk) empty_near_tables(worker);
    worker.last_chunk = index;
    chunk_scan scan{worker, chunk.bytes, chunk.size, index, 0, BEFORE_CHUNK, 0, 0, 0, false, 0, {}};
    scan_blocks(scan);
    if (scan.open) {
        std::size_t length = chunk.size - scan.open_start;
        keep_edge(scan, scan.open_start == 0, scan.open_start, length, scan.open_place);
    }
    look_at_pending_words(worker);
    std::size_t last_line = scan.line_start == BEFORE_CHUNK ? chunk.size : chunk.size - scan.line_start;
    worker.chunks.push_back(chunk_facts{index, chunk.size, scan.newlines, last_line});
}

// ---- The reading on every processor ---------------------------------------------------

// The far words' table: 2^19 entries (4 MiB), whatever the number of
// workers; fresh from the system, its pages cost only as they are touched,
// which a short input does at few.
constexpr unsigned FAR_LOG_MOST = 19;
// The near words' table: 2^15 entries of two values (512 KiB), likewise.
constexpr unsigned SHARED_NEAR_LOG = 15;

// A shared table's values, fresh from the system and zero.
using zeroed_values = std::unique_ptr<std::uint64_t, decltype(&std::free)>;
zeroed_values allocate_zeroed(std::size_t count) {
    zeroed_values values(static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t))), &std::free);
    if (!values) out_of_memory(count * sizeof(std::uint64_t));
    return values;
}

struct spelling_pass {
    const name_index* index;
    far_words far;
    shared_near_words shared;
    std::size_t first_index;  // of the chunks that the workers are handed
    heap_value<spelling_worker> workers[MAX_CHUNK_WORKERS];
};

spelling_worker& worker_of(spelling_pass& pass, std::size_t worker) {
    if (!pass.workers[worker]) {
        pass.workers[worker] = allocate_value<spelling_worker>();
        start_worker_tables(*pass.workers[worker], *pass.index, pass.far, pass.shared);
    }
    return *pass.workers[worker];
}

// A worker's tables are made when it first scans, by its own thread (no
// other touches its entry): a short input, which the reading thread reads
// alone, costs one.
void scan_chunk(void* context, std::size_t worker, std::uint64_t sequence, const piece_span& chunk) {
    auto& pass = *static_cast<spelling_pass*>(context);
    scan_chunk_words(worker_of(pass, worker), chunk, pass.first_index + static_cast<std::size_t>(sequence));
}

// Where each chunk begins: the newlines before it, and the bytes of its
// first line that come before it.
struct chunk_start {
    std::uint64_t newlines;
    std::uint64_t line_bytes;
};

// Every chunk's facts, in the file's order.
std::vector<chunk_facts> facts_in_order(const spelling_pass& pass) {
    std::vector<chunk_facts> facts;
    for (const heap_value<spelling_worker>& worker : pass.workers)
        if (worker) facts.insert(facts.end(), worker->chunks.begin(), worker->chunks.end());
    std::sort(facts.begin(), facts.end(), [](const chunk_facts& a, const chunk_facts& b) { return a.index < b.index; });
    return facts;
}

std::vector<chunk_start> chunk_starts(const std::vector<chunk_facts>& facts) {
    std::vector<chunk_start> starts(facts.size());
    chunk_start next{0, 0};
    for (std::size_t i = 0; i < facts.size(); ++i) {
        starts[i] = next;
        next.line_bytes = facts[i].newlines > 0 ? facts[i].last_line : next.line_bytes + facts[i].size;
        next.newlines += facts[i].newlines;
    }
    return starts;
}

text_place text_place_of(const std::vector<chunk_start>& starts, const chunk_place& place) {
    const chunk_start& start = starts[place.chunk];
    std::uint64_t column =
        place.line_start == BEFORE_CHUNK ? start.line_bytes + place.offset : place.offset - place.line_start;
    return text_place{1 + start.newlines + place.newlines, column + 1};
}

// A word made of the edges of chunks, kept up to the longest that matters.
struct joined_word {
    bool open;
    std::size_t length;
    char bytes[LONGEST_WORD];
    chunk_place place;
};

void join_edge(joined_word& word, const chunk_edge& edge) {
    if (!word.open) {
        word.open = true;
        word.length = 0;
        word.place = edge.place;
    }
    if (word.length < LONGEST_WORD)
        std::memcpy(word.bytes + word.length, edge.bytes,
                    std::min({edge.length, LONGEST_WORD, LONGEST_WORD - word.length}));
    word.length += edge.length;
}

// Looked at without the tables of words met, which hold for places after
// the worker's last chunk only.
void end_joined_word(spelling_worker& worker, joined_word& word) {
    if (word.open && may_be_near(*worker.index, word.bytes, word.length))
        look_at_variants(worker, word.bytes, word.length, word.place, 0);
    word.open = false;
}

// The words that cross the ends of chunks, seen whole once each: the edge
// at a chunk's start goes on a word that the chunk before ended with, or
// is a word of its own; a chunk that is one word goes on into the next.
void look_at_edge_words(spelling_pass& pass, const std::vector<chunk_facts>& facts_by_index) {
    std::vector<chunk_edge> edges;
    for (const heap_value<spelling_worker>& worker : pass.workers)
        if (worker) edges.insert(edges.end(), worker->edges.begin(), worker->edges.end());
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const chunk_edge& a, const chunk_edge& b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.at_start && !b.at_start;
    });
    spelling_worker& worker = worker_of(pass, 0);
    joined_word word{};
    // The chunk that the open word goes on into, if it begins with an edge.
    std::size_t continued_in = 0;
    for (const chunk_edge& edge : edges) {
        if (edge.chunk != continued_in || !edge.at_start) end_joined_word(worker, word);
        join_edge(word, edge);
        bool whole_chunk = edge.at_start && edge.length == facts_by_index[edge.chunk].size;
        if (!edge.at_start || whole_chunk) {
            continued_in = edge.chunk + 1;
        } else {
            end_joined_word(worker, word);
        }
    }
    end_joined_word(worker, word);
}

// The workers' findings merged: a name that is a word anywhere has none;
// otherwise the fewest edits, and of those the earliest place.
void merge_findings(const spelling_pass& pass, const std::vector<chunk_start>& starts, spelling_findings& found) {
    const name_index& index = *pass.index;
    for (int slot = 0; slot < index.table->name_count; ++slot) {
        near_word& nearest = found.nearest[slot];
        nearest.edits = NO_NEAR_WORD;
        if (!index.candidate[slot]) continue;
        const worker_near* best = nullptr;
        bool matched = false;
        for (const heap_value<spelling_worker>& worker : pass.workers) {
            if (!worker) continue;
            matched = matched || worker->matched[slot];
            const worker_near& near = worker->nearest[slot];
            if (near.edits == NO_NEAR_WORD) continue;
            if (best == nullptr || near.edits < best->edits ||
                (near.edits == best->edits && comes_before(near.place, best->place)))
                best = &near;
        }
        if (matched || best == nullptr) continue;
        nearest.edits = best->edits;
        nearest.place = text_place_of(starts, best->place);
        nearest.length = best->length;
        std::memcpy(nearest.word, best->word, best->length);
    }
}

// ---- A short input, from the words' side --------------------------------------------

// An input that its first chunk holds whole may have far fewer distinct
// words that pass the quick tests than the names have variants: then the
// words' variants are indexed and each name's looked up among them, which
// spares the index of the names' variants, most of a short input's time.
// For inputs of up to WORD_SIDE_MOST bytes, whose distinct words fit
// WORD_ID_BITS.
constexpr std::size_t WORD_SIDE_MOST = std::size_t{1} << 18;
constexpr unsigned WORD_ID_BITS = 18;
static_assert(WORD_SIDE_MOST / 2 < (std::size_t{1} << WORD_ID_BITS), "a word is a byte and a separator at least");
constexpr std::uint64_t WORD_ID_MASK = (std::uint64_t{1} << WORD_ID_BITS) - 1;
constexpr unsigned WORD_VARIANT_SHIFT = 20;

struct distinct_word {
    const char* bytes;
    std::size_t length;
    chunk_place place;  // of its first occurrence
};

struct word_side {
    std::vector<distinct_word> words;
    std::vector<std::uint32_t> by_hash;  // a word's number + 1, 0 for none
    std::size_t variants;
};

bool is_new_word(word_side& side, const char* word, std::size_t length, const char* text_end) {
    std::size_t mask = side.by_hash.size() - 1;
    std::uint64_t hash = word_hash(word, length, text_end);
    for (std::size_t at = static_cast<std::size_t>(hash >> WORD_VARIANT_SHIFT) & mask;; at = (at + 1) & mask) {
        std::uint32_t entry = side.by_hash[at];
        if (entry == 0) {
            side.by_hash[at] = static_cast<std::uint32_t>(side.words.size() + 1);
            return true;
        }
        const distinct_word& met = side.words[entry - 1];
        if (met.length == length && std::memcmp(met.bytes, word, length) == 0) return false;
    }
}

// The distinct words of the text that pass the quick tests, each at its
// first place; false once their variants come to `most` or more.
bool gather_distinct_words(word_side& side, const name_index& index, const piece_span& text, std::size_t most) {
    std::size_t table_size = 1;
    while (table_size < text.size + 1) table_size *= 2;
    side.by_hash.assign(table_size, 0);
    side.variants = 0;
    std::size_t newlines = 0;
    std::size_t line_start = BEFORE_CHUNK;
    for (std::size_t at = 0; at < text.size;) {
        auto byte = static_cast<unsigned char>(text.bytes[at]);
        if (!is_word_byte(byte)) {
            if (byte == '\n') {
                ++newlines;
                line_start = at + 1;
            }
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size && is_word_byte(static_cast<unsigned char>(text.bytes[end]))) ++end;
        const char* word = text.bytes + at;
        std::size_t length = end - at;
        if (may_be_near(index, word, length) && is_new_word(side, word, length, text.bytes + text.size)) {
            side.words.push_back(distinct_word{word, length, chunk_place{0, at, newlines, line_start}});
            side.variants += variant_count(length, static_cast<std::size_t>(index.word_deletions[length]));
            if (side.variants >= most) return false;
        }
        at = end;
    }
    return true;
}

// Every name's variants looked up among the words'.
void look_up_names_among_words(spelling_worker& worker, const word_side& side) {
    const name_index& index = *worker.index;
    const name_table& table = *index.table;
    std::size_t table_size = 2;
    while (table_size < 2 * side.variants) table_size *= 2;
    std::vector<std::uint64_t> variants(table_size, 0);
    std::size_t mask = table_size - 1;
    for (std::size_t id = 0; id < side.words.size(); ++id) {
        const distinct_word& word = side.words[id];
        auto deletions = static_cast<std::size_t>(index.word_deletions[word.length]);
        for_each_variant(word.bytes, word.length, deletions, [&](std::uint64_t hash) {
            std::size_t at = static_cast<std::size_t>(hash >> WORD_VARIANT_SHIFT) & mask;
            while (variants[at] != 0) at = (at + 1) & mask;
            variants[at] = (hash & ~WORD_ID_MASK) | (id + 1);
        });
    }
    for (int slot = 0; slot < table.name_count; ++slot) {
        if (!index.candidate[slot]) continue;
        std::size_t length = table.name_length[slot];
        for_each_variant(table.names[slot], length, edits_allowed(length), [&](std::uint64_t hash) {
            std::uint64_t key = hash & ~WORD_ID_MASK;
            for (std::size_t at = static_cast<std::size_t>(hash >> WORD_VARIANT_SHIFT) & mask; variants[at] != 0;
                 at = (at + 1) & mask) {
                if ((variants[at] & ~WORD_ID_MASK) != key) continue;
                const distinct_word& word = side.words[static_cast<std::size_t>(variants[at] & WORD_ID_MASK) - 1];
                bool word_is_a_name = find_name(table, word.bytes, word.length) >= 0;
                std::size_t edits = edits_to(table, slot, word.bytes, word.length, word_is_a_name);
                if (edits != NO_NEAR_WORD) consider(worker, slot, edits, word.bytes, word.length, word.place);
            }
        });
    }
}

// The facts of a chunk read whole by the word side.
chunk_facts facts_of_text(const piece_span& text) {
    std::size_t newlines = 0;
    std::size_t last_line = text.size;
    for (std::size_t at = 0; at < text.size; ++at) {
        if (text.bytes[at] != '\n') continue;
        ++newlines;
        last_line = text.size - at - 1;
    }
    return chunk_facts{0, text.size, newlines, last_line};
}

// Whether the word side found what there is to find in the whole input
// `text`: when its words have fewer variants than the names.
bool found_from_words_side(spelling_pass& pass, const piece_span& text) {
    if (text.size > WORD_SIDE_MOST) return false;
    word_side side;
    if (!gather_distinct_words(side, *pass.index, text, pass.index->name_variants)) return false;
    spelling_worker& worker = worker_of(pass, 0);
    look_up_names_among_words(worker, side);
    worker.chunks.push_back(facts_of_text(text));
    return true;
}

// ---- The reading ----------------------------------------------------------------------

// Words take long to look at, the first of a kind most: the chunks in
// memory are twice the threads, so that the workers still have chunks to
// take while the reading thread scans one (when it has no buffer to read
// into) and reads nothing.
std::size_t spelling_buffers(std::size_t workers) { return 2 * workers + 1; }

// The first chunk is read here: an input that it holds whole may be looked
// at from the words' side; otherwise the names' variants are indexed, the
// first chunk scanned, and the rest handed to the workers, in the same
// buffer.
reading_outcome read_words(spelling_pass& pass, name_index& index, chunk_reader& reader, const spelling_plan& plan) {
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::malloc(plan.chunk_size)), &std::free);
    if (!buffer) out_of_memory(plan.chunk_size);
    piece_span first{};
    piece_status status = next_chunk(reader, buffer.get(), plan.chunk_size, first);
    if (status != piece_status::piece)
        return status == piece_status::end ? reading_outcome::whole_file : reading_outcome::read_failed;
    bool whole = reader.at_end && !reader.failed;
    if (whole && found_from_words_side(pass, first)) return reading_outcome::whole_file;
    index_name_variants(index);
    scan_chunk_words(worker_of(pass, 0), first, 0);
    if (whole) return reading_outcome::whole_file;
    pass.first_index = 1;
    chunk_work work{&pass, scan_chunk, never_all_found};
    return scan_in_chunks(
        reader, chunk_plan{plan.workers, plan.chunk_size, plan.threshold, buffer.get(), spelling_buffers(plan.workers)},
        work);
}

bool read_input_words(spelling_pass& pass, name_index& index, explained_file& input, const spelling_plan& plan,
                      explain_failure& failure) {
    if (!open_explained(input, failure)) return false;
    // Some hundreds of bytes: the reader's carried piece.
    heap_value<chunk_reader> reader = allocate_value<chunk_reader>();
    start_chunk_reading(*reader, input.stream);
    reading_outcome outcome = read_words(pass, index, *reader, plan);
    close_explained(input);
    if (outcome == reading_outcome::whole_file) return true;
    // The reader keeps the failed read's own error: errno may since have
    // been set by anything the workers did.
    fail_with_error(failure, input.name, reader->error_number);
    return false;
}

void warn_near_word(const near_word& nearest, explain_engine& engine, const char* library, const char* input,
                    int slot) {
    report_state& report = engine.report;
    begin_warning(report, warning_kind::misspelled_name, library, first_header_place(engine.library, slot),
                  engine.table.name_length[slot]);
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

// The memory of the reading stays bounded whatever the number of
// processors: at most MOST_WORKERS threads, each with some hundreds of
// kilobytes of tables, and CHUNK_BUFFERS_BYTES of chunks in all
// (spelling_buffers of them), each chunk of at most the plan's size.
constexpr std::size_t MOST_WORKERS = 32;
constexpr std::size_t CHUNK_BUFFERS_BYTES = std::size_t{8} << 20;

spelling_plan bounded_plan(const spelling_plan& plan) {
    std::size_t workers = std::clamp<std::size_t>(plan.workers, 1, std::min(MOST_WORKERS, MAX_CHUNK_WORKERS));
    std::size_t chunk_size = std::min(plan.chunk_size, CHUNK_BUFFERS_BYTES / spelling_buffers(workers));
    return spelling_plan{workers, std::max(chunk_size, CHUNK_BUFFER_MIN_SIZE), plan.threshold};
}

// What one pass needs besides the workers: on the heap, being some tens of
// kilobytes.
struct spelling_search {
    name_index index;
    spelling_pass pass;
};

}  // namespace

bool has_spelling_candidates(const name_table& table) {
    for (int slot = 0; slot < table.name_count; ++slot)
        if (is_candidate(table, slot)) return true;
    return false;
}

bool find_near_words(const name_table& table, explained_file& input, const spelling_plan& plan,
                     spelling_findings& found, explain_failure& failure) {
    heap_value<spelling_search> search = allocate_value<spelling_search>();
    select_candidates(search->index, table);
    spelling_plan bounded = bounded_plan(plan);
    spelling_pass& pass = search->pass;
    pass.index = &search->index;
    zeroed_values far_entries = allocate_zeroed(std::size_t{1} << FAR_LOG_MOST);
    pass.far.entries = far_entries.get();
    pass.far.mask = (std::size_t{1} << FAR_LOG_MOST) - 1;
    pass.far.count = 0;
    zeroed_values shared_entries = allocate_zeroed(2 * (std::size_t{1} << SHARED_NEAR_LOG));
    pass.shared.entries = shared_entries.get();
    pass.shared.mask = (std::size_t{1} << SHARED_NEAR_LOG) - 1;
    pass.shared.count = 0;
    pass.first_index = 0;
    if (!read_input_words(pass, search->index, input, bounded, failure)) return false;
    std::vector<chunk_facts> facts = facts_in_order(pass);
    look_at_edge_words(pass, facts);
    merge_findings(pass, chunk_starts(facts), found);
    return true;
}

bool warn_misspelled_names(explain_engine& engine, explained_file& input, const char* library_name,
                           explain_failure& failure) {
    // Only the names of blocks that are not selected are looked for: a name
    // that a selected block lists is copied with it whatever the input
    // says. In a copy of the table, they count as needed too.
    name_set selected{};
    names_of_selected_blocks(engine.uses, engine.table, selected);
    heap_value<name_table> looked_for = allocate_value<name_table>();
    *looked_for = engine.table;
    for (int slot = 0; slot < looked_for->name_count; ++slot)
        if (names_hold(selected, slot)) looked_for->needed[slot] = 1;
    if (!has_spelling_candidates(*looked_for)) return true;
    heap_value<spelling_findings> found = allocate_value<spelling_findings>();
    // The engine's plan for the input, as for the first reading: its bound
    // on workers keeps the memory bound.
    scan_plan for_input = plan_for_file(engine.plan, input.name);
    spelling_plan plan{for_input.workers, for_input.chunk_size, for_input.threshold};
    if (!find_near_words(*looked_for, input, plan, *found, failure)) return false;
    for (int slot = 0; slot < engine.table.name_count; ++slot)
        if (found->nearest[slot].edits <= MOST_EDITS)
            warn_near_word(found->nearest[slot], engine, library_name, input.name, slot);
    return true;
}
