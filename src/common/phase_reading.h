// The frame of phases 1 and 2, which each read one file from its first
// piece to its last: open it, let the phase read it, close it, and report
// what failed.
#pragma once

#include "common/phase.h"
#include "common/piece_reader.h"
#include "common/run_io.h"

// How a phase's reading of its file ended.
enum class reading_outcome {
    whole_file,   // every piece was read
    read_failed,  // a read failed part-way
    stopped,      // the phase stopped early, and has said why
};

// Opens `file_name` for reading through the run's files and starts `reader`
// on it; a file that cannot be opened is reported with report_open_error,
// and false returned.
bool open_for_phase(const run_io& io, const char* file_name, piece_reader& reader);

// Closes the reader's file and reports a failed read with
// report_read_error. Returns PHASE_DONE only for a whole file.
phase_result close_for_phase(const run_io& io, const char* file_name, const piece_reader& reader,
                             reading_outcome outcome);

// Opens `file_name`, hands `reader` on it to `read` (a callable taking the
// reader and returning a reading_outcome), and closes it.
template <class read_file>
phase_result read_for_phase(const run_io& io, const char* file_name, piece_reader& reader, read_file read) {
    if (!open_for_phase(io, file_name, reader)) return PHASE_FAILED;
    return close_for_phase(io, file_name, reader, read(reader));
}
