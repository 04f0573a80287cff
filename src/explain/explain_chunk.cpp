#include "explain/explain_chunk.h"

#include <algorithm>
#include <cstring>

#include "common/assertions.h"
#include "common/platform.h"

namespace {

bool is_whole_line(const line_piece& piece, piece_place place) {
    return place.offset == 0 && (ends_line(piece) || piece.size < PIECE_MAX_SIZE);
}

void add_event(chunk_findings& findings, const chunk_event& event) {
    MURV_ASSERT(findings.event_count < MAX_CHUNK_EVENTS);
    findings.events[findings.event_count++] = event;
}

}  // namespace

void chunk_reading::note_uncounted(name_slot slot, const uncounted_use& use) {
    noted[slot] = 1;
    --wanting_later;
    findings->uncounted[findings->uncounted_count++] = chunk_uncounted{slot, in_first_piece, use};
}

bool chunk_reading::take_code_use(name_slot slot, code_class where) {
    if (!lexing) return true;
    if (where != code_class::code) return false;
    if (tracking && used_in_code[slot] == 0) {
        used_in_code[slot] = 1;
        --unused_in_code;
    }
    return true;
}

void chunk_reading::first_occurrence(name_slot slot, std::size_t begin, bool whole_word) {
    if (!whole_word || !cares_about(slot)) return;
    // What the reference stands in tells only where the uses in code are
    // noted: otherwise the piece is not lexed for it.
    code_class where = tracking ? use_class(slot, begin) : code_class::code;
    take_code_use(slot, where);
    if (!may_refer(slot)) return;
    if (noted[slot] == 0 && uncounted_before[slot] == 0) --wanting_later;
    referred[slot] = 1;
    findings->references[findings->reference_count++] = chunk_reference{slot, place_of(place, begin), where};
    check_seam_cut(begin, slot);
}

// An occurrence in the piece's text that is not the name's first occurrence
// there: a use that does not count, when it is a whole word in code.
void chunk_reading::later_occurrence(name_slot slot, std::size_t begin) {
    bool uncounted = wants_uncounted(slot);
    if (!uncounted && !wants_code_use(slot)) return;
    std::size_t length = table->name_length[slot];
    if (!is_whole_word(piece.bytes, piece.text_size, begin, length)) return;
    if (!take_code_use(slot, lexing ? use_class(slot, begin) : code_class::code) || !uncounted) return;
    const char* first = find_bytes(piece.bytes, begin + length - 1, table->names[slot], length);
    auto first_at = static_cast<std::size_t>(first - piece.bytes);
    note_uncounted(slot, uncounted_use{uncounted_kind::hidden, is_whole_line(piece, place), place_of(place, begin),
                                       place_of(place, first_at).column});
}

// ---- References made by a piece seam ----
// A reference at the very start of a piece that continues its line, after
// a letter or '_', or at the very end of a piece whose line goes on, before
// a letter, a digit or '_', is a whole word only because the seam cut a
// longer word: murv selects the block all the same. At the start of the
// chunk, the piece before is not known here.
void chunk_reading::check_seam_cut(std::size_t begin, name_slot slot) {
    text_place at = place_of(place, begin);
    if (begin == 0 && in_first_piece) {
        add_event(*findings, chunk_event{chunk_event_kind::seam_start, true, slot, at, {}, 0});
        return;
    }
    bool after_letter = begin == 0 && place.offset > 0 && seam_cuts_word_after(seam);
    if (after_letter) add_event(*findings, chunk_event{chunk_event_kind::seam_start, false, slot, at, {}, 0});
    if (!after_letter && begin + table->name_length[slot] == piece.size && line_goes_on(piece))
        cut_at_end = seam_cut_reference{true, slot, at};
}

void chunk_reading::check_cut_at_end(const line_piece& next) {
    if (!cut_at_end.open) return;
    cut_at_end.open = false;
    if (seam_cuts_word_before(next.bytes, next.text_size))
        add_event(*findings, chunk_event{chunk_event_kind::seam_end, false, cut_at_end.slot, cut_at_end.place, {}, 0});
}
// ---- end of the references made by a piece seam ----

// Names split between the previous piece and this one, which continues its
// line, judged as whole words of the line.
void chunk_reading::examine_seam() {
    std::size_t head = std::min(piece.text_size, NAME_TOKEN_WIDTH);
    auto wanted = [this](name_slot slot) { return wants_later_of(slot); };
    auto found = [this](name_slot slot, std::size_t begin) {
        if (!take_code_use(slot, lexing ? seam_class(begin) : code_class::code) || !wants_uncounted(slot)) return;
        text_place at = place_of(piece_place{place.line, place.offset - NAME_TOKEN_WIDTH}, begin);
        note_uncounted(slot, uncounted_use{uncounted_kind::split, false, at, place.offset + 1});
    };
    find_split_names(*automaton, seam, piece.bytes, head, wanted, found);
}

void chunk_reading::note_zero_byte() const {
    if (!zero_bytes_wanted) return;
    if (findings->zero_events == MAX_CHUNK_ZERO_EVENTS) {
        ++findings->zero_bytes_unlisted;
        return;
    }
    ++findings->zero_events;
    add_event(*findings, chunk_event{chunk_event_kind::zero_byte, false, 0, place_of(place, piece.text_size),
                                     lost_text_end_of(piece, place), piece.size - piece.text_size});
}

