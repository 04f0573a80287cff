// Writing the output through one buffer, so that many small pieces make one
// large write; bytes that would fill half of it or more go straight to the
// file from where they are.
#pragma once

#include <cstddef>

#include "common/platform.h"

constexpr std::size_t WRITE_BUFFER_SIZE = std::size_t{1} << 17;

struct piece_writer {
    file_id file;
    std::size_t filled;  // bytes waiting in buffer
    bool failed;         // a write failed: nothing more is written
    char buffer[WRITE_BUFFER_SIZE];
};

void start_writing(piece_writer& writer, file_id file);

// Writes all bytes (through the buffer or straight away) or reports false,
// as does every later call once one write has failed.
bool write_bytes(piece_writer& writer, const char* bytes, std::size_t size);

// Writes out what the buffer holds; false when a write failed.
bool flush_output(piece_writer& writer);

// Flushes and closes; false when either fails, so buffered bytes that never
// reached the file are not taken for written ones. The file is closed
// either way.
bool close_output(piece_writer& writer);
