#include "scan/name_automaton.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/assertions.h"
#include "scan/scan_hooks.h"

// The filter's vector form, for x86 compilers that can build it for AVX2
// whatever the target the rest of the program is built for; it is used only
// where the processor has AVX2.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define MURV_VECTOR_FILTER 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define MURV_VECTOR_FILTER 0
#endif

namespace {

constexpr std::size_t MAX_STATES = NAME_STATES_MAX;
// A state's number, wherever one is kept: in the dense rows, the child
// lists, the failure and output links.
using state_number = std::uint16_t;
static_assert(MAX_STATES - 1 <= std::numeric_limits<state_number>::max(), "every state must have a state_number");
static_assert(std::numeric_limits<state_number>::max() <= std::numeric_limits<decltype(name_end::state)>::max(),
              "a name end must hold any state");
static_assert(NAME_ENDS_MAX_TEXT - 1 <= std::numeric_limits<decltype(name_end::at)>::max(),
              "a name end must hold any offset of a text");

// Class 0 holds the bytes that stand in no name; each byte that does stands
// in a class of its own, so names over all 256 byte values make 257 classes.
constexpr std::size_t BYTE_VALUES = 256;
constexpr std::size_t MAX_CLASSES = BYTE_VALUES + 1;
using class_number = std::uint16_t;
static_assert(MAX_CLASSES - 1 <= std::numeric_limits<class_number>::max(), "every class must have a class_number");

// The dense rows' budget, in entries: a row per state for an ordinary
// library (some 20,000 states of some 60 classes for 1600 identifiers),
// a few thousand shallow states for the widest one, and never more memory
// than this whatever the library.
constexpr std::size_t DENSE_ENTRIES = std::size_t{1} << 21;
static_assert(DENSE_ENTRIES >= MAX_CLASSES, "the root must always have its dense row");
static_assert(DENSE_ENTRIES <= std::numeric_limits<std::uint32_t>::max(), "a dense entry's index must fit 32 bits");

// The dense rows, stored a column per class: the entry for a state and a
// byte is at column_start[byte] + state, so the next state costs one
// addition and one load after the state before it, the column's start
// being known from the byte alone. Only the first dense_count states have a
// row; an entry is the state the byte leads to. The shallow states, where a
// text spends its time, stand at the top of every column, close together.
state_number dense_rows[DENSE_ENTRIES];
class_number byte_class[BYTE_VALUES];
std::uint32_t column_start[BYTE_VALUES];
std::size_t class_count;
std::size_t state_count;
std::uint32_t dense_count;
// Dense states are numbered so that those where a name ends come after the
// others, and the states without a row after them all: one comparison tells
// whether a byte needs more than a look-up. Below, the number of the first
// dense state where a name ends.
std::uint32_t first_special;
// The most states a test lets have a dense row; 0 for no cap but the budget.
std::size_t dense_state_cap;
// How the filter below finds the blocks to read; tests choose.
name_filter filter_way = name_filter::fastest;

// The trie, in breadth-first order with the children of a state one after
// the other in byte order: its children are first_child to child_end - 1,
// each reached by edge_byte[child]. States without a dense row keep their
// numbers, so the scan reads these tables too. What the construction alone
// needs stands with them, in one table, so that a small library touches few
// pages of memory.
struct trie_state {
    state_number first_child;
    state_number child_end;
    state_number failure_link;
    state_number output_link;
    state_number final_number;
    name_slot terminal_slot;
};
trie_state trie[MAX_STATES];
std::uint8_t edge_byte[MAX_STATES];
// The names in sorted order, and the state each has reached while the trie
// is built level by level.
struct sorted_name {
    name_slot slot;
    state_number state;
};
sorted_name sorted_names[MAX_NAMES];

// By final number: the slot of the name that ends exactly at a state (-1 for
// none), the next state on its chain of suffixes that ends a name (0 for
// none: the root matches nothing), and for a state without a row its
// failure state.
struct state_names {
    name_slot match_slot;
    state_number match_next;
    state_number deep_failure;
};
state_names names_at[MAX_STATES];
// Further slots holding the same name as a slot, -1 ending the chain.
name_slot same_name_next[MAX_NAMES];

// The filter in front of the automaton: a name of two bytes or more can end
// at a byte only if that byte and the one before it are the name's last two,
// a name of one byte only at that byte. Bit (before << 8) | byte of
// ends_pair is set when some name ends there so; ends_byte[byte] when some
// name ends in that byte, for the first byte of a text, whose byte before is
// unknown.
constexpr std::size_t BYTE_PAIRS = BYTE_VALUES * BYTE_VALUES;
constexpr unsigned BITS_PER_BYTE = 8;
constexpr std::size_t WORD_BITS = 64;
std::uint64_t ends_pair[BYTE_PAIRS / WORD_BITS];
std::uint8_t ends_byte[BYTE_VALUES];
// The vector form tests byte sets, not pairs, which lets in more but never
// fewer: a byte of `single_ends` (the last byte of a name of one byte), or a
// byte of `pair_ends` (the last byte of a longer name) after a byte of
// `pair_starts` (the byte before it). Each set is kept as two tables of 16
// bytes indexed by a byte's low four bits, one for bytes below 0x80, one
// for the others, where bit (byte >> 4) & 7 tells whether the byte belongs.
constexpr std::size_t SET_HALF_SIZE = 16;
constexpr unsigned LOW_FOUR_BITS = 0x0F;
constexpr unsigned HIGH_FOUR_BITS_SHIFT = 4;
constexpr unsigned BIT_IN_HALF = 7;  // (byte >> 4) & 7 picks the bit
constexpr unsigned FIRST_OF_HIGH_HALF = 0x80;
struct byte_set_tables {
    std::uint8_t low_half[SET_HALF_SIZE];
    std::uint8_t high_half[SET_HALF_SIZE];
};
byte_set_tables single_ends;
byte_set_tables pair_ends;
byte_set_tables pair_starts;
// The text is filtered in blocks; a block where no name can end is not read
// by the automaton, which starts again NAME_SLOT_SIZE bytes before the next
// block where one can: a state is the longest suffix of the text read that
// begins a name, never longer than a name, so those bytes read from the root
// bring it to the state it would have had.
constexpr std::size_t FILTER_BLOCK = 64;
constexpr std::size_t MAX_FILTER_BLOCKS = (NAME_ENDS_MAX_TEXT + FILTER_BLOCK - 1) / FILTER_BLOCK;
// When names can end in more than one block in FILTER_DENSE, the filter
// saves nothing: the automaton reads the whole text, in streams, and the
// filter rests for FILTER_REST texts.
constexpr std::size_t FILTER_DENSE = 4;
// A text shorter than this, such as a single piece, is read whole: the
// filter would cost more than it could save.
constexpr std::size_t FILTER_MIN_SIZE = 1024;
constexpr std::size_t FILTER_REST = 8;
// The vector form is for texts of at least this size; see has_vector_filter.
constexpr std::size_t VECTOR_FILTER_MIN_SIZE = std::size_t{1} << 14;
std::size_t filter_resting;

constexpr std::size_t STREAMS = 4;
// Below this size a text is read as one stream.
constexpr std::size_t SPLIT_MIN_SIZE = 4096;
static_assert(SPLIT_MIN_SIZE >= STREAMS, "every stream but the first starts inside the text");

bool takes(name_slot slot, bool leave_out_needed) { return !(leave_out_needed && needed[slot]); }

void assign_byte_classes(bool leave_out_needed) {
    bool used[BYTE_VALUES] = {};
    for (name_slot slot = 0; slot < name_count; ++slot) {
        if (!takes(slot, leave_out_needed)) continue;
        for (std::size_t i = 0; i < name_length[slot]; ++i)
            used[static_cast<unsigned char>(name_table[slot][i])] = true;
    }
    class_count = 1;
    for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte)
        byte_class[byte] = used[byte] ? static_cast<class_number>(class_count++) : 0;
    MURV_ASSERT(class_count <= MAX_CLASSES);
}

