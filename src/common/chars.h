// Byte classes shared by every phase. Text is handled byte by byte with no
// locale: bytes 0x80 to 0xFF are neither letters, digits nor blanks.
#pragma once

constexpr bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Space, tab, newline, vertical tab, form feed and carriage return.
inline bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
