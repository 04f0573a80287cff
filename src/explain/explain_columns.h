// How a terminal shows the bytes of a line, for the columns of the report:
// a tab advances to the next multiple of 8, a UTF-8 character takes one
// column and a wide one (East Asian Wide or Fullwidth) two, and every other
// byte, a byte of no valid UTF-8 sequence among them, one.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint64_t TAB_STOP = 8;

bool is_wide_code_point(std::uint32_t code_point);

// The character that begins at bytes[0]: how many bytes it takes and how
// many columns it fills when it begins at the 0-based display column
// `column`. With `more_follow`, a UTF-8 sequence cut short by the end of
// `available` may go on after it: the length is then 0, and the caller
// asks again with more bytes.
struct char_measure {
    std::size_t length;
    std::uint64_t width;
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
