#include "explain/explain_columns.h"

namespace {

constexpr unsigned char TAB = '\t';

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The length a lead byte announces and the bits it holds, or 0 for a byte
// that begins no sequence.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80U) return 1;
    if (lead >= 0xC2U && lead <= 0xDFU) return 2;
    if (lead >= 0xE0U && lead <= 0xEFU) return 3;
    if (lead >= 0xF0U && lead <= 0xF4U) return 4;
    return 0;
}

std::uint32_t lead_bits(unsigned char lead, std::size_t length) {
    if (length == 2) return lead & 0x1FU;
    if (length == 3) return lead & 0x0FU;
    return lead & 0x07U;
}

// The smallest code point each length may encode: longer forms are invalid.
bool is_shortest_form(std::uint32_t code_point, std::size_t length) {
    if (length == 3) return code_point >= 0x800U && (code_point < 0xD800U || code_point > 0xDFFFU);
    if (length == 4) return code_point >= 0x10000U && code_point <= 0x10FFFFU;
    return true;
}

constexpr char_measure ONE_BYTE{1, 1};

}  // namespace

char_measure measure_char(const unsigned char* bytes, std::size_t available, std::uint64_t column, bool more_follow) {
    unsigned char lead = bytes[0];
    if (lead == TAB) return char_measure{1, TAB_STOP - column % TAB_STOP};
    std::size_t length = sequence_length(lead);
    if (length <= 1) return ONE_BYTE;
    std::uint32_t code_point = lead_bits(lead, length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i == available) return more_follow ? char_measure{0, 0} : ONE_BYTE;
        if (!is_continuation(bytes[i])) return ONE_BYTE;
        code_point = (code_point << 6U) | (bytes[i] & 0x3FU);
    }
    if (!is_shortest_form(code_point, length)) return ONE_BYTE;
    return char_measure{length, is_wide_code_point(code_point) ? 2U : 1U};
}