// Byte order, a name before the longer ones it begins, and slot order
// between slots holding the same name.
bool sorts_before(name_slot a, name_slot b) {
    std::size_t common = std::min(name_length[a], name_length[b]);
    int order = std::memcmp(name_table[a], name_table[b], common);
    if (order != 0) return order < 0;
    if (name_length[a] != name_length[b]) return name_length[a] < name_length[b];
    return a < b;
}

std::size_t sort_names(bool leave_out_needed) {
    std::size_t count = 0;
    for (name_slot slot = 0; slot < name_count; ++slot)
        if (takes(slot, leave_out_needed)) sorted_names[count++].slot = slot;
    std::sort(sorted_names, sorted_names + count,
              [](const sorted_name& a, const sorted_name& b) { return sorts_before(a.slot, b.slot); });
    return count;
}

state_number new_state(unsigned char byte) {
    MURV_ASSERT(state_count < MAX_STATES);
    auto state = static_cast<state_number>(state_count++);
    edge_byte[state] = byte;
    trie[state].first_child = 0;
    trie[state].child_end = 0;
    trie[state].terminal_slot = -1;
    return state;
}

void end_name_at(state_number state, name_slot slot) {
    same_name_next[slot] = -1;
    if (trie[state].terminal_slot < 0) {
        trie[state].terminal_slot = slot;
        return;
    }
    name_slot last = trie[state].terminal_slot;
    while (same_name_next[last] >= 0) last = same_name_next[last];
    same_name_next[last] = slot;
}

