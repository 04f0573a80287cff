// Phase 2: finds which known names the input refers to as whole words.
//
// For each line piece and each known name, in slot order, only the name's
// first occurrence in the piece counts. It is a reference when the byte
// before it (if any) is no name character for the left side and the byte
// after it (if any) is none for the right side; then the name is marked
// needed. The two sides differ: a digit may precede a name (2sqr refers to
// sqr) but not follow it (sqr2 does not). The scan knows no language, so
// names in comments and strings count too.
#pragma once

#include <cstddef>

#include "common/phase.h"
#include "library/name_table.h"

// A letter or '_'.
bool is_name_char_before(unsigned char c);
// A letter, a digit or '_'.
bool is_name_char_after(unsigned char c);

// Whether the `length` bytes at text[at] stand as a whole word in the text
// text[0, size): the byte before them, if any, is no name character for the
// left side, and the byte after them, if any, none for the right side. Only
// the text counts: its ends pass both tests.
bool is_whole_word(const char* text, std::size_t size, std::size_t at, std::size_t length);

// Only a name's first occurrence in a piece can count. Going through the
// places where names end in increasing order, piece after piece, call
// start_piece_occurrences at each new piece, and is_first_occurrence_in_piece
// for each name met lying wholly inside the piece's text: true the first
// time the slot is met in that piece, false after. murv-explain reads the
// input by the same bookkeeping as phase 2.
void start_piece_occurrences();
bool is_first_occurrence_in_piece(name_slot slot);

// Marks the names that the text of one piece refers to, printing a trace
// line per accepted reference when tracing, whether or not the name was
// already marked: the straightforward way, a search per known name. It is
// the reference that the fast scan is checked against.
void mark_piece_references_literal(const char* text, std::size_t size);

// Builds the automaton behind the fast scan from the names now in the
// table. scan_input does so itself; call it before mark_piece_references
// whenever the table has changed.
void prepare_scan();

// The same as mark_piece_references_literal, through the automaton: one
// pass over the text for all names at once.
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

// Phase 2 over the named input file. Fails on an input that cannot be opened
// or read.
phase_result scan_input(const char* input_name);
