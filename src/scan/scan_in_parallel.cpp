#include "scan/scan_in_parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "common/heap_values.h"
#include "common/platform.h"
#include "scan/chunk_workers.h"
#include "scan/name_search.h"
#include "scan/scan_input.h"

namespace {

// An automaton the workers scan with, and how many of them do: at most two
// are alive at once, the current one and the one before it. The first is
// the caller's; those built here are owned here.
struct automaton_in_use {
    const name_automaton* automaton;
    automaton_storage owned;
    std::size_t users;
};

// What the workers share, under `guard`: the names marked so far by any of
// them, and the automata. `generation` goes up with every name marked, so
// that a worker sees without the monitor whether there is news for it;
// `all_marked` says when nothing is left to find.
struct shared_scan {
    monitor guard;
    std::uint8_t needed[MAX_NAMES];
    std::size_t names_left;  // of those the current automaton holds, not yet marked
    std::atomic<std::uint64_t> generation;
    std::atomic<bool> all_marked;
    automaton_in_use automata[2];
    std::size_t current;
    std::size_t current_names;
    bool building;
};

// One worker's own: its search, the automaton it reads (an index into
// `automata`, or none yet), the flags its marker sets, and the generation
// of the shared marks it last took in.
struct worker_scan {
    search_storage search;
    std::size_t automaton = NO_AUTOMATON;
    std::uint8_t needed[MAX_NAMES] = {};
    reference_marker marker{};
    std::uint64_t seen_generation = 0;
    static constexpr std::size_t NO_AUTOMATON = 2;
};

struct parallel_scan {
    name_table* table;
    const automaton_options* build;
    heap_value<worker_scan> workers[MAX_CHUNK_WORKERS];
    shared_scan shared;
};

// Under the monitor: a worker is done with an automaton; one no longer
// current goes when its last worker leaves it.
void leave_automaton(shared_scan& shared, std::size_t index) {
    automaton_in_use& left = shared.automata[index];
    --left.users;
    if (left.users == 0 && index != shared.current) {
        left.owned.reset();
        left.automaton = nullptr;
    }
}

// Takes in the names the others have marked, so that this worker passes
// them over too, and moves to the current automaton.
void catch_up(shared_scan& shared, worker_scan& own) {
    bool news = shared.generation.load(std::memory_order_acquire) != own.seen_generation;
    enter_monitor(shared.guard);
    if (news) {
        for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) own.needed[slot] |= shared.needed[slot];
        own.seen_generation = shared.generation.load(std::memory_order_relaxed);
    }
    if (own.automaton != shared.current) {
        if (own.automaton != worker_scan::NO_AUTOMATON) leave_automaton(shared, own.automaton);
        own.automaton = shared.current;
        ++shared.automata[own.automaton].users;
        start_search(*own.search, *shared.automata[own.automaton].automaton);
    }
    leave_monitor(shared.guard);
}

void hand_in_marks(shared_scan& shared, worker_scan& own) {
    enter_monitor(shared.guard);
    bool news = false;
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) {
        if (own.needed[slot] == 0 || shared.needed[slot] != 0) continue;
        shared.needed[slot] = 1;
        --shared.names_left;
        news = true;
    }
    if (news) shared.generation.fetch_add(1, std::memory_order_release);
    if (shared.names_left == 0) shared.all_marked.store(true, std::memory_order_release);
    leave_monitor(shared.guard);
    own.marker.newly_marked = 0;
}

// The table as the automaton to build sees it: the names, with every mark
// made so far; none when no automaton is to be built now: while one is
// being built, or while the one before the current is still in use.
heap_value<name_table> table_to_shed(parallel_scan& scan) {
    shared_scan& shared = scan.shared;
    heap_value<name_table> marked;
    enter_monitor(shared.guard);
    bool worth = !shared.building && shared.names_left > 0 && shared.automata[1 - shared.current].users == 0 &&
                 worth_rebuilding_without_marked(shared.current_names, shared.current_names - shared.names_left);
    if (worth) {
        shared.building = true;
        marked = allocate_value<name_table>();
        *marked = *scan.table;
        for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) marked->needed[slot] |= shared.needed[slot];
    }
    leave_monitor(shared.guard);
    return marked;
}

void shed_marked_names(parallel_scan& scan) {
    heap_value<name_table> marked = table_to_shed(scan);
    if (!marked) return;
    automaton_options options = *scan.build;
    options.leave_out_needed = true;
    automaton_storage built = allocate_name_automaton();
    std::size_t names = build_name_automaton(*built, *marked, options);
    shared_scan& shared = scan.shared;
    enter_monitor(shared.guard);
    std::size_t next = 1 - shared.current;
    shared.automata[next].automaton = built.get();
    shared.automata[next].owned = std::move(built);
    shared.automata[next].users = 0;
    std::size_t before = shared.current;
    shared.current = next;
    if (shared.automata[before].users == 0) {
        shared.automata[before].owned.reset();
        shared.automata[before].automaton = nullptr;
    }
    shared.current_names = names;
    // The names it holds that were marked while it was built.
    shared.names_left = names;
    for (name_slot slot = 0; slot < scan.table->name_count; ++slot)
        if (marked->needed[slot] == 0 && shared.needed[slot] != 0) --shared.names_left;
    shared.building = false;
    leave_monitor(shared.guard);
}

void make_worker(parallel_scan& scan, std::size_t worker) {
    heap_value<worker_scan> own = allocate_value<worker_scan>();
    own->search = allocate_name_search();
    own->marker = marker_setting(*scan.table, own->needed, false);
    scan.workers[worker] = std::move(own);
}

// A worker's own state is made when it first scans, by its own thread (no
// other touches its entry): a short input, which the reading thread scans
// alone, costs one.
void scan_chunk(void* context, std::size_t worker, std::uint64_t /*sequence*/, const piece_span& chunk) {
    auto& scan = *static_cast<parallel_scan*>(context);
    if (!scan.workers[worker]) make_worker(scan, worker);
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

reading_outcome scan_chunks_on_workers(name_table& table, const name_automaton& automaton,
                                       const automaton_options& build, chunk_reader& reader, const scan_plan& plan,
                                       char* lent_buffer) {
    heap_value<parallel_scan> scan = allocate_value<parallel_scan>();
    scan->table = &table;
    scan->build = &build;
    shared_scan& shared = scan->shared;
    start_monitor(shared.guard);
    std::fill_n(shared.needed, MAX_NAMES, std::uint8_t{0});
    shared.current_names = automaton_names(automaton);
    shared.names_left = shared.current_names;
    shared.generation = 0;
    shared.all_marked = shared.names_left == 0;
    shared.automata[0].automaton = &automaton;
    shared.automata[0].users = 0;
    shared.automata[1].automaton = nullptr;
    shared.automata[1].users = 0;
    shared.current = 0;
    shared.building = false;
    std::size_t workers = plan.workers < MAX_CHUNK_WORKERS ? plan.workers : MAX_CHUNK_WORKERS;
    chunk_work work{scan.get(), scan_chunk, all_marked};
    reading_outcome outcome =
        scan_in_chunks(reader, chunk_plan{workers, plan.chunk_size, plan.threshold, lent_buffer}, work);
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) table.needed[slot] |= shared.needed[slot];
    end_monitor(shared.guard);
    return outcome;
}
