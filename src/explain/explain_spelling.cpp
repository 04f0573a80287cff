#include "explain/explain_spelling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/flat_hash_set.h"
#include "common/heap_values.h"
#include "common/piece_spans.h"
#include "common/platform.h"
#include "explain/explain_library.h"
#include "explain/explain_places.h"
#include "explain/explain_uses.h"
#include "scan/word_bytes.h"

namespace {

constexpr std::size_t SHORTEST_EDITED_NAME = 4;
constexpr std::size_t LONG_NAME = 8;  // from here on, two edits
constexpr std::size_t LONGEST_WORD = LONGEST_NEAR_WORD;

std::size_t edits_allowed(std::size_t length) { return length >= LONG_NAME ? 2 : 1; }

std::size_t evidence_index(spelling_evidence evidence) { return static_cast<std::size_t>(evidence); }

// ---- Hashes ---------------------------------------------------------------------

// Tabulation hashing: a random value for each word byte at each position,
// XORed, and one for the length. The values are drawn anew for every
// check, so no file can choose words that crowd one part of a hash set.
// The hash of a text with one or two bytes deleted follows from three
// running XORs of the text at one or two XORs more, which the
// symmetric-deletion method asks for at every variant of every word.
constexpr std::size_t BYTE_CLASSES = 64;
constexpr std::uint8_t NO_CLASS = 0xFF;
constexpr unsigned BYTE_VALUES = 256;
struct byte_classes {
    std::uint8_t exact[BYTE_VALUES];
    std::uint8_t folded[BYTE_VALUES];  // 'A' as 'a' and so on
};
constexpr byte_classes make_byte_classes() {
    byte_classes classes{};
    std::uint8_t next = 0;
    for (unsigned byte = 0; byte < BYTE_VALUES; ++byte) {
        classes.exact[byte] = NO_CLASS;
        if (is_word_byte(static_cast<unsigned char>(byte))) classes.exact[byte] = next++;
    }
    for (unsigned byte = 0; byte < BYTE_VALUES; ++byte) {
        bool upper = byte >= 'A' && byte <= 'Z';
        classes.folded[byte] = classes.exact[upper ? byte - 'A' + 'a' : byte];
    }
    return classes;
}
constexpr byte_classes CLASSES = make_byte_classes();
static_assert(CLASSES.exact[static_cast<unsigned char>('z')] < BYTE_CLASSES, "every word byte has a class");

struct word_hash_key {
    std::uint64_t at[LONGEST_WORD][BYTE_CLASSES];
    std::uint64_t length[LONGEST_WORD + 1];
};

void draw_hash_key(word_hash_key& key) { fill_unpredictable_bytes(&key, sizeof key); }

// No hash is 0, which marks a free entry of a set.
std::uint64_t finished(const word_hash_key& key, std::uint64_t sum, std::size_t length) {
    return (sum ^ key.length[length]) | 1U;
}

// A word of at most LONGEST_WORD word bytes, by the classes of its bytes:
// CLASSES.exact, or CLASSES.folded for its letters folded.
std::uint64_t word_hash(const word_hash_key& key, const std::uint8_t (&classes)[BYTE_VALUES], const char* word,
                        std::size_t length) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum ^= key.at[i][classes[static_cast<unsigned char>(word[i])]];
    return finished(key, sum, length);
}

std::uint64_t folded_hash(const word_hash_key& key, const char* word, std::size_t length) {
    return word_hash(key, CLASSES.folded, word, length);
}

// The hashes of a word's variants with up to `deletions` (0 to 2) bytes
// deleted, the word itself first; a variant met twice (a byte deleted from
// a run of it) comes twice.
constexpr std::size_t MOST_VARIANTS = 1 + LONGEST_WORD + LONGEST_WORD * (LONGEST_WORD - 1) / 2;
struct word_variants {
    std::size_t count;
    std::uint64_t hash[MOST_VARIANTS];
};

void variants_of(const word_hash_key& key, const char* word, std::size_t length, std::size_t deletions,
                 word_variants& variants) {
    // before[i]: the bytes before i where they are; from_one[i] and
    // from_two[i]: the bytes from i on, one and two places earlier.
    std::uint64_t before[LONGEST_WORD + 1];
    std::uint64_t from_one[LONGEST_WORD + 2];
    std::uint64_t from_two[LONGEST_WORD + 2];
    auto class_at = [word](std::size_t i) { return CLASSES.exact[static_cast<unsigned char>(word[i])]; };
    before[0] = 0;
    for (std::size_t i = 0; i < length; ++i) before[i + 1] = before[i] ^ key.at[i][class_at(i)];
    from_one[length] = 0;
    from_two[length] = 0;
    for (std::size_t i = length; i-- > 1;) {
        from_one[i] = from_one[i + 1] ^ key.at[i - 1][class_at(i)];
        from_two[i] = i >= 2 ? from_two[i + 1] ^ key.at[i - 2][class_at(i)] : 0;
    }
    std::size_t count = 0;
    variants.hash[count++] = finished(key, before[length], length);
    if (deletions >= 1 && length >= 1) {
        for (std::size_t a = 0; a < length; ++a)
            variants.hash[count++] = finished(key, before[a] ^ (a + 1 < length ? from_one[a + 1] : 0), length - 1);
    }
    if (deletions >= 2 && length >= 2) {
        for (std::size_t a = 0; a + 1 < length; ++a) {
            for (std::size_t b = a + 1; b < length; ++b) {
                std::uint64_t middle = from_one[a + 1] ^ from_one[b];
                std::uint64_t after = b + 1 < length ? from_two[b + 1] : 0;
                variants.hash[count++] = finished(key, before[a] ^ middle ^ after, length - 2);
            }
        }
    }
    variants.count = count;
}

