#include "scan/scan_in_parallel.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "scan/chunk_workers.h"
#include "scan/name_search.h"
#include "scan/scan_input.h"

namespace {

using shared_automaton = std::shared_ptr<const name_automaton>;

// What the workers share, under `lock`: the names marked so far by any of
// them, and the automaton that chunks are to be scanned with. `generation`
// goes up with every name marked, so that a worker sees without the lock
// whether there is news for it; `all_marked` says when nothing is left to
// find.
struct shared_scan {
    std::mutex lock;
    std::uint8_t needed[MAX_NAMES] = {};
    std::size_t names_left = 0;  // of those `current` holds, not yet marked
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> all_marked{false};
    shared_automaton current;
    std::size_t current_names = 0;
    // The automaton before the current one, alive while some worker still
    // scans with it.
    std::weak_ptr<const name_automaton> previous;
    bool building = false;
};

// One worker's own: its search and the automaton it reads, the flags its
// marker sets, and the generation of the shared marks it last took in.
struct worker_scan {
    search_storage search;
    shared_automaton automaton;
    std::uint8_t needed[MAX_NAMES] = {};
    reference_marker marker{};
    std::uint64_t seen_generation = 0;
};

struct parallel_scan {
    name_table& table;
    const automaton_options& build;
    std::vector<std::unique_ptr<worker_scan>> workers;
    shared_scan shared;
};

// Takes in the names the others have marked, so that this worker passes
// them over too, and moves to the current automaton.
void catch_up(shared_scan& shared, worker_scan& own) {
    bool news = shared.generation.load(std::memory_order_acquire) != own.seen_generation;
    std::lock_guard<std::mutex> held(shared.lock);
    if (news) {
        for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) own.needed[slot] |= shared.needed[slot];
        own.seen_generation = shared.generation.load(std::memory_order_relaxed);
    }
    if (own.automaton != shared.current) {
        own.automaton = shared.current;
        start_search(*own.search, *own.automaton);
    }
}

void hand_in_marks(shared_scan& shared, worker_scan& own) {
    std::lock_guard<std::mutex> held(shared.lock);
    bool news = false;
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) {
        if (own.needed[slot] == 0 || shared.needed[slot] != 0) continue;
        shared.needed[slot] = 1;
        --shared.names_left;
        news = true;
    }
    if (news) shared.generation.fetch_add(1, std::memory_order_release);
    if (shared.names_left == 0) shared.all_marked.store(true, std::memory_order_release);
    own.marker.newly_marked = 0;
}

// The table as the automaton to build sees it: the names, with every mark
// made so far; nullptr when no automaton is to be built now.
std::unique_ptr<name_table> table_to_shed(parallel_scan& scan) {
    shared_scan& shared = scan.shared;
    std::lock_guard<std::mutex> held(shared.lock);
    if (shared.building || shared.names_left == 0 || !shared.previous.expired() ||
        !worth_rebuilding_without_marked(shared.current_names, shared.current_names - shared.names_left))
        return nullptr;
    shared.building = true;
    auto marked = std::make_unique<name_table>(scan.table);
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) marked->needed[slot] |= shared.needed[slot];
    return marked;
}

void shed_marked_names(parallel_scan& scan) {
    std::unique_ptr<name_table> marked = table_to_shed(scan);
    if (marked == nullptr) return;
    automaton_options options = scan.build;
    options.leave_out_needed = true;
    automaton_storage built = allocate_name_automaton();
    std::size_t names = build_name_automaton(*built, *marked, options);
    std::lock_guard<std::mutex> held(scan.shared.lock);
    scan.shared.previous = scan.shared.current;
    scan.shared.current = shared_automaton(std::move(built));
    scan.shared.current_names = names;
    // Names marked while it was built are still in it.
    std::size_t left = 0;
    for (name_slot slot = 0; slot < scan.table.name_count; ++slot) left += marked->needed[slot] == 0;
    scan.shared.names_left = left;
    for (name_slot slot = 0; slot < scan.table.name_count; ++slot)
        if (marked->needed[slot] == 0 && scan.shared.needed[slot] != 0) --scan.shared.names_left;
    scan.shared.building = false;
}

std::unique_ptr<worker_scan> make_worker(name_table& table) {
    auto own = std::make_unique<worker_scan>();
    own->search = allocate_name_search();
    own->marker = marker_for(table, false);
    own->marker.needed = own->needed;
    return own;
}

// A worker's own state is made when it first scans, by its own thread (no
// other touches its entry): a short input, which the reading thread scans
// alone, costs one.
void scan_chunk(void* context, std::size_t worker, const piece_span& chunk) {
    auto& scan = *static_cast<parallel_scan*>(context);
    if (scan.workers[worker] == nullptr) scan.workers[worker] = make_worker(scan.table);
    worker_scan& own = *scan.workers[worker];
    catch_up(scan.shared, own);
    scan_span(*own.search, chunk, own.marker);
    if (own.marker.newly_marked > 0) hand_in_marks(scan.shared, own);
    shed_marked_names(scan);
}

bool all_marked(void* context) {
    return static_cast<parallel_scan*>(context)->shared.all_marked.load(std::memory_order_acquire);
}

}  // namespace

reading_outcome scan_chunks_on_workers(name_table& table, automaton_storage automaton, const automaton_options& build,
                                       chunk_reader& reader, const scan_plan& plan) {
    parallel_scan scan{table, build, {}, {}};
    scan.workers.resize(plan.workers);
    scan.shared.current_names = automaton_names(*automaton);
    scan.shared.names_left = scan.shared.current_names;
    scan.shared.all_marked = scan.shared.names_left == 0;
    scan.shared.current = shared_automaton(std::move(automaton));
    chunk_work work{&scan, scan_chunk, all_marked};
    reading_outcome outcome = scan_in_chunks(reader, chunk_plan{plan.workers, plan.chunk_size, plan.threshold}, work);
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) table.needed[slot] |= scan.shared.needed[slot];
    return outcome;
}
