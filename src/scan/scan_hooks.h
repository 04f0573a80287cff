// What tests, fuzz targets and the benchmark reach inside the scan, beside
// the program's interface in scan_input.h and name_automaton.h: the
// automaton's scan of any text, counts of its work, its memory, and switches
// for its ways of reading. The program uses none of it; it lives beside the
// scan because it reaches the scan's own tables.
#pragma once

#include <cstddef>

// Builds the automaton behind the fast scan from the names now in the
// table. scan_input does so itself; call it before mark_piece_references
// whenever the table has changed.
void prepare_scan();

// Marks the names that `text`, taken as the text of one piece of any length,
// refers to, as phase 2 marks those of a piece: through the automaton, with a
// trace line per accepted reference when tracing.
void mark_piece_references(const char* text, std::size_t size);

// How much work the fast scan has done since the counts were last reset,
// for tests that check that its cost follows the input's length and not the
// shape of the names: boundary tests of a name's occurrence, and steps
// through the names that end at one place.
struct scan_work {
    std::size_t boundary_tests;
    std::size_t chain_steps;
};
scan_work scan_work_done();
void reset_scan_work();

// How many bytes of its fixed tables the automaton built last uses: the
// dense rows and the tables per state. What a library touches, and so the
// program's memory, follows this, not the tables' full size.
std::size_t automaton_table_bytes();

// How the automaton finds the blocks of a text where no name can
// end, which it skips: the fastest way the processor allows (the default),
// the way every processor allows, or not at all, reading every block; so
// that every way of reading is checked on every text.
enum class name_filter { fastest, portable, none };
void choose_name_filter(name_filter filter);

// Caps how many states later builds give a dense row (at least
// the root always has one; 0 lifts the cap), so that the way deep states
// read a byte is checked on small libraries too.
void cap_dense_states(std::size_t states);