// The edit distance of two texts, a swap of neighbours counting one (the
// optimal string alignment distance), or more than `limit`.
std::size_t edit_distance(const char* a, std::size_t a_size, const char* b, std::size_t b_size, std::size_t limit) {
    if ((a_size > b_size ? a_size - b_size : b_size - a_size) > limit) return limit + 1;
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

bool same_bytes(const char* a, std::size_t a_size, const char* b, std::size_t b_size) {
    return a_size == b_size && std::memcmp(a, b, a_size) == 0;
}

// ---- What the check keeps --------------------------------------------------------

// What a word of folded hash h can be, in one list per hash: a name looked
// for, a word of a block's body near one of its names, or a word of the
// library that differs from a name looked for in letter case only.
enum class folded_kind : std::uint8_t { name, body_word, library_word };
constexpr std::uint32_t NO_ENTRY = UINT32_MAX;
struct folded_entry {
    folded_kind kind;
    name_slot slot;
    std::uint8_t edits;  // of a body word
    std::uint8_t length;
    char word[LONGEST_WORD];
    text_place place;    // of a body word
    std::uint32_t next;  // the next entry of the same hash
};

// A name's own words: at most this many body words near it are kept.
constexpr std::size_t MOST_BODY_WORDS = 8;
constexpr std::size_t MOST_SEEN_WORDS = std::size_t{1} << 17;
constexpr std::size_t MOST_SET_ENTRIES = std::size_t{1} << 24;

struct sharing_name {
    name_slot slot;
    std::uint8_t deletions;  // from the name
    std::uint32_t next;
};

// For each slot, the most edits a word can still be from the name and tell
// something: a pair within k edits shares a variant of at most k deletions
// from each, so the variants of more deletions need not be looked at.
struct edit_limits {
    std::uint8_t of[MAX_NAMES];
    std::size_t names_at[MOST_NAME_EDITS + 1];
};

std::size_t highest_limit(const edit_limits& limits) {
    std::size_t most = MOST_NAME_EDITS;
    while (most > 0 && limits.names_at[most] == 0) --most;
    return most;
}

void set_limit(edit_limits& limits, int slot, std::size_t limit) {
    --limits.names_at[limits.of[slot]];
    limits.of[slot] = static_cast<std::uint8_t>(limit);
    ++limits.names_at[limit];
}

struct slot_facts {
    bool looked_for;
    bool edited;           // at least SHORTEST_EDITED_NAME bytes
    bool body_holds_name;  // the body of a block that lists it
    std::uint8_t body_words;
    std::uint32_t in_block;  // the number of the last block that lists it, + 1
    std::uint64_t stamp;     // the last word whose variants met it
};

struct spelling_check {
    const name_table* table;
    spelling_wanted wanted;
    spelling_findings* found;
    word_hash_key key;
    slot_facts slots[MAX_NAMES];
    // The names' variants: the set gives the first of a variant's names in
    // `sharing`, each of which gives the next. Unless the input's words are
    // looked up, only a block's body words are, near its own names: those
    // of the open block are indexed then, a small table rather than one of
    // every name.
    flat_hash_set variants;
    std::vector<sharing_name> sharing;
    std::vector<name_slot> indexed;
    // The edits that tell something: in a block's body, those allowed; in
    // the input, fewer than the nearest word's so far.
    edit_limits body_limits;
    edit_limits input_limits;
    // For each length of word, the most bytes a variant of it loses to meet
    // a name's, or -1 when it is near none.
    int word_deletions[LONGEST_WORD + 1];
    // Every name looked for, body word and library word, by folded hash.
    flat_hash_set folded;
    std::vector<folded_entry> entries;
    // For each length, the first and last bytes (folded) of the kept words
    // of that length, a bit for each pair: most words of the input are none
    // of them, and pass no further.
    std::uint64_t folded_ends[LONGEST_WORD + 1][BYTE_CLASSES];
    // The words of the input whose variants were looked up: met again,
    // they have nothing more to say.
    flat_hash_set seen;
    std::uint64_t words_looked_up;
    // No word shorter than this is near any name or folds as a kept word.
    std::size_t shortest_word;
    std::uint32_t blocks;
    text_language language;  // of both files
};

std::size_t first_class(const char* word) { return CLASSES.folded[static_cast<unsigned char>(word[0])]; }
std::uint64_t last_bit(const char* word, std::size_t length) {
    return std::uint64_t{1} << CLASSES.folded[static_cast<unsigned char>(word[length - 1])];
}

// Whether a word of at most LONGEST_WORD bytes may fold as a kept word.
bool may_be_kept(const spelling_check& check, const char* word, std::size_t length) {
    return (check.folded_ends[length][first_class(word)] & last_bit(word, length)) != 0;
}

bool is_looked_for(const name_table& table, int slot) {
    if (table.needed[slot] != 0) return false;
    for (std::size_t i = 0; i < table.name_length[slot]; ++i)
        if (!is_word_byte(static_cast<unsigned char>(table.names[slot][i]))) return false;
    return true;
}

void add_folded(spelling_check& check, const folded_entry& entry) {
    std::uint64_t hash = folded_hash(check.key, entry.word, entry.length);
    auto index = static_cast<std::uint32_t>(check.entries.size());
    std::uint32_t* head = add_to_flat_set(check.folded, hash, NO_ENTRY);
    if (head == nullptr) return;  // a set of 2^23 entries: a library of that many words is not read for them
    check.entries.push_back(entry);
    check.entries.back().next = *head;
    *head = index;
    check.folded_ends[entry.length][first_class(entry.word)] |= last_bit(entry.word, entry.length);
}

void note_word_lengths(spelling_check& check, std::size_t name_length) {
    auto edits = static_cast<int>(edits_allowed(name_length));
    auto name = static_cast<int>(name_length);
    for (int word = std::max(0, name - edits); word <= std::min(static_cast<int>(LONGEST_WORD), name + edits); ++word)
        check.word_deletions[word] = std::max(check.word_deletions[word], edits - std::max(0, name - word));
}

// The variants of the edited names in check.indexed. A name's variants
// come one after another, so a variant that comes twice for one name (a
// byte deleted from a run of it) finds that name first in its list.
void index_name_variants(spelling_check& check) {
    const name_table& table = *check.table;
    heap_value<word_variants> variants = allocate_value<word_variants>();
    std::size_t count = 0;
    for (name_slot slot : check.indexed) {
        std::size_t length = table.name_length[slot];
        count += 1 + length + length * (length - 1) / 2;
    }
    start_flat_set(check.variants, count, MOST_SET_ENTRIES);
    check.sharing.clear();
    check.sharing.reserve(count);
    for (name_slot slot : check.indexed) {
        std::size_t length = table.name_length[slot];
        variants_of(check.key, table.names[slot], length, edits_allowed(length), *variants);
        for (std::size_t i = 0; i < variants->count; ++i) {
            auto next = static_cast<std::uint32_t>(check.sharing.size());
            std::uint32_t* head = add_to_flat_set(check.variants, variants->hash[i], NO_ENTRY);
            if (head == nullptr) out_of_memory(count);
            if (*head != NO_ENTRY && check.sharing[*head].slot == slot) continue;
            std::size_t deletions = i == 0 ? 0 : i <= length ? 1 : 2;
            check.sharing.push_back(sharing_name{slot, static_cast<std::uint8_t>(deletions), *head});
            *head = next;
        }
    }
}

// Whether any name is looked for; the check's tables, for those that are.
bool start_check(spelling_check& check, const name_table& table, const spelling_wanted& wanted, text_language language,
                 spelling_findings& found) {
    check.table = &table;
    check.language = language;
    check.wanted = wanted;
    check.found = &found;
    check.words_looked_up = 0;
    check.shortest_word = LONGEST_WORD;
    check.blocks = 0;
    std::fill(std::begin(check.word_deletions), std::end(check.word_deletions), -1);
    std::memset(check.folded_ends, 0, sizeof check.folded_ends);
    draw_hash_key(check.key);
    start_flat_set(check.folded, static_cast<std::size_t>(table.name_count), MOST_SET_ENTRIES);
    bool any = false;
    check.body_limits = edit_limits{};
    check.body_limits.names_at[0] = MAX_NAMES;
    for (name_slot slot = 0; slot < table.name_count; ++slot) {
        slot_facts& facts = check.slots[slot];
        facts = slot_facts{is_looked_for(table, slot), false, false, 0, 0, 0};
        found.is_input_word[slot] = false;
        for (near_word& near : found.nearest[slot]) near.found = false;
        if (!facts.looked_for) continue;
        any = true;
        std::size_t length = table.name_length[slot];
        folded_entry entry{folded_kind::name, slot, 0, static_cast<std::uint8_t>(length), {}, {}, NO_ENTRY};
        std::memcpy(entry.word, table.names[slot], length);
        add_folded(check, entry);
        facts.edited = length >= SHORTEST_EDITED_NAME;
        check.shortest_word = std::min(check.shortest_word, length - (facts.edited ? edits_allowed(length) : 0));
        if (facts.edited) {
            note_word_lengths(check, length);
            set_limit(check.body_limits, slot, edits_allowed(length));
        }
    }
    check.input_limits = check.body_limits;
    check.indexed.clear();
    for (name_slot slot = 0; wanted.input_only && slot < table.name_count; ++slot)
        if (check.slots[slot].edited) check.indexed.push_back(slot);
    if (any) index_name_variants(check);
    start_flat_set(check.seen, 0, MOST_SEEN_WORDS);
    return any;
}

// ---- Near names of a word ---------------------------------------------------------

// Calls `meet` with each edited name that shares a variant with the word
// within the name's limit, once each.
template <typename meeting>
void for_each_sharing_name(spelling_check& check, const edit_limits& limits, const char* word, std::size_t length,
                           meeting&& meet) {
    std::size_t highest = highest_limit(limits);
    if (check.word_deletions[length] < 0 || highest == 0) return;
    auto deletions = std::min(static_cast<std::size_t>(check.word_deletions[length]), highest);
    word_variants variants;
    variants_of(check.key, word, length, deletions, variants);
    std::uint64_t stamp = ++check.words_looked_up;
    for (std::size_t i = 0; i < variants.count; ++i) {
        const std::uint32_t* first = find_in_flat_set(check.variants, variants.hash[i]);
        if (first == nullptr) continue;
        std::size_t word_deletions = i == 0 ? 0 : i <= length ? 1 : 2;
        for (std::uint32_t at = *first; at != NO_ENTRY; at = check.sharing[at].next) {
            const sharing_name& sharing = check.sharing[at];
            std::size_t limit = limits.of[sharing.slot];
            if (sharing.deletions > limit || word_deletions > limit || check.slots[sharing.slot].stamp == stamp)
                continue;
            check.slots[sharing.slot].stamp = stamp;
            meet(sharing.slot, limit);
        }
    }
}

// The edits from the name to the word if they are no more than `limit`,
// else more.
std::size_t edits_to(const spelling_check& check, int slot, const char* word, std::size_t length, std::size_t limit) {
    return edit_distance(check.table->names[slot], check.table->name_length[slot], word, length, limit);
}

// Keeps the word for the slot on this evidence if it is nearer than the one
// kept, or the first; its place is worked out only then.
template <typename placer>
void keep_near_word(spelling_check& check, int slot, spelling_evidence evidence, std::size_t edits, const char* word,
                    std::size_t length, placer&& place_of, text_place body_place) {
    near_word& near = check.found->nearest[slot][evidence_index(evidence)];
    if (near.found && near.edits <= edits) return;
    near.found = true;
    near.edits = static_cast<std::uint8_t>(edits);
    near.length = static_cast<std::uint8_t>(length);
    std::memcpy(near.word, word, length);
    near.place = place_of();
    near.body_place = body_place;
}

// ---- The library's words ------------------------------------------------------------

// Whether the list of entries from `first` holds the word as a word of this
// kind, for the slot (a library word's is -1).
bool holds_entry(const spelling_check& check, std::uint32_t first, folded_kind kind, int slot, const char* word,
                 std::size_t length) {
    for (std::uint32_t at = first; at != NO_ENTRY; at = check.entries[at].next) {
        const folded_entry& entry = check.entries[at];
        if (entry.kind == kind && entry.slot == slot && same_bytes(entry.word, entry.length, word, length)) return true;
    }
    return false;
}

// A word of the library that folds as a name looked for does: the name
// itself, in a block that lists it; otherwise a word that the letter-case
// evidence must not name.
void meet_library_folds(spelling_check& check, const char* word, std::size_t length) {
    if (!may_be_kept(check, word, length)) return;
    const std::uint32_t* first = find_in_flat_set(check.folded, folded_hash(check.key, word, length));
    if (first == nullptr) return;
    bool other_case = false;
    for (std::uint32_t at = *first; at != NO_ENTRY; at = check.entries[at].next) {
        const folded_entry& entry = check.entries[at];
        if (entry.kind != folded_kind::name) continue;
        if (!same_bytes(entry.word, entry.length, word, length)) {
            other_case = true;
        } else if (check.blocks > 0 && check.slots[entry.slot].in_block == check.blocks) {
            check.slots[entry.slot].body_holds_name = true;
        }
    }
    if (!other_case || holds_entry(check, *first, folded_kind::library_word, -1, word, length)) return;
    folded_entry entry{folded_kind::library_word, -1, 0, static_cast<std::uint8_t>(length), {}, {}, NO_ENTRY};
    std::memcpy(entry.word, word, length);
    add_folded(check, entry);
}

// A word of a block's body near one of the block's own names is that
// name's body word, unless it is a name of the library itself.
template <typename placer>
void meet_body_word(spelling_check& check, const char* word, std::size_t length, placer&& place_of) {
    if (find_name(*check.table, word, length) >= 0) return;
    for_each_sharing_name(check, check.body_limits, word, length, [&](int slot, std::size_t limit) {
        slot_facts& facts = check.slots[slot];
        if (facts.in_block != check.blocks || facts.body_words == MOST_BODY_WORDS) return;
        std::size_t edits = edits_to(check, slot, word, length, limit);
        if (edits == 0 || edits > limit) return;
        const std::uint32_t* first = find_in_flat_set(check.folded, folded_hash(check.key, word, length));
        if (first != nullptr && holds_entry(check, *first, folded_kind::body_word, slot, word, length)) return;
        folded_entry entry{folded_kind::body_word,
                           static_cast<name_slot>(slot),
                           static_cast<std::uint8_t>(edits),
                           static_cast<std::uint8_t>(length),
                           {},
                           place_of(),
                           NO_ENTRY};
        std::memcpy(entry.word, word, length);
        add_folded(check, entry);
        ++facts.body_words;
    });
}

// The slots on a header line that are looked for now belong to a block of
// their own; whether any of them is edited.
bool open_block(spelling_check& check, const line_piece& header) {
    ++check.blocks;
    bool any = false;
    if (!check.wanted.input_only) check.indexed.clear();
    header_cursor cursor = start_header_names(header);
    header_name name;
    while (std::size_t length = next_header_name(cursor, name)) {
        name_slot slot = find_name(*check.table, name.bytes, length);
        if (slot < 0 || !check.slots[slot].looked_for || check.slots[slot].in_block == check.blocks) continue;
        check.slots[slot].in_block = check.blocks;
        any = any || check.slots[slot].edited;
        if (check.slots[slot].edited && !check.wanted.input_only) check.indexed.push_back(slot);
    }
    if (any && !check.wanted.input_only) index_name_variants(check);
    return any;
}

// ---- Splitting a text into words ----------------------------------------------------

// The words of a text handed over in spans, a word going on from one span
// to the next (the pieces of one line). The place of a word is worked out
// only for a word that is kept.
struct word_splitter {
    text_lines lines;      // of the next span's first byte
    std::uint64_t offset;  // of the next span's first byte
    std::size_t shortest;  // no word shorter than this is handed over
    bool open;             // a word goes on from the span before
    // Whether the open word is of code, once judged: where it ends, or
    // at the end of the span it begins in (at open_from, open_offset in
    // the text).
    bool open_judged;
    bool open_in_code;
    std::size_t open_from;
    std::uint64_t open_offset;
    std::size_t length;        // of the open word, all of it
    char bytes[LONGEST_WORD];  // its first ones
    text_place place;          // of its first byte
};

static_assert(LINE_BLOCK_BITS == MASK_BLOCK, "a block of masks is a block of lines");

void start_splitter(word_splitter& splitter, text_place first, std::size_t shortest) {
    splitter =
        word_splitter{text_lines{first.line, 0}, first.column - 1, shortest, false, false, false, 0, 0, 0, {}, {}};
}

// The judge of a text read as murv reads it, with no language: every word
// is one of code.
struct every_word_is_code {
    bool operator()(std::size_t /*at*/, std::size_t /*length*/) const { return true; }
};

// The judge of a piece that the lexer has read: a word of code is a use
// (not in a comment, a literal, text the preprocessor drops, nor a
// member's name), or, when `declarations` count, a name declared too. A
// word that reaches the piece's end may go on in the next piece: only its
// first byte's class tells, as the tokens after it are not at hand.
struct code_word_judge {
    const code_classes* classes;
    const char* text;
    std::size_t size;
    bool declarations;
    bool operator()(std::size_t at, std::size_t length) const {
        code_class where = at + length < size ? word_class(*classes, text, size, at, length) : classes->at[at];
        return where == code_class::code || (declarations && where == code_class::declared);
    }
};

// A lexer and the classes of its piece.
struct code_lexing {
    code_lexer lexer;
    code_classes classes;
};

// The input's lexer, which lexes only the pieces of the words asked about
// and the text before them (explain_lexer.h), the classes of the piece
// asked about last, and the span split whole, where it begins in the
// file.
struct input_lexing {
    trailing_lexer lexer;
    code_classes classes;
    piece_span span;
    std::uint64_t span_start;
    line_piece piece;
    std::size_t piece_start;  // in the span; the span's size for none
};

// The judge of a span split whole, its pieces lexed as the words asked
// about come to them: a word of code is a use, as code_word_judge tells; a
// word after a piece's zero byte is none, as no compiler's text holds it.
struct span_code_words {
    input_lexing* lexing;
    bool operator()(std::size_t at, std::size_t length) const {
        input_lexing& input = *lexing;
        bool lexed = input.piece_start < input.span.size;
        std::size_t start = piece_start_at(input.span, lexed ? input.piece_start : 0, at);
        if (!lexed || start != input.piece_start) {
            input.piece = piece_at(input.span, start);
            input.piece_start = start;
            lex_piece_at(input.lexer, input.span, input.span_start, input.piece, input.classes);
        }
        std::size_t in_piece = at - start;
        if (in_piece >= input.piece.text_size) return false;
        code_word_judge judge{&input.classes, input.piece.bytes, input.piece.text_size, false};
        return judge(in_piece, length);
    }
    // A word begun in a span before this one ends that span's last piece:
    // only its first byte's class tells, read again by the lexer.
    bool open_word(std::uint64_t offset, std::size_t length) const {
        if (offset >= lexing->span_start) return (*this)(static_cast<std::size_t>(offset - lexing->span_start), length);
        return byte_in_code(lexing->lexer, offset);
    }
};

// What split_words keeps from block to block of a span.
template <typename taker, typename judge>
struct span_split {
    word_splitter& splitter;
    const char* bytes;
    taker& take;
    judge& in_code;
    std::uint64_t after_word;  // whether the byte before the block is a word byte
};

template <typename taker, typename judge>
void append_to_open(span_split<taker, judge>& split, std::size_t from, std::size_t to, text_place place) {
    word_splitter& splitter = split.splitter;
    if (!splitter.open) {
        splitter.open = true;
        splitter.open_judged = false;
        splitter.open_from = from;
        splitter.open_offset = splitter.offset + from;
        splitter.length = 0;
        splitter.place = place;
    }
    // A word longer than any name is only counted on: its bytes past the
    // buffer's are never looked at, and no place past the buffer is named.
    if (splitter.length < LONGEST_WORD)
        std::memcpy(splitter.bytes + splitter.length, split.bytes + from,
                    std::min(LONGEST_WORD - splitter.length, to - from));
    splitter.length += to - from;
}

// A judge that tells whether a word is of code from its place in the text
// (open_word) judges an open word only if asked once it ends, when the span
// it begins in may be gone; any other judges it before that span ends.
template <typename judge>
constexpr bool JUDGES_OPEN_WORDS_LATER = requires(judge& in_code) {
    in_code.open_word(std::uint64_t{}, 0);
};

template <typename judge>
bool open_word_in_code(judge& in_code, const word_splitter& splitter) {
    if constexpr (JUDGES_OPEN_WORDS_LATER<judge>)
        return in_code.open_word(splitter.open_offset, splitter.length);
    else
        return in_code(splitter.open_from, splitter.length);
}

template <typename taker, typename judge>
void end_open(span_split<taker, judge>& split) {
    word_splitter& splitter = split.splitter;
    auto in_code = [&split, &splitter] {
        if (!splitter.open_judged) {
            splitter.open_in_code = open_word_in_code(split.in_code, splitter);
            splitter.open_judged = true;
        }
        return splitter.open_in_code;
    };
    if (splitter.open) split.take(splitter.bytes, splitter.length, in_code, [&splitter] { return splitter.place; });
    splitter.open = false;
}

// The word bytes of a block but those of its words shorter than `shortest`,
// by a few shifts rather than a look at each word: most words of a program
// are shorter than any name. A word that begins before the block (after
// `after_word`) or may go on past its `valid` bytes is kept.
std::uint64_t long_words(std::uint64_t word, std::uint64_t valid, std::uint64_t after_word, std::size_t shortest) {
    // Where `shortest` word bytes begin, the bytes past the block counted in.
    std::uint64_t runs = word | ~valid;
    shortest = std::min(shortest, MASK_BLOCK);
    for (std::size_t span = 1, step = 1; span < shortest; span += step) {
        step = std::min(span, shortest - span);
        runs &= (runs >> step) | ~(~std::uint64_t{0} >> step);
    }
    for (std::size_t span = 1, step = 1; span < shortest; span += step) {
        step = std::min(span, shortest - span);
        runs |= runs << step;
    }
    std::uint64_t first_word = after_word != 0 ? word & ~(word + 1) : 0;
    return (runs | first_word) & word;
}

// The words that end in one block of the span and those that begin in it,
// by its masks; the block holds `count` bytes from `base`.
template <typename taker, typename judge>
void split_block(span_split<taker, judge>& split, const byte_masks& masks, std::size_t base, std::size_t count) {
    word_splitter& splitter = split.splitter;
    std::uint64_t valid = count == MASK_BLOCK ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    std::uint64_t word = long_words(masks.word, valid, split.after_word, splitter.shortest);
    std::uint64_t before = (word << 1) | split.after_word;
    std::uint64_t starts = word & ~before;
    std::uint64_t stops = ~word & before & valid;
    line_block block{splitter.lines, splitter.offset + base, masks.newline};
    if (splitter.open) {
        if (stops == 0) {
            append_to_open(split, base, base + count, text_place{});
        } else {
            append_to_open(split, base, base + static_cast<unsigned>(__builtin_ctzll(stops)), text_place{});
            end_open(split);
            stops &= stops - 1;
        }
    }
    while (starts != 0) {
        auto start = static_cast<unsigned>(__builtin_ctzll(starts));
        starts &= starts - 1;
        if (stops == 0) {
            append_to_open(split, base + start, base + count, place_in_block(block, start));
            break;
        }
        auto stop = static_cast<unsigned>(__builtin_ctzll(stops));
        stops &= stops - 1;
        std::size_t at = base + start;
        split.take(
            split.bytes + at, stop - start, [&split, at, length = stop - start] { return split.in_code(at, length); },
            [&block, start] { return place_in_block(block, start); });
    }
    pass_block(splitter.lines, block);
    split.after_word = (word >> (count - 1)) & 1U;
}

// Hands each word that ends in the span to `take` (bytes, length, and
// functions that tell whether it is a word of code and its place, each
// worked out only when asked): the bytes
// lie in the span, or in the splitter for a word begun before; a word
// longer than LONGEST_WORD comes with its first LONGEST_WORD bytes. A word
// at the span's end stays open for the next span, unless `ends`.
//
// Whether a word is of code, `in_code` (offset in the span, length) tells,
// asked in the order of the words: every word for a text with no language,
// the lexer's verdict on a piece it has read. A word that stays open past
// the span is judged before the span ends, unless its judge can judge it
// later.
constexpr std::size_t MASK_BATCH = 64;
template <typename taker, typename judge = every_word_is_code>
void split_words(word_splitter& splitter, const char* bytes, std::size_t size, bool ends, taker&& take,
                 judge in_code = {}) {
    span_split<taker, judge> split{splitter, bytes, take, in_code, splitter.open ? 1U : 0U};
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t whole = size / MASK_BLOCK;
    byte_masks masks[MASK_BATCH];
    for (std::size_t first = 0; first < whole; first += MASK_BATCH) {
        std::size_t count = std::min(MASK_BATCH, whole - first);
        classify_bytes(text + first * MASK_BLOCK, count, masks, size);
        for (std::size_t i = 0; i < count; ++i) split_block(split, masks[i], (first + i) * MASK_BLOCK, MASK_BLOCK);
    }
    std::size_t rest = size % MASK_BLOCK;
    if (rest > 0) split_block(split, classify_short_block(text + whole * MASK_BLOCK, rest), whole * MASK_BLOCK, rest);
    splitter.offset += size;
    if (ends) {
        end_open(split);
    } else if (splitter.open && !splitter.open_judged && !JUDGES_OPEN_WORDS_LATER<judge>) {
        splitter.open_in_code = in_code(splitter.open_from, size - splitter.open_from);
        splitter.open_judged = true;
    }
}

// Moves the splitter past bytes it does not split (a header line, the bytes
// of a piece after a zero byte): at most one newline, at their end.
void pass_over(word_splitter& splitter, const char* bytes, std::size_t size) {
    splitter.offset += size;
    if (size > 0 && bytes[size - 1] == '\n') pass_newline(splitter.lines, splitter.offset);
}

// ---- The readings ----------------------------------------------------------------------

// The words of one piece's text, judged by the lexer in a language; the
// piece's bytes after a zero byte are passed over.
template <typename taker>
void split_piece(word_splitter& splitter, code_lexer& lexer, code_classes& classes, const line_piece& piece,
                 bool declarations, taker& take) {
    bool ends = piece.text_size < piece.size || ends_line(piece);
    if (lexes(lexer.language)) {
        lex_piece(lexer, piece.bytes, piece.text_size, classes);
        code_word_judge judge{&classes, piece.bytes, piece.text_size, declarations};
        split_words(splitter, piece.bytes, piece.text_size, ends, take, judge);
    } else {
        split_words(splitter, piece.bytes, piece.text_size, ends, take);
    }
    pass_over(splitter, piece.bytes + piece.text_size, piece.size - piece.text_size);
}

// The library's words: every word of it, in code or not, may be one that
// the letter-case evidence must not name; the words of code of a block
// that lists an edited name looked for may be its body words, names the
// body declares among them (a macro, a tag). What a compiler reads of a
// body is what murv copies, the text of each piece up to a zero byte; each
// body is a text of its own to the lexer.
bool read_library_words(spelling_check& check, explained_file& library, explain_failure& failure) {
    if (!open_explained(library, failure)) return false;
    auto splitter = allocate_value<word_splitter>();
    auto lexing = allocate_value<code_lexing>();
    start_splitter(*splitter, text_place{1, 1}, check.shortest_word);
    start_code_lexer(lexing->lexer, check.language);
    bool edited_block = false;
    line_piece piece{};
    piece_status status;
    auto take = [&](const char* word, std::size_t length, auto in_code, auto place_of) {
        if (length > LONGEST_WORD) return;
        meet_library_folds(check, word, length);
        if (edited_block && check.word_deletions[length] >= 0 && in_code())
            meet_body_word(check, word, length, place_of);
    };
    while ((status = read_explained_piece(library, piece, failure)) == piece_status::piece) {
        if (is_header_line(piece)) {
            split_words(*splitter, piece.bytes, 0, true, take);
            edited_block = open_block(check, piece);
            pass_over(*splitter, piece.bytes, piece.size);
            start_code_lexer(lexing->lexer, check.language);
            continue;
        }
        split_piece(*splitter, lexing->lexer, lexing->classes, piece, true, take);
    }
    split_words(*splitter, piece.bytes, 0, true, take);
    close_explained(library);
    return status != piece_status::failed;
}

// Whether a word is written in capitals: C's convention for a macro or a
// constant, which a name in other letters is another identifier beside
// (CREDENTIAL_INIT beside credential_init, OUT beside out).
bool is_capitals(const char* word, std::size_t length) {
    bool letters = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (word[i] >= 'a' && word[i] <= 'z') return false;
        letters = letters || (word[i] >= 'A' && word[i] <= 'Z');
    }
    return letters;
}

