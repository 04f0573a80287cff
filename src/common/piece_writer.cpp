/*
 * Collects small writes in the writer's buffer and passes them to the file in the order they came.
 * Call start_writing first and close_output last: what is still buffered reaches the file only
 * through a flush.
 */
#include "common/piece_writer.h"

#include <cstring>

#include "common/assertions.h"
#include "common/file_access.h"

namespace {

// Writes every byte, however few each write takes.
bool write_all(file_id file, const char* bytes, std::size_t size) {
    while (size > 0) {
        std::ptrdiff_t put = write_stream(file, bytes, size);
        // A write that takes nothing would be tried for ever.
        if (put <= 0) return false;
        MURV_ASSERT(static_cast<std::size_t>(put) <= size);
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

void start_writing(piece_writer& writer, file_id file) {
    writer.file = file;
    writer.filled = 0;
    writer.failed = false;
}

bool flush_output(piece_writer& writer) {
    if (!writer.failed && writer.filled > 0) writer.failed = !write_all(writer.file, writer.buffer, writer.filled);
    writer.filled = 0;
    return !writer.failed;
}

bool write_bytes(piece_writer& writer, const char* bytes, std::size_t size) {
    if (writer.failed) return false;
    if (size >= WRITE_BUFFER_SIZE / 2) {
        // Bytes already waiting come before these, so they must go out first.
        if (!flush_output(writer)) return false;
        writer.failed = !write_all(writer.file, bytes, size);
        return !writer.failed;
    }
    // With 131000 bytes waiting, 72 more still fit; 73 cause a flush first.
    if (size > WRITE_BUFFER_SIZE - writer.filled && !flush_output(writer)) return false;
    MURV_ASSERT(writer.filled + size <= WRITE_BUFFER_SIZE);
    std::memcpy(writer.buffer + writer.filled, bytes, size);
    writer.filled += size;
    return true;
}

bool close_output(piece_writer& writer) {
    // Kept apart from the close, so that a failed flush cannot short-circuit it and leave the file
    // open.
    bool flushed = flush_output(writer);
    bool closed = close_output_stream(writer.file);
    return flushed && closed;
}