void chunk_reading::start_piece(const line_piece& next) {
    piece = next;
    classes_lexed = false;
    check_cut_at_end(next);
    if (!in_first_piece && place.offset > 0 && seam.open && automaton_names(*automaton) > 0) examine_seam();
    // Once every name is needed or has its use that did not count, and uses
    // in code are not noted, no class is asked for again.
    if (lexing && !tracking && wanting_later == 0) lexing = false;
    if (piece.text_size < piece.size) note_zero_byte();
}

// The pieces are lexed in order, each as its classes are first asked for.
void chunk_reading::lex_classes() {
    if (classes_lexed) return;
    classes_lexed = true;
    lex_piece_at(*lexer, chunk, chunk_start, piece, classes);
}

// The seam's tail is lexed before the piece after it, into that piece's
// classes, which are lexed anew when asked for.
code_class chunk_reading::seam_class(std::size_t begin) {
    if (!seam_lexed) {
        seam_lexed = true;
        lex_piece_at(*lexer, chunk, chunk_start, seam_piece, classes);
        std::copy_n(classes.at + seam_piece.size - NAME_TOKEN_WIDTH, NAME_TOKEN_WIDTH, seam.tail_class);
    }
    return seam.tail_class[begin];
}

void chunk_reading::finish_piece() {
    if (in_first_piece) {
        findings->head_size = std::min(piece.text_size, NAME_TOKEN_WIDTH);
        std::memcpy(findings->head, piece.bytes, findings->head_size);
    }
    in_first_piece = false;
    seam.open = line_goes_on(piece) && piece.text_size == piece.size;
    if (seam.open) std::memcpy(seam.tail, piece.bytes + piece.size - NAME_TOKEN_WIDTH, NAME_TOKEN_WIDTH);
    seam_piece = piece;
    seam_lexed = classes_lexed;
    if (seam.open && classes_lexed)
        std::copy_n(classes.at + piece.size - NAME_TOKEN_WIDTH, NAME_TOKEN_WIDTH, seam.tail_class);
    pass_piece(place, piece);
}

void set_up_chunk_reading(chunk_reading& reading, const name_table& table, const std::uint8_t* needed_before,
                          const std::uint8_t* uncounted_before, bool zero_bytes_wanted, chunk_findings& findings) {
    reading.table = &table;
    reading.needed_before = needed_before;
    reading.uncounted_before = uncounted_before;
    reading.zero_bytes_wanted = zero_bytes_wanted;
    reading.automaton = nullptr;
    reading.findings = &findings;
    reading.lexing = false;
    reading.tracking = false;
    reading.lexer = nullptr;
    reading.chunk_start = 0;
    reading.used_in_code = nullptr;
    findings.reference_count = 0;
    findings.uncounted_count = 0;
    std::fill_n(reading.referred, MAX_NAMES, std::uint8_t{0});
    std::fill_n(reading.noted, MAX_NAMES, std::uint8_t{0});
}

void lex_chunks(chunk_reading& reading, trailing_lexer& lexer, std::uint8_t* used_in_code, bool track) {
    reading.lexing = true;
    reading.tracking = track;
    reading.lexer = &lexer;
    reading.used_in_code = used_in_code;
}

void read_chunk(chunk_reading& reading, name_search& search, const piece_span& chunk) {
    chunk_findings& findings = *reading.findings;
    // The flags of the last chunk's names go, by its lists.
    for (std::size_t i = 0; i < findings.reference_count; ++i) reading.referred[findings.references[i].slot] = 0;
    for (std::size_t i = 0; i < findings.uncounted_count; ++i) reading.noted[findings.uncounted[i].slot] = 0;
    findings.head_size = 0;
    findings.event_count = 0;
    findings.zero_events = 0;
    findings.zero_bytes_unlisted = 0;
    findings.reference_count = 0;
    findings.uncounted_count = 0;
    reading.automaton = search.automaton;
    reading.wanting_later = 0;
    for (int slot = 0; slot < reading.table->name_count; ++slot)
        if (reading.needed_before[slot] == 0 && reading.uncounted_before[slot] == 0) ++reading.wanting_later;
    reading.unused_in_code = 0;
    for (int slot = 0; reading.tracking && slot < reading.table->name_count; ++slot)
        if (reading.used_in_code[slot] == 0) ++reading.unused_in_code;
    reading.place = piece_place{0, 0};
    reading.piece = line_piece{chunk.bytes, 0, 0};
    reading.in_first_piece = true;
    reading.seam = piece_seam{};
    reading.cut_at_end = seam_cut_reference{};
    reading.chunk = chunk;
    scan_span(search, chunk, reading);
    // The next chunk's reading takes the seam's classes from the findings.
    if (reading.seam.open && reading.lexing) reading.seam_class(0);
    reading.chunk_start += chunk.size;
    findings.end = reading.place;
    findings.seam = reading.seam;
    findings.cut_at_end = reading.cut_at_end;
}
