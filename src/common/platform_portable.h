// The platform layer's plain computations on memory: byte searches that
// not every C library offers (or offers fast), and the translation that text streams make
// on a platform whose streams translate. A platform file uses whichever it
// needs; all of them are built on every platform, so that the tests check
// them everywhere.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Eight bytes at a time -------------------------------------------------------
// The searches go through a text a word of 8 bytes at a time, which every
// processor does the same, whatever its byte order. The C library's memchr
// is no help where they serve: some (Wine's msvcrt, for one) look at one
// byte at a time.
using byte_word = std::uint64_t;
constexpr std::size_t BYTE_WORD_SIZE = sizeof(byte_word);
constexpr byte_word EVERY_BYTE_ONE = 0x0101010101010101U;

inline byte_word load_byte_word(const char* at) {
    byte_word loaded = 0;
    std::memcpy(&loaded, at, BYTE_WORD_SIZE);
    return loaded;
}

// The high bit of every byte of `bytes` that is `byte`, and no other bit:
// a byte's own seven low bits carry into its high bit unless they are all
// zero, so no byte's result leaks into another's.
inline byte_word bytes_equal_to(byte_word bytes, char byte) {
    constexpr byte_word EVERY_BYTE_LOW_BITS = 0x7F7F7F7F7F7F7F7FU;
    byte_word differences = bytes ^ (EVERY_BYTE_ONE * static_cast<unsigned char>(byte));
    byte_word carried = (differences & EVERY_BYTE_LOW_BITS) + EVERY_BYTE_LOW_BITS;
    return ~(carried | differences | EVERY_BYTE_LOW_BITS);
}

// The offsets, within the word, of the first and the last flagged byte in
// memory order; `flags` is not 0.
inline std::size_t first_flagged(byte_word flags) {
    constexpr int BITS_PER_BYTE = 8;
    int bits = std::endian::native == std::endian::little ? std::countr_zero(flags) : std::countl_zero(flags);
    return static_cast<std::size_t>(bits / BITS_PER_BYTE);
}

inline std::size_t last_flagged(byte_word flags) {
    constexpr int BITS_PER_BYTE = 8;
    int bits = std::endian::native == std::endian::little ? std::countl_zero(flags) : std::countr_zero(flags);
    return BYTE_WORD_SIZE - 1 - static_cast<std::size_t>(bits / BITS_PER_BYTE);
}

// ---- Byte searches -----------------------------------------------------------------

// The first `byte` among the `size` bytes at `bytes`, nullptr when there is
// none (what memchr does).
const char* portable_find_byte(const char* bytes, char byte, std::size_t size);

// The last `byte` among the `size` bytes at `bytes`, nullptr when there is
// none (what glibc's memrchr does).
const char* portable_find_last_byte(const char* bytes, char byte, std::size_t size);

// The first place where the `pattern_size` bytes at `pattern` stand among
// the `size` bytes at `bytes`, nullptr when they stand nowhere; an empty
// pattern stands at the start (what glibc's memmem does).
const char* portable_find_bytes(const char* bytes, std::size_t size, const char* pattern, std::size_t pattern_size);

// ---- Translating text streams -------------------------------------------------
// Reading drops every carriage return, wherever it stands, and ends the
// text at the first Ctrl-Z: nothing after it is read. Writing puts a
// carriage return before every newline. Every rule about lines and pieces
// then applies to the text as translated, so that all phases see the same
// bytes.

constexpr char CARRIAGE_RETURN = '\r';
constexpr char END_OF_TEXT = '\x1a';  // Ctrl-Z

struct read_translation {
    std::size_t size;  // bytes of text now at the start of the buffer
    bool text_ended;   // a Ctrl-Z stood among them: the file's text ends here
};

// Translates, in place, the `size` bytes that one read brought: cuts them at
// the first Ctrl-Z, then drops every carriage return from what is left.
read_translation translate_read_bytes(char* bytes, std::size_t size);

struct write_translation {
    std::size_t taken;    // bytes of `text` translated
    std::size_t written;  // bytes put in `translated`
};

// Translates as much of the `size` bytes at `text` as fits in the
// `capacity` bytes at `translated`, which must be at least 2: every newline
// becomes a carriage return and a newline. A newline is never split from
// its carriage return, so the text can be translated in any number of calls.
write_translation translate_write_bytes(const char* text, std::size_t size, char* translated, std::size_t capacity);

// ---- Bytes no file can anticipate -----------------------------------------------
// Fills `size` bytes at `bytes` from `seed`, each bit of which spreads over
// all of them: for a platform that cannot get randomness from its system
// and makes a seed of what differs between runs.
void spread_seed(std::uint64_t seed, void* bytes, std::size_t size);
