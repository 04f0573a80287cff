#include "scan/chunk_workers.h"

#include <algorithm>
#include <cstdlib>

#include "common/assertions.h"
#include "common/platform.h"

namespace {

// A chunk read into a buffer of the pipeline.
struct chunk {
    char* buffer;
    std::size_t size;
    std::uint64_t sequence;
};

// At the fewest, one buffer for each thread that scans and one to read into.
constexpr std::size_t MAX_CHUNK_BUFFERS = 2 * MAX_CHUNK_WORKERS + 1;

std::size_t buffer_limit_of(const chunk_plan& plan) { return std::max(plan.buffers, plan.workers + 1); }

struct pipeline;

// What a worker thread is started with.
struct worker_start {
    pipeline* line;
    std::size_t worker;
};

// What the reading thread and the workers share, under `guard`: the buffers
// free to be read into, the chunks read and not yet taken by a worker (a
// ring), and whether the reading has ended.
struct pipeline {
    const chunk_plan* plan;
    const chunk_work* work;
    monitor guard;
    char* buffers[MAX_CHUNK_BUFFERS];  // every buffer made so far
    std::size_t buffer_count;
    std::size_t buffer_limit;  // lowered when the system has no more memory
    char* free_buffers[MAX_CHUNK_BUFFERS];
    std::size_t free_count;
    chunk ready[MAX_CHUNK_BUFFERS];
    std::size_t ready_first;
    std::size_t ready_count;
    std::size_t idle_workers;  // waiting for a chunk
    bool reading_done;
    bool worker_refused;  // a worker could not start: no more are started
    // The reading thread's own: the threads started, and whether the system
    // refused one (no more are tried then).
    thread_handle threads[MAX_CHUNK_WORKERS];
    worker_start starts[MAX_CHUNK_WORKERS];
    thread_task tasks[MAX_CHUNK_WORKERS];
    std::size_t thread_count;
    bool threads_refused;
};

void scan_chunk(pipeline& line, std::size_t worker, const chunk& taken) {
    if (line.work->all_found(line.work->context)) return;
    line.work->scan(line.work->context, worker, taken.sequence, piece_span{taken.buffer, taken.size});
}

chunk take_ready(pipeline& line) {
    MURV_ASSERT(line.ready_count > 0);
    chunk taken = line.ready[line.ready_first];
    line.ready_first = (line.ready_first + 1) % MAX_CHUNK_BUFFERS;
    --line.ready_count;
    return taken;
}

void give_back(pipeline& line, char* buffer) {
    enter_monitor(line.guard);
    // Every buffer is either free, being read into, waiting or being
    // scanned: never free twice.
    MURV_ASSERT(buffer != nullptr && line.free_count < line.buffer_count);
    line.free_buffers[line.free_count++] = buffer;
    wake_monitor_waiters(line.guard);
    leave_monitor(line.guard);
}

// A worker's life: takes chunks as they come until the reading has ended
// and none is left. The reading thread needs no start: it is the run's last
// resort, and scans whatever the workers leave.
void work_on_chunks(pipeline& line, std::size_t worker) {
    if (worker != 0 && line.work->start_worker != nullptr && !line.work->start_worker(line.work->context, worker)) {
        enter_monitor(line.guard);
        line.worker_refused = true;
        wake_monitor_waiters(line.guard);
        leave_monitor(line.guard);
        return;
    }
    for (;;) {
        enter_monitor(line.guard);
        ++line.idle_workers;
        while (line.ready_count == 0 && !line.reading_done) wait_in_monitor(line.guard);
        --line.idle_workers;
        if (line.ready_count == 0) {
            leave_monitor(line.guard);
            return;
        }
        chunk taken = take_ready(line);
        leave_monitor(line.guard);
        scan_chunk(line, worker, taken);
        give_back(line, taken.buffer);
    }
}

void run_worker(void* argument) {
    auto* start = static_cast<worker_start*>(argument);
    work_on_chunks(*start->line, start->worker);
}

// A buffer for the reading thread to read into: a free one, a new one while
// the limit allows, or else the buffer of a chunk that no worker has taken
// yet, which the reading thread then scans itself. Waits only while every
// buffer is being scanned.
char* buffer_to_read_into(pipeline& line) {
    enter_monitor(line.guard);
    for (;;) {
        if (line.free_count > 0) {
            char* buffer = line.free_buffers[--line.free_count];
            leave_monitor(line.guard);
            return buffer;
        }
        if (line.buffer_count < line.buffer_limit) {
            MURV_ASSERT(line.buffer_count < MAX_CHUNK_BUFFERS);
            if (line.buffer_count == 0 && line.plan->lent_buffer != nullptr) {
                line.buffers[line.buffer_count++] = line.plan->lent_buffer;
                leave_monitor(line.guard);
                return line.plan->lent_buffer;
            }
            auto* made = static_cast<char*>(try_allocate(line.plan->chunk_size, line.plan->memory_seam));
            if (made == nullptr && line.buffer_count == 0) out_of_memory(line.plan->chunk_size);
            if (made != nullptr) {
                line.buffers[line.buffer_count++] = made;
                leave_monitor(line.guard);
                return made;
            }
            line.buffer_limit = line.buffer_count;
        }
        if (line.ready_count > 0) {
            chunk taken = take_ready(line);
            leave_monitor(line.guard);
            scan_chunk(line, 0, taken);
            return taken.buffer;
        }
        wait_in_monitor(line.guard);
    }
}

bool chunks_wait(pipeline& line) {
    enter_monitor(line.guard);
    bool waiting = line.ready_count > 0;
    leave_monitor(line.guard);
    return waiting;
}

// Queues a chunk; says whether the scanning falls behind the reading: more
// chunks wait than the idle workers and the one being read can take.
bool hand_to_workers(pipeline& line, const chunk& read) {
    enter_monitor(line.guard);
    MURV_ASSERT(line.ready_count < MAX_CHUNK_BUFFERS);
    line.ready[(line.ready_first + line.ready_count) % MAX_CHUNK_BUFFERS] = read;
    ++line.ready_count;
    bool behind = line.ready_count > line.idle_workers + 1 && !line.worker_refused;
    wake_monitor_waiters(line.guard);
    leave_monitor(line.guard);
    return behind;
}

// Starts one more worker, up to the plan's number (the reading thread is
// one). A thread the system refuses is no failure: the threads started, the
// reading one at least, do the work.
void start_worker(pipeline& line) {
    if (line.threads_refused || line.thread_count + 1 >= line.plan->workers) return;
    std::size_t index = line.thread_count;
    MURV_ASSERT(index < MAX_CHUNK_WORKERS);
    line.starts[index] = worker_start{&line, index + 1};
    line.tasks[index] = thread_task{run_worker, &line.starts[index]};
    if (refused_by_test_seam(line.plan->memory_seam) || !start_thread(line.threads[index], line.tasks[index])) {
        line.threads_refused = true;
        return;
    }
    ++line.thread_count;
}

void end_reading(pipeline& line) {
    enter_monitor(line.guard);
    line.reading_done = true;
    wake_monitor_waiters(line.guard);
    leave_monitor(line.guard);
    work_on_chunks(line, 0);
    for (std::size_t i = 0; i < line.thread_count; ++i) join_thread(line.threads[i]);
    // Every chunk was scanned and every buffer given back.
    MURV_ASSERT(line.ready_count == 0 && line.idle_workers == 0 && line.free_count == line.buffer_count);
    for (std::size_t i = 0; i < line.buffer_count; ++i)
        if (line.buffers[i] != line.plan->lent_buffer) std::free(line.buffers[i]);
}

}  // namespace

