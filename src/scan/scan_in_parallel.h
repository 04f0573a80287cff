// The input scanned on many processors, by murv's phase 2 and by
// murv-explain's reading through one driver: the input read in chunks of
// whole pieces, each chunk scanned by one of several workers, each with a
// search of its own over automata they share (shared_automata.h): a name
// that any worker has handed in as marked is passed over by the others
// from their next chunk on, the automaton is built anew without the marked
// names as on one thread, and, for murv, once every name is marked the rest
// of the input is only read.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "common/assertions.h"
#include "common/chunk_reader.h"
#include "common/heap_values.h"
#include "common/phase_reading.h"
#include "common/piece_reader.h"
#include "common/platform.h"
#include "library/name_table.h"
#include "scan/chunk_workers.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/shared_automata.h"

constexpr std::size_t MEGABYTE = std::size_t{1} << 20;
// Below this phase 2 starts no thread: see scan_plan::threshold.
constexpr std::size_t PARALLEL_SCAN_THRESHOLD = 8 * MEGABYTE;
// A file known to be past the threshold gets at most one worker for each
// this many of its bytes: on a scan that passes most of the text at once a
// worker's start (its thread, buffer and search) costs more than its few
// ranges save (measured on 15 processors: on 10 MB of long runs that the
// scan passes over, the whole run 15-25% faster than with a worker on each
// processor, on 10 and 16 MB of program text 7-12% faster; a file of
// 30 MB or more still has a worker on each).
constexpr std::size_t BYTES_PER_WORKER = 2 * MEGABYTE;

// How phase 2 shares its work out.
struct scan_plan {
    // Threads that scan: with 1, the one thread reads and scans the input
    // span by span, as a trace build always does.
    std::size_t workers = 1;
    // Bytes of one chunk's buffer; there are about as many buffers as
    // workers. A quarter of a megabyte: where the workers read their own
    // ranges, the later ones start sooner and the last ranges share out
    // more evenly than with 1 MB (measured on 100 MB of program text with
    // 1600 names, on 15 processors: phase 2 in 9-10 ms, against 12-13 ms).
    std::size_t chunk_size = MEGABYTE / 4;
    // Inputs shorter than this are scanned by one thread even so: starting
    // threads costs more than they save (measured: on inputs of 2 and 4 MB
    // they cost 10-40% more, from 8 MB on about as much as they save, and
    // on 16 MB they save 20-30%).
    std::size_t threshold = PARALLEL_SCAN_THRESHOLD;
    // The run's test seam for the memory the workers can do without
    // (heap_values.h); nullptr but in tests.
    spare_memory_test_seam* memory_seam = nullptr;
};

// The program's plan on `processors` processors: a worker for each.
inline scan_plan plan_for_processors(std::size_t processors) {
    scan_plan plan;
    plan.workers = processors == 0 ? 1 : processors < MAX_CHUNK_WORKERS ? processors : MAX_CHUNK_WORKERS;
    return plan;
}

// The plan for reading the file `file_name` by `plan`: the threshold spares
// a short input the threads' cost, so a file known to be past it (its size
// asked of the system) is worth them from its first chunk on, which the
// reading thread would otherwise scan alone up to the threshold; and such a
// file gets no more workers than BYTES_PER_WORKER allows for its size.
scan_plan plan_for_file(const scan_plan& plan, const char* file_name);

// ---- The automaton of a scan on one thread ----
//
// A scan on one thread, murv's or murv-explain's, starts with an automaton
// over every name (or every one not yet marked) in `first`; once the names
// marked since it was built are worth leaving out, the automaton is built
// anew without them, in `rebuilt` (which may hold `first`; allocated then
// when empty), and the search moves to it.
struct one_thread_automaton {
    const name_table* table;
    automaton_options build;
    name_automaton* first;
    automaton_storage* rebuilt;
    name_search* search;
};

// Builds the first automaton, leaving out the marked names when asked, and
// starts the search on it.
void start_one_thread_automaton(one_thread_automaton& scan, bool leave_out_needed);

// With `newly_marked` names marked since the automaton was built: builds it
// anew without the marked names when that is worth it, counting afresh.
void shed_on_one_thread(one_thread_automaton& scan, std::size_t& newly_marked);

