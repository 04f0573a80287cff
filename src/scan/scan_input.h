// Phase 2: finds which known names the input refers to as whole words.
//
// For each line piece and each known name, only the name's first occurrence
// in the piece counts; when it stands as a whole word (reference_rules.h)
// the name is marked needed. The scan knows no language, so names in
// comments and strings count too.
#pragma once

#include <cstddef>

#include "common/phase.h"
#include "library/name_table.h"

// Only a name's first occurrence in a piece can count. Going through the
// places where names end in increasing order, piece after piece, call
// start_piece_occurrences at each new piece, and is_first_occurrence_in_piece
// for each name met lying wholly inside the piece's text: true the first
// time the slot is met in that piece, false after. murv-explain reads the
// input by the same bookkeeping as phase 2.
void start_piece_occurrences();
bool is_first_occurrence_in_piece(name_slot slot);

// The same for all the names that end at one state of the automaton (a
// `name_end`'s state): once the longest of them lies wholly inside the
// piece's text, a walk over them meets every one, so the state can be
// marked; coming to it again in the piece, none of them is a first
// occurrence any more.
bool are_state_names_met_in_piece(std::uint32_t state);
void mark_state_names_met_in_piece(std::uint32_t state);

// Phase 2 over the named input file. Fails on an input that cannot be opened
// or read.
phase_result scan_input(const char* input_name);
