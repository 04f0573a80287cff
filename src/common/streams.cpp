#include "common/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

std::FILE* open_regular_for_reading(const char* file_name) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the
    // descriptor is refused below anyway.
    int fd = ::open(file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "r");
    if (stream == nullptr) ::close(fd);
    return stream;
}

stream_opener current_opener = open_file_on_disk;

// Moves the unread tail to the front and fills the rest of the buffer. The
// bytes that came before a failed read are kept, so the whole pieces among
// them are still delivered before the failure is.
void refill(piece_reader& reader) {
    std::size_t kept = reader.filled - reader.start;
    if (kept > 0 && reader.start > 0) std::memmove(reader.buffer, reader.buffer + reader.start, kept);
    reader.start = 0;
    reader.filled = kept;
    std::size_t wanted = READ_BUFFER_SIZE - kept;
    std::size_t got = std::fread(reader.buffer + kept, 1, wanted, reader.stream);
    reader.filled += got;
    if (got < wanted) {
        if (std::ferror(reader.stream))
            reader.failed = true;
        else
            reader.at_end = true;
    }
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
    const void* newline = ::memrchr(from, '\n', available);
    std::size_t line_start = newline ? offset_in(from, newline) + 1 : 0;
    return line_start + (available - line_start) / PIECE_MAX_SIZE * PIECE_MAX_SIZE;
}

}  // namespace

std::FILE* open_file_on_disk(const char* file_name, open_mode mode) {
    switch (mode) {
        case open_mode::read: return open_regular_for_reading(file_name);
        case open_mode::create: return std::fopen(file_name, "w");
        case open_mode::append: return std::fopen(file_name, "a");
    }
    return nullptr;
}

std::FILE* open_stream(const char* file_name, open_mode mode) { return current_opener(file_name, mode); }

void set_stream_opener(stream_opener opener) { current_opener = opener ? opener : open_file_on_disk; }

void start_reading(piece_reader& reader, std::FILE* stream) {
    reader.stream = stream;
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
    const void* newline = ::memrchr(span.bytes + from, '\n', at - from);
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

bool write_bytes(std::FILE* stream, const char* bytes, std::size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, stream) == size;
}

bool close_output(std::FILE* stream) {
    bool flushed = std::fflush(stream) == 0;
    bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}
