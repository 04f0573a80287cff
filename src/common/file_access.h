// Every open, read, write and close of the phases goes through here, to the
// file operations in use: the platform's own, or those a test has put in
// place to serve files from memory or to fail any one operation.
#pragma once

#include <cstddef>

#include "common/platform.h"

// Opens a file for one phase (see file_operations in platform.h for what
// each mode does). Returns NO_FILE on failure.
file_id open_stream(const char* file_name, open_mode mode);

// Reads up to `size` bytes: how many came, 0 at the end, -1 on failure.
std::ptrdiff_t read_stream(file_id file, char* buffer, std::size_t size);

// Writes up to `size` bytes: how many went, -1 on failure.
std::ptrdiff_t write_stream(file_id file, const char* bytes, std::size_t size);

// Closes a file that was written; false when bytes may not have reached it.
bool close_output_stream(file_id file);

// Closes a file that was only read: nothing can be lost, so there is
// nothing to report.
void close_input(file_id file);

// Whether an open file is a pipe or a FIFO, which must take a whole output
// through one open (see file_operations::is_pipe).
bool is_pipe(file_id file);

// The test seam, the one process-wide setting of file access: puts
// `operations` in place of the platform's own; nullptr puts the platform's
// back. Process-wide because every phase, and murv-explain, reaches files
// through it without being told which operations are in use, so that a
// test reaches the program's own code paths unchanged.
void set_file_operations(const file_operations* operations);
