// Opening files and reading them as line pieces.
//
// Every file is read in pieces of at most PIECE_MAX_SIZE bytes: a whole line
// with its newline when it fits, otherwise the next PIECE_MAX_SIZE bytes of
// the line. Every rule that speaks of a line applies to each piece on its
// own. A zero byte ends the text of a piece (what the rules see and what gets
// copied), not the piece itself: the next piece still starts after the
// piece's newline or its byte limit.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr std::size_t LINE_BUFFER_SIZE = 256;
constexpr std::size_t PIECE_MAX_SIZE = LINE_BUFFER_SIZE - 1;

enum class open_mode { read, create, append };

// Opens a file for one phase. Reading accepts only regular files, because
// each phase's reader expects a file it can read again from the start in a
// later phase; anything else (directory, pipe, device) is refused as if it
// could not be opened. Create empties an existing file; append creates a
// missing one and writes at its end. Returns nullptr on failure.
std::FILE* open_stream(const char* file_name, open_mode mode);

// The real opener, which open_stream uses unless a test installs another.
std::FILE* open_file_on_disk(const char* file_name, open_mode mode);

// Test seam: every open_stream call goes through the opener installed here,
// so a test can hand out streams that fail on demand. nullptr restores the
// real opener.
using stream_opener = std::FILE* (*)(const char* file_name, open_mode mode);
void set_stream_opener(stream_opener opener);

struct line_piece {
    const char* bytes;      // the piece as read; valid until the next read
    std::size_t size;       // bytes read, zero bytes included
    std::size_t text_size;  // bytes before the first zero byte, if any
};

// Large reads keep the reading at memory speed; pieces are cut from the
// buffer without copying.
constexpr std::size_t READ_BUFFER_SIZE = 1 << 17;

struct piece_reader {
    std::FILE* stream;
    std::size_t start;   // first unread byte in buffer
    std::size_t filled;  // end of the bytes read so far
    bool at_end;         // the stream has no more bytes
    bool failed;         // a read failed; what was read before it still counts
    char buffer[READ_BUFFER_SIZE];
};

enum class piece_status { piece, end, failed };

void start_reading(piece_reader& reader, std::FILE* stream);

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

// Writes all bytes or reports false.
bool write_bytes(std::FILE* stream, const char* bytes, std::size_t size);

// Flushes and closes; false when either fails, so buffered bytes that never
// reached the file are not taken for written ones.
bool close_output(std::FILE* stream);
