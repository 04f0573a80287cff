#include "scan/scan_input.h"

#include <algorithm>
#include <limits>

#include "common/assertions.h"
#include "common/messages.h"
#include "common/phase_reading.h"
#include "common/piece_reader.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/reference_rules.h"
#include "scan/scan_hooks.h"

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
    // Numbers come round again only after 2^32 pieces: the tables are then
    // cleared, so that no number from before counts as this piece's.
    if (piece_number == std::numeric_limits<std::uint32_t>::max()) {
        std::fill_n(met_in_piece, MAX_NAMES, 0U);
        std::fill_n(state_met_in_piece, NAME_STATES_MAX, 0U);
        piece_number = 0;
    }
    ++piece_number;
}

bool is_first_occurrence_in_piece(name_slot slot) {
    MURV_ASSERT(slot >= 0 && slot < name_count);
    if (met_in_piece[slot] == piece_number) return false;
    met_in_piece[slot] = piece_number;
    return true;
}

bool are_state_names_met_in_piece(std::uint32_t state) {
    MURV_ASSERT(state < NAME_STATES_MAX);
    return state_met_in_piece[state] == piece_number;
}

void mark_state_names_met_in_piece(std::uint32_t state) {
    MURV_ASSERT(state < NAME_STATES_MAX);
    state_met_in_piece[state] = piece_number;
}

namespace {

void accept(name_slot slot) {
    if (needed[slot] == 0) ++newly_marked;
    needed[slot] = 1;
    if (trace_enabled) {
        MURV_ASSERT(accepted_count < MAX_NAMES);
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
    MURV_ASSERT(start <= at && state < NAME_STATES_MAX);
    if (at >= text_end) return;  // past a zero byte, which ends the text
    if (are_state_names_met_in_piece(state)) return;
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
        if (longest) mark_state_names_met_in_piece(state);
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

// Examines every place where a name ends in the span, in parts, the
// automaton's state carried from one part to the next. `cursor` is the piece
// to start in: an empty one at the span's start, so that the first name end
// finds its piece.
void mark_references(const piece_span& span, piece_cursor cursor) {
    std::uint32_t state = NAME_SCAN_START;
    for (std::size_t part = 0; part < span.size; part += SCAN_PART_SIZE) {
        std::size_t count =
            continue_name_ends(state, span.bytes + part, std::min(SCAN_PART_SIZE, span.size - part), found_ends);
        for (std::size_t i = 0; i < count;) {
            std::size_t at = part + found_ends[i].at;
            std::uint32_t at_state = found_ends[i].state;
            move_to_piece_holding(span, cursor, at);
            examine_names_ending(span.bytes, cursor.start, cursor.start + cursor.piece.text_size, at, at_state);
            ++i;
            // In a run of one byte the same state ends names at every byte:
            // once its names are all met, the rest of the run in this piece
            // is passed over at once.
            if (!are_state_names_met_in_piece(at_state)) continue;
            std::size_t piece_end = cursor.start + cursor.piece.size;
            while (i < count && found_ends[i].state == at_state && part + found_ends[i].at < piece_end) ++i;
        }
    }
    finish_piece();
}

void mark_span_references(const piece_span& span) {
    mark_references(span, piece_cursor{0, line_piece{span.bytes, 0, 0}});
}

void start_automaton(bool leave_out_needed) {
    names_to_find = build_name_automaton(leave_out_needed);
    newly_marked = 0;
}

// Without trace lines a name once marked has nothing left to gain from the
// scan, so the automaton is built anew without the marked names when that
// is worth it.
void shed_marked_names() {
    if (!trace_enabled && worth_rebuilding_without_marked(names_to_find, newly_marked)) start_automaton(true);
}

}  // namespace

scan_work scan_work_done() { return work_done; }

void reset_scan_work() { work_done = scan_work{}; }

void prepare_scan() { start_automaton(false); }

void mark_piece_references(const char* text, std::size_t size) {
    start_piece_occurrences();
    mark_references(piece_span{text, size}, piece_cursor{0, line_piece{text, size, size}});
}

namespace {

reading_outcome scan_by_automaton(piece_reader& reader, const char* /*input_name*/) {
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
    return status == piece_status::failed ? reading_outcome::read_failed : reading_outcome::whole_file;
}

}  // namespace

phase_result scan_input(const char* input_name) { return read_for_phase(input_name, input_reader, scan_by_automaton); }
