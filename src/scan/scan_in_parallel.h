// Phase 2 over many processors: the input read in chunks of whole pieces,
// each chunk scanned by one of several workers, each with a search of its
// own over automata they share (shared_automata.h): a name that any worker
// has marked is passed over by the others from their next chunk on, the
// automaton is built anew without the marked names as on one thread, and
// once every name is marked the rest of the input is only read.
#pragma once

#include <cstddef>

#include "common/chunk_reader.h"
#include "common/phase_reading.h"
#include "library/name_table.h"
#include "scan/chunk_workers.h"
#include "scan/name_automaton.h"

constexpr std::size_t MEGABYTE = std::size_t{1} << 20;
// Below this phase 2 starts no thread: see scan_plan::threshold.
constexpr std::size_t PARALLEL_SCAN_THRESHOLD = 8 * MEGABYTE;

// How phase 2 shares its work out.
struct scan_plan {
    // Threads that scan: with 1, the one thread reads and scans the input
    // span by span, as a trace build always does.
    std::size_t workers = 1;
    // Bytes of one chunk's buffer; there are about as many buffers as
    // workers.
    std::size_t chunk_size = MEGABYTE;
    // Inputs shorter than this are scanned by one thread even so: starting
    // threads costs more than they save (measured: on inputs of 2 and 4 MB
    // they cost 10-40% more, from 8 MB on about as much as they save, and
    // on 16 MB they save 20-30%).
    std::size_t threshold = PARALLEL_SCAN_THRESHOLD;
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
// reading thread would otherwise scan alone up to the threshold.
scan_plan plan_for_file(const scan_plan& plan, const char* file_name);

// Scans the input that `reader` reads, starting with `automaton` (the
// caller's, kept for as long as the call), built by `build` over `table`
// before any name was marked, and marks in `table` every name the input
// refers to, as the scan on one thread would.
// `lent_buffer`, of plan.chunk_size bytes or nullptr, is lent for the
// chunks (see chunk_plan).
reading_outcome scan_chunks_on_workers(name_table& table, const name_automaton& automaton,
                                       const automaton_options& build, chunk_reader& reader, const scan_plan& plan,
                                       char* lent_buffer);
