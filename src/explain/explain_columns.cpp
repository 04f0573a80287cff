/*
 * Measures one character at a time for display columns by decoding UTF-8 strictly. The lead byte
 * fixes the length, continuation bytes are folded in one by one, and the finished code point is
 * checked for range before its width is looked up. Whatever fails a step counts as a single byte
 * one column wide. No state is kept between calls, so the caller carries the column forward.
 */
#include "explain/explain_columns.h"

namespace {

constexpr unsigned char TAB = '\t';

// UTF-8: the marks of continuation and lead bytes, and the bits they hold.
constexpr unsigned CONTINUATION_MASK = 0xC0U;
constexpr unsigned CONTINUATION_MARK = 0x80U;
constexpr unsigned CONTINUATION_BITS = 6;
constexpr unsigned CONTINUATION_VALUE = 0x3FU;
constexpr unsigned FIRST_NON_ASCII = 0x80U;
constexpr unsigned FIRST_LEAD_OF_2 = 0xC2U;  // 0xC0 and 0xC1 only begin overlong forms
constexpr unsigned LAST_LEAD_OF_2 = 0xDFU;
constexpr unsigned FIRST_LEAD_OF_3 = 0xE0U;
constexpr unsigned LAST_LEAD_OF_3 = 0xEFU;
constexpr unsigned FIRST_LEAD_OF_4 = 0xF0U;
constexpr unsigned LAST_LEAD_OF_4 = 0xF4U;  // beyond it, past U+10FFFF
constexpr unsigned LEAD_VALUE_OF_2 = 0x1FU;
constexpr unsigned LEAD_VALUE_OF_3 = 0x0FU;
constexpr unsigned LEAD_VALUE_OF_4 = 0x07U;
constexpr std::uint32_t SMALLEST_OF_3 = 0x800U;
constexpr std::uint32_t SMALLEST_OF_4 = 0x10000U;
constexpr std::uint32_t FIRST_SURROGATE = 0xD800U;
constexpr std::uint32_t LAST_SURROGATE = 0xDFFFU;
constexpr std::uint32_t LAST_CODE_POINT = 0x10FFFFU;
constexpr std::size_t LONGEST_SEQUENCE = 4;

bool is_continuation(unsigned char byte) { return (byte & CONTINUATION_MASK) == CONTINUATION_MARK; }

// The length a lead byte announces, or 0 for a byte that begins no
// sequence.
std::size_t sequence_length(unsigned char lead) {
    if (lead < FIRST_NON_ASCII) return 1;
    if (lead >= FIRST_LEAD_OF_2 && lead <= LAST_LEAD_OF_2) return 2;
    if (lead >= FIRST_LEAD_OF_3 && lead <= LAST_LEAD_OF_3) return 3;
    if (lead >= FIRST_LEAD_OF_4 && lead <= LAST_LEAD_OF_4) return LONGEST_SEQUENCE;
    return 0;
}

std::uint32_t lead_bits(unsigned char lead, std::size_t length) {
    if (length == 2) return lead & LEAD_VALUE_OF_2;
    if (length == 3) return lead & LEAD_VALUE_OF_3;
    return lead & LEAD_VALUE_OF_4;
}

// The smallest code point each length may encode: longer forms are invalid,
// and so are surrogates.
bool is_shortest_form(std::uint32_t code_point, std::size_t length) {
    if (length == 3)
        return code_point >= SMALLEST_OF_3 && (code_point < FIRST_SURROGATE || code_point > LAST_SURROGATE);
    if (length == LONGEST_SEQUENCE) return code_point >= SMALLEST_OF_4 && code_point <= LAST_CODE_POINT;
    // Two bytes need no test: the lowest lead accepted, 0xC2, already gives 0x80.
    return true;
}

// Also the answer for a malformed sequence: stepping over its first byte alone lets a valid
// character right behind it still be read.
constexpr char_measure ONE_BYTE{1, 1};

}  // namespace

// `available` must be at least 1, since bytes[0] is read unchecked.
char_measure measure_char(const unsigned char* bytes, std::size_t available, std::uint64_t column, bool more_follow) {
    unsigned char lead = bytes[0];
    // From column 5 a tab fills 3 columns; from column 8 it fills 8, never 0.
    if (lead == TAB) return char_measure{1, TAB_STOP - column % TAB_STOP};
    std::size_t length = sequence_length(lead);
    if (length <= 1) return ONE_BYTE;
    std::uint32_t code_point = lead_bits(lead, length);
    for (std::size_t i = 1; i < length; ++i) {
        // Tested before bytes[i] is read, to stay within the buffer. A wrong byte met earlier
        // settles the answer even when more bytes follow.
        if (i == available) return more_follow ? char_measure{0, 0} : ONE_BYTE;
        if (!is_continuation(bytes[i])) return ONE_BYTE;
        // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        code_point = (code_point << CONTINUATION_BITS) | (bytes[i] & CONTINUATION_VALUE);
    }
    if (!is_shortest_form(code_point, length)) return ONE_BYTE;
    return char_measure{length, is_wide_code_point(code_point) ? 2U : 1U};
}

bool is_control_byte(unsigned char byte) { return byte < FIRST_PRINTABLE || byte == DELETE; }

char hex_digit(unsigned value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // The mask keeps the index within 0 to 15, whatever `value` holds above.
    return DIGITS[value & LOW_NIBBLE];
}
