// Which bytes of a text are word bytes (letters, digits and '_') and which
// are newlines, 64 bytes at a time, as bit masks: the words of a text and
// the lines they are on then follow from a few bit operations per 64 bytes
// rather than a test per byte. Two forms give the same masks: a portable
// one that every processor runs, and a vector form for the processors that
// have one (vector_forms.h), which chooses between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/reference_rules.h"

constexpr std::size_t MASK_BLOCK = 64;

// A word byte: a letter, a digit or '_', the bytes that keep an occurrence
// from being a whole word when they follow it.
constexpr bool is_word_byte(unsigned char byte) { return is_name_char_after(byte); }

// Bit i stands for byte i of a block of MASK_BLOCK bytes.
struct byte_masks {
    std::uint64_t word;
    std::uint64_t newline;
};

// Fills masks[0, blocks) for the blocks * MASK_BLOCK bytes at `bytes`, part
// of a text of `text_size` bytes: by the fastest form the processor offers
// when the text is long enough for asking the processor to pay.
void classify_bytes(const unsigned char* bytes, std::size_t blocks, byte_masks* masks, std::size_t text_size);

// The portable form.
void classify_bytes_portably(const unsigned char* bytes, std::size_t blocks, byte_masks* masks);

// The masks of the `size` bytes at `bytes`, fewer than MASK_BLOCK, the bits
// past them clear.
byte_masks classify_short_block(const unsigned char* bytes, std::size_t size);
