// How a terminal shows the bytes of a line, for the columns of the report,
// counted as GCC 12 counts its display columns: a tab advances to the next
// multiple of 8, a UTF-8 character takes the columns code_point_width
// says (none for a combining mark or U+200B, two for a wide one, one for
// most), and every other byte, a byte of no valid UTF-8 sequence among
// them, one. As GCC, the sequences of five and six bytes of the first
// UTF-8, and those of four bytes past U+10FFFF, are one character of one
// column each, though no Unicode character.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint64_t TAB_STOP = 8;
// The longest sequence read as one character.
constexpr std::size_t UTF8_LONGEST = 6;

// 0, 1 or 2 (explain_wide_table.cpp).
std::uint64_t code_point_width(std::uint32_t code_point);

// The character that begins at bytes[0]: how many bytes it takes, how
// many columns it fills when it begins at the 0-based display column
// `column`, and whether it is a byte below 0x80 or a Unicode character in
// UTF-8 (what JSON may hold as it is). With `more_follow`, a UTF-8
// sequence cut short by the end of `available` may go on after it: the
// length is then 0, and the caller asks again with more bytes.
struct char_measure {
    std::size_t length;
    std::uint64_t width;
    bool unicode;
};
char_measure measure_char(const unsigned char* bytes, std::size_t available, std::uint64_t column, bool more_follow);

// Bytes below the blank, and DEL: what a terminal takes for commands.
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;
constexpr unsigned char FIRST_NON_ASCII_BYTE = 0x80;
bool is_control_byte(unsigned char byte);
inline bool is_ascii(unsigned char byte) { return byte < FIRST_NON_ASCII_BYTE; }

// Writing a byte in hexadecimal: its high half, then its low one.
constexpr unsigned NIBBLE_BITS = 4;
constexpr unsigned LOW_NIBBLE = 0xFU;
// The lower-case hexadecimal digit of the low four bits of `value`.
char hex_digit(unsigned value);
