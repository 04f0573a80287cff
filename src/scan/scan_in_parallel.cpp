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

// One worker's own: its search, its hold on the shared automata, the flags
// its marker sets.
struct worker_scan {
    search_storage search;
    automaton_user user;
    std::uint8_t needed[MAX_NAMES] = {};
    reference_marker marker{};
};

struct parallel_scan {
    name_table* table;
    heap_value<worker_scan> workers[MAX_CHUNK_WORKERS];
    shared_automata shared;
};

void make_worker(parallel_scan& scan, std::size_t worker) {
    heap_value<worker_scan> own = allocate_value<worker_scan>();
    own->search = allocate_name_search();
    own->marker = marker_setting(*scan.table, own->needed, nullptr);
    scan.workers[worker] = std::move(own);
}

// A worker's own state is made when it first scans, by its own thread (no
// other touches its entry): a short input, which the reading thread scans
// alone, costs one. The order of the chunks does not matter: a name marked
// in any chunk is needed, and a mark is handed in as soon as it is made.
void scan_chunk(void* context, std::size_t worker, std::uint64_t /*sequence*/, const piece_span& chunk) {
    auto& scan = *static_cast<parallel_scan*>(context);
    MURV_ASSERT(worker < MAX_CHUNK_WORKERS);
    if (!scan.workers[worker]) make_worker(scan, worker);
    worker_scan& own = *scan.workers[worker];
    catch_up(scan.shared, own.user, own.needed, *own.search);
    scan_span(*own.search, chunk, own.marker);
    if (own.marker.newly_marked > 0) {
        hand_in_marks(scan.shared, own.needed);
        own.marker.newly_marked = 0;
    }
    shed_marked_names(scan.shared);
}

bool all_marked(void* context) {
    return static_cast<parallel_scan*>(context)->shared.all_marked.load(std::memory_order_acquire);
}

}  // namespace

scan_plan plan_for_file(const scan_plan& plan, const char* file_name) {
    scan_plan for_file = plan;
    if (regular_file_size(file_name) >= plan.threshold) for_file.threshold = 0;
    return for_file;
}

reading_outcome scan_chunks_on_workers(name_table& table, const name_automaton& automaton,
                                       const automaton_options& build, chunk_reader& reader, const scan_plan& plan,
                                       char* lent_buffer) {
    heap_value<parallel_scan> scan = allocate_value<parallel_scan>();
    scan->table = &table;
    // The table's own flags are set only once the scan has ended.
    start_shared_automata(scan->shared, table, build, automaton);
    std::size_t workers = plan.workers < MAX_CHUNK_WORKERS ? plan.workers : MAX_CHUNK_WORKERS;
    chunk_work work{scan.get(), scan_chunk, all_marked};
    reading_outcome outcome =
        scan_in_chunks(reader, chunk_plan{workers, plan.chunk_size, plan.threshold, lent_buffer, 0}, work);
    // Every worker is done: what they handed in is all they found, and it
    // names the table's slots only.
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) {
        MURV_ASSERT(scan->shared.needed[slot] == 0 || static_cast<name_slot>(slot) < table.name_count);
        table.needed[slot] |= scan->shared.needed[slot];
    }
    MURV_ASSERT(!scan->shared.all_marked.load(std::memory_order_relaxed) || scan->shared.names_left == 0);
    end_shared_automata(scan->shared);
    return outcome;
}