// ---- The driver of a scan on many workers ----
//
// One scan of the input on many workers, for murv's phase 2 and for
// murv-explain's reading alike: the driver reads the input in chunks by the
// plan, shares the automata out (shared_automata.h) and gives each worker a
// search and a hold on them: the reading thread's before anything is read,
// each other's on its own thread before it takes any chunk. A worker whose
// search is not to be had takes no chunk and ends (chunk_workers.h), and an
// automaton built anew that is not to be had waits for a later chunk: extra
// threads make the scan faster, never impossible.
// What a chunk's scan listens for, and how its marks come together, is the
// work's: before each chunk the driver takes the marks handed in so far into
// the worker's `known_marks` (MAX_NAMES flags of its state) and moves its
// search to the current automaton;
// the work's scan_chunk then scans the chunk and hands in the marks it may
// (hand_in_marks: at once for murv, only once the chunk is taken in for a
// work that merges chunks in the input's order, see chunk_turns), and says
// whether the automaton may now be worth building anew without them.
template <typename work_type>
concept chunk_scan_work = requires(work_type& work, typename work_type::worker_state& own, name_search& search,
                                   std::uint64_t sequence, const piece_span& chunk, shared_automata& shared) {
    // Once every name is marked, whether the rest of the input is only read.
    { work_type::STOPS_WHEN_ALL_MARKED } -> std::convertible_to<bool>;
    work.start_worker(own);
    { own.known_marks + 0 } -> std::same_as<std::uint8_t*>;
    { work.scan_chunk(own, search, sequence, chunk, shared) } -> std::same_as<bool>;
};

template <typename work_type>
struct scan_worker {
    search_storage search;
    automaton_user user;
    typename work_type::worker_state own;
};

template <typename work_type>
struct driven_scan {
    work_type* work;
    spare_memory_test_seam* memory_seam;
    shared_automata shared;
    heap_value<scan_worker<work_type>> workers[MAX_CHUNK_WORKERS];
};

// A worker's search and state, or empty when the memory is not to be had.
template <typename work_type>
heap_value<scan_worker<work_type>> make_scan_worker(work_type& work, spare_memory_test_seam* seam) {
    heap_value<scan_worker<work_type>> made = try_allocate_value<scan_worker<work_type>>(seam);
    if (!made) return made;
    made->search = try_allocate_zeroed_value<name_search>(seam);
    if (!made->search) return heap_value<scan_worker<work_type>>();
    work.start_worker(made->own);
    return made;
}

// Made by the worker's own thread, which alone touches its entry, before it
// takes any chunk; the reading thread's is made before the reading starts.
template <typename work_type>
bool start_driven_worker(void* context, std::size_t worker) {
    auto& scan = *static_cast<driven_scan<work_type>*>(context);
    MURV_ASSERT(worker < MAX_CHUNK_WORKERS);
    if (!scan.workers[worker]) scan.workers[worker] = make_scan_worker(*scan.work, scan.memory_seam);
    return static_cast<bool>(scan.workers[worker]);
}

template <typename work_type>
void scan_driven_chunk(void* context, std::size_t worker, std::uint64_t sequence, const piece_span& chunk) {
    auto& scan = *static_cast<driven_scan<work_type>*>(context);
    MURV_ASSERT(worker < MAX_CHUNK_WORKERS && scan.workers[worker]);
    scan_worker<work_type>& own = *scan.workers[worker];
    catch_up(scan.shared, own.user, own.own.known_marks, *own.search);
    if (scan.work->scan_chunk(own.own, *own.search, sequence, chunk, scan.shared)) shed_marked_names(scan.shared);
}

template <typename work_type>
bool driven_scan_all_marked(void* context) {
    return static_cast<driven_scan<work_type>*>(context)->shared.all_marked.load(std::memory_order_acquire);
}

// How a driven scan ended, and the system's error of a failed read (0 if it
// gave none). When the memory of the scan on workers was not to be had, not
// even for the reading thread's own search, nothing was read and `started`
// is false: the caller scans on one thread instead.
struct driven_outcome {
    reading_outcome outcome;
    int error_number;
    bool started;
};

// Reads the open file `input` by `plan`, every chunk scanned by `work`: a
// file past the threshold that can be read at offsets by the workers
// themselves, each its own ranges; any other through one reading thread
// that hands the chunks out.
driven_outcome read_chunks_on_workers(file_id input, const chunk_plan& plan, const chunk_work& work);

