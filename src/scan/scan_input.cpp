#include "scan/scan_input.h"

#include <algorithm>
#include <utility>

#include "common/assertions.h"
#include "common/messages.h"
#include "common/phase_reading.h"
#include "scan/name_automaton.h"

void reference_marker::finish_piece() {
    std::sort(accepted, accepted + accepted_count);
    for (std::size_t i = 0; i < accepted_count; ++i)
        trace_found_name(*trace_to, table->names[accepted[i]], table->name_length[accepted[i]]);
    accepted_count = 0;
}

void reference_marker::accept(name_slot slot) {
    if (needed[slot] == 0) ++newly_marked;
    needed[slot] = 1;
    if (trace_to != nullptr) {
        MURV_ASSERT(accepted_count < MAX_NAMES);
        accepted[accepted_count++] = slot;
    }
}

reference_marker marker_setting(const name_table& table, std::uint8_t* needed, const message_sink* trace_to) {
    return reference_marker{&table, needed, trace_to, 0, {}, 0};
}

reference_marker marker_for(name_table& table, const message_sink* trace_to) {
    return marker_setting(table, table.needed, trace_to);
}

namespace {

// Phase 2's own state: the automaton (one, built anew in place), the
// search on it and the marker.
struct input_scan {
    name_table& table;
    one_thread_automaton automaton;
    reference_marker marker;
    scan_plan plan;
};

void start_automaton(input_scan& scan, bool leave_out_needed) {
    start_one_thread_automaton(scan.automaton, leave_out_needed);
    scan.marker.newly_marked = 0;
}

// Many workers share an automaton (see scan_in_parallel.h); the first one
// holds every name, none being marked yet. The reader's buffer serves as
// the first chunk's.
reading_outcome scan_on_workers(input_scan& scan, piece_reader& reader, const char* input_name) {
    start_automaton(scan, false);
    return scan_chunks_on_workers(scan.table, *scan.automaton.first, scan.automaton.build, reader.file, input_name,
                                  scan.plan, reader.buffer);
}

reading_outcome scan_by_automaton(input_scan& scan, piece_reader& reader, const char* input_name) {
    bool trace = scan.marker.trace_to != nullptr;
    if (!trace && scan.plan.workers > 1) return scan_on_workers(scan, reader, input_name);
    start_automaton(scan, !trace);
    piece_span span{};
    piece_status status;
    while ((status = next_span(reader, span)) == piece_status::piece) {
        // With every name marked, the rest of the input is only read, so a
        // read failure is still seen.
        if (automaton_names(*scan.automaton.first) == 0) continue;
        scan_span(*scan.automaton.search, span, scan.marker);
        // With trace lines a name once marked still has its lines to
        // print; without, it has nothing left to gain from the scan.
        if (!trace) shed_on_one_thread(scan.automaton, scan.marker.newly_marked);
    }
    return status == piece_status::failed ? reading_outcome::read_failed : reading_outcome::whole_file;
}

}  // namespace

phase_result scan_input(const run_io& io, name_table& table, piece_reader& reader, scan_storage& storage,
                        const char* input_name, bool trace, const automaton_options& build, const scan_plan& plan) {
    if (!storage.automaton) storage.automaton = allocate_name_automaton();
    if (!storage.search) storage.search = allocate_name_search();
    reference_marker marker = marker_for(table, trace ? &io.messages : nullptr);
    one_thread_automaton automaton{&table, build, storage.automaton.get(), &storage.automaton, storage.search.get()};
    input_scan scan{table, automaton, marker, plan};
    return read_for_phase(io, input_name, reader, [&scan, input_name](piece_reader& input) {
        return scan_by_automaton(scan, input, input_name);
    });
}
