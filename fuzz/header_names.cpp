// Reading names from a header line made of arbitrary bytes.
//
// The fuzz input is the header line after its '%'. The line is built the way
// the piece reader hands it out, at most PIECE_MAX_SIZE bytes in a buffer of
// exactly its size, so any read past it is caught. For every call, whatever
// the bytes: the cursor stays inside the line's text, a name is 1 to
// NAME_TOKEN_WIDTH non-blank bytes that stand where the reading rule puts
// them, and the reading comes to an end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/pieces.h"
#include "library/library_format.h"

namespace {

[[noreturn]] void broken(const char* rule) {
    std::fprintf(stderr, "header name reading broke its rule: %s\n", rule);
    std::abort();
}

void check(bool holds, const char* rule) {
    if (!holds) broken(rule);
}

// Blanks as murv's rules list them, spelt out here rather than taken from
// the code under test.
bool blank(char c) { return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr; }

void read_every_name(const line_piece& piece) {
    header_cursor cursor = start_header_names(piece);
    check(cursor.text == piece.bytes && cursor.end == piece.text_size && cursor.at == 1,
          "the cursor starts right after the '%' of the line's text");
    const char* text = piece.bytes;
    std::size_t end = piece.text_size;
    for (std::size_t calls = 0;; ++calls) {
        check(calls <= end, "every name moves the cursor on, so the reading ends");
        std::size_t from = cursor.at;
        header_name read;
        std::size_t length = next_header_name(cursor, read);
        const char* name = read.bytes;
        check(cursor.text == text && cursor.end == end, "the cursor stays on the same line");
        check(cursor.at <= end, "the cursor never passes the end of the text");
        std::size_t begin = from;
        while (begin < end && blank(text[begin])) ++begin;
        if (length == 0) {
            check(begin == end, "no name is reported only when nothing but blanks is left");
            check(cursor.at == from, "the cursor stays where it was when no name is left");
            return;
        }
        check(length <= NAME_TOKEN_WIDTH, "a name has at most NAME_TOKEN_WIDTH bytes");
        check(begin + length <= end && std::memcmp(name, text + begin, length) == 0,
              "the name is the text after the skipped blanks");
        check(read.begin == begin && read.length == length, "the name says where it was read from");
        for (std::size_t i = 0; i < length; ++i) check(!blank(name[i]), "a name holds no blank");
        check(length == NAME_TOKEN_WIDTH || begin + length == end || blank(text[begin + length]),
              "a name shorter than the width runs up to a blank or the end");
        std::size_t next = from + length + 1;
        check(cursor.at == (next < end ? next : end), "the cursor moves by the name's length plus one from the start");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t tail = size < PIECE_MAX_SIZE - 1 ? size : PIECE_MAX_SIZE - 1;
    std::vector<char> line(1 + tail);
    line[0] = '%';
    if (tail > 0) std::memcpy(line.data() + 1, data, tail);
    const void* zero = std::memchr(line.data(), '\0', line.size());
    std::size_t text_size =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - line.data()) : line.size();
    line_piece piece{line.data(), line.size(), text_size};
    check(is_header_line(piece), "a piece that begins with '%' is a header line");
    read_every_name(piece);
    return 0;
}