// One level of the trie per byte position. In sorted order the names that
// share a prefix stand together, so the states of one level come out in
// breadth-first order with each state's children together, in byte order.
void build_trie(std::size_t names) {
    state_count = 0;
    new_state(0);
    for (std::size_t i = 0; i < names; ++i) sorted_names[i].state = 0;
    for (std::size_t depth = 0; depth < NAME_SLOT_SIZE; ++depth) {
        std::size_t parent_before = state_count;  // no state has this number yet
        unsigned char byte_before = 0;
        state_number child_before = 0;
        for (std::size_t i = 0; i < names; ++i) {
            name_slot slot = sorted_names[i].slot;
            if (name_length[slot] <= depth) continue;
            state_number parent = sorted_names[i].state;
            auto byte = static_cast<unsigned char>(name_table[slot][depth]);
            if (parent != parent_before || byte != byte_before) {
                child_before = new_state(byte);
                if (trie[parent].child_end == 0) trie[parent].first_child = child_before;
                trie[parent].child_end = static_cast<state_number>(child_before + 1);
                parent_before = parent;
                byte_before = byte;
            }
            sorted_names[i].state = child_before;
        }
    }
    for (std::size_t i = 0; i < names; ++i) end_name_at(sorted_names[i].state, sorted_names[i].slot);
}

// The child of `state` reached by `byte`, or 0 for none.
state_number child_by(std::uint32_t state, unsigned char byte) {
    const std::uint8_t* low = edge_byte + trie[state].first_child;
    const std::uint8_t* high = edge_byte + trie[state].child_end;
    const std::uint8_t* found = std::lower_bound(low, high, byte);
    return found != high && *found == byte ? static_cast<state_number>(found - edge_byte) : 0;
}

// Breadth first, so that a state's failure state, being shallower, is known
// before its children need it.
void link_failures() {
    trie[0].failure_link = 0;
    trie[0].output_link = 0;
    for (std::size_t state = 0; state < state_count; ++state) {
        for (std::size_t child = trie[state].first_child; child < trie[state].child_end; ++child) {
            state_number fallback = 0;
            if (state != 0) {
                std::uint32_t from = trie[state].failure_link;
                while ((fallback = child_by(from, edge_byte[child])) == 0 && from != 0) from = trie[from].failure_link;
            }
            trie[child].failure_link = fallback;
            trie[child].output_link = trie[fallback].terminal_slot >= 0 ? fallback : trie[fallback].output_link;
        }
    }
}

bool ends_a_name(std::size_t state) { return trie[state].terminal_slot >= 0 || trie[state].output_link != 0; }

