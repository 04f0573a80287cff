// Spans: runs of whole pieces, for work that goes through many pieces at
// once, and where each piece of a span begins.
#pragma once

#include <cstddef>

#include "common/pieces.h"

// A run of whole pieces: it begins where a piece begins and ends where one
// ends (or where the file ends), so no piece straddles two spans.
struct piece_span {
    const char* bytes;
    std::size_t size;
};

// The offset in `span` of the piece that holds the byte at offset `at`, or,
// with `at` equal to the span's size, where a piece after the span's whole
// pieces would begin. `from` is the offset of a piece start at or before
// `at` (0 always is one); the search looks no further back than that.
std::size_t piece_start_at(const piece_span& span, std::size_t from, std::size_t at);

// The piece of `span` that begins at offset `start`, which is a piece start
// inside the span. A piece that the span holds only in part is the file's
// last one.
line_piece piece_at(const piece_span& span, std::size_t start);

// Where the next zero byte of a span lies, for cutting the span into its
// pieces one after the other: found by one search of the rest of the span,
// and searched for again only once the pieces have passed it, so that a
// span without a zero byte is searched for one once, not piece by piece.
struct zero_byte_finder {
    bool searched = false;
    std::size_t next = 0;  // the span's size for none
};

// piece_at, for pieces taken in the span's order with one finder.
line_piece piece_at_in_order(const piece_span& span, std::size_t start, zero_byte_finder& zeros);
