// The automaton that finds every known name in a text in one pass.
//
// It is built from the name table once phase 1 has filled it: an
// Aho-Corasick automaton over all names. The shallow states, where a text
// spends nearly all its time, each have a dense row with a column per byte
// class, so reading a byte there costs one look-up whatever the number of
// names. The rows have a fixed budget: the deeper states beyond it keep only
// their children and their failure state, and a byte read there follows
// failure states until one knows it; a text cannot go deeper by more than
// one state per byte, so that costs at most one step more per byte. Every
// place where a name ends is found, inside words too; the reference rules
// are applied by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/name_table.h"

// A place where one or more known names end: `at` is the offset of their
// last byte, `state` tells which names they are (see next_name_ending).
struct name_end {
    std::uint32_t at;
    std::uint32_t state;
};

// How many states the automaton can have: one per prefix of a name, the
// empty one included. A name end's `state` is below this.
constexpr std::size_t NAME_STATES_MAX = MAX_NAMES * NAME_SLOT_SIZE + 1;

// The longest text one find_name_ends or continue_name_ends call takes.
constexpr std::size_t NAME_ENDS_MAX_TEXT = std::size_t{1} << 17;

// Builds the automaton over slots 0 to name_count - 1 of the name table,
// leaving out, if asked, the slots already marked needed; returns how many
// names it takes. Slots that hold the same name are all reported.
std::size_t build_name_automaton(bool leave_out_needed);

// Whether an automaton that took `names_held` names, `newly_marked` of which
// have been marked since, is worth building anew without the marked ones:
// once they are a quarter of it. The fewer names it holds, the smaller its
// table and the fewer places it stops at.
bool worth_rebuilding_without_marked(std::size_t names_held, std::size_t newly_marked);

// Stores in `ends`, which has room for `size` entries, every offset of
// text[0..size) where a known name ends, in increasing order, and returns
// how many there are. Only names wholly inside the text are found. `size` is
// at most NAME_ENDS_MAX_TEXT.
std::size_t find_name_ends(const char* text, std::size_t size, name_end* ends);

// The automaton's state before any byte is read.
constexpr std::uint32_t NAME_SCAN_START = 0;

// The same as find_name_ends for a text that goes on from the bytes an
// earlier call read: `state` comes in as that call left it (NAME_SCAN_START
// for the first part) and goes out as this part leaves it, so names that
// begin in an earlier part and end in this one are found too. A text of any
// length is read this way in parts of at most NAME_ENDS_MAX_TEXT bytes.
std::size_t continue_name_ends(std::uint32_t& state, const char* text, std::size_t size, name_end* ends);

// Walks through the slots of the names that end at one place, longest
// first; each name after the first is a suffix of the names before it.
// Slots that hold the same name come one after the other, in slot order.
//   names_ending names = names_ending_at(end);
//   while (next_name_ending(names)) use(names.slot);
struct names_ending {
    std::uint32_t next_state;
    name_slot slot;
};
names_ending names_ending_at(const name_end& end);
bool next_name_ending(names_ending& names);
