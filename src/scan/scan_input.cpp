#include "scan/scan_input.h"

#include <cstdio>
#include <cstring>

#include "common/chars.h"
#include "common/messages.h"
#include "common/streams.h"
#include "library/name_table.h"

bool is_name_char_before(unsigned char c) { return is_letter(c) || c == '_'; }

bool is_name_char_after(unsigned char c) { return is_letter(c) || is_digit(c) || c == '_'; }

namespace {

bool is_whole_word(const char* text, std::size_t size, std::size_t at, std::size_t length) {
    if (at > 0 && is_name_char_before(static_cast<unsigned char>(text[at - 1]))) return false;
    std::size_t after = at + length;
    return after == size || !is_name_char_after(static_cast<unsigned char>(text[after]));
}

piece_reader input_reader;

}  // namespace

void mark_piece_references(const char* text, std::size_t size) {
    for (int slot = 0; slot < name_count; ++slot) {
        std::size_t length = name_length[slot];
        const void* found = ::memmem(text, size, name_table[slot], length);
        if (found == nullptr) continue;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text);
        if (!is_whole_word(text, size, at, length)) continue;
        if (trace_enabled) trace_found_name(name_table[slot], length);
        needed[slot] = 1;
    }
}

phase_result scan_input(const char* input_name) {
    std::FILE* input = open_stream(input_name, open_mode::read);
    if (input == nullptr) {
        report_open_error(input_name);
        return PHASE_FAILED;
    }
    start_reading(input_reader, input);
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(input_reader, piece)) == piece_status::piece) {
        mark_piece_references(piece.bytes, piece.text_size);
    }
    (void)std::fclose(input);  // only read: closing it loses nothing
    if (status == piece_status::failed) {
        report_read_error(input_name);
        return PHASE_FAILED;
    }
    return PHASE_DONE;
}
