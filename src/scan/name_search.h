// One search for known names through runs of whole pieces, on a built
// automaton, and what it reports to the one who listens.
//
// A search is a value: the state of one scan (piece stamps, the states met
// in the piece, the buffer of name ends, the filter's history). Several
// searches may read one automaton at once, one per thread: the automaton is
// only read. What a search finds goes to a listener, a type that says at
// compile time what it wants to hear (the concept scan_listener below), so
// that a scan does only the work its listener asks for, with no indirect
// call on the way.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "common/assertions.h"
#include "common/heap_values.h"
#include "common/piece_spans.h"
#include "common/pieces.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/reference_rules.h"

// What a search tells the one who listens, and what it asks of it.
template <class listener_type>
concept scan_listener = requires(listener_type& listener, const listener_type& asked, const line_piece& piece,
                                 name_slot slot, std::size_t offset, bool whole_word) {
    // Whether it hears later whole-word candidates of a name already
    // met in the piece (later_occurrence), which costs the scan its
    // shortcuts for places whose names were all met there.
    { listener_type::WANTS_LATER_OCCURRENCES } -> std::convertible_to<bool>;
    // Whether start_piece comes for every piece of a span, or only for
    // the pieces where some name ends.
    { listener_type::WANTS_EVERY_PIECE } -> std::convertible_to<bool>;
    listener.start_piece(piece);
    listener.finish_piece();
    // Whether a slot's occurrences are still worth its boundary test.
    { asked.cares_about(slot) } -> std::same_as<bool>;
    // Whether later occurrences of a slot may still tell it anything;
    // once false for a slot, false for good (for listeners that want
    // later occurrences).
    { asked.wants_later_of(slot) } -> std::same_as<bool>;
    // A name's first occurrence in the piece's text, lying wholly
    // inside it, at `offset`; `whole_word` is the verdict of the
    // reference rules.
    listener.first_occurrence(slot, offset, whole_word);
    // A later occurrence, for a listener that wants them.
    listener.later_occurrence(slot, offset);
    // Counts of the scan's work, for tests; empty for the program.
    listener.count_chain_step();
    listener.count_boundary_test();
    listener.count_bytes_read(offset);  // bytes read by the automaton
};

// Optional for a listener: a count of each place where names end that the
// scan examines.
template <class listener_type>
concept counts_ends_examined = requires(listener_type& listener) {
    listener.count_end_examined();
};

// Optional, for listeners that want later occurrences: whether any name may
// still tell it anything by one; once false, false for good. Without it,
// some may.
template <class listener_type>
concept says_whether_any_later_is_wanted = requires(const listener_type& asked) {
    { asked.wants_any_later() } -> std::same_as<bool>;
};

// A text is read in parts of this size, the automaton's state carried from
// one part to the next: the ends of one part fit a small fixed buffer
// whatever the size of the read buffer and of the spans it hands out.
constexpr std::size_t SCAN_PART_SIZE = std::size_t{1} << 14;
static_assert(SCAN_PART_SIZE <= NAME_ENDS_MAX_TEXT, "a part must be a text the automaton takes at once");

struct name_search {
    const name_automaton* automaton;
    // The automaton's runs by state (state_run_periods).
    const std::uint8_t* run_periods;
    name_reading reading;
    // Pieces are numbered as the scan comes to them; a slot's entry is the
    // number of the last piece in which its name was met lying wholly inside
    // the text. The automaton reports the places where names end in
    // increasing order, so the first place where a name is met in a piece is
    // its first occurrence there, the only one that can count: every later
    // one is dismissed at once.
    std::uint32_t piece_number;
    std::uint32_t met_in_piece[MAX_NAMES];
    // The same for the automaton's states: the last piece in which the scan
    // came to a state with every name that ends there lying wholly inside
    // the text. Coming to it again in that piece, there is nothing to
    // examine: in a run where names end at every byte the same few states
    // come back at every byte.
    std::uint32_t state_met_in_piece[NAME_STATES_MAX];
    // Searches are numbered as they start; a state's entry is the number of
    // the search in which its names stopped being wanted for their later
    // occurrences (see wants_later_of above). Such a state is passed as
    // quickly as when nobody wants later occurrences, for the rest of the
    // search. Touched only for listeners that want later occurrences.
    std::uint32_t search_number;
    std::uint32_t state_quiet_in_search[NAME_STATES_MAX];
    // How many names have been met in the current piece: once all the names
    // the automaton holds have been, nothing more in the piece can count.
    std::size_t names_met_in_piece;
    // At most one end per byte of a part: all the names that end at one
    // place share it.
    name_end found_ends[SCAN_PART_SIZE];
};