// The states with a dense row are the shallowest ones: a breadth-first
// prefix, so a state's failure state has its row whenever the state has.
// Among them those where no name ends come first; deeper states keep their
// breadth-first numbers.
void number_states() {
    std::size_t most = DENSE_ENTRIES / class_count;
    if (dense_state_cap > 0) most = std::min(most, dense_state_cap);
    dense_count = static_cast<std::uint32_t>(std::min(state_count, most));
    std::uint32_t next = 0;
    for (std::uint32_t state = 0; state < dense_count; ++state)
        if (!ends_a_name(state)) trie[state].final_number = static_cast<state_number>(next++);
    first_special = next;
    for (std::uint32_t state = 0; state < dense_count; ++state)
        if (ends_a_name(state)) trie[state].final_number = static_cast<state_number>(next++);
    for (std::size_t state = dense_count; state < state_count; ++state)
        trie[state].final_number = static_cast<state_number>(state);
    MURV_ASSERT(trie[0].final_number == 0);
}

state_number* dense_column(std::size_t byte_class_number) { return dense_rows + byte_class_number * dense_count; }

void fill_state_tables() {
    for (std::size_t state = 0; state < state_count; ++state) {
        state_number number = trie[state].final_number;
        names_at[number].match_slot = trie[state].terminal_slot;
        names_at[number].match_next = trie[trie[state].output_link].final_number;
        if (state >= dense_count) names_at[number].deep_failure = trie[trie[state].failure_link].final_number;
    }
    for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte)
        column_start[byte] = static_cast<std::uint32_t>(byte_class[byte] * dense_count);
    // Breadth first: a state's failure state, being shallower, has its row
    // filled already, and the state's row is that row but for its children.
    for (std::uint32_t state = 0; state < dense_count; ++state) {
        state_number number = trie[state].final_number;
        state_number fallback = trie[trie[state].failure_link].final_number;
        for (std::size_t c = 0; c < class_count; ++c) {
            state_number* column = dense_column(c);
            column[number] = state == 0 ? state_number{0} : column[fallback];
        }
        for (std::size_t child = trie[state].first_child; child < trie[state].child_end; ++child)
            dense_column(byte_class[edge_byte[child]])[number] = trie[child].final_number;
    }
}

void add_to_set(byte_set_tables& set, unsigned char byte) {
    std::uint8_t* half = byte < FIRST_OF_HIGH_HALF ? set.low_half : set.high_half;
    half[byte & LOW_FOUR_BITS] =
        static_cast<std::uint8_t>(half[byte & LOW_FOUR_BITS] | 1U << ((byte >> HIGH_FOUR_BITS_SHIFT) & BIT_IN_HALF));
}

void set_pair(unsigned before, unsigned byte) {
    unsigned pair = before << BITS_PER_BYTE | byte;
    ends_pair[pair / WORD_BITS] |= std::uint64_t{1} << (pair % WORD_BITS);
}

void fill_filter(std::size_t names) {
    std::memset(ends_pair, 0, sizeof ends_pair);
    std::memset(ends_byte, 0, sizeof ends_byte);
    single_ends = byte_set_tables{};
    pair_ends = byte_set_tables{};
    pair_starts = byte_set_tables{};
    for (std::size_t i = 0; i < names; ++i) {
        name_slot slot = sorted_names[i].slot;
        std::size_t length = name_length[slot];
        auto last = static_cast<unsigned char>(name_table[slot][length - 1]);
        ends_byte[last] = 1;
        if (length >= 2) {
            auto before = static_cast<unsigned char>(name_table[slot][length - 2]);
            set_pair(before, last);
            add_to_set(pair_ends, last);
            add_to_set(pair_starts, before);
            continue;
        }
        add_to_set(single_ends, last);
        for (unsigned before = 0; before < BYTE_VALUES; ++before) set_pair(before, last);
    }
    filter_resting = 0;
}

// --- Reading a text ---------------------------------------------------------

bool has_row(std::uint32_t state) { return state < dense_count; }

std::uint32_t dense_step(std::uint32_t state, char byte) {
    MURV_ASSERT(has_row(state));
    return dense_rows[column_start[static_cast<unsigned char>(byte)] + state];
}

// A state without a row: its child, or the failure states' until one has a
// row. Each failure step goes back at least one byte of the prefix read, and
// a byte read goes forward at most one, so these steps cost at most one per
// byte over a text.
std::uint32_t deep_step(std::uint32_t state, char byte) {
    MURV_ASSERT(!has_row(state) && state < state_count);
    auto value = static_cast<unsigned char>(byte);
    for (;;) {
        if (state_number child = child_by(state, value)) return child;
        state = names_at[state].deep_failure;
        if (has_row(state)) return dense_step(state, byte);
    }
}

