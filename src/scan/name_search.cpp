#include "scan/name_search.h"

#include "common/platform_portable.h"

void start_search(name_search& search, const name_automaton& automaton) {
    search.automaton = &automaton;
    search.run_periods = state_run_periods(automaton);
    search.reading = name_reading{};
    // Numbers come round again only after 2^32 searches: the table is then
    // cleared, so that no number from before counts as this search's.
    if (search.search_number == std::numeric_limits<std::uint32_t>::max()) {
        std::fill_n(search.state_quiet_in_search, NAME_STATES_MAX, 0U);
        search.search_number = 0;
    }
    ++search.search_number;
    // A new automaton numbers its states anew: the states met so far must
    // not count as met in the pieces to come.
    start_piece_occurrences(search);
}

void start_piece_occurrences(name_search& search) {
    // Numbers come round again only after 2^32 pieces: the tables are then
    // cleared, so that no number from before counts as this piece's.
    if (search.piece_number == std::numeric_limits<std::uint32_t>::max()) {
        std::fill_n(search.met_in_piece, MAX_NAMES, 0U);
        std::fill_n(search.state_met_in_piece, NAME_STATES_MAX, 0U);
        search.piece_number = 0;
    }
    ++search.piece_number;
    search.names_met_in_piece = 0;
}

std::size_t scan_detail::periodic_run_end(const char* text, std::size_t from, std::size_t to, std::size_t period) {
    MURV_ASSERT(from >= period && from <= to);
    // A word at a time while the words agree, then byte by byte.
    std::size_t at = from;
    for (; at + BYTE_WORD_SIZE <= to; at += BYTE_WORD_SIZE)
        if (load_byte_word(text + at) != load_byte_word(text + at - period)) break;
    while (at < to && text[at] == text[at - period]) ++at;
    return at;
}
