// Reading a file as line pieces (see pieces.h), one at a time or in spans
// of many.
#pragma once

#include <cstddef>

#include "common/piece_spans.h"
#include "common/pieces.h"
#include "common/platform.h"

// Large reads keep the reading at memory speed; pieces are cut from the
// buffer without copying.
constexpr std::size_t READ_BUFFER_SIZE = std::size_t{1} << 20;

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

// Hands out everything read so far that makes whole pieces, as one span: the
// same pieces, in the same order, that next_piece would cut one by one.
// Valid until the next read. `end` and `failed` as for next_piece. The two
// calls can share a reader.
piece_status next_span(piece_reader& reader, piece_span& span);
