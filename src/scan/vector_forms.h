// The processor layer of the scan: the vector forms of its byte loops,
// the block filters (block_filter.h) and the masks of word bytes and
// newlines (word_bytes.h), and the one place that chooses between them and
// the portable forms. The vector forms are for x86-64 processors with AVX2
// (block_filter_avx2.cpp, built for x86-64 only); every other processor,
// and any x86-64 one without AVX2, runs the portable forms, which give the
// same answers.
#pragma once

#include <cstddef>

#include "scan/automaton_tables.h"
#include "scan/word_bytes.h"

#ifndef MURV_AVX2_FILTER
#define MURV_AVX2_FILTER 0
#endif

// The vector forms are for texts of at least this size: below it, the
// processor's answer costs more to ask for, under a hypervisor, than the
// portable forms cost to run.
constexpr std::size_t VECTOR_FORM_MIN_SIZE = std::size_t{1} << 14;

struct vector_forms {
    // As mark_blocks_portably from block 0: the blocks of text[0, size)
    // where a name can end.
    std::size_t (*mark_blocks)(const name_automaton& automaton, const unsigned char* bytes, std::size_t size,
                               bool (&may_end)[MAX_FILTER_BLOCKS]);
    // As mark_blocks_by_last_four_portably from block 0.
    std::size_t (*mark_blocks_by_last_four)(const name_automaton& automaton, const unsigned char* bytes,
                                            std::size_t size, bool (&may_end)[MAX_FILTER_BLOCKS]);
    // As classify_bytes_portably.
    void (*classify_bytes)(const unsigned char* bytes, std::size_t blocks, byte_masks* masks);
};

#if MURV_AVX2_FILTER
// The AVX2 forms when this processor has AVX2, else nullptr: asked of the
// processor once and kept, the one process-wide fact the scan keeps (the
// same for every search, on every thread).
const vector_forms* avx2_forms_if_present();
#endif

// The vector forms for a text of `text_size` bytes, or nullptr when the
// portable forms are to run it: the text is short, the build has no vector
// forms for its processor, or this processor lacks what they need.
inline const vector_forms* vector_forms_for(std::size_t text_size) {
    if (text_size < VECTOR_FORM_MIN_SIZE) return nullptr;
#if MURV_AVX2_FILTER
    return avx2_forms_if_present();
#else
    return nullptr;
#endif
}