// A word of the input that folds as a kept word does: the name itself, a
// word differing from it in letter case only, or a body word of a name.
// Whether it is a word of code is asked only where the answer tells
// something: in a language, asking lexes the text up to the word.
template <typename judge, typename placer>
void meet_input_folds(spelling_check& check, const char* word, std::size_t length, judge&& in_code, placer&& place_of) {
    const std::uint32_t* first = find_in_flat_set(check.folded, folded_hash(check.key, word, length));
    if (first == nullptr) return;
    for (std::uint32_t at = *first; at != NO_ENTRY; at = check.entries[at].next) {
        const folded_entry& entry = check.entries[at];
        if (entry.kind == folded_kind::name) {
            if (same_bytes(entry.word, entry.length, word, length)) {
                if (check.found->is_input_word[entry.slot] || !in_code()) continue;
                check.found->is_input_word[entry.slot] = true;
                set_limit(check.input_limits, entry.slot, 0);
            } else if (check.wanted.strong && entry.length == length && !is_capitals(word, length) &&
                       !is_capitals(entry.word, entry.length) &&
                       !check.found->nearest[entry.slot][evidence_index(spelling_evidence::letter_case)].found &&
                       find_name(*check.table, word, length) < 0 &&
                       !holds_entry(check, *first, folded_kind::library_word, -1, word, length) && in_code()) {
                keep_near_word(check, entry.slot, spelling_evidence::letter_case, 0, word, length, place_of, {});
            }
        } else if (entry.kind == folded_kind::body_word && check.wanted.strong &&
                   same_bytes(entry.word, entry.length, word, length)) {
            const near_word& near = check.found->nearest[entry.slot][evidence_index(spelling_evidence::body)];
            if ((near.found && near.edits <= entry.edits) || !in_code()) continue;
            keep_near_word(check, entry.slot, spelling_evidence::body, entry.edits, word, length, place_of,
                           entry.place);
        }
    }
}

