// Phase 2 on every processor, for an input that cannot be read at offsets
// (offset_workers.h reads the others): one thread reads the input in chunks
// of whole pieces while worker threads scan them, each chunk by one worker.
//
// A chunk begins where a piece begins, and the scan dismisses every name
// that begins in an earlier piece, so a chunk scanned from the automaton's
// start state finds what the whole input scanned in order finds in it. What
// the workers find is only ever added to (a name once needed stays needed),
// so the order in which chunks are done does not matter: the caller merges
// the workers' findings when the reading ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/chunk_reader.h"
#include "common/heap_values.h"
#include "common/phase_reading.h"
#include "common/piece_spans.h"

// The most threads that scan one input.
constexpr std::size_t MAX_CHUNK_WORKERS = 64;

// How the reading is shared out.
struct chunk_plan {
    // Threads that scan, the reading thread included, which scans whenever
    // it has no buffer to read into and once the file is read; 1 to
    // MAX_CHUNK_WORKERS.
    std::size_t workers;
    // The bytes of one chunk's buffer (at least CHUNK_BUFFER_MIN_SIZE).
    std::size_t chunk_size;
    // The reading thread scans the chunks itself, each as it is read, until
    // this many bytes have been read: a shorter file is scanned by it alone,
    // since starting threads costs more than they save. Past it, the chunks
    // go to workers, and one more is started whenever a chunk is read while
    // another still waits for a worker, up to `workers`.
    std::size_t threshold;
    // A buffer of chunk_size bytes that the caller lends for the chunks,
    // taken first, or nullptr: a reader's buffer, already in memory, spares
    // a short input the faults of a fresh one.
    char* lent_buffer;
    // How many chunks may be in memory at once, scanned or waiting, 0 for
    // the fewest: one for each thread and one to read into. When none is
    // free the reading thread scans a waiting chunk itself, and reads
    // nothing meanwhile: a work whose chunks take long to scan keeps more,
    // so that the workers have chunks to take while it does. At most
    // 2 * workers + 1.
    std::size_t buffers;
    // The run's test seam for the memory of buffers and threads beyond the
    // lent buffer (heap_values.h), or nullptr. A buffer or a thread that is
    // not to be had is no failure: the reading goes on with those it has,
    // the reading thread alone at the least. Only a first buffer, when none
    // is lent, must be had.
    spare_memory_test_seam* memory_seam = nullptr;
};

// The scanning, on the worker numbered `worker` (0 is the reading thread,
// 1 to workers - 1 the others), of the chunk numbered `sequence` (the chunks
// handed out are numbered from 0 in the file's order): the same worker never scans two
// chunks at once, so each may keep a search of its own. Chunks are taken in
// the order they were read, so a work whose findings depend on the order can
// merge them by their numbers, each worker waiting for its turn: the chunk
// an earlier one waits for has always been taken already. `all_found` is asked before
// each chunk: once it says yes, the rest of the file is only read, so that a
// late read error is still seen. Both may be called from any worker.
// `scan` scans every chunk it is given: a worker that could not scan has
// already said so through `start_worker`.
struct chunk_work {
    void* context;
    void (*scan)(void* context, std::size_t worker, std::uint64_t sequence, const piece_span& chunk);
    bool (*all_found)(void* context);
    // Gets a worker (not the reading thread) what it needs before it takes
    // any chunk, or says it cannot (the memory it needs is not to be had):
    // that worker then ends holding none, so no chunk ever waits on a worker
    // that is gone, and no more are started. Null: every worker can.
    bool (*start_worker)(void* context, std::size_t worker);
};

// An `all_found` for work that must see every chunk.
inline bool never_all_found(void* /*context*/) { return false; }

// Reads the whole file through `reader` (started on it) by `plan`, having
// every chunk scanned by `work`, and returns once every chunk is done:
// whole_file, or read_failed when a read failed part-way (every whole piece
// before it scanned).
reading_outcome scan_in_chunks(chunk_reader& reader, const chunk_plan& plan, const chunk_work& work);
