#include "common/piece_reader.h"

#include <cstring>

#include "common/assertions.h"
#include "common/file_access.h"

namespace {

// Moves the unread tail to the front and reads once into the rest of the
// buffer. Only a read that yields nothing is the end: one that yields less
// than asked for is not. The bytes that came before a failed read are kept,
// so the whole pieces among them are still delivered before the failure is.
// Called only when the unread bytes hold no whole piece, so there is room:
// a full buffer always holds one.
void refill(piece_reader& reader) {
    std::size_t kept = reader.filled - reader.start;
    MURV_ASSERT(kept < READ_BUFFER_SIZE);
    if (kept > 0 && reader.start > 0) std::memmove(reader.buffer, reader.buffer + reader.start, kept);
    reader.start = 0;
    reader.filled = kept;
    std::ptrdiff_t got = read_stream(reader.file, reader.buffer + kept, READ_BUFFER_SIZE - kept);
    if (got < 0)
        reader.failed = true;
    else if (got == 0)
        reader.at_end = true;
    else
        reader.filled += static_cast<std::size_t>(got);
    MURV_ASSERT(reader.filled <= READ_BUFFER_SIZE);
}

}  // namespace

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
        piece_span unread{reader.buffer + reader.start, reader.filled - reader.start};
        // At the end of the file everything left is whole pieces; before it,
        // the bytes up to where the piece that the next read ends begins.
        std::size_t size = reader.at_end ? unread.size : piece_start_at(unread, 0, unread.size);
        if (size > 0) {
            span = piece_span{unread.bytes, size};
            reader.start += size;
            return piece_status::piece;
        }
        if (reader.failed) return piece_status::failed;
        if (reader.at_end) return piece_status::end;
        refill(reader);
    }
}
