#include "scan/scan_in_parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "common/assertions.h"
#include "common/heap_values.h"
#include "common/platform.h"
#include "scan/chunk_workers.h"
#include "scan/name_search.h"
#include "scan/scan_input.h"
#include "scan/shared_automata.h"

namespace {

// murv's work: each worker marks flags of its own and hands a mark in as
// soon as it is made. The order of the chunks does not matter: a name
// marked in any chunk is needed.
struct marking_work {
    static constexpr bool STOPS_WHEN_ALL_MARKED = true;
    struct worker_state {
        std::uint8_t needed[MAX_NAMES];
        reference_marker marker;
    };
    const name_table* table;

    void start_worker(worker_state& own) const {
        std::fill_n(own.needed, MAX_NAMES, std::uint8_t{0});
        own.marker = marker_setting(*table, own.needed, nullptr);
    }
    static std::uint8_t* known_marks(worker_state& own) { return own.needed; }
    static bool scan_chunk(worker_state& own, name_search& search, std::uint64_t /*sequence*/, const piece_span& chunk,
                           shared_automata& shared) {
        scan_span(search, chunk, own.marker);
        if (own.marker.newly_marked > 0) {
            hand_in_marks(shared, own.needed);
            own.marker.newly_marked = 0;
        }
        return true;
    }
};
static_assert(chunk_scan_work<marking_work>);

}  // namespace

scan_plan plan_for_file(const scan_plan& plan, const char* file_name) {
    scan_plan for_file = plan;
    if (regular_file_size(file_name) >= plan.threshold) for_file.threshold = 0;
    return for_file;
}

reading_outcome scan_chunks_on_workers(name_table& table, const name_automaton& automaton,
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
    return scan_on_workers(work, table, build, automaton, input, input_name, plan, reader_buffer, merge).outcome;
}
