#include "scan/scan_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/chars.h"
#include "common/messages.h"
#include "common/streams.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"

// The benchmark's reference build of murv scans with the search per name.
#ifndef MURV_LITERAL_SCAN_BUILD
#define MURV_LITERAL_SCAN_BUILD 0
#endif

bool is_name_char_before(unsigned char c) { return is_letter(c) || c == '_'; }

bool is_name_char_after(unsigned char c) { return is_letter(c) || is_digit(c) || c == '_'; }

bool is_whole_word(const char* text, std::size_t size, std::size_t at, std::size_t length) {
    if (at > 0 && is_name_char_before(static_cast<unsigned char>(text[at - 1]))) return false;
    std::size_t after = at + length;
    return after == size || !is_name_char_after(static_cast<unsigned char>(text[after]));
}

namespace {

scan_work work_done;

piece_reader input_reader;
name_end found_ends[NAME_ENDS_MAX_TEXT];

// The slots accepted in the current piece, for its trace lines, which come
// in slot order once the piece is done. A slot is accepted at most once per
// piece: only a name's first occurrence can count.
std::int16_t accepted[MAX_NAMES];
std::size_t accepted_count;

// How many names the automaton holds, and how many of them have been
// marked since it was built.
std::size_t names_to_find;
std::size_t newly_marked;

void accept(int slot) {
    if (needed[slot] == 0) ++newly_marked;
    needed[slot] = 1;
    if (trace_enabled) accepted[accepted_count++] = static_cast<std::int16_t>(slot);
}

void finish_piece() {
    std::sort(accepted, accepted + accepted_count);
    for (std::size_t i = 0; i < accepted_count; ++i)
        trace_found_name(name_table[accepted[i]], name_length[accepted[i]]);
    accepted_count = 0;
}

// Without trace lines a name already marked has nothing left to gain.
bool worth_examining(int slot) { return trace_enabled || needed[slot] == 0; }

// Whether the occurrence of the slot's name whose last byte is text[at]
// is a reference of the piece whose text is text[start, text_end): it must
// lie wholly in that text, pass both boundary tests, and be the name's
// first occurrence there.
bool is_reference(const char* text, std::size_t start, std::size_t text_end, std::size_t at, int slot) {
    std::size_t length = name_length[slot];
    if (at >= text_end || at + 1 < start + length) return false;
    ++work_done.boundary_tests;
    std::size_t begin = at + 1 - length;
    if (!is_whole_word(text + start, text_end - start, begin - start, length)) return false;
    return ::memmem(text + start, at - start, name_table[slot], length) == nullptr;
}

// The piece of a span that holds the latest examined name end, found anew
// only when an end lies past it.
struct piece_cursor {
    std::size_t start;
    line_piece piece;
};

void move_to_piece_holding(const piece_span& span, piece_cursor& cursor, std::size_t at) {
    std::size_t end = cursor.start + cursor.piece.size;
    if (at < end) return;
    finish_piece();
    cursor.start = piece_start_at(span, end, at);
    cursor.piece = piece_at(span, cursor.start);
}

void mark_span_references(const piece_span& span) {
    std::size_t count = find_name_ends(span.bytes, span.size, found_ends);
    piece_cursor cursor{0, line_piece{span.bytes, 0, 0}};
    for (std::size_t i = 0; i < count; ++i) {
        names_ending names = names_ending_at(found_ends[i]);
        while (next_name_ending(names)) {
            ++work_done.chain_steps;
            if (!worth_examining(names.slot)) continue;
            move_to_piece_holding(span, cursor, found_ends[i].at);
            if (is_reference(span.bytes, cursor.start, cursor.start + cursor.piece.text_size, found_ends[i].at,
                             names.slot))
                accept(names.slot);
        }
    }
    finish_piece();
}

void start_automaton(bool leave_out_needed) {
    names_to_find = build_name_automaton(leave_out_needed);
    newly_marked = 0;
}

// Without trace lines a name once marked has nothing left to gain from the
// scan, so once a quarter of the automaton's names are marked it is built
// anew without them: the fewer names it holds, the smaller its table and
// the fewer places it stops at.
void shed_marked_names() {
    if (trace_enabled || newly_marked == 0 || newly_marked * 4 < names_to_find) return;
    start_automaton(true);
}

}  // namespace

void mark_piece_references_literal(const char* text, std::size_t size) {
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

scan_work scan_work_done() { return work_done; }

void reset_scan_work() { work_done = scan_work{}; }

void prepare_scan() { start_automaton(false); }

void mark_piece_references(const char* text, std::size_t size) {
    // A text longer than the automaton takes at once is read in parts that
    // overlap by a name's length less one byte, so that no name is lost at a
    // seam, and each end is taken from one part only.
    std::size_t done = 0;
    do {
        std::size_t from = done >= NAME_SLOT_SIZE - 1 ? done - (NAME_SLOT_SIZE - 1) : 0;
        std::size_t part = std::min(size - from, NAME_ENDS_MAX_TEXT);
        std::size_t count = find_name_ends(text + from, part, found_ends);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = from + found_ends[i].at;
            if (at < done) continue;
            names_ending names = names_ending_at(found_ends[i]);
            while (next_name_ending(names))
                if (++work_done.chain_steps, worth_examining(names.slot) && is_reference(text, 0, size, at, names.slot)) accept(names.slot);
        }
        done = from + part;
    } while (done < size);
    finish_piece();
}

namespace {

piece_status scan_by_automaton(piece_reader& reader) {
    start_automaton(!trace_enabled);
    piece_span span{};
    piece_status status;
    while ((status = next_span(reader, span)) == piece_status::piece) {
        // With every name marked, the rest of the input is only read, so a
        // read failure is still seen.
        if (names_to_find == 0) continue;
        mark_span_references(span);
        shed_marked_names();
    }
    return status;
}

piece_status scan_by_literal_search(piece_reader& reader) {
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(reader, piece)) == piece_status::piece)
        mark_piece_references_literal(piece.bytes, piece.text_size);
    return status;
}

}  // namespace

phase_result scan_input(const char* input_name) {
    std::FILE* input = open_stream(input_name, open_mode::read);
    if (input == nullptr) {
        report_open_error(input_name);
        return PHASE_FAILED;
    }
    start_reading(input_reader, input);
    piece_status status =
        MURV_LITERAL_SCAN_BUILD ? scan_by_literal_search(input_reader) : scan_by_automaton(input_reader);
    (void)std::fclose(input);  // only read: closing it loses nothing
    if (status == piece_status::failed) {
        report_read_error(input_name);
        return PHASE_FAILED;
    }
    return PHASE_DONE;
}