bool is_match(std::uint32_t state) { return names_at[state].match_slot >= 0 || names_at[state].match_next != 0; }

// Reads text[from, to) on from `state`, which is left where the text leaves
// it; stores the ends found from `ends[0]` on and returns how many.
std::size_t run_stream(const char* text, std::size_t from, std::size_t to, std::uint32_t& state, name_end* ends) {
    // In locals: the stores of ends could otherwise change them, as far as
    // the compiler can tell, and it would load them again after each.
    const state_number* rows = dense_rows;
    const std::uint32_t* columns = column_start;
    const std::uint32_t special = first_special;
    const std::uint32_t with_rows = dense_count;
    std::size_t found = 0;
    std::uint32_t at_state = state;
    for (std::size_t at = from; at < to; ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        at_state = at_state < with_rows ? rows[columns[byte] + at_state] : deep_step(at_state, text[at]);
        if (at_state >= special && (at_state < with_rows || is_match(at_state)))
            ends[found++] = name_end{static_cast<std::uint32_t>(at), at_state};
    }
    state = at_state;
    return found;
}

// Reads on alone from text[next], in a state without a row, until the
// state has one again or `to` is reached; returns where it stopped, having
// added the ends found to ends[found...].
std::size_t leave_deep_states(const char* text, std::size_t next, std::size_t to, std::uint32_t& state, name_end* ends,
                              std::size_t& found) {
    while (next < to && !has_row(state)) {
        state = deep_step(state, text[next]);
        if (state >= first_special && is_match(state))
            ends[found++] = name_end{static_cast<std::uint32_t>(next), state};
        ++next;
    }
    return next;
}

// Where each stream begins: near an even share of the text, right after a
// byte that stands in no name, where the automaton is back at its root
// whatever came before, so no name is lost at the seam.
void choose_stream_starts(const char* text, std::size_t size, std::size_t (&starts)[STREAMS + 1]) {
    starts[0] = 0;
    starts[STREAMS] = size;
    for (std::size_t k = 1; k < STREAMS; ++k) {
        std::size_t at = std::max(starts[k - 1], k * size / STREAMS);
        MURV_ASSERT(at > 0);
        while (at < size && byte_class[static_cast<unsigned char>(text[at - 1])] != 0) ++at;
        starts[k] = at;
    }
}

// Runs the streams' rounds from `round` on, each stream k reading
// text[offset[k] + round], until a round leaves one of them at a state that
// ends a name or has no row, or until `rounds`; returns the round it
// stopped after (having read it), or `rounds`. Everything it works with is
// held in locals, so the loop keeps it all in registers.
// GCC would pack the four states into a vector at every round, for the four
// stores after the loop, seven instructions more per four bytes.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
std::size_t
plain_rounds(const char* text, const std::size_t (&offset)[STREAMS], std::size_t round, std::size_t rounds,
             std::uint32_t (&states)[STREAMS]) {
    static_assert(STREAMS == 4, "the loop below reads four streams");
    const state_number* rows = dense_rows;
    const std::uint32_t* columns = column_start;
    const std::uint32_t special = first_special;
    const char* text0 = text + offset[0];
    const char* text1 = text + offset[1];
    const char* text2 = text + offset[2];
    const char* text3 = text + offset[3];
    std::uint32_t state0 = states[0];
    std::uint32_t state1 = states[1];
    std::uint32_t state2 = states[2];
    std::uint32_t state3 = states[3];
    // A stream left without a row has reached the end of its part, and so
    // has the last round.
    MURV_ASSERT(round >= rounds || (has_row(state0) && has_row(state1) && has_row(state2) && has_row(state3)));
    for (; round < rounds; ++round) {
        state0 = rows[columns[static_cast<unsigned char>(text0[round])] + state0];
        state1 = rows[columns[static_cast<unsigned char>(text1[round])] + state1];
        state2 = rows[columns[static_cast<unsigned char>(text2[round])] + state2];
        state3 = rows[columns[static_cast<unsigned char>(text3[round])] + state3];
        if (state0 >= special || state1 >= special || state2 >= special || state3 >= special) break;
    }
    states[0] = state0;
    states[1] = state1;
    states[2] = state2;
    states[3] = state3;
    return round;
}

