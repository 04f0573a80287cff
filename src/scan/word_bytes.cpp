#include "scan/word_bytes.h"

#include "scan/vector_forms.h"

namespace {

constexpr unsigned BYTE_VALUES = 256;
constexpr unsigned WORD_KIND = 1;
constexpr unsigned NEWLINE_KIND = 2;

struct byte_kind_table {
    unsigned char of[BYTE_VALUES];
};

constexpr byte_kind_table make_byte_kinds() {
    byte_kind_table table{};
    for (unsigned byte = 0; byte < BYTE_VALUES; ++byte) {
        bool word = is_word_byte(static_cast<unsigned char>(byte));
        table.of[byte] = static_cast<unsigned char>((word ? WORD_KIND : 0) | (byte == '\n' ? NEWLINE_KIND : 0));
    }
    return table;
}
constexpr byte_kind_table BYTE_KINDS = make_byte_kinds();

byte_masks classify_portably(const unsigned char* bytes, std::size_t size) {
    std::uint64_t word = 0;
    std::uint64_t newline = 0;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint64_t kind = BYTE_KINDS.of[bytes[i]];
        word |= (kind & WORD_KIND) << i;
        newline |= (kind >> 1) << i;
    }
    return byte_masks{word, newline};
}

}  // namespace

byte_masks classify_short_block(const unsigned char* bytes, std::size_t size) { return classify_portably(bytes, size); }

void classify_bytes_portably(const unsigned char* bytes, std::size_t blocks, byte_masks* masks) {
    for (std::size_t block = 0; block < blocks; ++block)
        masks[block] = classify_portably(bytes + block * MASK_BLOCK, MASK_BLOCK);
}

void classify_bytes(const unsigned char* bytes, std::size_t blocks, byte_masks* masks, std::size_t text_size) {
    const vector_forms* forms = vector_forms_for(text_size);
    if (forms != nullptr) {
        forms->classify_bytes(bytes, blocks, masks);
        return;
    }
    classify_bytes_portably(bytes, blocks, masks);
}
