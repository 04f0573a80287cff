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

// What a range leaves to the one after it, handed over once it is read.
struct chunk_edge {
    monitor guard;
    // Under the guard: handed over by the range numbered `range`, and not
    // yet taken by the next one.
    bool handed;
    std::uint64_t range;
    bool text_ended;              // the text ended in that range or before it
    std::uint64_t chunks_before;  // the chunks scanned before the next range's
    std::size_t carried_size;     // the start of a piece its text holds only in part
    char carried[PIECE_MAX_SIZE];
};

// The worker of a range waits on the edge of the range before; with one
// edge more than there are workers, the edge it waits on is never the one
// another worker waits on (each worker holds one range, and a range takes
// its edge before the range after it can hand one over), so a hand-over
// wakes the one worker it is for.
constexpr std::size_t EDGE_COUNT = MAX_CHUNK_WORKERS + 1;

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
    // The range whose text ended the file's, once it is read: no range is
    // taken after that, and one taken already past it reads nothing.
    std::atomic<std::uint64_t> ended_range;
    // How it ended, set by that range's worker, read once every worker has
    // been joined.
    bool failed;
    int error_number;
    chunk_edge edges[EDGE_COUNT];
    thread_handle threads[MAX_CHUNK_WORKERS];
    offset_worker_start starts[MAX_CHUNK_WORKERS];
    thread_task tasks[MAX_CHUNK_WORKERS];
    std::size_t thread_count;
};

// What the range before this one left, as seen by the range numbered
// `range`: the carried part goes in front of `text`.
struct edge_taken {
    bool text_ended;
    std::uint64_t chunks_before;
    std::size_t carried_size;
};

edge_taken take_edge(offset_reading& reading, std::uint64_t range, char* text) {
    if (range == 0) return edge_taken{false, 0, 0};
    chunk_edge& edge = reading.edges[(range - 1) % EDGE_COUNT];
    enter_monitor(edge.guard);
    while (!edge.handed || edge.range != range - 1) wait_in_monitor(edge.guard);
    edge_taken taken{edge.text_ended, edge.chunks_before, edge.carried_size};
    std::memcpy(text - edge.carried_size, edge.carried, edge.carried_size);
    edge.handed = false;
    leave_monitor(edge.guard);
    return taken;
}

void hand_over_edge(offset_reading& reading, std::uint64_t range, bool text_ended, std::uint64_t chunks_before,
                    const char* carried, std::size_t carried_size) {
    MURV_ASSERT(carried_size < PIECE_MAX_SIZE);
    chunk_edge& edge = reading.edges[range % EDGE_COUNT];
    enter_monitor(edge.guard);
    // The range that last handed this edge over was taken in before this
    // one could take its own.
    MURV_ASSERT(!edge.handed);
    edge.handed = true;
    edge.range = range;
    edge.text_ended = text_ended;
    edge.chunks_before = chunks_before;
    edge.carried_size = carried_size;
    std::memcpy(edge.carried, carried, carried_size);
    wake_monitor_waiters(edge.guard);
    leave_monitor(edge.guard);
}

// Reads the range numbered `range` into `buffer` (a chunk's size), hands
// its edge over, and has its chunk scanned.
void do_range(offset_reading& reading, std::size_t worker, char* buffer, std::uint64_t range) {
    char* text = buffer + PIECE_MAX_SIZE;
    range_read got{0, 0, false, false};
    int error_number = 0;
    // Past the range that ended the text there is nothing to read: the
    // edges say so from range to range.
    if (range <= reading.ended_range.load(std::memory_order_acquire)) {
        errno = 0;
        got = read_stream_at(reading.file, text, reading.range_size, range * reading.range_size);
        error_number = errno;
    }
    edge_taken before = take_edge(reading, range, text);
    if (before.text_ended) {
        hand_over_edge(reading, range, true, before.chunks_before, nullptr, 0);
        return;
    }
    piece_span all{text - before.carried_size, before.carried_size + got.text};
    bool ends_here = got.text_ended || got.failed || got.raw < reading.range_size;
    // At the end of the text everything left is whole pieces; before it,
    // and after a failed read, the chunk ends where its last piece begins.
    std::size_t whole = ends_here && !got.failed ? all.size : piece_start_at(all, 0, all.size);
    std::uint64_t chunk_number = before.chunks_before;
    std::size_t carried = ends_here ? 0 : all.size - whole;
    hand_over_edge(reading, range, ends_here, chunk_number + (whole > 0 ? 1 : 0), all.bytes + whole, carried);
    if (ends_here) {
        reading.failed = got.failed;
        reading.error_number = got.failed ? error_number : 0;
        reading.ended_range.store(range, std::memory_order_release);
    }
    const chunk_work& work = *reading.work;
    if (whole == 0 || work.all_found(work.context)) return;
    bool scanned = work.scan(work.context, worker, chunk_number, piece_span{all.bytes, whole});
    MURV_ASSERT(scanned);
}

void work_at_offsets(offset_reading& reading, std::size_t worker, char* buffer) {
    while (reading.ended_range.load(std::memory_order_acquire) == NO_RANGE)
        do_range(reading, worker, buffer, reading.next_range.fetch_add(1, std::memory_order_relaxed));
}

// A worker's thread: what it needs comes before it takes any range, and a
// worker that cannot have it takes none.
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

// Starts the plan's other workers; a thread the system refuses ends the
// starting, and those started do the work.
void start_offset_workers(offset_reading& reading) {
    for (std::size_t worker = 1; worker < reading.plan->workers; ++worker) {
        std::size_t index = reading.thread_count;
        reading.starts[index] = offset_worker_start{&reading, worker};
        reading.tasks[index] = thread_task{run_offset_worker, &reading.starts[index]};
        if (refused_by_test_seam(reading.plan->memory_seam) ||
            !start_thread(reading.threads[index], reading.tasks[index]))
            return;
        ++reading.thread_count;
    }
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
    reading->thread_count = 0;
    for (chunk_edge& edge : reading->edges) {
        start_monitor(edge.guard);
        edge.handed = false;
    }
    start_offset_workers(*reading);
    work_at_offsets(*reading, 0, buffer);
    for (std::size_t i = 0; i < reading->thread_count; ++i) join_thread(reading->threads[i]);
    for (chunk_edge& edge : reading->edges) end_monitor(edge.guard);
    if (buffer != plan.lent_buffer) std::free(buffer);
    return offset_outcome{true, reading->failed ? reading_outcome::read_failed : reading_outcome::whole_file,
                          reading->error_number};
}
