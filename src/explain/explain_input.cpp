#include "explain/explain_input.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/chars.h"
#include "common/platform.h"
#include "explain/explain_places.h"
#include "explain/explain_spelling.h"
#include "library/library_format.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/reference_rules.h"

namespace {

// The first whole-word occurrence of a name that did not count.
enum class uncounted_kind : std::uint8_t { none, hidden, split };
struct uncounted_use {
    uncounted_kind kind;
    bool whole_line;             // hidden: its piece is the whole line
    text_place place;            // the occurrence
    std::uint64_t other_column;  // hidden: the first occurrence; split: where the piece begins
};

// The last bytes of the previous piece, when its line goes on: a name
// split between it and the next piece is looked for across the two.
struct piece_seam {
    bool open;
    char tail[NAME_TOKEN_WIDTH];
};

// A reference that ends a piece whose line goes on: the next piece's first
// byte says whether the seam cut a longer word.
struct seam_cut_reference {
    bool open;
    int slot;
    text_place place;
};

// murv-explain's listener to the scan (see scan/name_search.h): it hears
// every piece, for the places of lines and columns, the zero bytes and the
// seams of long lines, and every later occurrence of a name not yet needed,
// for the uses that did not count. Names are marked needed by phase 2's
// rule: a first occurrence in a piece that is a whole word.
struct input_explainer {
    static constexpr bool WANTS_LATER_OCCURRENCES = true;
    static constexpr bool WANTS_EVERY_PIECE = true;

    explain_engine& engine;
    const char* input_name;
    piece_place place;  // where the current piece begins
    line_piece piece;
    piece_seam seam;
    seam_cut_reference cut_at_end;
    // How many names have been marked since the automaton was built: names
    // once marked are dropped from it as in phase 2.
    std::size_t newly_marked;
    uncounted_use uncounted[MAX_NAMES];
    // How many names are neither needed nor have a use that did not count:
    // only they have anything to learn from later occurrences.
    std::size_t wanting_later;

    void start_piece(const line_piece& next);
    void finish_piece();
    bool cares_about(name_slot slot) const { return engine.table.needed[slot] == 0; }
    // A needed name has nothing left to learn, and of a name never needed
    // only the first use that did not count is reported.
    bool wants_later_of(name_slot slot) const {
        return engine.table.needed[slot] == 0 && uncounted[slot].kind == uncounted_kind::none;
    }
    bool wants_any_later() const { return wanting_later > 0; }
    void first_occurrence(name_slot slot, std::size_t begin, bool whole_word);
    void later_occurrence(name_slot slot, std::size_t begin);
    static void count_chain_step() {}
    static void count_boundary_test() {}
    static void count_bytes_read(std::size_t /*bytes*/) {}

