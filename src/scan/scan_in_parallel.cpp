#include "scan/scan_in_parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "common/assertions.h"
#include "common/chunk_reader.h"
#include "common/file_access.h"
#include "common/heap_values.h"
#include "common/platform.h"
#include "scan/chunk_workers.h"
#include "scan/name_search.h"
#include "scan/offset_workers.h"
#include "scan/scan_input.h"
#include "scan/shared_automata.h"

namespace {

// murv's work: each worker marks flags of its own and hands a mark in as
// soon as it is made. The order of the chunks does not matter: a name
// marked in any chunk is needed.
struct marking_work {
    static constexpr bool STOPS_WHEN_ALL_MARKED = true;
    struct worker_state {
        std::uint8_t known_marks[MAX_NAMES];  // the marker's own flags
        reference_marker marker;
    };
    const name_table* table;

    void start_worker(worker_state& own) const {
        std::fill_n(own.known_marks, MAX_NAMES, std::uint8_t{0});
        own.marker = marker_setting(*table, own.known_marks, nullptr);
    }
    static bool scan_chunk(worker_state& own, name_search& search, std::uint64_t /*sequence*/, const piece_span& chunk,
                           shared_automata& shared) {
        scan_span(search, chunk, own.marker);
        if (own.marker.newly_marked > 0) {
            hand_in_marks(shared, own.known_marks);
            own.marker.newly_marked = 0;
        }
        return true;
    }
};
static_assert(chunk_scan_work<marking_work>);

}  // namespace

namespace {

// How many names an automaton built over the table holds: every one, or
// every one not yet marked.
std::size_t names_to_hold(const name_table& table, bool leave_out_needed) {
    std::size_t names = 0;
    for (name_slot slot = 0; slot < table.name_count; ++slot) names += leave_out_needed && table.needed[slot] ? 0 : 1;
    return names;
}

void build_into(one_thread_automaton& scan, name_automaton& automaton, bool leave_out_needed) {
    automaton_options options = scan.build;
    options.leave_out_needed = leave_out_needed;
    std::size_t held = build_name_automaton(automaton, *scan.table, options);
    MURV_ASSERT(held == names_to_hold(*scan.table, leave_out_needed));
    start_search(*scan.search, automaton);
}

}  // namespace

void start_one_thread_automaton(one_thread_automaton& scan, bool leave_out_needed) {
    build_into(scan, *scan.first, leave_out_needed);
}

void shed_on_one_thread(one_thread_automaton& scan, std::size_t& newly_marked) {
    std::size_t held = automaton_names(*scan.search->automaton);
    // Only a name the automaton holds can be marked by its scan.
    MURV_ASSERT(newly_marked <= held);
    if (!worth_rebuilding_without_marked(held, newly_marked)) return;
    if (!*scan.rebuilt) *scan.rebuilt = allocate_name_automaton();
    build_into(scan, **scan.rebuilt, true);
    newly_marked = 0;
}

scan_plan plan_for_file(const scan_plan& plan, const char* file_name) {
    scan_plan for_file = plan;
    std::uint64_t size = regular_file_size(file_name);
    // A threshold of 0 asks for every worker from the first byte on.
    if (plan.threshold == 0 || size < plan.threshold) return for_file;
    for_file.threshold = 0;
    std::uint64_t worth = size / BYTES_PER_WORKER;
    if (worth < for_file.workers) for_file.workers = worth < 1 ? 1 : static_cast<std::size_t>(worth);
    return for_file;
}

driven_outcome read_chunks_on_workers(file_id input, const chunk_plan& plan, const chunk_work& work) {
    if (plan.threshold == 0 && reads_at_offsets(input)) {
        offset_outcome at_offsets = scan_at_offsets(input, plan, work);
        if (at_offsets.started) return driven_outcome{at_offsets.outcome, at_offsets.error_number, true};
    }
    chunk_reader chunks{};
    start_chunk_reading(chunks, input);
    reading_outcome outcome = scan_in_chunks(chunks, plan, work);
    return driven_outcome{outcome, chunks.error_number, true};
}

driven_outcome scan_chunks_on_workers(name_table& table, const name_automaton& automaton,
                                      const automaton_options& build, file_id input, const char* input_name,
                                      const scan_plan& plan, char* reader_buffer) {
    marking_work work{&table};
    // The table's own flags are set only once the scan has ended: what the
    // workers handed in is all they found, and it names the table's slots
    // only.
    auto merge = [&table](const std::uint8_t* needed) {
        for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) {
            MURV_ASSERT(needed[slot] == 0 || static_cast<name_slot>(slot) < table.name_count);
            table.needed[slot] |= needed[slot];
        }
    };
    return scan_on_workers(work, table, build, automaton, input, input_name, plan, reader_buffer, merge);
}
