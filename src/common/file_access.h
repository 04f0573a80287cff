// Every open, read, write and close of the phases goes through here, to the
// file operations the run uses: the platform's own, or those a test gives it
// to serve files from memory or to fail any one operation. A file opened
// keeps to the operations it was opened through, so only an open is told
// which they are.
#pragma once

#include <cstddef>

#include "common/platform.h"

// The file operations of one run, held by the run's state (or murv-explain's
// engine) and handed to every open it makes.
struct file_access {
    const file_operations* operations = &platform_file_operations;
};

// Opens a file for one phase (see file_operations in platform.h for what
// each mode does) through `files`. Returns NO_FILE on failure.
file_id open_stream(const file_access& files, const char* file_name, open_mode mode);

// A file that `operations` opened without open_stream (a test's file in
// memory), made to keep to them as one that open_stream opened.
file_id opened_through(const file_operations& operations, file_id file);

// Reads up to `size` bytes: how many came, 0 at the end, -1 on failure.
std::ptrdiff_t read_stream(file_id file, char* buffer, std::size_t size);

// The same, but the file's own bytes, never translated.
std::ptrdiff_t read_stream_bytes(file_id file, char* buffer, std::size_t size);

// Whether the file can be read at offsets, by many threads at once.
bool reads_at_offsets(file_id file);

// Reads `size` bytes from `offset` (see file_operations::read_at); only for
// a file that reads_at_offsets.
range_read read_stream_at(file_id file, char* buffer, std::size_t size, std::uint64_t offset);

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
