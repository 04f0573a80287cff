// Reading a file in chunks of whole pieces, each into a buffer of its own,
// for work that hands the chunks to other threads: a chunk stays valid while
// the next ones are read into other buffers.
//
// The chunks are the spans that next_span (piece_reader.h) would hand out,
// cut where the buffers end: each begins where a piece begins, and the bytes
// of a piece that a buffer holds only in part are carried over to the front
// of the next buffer. A read that fails ends the chunks as a failed read
// ends the spans: the whole pieces before it still come, then the failure.
#pragma once

#include <cstddef>

#include "common/piece_reader.h"
#include "common/piece_spans.h"
#include "common/pieces.h"
#include "common/platform.h"

// The least a chunk's buffer holds: room for a whole piece after the bytes
// carried over, so that every full buffer yields one.
constexpr std::size_t CHUNK_BUFFER_MIN_SIZE = 2 * PIECE_MAX_SIZE;

struct chunk_reader {
    file_id file;
    bool at_end;       // the stream has no more bytes
    bool failed;       // a read failed; the whole pieces read before it still count
    int error_number;  // the system's error of the failed read, 0 if it gave none
    // The start of a piece that the last buffer held only in part.
    char carried[PIECE_MAX_SIZE];
    std::size_t carried_size;
};

void start_chunk_reading(chunk_reader& reader, file_id file);

// Fills `buffer`, of `capacity` bytes (at least CHUNK_BUFFER_MIN_SIZE),
// with the bytes carried over and as many more as the file gives, and hands
// out the whole pieces among them as `chunk`, which lies in `buffer`.
// `end` once the file has been read through, `failed` after a read error.
piece_status next_chunk(chunk_reader& reader, char* buffer, std::size_t capacity, piece_span& chunk);
