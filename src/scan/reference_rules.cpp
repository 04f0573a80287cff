#include "scan/reference_rules.h"

#include "common/assertions.h"

bool passes_right_side(const char* text, std::size_t size, std::size_t end) {
    MURV_ASSERT(end < size);
    return end + 1 == size || !is_name_char_after(static_cast<unsigned char>(text[end + 1]));
}

bool is_whole_word(const char* text, std::size_t size, std::size_t at, std::size_t length) {
    MURV_ASSERT(length > 0 && at + length <= size);
    if (at > 0 && is_name_char_before(static_cast<unsigned char>(text[at - 1]))) return false;
    return passes_right_side(text, size, at + length - 1);
}
