#include "explain/explain_library.h"

#include "common/chars.h"
#include "explain/explain_headers.h"
#include "explain/explain_places.h"
#include "explain/explain_report.h"
#include "explain/explain_uses.h"
#include "library/library_format.h"
#include "library/name_table.h"

namespace {

std::uint64_t blocks;
std::uint64_t header_line_of[MAX_NAMES];

// What the reading knows of the pieces before the current one.
struct library_state {
    piece_place place;
    bool in_block;         // a header line came before: body lines belong to a block
    bool header_goes_on;   // the previous piece is a header line cut at its 255th byte
    text_place header_at;  // where that header line begins
    header_tail tail;      // and its last name
};

void warn_long_header(const char* library, const library_state& state, const line_piece& rest) {
    begin_warning(warning_kind::long_header, library,
                  text_place{state.header_at.line, state.header_at.column + PIECE_MAX_SIZE});
    if (rest.size == 1 && ends_line(rest)) {
        add_text(
            "header line is 255 bytes long, so its newline is read as a body line of this block "
            "(an empty line in the output when the block is selected); shorten the line");
        end_diagnostic();
        return;
    }
    add_text("header line is longer than 255 bytes: from column ");
    add_number(state.header_at.column + PIECE_MAX_SIZE);
    add_text(" on it is body text of this block, copied when the block is selected");
    if (state.tail.name_at_end && rest.text_size > 0 && !is_blank(static_cast<unsigned char>(rest.bytes[0]))) {
        add_text(", and the name ");
        add_quoted(state.tail.name, state.tail.length);
        add_text(" is cut there");
    }
    add_text("; break the line");
    end_diagnostic();
}

void warn_header_inside_line(const char* library, piece_place place) {
    begin_warning(warning_kind::piece_header, library, place_of(place, 0));
    add_text(
        "'%' begins a 255-byte piece of this long line, so it is read as a header line "
        "that opens a new block; break the line before it");
    end_diagnostic();
}

void warn_library_zero(const char* library, const line_piece& piece, piece_place place, bool header) {
    begin_warning(warning_kind::zero_byte, library, place_of(place, piece.text_size));
    add_text(header ? "zero byte ends the names of this header line: the " : "zero byte: the ");
    add_number(piece.size - piece.text_size);
    add_text(" bytes from here to ");
    add_lost_text_end(piece, place);
    add_text(header ? " are not read; remove it" : " are not copied; remove it");
    end_diagnostic();
}

bool index_header_line(const char* library, const line_piece& header, name_table& table, library_state& state,
                       explain_failure& failure) {
    ++blocks;
    int known = table.name_count;
    // The report is the only output: no trace lines.
    if (index_header(table, header, false) == header_outcome::table_full) {
        fail_with(failure, library, "more than 1600 names");
        return false;
    }
    for (int slot = known; slot < table.name_count; ++slot) header_line_of[slot] = state.place.line;
    for (int slot = known; slot < table.name_count; ++slot) forget_uses_of(slot);
    static std::int16_t slots[PIECE_MAX_SIZE];
    note_header_slots(slots, header_slots(header, slots));
    state.header_at = place_of(state.place, 0);
    explain_header_names(library, header, state.header_at, state.tail);
    state.in_block = true;
    return true;
}

bool read_library_piece(const char* library, const line_piece& piece, name_table& table, library_state& state,
                        explain_failure& failure) {
    bool header = is_header_line(piece);
    if (state.header_goes_on && !header) warn_long_header(library, state, piece);
    if (header && state.place.offset > 0) warn_header_inside_line(library, state.place);
    if (header && !index_header_line(library, piece, table, state, failure)) return false;
    if (piece.text_size < piece.size && state.in_block) warn_library_zero(library, piece, state.place, header);
    state.header_goes_on = header && line_goes_on(piece);
    pass_piece(state.place, piece);
    return true;
}

}  // namespace

bool read_library_names(explained_file& library, name_table& table, explain_failure& failure) {
    blocks = 0;
    if (!open_explained(library, failure)) return false;
    static library_state state;
    state = library_state{first_piece_place(), false, false, {}, {}};
    line_piece piece{};
    piece_status status = piece_status::end;
    bool read_on = true;
    while (read_on && (status = read_explained_piece(library, piece, failure)) == piece_status::piece)
        read_on = read_library_piece(library.name, piece, table, state, failure);
    close_explained(library);
    return read_on && status != piece_status::failed;
}

std::uint64_t library_block_count() { return blocks; }

std::uint64_t first_header_line(int slot) { return header_line_of[slot]; }
