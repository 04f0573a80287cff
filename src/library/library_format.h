// The function library format.
//
// A library is read as line pieces. A piece whose first byte is '%' is a
// header line: the rest of it lists the names the block below provides. Every
// other piece is a body line. Body lines before the first header line are the
// preamble, which belongs to no block and is never copied. A block is a
// header line and the body lines after it, up to the next header line.
#pragma once

#include <cstddef>

#include "common/pieces.h"

// The longest name a header yields; a longer run of non-blanks is cut.
constexpr std::size_t NAME_TOKEN_WIDTH = 32;

// Only a '%' in the very first byte makes a header line.
bool is_header_line(const line_piece& piece);

// A position in the text of a header line. `end` is the text's length (a zero
// byte ends the text); `at` never passes it.
struct header_cursor {
    const char* text;
    std::size_t end;
    std::size_t at;
};

// A cursor right after the '%' of a header line.
header_cursor start_header_names(const line_piece& header);

// A name a header line yields: its bytes, its length, and where in the
// line its reading began (the first non-blank at or after the cursor), for
// murv-explain to say where each name was read from.
struct header_name {
    std::size_t begin;
    std::size_t length;
    char bytes[NAME_TOKEN_WIDTH];
};

// The one walk of a header line's names: reads the next name into `name`
// and returns its length, or returns 0 when the line holds no further name
// (the cursor then stays where it was).
//
// The cursor moves by the name's length plus one, counted from where the call
// began rather than from where the name began. With single blanks between
// names that lands on the next name; other spacing shifts it: '%  sqr' yields
// sqr and then r. A run longer than NAME_TOKEN_WIDTH yields its first
// NAME_TOKEN_WIDTH bytes, and the byte after them is skipped.
std::size_t next_header_name(header_cursor& cursor, header_name& name);
