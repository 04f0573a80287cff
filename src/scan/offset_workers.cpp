#include "scan/offset_workers.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/assertions.h"
#include "common/file_access.h"
#include "common/heap_values.h"
#include "common/pieces.h"

namespace {

// What a range's reading leaves, in a slot of a ring, for the range after
// it and for the count of what came before. A slot goes through its
// states under its guard: handed in by its range's worker once read; then
// settled, once every range before it is, by whichever worker settles
// ranges then (see settle_ranges); then taken by the next range's worker;
// and only then handed in again, by the range EDGE_COUNT ranges on.
struct chunk_edge {
    monitor guard;
    std::uint64_t range;  // the range that handed the slot in
    bool handed;
    bool settled;
    bool taken;
    // Handed in: whether the range's text ended the file's (at its end, a
    // Ctrl-Z, a failed read), whether its chunk holds any piece, and the
    // start of a piece its text holds only in part, for the next chunk.
    bool ends;
    bool holds_pieces;
    std::size_t carried_size;
    char carried[PIECE_MAX_SIZE];
    // Settled: whether the text ended in this range or before it, and how
    // many chunks come before the next range's.
    bool ended_through;
    std::uint64_t chunks_through;
};

// Each worker holds one range at a time, so with twice as many slots as
// workers a range finds its slot not yet taken only when the worker of the
// range after the slot's last one has been slow to come to it.
constexpr std::size_t EDGE_COUNT = 2 * MAX_CHUNK_WORKERS;

constexpr std::uint64_t NO_RANGE = ~std::uint64_t{0};

struct offset_reading;

struct offset_worker_start {
    offset_reading* reading;
    std::size_t worker;
};

struct offset_reading {
    const chunk_plan* plan;
    const chunk_work* work;
    file_id file;
    std::size_t range_size;  // the chunk's buffer less room for a carried part
    std::atomic<std::uint64_t> next_range;
    // The range whose text ended the file's, once it is settled: no range
    // is taken after that, and one taken already past it reads nothing.
    std::atomic<std::uint64_t> ended_range;
    // How it ended, set by that range's worker, read once every worker has
    // been joined.
    bool failed;
    int error_number;
    // Under `settling` (a lock only: no one waits in it): the first range
    // not yet settled, whether the text ended before it, and the chunks
    // before it.
    monitor settling;
    std::uint64_t unsettled;
    bool ended_before;
    std::uint64_t chunks_before;
    chunk_edge edges[EDGE_COUNT];
    // Indexed by worker (0 is the calling thread's, unused). Worker i
    // starts workers 2i + 1 and 2i + 2; whether it did is its own to write,
    // read once it has been joined.
    thread_handle threads[MAX_CHUNK_WORKERS];
    offset_worker_start starts[MAX_CHUNK_WORKERS];
    thread_task tasks[MAX_CHUNK_WORKERS];
    bool started[MAX_CHUNK_WORKERS];
};

// Settles every range handed in whose ranges before are all settled, and
// wakes the worker of the range after each: that one waits on it alone.
void settle_ranges(offset_reading& reading) {
    enter_monitor(reading.settling);
    for (;;) {
        chunk_edge& edge = reading.edges[reading.unsettled % EDGE_COUNT];
        enter_monitor(edge.guard);
        if (!edge.handed || edge.settled || edge.range != reading.unsettled) {
            leave_monitor(edge.guard);
            break;
        }
        bool live = !reading.ended_before;
        if (live && edge.ends) reading.ended_range.store(reading.unsettled, std::memory_order_release);
        reading.chunks_before += live && edge.holds_pieces ? 1 : 0;
        reading.ended_before = reading.ended_before || edge.ends;
        edge.ended_through = reading.ended_before;
        edge.chunks_through = reading.chunks_before;
        edge.settled = true;
        wake_monitor_waiters(edge.guard);
        leave_monitor(edge.guard);
        ++reading.unsettled;
    }
    leave_monitor(reading.settling);
}

void hand_in(offset_reading& reading, std::uint64_t range, bool ends, bool holds_pieces, const char* carried,
             std::size_t carried_size) {
    MURV_ASSERT(carried_size < PIECE_MAX_SIZE);
    chunk_edge& edge = reading.edges[range % EDGE_COUNT];
    enter_monitor(edge.guard);
    // Its last range's successor may not have taken it yet.
    while (!edge.taken) wait_in_monitor(edge.guard);
    edge.range = range;
    edge.handed = true;
    edge.settled = false;
    edge.taken = false;
    edge.ends = ends;
    edge.holds_pieces = holds_pieces;
    edge.carried_size = carried_size;
    std::memcpy(edge.carried, carried, carried_size);
    leave_monitor(edge.guard);
    settle_ranges(reading);
}

// What a range learns from the one before it, once that one is settled:
// whether the text ended before it, its chunk's number, and the part of a
// piece carried over, put in front of `text`.
struct edge_taken {
    bool text_ended;
    std::uint64_t chunk_number;
    std::size_t carried_size;
};

edge_taken take_edge(offset_reading& reading, std::uint64_t range, char* text) {
    if (range == 0) return edge_taken{false, 0, 0};
    chunk_edge& edge = reading.edges[(range - 1) % EDGE_COUNT];
    enter_monitor(edge.guard);
    while (!edge.handed || !edge.settled || edge.range != range - 1) wait_in_monitor(edge.guard);
    edge_taken taken{edge.ended_through, edge.chunks_through, edge.carried_size};
    std::memcpy(text - edge.carried_size, edge.carried, edge.carried_size);
    edge.handed = false;
    edge.taken = true;
    // The range EDGE_COUNT on may be waiting to hand it in.
    wake_monitor_waiters(edge.guard);
    leave_monitor(edge.guard);
    return taken;
}

// Reads the range numbered `range` into `buffer` (a chunk's size), hands
// it in and has its chunk scanned. A range whose text holds a newline, as
// nearly every one does, knows where its last piece begins by itself, and
// hands in before it looks at the range before: the workers then wait for
// each other only where one range's reading is still going on when the
// next one's is done, or where a line runs through a whole range.
void do_range(offset_reading& reading, std::size_t worker, char* buffer, std::uint64_t range) {
    char* text = buffer + PIECE_MAX_SIZE;
    range_read got{0, 0, false, false};
    int error_number = 0;
    // Past the range that ended the text there is nothing to read.
    if (range <= reading.ended_range.load(std::memory_order_acquire)) {
        errno = 0;
        got = read_stream_at(reading.file, text, reading.range_size, range * reading.range_size);
        error_number = errno;
    }
    bool ends = got.text_ended || got.failed || got.raw < reading.range_size;
    const char* newline = find_last_byte(text, '\n', got.text);
    // Where the text's last piece begins, when its own bytes tell.
    std::size_t own_cut = 0;
    bool cut_known = ends || newline != nullptr;
    if (!ends && newline != nullptr) own_cut = piece_start_at(piece_span{text, got.text}, 0, got.text);
    if (cut_known) hand_in(reading, range, ends, true, text + own_cut, ends ? 0 : got.text - own_cut);
    edge_taken before = take_edge(reading, range, text);
    piece_span all{text - before.carried_size, before.carried_size + got.text};
    std::size_t whole = 0;
    if (ends)
        // At the end of the text everything left is whole pieces; after a
        // failed read, those before where the last piece begins.
        whole = got.failed ? piece_start_at(all, 0, all.size) : all.size;
    else if (cut_known)
        whole = before.carried_size + own_cut;
    else
        whole = piece_start_at(all, 0, all.size);
    if (!cut_known) hand_in(reading, range, false, whole > 0, all.bytes + whole, all.size - whole);
    if (before.text_ended) return;
    if (ends) {
        reading.failed = got.failed;
        reading.error_number = got.failed ? error_number : 0;
    }
    const chunk_work& work = *reading.work;
    if (whole == 0 || work.all_found(work.context)) return;
    work.scan(work.context, worker, before.chunk_number, piece_span{all.bytes, whole});
}

void run_offset_worker(void* argument);

// Starts the worker's two workers of the plan's, when they are in it; a
// thread the system refuses is no failure: the workers started do the work.
void start_next_workers(offset_reading& reading, std::size_t worker) {
    for (std::size_t next = 2 * worker + 1; next <= 2 * worker + 2 && next < reading.plan->workers; ++next) {
        reading.starts[next] = offset_worker_start{&reading, next};
        reading.tasks[next] = thread_task{run_offset_worker, &reading.starts[next]};
        reading.started[next] = !refused_by_test_seam(reading.plan->memory_seam) &&
                                start_thread(reading.threads[next], reading.tasks[next]);
    }
}

// Workers start as the scan shows it needs them: each, once it has done its
// first range, starts two more, unless the text has ended or nothing is
// left to look for. So a file whose names are all found in its first chunk
// is read on, for a late read error, by the calling thread alone, and a
// whole plan of workers runs after a few chunks.
void work_at_offsets(offset_reading& reading, std::size_t worker, char* buffer) {
    bool first = true;
    while (reading.ended_range.load(std::memory_order_acquire) == NO_RANGE) {
        do_range(reading, worker, buffer, reading.next_range.fetch_add(1, std::memory_order_relaxed));
        if (first && reading.ended_range.load(std::memory_order_acquire) == NO_RANGE &&
            !reading.work->all_found(reading.work->context))
            start_next_workers(reading, worker);
        first = false;
    }
}

// A worker's thread: what it needs comes before it takes any range, and a
// worker that cannot have it takes none (nor starts any).
void run_offset_worker(void* argument) {
    auto* start = static_cast<offset_worker_start*>(argument);
    offset_reading& reading = *start->reading;
    const chunk_work& work = *reading.work;
    if (work.start_worker != nullptr && !work.start_worker(work.context, start->worker)) return;
    auto* buffer = static_cast<char*>(try_allocate(reading.plan->chunk_size, reading.plan->memory_seam));
    if (buffer == nullptr) return;
    work_at_offsets(reading, start->worker, buffer);
    std::free(buffer);
}

}  // namespace

