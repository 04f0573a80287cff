#include "explain/explain_library.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "common/chars.h"
#include "explain/explain_headers.h"
#include "explain/explain_places.h"
#include "explain/explain_report.h"
#include "explain/explain_uses.h"
#include "library/library_format.h"
#include "library/name_table.h"

namespace {

// What the reading fills, and the language it reads the headers in.
struct library_reading {
    name_table& table;
    library_facts& facts;
    uses_tables& uses;
    report_state& report;
    text_language language;
};

// What the reading knows of the pieces before the current one.
struct library_state {
    piece_place place;
    bool in_block;         // a header line came before: body lines belong to a block
    bool header_goes_on;   // the previous piece is a header line cut at its 255th byte
    text_place header_at;  // where that header line begins
    header_tail tail;      // and its last name
    bool nameless_block;   // the block's header line lists no name, and no body text came yet
    text_place nameless_at;
};

void warn_long_header(report_state& report, const char* library, const library_state& state, const line_piece& rest) {
    begin_warning(report, warning_kind::long_header, library,
                  text_place{state.header_at.line, state.header_at.column + PIECE_MAX_SIZE});
    if (rest.size == 1 && ends_line(rest)) {
        add_text(report,
                 "header line is 255 bytes long, so its newline is read as a body line of this block "
                 "(an empty line in the output when the block is selected); shorten the line");
        end_diagnostic(report);
        return;
    }
    add_text(report, "header line is longer than 255 bytes: from column ");
    add_number(report, state.header_at.column + PIECE_MAX_SIZE);
    add_text(report, " on it is body text of this block, copied when the block is selected");
    if (state.tail.name_at_end && rest.text_size > 0 && !is_blank(static_cast<unsigned char>(rest.bytes[0]))) {
        add_text(report, ", and the name ");
        add_quoted(report, state.tail.name, state.tail.length);
        add_text(report, " is cut there");
    }
    add_text(report, "; break the line");
    end_diagnostic(report);
}

void warn_header_inside_line(report_state& report, const char* library, piece_place place) {
    begin_warning(report, warning_kind::piece_header, library, place_of(place, 0));
    add_text(report,
             "'%' begins a 255-byte piece of this long line, so it is read as a header line "
             "that opens a new block; break the line before it");
    end_diagnostic(report);
}

void warn_library_zero(report_state& report, const char* library, const line_piece& piece, piece_place place,
                       bool header) {
    begin_warning(report, warning_kind::zero_byte, library, place_of(place, piece.text_size));
    add_text(report, header ? "zero byte ends the names of this header line: the " : "zero byte: the ");
    add_number(report, piece.size - piece.text_size);
    add_text(report, " bytes from here to ");
    add_lost_text_end(report, piece, place);
    add_text(report, header ? " are not read; remove it" : " are not copied; remove it");
    end_diagnostic(report);
}

// Spaces and tabs, then '%', at the start of a body line or of a line of
// the preamble: a header line that was meant.
void warn_indented_header(report_state& report, const char* library, const line_piece& piece, piece_place place,
                          bool in_block) {
    std::size_t at = 0;
    while (at < piece.text_size && (piece.bytes[at] == ' ' || piece.bytes[at] == '\t')) ++at;
    if (at == 0 || at == piece.text_size || piece.bytes[at] != '%') return;
    begin_warning(report, warning_kind::indented_header, library, place_of(place, at));
    if (in_block)
        add_text(report,
                 "body line of blanks and then '%': only a '%' in the first byte of a line begins a header line, so "
                 "this line is body text of the block above; remove the blanks before the '%'");
    else
        add_text(report,
                 "preamble line of blanks and then '%': only a '%' in the first byte of a line begins a header line, "
                 "so this line and the lines up to the next header line are preamble, never copied; remove the "
                 "blanks before the '%'");
    add_fix_it(report, place.offset + 1, at, "");
    end_diagnostic(report);
}

// The UTF-8 byte-order mark that some editors put first in a file.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A byte-order mark, then '%', first in the library: the first header
// line is not one.
void warn_byte_order_mark(report_state& report, const char* library, const line_piece& piece) {
    std::string_view text(piece.bytes, piece.text_size);
    if (!text.starts_with(BYTE_ORDER_MARK) || text.size() == BYTE_ORDER_MARK.size() ||
        text[BYTE_ORDER_MARK.size()] != '%')
        return;
    begin_warning(report, warning_kind::byte_order_mark, library, text_place{1, 1}, BYTE_ORDER_MARK.size());
    add_text(report,
             "UTF-8 byte-order mark before the first '%': only a '%' in the first byte of a line begins a header "
             "line, so this line and the lines up to the next header line are preamble, never copied; save the file "
             "without the byte-order mark");
    add_fix_it(report, 1, BYTE_ORDER_MARK.size(), "");
    end_diagnostic(report);
}

bool holds_text(const line_piece& piece) {
    for (std::size_t at = 0; at < piece.text_size; ++at)
        if (!is_blank(static_cast<unsigned char>(piece.bytes[at]))) return true;
    return false;
}

bool lists_no_name(const line_piece& header) {
    header_cursor cursor = start_header_names(header);
    header_name name;
    return next_header_name(cursor, name) == 0;
}

// A header line without names over a body: no name selects the block, so
// its body is never copied.
void warn_nameless_block(report_state& report, const char* library, library_state& state) {
    state.nameless_block = false;
    begin_warning(report, warning_kind::empty_header, library, state.nameless_at);
    add_text(report,
             "header line lists no name, so no name can select this block and its body is never copied; list the "
             "names the block provides after the '%'");
    end_diagnostic(report);
}

// Where each name just added to the table stands on its header line.
void note_new_names(library_facts& facts, const std::int16_t* slots, const std::uint8_t* begins, std::size_t count,
                    int known, piece_place place) {
    for (std::size_t i = 0; i < count; ++i)
        if (slots[i] >= known && facts.header_place_of[slots[i]].line == 0)
            facts.header_place_of[slots[i]] = place_of(place, begins[i]);
}

bool index_header_line(const library_reading& reading, const char* library, const line_piece& header,
                       library_state& state, explain_failure& failure) {
    name_table& table = reading.table;
    ++reading.facts.blocks;
    int known = table.name_count;
    // The report is the only output: no trace lines.
    if (index_header(table, header, nullptr) == header_outcome::table_full) {
        fail_with(failure, library, "more than 1600 names");
        return false;
    }
    std::int16_t slots[PIECE_MAX_SIZE];
    std::uint8_t begins[PIECE_MAX_SIZE];
    std::size_t count = header_slots(table, header, slots, begins);
    note_new_names(reading.facts, slots, begins, count, known, state.place);
    for (int slot = known; slot < table.name_count; ++slot) forget_uses_of(reading.uses, slot);
    note_header_slots(reading.uses, slots, count);
    state.header_at = place_of(state.place, 0);
    explain_header_names(reading.report, library, header, state.header_at, reading.language, state.tail);
    state.in_block = true;
    return true;
}

bool read_library_piece(const library_reading& reading, const char* library, const line_piece& piece,
                        library_state& state, explain_failure& failure) {
    report_state& report = reading.report;
    bool header = is_header_line(piece);
    if (state.header_goes_on && !header) warn_long_header(report, library, state, piece);
    if (header && state.place.offset > 0) warn_header_inside_line(report, library, state.place);
    if (header && !index_header_line(reading, library, piece, state, failure)) return false;
    if (header) {
        state.nameless_block = lists_no_name(piece);
        state.nameless_at = place_of(state.place, 0);
    }
    if (!header && state.place.line == 1 && state.place.offset == 0) warn_byte_order_mark(report, library, piece);
    if (!header && state.place.offset == 0) warn_indented_header(report, library, piece, state.place, state.in_block);
    if (!header && state.nameless_block && holds_text(piece)) warn_nameless_block(report, library, state);
    if (piece.text_size < piece.size && state.in_block) warn_library_zero(report, library, piece, state.place, header);
    state.header_goes_on = header && line_goes_on(piece);
    pass_piece(state.place, piece);
    return true;
}

}  // namespace

bool read_library_names(explained_file& library, name_table& table, library_facts& facts, uses_tables& uses,
                        report_state& report, text_language language, explain_failure& failure) {
    facts.blocks = 0;
    std::fill(std::begin(facts.header_place_of), std::end(facts.header_place_of), text_place{0, 0});
    library_reading reading{table, facts, uses, report, language};
    if (!open_explained(library, failure)) return false;
    library_state state{first_piece_place(), false, false, {}, {}, false, {}};
    line_piece piece{};
    piece_status status = piece_status::piece;
    bool indexed = true;
    while (indexed && (status = read_explained_piece(library, piece, failure)) == piece_status::piece)
        indexed = read_library_piece(reading, library.name, piece, state, failure);
    close_explained(library);
    return indexed && status != piece_status::failed;
}