reading_outcome scan_in_chunks(chunk_reader& reader, const chunk_plan& plan, const chunk_work& work) {
    MURV_ASSERT(plan.workers >= 1 && plan.workers <= MAX_CHUNK_WORKERS && plan.chunk_size >= CHUNK_BUFFER_MIN_SIZE &&
                plan.buffers <= 2 * plan.workers + 1);
    // Some kilobytes: the reading thread's own.
    pipeline line{};
    line.plan = &plan;
    line.work = &work;
    line.buffer_limit = buffer_limit_of(plan);
    start_monitor(line.guard);
    std::size_t bytes_read = 0;
    std::uint64_t chunks_read = 0;
    piece_status status = piece_status::failed;
    for (;;) {
        char* buffer = buffer_to_read_into(line);
        piece_span read{};
        status = next_chunk(reader, buffer, plan.chunk_size, read);
        MURV_ASSERT(status != piece_status::piece || (read.bytes == buffer && read.size <= plan.chunk_size));
        if (status != piece_status::piece || work.all_found(work.context)) {
            give_back(line, buffer);
            if (status != piece_status::piece) break;
            continue;
        }
        // Up to the threshold the reading thread scans each chunk itself, in
        // the buffer it was just read into, while the bytes are at hand; the
        // last chunk too, unless earlier ones still wait for a worker, which
        // are taken first, so that chunks are taken in the file's order.
        if (bytes_read < plan.threshold || (reader.at_end && !chunks_wait(line))) {
            bytes_read += read.size;
            scan_chunk(line, 0, chunk{buffer, read.size, chunks_read++});
            give_back(line, buffer);
            continue;
        }
        bool behind = hand_to_workers(line, chunk{buffer, read.size, chunks_read++});
        bytes_read += read.size;
        // Workers start one at a time, as chunks come faster than the
        // workers so far take them: a scan that keeps up with the reading
        // gets few threads, and so few buffers.
        if (behind) start_worker(line);
    }
    end_reading(line);
    end_monitor(line.guard);
    return status == piece_status::end ? reading_outcome::whole_file : reading_outcome::read_failed;
}