offset_outcome scan_at_offsets(file_id file, const chunk_plan& plan, const chunk_work& work) {
    MURV_ASSERT(plan.workers >= 1 && plan.workers <= MAX_CHUNK_WORKERS && plan.chunk_size >= CHUNK_BUFFER_MIN_SIZE);
    heap_value<offset_reading> reading = try_allocate_value<offset_reading>(plan.memory_seam);
    if (!reading) return offset_outcome{false, reading_outcome::whole_file, 0};
    char* buffer = plan.lent_buffer;
    if (buffer == nullptr) buffer = static_cast<char*>(try_allocate(plan.chunk_size, plan.memory_seam));
    if (buffer == nullptr) return offset_outcome{false, reading_outcome::whole_file, 0};
    reading->plan = &plan;
    reading->work = &work;
    reading->file = file;
    reading->range_size = plan.chunk_size - PIECE_MAX_SIZE;
    reading->next_range.store(0, std::memory_order_relaxed);
    reading->ended_range.store(NO_RANGE, std::memory_order_relaxed);
    reading->failed = false;
    reading->error_number = 0;
    reading->unsettled = 0;
    reading->ended_before = false;
    reading->chunks_before = 0;
    start_monitor(reading->settling);
    for (bool& started : reading->started) started = false;
    for (chunk_edge& edge : reading->edges) {
        start_monitor(edge.guard);
        edge.handed = false;
        edge.taken = true;
    }
    work_at_offsets(*reading, 0, buffer);
    // A worker is joined before those it started are looked at.
    for (std::size_t worker = 1; worker < plan.workers; ++worker)
        if (reading->started[worker]) join_thread(reading->threads[worker]);
    for (chunk_edge& edge : reading->edges) end_monitor(edge.guard);
    end_monitor(reading->settling);
    if (buffer != plan.lent_buffer) std::free(buffer);
    return offset_outcome{true, reading->failed ? reading_outcome::read_failed : reading_outcome::whole_file,
                          reading->error_number};
}
