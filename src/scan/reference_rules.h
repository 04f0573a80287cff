// When an occurrence of a name in a piece refers to it: the whole-word rule
// of phase 2, which murv-explain judges occurrences by too.
//
// The byte before the occurrence (if any) must be no name character for the
// left side, a letter or '_', and the byte after it (if any) none for the
// right side, a letter, a digit or '_'. The two sides differ: a digit may
// precede a name (2sqr refers to sqr) but not follow it (sqr2 does not).
// Bytes from 0x80 up are no name characters, so they never block a name.
#pragma once

#include <cstddef>

#include "common/assertions.h"
#include "common/chars.h"

// The bytes that keep an occurrence from being a whole word: before it,
// a letter or '_'; after it, a letter, a digit or '_'.
constexpr bool is_name_char_before(unsigned char c) { return is_letter(c) || c == '_'; }
constexpr bool is_name_char_after(unsigned char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The right side alone, for every name whose last byte is text[end]: all
// the names that end at one place share it. Inline, as every occurrence
// in both programs' hot loops asks it.
inline bool passes_right_side(const char* text, std::size_t size, std::size_t end) {
    MURV_ASSERT(end < size);
    return end + 1 == size || !is_name_char_after(static_cast<unsigned char>(text[end + 1]));
}

// Whether the `length` bytes at text[at] stand as a whole word in the text
// text[0, size). Only the text counts: its ends pass both tests.
inline bool is_whole_word(const char* text, std::size_t size, std::size_t at, std::size_t length) {
    MURV_ASSERT(length > 0 && at + length <= size);
    if (at > 0 && is_name_char_before(static_cast<unsigned char>(text[at - 1]))) return false;
    return passes_right_side(text, size, at + length - 1);
}
