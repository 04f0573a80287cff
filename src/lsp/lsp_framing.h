// The protocol's framing: each message is a header of "Name: value" lines,
// each ended by CR LF, then an empty line, then a body of exactly
// Content-Length bytes. The reader takes bytes as they come, in any cuts,
// and hands out whole bodies; a header it cannot read is skipped up to its
// empty line and reported, so that one bad message never stops the server.
#pragma once

#include <cstddef>
#include <string>

// The largest header and body the reader accepts: a header is a few dozen
// bytes, and a body holds one document (tens of MB at most).
constexpr std::size_t MAX_HEADER_BYTES = 8192;
constexpr std::size_t MAX_BODY_BYTES = std::size_t{1} << 30;

struct message_reader {
    std::string pending;   // bytes received and not yet handed out
    std::size_t used = 0;  // of `pending`, the bytes already handed out
};

enum class frame_status {
    incomplete,  // no whole message yet: feed more bytes
    message,     // `body` holds the next message's body
    bad_header,  // a header without a usable Content-Length, now skipped
};

// Appends `size` bytes as received.
void feed_bytes(message_reader& reader, const char* bytes, std::size_t size);

// The next message, if whole. A header that never ends within
// MAX_HEADER_BYTES, or that names a length past MAX_BODY_BYTES, is a bad
// header too: the bytes held are dropped, as nothing in them can be trusted.
frame_status next_message(message_reader& reader, std::string& body);

// A body with its header, ready to write.
std::string framed(const std::string& body);
