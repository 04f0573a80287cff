// The automaton that finds every known name in a text in one pass.
//
// It is built from the name table once phase 1 has filled it: an
// Aho-Corasick automaton over all names, compiled to one dense table with a
// row per state and a column per byte class. Reading a byte costs one look-up
// whatever the number of names, and every place where a name ends is found,
// inside words too; the reference rules are applied by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

// A place where one or more known names end: `at` is the offset of their
// last byte, `state` tells which names they are (see next_name_ending).
struct name_end {
    std::uint32_t at;
    std::uint32_t state;
};

// The longest text one find_name_ends call takes.
constexpr std::size_t NAME_ENDS_MAX_TEXT = std::size_t{1} << 17;

// Builds the automaton over slots 0 to name_count - 1 of the name table,
// leaving out, if asked, the slots already marked needed; returns how many
// names it takes. Slots that hold the same name are all reported.
std::size_t build_name_automaton(bool leave_out_needed);

// Stores in `ends`, which has room for `size` entries, every offset of
// text[0..size) where a known name ends, in increasing order, and returns
// how many there are. Only names wholly inside the text are found. `size` is
// at most NAME_ENDS_MAX_TEXT.
std::size_t find_name_ends(const char* text, std::size_t size, name_end* ends);

// Walks through the slots of the names that end at one place:
//   names_ending names = names_ending_at(end);
//   while (next_name_ending(names)) use(names.slot);
struct names_ending {
    std::uint32_t next_state;
    int slot;
};
names_ending names_ending_at(const name_end& end);
bool next_name_ending(names_ending& names);