// A word near a name by edits alone, looked up once: met again, later, it
// has nothing more to say.
template <typename judge, typename placer>
void meet_input_word_by_edits(spelling_check& check, const char* word, std::size_t length, judge&& in_code,
                              placer&& place_of) {
    if (check.word_deletions[length] < 0) return;
    std::uint64_t hash = word_hash(check.key, CLASSES.exact, word, length);
    if (find_in_flat_set(check.seen, hash) != nullptr || !in_code()) return;
    add_to_flat_set(check.seen, hash, 0);
    if (find_name(*check.table, word, length) >= 0) return;
    for_each_sharing_name(check, check.input_limits, word, length, [&](int slot, std::size_t limit) {
        std::size_t edits = edits_to(check, slot, word, length, limit);
        if (edits == 0 || edits > limit) return;
        keep_near_word(check, slot, spelling_evidence::input_only, edits, word, length, place_of, {});
        set_limit(check.input_limits, slot, edits - 1);
    });
}

// The input's words of code, each a use as a compiler reads the input:
// in a language, no word of a comment, a literal or a member's name, nor
// a name the input declares itself. With no language, the spans are split
// whole, as murv reads them.
bool read_input_words(spelling_check& check, explained_file& input, explain_failure& failure) {
    if (!open_explained(input, failure)) return false;
    auto splitter = allocate_value<word_splitter>();
    auto lexing = allocate_value<input_lexing>();
    start_splitter(*splitter, text_place{1, 1}, check.shortest_word);
    start_trailing_lexer(lexing->lexer, check.language, input);
    lexing->span_start = 0;
    auto take = [&](const char* word, std::size_t length, auto in_code, auto place_of) {
        if (length > LONGEST_WORD) return;
        if (may_be_kept(check, word, length)) meet_input_folds(check, word, length, in_code, place_of);
        if (check.wanted.input_only) meet_input_word_by_edits(check, word, length, in_code, place_of);
    };
    piece_span span{};
    piece_status status;
    while ((status = read_explained_span(input, span, failure)) == piece_status::piece) {
        if (!lexes(check.language)) {
            split_words(*splitter, span.bytes, span.size, false, take);
            continue;
        }
        lexing->span = span;
        lexing->piece_start = span.size;
        split_words(*splitter, span.bytes, span.size, false, take, span_code_words{lexing.get()});
        lexing->span_start += span.size;
    }
    if (lexes(check.language))
        split_words(*splitter, span.bytes, 0, true, take, span_code_words{lexing.get()});
    else
        split_words(*splitter, span.bytes, 0, true, take);
    close_explained(input);
    end_trailing_lexer(lexing->lexer);
    if (lexing->lexer.failed) failure = lexing->lexer.failure;
    return status != piece_status::failed && !lexing->lexer.failed;
}

