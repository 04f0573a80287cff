#include "scan/scan_input.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "common/chars.h"
#include "common/messages.h"
#include "common/platform.h"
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

// A text is read in parts of this size, the automaton's state carried from
// one part to the next: the ends of one part fit a small fixed buffer
// whatever the size of the read buffer and of the spans it hands out.
constexpr std::size_t SCAN_PART_SIZE = std::size_t{1} << 14;
static_assert(SCAN_PART_SIZE <= NAME_ENDS_MAX_TEXT, "a part must be a text the automaton takes at once");
// At most one end per byte: all the names that end at one place share it.
name_end found_ends[SCAN_PART_SIZE];

// The slots accepted in the current piece, for its trace lines, which come
// in slot order once the piece is done. A slot is accepted at most once per
// piece: only a name's first occurrence can count.
name_slot accepted[MAX_NAMES];
std::size_t accepted_count;

// How many names the automaton holds, and how many of them have been
// marked since it was built.
std::size_t names_to_find;
std::size_t newly_marked;

// Pieces are numbered as the scan comes to them; a slot's entry is the
// number of the last piece in which its name was met lying wholly inside the
// text. The automaton reports the places where names end in increasing
// order, so the first place where a name is met in a piece is its first
// occurrence there, the only one that can count: every later one is
// dismissed at once.
std::uint32_t piece_number;
std::uint32_t met_in_piece[MAX_NAMES];
// The same for the automaton's states: the last piece in which the scan
// came to a state with every name that ends there lying wholly inside the
// text. Coming to it again in that piece, there is nothing to examine: in a
// run where names end at every byte the same few states come back at every
// byte.
std::uint32_t state_met_in_piece[NAME_STATES_MAX];

}  // namespace

void start_piece_occurrences() {
    if (++piece_number != 0) return;
    std::fill_n(met_in_piece, MAX_NAMES, 0U);
    std::fill_n(state_met_in_piece, NAME_STATES_MAX, 0U);
    piece_number = 1;
}

bool is_first_occurrence_in_piece(name_slot slot) {
    assert(slot >= 0 && slot < name_count);
    if (met_in_piece[slot] == piece_number) return false;
    met_in_piece[slot] = piece_number;
    return true;
}

namespace {


void accept(name_slot slot) {
    if (needed[slot] == 0) ++newly_marked;
    needed[slot] = 1;
    if (trace_enabled) {
        assert(accepted_count < MAX_NAMES);
        accepted[accepted_count++] = slot;
    }
}

void finish_piece() {
    std::sort(accepted, accepted + accepted_count);
    for (std::size_t i = 0; i < accepted_count; ++i)
        trace_found_name(name_table[accepted[i]], name_length[accepted[i]]);
    accepted_count = 0;
}

// Without trace lines a name already marked has nothing left to gain.
bool worth_examining(name_slot slot) { return trace_enabled || needed[slot] == 0; }

// The names that end at text[at], in the piece whose text is
// text[start, text_end). They come longest first, each a suffix of the ones
// before, so once one lies wholly inside the text all the rest do; and when
// one was met in this piece before, all the rest were met there too, at the
// same place, so none of them can count here and the walk stops.
void examine_names_ending(const char* text, std::size_t start, std::size_t text_end, std::size_t at,
                          std::uint32_t state) {
    assert(start <= at && state < NAME_STATES_MAX);
    if (at >= text_end) return;  // past a zero byte, which ends the text
    if (state_met_in_piece[state] == piece_number) return;
    names_ending names = names_ending_at(name_end{0, state});
    bool longest = true;
    while (next_name_ending(names)) {
        ++work_done.chain_steps;
        name_slot slot = names.slot;
        std::size_t length = name_length[slot];
        if (at + 1 < start + length) {  // it begins in an earlier piece
            longest = false;
            continue;
        }
        // Once the longest name lies inside, every name ending here is met
        // in this piece by the end of this walk, if not before.
        if (longest) state_met_in_piece[state] = piece_number;
        longest = false;
        if (!is_first_occurrence_in_piece(slot)) return;
        if (!worth_examining(slot)) continue;
        ++work_done.boundary_tests;
        if (is_whole_word(text + start, text_end - start, at + 1 - length - start, length)) accept(slot);
    }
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
    start_piece_occurrences();
}

void mark_span_references(const piece_span& span) {
    piece_cursor cursor{0, line_piece{span.bytes, 0, 0}};
    std::uint32_t state = NAME_SCAN_START;
    for (std::size_t part = 0; part < span.size; part += SCAN_PART_SIZE) {
        std::size_t count = continue_name_ends(state, span.bytes + part, std::min(SCAN_PART_SIZE, span.size - part),
                                               found_ends);
        for (std::size_t i = 0; i < count;) {
            std::size_t at = part + found_ends[i].at;
            std::uint32_t at_state = found_ends[i].state;
            move_to_piece_holding(span, cursor, at);
            examine_names_ending(span.bytes, cursor.start, cursor.start + cursor.piece.text_size, at, at_state);
            ++i;
            // In a run of one byte the same state ends names at every byte:
            // once its names are all met, the rest of the run in this piece
            // is passed over at once.
            if (state_met_in_piece[at_state] != piece_number) continue;
            std::size_t piece_end = cursor.start + cursor.piece.size;
            while (i < count && found_ends[i].state == at_state && part + found_ends[i].at < piece_end) ++i;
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
    for (name_slot slot = 0; slot < name_count; ++slot) {
        std::size_t length = name_length[slot];
        const char* found = find_bytes(text, size, name_table[slot], length);
        if (found == nullptr) continue;
        std::size_t at = static_cast<std::size_t>(found - text);
        if (!is_whole_word(text, size, at, length)) continue;
        if (trace_enabled) trace_found_name(name_table[slot], length);
        needed[slot] = 1;
    }
}

scan_work scan_work_done() { return work_done; }

void reset_scan_work() { work_done = scan_work{}; }

void prepare_scan() { start_automaton(false); }

void mark_piece_references(const char* text, std::size_t size) {
    start_piece_occurrences();
    std::uint32_t state = NAME_SCAN_START;
    for (std::size_t part = 0; part < size; part += SCAN_PART_SIZE) {
        std::size_t count = continue_name_ends(state, text + part, std::min(SCAN_PART_SIZE, size - part), found_ends);
        for (std::size_t i = 0; i < count; ++i)
            examine_names_ending(text, 0, size, part + found_ends[i].at, found_ends[i].state);
    }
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
    file_id input = open_stream(input_name, open_mode::read);
    if (input == NO_FILE) {
        report_open_error(input_name);
        return PHASE_FAILED;
    }
    start_reading(input_reader, input);
    piece_status status =
        MURV_LITERAL_SCAN_BUILD ? scan_by_literal_search(input_reader) : scan_by_automaton(input_reader);
    close_input(input);
    if (status == piece_status::failed) {
        report_read_error(input_name);
        return PHASE_FAILED;
    }
    return PHASE_DONE;
}
