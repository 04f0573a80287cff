// Opening files, reading them as line pieces and writing the output.
//
// Every file is read in pieces of at most PIECE_MAX_SIZE bytes: a whole line
// with its newline when it fits, otherwise the next PIECE_MAX_SIZE bytes of
// the line. Every rule that speaks of a line applies to each piece on its
// own. A zero byte ends the text of a piece (what the rules see and what gets
// copied), not the piece itself: the next piece still starts after the
// piece's newline or its byte limit.
#pragma once

#include <cstddef>

#include "common/platform.h"

constexpr std::size_t LINE_BUFFER_SIZE = 256;
constexpr std::size_t PIECE_MAX_SIZE = LINE_BUFFER_SIZE - 1;

// Opens a file for one phase through the file operations in use (see
// file_operations in platform.h for what each mode does). Returns NO_FILE
// on failure.
file_id open_stream(const char* file_name, open_mode mode);

// Closes a file that was only read: nothing can be lost, so there is
// nothing to report.
void close_input(file_id file);

// Whether an open file is a pipe or a FIFO, which must take a whole output
// through one open (see file_operations::is_pipe).
bool is_pipe(file_id file);

// Test seam: every open, read, write and close goes through the operations
// installed here, so a test can serve files from memory or fail any one
// operation. nullptr restores the platform's own.
void set_file_operations(const file_operations* operations);

struct line_piece {
    const char* bytes;      // the piece as read; valid until the next read
    std::size_t size;       // bytes read, zero bytes included
    std::size_t text_size;  // bytes before the first zero byte, if any
};

// Large reads keep the reading at memory speed; pieces are cut from the
// buffer without copying.
constexpr std::size_t READ_BUFFER_SIZE = 1 << 20;

struct piece_reader {
    file_id file;
    std::size_t start;   // first unread byte in buffer
    std::size_t filled;  // end of the bytes read so far
    bool at_end;         // the stream has no more bytes
    bool failed;         // a read failed; what was read before it still counts
    char buffer[READ_BUFFER_SIZE];
};

enum class piece_status { piece, end, failed };

void start_reading(piece_reader& reader, file_id file);

// Cuts the next piece. `failed` means a read error: the piece being read is
// lost and the caller must not take it for the end of the file.
piece_status next_piece(piece_reader& reader, line_piece& piece);

// A run of whole pieces straight from the read buffer: it begins where a
// piece begins and ends where one ends, so no piece straddles two runs.
// Valid until the next read.
struct piece_span {
    const char* bytes;
    std::size_t size;
};

// Hands out everything read so far that makes whole pieces, as one run: the
// same pieces, in the same order, that next_piece would cut one by one, for
// work that can go through many pieces at once. `end` and `failed` as for
// next_piece. The two calls can share a reader.
piece_status next_span(piece_reader& reader, piece_span& span);

// The offset in `span` of the piece that holds the byte at offset `at`.
// `from` is the offset of a piece start at or before `at` (0 always is one);
// the search looks no further back than that.
std::size_t piece_start_at(const piece_span& span, std::size_t from, std::size_t at);

// The piece of `span` that begins at offset `start`.
line_piece piece_at(const piece_span& span, std::size_t start);

// Output goes through one buffer, so that many small pieces make one large
// write; bytes that would fill half of it or more go straight to the file
// from where they are.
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
