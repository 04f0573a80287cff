// murv-explain's reading of the input, one chunk of whole pieces at a time:
// the same scan as phase 2 (murv-explain listens to it as murv does, asking
// for more), over a chunk that one thread reads while others read other
// chunks. What a chunk's reading finds is kept as findings, in the chunk's
// own terms, for the input's reading (explain_input.h) to take in, chunk
// after chunk in the input's order: a chunk's reader knows neither the line
// its chunk begins on nor what the pieces before it held, nor which names
// earlier chunks refer to.
//
// So places are kept relative to the chunk: lines counted from the chunk's
// first (0), and on that first line the column counted from the chunk's
// first byte, since a chunk may begin inside a long line. And what depends
// on the piece before the chunk's first is left for the taking in: whether
// a reference at the very start of the chunk was made by a piece seam, the
// names split between the two pieces, whether a use that did not count lies
// in a piece that is its whole line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/piece_spans.h"
#include "common/pieces.h"
#include "explain/explain_lexer.h"
#include "explain/explain_places.h"
#include "explain/explain_report.h"
#include "library/library_format.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/reference_rules.h"

// The first whole-word occurrence of a name that did not count.
enum class uncounted_kind : std::uint8_t { none, hidden, split };
struct uncounted_use {
    uncounted_kind kind;
    bool whole_line;             // hidden: its piece is the whole line
    text_place place;            // the occurrence
    std::uint64_t other_column;  // hidden: the first occurrence; split: where the piece begins
};

// The last bytes of a piece whose line goes on: a name split between it and
// the next piece is looked for across the two.
struct piece_seam {
    bool open;
    char tail[NAME_TOKEN_WIDTH];
    code_class tail_class[NAME_TOKEN_WIDTH];  // when the text is lexed
};

// A reference that ends a piece whose line goes on: the next piece's first
// byte says whether the seam cut a longer word.
struct seam_cut_reference {
    bool open;
    name_slot slot;
    text_place place;
};

// Whether a seam cut a longer word, for a reference right after it (the
// piece before ends in a letter or '_') and for one right before it (the
// text of the next piece, of `head_size` bytes, begins with a letter, a
// digit or '_').
inline bool seam_cuts_word_after(const piece_seam& seam) {
    return seam.open && is_name_char_before(static_cast<unsigned char>(seam.tail[NAME_TOKEN_WIDTH - 1]));
}
inline bool seam_cuts_word_before(const char* head, std::size_t head_size) {
    return head_size > 0 && is_name_char_after(static_cast<unsigned char>(head[0]));
}

// The names split by the seam between a piece whose line goes on, ending in
// `seam.tail`, and the next, whose text begins with the `head_size` bytes
// (at most NAME_TOKEN_WIDTH) of `head`: each name that begins in the one,
// ends in the other and is a whole word of the two, for which `wanted(slot)`
// is true, goes to `found(slot, begin)`, `begin` counted from the start of
// the tail.
template <class wanted_type, class found_type>
void find_split_names(const name_automaton& automaton, const piece_seam& seam, const char* head, std::size_t head_size,
                      wanted_type wanted, found_type found);

// What a chunk's reading tells the input's reading, in the order the scan
// came to it: a zero byte, or a reference that a piece seam made (see
// explain_input.h). A reference at the very start of the chunk is one only
// when the piece before the chunk goes on the word (`if_seam_cut`).
enum class chunk_event_kind : std::uint8_t { zero_byte, seam_start, seam_end };
struct chunk_event {
    chunk_event_kind kind;
    bool if_seam_cut;     // seam_start
    name_slot slot;       // seam_start, seam_end
    text_place place;     // in the chunk
    lost_text_end lost;   // zero_byte; a piece end's column is in the chunk too
    std::uint64_t bytes;  // zero_byte: the bytes lost
};

// A chunk's zero bytes past this many are counted only: the report lists
// no more warnings about a file than that, so their places are never shown.
constexpr std::size_t MAX_CHUNK_ZERO_EVENTS = MAX_LISTED_WARNINGS;
// Each name makes at most one seam event in a chunk, at its first
// reference there.
constexpr std::size_t MAX_CHUNK_EVENTS = MAX_CHUNK_ZERO_EVENTS + MAX_NAMES;