// ---- The warnings -------------------------------------------------------------------

// The strongest evidence found for the slot that is wanted, or null.
const near_word* strongest(const spelling_findings& found, const spelling_wanted& wanted, int slot,
                           spelling_evidence& evidence) {
    if (found.is_input_word[slot]) return nullptr;
    for (spelling_evidence kind :
         {spelling_evidence::body, spelling_evidence::letter_case, spelling_evidence::input_only}) {
        bool is_wanted = kind == spelling_evidence::input_only ? wanted.input_only : wanted.strong;
        const near_word& near = found.nearest[slot][evidence_index(kind)];
        if (!is_wanted || !near.found) continue;
        evidence = kind;
        return &near;
    }
    return nullptr;
}

void add_edits(report_state& report, const near_word& near) {
    add_text(report, near.edits == 1 ? ", one edit away" : ", two edits away");
}

void warn_near_word(report_state& report, const name_table& table, const library_facts& facts, const char* library,
                    const char* input, int slot, const near_word& near, spelling_evidence evidence) {
    warning_kind kind =
        evidence == spelling_evidence::input_only ? warning_kind::near_name : warning_kind::misspelled_name;
    begin_warning(report, kind, library, facts.header_place_of[slot], table.name_length[slot]);
    add_text(report, "no word of the input is ");
    add_quoted_slot(report, slot);
    add_text(report, ", but the input holds ");
    add_quoted(report, near.word, near.length);
    switch (evidence) {
        case spelling_evidence::body:
            add_edits(report, near);
            add_text(report, ", which the block's own body uses, never ");
            add_quoted_slot(report, slot);
            add_text(report, ": correct the header line to ");
            add_quoted(report, near.word, near.length);
            // The block's own body settles which spelling was meant.
            add_fix_it(report, facts.header_place_of[slot].column, table.name_length[slot],
                       std::string_view(near.word, near.length));
            break;
        case spelling_evidence::letter_case:
            add_text(report,
                     ", which differs in letter case only, and names are compared case for case: correct "
                     "the header line or the input, whichever is misspelt");
            break;
        case spelling_evidence::input_only:
            add_edits(report, near);
            add_text(report, ": did you mean ");
            add_quoted(report, near.word, near.length);
            add_text(report, "? correct the header line or the input, whichever is misspelt");
            break;
    }
    end_diagnostic(report);
    begin_related_note(report, input, near.place, near.length);
    add_quoted(report, near.word, near.length);
    add_text(report, " is here");
    end_diagnostic(report);
    if (evidence != spelling_evidence::body) return;
    begin_related_note(report, library, near.body_place, near.length);
    add_text(report, "the block's body uses ");
    add_quoted(report, near.word, near.length);
    add_text(report, " here");
    end_diagnostic(report);
}

}  // namespace

