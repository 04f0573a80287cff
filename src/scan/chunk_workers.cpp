#include "scan/chunk_workers.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/assertions.h"

namespace {

// One buffer for each thread that scans and one to read into; before the
// threads start, as many as the chunks the threshold takes, and one more.
std::size_t buffer_limit_of(const chunk_plan& plan) {
    std::size_t for_threshold = (plan.threshold + plan.chunk_size - 1) / plan.chunk_size + 1;
    return plan.workers + 1 > for_threshold ? plan.workers + 1 : for_threshold;
}

// A chunk read into a buffer of the pipeline.
struct chunk {
    char* buffer;
    std::size_t size;
};

// What the reading thread and the workers share, under `lock`: the buffers
// free to be read into, the chunks read and not yet taken by a worker, and
// whether the reading has ended.
struct pipeline {
    pipeline(const chunk_plan& chosen_plan, const chunk_work& chosen_work)
        : plan(chosen_plan), work(chosen_work), buffer_limit(buffer_limit_of(chosen_plan)) {}

    const chunk_plan& plan;
    const chunk_work& work;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::unique_ptr<char[]>> buffers;  // every buffer made so far
    std::size_t buffer_limit;                      // lowered when the system has no more memory
    std::vector<char*> free_buffers;
    std::deque<chunk> ready;
    std::size_t idle_workers = 0;  // waiting for a chunk
    bool reading_done = false;
    bool threads_refused = false;  // the reading thread's own: no more are tried
};

void scan_chunk(pipeline& line, std::size_t worker, const chunk& taken) {
    if (line.work.all_found(line.work.context)) return;
    line.work.scan(line.work.context, worker, piece_span{taken.buffer, taken.size});
}

void give_back(pipeline& line, char* buffer) {
    {
        std::lock_guard<std::mutex> held(line.lock);
        line.free_buffers.push_back(buffer);
    }
    line.changed.notify_all();
}

// A worker's life: takes chunks as they come until the reading has ended
// and none is left.
void work_on_chunks(pipeline& line, std::size_t worker) {
    for (;;) {
        chunk taken{};
        {
            std::unique_lock<std::mutex> held(line.lock);
            ++line.idle_workers;
            line.changed.wait(held, [&line] { return !line.ready.empty() || line.reading_done; });
            --line.idle_workers;
            if (line.ready.empty()) return;
            taken = line.ready.front();
            line.ready.pop_front();
        }
        scan_chunk(line, worker, taken);
        give_back(line, taken.buffer);
    }
}

// A buffer for the reading thread to read into: a free one, a new one while
// the limit allows, or else the buffer of a chunk that no worker has taken
// yet, which the reading thread then scans itself. Waits only while every
// buffer is being scanned. nullptr when not even one buffer can be had.
char* buffer_to_read_into(pipeline& line) {
    std::unique_lock<std::mutex> held(line.lock);
    for (;;) {
        if (!line.free_buffers.empty()) {
            char* buffer = line.free_buffers.back();
            line.free_buffers.pop_back();
            return buffer;
        }
        if (line.buffers.size() < line.buffer_limit) {
            std::unique_ptr<char[]> made(new (std::nothrow) char[line.plan.chunk_size]);
            if (made != nullptr) {
                line.buffers.push_back(std::move(made));
                return line.buffers.back().get();
            }
            line.buffer_limit = line.buffers.size();
            if (line.buffers.empty()) return nullptr;
        }
        if (!line.ready.empty()) {
            chunk taken = line.ready.front();
            line.ready.pop_front();
            held.unlock();
            scan_chunk(line, 0, taken);
            return taken.buffer;
        }
        line.changed.wait(held);
    }
}

// Queues a chunk; says whether no worker is waiting for one.
bool hand_to_workers(pipeline& line, const chunk& read) {
    bool none_idle = false;
    {
        std::lock_guard<std::mutex> held(line.lock);
        line.ready.push_back(read);
        none_idle = line.idle_workers == 0;
    }
    line.changed.notify_one();
    return none_idle;
}

// Starts one more worker, up to the plan's number (the reading thread is
// one). A thread the system refuses is no failure: the threads started, the
// reading one at least, do the work.
void start_worker(pipeline& line, std::vector<std::thread>& threads) {
    if (line.threads_refused || threads.size() + 1 >= line.plan.workers) return;
    try {
        threads.emplace_back(work_on_chunks, std::ref(line), threads.size() + 1);
    } catch (const std::system_error&) {
        line.threads_refused = true;
    }
}

void end_reading(pipeline& line, std::vector<std::thread>& threads) {
    {
        std::lock_guard<std::mutex> held(line.lock);
        line.reading_done = true;
    }
    line.changed.notify_all();
    work_on_chunks(line, 0);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

reading_outcome scan_in_chunks(chunk_reader& reader, const chunk_plan& plan, const chunk_work& work) {
    MURV_ASSERT(plan.workers >= 1 && plan.chunk_size >= CHUNK_BUFFER_MIN_SIZE);
    pipeline line(plan, work);
    std::vector<std::thread> threads;
    std::size_t bytes_read = 0;
    piece_status status = piece_status::failed;
    while (char* buffer = buffer_to_read_into(line)) {
        piece_span read{};
        status = next_chunk(reader, buffer, plan.chunk_size, read);
        if (status != piece_status::piece || work.all_found(work.context)) {
            give_back(line, buffer);
            if (status != piece_status::piece) break;
            continue;
        }
        bool none_idle = hand_to_workers(line, chunk{buffer, read.size});
        bytes_read += read.size;
        // Workers start one at a time, as chunks come faster than the
        // workers so far take them: an input a little past the threshold
        // gets few threads.
        if (none_idle && bytes_read >= plan.threshold && !reader.at_end) start_worker(line, threads);
    }
    end_reading(line, threads);
    return status == piece_status::end ? reading_outcome::whole_file : reading_outcome::read_failed;
}
