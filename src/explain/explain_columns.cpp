#include "explain/explain_columns.h"

#include <bit>

namespace {

constexpr unsigned char TAB = '\t';

// UTF-8: the marks of continuation and lead bytes, and the bits they hold.
constexpr unsigned CONTINUATION_MASK = 0xC0U;
constexpr unsigned CONTINUATION_MARK = 0x80U;
constexpr unsigned CONTINUATION_BITS = 6;
constexpr unsigned CONTINUATION_VALUE = 0x3FU;
constexpr unsigned FIRST_NON_ASCII = 0x80U;
constexpr unsigned FIRST_LEAD_OF_2 = 0xC2U;  // 0xC0 and 0xC1 only begin overlong forms
constexpr unsigned LAST_LEAD_OF_6 = 0xFDU;
// The lead byte of n bytes holds the value's first bits below its n ones
// and a zero: the bits of LEAD_VALUE_OF_1 >> n.
constexpr unsigned LEAD_VALUE_OF_1 = 0x7FU;
// The smallest value of each length: a longer form of a smaller one is no
// character.
constexpr std::uint32_t SMALLEST[UTF8_LONGEST + 1] = {0, 0, 0x80U, 0x800U, 0x10000U, 0x200000U, 0x4000000U};
constexpr std::uint32_t FIRST_SURROGATE = 0xD800U;
constexpr std::uint32_t LAST_SURROGATE = 0xDFFFU;
constexpr std::uint32_t LAST_CODE_POINT = 0x10FFFFU;

bool is_continuation(unsigned char byte) { return (byte & CONTINUATION_MASK) == CONTINUATION_MARK; }

// The length a lead byte announces, as many bytes as its high bits are
// ones, or 0 for a byte that begins no sequence.
std::size_t sequence_length(unsigned char lead) {
    if (lead < FIRST_NON_ASCII) return 1;
    if (lead < FIRST_LEAD_OF_2 || lead > LAST_LEAD_OF_6) return 0;
    return static_cast<std::size_t>(std::countl_one(lead));
}

constexpr char_measure ONE_BYTE{1, 1, false};

}  // namespace

char_measure measure_char(const unsigned char* bytes, std::size_t available, std::uint64_t column, bool more_follow) {
    unsigned char lead = bytes[0];
    if (lead == TAB) return char_measure{1, TAB_STOP - column % TAB_STOP, true};
    std::size_t length = sequence_length(lead);
    if (length == 1) return char_measure{1, 1, true};
    if (length == 0) return ONE_BYTE;
    std::uint32_t code_point = lead & (LEAD_VALUE_OF_1 >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i == available) return more_follow ? char_measure{0, 0, false} : ONE_BYTE;
        if (!is_continuation(bytes[i])) return ONE_BYTE;
        code_point = (code_point << CONTINUATION_BITS) | (bytes[i] & CONTINUATION_VALUE);
    }
    if (code_point < SMALLEST[length] || (code_point >= FIRST_SURROGATE && code_point <= LAST_SURROGATE))
        return ONE_BYTE;
    if (code_point > LAST_CODE_POINT) return char_measure{length, 1, false};
    return char_measure{length, code_point_width(code_point), true};
}

bool is_control_byte(unsigned char byte) { return byte < FIRST_PRINTABLE || byte == DELETE; }

char hex_digit(unsigned value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // The mask keeps the index within 0 to 15, whatever `value` holds above.
    return DIGITS[value & LOW_NIBBLE];
}
