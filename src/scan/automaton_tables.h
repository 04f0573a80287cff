// The tables of a name automaton (see name_automaton.h), for the files that
// build and read them: name_automaton.cpp and the block filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "library/name_table.h"
#include "scan/name_automaton.h"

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

// The names in sorted order, and the state each has reached while the trie
// is built level by level.
struct sorted_name {
    name_slot slot;
    state_number state;
};

// By final number: the slot and length of the name that ends exactly at a
// state (slot -1 for none), the next state on its chain of suffixes that
// ends a name (0 for none: the root matches nothing), and for a state
// without a row its failure state.
struct state_names {
    name_slot match_slot;
    std::uint8_t match_length;
    state_number match_next;
    state_number deep_failure;
};

// The filter in front of the automaton: a name of two bytes or more can end
// at a byte only if that byte and the one before it are the name's last two,
// a name of one byte only at that byte. Bit (before << 8) | byte of
// ends_pair is set when some name ends there so; ends_byte[byte] when some
// name ends in that byte, for the first byte of a text, whose byte before is
// unknown.
constexpr std::size_t BYTE_PAIRS = BYTE_VALUES * BYTE_VALUES;
constexpr unsigned BITS_PER_BYTE = 8;
constexpr std::size_t WORD_BITS = 64;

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

// A second filter, for names whose last two bytes are common in a text
// while their ends are not: a name can end at a byte only if that byte and
// the three before it are in the sets of the bytes that stand at a name's
// last four positions, `end_sets[k]` holding the bytes k places before a
// name's end (every byte where a name has no byte k places before its end).
// The portable form reads them as `end_positions`: for each byte, bit
// 3 - k set when it is in end_sets[k], so that one pass of shift and mask
// over the text tells where the four bytes before each byte match.
constexpr std::size_t END_SET_POSITIONS = 4;

// The text is filtered in blocks; a block where no name can end is not read
// by the automaton, which starts again NAME_SLOT_SIZE bytes before the next
// block where one can: a state is the longest suffix of the text read that
// begins a name, never longer than a name, so those bytes read from the root
// bring it to the state it would have had.
constexpr std::size_t FILTER_BLOCK = 64;
constexpr std::size_t MAX_FILTER_BLOCKS = (NAME_ENDS_MAX_TEXT + FILTER_BLOCK - 1) / FILTER_BLOCK;

struct name_automaton {
    // The dense rows, stored a column per class: the entry for a state and a
    // byte is at column_start[byte] + state, so the next state costs one
    // addition and one load after the state before it, the column's start
    // being known from the byte alone. Only the first dense_count states
    // have a row; an entry is the state the byte leads to. The shallow
    // states, where a text spends its time, stand at the top of every
    // column, close together.
    state_number dense_rows[DENSE_ENTRIES];
    class_number byte_class[BYTE_VALUES];
    std::uint32_t column_start[BYTE_VALUES];
    std::size_t class_count;
    std::size_t state_count;
    std::uint32_t dense_count;
    // Dense states are numbered so that those where a name ends come after
    // the others, and the states without a row after them all: one
    // comparison tells whether a byte needs more than a look-up. Below, the
    // number of the first dense state where a name ends.
    std::uint32_t first_special;
    std::size_t names_held;
    name_filter filter;

    trie_state trie[MAX_STATES];
    std::uint8_t edge_byte[MAX_STATES];
    sorted_name sorted_names[MAX_NAMES];
    state_names names_at[MAX_STATES];

    // By final number: for a state where a name ends, 1 when its last byte
    // leads it back to itself (the name is one byte repeated), 2 when its
    // last two bytes lead it back by way of one other state (two bytes
    // alternating); 0 else: the runs a scan may pass over without reading
    // them.
    std::uint8_t run_period[MAX_STATES];

    std::uint64_t ends_pair[BYTE_PAIRS / WORD_BITS];
    std::uint8_t ends_byte[BYTE_VALUES];
    byte_set_tables single_ends;
    byte_set_tables pair_ends;
    byte_set_tables pair_starts;
    byte_set_tables end_sets[END_SET_POSITIONS];
    std::uint8_t end_positions[BYTE_VALUES];
    // Whether the second filter can be tighter than the pairs' at all: every
    // name has three bytes or more.
    bool last_four_worth_trying;
};
