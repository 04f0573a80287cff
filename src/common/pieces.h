// Line pieces: the units in which every file is read.
//
// A piece is at most PIECE_MAX_SIZE bytes: a whole line with its newline
// when it fits, otherwise the next PIECE_MAX_SIZE bytes of the line. Every
// rule that speaks of a line applies to each piece on its own. A zero byte
// ends the text of a piece (what the rules see and what gets copied), not
// the piece itself: the next piece still starts after the piece's newline or
// its byte limit.
#pragma once

#include <cstddef>

constexpr std::size_t LINE_BUFFER_SIZE = 256;
constexpr std::size_t PIECE_MAX_SIZE = LINE_BUFFER_SIZE - 1;

struct line_piece {
    const char* bytes;      // the piece as read; valid until the next read
    std::size_t size;       // bytes read, zero bytes included
    std::size_t text_size;  // bytes before the first zero byte, if any
};

// Where the text of the `size` bytes at `bytes` ends: the offset of the first
// zero byte, or `size` when there is none.
std::size_t text_size_of(const char* bytes, std::size_t size);

// The piece of `size` bytes at `from`, with its text cut at a zero byte.
line_piece make_piece(const char* from, std::size_t size);

// The size of the piece that begins at `from` when the `available` bytes
// there hold its end (a newline within PIECE_MAX_SIZE bytes, or
// PIECE_MAX_SIZE bytes without one), 0 when they do not.
std::size_t complete_piece_size(const char* from, std::size_t available);
