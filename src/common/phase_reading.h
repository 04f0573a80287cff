// The frame of phases 1 and 2, which each read one file from its first
// piece to its last: open it, let the phase read it, close it, and report
// what failed.
#pragma once

#include "common/phase.h"
#include "common/piece_reader.h"

// How a phase's reading of its file ended.
enum class reading_outcome {
    whole_file,   // every piece was read
    read_failed,  // a read failed part-way
    stopped,      // the phase stopped early, and has said why
};

// Opens `file_name` for reading, hands it to `read` through `reader`, and
// closes it. A file that cannot be opened is reported with report_open_error,
// a failed read with report_read_error. Returns PHASE_DONE only when `read`
// went through the whole file.
phase_result read_for_phase(const char* file_name, piece_reader& reader,
                            reading_outcome (*read)(piece_reader& reader, const char* file_name));
