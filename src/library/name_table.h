// The run's table of known names, and phase 1, which fills it.
//
// Phase 1 stores every distinct header name of the library, in the order of
// first appearance; a slot's index identifies its name in every later phase.
// Phase 2 sets `needed` for the names the input refers to; phase 3 reads the
// flags to pick the blocks to copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/phase.h"
#include "library/library_format.h"

constexpr std::size_t MAX_NAMES = 1600;
// A slot's index, a number of slots, or -1 for no slot. Everything that keeps
// a slot keeps it in this one type, so this one check covers them all.
using name_slot = std::int16_t;
static_assert(MAX_NAMES <= static_cast<std::size_t>(std::numeric_limits<name_slot>::max()),
              "every slot index and the number of slots must fit name_slot");
// A slot holds up to NAME_SLOT_SIZE bytes of name; shorter names are followed
// by zero bytes. A name of the full NAME_TOKEN_WIDTH fills its slot with no
// terminator, so the length is kept beside it.
constexpr std::size_t NAME_SLOT_SIZE = 32;
static_assert(NAME_SLOT_SIZE >= NAME_TOKEN_WIDTH, "a slot must hold the longest header name");

// The table is one statically allocated object, kept in name_table.cpp with
// find_name's index over it; only add_name fills it and clear_name_table
// empties it, so the index always covers exactly the slots in use. These are
// views of it: `name_table`, `name_length` and `name_count` to read, and
// `needed`, which phase 2 sets (only ever from 0 to 1) and which has no part
// in the index.
extern const char (&name_table)[MAX_NAMES][NAME_SLOT_SIZE];
extern const std::uint8_t (&name_length)[MAX_NAMES];
extern const name_slot& name_count;
extern std::uint8_t (&needed)[MAX_NAMES];

// Empties the table: no slot in use, every flag clear.
void clear_name_table();

// The slot holding exactly these bytes (same length, case-sensitive), or -1.
// Constant time, through a fixed-size hash index over the slots, whose
// keyed hash no choice of names can crowd into one bucket.
name_slot find_name(const char* name, std::size_t length);

// How many buckets of the index find_name looks at for these bytes: for
// tests and the benchmark, which check that no library can make look-ups
// long.
std::size_t probes_to_find(const char* name, std::size_t length);

// Stores a name in the next slot, its flag clear, without looking for it
// first (phase 1 stores a name only when find_name does not find it).
// Returns false, storing nothing, when all MAX_NAMES slots are in use, or
// when the name is empty or longer than NAME_SLOT_SIZE bytes.
bool add_name(const char* name, std::size_t length);

enum class header_outcome { indexed, table_full };

// Phase 1's work on one header line: stores each of its names that the table
// does not hold yet, in the order read. Stops with table_full at the first
// new name that finds every slot taken. Exported, as is the rule below, so
// that murv-explain reads libraries exactly as murv does.
header_outcome index_header(const line_piece& header);

// The slot of the first name on a header line that is marked needed, or -1
// when there is none. A block is selected by its own header alone, and the
// first needed name on it is enough.
int first_needed_header_name(const line_piece& header);

// Phase 1: reads the library's header names into an emptied table. Fails on a
// library that cannot be opened or read, and on one with more than MAX_NAMES
// distinct names.
phase_result index_library(const char* library_name);