// A name's first reference in the chunk, and what it stands in (code
// unless the uses in code are noted).
struct chunk_reference {
    name_slot slot;
    text_place place;
    code_class where;
};

// A name's first use in the chunk that did not count; one in the chunk's
// first piece is in a whole line only if the chunk begins a line.
struct chunk_uncounted {
    name_slot slot;
    bool in_first_piece;
    uncounted_use use;
};

struct chunk_findings {
    // The first bytes of the text of the chunk's first piece: for the names
    // split at its start, and for a reference that ends the piece before
    // it, which its first byte may show cut.
    char head[NAME_TOKEN_WIDTH];
    std::size_t head_size;
    chunk_event events[MAX_CHUNK_EVENTS];
    std::size_t event_count;
    std::size_t zero_events;
    std::uint64_t zero_bytes_unlisted;  // zero bytes past MAX_CHUNK_ZERO_EVENTS
    chunk_reference references[MAX_NAMES];
    std::size_t reference_count;
    chunk_uncounted uncounted[MAX_NAMES];
    std::size_t uncounted_count;
    // After the chunk's last piece: where the next chunk begins, the seam
    // to it, and a reference its first byte may show cut.
    piece_place end;
    piece_seam seam;
    seam_cut_reference cut_at_end;
};

// The chunk reader's state, kept from one chunk to the next by the thread
// that reads them; the input's reading sets it up (set_up_chunk_reading) and
// keeps what its pointers point at. murv-explain's listener to the scan
// (see scan/name_search.h): it hears every piece, for the places of lines
// and columns, the zero bytes and the seams of long lines, and every later
// occurrence of a name not yet needed, for the uses that did not count.
// Names are referred to by phase 2's rule: a first occurrence in a piece
// that is a whole word.
struct chunk_reading {
    static constexpr bool WANTS_LATER_OCCURRENCES = true;
    static constexpr bool WANTS_EVERY_PIECE = true;

    const name_table* table;
    // The names known to be referred to, and known to have a use that did
    // not count, before the chunk: both have nothing to learn from it.
    const std::uint8_t* needed_before;
    const std::uint8_t* uncounted_before;
    bool zero_bytes_wanted;  // the zero-byte warning is on
    const name_automaton* automaton;
    chunk_findings* findings;
    piece_place place;  // where the current piece begins, in the chunk
    line_piece piece;
    bool in_first_piece;
    piece_seam seam;
    seam_cut_reference cut_at_end;
    std::uint8_t referred[MAX_NAMES];  // in this chunk
    std::uint8_t noted[MAX_NAMES];     // an uncounted use in this chunk
    // How many names wants_later_of is true for, not counting those wanted
    // only for a use in code.
    std::size_t wanting_later;
    // In a language (see lex_chunks): the lexer, carried from chunk to
    // chunk, and the current piece's classes, lexed once asked for; where
    // the chunk begins, in the file and in memory; when tracking, for each
    // name whether the text uses it in code, with how many it does not,
    // every whole-word occurrence of such a name heard, needed or not.
    bool lexing;
    bool tracking;  // the uses in code are noted
    trailing_lexer* lexer;
    code_classes classes;
    bool classes_lexed;
    // The piece the seam's tail ends, lexed only once a name split by the
    // seam asks for its classes.
    line_piece seam_piece;
    bool seam_lexed;
    piece_span chunk;
    std::uint64_t chunk_start;
    std::uint8_t* used_in_code;
    std::size_t unused_in_code;

