// Which library names each block brings along: the names its header lists
// beside each other, and the names its body refers to. murv never searches
// the library's blocks, so a selected block may use a name whose block is
// not selected; these tables say which names the input would have to
// mention to bring in every block the selection needs, the blocks those
// bring in included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/name_table.h"

// A set of slots, one bit each.
constexpr std::size_t NAME_SET_WORD_BITS = 64;
constexpr std::size_t NAME_SET_WORDS = (MAX_NAMES + NAME_SET_WORD_BITS - 1) / NAME_SET_WORD_BITS;
struct name_set {
    std::uint64_t words[NAME_SET_WORDS];
};
void clear_names(name_set& set);
void add_to_names(name_set& set, int slot);
bool names_hold(const name_set& set, int slot);

// listed_with[s]: the names that share a header line with s, s included.
// used_with[s]: the names referred to in the bodies of the blocks whose
// header lists s. Fixed tables of one bit per pair of names, with the room
// names_to_mention works in: some hundreds of kilobytes, kept in the
// explanation's engine (explain_engine.h).
struct uses_tables {
    name_set listed_with[MAX_NAMES];
    name_set used_with[MAX_NAMES];
    name_set provided;
    name_set queued;
    std::int16_t queue[MAX_NAMES];
};

// Empties both tables for a slot just added to the name table.
void forget_uses_of(uses_tables& uses, int slot);

// A header line that lists these slots (repeats allowed): each of them
// comes with all of them.
void note_header_slots(uses_tables& uses, const std::int16_t* slots, std::size_t count);

// A block whose header lists these slots and whose body refers to the names
// in `referred`.
void note_block_uses(uses_tables& uses, const std::int16_t* slots, std::size_t count, const name_set& referred);

// The names listed on the header of some selected block, that is of some
// block whose header lists a needed name of `table`.
void names_of_selected_blocks(const uses_tables& uses, const name_table& table, name_set& provided);

// Given the names that selected blocks use but no selected block provides
// (`unmet`, in the order found), the names the input would also have to
// mention so that every block the selection brings in, directly or through
// blocks brought in that way, finds each name it uses provided. Greedy, in
// the order found: a name is left out when a block brought in for an
// earlier one provides it. Returns how many it wrote to `mention`, which has
// room for MAX_NAMES.
std::size_t names_to_mention(uses_tables& uses, const name_table& table, const std::int16_t* unmet,
                             std::size_t unmet_count, std::int16_t* mention);
