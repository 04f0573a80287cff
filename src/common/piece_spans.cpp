#include "common/piece_spans.h"

#include "common/assertions.h"
#include "common/platform.h"

std::size_t piece_start_at(const piece_span& span, std::size_t from, std::size_t at) {
    MURV_ASSERT(from <= at && at <= span.size);
    // Pieces of a line are cut every PIECE_MAX_SIZE bytes from the line's
    // start: after the last newline before `at`, or at `from`.
    const char* newline = find_last_byte(span.bytes + from, '\n', at - from);
    std::size_t line_start = newline ? static_cast<std::size_t>(newline - span.bytes) + 1 : from;
    return line_start + (at - line_start) / PIECE_MAX_SIZE * PIECE_MAX_SIZE;
}

line_piece piece_at(const piece_span& span, std::size_t start) {
    MURV_ASSERT(start < span.size);
    std::size_t available = span.size - start;
    std::size_t size = complete_piece_size(span.bytes + start, available);
    return make_piece(span.bytes + start, size > 0 ? size : available);
}
