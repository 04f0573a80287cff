#include "common/streams.h"

#include <cstring>

namespace {

const file_operations* operations_in_use = &platform_file_operations;

// Moves the unread tail to the front and reads once into the rest of the
// buffer. Only a read that yields nothing is the end: one that yields less
// than asked for is not. The bytes that came before a failed read are kept,
// so the whole pieces among them are still delivered before the failure is.
// Called only when the unread bytes hold no whole piece, so there is room:
// a full buffer always holds one.
void refill(piece_reader& reader) {
    std::size_t kept = reader.filled - reader.start;
    if (kept > 0 && reader.start > 0) std::memmove(reader.buffer, reader.buffer + reader.start, kept);
    reader.start = 0;
    reader.filled = kept;
    std::ptrdiff_t got = operations_in_use->read(reader.file, reader.buffer + kept, READ_BUFFER_SIZE - kept);
    if (got < 0)
        reader.failed = true;
    else if (got == 0)
        reader.at_end = true;
    else
        reader.filled += static_cast<std::size_t>(got);
}

std::size_t offset_in(const char* base, const void* found) {
    return static_cast<std::size_t>(static_cast<const char*>(found) - base);
}

// The size of the piece that begins at `from` when the `available` bytes
// there hold its end (a newline within PIECE_MAX_SIZE bytes, or
// PIECE_MAX_SIZE bytes without one), 0 when they do not.
std::size_t complete_piece_size(const char* from, std::size_t available) {
    std::size_t window = available < PIECE_MAX_SIZE ? available : PIECE_MAX_SIZE;
    const void* newline = std::memchr(from, '\n', window);
    if (newline != nullptr) return offset_in(from, newline) + 1;
    return available >= PIECE_MAX_SIZE ? PIECE_MAX_SIZE : 0;
}

line_piece make_piece(const char* from, std::size_t size) {
    const void* zero = std::memchr(from, '\0', size);
    return line_piece{from, size, zero ? offset_in(from, zero) : size};
}

// How many of the `available` bytes at `from`, which begin a piece, are
// whole pieces: everything up to the last newline, then the full-size
// pieces of the line that goes on after it.
std::size_t whole_pieces_size(const char* from, std::size_t available) {
    const char* newline = find_last_byte(from, '\n', available);
    std::size_t line_start = newline ? offset_in(from, newline) + 1 : 0;
    return line_start + (available - line_start) / PIECE_MAX_SIZE * PIECE_MAX_SIZE;
}

}  // namespace

file_id open_stream(const char* file_name, open_mode mode) { return operations_in_use->open(file_name, mode); }

void close_input(file_id file) { (void)operations_in_use->close(file); }

bool is_pipe(file_id file) { return operations_in_use->is_pipe(file); }

void set_file_operations(const file_operations* operations) {
    operations_in_use = operations ? operations : &platform_file_operations;
}

void start_reading(piece_reader& reader, file_id file) {
    reader.file = file;
    reader.start = 0;
    reader.filled = 0;
    reader.at_end = false;
    reader.failed = false;
}

piece_status next_piece(piece_reader& reader, line_piece& piece) {
    for (;;) {
        const char* from = reader.buffer + reader.start;
        std::size_t available = reader.filled - reader.start;
        std::size_t size = complete_piece_size(from, available);
        // At the end of the file whatever is left is the last piece, with or
        // without its newline.
        if (size == 0 && reader.at_end) size = available;
        if (size > 0) {
            piece = make_piece(from, size);
            reader.start += size;
            return piece_status::piece;
        }
        if (reader.failed) return piece_status::failed;
        if (reader.at_end) return piece_status::end;
        refill(reader);
    }
}

piece_status next_span(piece_reader& reader, piece_span& span) {
    for (;;) {
        const char* from = reader.buffer + reader.start;
        std::size_t available = reader.filled - reader.start;
        std::size_t size = reader.at_end ? available : whole_pieces_size(from, available);
        if (size > 0) {
            span = piece_span{from, size};
            reader.start += size;
            return piece_status::piece;
        }
        if (reader.failed) return piece_status::failed;
        if (reader.at_end) return piece_status::end;
        refill(reader);
    }
}

std::size_t piece_start_at(const piece_span& span, std::size_t from, std::size_t at) {
    const char* newline = find_last_byte(span.bytes + from, '\n', at - from);
    std::size_t line_start = newline ? offset_in(span.bytes, newline) + 1 : from;
    return line_start + (at - line_start) / PIECE_MAX_SIZE * PIECE_MAX_SIZE;
}

line_piece piece_at(const piece_span& span, std::size_t start) {
    std::size_t available = span.size - start;
    std::size_t size = complete_piece_size(span.bytes + start, available);
    // A span ends where a piece ends: a piece found incomplete is the file's
    // last one.
    return make_piece(span.bytes + start, size > 0 ? size : available);
}

namespace {

// Writes every byte, however few each write takes.
bool write_all(file_id file, const char* bytes, std::size_t size) {
    while (size > 0) {
        std::ptrdiff_t put = operations_in_use->write(file, bytes, size);
        // A write that takes nothing would be tried for ever.
        if (put <= 0) return false;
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
        if (!flush_output(writer)) return false;
        writer.failed = !write_all(writer.file, bytes, size);
        return !writer.failed;
    }
    if (size > WRITE_BUFFER_SIZE - writer.filled && !flush_output(writer)) return false;
    std::memcpy(writer.buffer + writer.filled, bytes, size);
    writer.filled += size;
    return true;
}

bool close_output(piece_writer& writer) {
    bool flushed = flush_output(writer);
    bool closed = operations_in_use->close(writer.file);
    return flushed && closed;
}
