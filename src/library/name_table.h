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
#include "common/piece_reader.h"
#include "common/run_io.h"
#include "library/library_format.h"
#include "library/name_hash.h"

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

// find_name's index: open addressing over a fixed number of buckets, each
// empty (0) or holding slot + 1, at most MAX_NAMES, which name_slot holds.
// More than twice MAX_NAMES buckets keep the probe sequences short; a power
// of two makes the wrap a mask. The keyed hash (name_hash.h) keeps them
// short whatever the names.
constexpr unsigned NAME_INDEX_BITS = 12;
constexpr std::size_t NAME_INDEX_SIZE = std::size_t{1} << NAME_INDEX_BITS;
static_assert(NAME_INDEX_SIZE >= 2 * MAX_NAMES);

// One run's table, owned by whoever runs the phases and handed to each.
// A value-initialized table is empty. Slots 0 to name_count - 1 hold names,
// each stored once, and the index holds exactly those slots: only add_name
// fills them, so read `names`, `name_length` and `name_count`, never write
// them. `needed` is phase 2's to set (only ever from 0 to 1) and has no part
// in the index.
struct name_table {
    char names[MAX_NAMES][NAME_SLOT_SIZE] = {};
    std::uint8_t name_length[MAX_NAMES] = {};
    name_slot name_count = 0;
    std::uint8_t needed[MAX_NAMES] = {};
    name_slot name_index[NAME_INDEX_SIZE] = {};
    // The index's hash key, drawn when the first name is added.
    name_hash_key key = {};
};

// Empties a table that was filled before: no slot in use.
void empty_name_table(name_table& table);

// The slot holding exactly these bytes (same length, case-sensitive), or -1.
// Constant time, through the table's hash index, whose keyed hash no choice
// of names can crowd into one bucket.
name_slot find_name(const name_table& table, const char* name, std::size_t length);

// How many buckets of the index find_name looks at for these bytes: for
// tests and the benchmark, which check that no library can make look-ups
// long.
std::size_t probes_to_find(const name_table& table, const char* name, std::size_t length);

enum class name_added {
    added,    // stored in the next slot, its flag clear
    known,    // some slot holds it already: nothing changes
    refused,  // every slot is in use, or the name is empty or longer than a slot
};

// Stores a name the table does not hold yet in the next slot.
name_added add_name(name_table& table, const char* name, std::size_t length);

enum class header_outcome { indexed, table_full };

// Phase 1's work on one header line: stores each of its names that the table
// does not hold yet, in the order read, with a "New:" trace line for each
// to `trace_to` (none when nullptr). Stops with table_full at the first new
// name that finds every slot taken. Exported, as is the rule below, so that
// murv-explain reads libraries exactly as murv does.
header_outcome index_header(name_table& table, const line_piece& header, const message_sink* trace_to);

// The slot of the first name on a header line that is marked needed, or -1
// when there is none. A block is selected by its own header alone, and the
// first needed name on it is enough.
int first_needed_header_name(const name_table& table, const line_piece& header);

// Phase 1: reads the library's header names, through `reader`, into the
// table, which it empties first. Fails on a library that cannot be opened or
// read, and on one with more than MAX_NAMES distinct names. Opens and
// prints through `io`.
phase_result index_library(const run_io& io, name_table& table, piece_reader& reader, const char* library_name,
                           bool trace);