// A search's tables, some hundreds of kilobytes, on the heap and zeroed,
// their pages touched only as a scan comes to them.
using search_storage = heap_value<name_search>;
inline search_storage allocate_name_search() { return allocate_zeroed_value<name_search>(); }

// Starts a search, or a search anew, on `automaton`: no piece met yet.
void start_search(name_search& search, const name_automaton& automaton);

// Only a name's first occurrence in a piece can count. Going through the
// places where names end in increasing order, piece after piece, call
// start_piece_occurrences at each new piece, and is_first_occurrence_in_piece
// for each name met lying wholly inside the piece's text: true the first
// time the slot is met in that piece, false after.
void start_piece_occurrences(name_search& search);

inline bool is_first_occurrence_in_piece(name_search& search, name_slot slot) {
    MURV_ASSERT(slot >= 0 && static_cast<std::size_t>(slot) < MAX_NAMES);
    if (search.met_in_piece[slot] == search.piece_number) return false;
    search.met_in_piece[slot] = search.piece_number;
    ++search.names_met_in_piece;
    return true;
}

// The same for all the names that end at one state of the automaton (a
// `name_end`'s state): once the longest of them lies wholly inside the
// piece's text, a walk over them meets every one, so the state can be
// marked; coming to it again in the piece, none of them is a first
// occurrence any more.
inline bool are_state_names_met_in_piece(const name_search& search, std::uint32_t state) {
    MURV_ASSERT(state < NAME_STATES_MAX);
    return search.state_met_in_piece[state] == search.piece_number;
}

inline void mark_state_names_met_in_piece(name_search& search, std::uint32_t state) {
    MURV_ASSERT(state < NAME_STATES_MAX);
    search.state_met_in_piece[state] = search.piece_number;
}

inline bool is_state_quiet(const name_search& search, std::uint32_t state) {
    MURV_ASSERT(state < NAME_STATES_MAX);
    return search.state_quiet_in_search[state] == search.search_number;
}

// --- The scan ---------------------------------------------------------------