// Reading a byte waits for the look-up of the byte before it; four streams
// over four parts of the text keep four look-ups under way at once. Stream k
// stores its ends from ends[starts[k]] on: it cannot find more ends than it
// has bytes, so the streams never overwrite each other. The first stream
// goes on from `state`; the others start at the root.
std::size_t run_streams(const char* text, std::size_t size, std::uint32_t& state, name_end* ends) {
    std::size_t starts[STREAMS + 1];
    choose_stream_starts(text, size, starts);
    // Stream k reads text[offset[k] + i] in round i; a stream that goes on
    // alone for a while moves its offset on by as much.
    std::size_t offset[STREAMS];
    std::uint32_t states[STREAMS] = {};
    std::size_t found[STREAMS] = {};
    std::size_t rounds = size;
    for (std::size_t k = 0; k < STREAMS; ++k) {
        offset[k] = starts[k];
        rounds = std::min(rounds, starts[k + 1] - starts[k]);
    }
    states[0] = state;
    offset[0] = leave_deep_states(text, 0, starts[1], states[0], ends, found[0]);
    rounds = std::min(rounds, starts[1] - offset[0]);
    std::size_t round = 0;
    while ((round = plain_rounds(text, offset, round, rounds, states)) < rounds) {
        for (std::size_t k = 0; k < STREAMS; ++k) {
            if (states[k] < first_special) continue;
            std::size_t at = offset[k] + round;
            if (has_row(states[k])) {
                ends[starts[k] + found[k]++] = name_end{static_cast<std::uint32_t>(at), states[k]};
                continue;
            }
            if (is_match(states[k])) ends[starts[k] + found[k]++] = name_end{static_cast<std::uint32_t>(at), states[k]};
            std::size_t resume = leave_deep_states(text, at + 1, starts[k + 1], states[k], ends + starts[k], found[k]);
            offset[k] = resume - (round + 1);
            rounds = std::min(rounds, starts[k + 1] - offset[k]);
        }
        ++round;
    }
    std::size_t total = 0;
    for (std::size_t k = 0; k < STREAMS; ++k) {
        name_end* own = ends + starts[k];
        found[k] += run_stream(text, offset[k] + rounds, starts[k + 1], states[k], own + found[k]);
        std::memmove(ends + total, own, found[k] * sizeof(name_end));
        total += found[k];
        if (starts[k + 1] > starts[k]) state = states[k];
    }
    return total;
}

// Whether a name can end at some byte of text[from, to); text[from - 1]
// is the byte before the first one.
bool names_can_end(const unsigned char* text, std::size_t from, std::size_t to) {
    unsigned before = text[from - 1];
    std::uint64_t can = 0;
    for (std::size_t at = from; at < to; ++at) {
        unsigned byte = text[at];
        unsigned pair = before << BITS_PER_BYTE | byte;
        can |= ends_pair[pair / WORD_BITS] >> (pair % WORD_BITS);
        before = byte;
    }
    can &= 1;
    return can != 0;
}

bool filter_worth_trying(std::size_t size) {
    if (filter_way == name_filter::none || size < FILTER_MIN_SIZE) return false;
    if (filter_resting == 0) return true;
    --filter_resting;
    return false;
}

// Marks the blocks of text[0, size) from `block` on where a name can end;
// returns how many.
std::size_t mark_blocks_portably(const unsigned char* bytes, std::size_t size, std::size_t block,
                                 bool (&may_end)[MAX_FILTER_BLOCKS]) {
    std::size_t marked = 0;
    for (; block * FILTER_BLOCK < size; ++block) {
        std::size_t from = block * FILTER_BLOCK;
        std::size_t to = std::min(from + FILTER_BLOCK, size);
        bool can = from == 0 ? ends_byte[bytes[0]] != 0 || names_can_end(bytes, 1, to) : names_can_end(bytes, from, to);
        may_end[block] = can;
        marked += can;
    }
    return marked;
}

