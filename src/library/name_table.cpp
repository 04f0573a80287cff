#include "library/name_table.h"

#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/streams.h"

char name_table[MAX_NAMES][NAME_SLOT_SIZE];
std::uint8_t name_length[MAX_NAMES];
std::int16_t name_count;
std::uint8_t needed[MAX_NAMES];

int find_name(const char* name, std::size_t length) {
    for (int slot = 0; slot < name_count; ++slot) {
        if (name_length[slot] == length && std::memcmp(name_table[slot], name, length) == 0) return slot;
    }
    return -1;
}

bool add_name(const char* name, std::size_t length) {
    if (static_cast<std::size_t>(name_count) >= MAX_NAMES || length == 0 || length > NAME_SLOT_SIZE) return false;
    char* slot = name_table[name_count];
    std::memset(slot, 0, NAME_SLOT_SIZE);
    std::memcpy(slot, name, length);
    name_length[name_count] = static_cast<std::uint8_t>(length);
    needed[name_count] = 0;
    ++name_count;
    return true;
}

namespace {

enum class header_outcome { indexed, table_full };

header_outcome index_header(const line_piece& header) {
    header_cursor cursor = start_header_names(header);
    char name[NAME_TOKEN_WIDTH];
    while (std::size_t length = next_header_name(cursor, name)) {
        if (find_name(name, length) >= 0) continue;
        if (static_cast<std::size_t>(name_count) >= MAX_NAMES) return header_outcome::table_full;
        if (trace_enabled) trace_new_name(name, length);
        add_name(name, length);
    }
    return header_outcome::indexed;
}

piece_reader library_reader;

}  // namespace

phase_result index_library(const char* library_name) {
    name_count = 0;
    std::FILE* library = open_stream(library_name, open_mode::read);
    if (library == nullptr) {
        report_open_error(library_name);
        return PHASE_FAILED;
    }
    start_reading(library_reader, library);
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(library_reader, piece)) == piece_status::piece) {
        if (!is_header_line(piece)) continue;
        if (index_header(piece) == header_outcome::table_full) {
            (void)std::fclose(library);  // only read: closing it loses nothing
            report_too_many_names(library_name);
            return PHASE_FAILED;
        }
    }
    (void)std::fclose(library);  // only read: closing it loses nothing
    if (status == piece_status::failed) {
        report_read_error(library_name);
        return PHASE_FAILED;
    }
    return PHASE_DONE;
}
