// The filter in front of the automaton: which blocks of a text a name can
// end in (see automaton_tables.h). Two forms give the same answer or a
// looser one, never a tighter one: the portable form, a table of byte pairs
// that every processor reads, and a vector form for the processors that
// have one (block_filter_avx2.cpp, built for x86-64 only). The choice
// between them is made in one place, mark_filter_blocks.
#pragma once

#include <cstddef>

#include "scan/automaton_tables.h"

// Marks the blocks of text[0, size) where a name can end; returns how many.
// The automaton's `filter` says which form: the fastest the processor
// offers, or the portable one.
std::size_t mark_filter_blocks(const name_automaton& automaton, const char* text, std::size_t size,
                               bool (&may_end)[MAX_FILTER_BLOCKS]);

// The portable form, for the blocks from `block` on.
std::size_t mark_blocks_portably(const name_automaton& automaton, const unsigned char* bytes, std::size_t size,
                                 std::size_t block, bool (&may_end)[MAX_FILTER_BLOCKS]);

#ifndef MURV_AVX2_FILTER
#define MURV_AVX2_FILTER 0
#endif

// The vector forms are for texts of at least this size: below it, the
// processor's answer costs more to ask for, under a hypervisor, than the
// portable forms cost to run.
constexpr std::size_t VECTOR_FORM_MIN_SIZE = std::size_t{1} << 14;

#if MURV_AVX2_FILTER
// The vector form for processors with AVX2 (block_filter_avx2.cpp), for the
// whole text, and whether this processor has AVX2: asked of the processor
// once and kept, the one process-wide fact the scan keeps (it is the same
// for every search, on every thread).
std::size_t mark_blocks_by_avx2(const name_automaton& automaton, const unsigned char* bytes, std::size_t size,
                                bool (&may_end)[MAX_FILTER_BLOCKS]);
bool processor_has_avx2();
#endif
