// Phase 2: finds which known names the input refers to as whole words.
//
// For each line piece and each known name, only the name's first occurrence
// in the piece counts; when it stands as a whole word (reference_rules.h)
// the name is marked needed. The scan knows no language, so names in
// comments and strings count too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/messages.h"
#include "common/phase.h"
#include "common/piece_reader.h"
#include "common/run_io.h"
#include "library/name_table.h"
#include "scan/name_search.h"
#include "scan/scan_in_parallel.h"

// Phase 2's listener (see name_search.h): sets the flag of each name whose
// first occurrence in a piece is a whole word, in `needed` (the table's own
// flags, or flags of its own to be merged into the table's), and with
// `trace_to` set prints a "Found:" line there for each accepted reference,
// per piece in slot order. It asks for nothing beyond first occurrences, so the scan
// takes every shortcut.
struct reference_marker {
    static constexpr bool WANTS_LATER_OCCURRENCES = false;
    static constexpr bool WANTS_EVERY_PIECE = false;

    const name_table* table;
    std::uint8_t* needed;
    const message_sink* trace_to;  // nullptr: no trace lines
    // Flags set from 0 to 1 since the count was last cleared.
    std::size_t newly_marked;
    // The slots accepted in the current piece, for its trace lines. A slot
    // is accepted at most once per piece: only a name's first occurrence can
    // count.
    name_slot accepted[MAX_NAMES];
    std::size_t accepted_count;

    static void start_piece(const line_piece& /*piece*/) {}
    void finish_piece();
    // Without trace lines a name already marked has nothing left to gain.
    bool cares_about(name_slot slot) const { return trace_to != nullptr || needed[slot] == 0; }
    static bool wants_later_of(name_slot /*slot*/) { return false; }
    void first_occurrence(name_slot slot, std::size_t /*begin*/, bool whole_word) {
        if (whole_word) accept(slot);
    }
    static void later_occurrence(name_slot /*slot*/, std::size_t /*begin*/) {}
    static void count_chain_step() {}
    static void count_boundary_test() {}
    static void count_bytes_read(std::size_t /*bytes*/) {}
    void accept(name_slot slot);
};
static_assert(scan_listener<reference_marker>);

// A marker that sets `table`'s own flags.
reference_marker marker_for(name_table& table, const message_sink* trace_to);

// A marker that sets flags of its own, `needed` (MAX_NAMES of them, parallel
// to the table's slots), for a scan whose finds are merged into the table
// afterwards: one per search, when several searches scan parts of one input
// at once.
reference_marker marker_setting(const name_table& table, std::uint8_t* needed, const message_sink* trace_to);

// What phase 2 scans with: an automaton and a search on it, allocated by
// scan_input when missing and kept by the caller, so that a caller that
// runs many scans (a fuzz target) allocates them once.
struct scan_storage {
    automaton_storage automaton;
    search_storage search;
};

// Phase 2 over the named input file, read through `reader`; sets the flags
// of `table`. Fails on an input that cannot be opened or read. Opens and
// prints through `io`. The program
// builds its automata with the default options; tests choose the dense
// rows' cap and the filter (whether marked names are left out is phase 2's
// own choice). With more than one worker in `plan` and no trace lines, a
// large input is scanned on that many threads (scan_in_parallel.h); with
// trace lines, whose order is the input's, always on one.
phase_result scan_input(const run_io& io, name_table& table, piece_reader& reader, scan_storage& storage,
                        const char* input_name, bool trace, const automaton_options& build = {},
                        const scan_plan& plan = {});