namespace scan_detail {

// Tells a listener that counts them of one more name end examined; a
// listener without the count costs the scan nothing here.
template <scan_listener listener_type>
void count_end_examined(listener_type& listener) {
    if constexpr (counts_ends_examined<listener_type>) listener.count_end_examined();
}

// Whether the listener has nothing to hear from a state's names at a later
// place of the piece: the listener wants no later occurrences, or none of
// that state's names is wanted for them any more.
template <scan_listener listener_type>
bool is_quiet(const name_search& search, std::uint32_t state) {
    if constexpr (!listener_type::WANTS_LATER_OCCURRENCES) return true;
    return is_state_quiet(search, state);
}

// Whether the rest of a run of ends at `state` in this piece can be passed
// over at once: its names were all met in the piece, and none is wanted for
// a later occurrence.
template <scan_listener listener_type>
bool can_pass_state_in_piece(const name_search& search, std::uint32_t state) {
    return are_state_names_met_in_piece(search, state) && is_quiet<listener_type>(search, state);
}

// Whether later occurrences at this place are as good as unwanted: the
// listener wants none of the state's names for them, or a name character
// right after the end keeps every one of them from being a whole word.
template <scan_listener listener_type>
bool later_uses_unwanted(const name_search& search, const char* piece_text, std::size_t piece_size, std::size_t last,
                         std::uint32_t state) {
    if constexpr (!listener_type::WANTS_LATER_OCCURRENCES) return true;
    return is_state_quiet(search, state) || !passes_right_side(piece_text, piece_size, last);
}

// One name of the walk, lying wholly inside the piece's text and ending at
// offset `last`: its first occurrence there goes to the listener with its
// verdict, a later one to a listener that wants it. False when the walk can
// stop: the name was met here before, so all the shorter ones were too,
// and no later occurrence is wanted.
template <scan_listener listener_type>
bool examine_name(name_search& search, const char* piece_text, std::size_t piece_size, std::size_t last,
                  const names_ending& names, bool later_unwanted, listener_type& listener) {
    name_slot slot = names.slot;
    std::size_t begin = last + 1 - names.length;
    if (!is_first_occurrence_in_piece(search, slot)) {
        if (later_unwanted) return false;
        if (listener.cares_about(slot)) listener.later_occurrence(slot, begin);
        return true;
    }
    if (!listener.cares_about(slot)) return true;
    listener.count_boundary_test();
    listener.first_occurrence(slot, begin, is_whole_word(piece_text, piece_size, begin, names.length));
    return true;
}

// The names that end at text[at], in the piece whose text is
// text[start, text_end). They come longest first, each a suffix of the ones
// before, so once one lies wholly inside the text all the rest do; and when
// one was met in this piece before, all the rest were met there too, at the
// same place, so none of them can count here and, unless the listener wants
// later occurrences of them, the walk stops.
template <scan_listener listener_type>
void examine_names_ending(name_search& search, const char* text, std::size_t start, std::size_t text_end,
                          std::size_t at, std::uint32_t state, listener_type& listener) {
    MURV_ASSERT(start <= at && state < NAME_STATES_MAX);
    count_end_examined(listener);
    if (at >= text_end) return;  // past a zero byte, which ends the text
    const char* piece_text = text + start;
    std::size_t piece_size = text_end - start;
    std::size_t last = at - start;
    bool later_unwanted = later_uses_unwanted<listener_type>(search, piece_text, piece_size, last, state);
    if (later_unwanted && are_state_names_met_in_piece(search, state)) return;
    names_ending names = names_ending_at(name_end{0, state});
    bool longest = true;
    bool wanted_later = false;
    while (next_name_ending(*search.automaton, names)) {
        listener.count_chain_step();
        if constexpr (listener_type::WANTS_LATER_OCCURRENCES)
            wanted_later = wanted_later || listener.wants_later_of(names.slot);
        if (last + 1 < names.length) {  // it begins in an earlier piece
            longest = false;
            continue;
        }
        // Once the longest name lies inside, every name ending here is met
        // in this piece by the end of this walk, if not before.
        if (longest) mark_state_names_met_in_piece(search, state);
        longest = false;
        if (!examine_name(search, piece_text, piece_size, last, names, later_unwanted, listener)) return;
    }
    // Nobody wants these names for their later occurrences any more, and
    // nobody will again: the state is passed quickly from now on.
    if constexpr (listener_type::WANTS_LATER_OCCURRENCES)
        if (!wanted_later) search.state_quiet_in_search[state] = search.search_number;
}

// The piece of a span that holds the latest examined name end, found anew
// only when an end lies past it.
struct piece_cursor {
    std::size_t start;
    line_piece piece;
};

template <scan_listener listener_type>
void move_to_piece_holding(name_search& search, const piece_span& span, piece_cursor& cursor, std::size_t at,
                           listener_type& listener) {
    std::size_t end = cursor.start + cursor.piece.size;
    if (at < end) return;
    listener.finish_piece();
    cursor.start = piece_start_at(span, end, at);
    cursor.piece = piece_at(span, cursor.start);
    start_piece_occurrences(search);
    listener.start_piece(cursor.piece);
}

// The smallest part the automaton is given after the rest of a piece was
// passed over: the next piece may well be passed over as early.
constexpr std::size_t SCAN_PART_MIN_SIZE = 4;

// Where the automaton is to go on reading once the end of the span's text
// at `at` has been examined in the piece of `cursor`, `part_end` being
// where the current part ends: there, unless nothing more in the piece can
// count, when it is the piece's end. That is so once every name the
// automaton holds has been met in the piece (only a first occurrence can
// count), and past a zero byte, which ends the piece's text.
inline std::size_t where_to_read_on(const name_search& search, std::size_t names_held, const piece_cursor& cursor,
                                    std::size_t at, std::size_t part_end) {
    if (search.names_met_in_piece < names_held && at < cursor.start + cursor.piece.text_size) return part_end;
    return cursor.start + cursor.piece.size;
}

// The first offset in [from, to) whose byte differs from the one `period`
// bytes before it, or `to`: where a run of one byte repeated (period 1) or
// two alternating (period 2) that goes on to text[from - 1] stops.
std::size_t periodic_run_end(const char* text, std::size_t from, std::size_t to, std::size_t period);

// A run of bytes that keeps the automaton at one state, or going back and
// forth between two, no name ending there that can count: `end` is where
// it stops, `state` the state it leaves the automaton in.
struct passable_run {
    std::size_t end;
    std::uint32_t state;
};

// After an end at `state` at text[at] whose names can all be passed over in
// the piece (can_pass_state_in_piece), the run that follows it up to
// `piece_end`: the bytes after `at` that bring the automaton back to
// `state` at every byte, the byte at `at` repeated; or at every other byte,
// the bytes at `at` and after it alternating, the state in between ending no
// name or only names that can be passed over too. Every name ending inside
// the run ends at one of the two states, so none of them can count there.
// A run of neither kind ends at at + 1.
template <scan_listener listener_type>
passable_run run_after_end(const name_search& search, const char* text, std::size_t at, std::uint32_t state,
                           std::size_t piece_end) {
    const name_automaton& automaton = *search.automaton;
    passable_run none{at + 1, state};
    std::size_t period = search.run_periods[state];
    if (period == 0 || at + 2 > piece_end) return none;
    if (period == 1) return passable_run{periodic_run_end(text, at + 1, piece_end, 1), state};
    std::uint32_t between = next_name_state(automaton, state, text[at + 1]);
    if (next_name_state(automaton, between, text[at]) != state) return none;
    if (state_ends_names(automaton, between) && !can_pass_state_in_piece<listener_type>(search, between)) return none;
    std::size_t end = periodic_run_end(text, at + 2, piece_end, 2);
    // The last byte read is at end - 1: at an odd distance from `at` it
    // leaves the state in between.
    return passable_run{end, (end - 1 - at) % 2 == 1 ? between : state};
}

// The same, for a state that may begin no run at all: most do not, and
// are told so here, without a call, so that the many ends of a text where
// a name ends at nearly every byte cost little.
template <scan_listener listener_type>
passable_run passable_run_after(const name_search& search, const char* text, std::size_t at, std::uint32_t state,
                                std::size_t piece_end) {
    if (search.run_periods[state] == 0) return passable_run{at + 1, state};
    return run_after_end<listener_type>(search, text, at, state, piece_end);
}

// From ends[i] on, passes the ends in the text of the cursor's piece whose
// names were all met there and can be passed over (can_pass_state_in_piece),
// at states that begin no run: the loop below would examine each only to
// find nothing to do, and pass the ends after it at its state. Returns the
// first end left, to be examined as the loop does.
template <scan_listener listener_type>
std::size_t pass_ends_met_in_piece(const name_search& search, const name_end* ends, std::size_t i, std::size_t count,
                                   std::size_t part, const piece_cursor& cursor, listener_type& listener) {
    std::size_t text_end = cursor.start + cursor.piece.text_size;
    std::size_t piece_end = cursor.start + cursor.piece.size;
    while (i < count) {
        std::uint32_t state = ends[i].state;
        if (part + ends[i].at >= text_end || search.run_periods[state] != 0 ||
            !can_pass_state_in_piece<listener_type>(search, state))
            break;
        count_end_examined(listener);
        ++i;
        while (i < count && ends[i].state == state && part + ends[i].at < piece_end) ++i;
    }
    return i;
}

// Examines every place where a name ends in the span, in parts, the
// automaton's state carried from one part to the next. `cursor` is the piece
// to start in: an empty one at the span's start, so that the first name end
// finds its piece. Unless the listener wants later occurrences, the rest of
// a piece in which nothing more can count is passed over, at the cost of
// finding the piece's end: the automaton starts again, at its start state,
// where the next piece begins (no name that begins earlier can count), with
// a small part that grows again as long as nothing is passed over.
template <scan_listener listener_type>
void scan_pieces_with_ends(name_search& search, const piece_span& span, piece_cursor cursor, listener_type& listener) {
    search.reading.state = NAME_SCAN_START;
    name_end* ends = search.found_ends;
    const std::size_t names_held = automaton_names(*search.automaton);
    std::size_t part_size = SCAN_PART_SIZE;
    for (std::size_t part = 0; part < span.size;) {
        std::size_t size = std::min(part_size, span.size - part);
        std::size_t count = continue_name_ends(*search.automaton, search.reading, span.bytes + part, size, ends);
        listener.count_bytes_read(size);
        std::size_t next_part = part + size;
        part_size = std::min(2 * part_size, SCAN_PART_SIZE);
        for (std::size_t i = 0; i < count;) {
            std::size_t at = part + ends[i].at;
            std::uint32_t at_state = ends[i].state;
            move_to_piece_holding(search, span, cursor, at, listener);
            examine_names_ending(search, span.bytes, cursor.start, cursor.start + cursor.piece.text_size, at, at_state,
                                 listener);
            ++i;
            if constexpr (!listener_type::WANTS_LATER_OCCURRENCES) {
                std::size_t read_on = where_to_read_on(search, names_held, cursor, at, next_part);
                if (read_on != next_part) {
                    next_part = read_on;
                    search.reading.state = NAME_SCAN_START;
                    part_size = std::max(SCAN_PART_MIN_SIZE, std::min(2 * (at + 1 - cursor.start), SCAN_PART_SIZE));
                    break;
                }
            }
            // In a run of one byte the same state ends names at every byte,
            // in a run of two alternating one of two states: once their
            // names are all met, the rest of the run in this piece is passed
            // over at once. When it goes on past what the automaton has
            // read, the automaton goes on after it, in the state it leaves.
            if (!can_pass_state_in_piece<listener_type>(search, at_state)) continue;
            std::size_t piece_end = cursor.start + cursor.piece.size;
            passable_run run = passable_run_after<listener_type>(search, span.bytes, at, at_state, piece_end);
            if (run.end > next_part) {
                next_part = run.end;
                search.reading.state = run.state;
                part_size = std::max(SCAN_PART_MIN_SIZE, std::min(2 * (at + 1 - cursor.start), SCAN_PART_SIZE));
                break;
            }
            while (i < count && part + ends[i].at < run.end) ++i;
            while (i < count && ends[i].state == at_state && part + ends[i].at < piece_end) ++i;
            i = pass_ends_met_in_piece(search, ends, i, count, part, cursor, listener);
        }
        part = next_part;
    }
    listener.finish_piece();
}

// The next name end of the span not yet examined, for a scan that goes
// through every piece: the span is read in parts, each part's ends in
// search.found_ends.
struct span_ends {
    std::size_t part_start;
    std::size_t part_end;
    std::size_t count;  // ends found in the part
    std::size_t next;   // the first not yet examined
    // Of the next part: small after the automaton started afresh, as the
    // next piece may well be passed in part as early, and doubled at each
    // part up to SCAN_PART_SIZE.
    std::size_t part_size;
};

// Whether an end is left to examine; reads the next part when every end of
// the current one has been.
template <scan_listener listener_type>
bool next_span_end(name_search& search, const piece_span& span, span_ends& ends, listener_type& listener) {
    while (ends.next == ends.count) {
        if (ends.part_end >= span.size) return false;
        ends.part_start = ends.part_end;
        ends.part_end = std::min(span.size, ends.part_start + ends.part_size);
        ends.part_size = std::min(2 * ends.part_size, SCAN_PART_SIZE);
        ends.count = continue_name_ends(*search.automaton, search.reading, span.bytes + ends.part_start,
                                        ends.part_end - ends.part_start, search.found_ends);
        listener.count_bytes_read(ends.part_end - ends.part_start);
        ends.next = 0;
    }
    return true;
}

// After an end at `state` in the piece that begins at span offset `start`:
// passes the following ends of the run at that state that can tell the
// listener nothing. With the state's names all met in the piece, that is
// the whole run when no later occurrence is wanted, and otherwise every
// end followed by a name character, which keeps it from being a whole word.
template <scan_listener listener_type>
void pass_run_of_state(const name_search& search, const piece_span& span, span_ends& ends, std::uint32_t state,
                       std::size_t start, const line_piece& piece) {
    if (!are_state_names_met_in_piece(search, state)) return;
    bool quiet = is_quiet<listener_type>(search, state);
    std::size_t text_end = start + piece.text_size;
    while (ends.next < ends.count && search.found_ends[ends.next].state == state) {
        std::size_t next_at = ends.part_start + search.found_ends[ends.next].at;
        if (next_at >= start + piece.size) return;
        if (!quiet && (next_at >= text_end || passes_right_side(span.bytes + start, piece.text_size, next_at - start)))
            return;
        ++ends.next;
    }
}

template <scan_listener listener_type>
bool wants_any_later(const listener_type& listener) {
    if constexpr (says_whether_any_later_is_wanted<listener_type>)
        return listener.wants_any_later();
    else
        return true;
}

// Starts the automaton afresh at `at`, past the ends found before it.
inline void read_on_from(name_search& search, span_ends& ends, std::size_t at) {
    ends.next = ends.count;
    ends.part_end = at;
    ends.part_size = SCAN_PART_MIN_SIZE;
    search.reading.state = NAME_SCAN_START;
}

// Once every name the automaton holds has been met in the piece, only
// later occurrences that are whole words are left to hear. A whole word
// begins after no letter or '_' and ends before no letter, digit or '_'; so
// when a run of letters and '_' longer than any name follows the place
// `at` just examined, no whole word ends inside the run, and none that ends
// after it begins inside it or before it. The automaton then starts afresh
// where the run ends, past the ends found inside it: in a long word, as a
// hostile input is made of, it reads a few bytes of each piece instead of
// every one. `checked_to` is where the last run looked at ended: an end
// inside that run has a shorter run after it, and is not looked at again.
inline void pass_long_word(name_search& search, const piece_span& span, span_ends& ends, std::size_t at,
                           std::size_t text_end, std::size_t& checked_to) {
    if (at < checked_to) return;
    std::size_t run_end = at + 1;
    while (run_end < text_end && is_name_char_before(static_cast<unsigned char>(span.bytes[run_end]))) ++run_end;
    checked_to = run_end;
    if (run_end - (at + 1) > NAME_SLOT_SIZE) read_on_from(search, ends, run_end);
}

// Past a zero byte, or once every name the automaton holds has been met in
// the piece and the listener wants no later occurrence of any, nothing more
// in the piece can tell it anything: the automaton starts afresh at the
// piece's end. Else, what pass_long_word passes is passed.
template <scan_listener listener_type>
void pass_rest_of_piece(name_search& search, const piece_span& span, span_ends& ends, std::size_t at,
                        std::size_t text_end, std::size_t piece_end, std::size_t& checked_to,
                        const listener_type& listener) {
    if (at >= text_end) {  // past a zero byte, which ends the text
        read_on_from(search, ends, piece_end);
        return;
    }
    if (search.names_met_in_piece < automaton_names(*search.automaton)) return;
    if (wants_any_later(listener))
        pass_long_word(search, span, ends, at, text_end, checked_to);
    else
        read_on_from(search, ends, piece_end);
}

// Goes through every piece of the span, telling the listener of each, and
// examines the name ends in each. An automaton that holds no name finds
// none, and is not run.
template <scan_listener listener_type>
void scan_every_piece(name_search& search, const piece_span& span, listener_type& listener) {
    search.reading.state = NAME_SCAN_START;
    bool finding = automaton_names(*search.automaton) > 0;
    span_ends ends{0, 0, 0, 0, SCAN_PART_SIZE};
    zero_byte_finder zeros;
    for (std::size_t start = 0; start < span.size;) {
        line_piece piece = piece_at_in_order(span, start, zeros);
        std::size_t piece_end = start + piece.size;
        std::size_t text_end = start + piece.text_size;
        std::size_t checked_to = 0;
        start_piece_occurrences(search);
        listener.start_piece(piece);
        while (finding && next_span_end(search, span, ends, listener)) {
            const name_end& end = search.found_ends[ends.next];
            std::size_t at = ends.part_start + end.at;
            if (at >= piece_end) break;
            std::uint32_t at_state = end.state;
            examine_names_ending(search, span.bytes, start, text_end, at, at_state, listener);
            ++ends.next;
            pass_run_of_state<listener_type>(search, span, ends, at_state, start, piece);
            if constexpr (listener_type::WANTS_LATER_OCCURRENCES)
                pass_rest_of_piece(search, span, ends, at, text_end, piece_end, checked_to, listener);
        }
        listener.finish_piece();
        start = piece_end;
    }
}

}  // namespace scan_detail

// Scans a run of whole pieces (one read's span, or any chunk of the input
// cut at piece starts) with `search`, telling `listener` what it finds. The
// automaton's state starts afresh at the span's start: no name straddles two
// pieces, so none is lost there.
template <scan_listener listener_type>
void scan_span(name_search& search, const piece_span& span, listener_type& listener) {
    if constexpr (listener_type::WANTS_EVERY_PIECE)
        scan_detail::scan_every_piece(search, span, listener);
    else
        scan_detail::scan_pieces_with_ends(search, span, scan_detail::piece_cursor{0, line_piece{span.bytes, 0, 0}},
                                           listener);
}

// Scans a text of any length taken as the text of one piece, as tests and
// the benchmark do to see the scan apart from the cutting into pieces.
template <scan_listener listener_type>
void scan_text_as_piece(name_search& search, const char* text, std::size_t size, listener_type& listener) {
    start_piece_occurrences(search);
    line_piece whole{text, size, size};
    listener.start_piece(whole);
    scan_detail::scan_pieces_with_ends(search, piece_span{text, size}, scan_detail::piece_cursor{0, whole}, listener);
}
