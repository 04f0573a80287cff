// Phase 2 on every processor, for a file that can be read at offsets: each
// worker takes the next range of the file and reads it itself, so that the
// reading is shared out as the scanning is and no thread hands buffers to
// the others.
//
// The file is cut into ranges of one size, counted in its own bytes. A
// range's chunk is the text those bytes make (translated, see platform.h),
// with the start of the piece that the range before it ended in put in
// front, and cut where its own last piece begins: the whole pieces, in the
// file's order, that the reading on one thread delivers. What a chunk needs
// of the ranges before it comes from the range just before, once that one
// is read (not scanned): the part of a piece it carries over, whether the
// text has ended (at the file's end, at a Ctrl-Z, at a failed read) and how
// many chunks came before. So each worker waits, if at all, for one read,
// and only the worker of the range before wakes it.
#pragma once

#include "common/phase_reading.h"
#include "common/platform.h"
#include "scan/chunk_workers.h"

struct offset_outcome {
    // False when the memory shared by the workers, or the calling thread's
    // buffer, was not to be had: nothing was read then, and the file can be
    // read through its stream as if this had never been tried.
    bool started;
    reading_outcome outcome;  // whole_file, or read_failed
    int error_number;         // the system's error of a failed read, 0 if it gave none
};

// Reads `file` (one that reads_at_offsets) by `plan` on its workers and has
// every chunk scanned by `work` (see chunk_work), the calling thread being
// worker 0; returns once every chunk is done. Every worker starts at once:
// the plan's threshold and buffers are not used. A chunk's buffer is the
// plan's chunk size; the lent buffer, if any, is the calling thread's. A
// worker whose thread, buffer or state (work.start_worker) is not to be had
// takes no range, and the others read and scan the file.
offset_outcome scan_at_offsets(file_id file, const chunk_plan& plan, const chunk_work& work);
