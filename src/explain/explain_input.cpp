#include "explain/explain_input.h"

#include <algorithm>
#include <cstring>

#include "common/chars.h"
#include "common/platform.h"
#include "explain/explain_places.h"
#include "library/library_format.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/reference_rules.h"
#include "scan/scan_input.h"

namespace {

text_place reference_at[MAX_NAMES];

// The first whole-word occurrence of a name that did not count.
enum class uncounted_kind : std::uint8_t { none, hidden, split };
struct uncounted_use {
    uncounted_kind kind;
    bool whole_line;             // hidden: its piece is the whole line
    text_place place;            // the occurrence
    std::uint64_t other_column;  // hidden: the first occurrence; split: where the piece begins
};
uncounted_use uncounted[MAX_NAMES];

const char* input_name;

// A span is read in parts of this size, the automaton's state carried from
// one part to the next, so the ends of one part fit a small fixed buffer
// whatever the size of the spans the reader hands out.
constexpr std::size_t INPUT_PART_SIZE = std::size_t{1} << 14;
static_assert(INPUT_PART_SIZE <= NAME_ENDS_MAX_TEXT, "a part must be a text the automaton takes at once");
// At most one end per byte: all the names that end at one place share it.
name_end part_ends[INPUT_PART_SIZE];

// The part of the current span whose name ends are in part_ends.
struct span_part {
    std::size_t start;
    std::size_t end;
    std::size_t count;     // ends found in it
    std::size_t next_end;  // the first not yet examined
    std::uint32_t state;   // the automaton's state at its end
};

// How many names the automaton holds, and how many of them have been
// marked since it was built: names once marked are dropped from it as in
// phase 2.
std::size_t names_to_find;
std::size_t newly_marked;

void start_automaton(bool leave_out_needed) {
    names_to_find = build_name_automaton(leave_out_needed);
    newly_marked = 0;
}

void shed_marked_names() {
    if (worth_rebuilding_without_marked(names_to_find, newly_marked)) start_automaton(true);
}

// The last bytes of the previous piece, when its line goes on: a name
// split between it and the next piece is looked for across the two.
struct piece_seam {
    bool open;
    char tail[NAME_TOKEN_WIDTH];
};
piece_seam seam;

void keep_seam(const line_piece& piece) {
    seam.open = line_goes_on(piece) && piece.text_size == piece.size;
    if (seam.open) std::memcpy(seam.tail, piece.bytes + piece.size - NAME_TOKEN_WIDTH, NAME_TOKEN_WIDTH);
}

void mark_reference(int slot, text_place place) {
    needed[slot] = 1;
    ++newly_marked;
    reference_at[slot] = place;
}

bool is_whole_line(const line_piece& piece, piece_place place) {
    return place.offset == 0 && (ends_line(piece) || piece.size < PIECE_MAX_SIZE);
}

// An occurrence in the piece's text that is a whole word but not the name's
// first occurrence there.
void note_hidden_use(const line_piece& piece, piece_place place, std::size_t begin, int slot) {
    if (uncounted[slot].kind != uncounted_kind::none) return;
    std::size_t length = name_length[slot];
    if (!is_whole_word(piece.bytes, piece.text_size, begin, length)) return;
    const char* first = find_bytes(piece.bytes, begin + length - 1, name_table[slot], length);
    auto first_at = static_cast<std::size_t>(first - piece.bytes);
    uncounted[slot] = uncounted_use{uncounted_kind::hidden, is_whole_line(piece, place), place_of(place, begin),
                                    place_of(place, first_at).column};
}

// ---- References made by a piece seam ----
// A reference at the very start of a piece that continues its line, after
// a letter or '_', or at the very end of a piece whose line goes on, before
// a letter, a digit or '_', is a whole word only because the seam cut a
// longer word: murv selects the block all the same.
struct seam_cut_reference {
    bool open;  // a reference ends the previous piece; its next byte decides
    int slot;
    text_place place;
};
seam_cut_reference cut_at_end;

void warn_seam_reference(int slot, text_place place, bool at_start) {
    begin_warning(warning_kind::seam_reference, input_name, place, name_length[slot]);
    add_quoted_slot(slot);
    add_text(at_start ? " here counts as a reference only because a new 255-byte piece of the line begins right before "
                        "it, inside a longer word"
                      : " here counts as a reference only because its 255-byte piece of the line ends right after it, "
                        "inside a longer word");
    add_text(", so murv selects the block of ");
    add_quoted_slot(slot);
    add_text("; break the line so that the word is not cut");
    end_diagnostic();
}

void check_seam_cut(const line_piece& piece, piece_place place, std::size_t begin, int slot) {
    bool after_letter = begin == 0 && place.offset > 0 && seam.open &&
                        (is_letter(static_cast<unsigned char>(seam.tail[NAME_TOKEN_WIDTH - 1])) ||
                         seam.tail[NAME_TOKEN_WIDTH - 1] == '_');
    if (after_letter) warn_seam_reference(slot, place_of(place, begin), true);
    if (!after_letter && begin + name_length[slot] == piece.size && line_goes_on(piece))
        cut_at_end = seam_cut_reference{true, slot, place_of(place, begin)};
}

void check_cut_at_end(const line_piece& next) {
    if (!cut_at_end.open) return;
    cut_at_end.open = false;
    auto first = static_cast<unsigned char>(next.text_size > 0 ? next.bytes[0] : '\0');
    if (is_letter(first) || is_digit(first) || first == '_')
        warn_seam_reference(cut_at_end.slot, cut_at_end.place, false);
}
// ---- end of the references made by a piece seam ----

// The names that end at one place of a piece.
void examine_end(std::size_t start, const line_piece& piece, piece_place place, const name_end& end) {
    if (end.at >= start + piece.text_size) return;  // past a zero byte, which ends the text
    // Once every name ending at this state was met in the piece, only a
    // later whole-word use is left to find, and a name character right
    // after the end rules that out for all of them at once.
    std::size_t last = end.at - start;
    if (are_state_names_met_in_piece(end.state) && !passes_right_side(piece.bytes, piece.text_size, last)) return;
    names_ending names = names_ending_at(end);
    bool longest = true;
    while (next_name_ending(names)) {
        name_slot slot = names.slot;
        std::size_t length = name_length[slot];
        if (last + 1 < length) {  // it begins in an earlier piece
            longest = false;
            continue;
        }
        if (longest) mark_state_names_met_in_piece(end.state);
        longest = false;
        bool first = is_first_occurrence_in_piece(slot);
        if (needed[slot]) continue;
        std::size_t begin = last + 1 - length;
        if (!first)
            note_hidden_use(piece, place, begin, slot);
        else if (is_whole_word(piece.bytes, piece.text_size, begin, length)) {
            mark_reference(slot, place_of(place, begin));
            check_seam_cut(piece, place, begin, slot);
        }
    }
}

// Names split between the previous piece and this one, which continues its
// line: looked for in the last bytes of the one and the first of the other,
// and judged as whole words of the line.
void examine_seam(const line_piece& piece, piece_place place) {
    constexpr std::size_t TAIL = NAME_TOKEN_WIDTH;
    char window[2 * NAME_TOKEN_WIDTH];
    std::size_t head = std::min(piece.text_size, NAME_TOKEN_WIDTH);
    std::memcpy(window, seam.tail, TAIL);
    std::memcpy(window + TAIL, piece.bytes, head);
    name_end ends[2 * NAME_TOKEN_WIDTH];
    std::size_t count = find_name_ends(window, TAIL + head, ends);
    for (std::size_t i = 0; i < count; ++i) {
        if (ends[i].at < TAIL) continue;
        names_ending names = names_ending_at(ends[i]);
        while (next_name_ending(names)) {
            int slot = names.slot;
            std::size_t begin = ends[i].at + 1 - name_length[slot];
            if (needed[slot] || begin >= TAIL || uncounted[slot].kind != uncounted_kind::none) continue;
            if (!is_whole_word(window, TAIL + head, begin, name_length[slot])) continue;
            text_place at{place.line, place.offset - TAIL + begin + 1};
            uncounted[slot] = uncounted_use{uncounted_kind::split, false, at, place.offset + 1};
        }
    }
}

void warn_input_zero(const line_piece& piece, piece_place place) {
    begin_warning(warning_kind::zero_byte, input_name, place_of(place, piece.text_size));
    add_text("zero byte: the ");
    add_number(piece.size - piece.text_size);
    add_text(" bytes from here to ");
    add_lost_text_end(piece, place);
    add_text(" are neither searched nor copied; remove it");
    end_diagnostic();
}

piece_place input_place;

// Reads the next part of the span when every end of the current one has
// been examined; false at the end of the span.
bool next_part(const piece_span& span, span_part& part) {
    if (part.next_end < part.count) return true;
    if (part.end >= span.size || names_to_find == 0) return false;
    part.start = part.end;
    part.end = std::min(span.size, part.start + INPUT_PART_SIZE);
    part.count = continue_name_ends(part.state, span.bytes + part.start, part.end - part.start, part_ends);
    part.next_end = 0;
    return true;
}

// Examines the name ends of the piece of the span that ends at piece_end.
void examine_piece_ends(const piece_span& span, span_part& part, std::size_t start, const line_piece& piece) {
    std::size_t piece_end = start + piece.size;
    while (next_part(span, part)) {
        if (part.next_end == part.count) continue;
        name_end end = part_ends[part.next_end];
        end.at = static_cast<std::uint32_t>(part.start + end.at);
        if (end.at >= piece_end) return;
        examine_end(start, piece, input_place, end);
        ++part.next_end;
    }
}

void explain_span(const piece_span& span) {
    span_part part{0, 0, 0, 0, NAME_SCAN_START};
    for (std::size_t start = 0; start < span.size;) {
        line_piece piece = piece_at(span, start);
        check_cut_at_end(piece);
        if (input_place.offset > 0 && seam.open && names_to_find > 0) examine_seam(piece, input_place);
        if (piece.text_size < piece.size) warn_input_zero(piece, input_place);
        start_piece_occurrences();
        examine_piece_ends(span, part, start, piece);
        keep_seam(piece);
        pass_piece(input_place, piece);
        start += piece.size;
    }
}

void add_piece_words(bool whole_line) { add_text(whole_line ? "in its line" : "in its 255-byte piece of the line"); }

void warn_uncounted(int slot) {
    const uncounted_use& use = uncounted[slot];
    warning_kind kind = use.kind == uncounted_kind::hidden ? warning_kind::hidden_use : warning_kind::split_use;
    begin_warning(kind, input_name, use.place, name_length[slot]);
    add_quoted_slot(slot);
    if (use.kind == uncounted_kind::hidden) {
        add_text(" here does not count: only its first occurrence ");
        add_piece_words(use.whole_line);
        add_text(" is examined, and that one, at column ");
        add_number(use.other_column);
        add_text(", is not a whole word; move this use to a line of its own");
    } else {
        add_text(
            " here is not found: murv reads long lines in pieces of 255 bytes, and a new piece begins "
            "inside it, at column ");
        add_number(use.other_column);
        add_text("; break the line before it");
    }
    end_diagnostic();
}

bool comes_before(int a, int b) {
    const text_place& x = uncounted[a].place;
    const text_place& y = uncounted[b].place;
    return x.line != y.line ? x.line < y.line : x.column != y.column ? x.column < y.column : a < b;
}

void warn_uncounted_uses() {
    static std::int16_t order[MAX_NAMES];
    std::size_t count = 0;
    for (int slot = 0; slot < name_count; ++slot)
        if (!needed[slot] && uncounted[slot].kind != uncounted_kind::none)
            order[count++] = static_cast<std::int16_t>(slot);
    std::sort(order, order + count, comes_before);
    for (std::size_t i = 0; i < count; ++i) warn_uncounted(order[i]);
}

}  // namespace

bool read_input_references(explained_file& input, explain_failure& failure) {
    input_name = input.name;
    for (int slot = 0; slot < name_count; ++slot) {
        needed[slot] = 0;
        uncounted[slot].kind = uncounted_kind::none;
    }
    if (!open_explained(input, failure)) return false;
    start_automaton(false);
    input_place = first_piece_place();
    seam.open = false;
    cut_at_end.open = false;
    piece_span span{};
    piece_status status;
    while ((status = read_explained_span(input, span, failure)) == piece_status::piece) {
        explain_span(span);
        shed_marked_names();
    }
    close_explained(input);
    if (status == piece_status::failed) return false;
    warn_uncounted_uses();
    return true;
}

text_place first_reference(int slot) { return reference_at[slot]; }
