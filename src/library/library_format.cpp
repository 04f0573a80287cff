/*
 * Tells header lines from body lines and walks a header's names, the caller's cursor keeping the
 * position between calls.
 */
#include "library/library_format.h"

#include <cstring>

#include "common/assertions.h"
#include "common/chars.h"

bool is_header_line(const line_piece& piece) { return piece.text_size > 0 && piece.bytes[0] == '%'; }

header_cursor start_header_names(const line_piece& header) {
    MURV_ASSERT(is_header_line(header) && header.text_size <= header.size);
    return header_cursor{header.bytes, header.text_size, 1};
}

std::size_t next_header_name(header_cursor& cursor, header_name& name) {
    MURV_ASSERT(cursor.at <= cursor.end);
    std::size_t begin = cursor.at;
    while (begin < cursor.end && is_blank(static_cast<unsigned char>(cursor.text[begin]))) ++begin;
    if (begin >= cursor.end) return 0;
    std::size_t length = 0;
    while (length < NAME_TOKEN_WIDTH && begin + length < cursor.end &&
           !is_blank(static_cast<unsigned char>(cursor.text[begin + length])))
        ++length;
    // No zero byte is added, so callers must go by the length.
    std::memcpy(name.bytes, cursor.text + begin, length);
    name.begin = begin;
    name.length = length;
    // For '%  sqr', at is 1, begin 3 and length 3, so next is 5, the 'r'.
    std::size_t next = cursor.at + length + 1;
    // A name that ends the line makes next end + 1, which the assertion would reject on the
    // following call.
    cursor.at = next > cursor.end ? cursor.end : next;
    return length;
}