#if MURV_VECTOR_FILTER

// 0xFF for each byte of `bytes` that is not in the set, 0 for each that is:
// the table of a byte's half, at its low four bits, has the bit of its high
// four when it is.
__attribute__((target("avx2"))) __m256i not_in_set(__m256i bytes, const byte_set_tables& set, __m256i high_bits) {
    __m256i low_half = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.low_half)));
    __m256i high_half = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.high_half)));
    // A shuffle gives 0 for an index byte of 0x80 or more: each half's table
    // answers for its own bytes only.
    __m256i found = _mm256_or_si256(
        _mm256_shuffle_epi8(low_half, bytes),
        _mm256_shuffle_epi8(high_half,
                            _mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(FIRST_OF_HIGH_HALF)))));
    return _mm256_cmpeq_epi8(_mm256_and_si256(found, high_bits), _mm256_setzero_si256());
}

// Bit (byte >> 4) & 7 of each byte.
__attribute__((target("avx2"))) __m256i high_four_bits(__m256i bytes) {
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                            32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(static_cast<char>(LOW_FOUR_BITS)));
    return _mm256_shuffle_epi8(bit_of, high);
}

// 0xFF for each of the 32 bytes at `at` where no name can end, by the byte
// sets: neither the last byte of a name of one byte, nor the last byte of a
// longer name after a byte that comes before the last in one.
__attribute__((target("avx2"))) __m256i no_end_in_32(const unsigned char* at) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    __m256i bits = high_four_bits(bytes);
    __m256i no_pair =
        _mm256_or_si256(not_in_set(bytes, pair_ends, bits), not_in_set(before, pair_starts, high_four_bits(before)));
    return _mm256_and_si256(not_in_set(bytes, single_ends, bits), no_pair);
}

// The same as mark_blocks_portably, 32 bytes at a time, for every block but
// the first and a last one that is not whole.
__attribute__((target("avx2"))) std::size_t mark_blocks_by_vector(const unsigned char* bytes, std::size_t size,
                                                                  bool (&may_end)[MAX_FILTER_BLOCKS]) {
    constexpr std::size_t VECTOR_SIZE = 32;
    static_assert(FILTER_BLOCK == 2 * VECTOR_SIZE, "a block is two vectors");
    std::size_t marked = mark_blocks_portably(bytes, std::min(size, FILTER_BLOCK), 0, may_end);
    std::size_t block = 1;
    for (; (block + 1) * FILTER_BLOCK <= size; ++block) {
        const unsigned char* from = bytes + block * FILTER_BLOCK;
        __m256i none = _mm256_and_si256(no_end_in_32(from), no_end_in_32(from + VECTOR_SIZE));
        bool any = _mm256_testc_si256(none, _mm256_set1_epi8(-1)) == 0;
        may_end[block] = any;
        marked += any;
    }
    return marked + mark_blocks_portably(bytes, size, block, may_end);
}

