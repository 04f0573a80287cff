/*
 * Finds where pieces begin in a span held in memory and cuts single pieces from it.
 */
#include "common/piece_spans.h"

#include <cstring>

#include "common/assertions.h"
#include "common/platform.h"

std::size_t piece_start_at(const piece_span& span, std::size_t from, std::size_t at) {
    MURV_ASSERT(from <= at && at <= span.size);
    // Pieces of a line are cut every PIECE_MAX_SIZE bytes from the line's
    // start: after the last newline before `at`, or at `from`.
    const char* newline = find_last_byte(span.bytes + from, '\n', at - from);
    std::size_t line_start = newline ? static_cast<std::size_t>(newline - span.bytes) + 1 : from;
    // Rounds down to a whole number of pieces: were PIECE_MAX_SIZE 100, line_start 10 and at 250
    // would give 210. `from` must itself begin a piece, or the cuts shift.
    return line_start + (at - line_start) / PIECE_MAX_SIZE * PIECE_MAX_SIZE;
}

line_piece piece_at(const piece_span& span, std::size_t start) {
    MURV_ASSERT(start < span.size);
    std::size_t available = span.size - start;
    std::size_t size = complete_piece_size(span.bytes + start, available);
    return make_piece(span.bytes + start, size > 0 ? size : available);
}

line_piece piece_at_in_order(const piece_span& span, std::size_t start, zero_byte_finder& zeros) {
    MURV_ASSERT(start < span.size);
    std::size_t available = span.size - start;
    std::size_t size = complete_piece_size(span.bytes + start, available);
    if (size == 0) size = available;
    // One search serves every piece up to the zero it finds, so starts must not go backwards with
    // the same finder; span.size stands for no zero left.
    if (!zeros.searched || zeros.next < start) {
        const void* zero = std::memchr(span.bytes + start, '\0', available);
        zeros.searched = true;
        zeros.next =
            zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - span.bytes) : span.size;
    }
    // With start 10 and size 5, a zero at 12 gives text_size 2, one at 20 gives 5.
    std::size_t text_size = zeros.next < start + size ? zeros.next - start : size;
    return line_piece{span.bytes + start, size, text_size};
}