    void examine_seam();
    void warn_seam_reference(int slot, text_place at, bool at_start) const;
    void check_seam_cut(std::size_t begin, int slot);
    void check_cut_at_end(const line_piece& next);
    void warn_input_zero() const;
};

void input_explainer::first_occurrence(name_slot slot, std::size_t begin, bool whole_word) {
    if (!whole_word) return;
    if (uncounted[slot].kind == uncounted_kind::none) --wanting_later;
    engine.table.needed[slot] = 1;
    ++newly_marked;
    engine.first_reference[slot] = place_of(place, begin);
    check_seam_cut(begin, slot);
}

bool is_whole_line(const line_piece& piece, piece_place place) {
    return place.offset == 0 && (ends_line(piece) || piece.size < PIECE_MAX_SIZE);
}

// An occurrence in the piece's text that is not the name's first occurrence
// there: a use that does not count, when it is a whole word.
void input_explainer::later_occurrence(name_slot slot, std::size_t begin) {
    if (uncounted[slot].kind != uncounted_kind::none) return;
    const name_table& table = engine.table;
    std::size_t length = table.name_length[slot];
    if (!is_whole_word(piece.bytes, piece.text_size, begin, length)) return;
    const char* first = find_bytes(piece.bytes, begin + length - 1, table.names[slot], length);
    auto first_at = static_cast<std::size_t>(first - piece.bytes);
    --wanting_later;
    uncounted[slot] = uncounted_use{uncounted_kind::hidden, is_whole_line(piece, place), place_of(place, begin),
                                    place_of(place, first_at).column};
}

// ---- References made by a piece seam ----
// A reference at the very start of a piece that continues its line, after
// a letter or '_', or at the very end of a piece whose line goes on, before
// a letter, a digit or '_', is a whole word only because the seam cut a
// longer word: murv selects the block all the same.
void input_explainer::warn_seam_reference(int slot, text_place at, bool at_start) const {
    begin_warning(engine.report, warning_kind::seam_reference, input_name, at, engine.table.name_length[slot]);
    add_quoted_slot(engine.report, slot);
    add_text(engine.report,
             at_start ? " here counts as a reference only because a new 255-byte piece of the line begins right before "
                        "it, inside a longer word"
                      : " here counts as a reference only because its 255-byte piece of the line ends right after it, "
                        "inside a longer word");
    add_text(engine.report, ", so murv selects the block of ");
    add_quoted_slot(engine.report, slot);
    add_text(engine.report, "; break the line so that the word is not cut");
    end_diagnostic(engine.report);
}

void input_explainer::check_seam_cut(std::size_t begin, int slot) {
    bool after_letter = begin == 0 && place.offset > 0 && seam.open &&
                        (is_letter(static_cast<unsigned char>(seam.tail[NAME_TOKEN_WIDTH - 1])) ||
                         seam.tail[NAME_TOKEN_WIDTH - 1] == '_');
    if (after_letter) warn_seam_reference(slot, place_of(place, begin), true);
    if (!after_letter && begin + engine.table.name_length[slot] == piece.size && line_goes_on(piece))
        cut_at_end = seam_cut_reference{true, slot, place_of(place, begin)};
}

void input_explainer::check_cut_at_end(const line_piece& next) {
    if (!cut_at_end.open) return;
    cut_at_end.open = false;
    auto first = static_cast<unsigned char>(next.text_size > 0 ? next.bytes[0] : '\0');
    if (is_letter(first) || is_digit(first) || first == '_')
        warn_seam_reference(cut_at_end.slot, cut_at_end.place, false);
}
// ---- end of the references made by a piece seam ----

// Names split between the previous piece and this one, which continues its
// line: looked for in the last bytes of the one and the first of the other,
// and judged as whole words of the line.
void input_explainer::examine_seam() {
    constexpr std::size_t TAIL = NAME_TOKEN_WIDTH;
    char window[2 * NAME_TOKEN_WIDTH];
    std::size_t head = std::min(piece.text_size, NAME_TOKEN_WIDTH);
    std::memcpy(window, seam.tail, TAIL);
    std::memcpy(window + TAIL, piece.bytes, head);
    name_end ends[2 * NAME_TOKEN_WIDTH];
    const name_automaton& automaton = *engine.search->automaton;
    std::size_t count = find_name_ends(automaton, window, TAIL + head, ends);
    for (std::size_t i = 0; i < count; ++i) {
        // Only names that end in this piece and are followed by no name
        // character can be whole words across the seam.
        if (ends[i].at < TAIL || !passes_right_side(window, TAIL + head, ends[i].at)) continue;
        names_ending names = names_ending_at(ends[i]);
        while (next_name_ending(automaton, names)) {
            int slot = names.slot;
            std::size_t begin = ends[i].at + 1 - names.length;
            // Longest first: once one begins in this piece, so do the rest.
            if (begin >= TAIL) break;
            if (engine.table.needed[slot] || uncounted[slot].kind != uncounted_kind::none) continue;
            if (!is_whole_word(window, TAIL + head, begin, names.length)) continue;
            text_place at{place.line, place.offset - TAIL + begin + 1};
            --wanting_later;
            uncounted[slot] = uncounted_use{uncounted_kind::split, false, at, place.offset + 1};
        }
    }
}

void input_explainer::warn_input_zero() const {
    begin_warning(engine.report, warning_kind::zero_byte, input_name, place_of(place, piece.text_size));
    add_text(engine.report, "zero byte: the ");
    add_number(engine.report, piece.size - piece.text_size);
    add_text(engine.report, " bytes from here to ");
    add_lost_text_end(engine.report, piece, place);
    add_text(engine.report, " are neither searched nor copied; remove it");
    end_diagnostic(engine.report);
}

void input_explainer::start_piece(const line_piece& next) {
    piece = next;
    check_cut_at_end(next);
    if (place.offset > 0 && seam.open && automaton_names(*engine.search->automaton) > 0) examine_seam();
    if (piece.text_size < piece.size) warn_input_zero();
}

void input_explainer::finish_piece() {
    seam.open = line_goes_on(piece) && piece.text_size == piece.size;
    if (seam.open) std::memcpy(seam.tail, piece.bytes + piece.size - NAME_TOKEN_WIDTH, NAME_TOKEN_WIDTH);
    pass_piece(place, piece);
}

void start_automaton(input_explainer& explainer, bool leave_out_needed) {
    explain_engine& engine = explainer.engine;
    automaton_options options;
    options.leave_out_needed = leave_out_needed;
    if (leave_out_needed && !engine.shed_automaton) engine.shed_automaton = allocate_name_automaton();
    name_automaton& automaton = leave_out_needed ? *engine.shed_automaton : *engine.automaton;
    build_name_automaton(automaton, engine.table, options);
    start_search(*engine.search, automaton);
    explainer.newly_marked = 0;
}

void shed_marked_names(input_explainer& explainer) {
    if (worth_rebuilding_without_marked(automaton_names(*explainer.engine.search->automaton), explainer.newly_marked))
        start_automaton(explainer, true);
}

void add_piece_words(report_state& report, bool whole_line) {
    add_text(report, whole_line ? "in its line" : "in its 255-byte piece of the line");
}

void warn_uncounted(const input_explainer& explainer, int slot) {
    report_state& report = explainer.engine.report;
    const uncounted_use& use = explainer.uncounted[slot];
    warning_kind kind = use.kind == uncounted_kind::hidden ? warning_kind::hidden_use : warning_kind::split_use;
    begin_warning(report, kind, explainer.input_name, use.place, explainer.engine.table.name_length[slot]);
    add_quoted_slot(report, slot);
    if (use.kind == uncounted_kind::hidden) {
        add_text(report, " here does not count: only its first occurrence ");
        add_piece_words(report, use.whole_line);
        add_text(report, " is examined, and that one, at column ");
        add_line_column(report, use.other_column);
        add_text(report, ", is not a whole word; move this use to a line of its own");
    } else {
        add_text(report,
                 " here is not found: murv reads long lines in pieces of 255 bytes, and a new piece begins "
                 "inside it, at column ");
        add_line_column(report, use.other_column);
        add_text(report, "; break the line before it");
    }
    end_diagnostic(report);
}

void warn_uncounted_uses(const input_explainer& explainer) {
    const name_table& table = explainer.engine.table;
    std::int16_t order[MAX_NAMES];
    std::size_t count = 0;
    for (int slot = 0; slot < table.name_count; ++slot)
        if (!table.needed[slot] && explainer.uncounted[slot].kind != uncounted_kind::none)
            order[count++] = static_cast<std::int16_t>(slot);
    auto comes_before = [&explainer](int a, int b) {
        const text_place& x = explainer.uncounted[a].place;
        const text_place& y = explainer.uncounted[b].place;
        return x.line != y.line ? x.line < y.line : x.column != y.column ? x.column < y.column : a < b;
    };
    std::sort(order, order + count, comes_before);
    for (std::size_t i = 0; i < count; ++i) warn_uncounted(explainer, order[i]);
}

}  // namespace

bool read_input_references(explained_file& input, const char* library_name, explain_engine& engine,
                           explain_failure& failure) {
    for (int slot = 0; slot < engine.table.name_count; ++slot) engine.table.needed[slot] = 0;
    if (!open_explained(input, failure)) return false;
    // On the heap: its table of uses is some tens of kilobytes.
    std::unique_ptr<input_explainer> explainer(new input_explainer{engine,
                                                                   input.name,
                                                                   first_piece_place(),
                                                                   line_piece{},
                                                                   piece_seam{},
                                                                   seam_cut_reference{},
                                                                   0,
                                                                   {},
                                                                   static_cast<std::size_t>(engine.table.name_count)});
    start_automaton(*explainer, false);
    piece_span span{};
    piece_status status;
    while ((status = read_explained_span(input, span, failure)) == piece_status::piece) {
        scan_span(*engine.search, span, *explainer);
        shed_marked_names(*explainer);
    }
    close_explained(input);
    if (status == piece_status::failed) return false;
    warn_uncounted_uses(*explainer);
    return !is_enabled(engine.report, warning_kind::misspelled_name) ||
           warn_misspelled_names(engine, input, library_name, failure);
}