bool find_near_words(const name_table& table, explained_file& library, explained_file& input,
                     const spelling_wanted& wanted, text_language language, spelling_findings& found,
                     explain_failure& failure) {
    // Some hundreds of kilobytes, with the hash key.
    heap_value<spelling_check> check = allocate_value<spelling_check>();
    if (!start_check(*check, table, wanted, language, found)) return true;
    if (!read_library_words(*check, library, failure) || !read_input_words(*check, input, failure)) return false;
    // A body that uses the name itself, anywhere, is no evidence.
    for (name_slot slot = 0; slot < table.name_count; ++slot)
        if (check->slots[slot].body_holds_name)
            found.nearest[slot][evidence_index(spelling_evidence::body)].found = false;
    return true;
}

bool warn_misspelled_names(report_state& report, const name_table& table, const uses_tables& uses,
                           const library_facts& library, text_language language, explained_file& input,
                           const char* library_name, explain_failure& failure) {
    spelling_wanted wanted{is_enabled(report, warning_kind::misspelled_name),
                           is_enabled(report, warning_kind::near_name)};
    if (!wanted.strong && !wanted.input_only) return true;
    // Only the names of blocks that are not selected are looked for: a name
    // that a selected block lists is copied with it whatever the input
    // says. In a copy of the table, they count as needed too.
    name_set selected{};
    names_of_selected_blocks(uses, table, selected);
    heap_value<name_table> looked_for = allocate_value<name_table>();
    *looked_for = table;
    for (int slot = 0; slot < looked_for->name_count; ++slot)
        if (names_hold(selected, slot)) looked_for->needed[slot] = 1;
    heap_value<spelling_findings> found = allocate_value<spelling_findings>();
    explained_file library_file{library_name, NO_FILE, input.reader, input.files};
    if (!find_near_words(*looked_for, library_file, input, wanted, language, *found, failure)) return false;
    for (int slot = 0; slot < table.name_count; ++slot) {
        spelling_evidence evidence{};
        if (const near_word* near = strongest(*found, wanted, slot, evidence))
            warn_near_word(report, table, library, library_name, input.name, slot, *near, evidence);
    }
    return true;
}
