// Phases 3 and 4: writing the output file.
//
// The output holds, in this order: the bodies of the library blocks whose
// header lists a needed name, byte for byte and in library order (header
// lines and the preamble never appear); one newline; every line piece of the
// input; one newline. A zero byte in a piece ends what is written of it.
#pragma once

#include "common/phase.h"
#include "common/piece_reader.h"
#include "common/piece_writer.h"
#include "common/platform.h"
#include "common/run_io.h"
#include "library/name_table.h"

// What phases 3 and 4 write through: one writer, which each phase closes
// before it returns, and a pipe or FIFO that phase 3 wrote and left open for
// phase 4 (NO_FILE otherwise): its reader takes a close for the end of the
// output, so both phases write through that one open. Start it with
// start_output_files.
struct output_files {
    piece_writer writer;
    file_id pipe_left_open;
};

void start_output_files(output_files& output);

// Refuses an output that is the same regular file as the library or the
// input, under whatever path: writing it would destroy the file being read.
// Devices such as /dev/null are never refused. Prints why when it refuses.
phase_result check_output_target(const run_io& io, const char* library_name, const char* input_name,
                                 const char* output_name);

// Phase 3: creates or empties the output, then copies the selected block
// bodies and one newline. The output is opened before the library, so when
// both fail the message names the output. An output that is a pipe or a
// FIFO is left open when the phase succeeds: its reader would take a close
// for the end of the output, so append_input, which must follow, writes on
// through the same open and closes it.
// `table` says which names are needed; `reader` reads the library. Both
// phases open and print through `io`.
phase_result write_blocks(const run_io& io, const name_table& table, piece_reader& reader, output_files& output,
                          const char* library_name, const char* output_name);

// Phase 4: appends every piece of the input and one newline to the output,
// which is opened first (or taken over from phase 3, when a pipe).
phase_result append_input(const run_io& io, piece_reader& reader, output_files& output, const char* input_name,
                          const char* output_name);
