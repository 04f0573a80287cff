#include "common/chunk_reader.h"

#include <cerrno>
#include <cstring>

#include "common/assertions.h"
#include "common/file_access.h"

namespace {

// Reads until the buffer is full, the file ends or a read fails; a read
// that yields less than asked for is not the end.
std::size_t fill(chunk_reader& reader, char* buffer, std::size_t filled, std::size_t capacity) {
    while (filled < capacity && !reader.at_end && !reader.failed) {
        errno = 0;
        std::ptrdiff_t got = read_stream(reader.file, buffer + filled, capacity - filled);
        if (got < 0) {
            reader.failed = true;
            reader.error_number = errno;
        } else if (got == 0) {
            reader.at_end = true;
        } else {
            filled += static_cast<std::size_t>(got);
        }
    }
    return filled;
}

}  // namespace

void start_chunk_reading(chunk_reader& reader, file_id file) {
    reader.file = file;
    reader.at_end = false;
    reader.failed = false;
    reader.error_number = 0;
    reader.carried_size = 0;
}

piece_status next_chunk(chunk_reader& reader, char* buffer, std::size_t capacity, piece_span& chunk) {
    MURV_ASSERT(capacity >= CHUNK_BUFFER_MIN_SIZE && reader.carried_size < PIECE_MAX_SIZE);
    std::memcpy(buffer, reader.carried, reader.carried_size);
    std::size_t filled = fill(reader, buffer, reader.carried_size, capacity);
    reader.carried_size = 0;
    piece_span read{buffer, filled};
    // At the end of the file everything read is whole pieces; before it, and
    // after a failed read, the bytes up to where the last piece begins.
    std::size_t size = reader.at_end && !reader.failed ? filled : piece_start_at(read, 0, filled);
    if (!reader.failed) {
        reader.carried_size = filled - size;
        std::memcpy(reader.carried, buffer + size, reader.carried_size);
    }
    chunk = piece_span{buffer, size};
    if (size > 0) return piece_status::piece;
    return reader.failed ? piece_status::failed : piece_status::end;
}