    void start_piece(const line_piece& next);
    void finish_piece();
    bool may_refer(name_slot slot) const { return needed_before[slot] == 0 && referred[slot] == 0; }
    bool wants_code_use(name_slot slot) const { return tracking && used_in_code[slot] == 0; }
    bool cares_about(name_slot slot) const { return may_refer(slot) || wants_code_use(slot); }
    // A needed name has nothing left to learn, but for its use in code, and
    // of a name never needed only the first use that did not count is
    // reported.
    bool wants_uncounted(name_slot slot) const {
        return may_refer(slot) && noted[slot] == 0 && uncounted_before[slot] == 0;
    }
    bool wants_later_of(name_slot slot) const { return wants_uncounted(slot) || wants_code_use(slot); }
    // Whether some name may still learn from a later occurrence: once
    // none may, the scan passes the rest of each piece where every name
    // has been met.
    bool wants_any_later() const { return wanting_later > 0 || (tracking && unused_in_code > 0); }
    void first_occurrence(name_slot slot, std::size_t begin, bool whole_word);
    void later_occurrence(name_slot slot, std::size_t begin);
    static void count_chain_step() {}
    static void count_boundary_test() {}
    static void count_bytes_read(std::size_t /*bytes*/) {}

    void note_uncounted(name_slot slot, const uncounted_use& use);
    // An occurrence at `begin` of the current piece that is a whole word:
    // whether it is code, noting the use when it is.
    bool take_code_use(name_slot slot, code_class where);
    // What the slot's name at `begin` of the current piece is to a
    // compiler.
    code_class use_class(name_slot slot, std::size_t begin) {
        lex_classes();
        return word_class(classes, piece.bytes, piece.text_size, begin, table->name_length[slot]);
    }
    void lex_classes();
    code_class seam_class(std::size_t begin);
    void examine_seam();
    void check_seam_cut(std::size_t begin, name_slot slot);
    void check_cut_at_end(const line_piece& next);
    void note_zero_byte() const;  // to the findings
};

// A reading that takes its findings to `findings`, its knowledge of what
// came before from `needed_before` and `uncounted_before` (MAX_NAMES flags
// each); the automaton is set with the search.
void set_up_chunk_reading(chunk_reading& reading, const name_table& table, const std::uint8_t* needed_before,
                          const std::uint8_t* uncounted_before, bool zero_bytes_wanted, chunk_findings& findings);

// Has the reading lex its chunks through `lexer` (started at the text's
// start), as far as it asks about their words, and, when `track`, note in
// `used_in_code` (MAX_NAMES flags, kept from chunk to chunk) the names the
// text uses in code. Such a reading reads every chunk of its text itself,
// in order, on one thread. Once no name can learn anything more from a
// class, no more are asked for.
void lex_chunks(chunk_reading& reading, trailing_lexer& lexer, std::uint8_t* used_in_code, bool track);

// Reads one chunk through `search` (started on an automaton of the table's
// names, or of those not needed before the chunk), filling the findings
// anew.
void read_chunk(chunk_reading& reading, name_search& search, const piece_span& chunk);

// ---- The names split by a seam ----

template <class wanted_type, class found_type>
void find_split_names(const name_automaton& automaton, const piece_seam& seam, const char* head, std::size_t head_size,
                      wanted_type wanted, found_type found) {
    constexpr std::size_t TAIL = NAME_TOKEN_WIDTH;
    char window[2 * NAME_TOKEN_WIDTH];
    for (std::size_t i = 0; i < TAIL; ++i) window[i] = seam.tail[i];
    for (std::size_t i = 0; i < head_size; ++i) window[TAIL + i] = head[i];
    name_end ends[2 * NAME_TOKEN_WIDTH];
    std::size_t count = find_name_ends(automaton, window, TAIL + head_size, ends);
    for (std::size_t i = 0; i < count; ++i) {
        // Only names that end in the second piece and are followed by no
        // name character can be whole words across the seam.
        if (ends[i].at < TAIL || !passes_right_side(window, TAIL + head_size, ends[i].at)) continue;
        names_ending names = names_ending_at(ends[i]);
        while (next_name_ending(automaton, names)) {
            name_slot slot = names.slot;
            std::size_t begin = ends[i].at + 1 - names.length;
            // Longest first: once one begins in the second piece, so do the
            // rest.
            if (begin >= TAIL) break;
            if (!wanted(slot) || !is_whole_word(window, TAIL + head_size, begin, names.length)) continue;
            found(slot, begin);
        }
    }
}