// Scans the file `input` (open, at its start; named `input_name`) by `plan`
// on its workers, with `work`, starting with `first` (built by `build` over
// `names` before any name was marked; the names' own flags stay as they are
// while the workers scan). `reader_buffer`, READ_BUFFER_SIZE bytes that no
// one else uses meanwhile, serves as the first chunk's buffer when the
// chunks fit it. `merge(needed)` is given the names handed in (MAX_NAMES
// flags), once every worker is done; not called when the scan never started.
template <chunk_scan_work work_type, typename merge_type>
driven_outcome scan_on_workers(work_type& work, const name_table& names, const automaton_options& build,
                               const name_automaton& first, file_id input, const char* input_name,
                               const scan_plan& plan, char* reader_buffer, merge_type&& merge) {
    scan_plan for_file = plan_for_file(plan, input_name);
    heap_value<driven_scan<work_type>> scan = try_allocate_value<driven_scan<work_type>>(plan.memory_seam);
    if (!scan) return driven_outcome{reading_outcome::whole_file, 0, false};
    scan->work = &work;
    scan->memory_seam = plan.memory_seam;
    // The reading thread scans whatever no other worker can: its search is
    // the least the scan needs, made before anything is read.
    scan->workers[0] = make_scan_worker(work, plan.memory_seam);
    if (!scan->workers[0]) return driven_outcome{reading_outcome::whole_file, 0, false};
    start_shared_automata(scan->shared, names, build, first, plan.memory_seam);
    // The reader's buffer holds any chunk up to its size, and spares the
    // reading a buffer of its own.
    char* lent = for_file.chunk_size <= READ_BUFFER_SIZE ? reader_buffer : nullptr;
    std::size_t workers = for_file.workers < MAX_CHUNK_WORKERS ? for_file.workers : MAX_CHUNK_WORKERS;
    chunk_work chunk_scan{scan.get(), scan_driven_chunk<work_type>,
                          work_type::STOPS_WHEN_ALL_MARKED ? driven_scan_all_marked<work_type> : never_all_found,
                          start_driven_worker<work_type>};
    chunk_plan chunking{workers, for_file.chunk_size, for_file.threshold, lent, 0, plan.memory_seam};
    driven_outcome driven = read_chunks_on_workers(input, chunking, chunk_scan);
    MURV_ASSERT(!scan->shared.all_marked.load(std::memory_order_relaxed) || scan->shared.names_left == 0);
    merge(static_cast<const std::uint8_t*>(scan->shared.needed));
    end_shared_automata(scan->shared);
    return driven;
}

// For a work that takes in its chunks' findings in the input's order: each
// chunk waits for its turn, which comes once every chunk before it is taken
// in; each of those has been taken by a worker already (chunks are taken in
// the order they were read), and the earliest of them waits for none.
struct chunk_turns {
    monitor guard;
    std::uint64_t next;
};

inline void start_chunk_turns(chunk_turns& turns) {
    start_monitor(turns.guard);
    turns.next = 0;
}
inline void end_chunk_turns(chunk_turns& turns) { end_monitor(turns.guard); }

// Runs `take()` in the chunk's turn, under the turns' monitor, and returns
// what it returns.
template <typename take_type>
auto in_turn(chunk_turns& turns, std::uint64_t sequence, take_type&& take) {
    enter_monitor(turns.guard);
    while (turns.next != sequence) wait_in_monitor(turns.guard);
    auto taken = take();
    ++turns.next;
    wake_monitor_waiters(turns.guard);
    leave_monitor(turns.guard);
    return taken;
}

// Runs `look()` under the turns' monitor: for what the chunks taken in so
// far tell, which a chunk's scan begins with.
template <typename look_type>
void between_turns(chunk_turns& turns, look_type&& look) {
    enter_monitor(turns.guard);
    look();
    leave_monitor(turns.guard);
}

// murv's phase 2 on the plan's workers: scans the open file `input` with
// `automaton` (the caller's, built by `build` over `table` before any name
// was marked) and marks in `table` every name the input refers to, as the
// scan on one thread would, or, not started, reads nothing and marks none.
// `reader_buffer` as above.
driven_outcome scan_chunks_on_workers(name_table& table, const name_automaton& automaton,
                                      const automaton_options& build, file_id input, const char* input_name,
                                      const scan_plan& plan, char* reader_buffer);
