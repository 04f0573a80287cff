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

// Phase 2's own state: the automaton, the search on it and the marker.
struct input_scan {
    name_table& table;
    name_automaton* automaton;
    name_search* search;
    reference_marker marker;
    automaton_options build;
    scan_plan plan;
};

// How many names an automaton built over the table holds: every one, or
// every one not yet marked.
std::size_t names_to_hold(const name_table& table, bool leave_out_needed) {
    std::size_t names = 0;
    for (name_slot slot = 0; slot < table.name_count; ++slot) names += leave_out_needed && table.needed[slot] ? 0 : 1;
    return names;
}

void start_automaton(input_scan& scan, bool leave_out_needed) {
    automaton_options options = scan.build;
    options.leave_out_needed = leave_out_needed;
    std::size_t held = build_name_automaton(*scan.automaton, scan.table, options);
    MURV_ASSERT(held == names_to_hold(scan.table, leave_out_needed));
    start_search(*scan.search, *scan.automaton);
    scan.marker.newly_marked = 0;
}

// Without trace lines a name once marked has nothing left to gain from the
// scan, so the automaton is built anew without the marked names when that
// is worth it.
void shed_marked_names(input_scan& scan) {
    // Only a name the automaton holds can be marked by its scan.
    MURV_ASSERT(scan.marker.newly_marked <= automaton_names(*scan.automaton));
    if (scan.marker.trace_to == nullptr &&
        worth_rebuilding_without_marked(automaton_names(*scan.automaton), scan.marker.newly_marked))
        start_automaton(scan, true);
}

// Many workers share an automaton (see scan_in_parallel.h); the first one
// holds every name, none being marked yet. The reader's buffer serves as
// the first chunk's.
reading_outcome scan_on_workers(input_scan& scan, piece_reader& reader, const char* input_name) {
    start_automaton(scan, false);
    return scan_chunks_on_workers(scan.table, *scan.automaton, scan.build, reader.file, input_name, scan.plan,
                                  reader.buffer);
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
        if (automaton_names(*scan.automaton) == 0) continue;
        scan_span(*scan.search, span, scan.marker);
        shed_marked_names(scan);
    }
    return status == piece_status::failed ? reading_outcome::read_failed : reading_outcome::whole_file;
}

}  // namespace

phase_result scan_input(const run_io& io, name_table& table, piece_reader& reader, scan_storage& storage,
                        const char* input_name, bool trace, const automaton_options& build, const scan_plan& plan) {
    if (!storage.automaton) storage.automaton = allocate_name_automaton();
    if (!storage.search) storage.search = allocate_name_search();
    reference_marker marker = marker_for(table, trace ? &io.messages : nullptr);
    input_scan scan{table, storage.automaton.get(), storage.search.get(), marker, build, plan};
    return read_for_phase(io, input_name, reader, [&scan, input_name](piece_reader& input) {
        return scan_by_automaton(scan, input, input_name);
    });
}
