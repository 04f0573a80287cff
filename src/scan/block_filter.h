// The filter in front of the automaton: which blocks of a text a name can
// end in (see automaton_tables.h). Two forms give the same answer or a
// looser one, never a tighter one: the portable form, a table of byte pairs
// that every processor reads, and a vector form for the processors that
// have one (vector_forms.h), which chooses between them.
#pragma once

#include <cstddef>

#include "scan/automaton_tables.h"

// Which of the automaton's filters: its names' last two bytes, or the
// byte sets at their last four positions (automaton_tables.h). Both forms
// of the second give exactly the same answer.
enum class filter_sets { last_pairs, last_four };

// Marks the blocks of text[0, size) where a name can end; returns how many.
// The automaton's `filter` says which form: the fastest the processor
// offers, or the portable one.
std::size_t mark_filter_blocks(const name_automaton& automaton, filter_sets sets, const char* text, std::size_t size,
                               bool (&may_end)[MAX_FILTER_BLOCKS]);

// The portable forms, for the blocks from `block` on.
std::size_t mark_blocks_portably(const name_automaton& automaton, const unsigned char* bytes, std::size_t size,
                                 std::size_t block, bool (&may_end)[MAX_FILTER_BLOCKS]);
std::size_t mark_blocks_by_last_four_portably(const name_automaton& automaton, const unsigned char* bytes,
                                              std::size_t size, std::size_t block, bool (&may_end)[MAX_FILTER_BLOCKS]);