// Whether the processor has AVX2 and the system saves its registers. Asked
// once, on the first long text: asking costs more, under a hypervisor, than
// filtering a short text by the table.
bool ask_processor_for_avx2() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    unsigned saved_low = 0;
    unsigned saved_high = 0;
    __asm__ volatile("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
    constexpr unsigned SSE_AND_AVX_STATE = 6;
    if ((saved_low & SSE_AND_AVX_STATE) != SSE_AND_AVX_STATE) return false;
    constexpr unsigned EXTENDED_FEATURES = 7;
    if (__get_cpuid_count(EXTENDED_FEATURES, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0;
}

enum class answer : std::uint8_t { not_asked, yes, no };
answer processor_has_avx2 = answer::not_asked;

bool has_vector_filter() {
    if (processor_has_avx2 == answer::not_asked)
        processor_has_avx2 = ask_processor_for_avx2() ? answer::yes : answer::no;
    return processor_has_avx2 == answer::yes;
}

#endif

// Marks the blocks of the text where a name can end; returns how many.
std::size_t mark_blocks(const char* text, std::size_t size, bool (&may_end)[MAX_FILTER_BLOCKS]) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
#if MURV_VECTOR_FILTER
    if (filter_way == name_filter::fastest && size >= VECTOR_FILTER_MIN_SIZE && has_vector_filter())
        return mark_blocks_by_vector(bytes, size, may_end);
#endif
    return mark_blocks_portably(bytes, size, 0, may_end);
}

// The automaton has read text[0, read) into `state` and is to go on from
// `from`, no name ending in between: it skips to NAME_SLOT_SIZE bytes
// before `from` if that is further on, at the root.
void skip_to(std::size_t& read, std::size_t from, std::uint32_t& state) {
    if (from <= read + NAME_SLOT_SIZE) return;
    read = from - NAME_SLOT_SIZE;
    state = NAME_SCAN_START;
}

// The filtered way: the automaton reads only the blocks where a name can
// end, each with up to NAME_SLOT_SIZE bytes before it, and the last
// NAME_SLOT_SIZE bytes of the text, to leave `state` as the whole text
// would. At most one end per byte read, so the ends fit.
std::size_t run_filtered(const char* text, std::size_t size, std::uint32_t& state, name_end* ends,
                         const bool (&may_end)[MAX_FILTER_BLOCKS]) {
    std::size_t read = 0;
    std::size_t found = 0;
    for (std::size_t block = 0; block * FILTER_BLOCK < size; ++block) {
        if (!may_end[block]) continue;
        std::size_t from = block * FILTER_BLOCK;
        std::size_t to = std::min(from + FILTER_BLOCK, size);
        skip_to(read, from, state);
        found += run_stream(text, read, to, state, ends + found);
        read = to;
    }
    skip_to(read, size, state);
    found += run_stream(text, read, size, state, ends + found);
    return found;
}

}  // namespace

bool worth_rebuilding_without_marked(std::size_t names_held, std::size_t newly_marked) {
    return newly_marked > 0 && newly_marked * 4 >= names_held;
}

std::size_t build_name_automaton(bool leave_out_needed) {
    assign_byte_classes(leave_out_needed);
    std::size_t names = sort_names(leave_out_needed);
    build_trie(names);
    link_failures();
    number_states();
    fill_state_tables();
    fill_filter(names);
    return names;
}

std::size_t continue_name_ends(std::uint32_t& state, const char* text, std::size_t size, name_end* ends) {
    MURV_ASSERT(size <= NAME_ENDS_MAX_TEXT);
    MURV_ASSERT(state < state_count);
    if (filter_worth_trying(size)) {
        bool may_end[MAX_FILTER_BLOCKS];
        std::size_t blocks = (size + FILTER_BLOCK - 1) / FILTER_BLOCK;
        if (mark_blocks(text, size, may_end) * FILTER_DENSE <= blocks)
            return run_filtered(text, size, state, ends, may_end);
        filter_resting = FILTER_REST;
    }
    if (size < SPLIT_MIN_SIZE) return run_stream(text, 0, size, state, ends);
    return run_streams(text, size, state, ends);
}

std::size_t find_name_ends(const char* text, std::size_t size, name_end* ends) {
    std::uint32_t state = NAME_SCAN_START;
    return continue_name_ends(state, text, size, ends);
}

names_ending names_ending_at(const name_end& end) { return names_ending{end.state, -1}; }

bool next_name_ending(names_ending& names) {
    if (names.slot >= 0 && same_name_next[names.slot] >= 0) {
        names.slot = same_name_next[names.slot];
        return true;
    }
    while (names.next_state != 0) {
        MURV_ASSERT(names.next_state < state_count);
        names.slot = names_at[names.next_state].match_slot;
        names.next_state = names_at[names.next_state].match_next;
        if (names.slot >= 0) return true;
    }
    return false;
}

std::size_t automaton_table_bytes() {
    constexpr std::size_t PER_STATE = sizeof trie[0] + sizeof edge_byte[0] + sizeof names_at[0];
    return std::size_t{dense_count} * class_count * sizeof dense_rows[0] + state_count * PER_STATE + sizeof byte_class +
           sizeof column_start + sizeof sorted_names + sizeof same_name_next + sizeof ends_pair;
}

void cap_dense_states(std::size_t states) { dense_state_cap = states; }

void choose_name_filter(name_filter filter) { filter_way = filter; }
