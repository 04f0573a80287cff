/*
 * Measures and describes line pieces with memchr: complete_piece_size finds where a piece ends,
 * make_piece records its size and where its text stops.
 */
#include "common/pieces.h"

#include <cstring>

#include "common/assertions.h"

namespace {

std::size_t offset_in(const char* base, const void* found) {
    return static_cast<std::size_t>(static_cast<const char*>(found) - base);
}

}  // namespace

std::size_t text_size_of(const char* bytes, std::size_t size) {
    const void* zero = std::memchr(bytes, '\0', size);
    return zero != nullptr ? offset_in(bytes, zero) : size;
}

line_piece make_piece(const char* from, std::size_t size) {
    MURV_ASSERT(size <= PIECE_MAX_SIZE);
    return line_piece{from, size, text_size_of(from, size)};
}

std::size_t complete_piece_size(const char* from, std::size_t available) {
    std::size_t window = available < PIECE_MAX_SIZE ? available : PIECE_MAX_SIZE;
    const void* newline = std::memchr(from, '\n', window);
    if (newline != nullptr) return offset_in(from, newline) + 1;
    // With 300 bytes and no newline in the first 255, the piece is 255; with 100 and none, its end
    // may still come.
    return available >= PIECE_MAX_SIZE ? PIECE_MAX_SIZE : 0;
}
