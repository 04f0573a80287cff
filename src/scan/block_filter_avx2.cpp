// The vector forms of vector_forms.h for x86-64 processors with AVX2 (the
// block filter's and the masks of word bytes and newlines), and the
// question whether this processor has AVX2: the program's only code that
// depends on the processor. Built for x86-64 only (see CMakeLists.txt),
// with compilers that build a function for AVX2 whatever the target of the
// rest of the program, so the program still runs on any x86-64 processor:
// the vector form is used only where the processor answers yes.
#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "scan/block_filter.h"
#include "scan/vector_forms.h"
#include "scan/word_bytes.h"

namespace {

// 0xFF for each byte of `bytes` that is not in the set, 0 for each that is:
// the table of a byte's half, at its low four bits, has the bit of its high
// four when it is.
__attribute__((target("avx2"))) __m256i not_in_set(__m256i bytes, const byte_set_tables& set, __m256i high_bits) {
    __m256i low_half = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.low_half)));
    __m256i high_half = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.high_half)));
    // A shuffle gives 0 for an index byte of 0x80 or more: each half's table
    // answers for its own bytes only.
    __m256i found = _mm256_or_si256(
        _mm256_shuffle_epi8(low_half, bytes),
        _mm256_shuffle_epi8(high_half,
                            _mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(FIRST_OF_HIGH_HALF)))));
    return _mm256_cmpeq_epi8(_mm256_and_si256(found, high_bits), _mm256_setzero_si256());
}

// Bit (byte >> 4) & 7 of each byte.
__attribute__((target("avx2"))) __m256i high_four_bits(__m256i bytes) {
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                            32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(static_cast<char>(LOW_FOUR_BITS)));
    return _mm256_shuffle_epi8(bit_of, high);
}

// 0xFF for each of the 32 bytes at `at` where no name can end, by the byte
// sets: neither the last byte of a name of one byte, nor the last byte of a
// longer name after a byte that comes before the last in one.
__attribute__((target("avx2"))) __m256i no_end_in_32(const name_automaton& automaton, const unsigned char* at) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    __m256i bits = high_four_bits(bytes);
    __m256i no_pair = _mm256_or_si256(not_in_set(bytes, automaton.pair_ends, bits),
                                      not_in_set(before, automaton.pair_starts, high_four_bits(before)));
    return _mm256_and_si256(not_in_set(bytes, automaton.single_ends, bits), no_pair);
}

// The same as mark_blocks_portably, 32 bytes at a time, for every block but
// the first and a last one that is not whole.
__attribute__((target("avx2"))) std::size_t mark_blocks_by_vector(const name_automaton& automaton,
                                                                  const unsigned char* bytes, std::size_t size,
                                                                  bool (&may_end)[MAX_FILTER_BLOCKS]) {
    constexpr std::size_t VECTOR_SIZE = 32;
    static_assert(FILTER_BLOCK == 2 * VECTOR_SIZE, "a block is two vectors");
    std::size_t marked = mark_blocks_portably(automaton, bytes, std::min(size, FILTER_BLOCK), 0, may_end);
    std::size_t block = 1;
    for (; (block + 1) * FILTER_BLOCK <= size; ++block) {
        const unsigned char* from = bytes + block * FILTER_BLOCK;
        __m256i none = _mm256_and_si256(no_end_in_32(automaton, from), no_end_in_32(automaton, from + VECTOR_SIZE));
        bool any = _mm256_testc_si256(none, _mm256_set1_epi8(-1)) == 0;
        may_end[block] = any;
        marked += any;
    }
    return marked + mark_blocks_portably(automaton, bytes, size, block, may_end);
}

// 0xFF for each of the 32 bytes at `at` where no name can end, by the byte
// sets of the last four positions: some byte of the four that end there is
// not in its position's set.
__attribute__((target("avx2"))) __m256i no_end_by_last_four_32(const name_automaton& automaton,
                                                               const unsigned char* at) {
    __m256i none = _mm256_setzero_si256();
    for (std::size_t back = 0; back < END_SET_POSITIONS; ++back) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - back));
        none = _mm256_or_si256(none, not_in_set(bytes, automaton.end_sets[back], high_four_bits(bytes)));
    }
    return none;
}

// The same as mark_blocks_by_last_four_portably, 32 bytes at a time, for
// every block but the first and a last one that is not whole.
__attribute__((target("avx2"))) std::size_t mark_blocks_by_last_four_vector(const name_automaton& automaton,
                                                                            const unsigned char* bytes,
                                                                            std::size_t size,
                                                                            bool (&may_end)[MAX_FILTER_BLOCKS]) {
    constexpr std::size_t VECTOR_SIZE = 32;
    static_assert(FILTER_BLOCK == 2 * VECTOR_SIZE && FILTER_BLOCK >= END_SET_POSITIONS, "a block is two vectors");
    std::size_t marked = mark_blocks_by_last_four_portably(automaton, bytes, std::min(size, FILTER_BLOCK), 0, may_end);
    std::size_t block = 1;
    for (; (block + 1) * FILTER_BLOCK <= size; ++block) {
        const unsigned char* from = bytes + block * FILTER_BLOCK;
        __m256i none = _mm256_and_si256(no_end_by_last_four_32(automaton, from),
                                        no_end_by_last_four_32(automaton, from + VECTOR_SIZE));
        bool any = _mm256_testc_si256(none, _mm256_set1_epi8(-1)) == 0;
        may_end[block] = any;
        marked += any;
    }
    return marked + mark_blocks_by_last_four_portably(automaton, bytes, size, block, may_end);
}

// Whether the processor has AVX2 and the system saves its registers. Asked
// once, on the first long text: asking costs more, under a hypervisor, than
// filtering a short text by the table.
bool ask_processor_for_avx2() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    unsigned saved_low = 0;
    unsigned saved_high = 0;
    __asm__ volatile("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
    constexpr unsigned SSE_AND_AVX_STATE = 6;
    if ((saved_low & SSE_AND_AVX_STATE) != SSE_AND_AVX_STATE) return false;
    constexpr unsigned EXTENDED_FEATURES = 7;
    if (__get_cpuid_count(EXTENDED_FEATURES, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0;
}

// The processor's answer, asked once, on the first long text, and kept for
// the run: the one process-wide fact about the processor. Atomic, as any
// thread that scans may be the first to ask; asking twice is harmless.
bool processor_has_avx2() {
    enum answer : std::uint8_t { not_asked, yes, no };
    static std::atomic<std::uint8_t> known{not_asked};
    std::uint8_t answered = known.load(std::memory_order_relaxed);
    if (answered == not_asked) {
        answered = ask_processor_for_avx2() ? yes : no;
        known.store(answered, std::memory_order_relaxed);
    }
    return answered == yes;
}

}  // namespace

// ---- Word bytes and newlines (scan/word_bytes.h) ------------------------------

namespace {

// The bits of the 32 bytes at `at` that are word bytes, and that are
// newlines: a byte is a digit when it less '0' is at most 9, a letter when
// it with bit 5 set (lower case) less 'a' is at most 25, as unsigned bytes.
__attribute__((target("avx2"))) void classify_32(const unsigned char* at, std::uint32_t& word, std::uint32_t& newline) {
    constexpr char CASE_BIT = 0x20;
    constexpr char LAST_DIGIT = 9;
    constexpr char LAST_LETTER = 25;
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i digit = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    __m256i digits = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(LAST_DIGIT)), digit);
    __m256i letter = _mm256_sub_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(CASE_BIT)), _mm256_set1_epi8('a'));
    __m256i letters = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(LAST_LETTER)), letter);
    __m256i underscores = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('_'));
    __m256i words = _mm256_or_si256(_mm256_or_si256(digits, letters), underscores);
    word = static_cast<std::uint32_t>(_mm256_movemask_epi8(words));
    newline = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))));
}

__attribute__((target("avx2"))) void classify_blocks_by_vector(const unsigned char* bytes, std::size_t blocks,
                                                               byte_masks* masks) {
    constexpr std::size_t VECTOR_SIZE = 32;
    constexpr unsigned HIGH_HALF = 32;
    for (std::size_t block = 0; block < blocks; ++block) {
        const unsigned char* at = bytes + block * 2 * VECTOR_SIZE;
        std::uint32_t word_low = 0;
        std::uint32_t newline_low = 0;
        std::uint32_t word_high = 0;
        std::uint32_t newline_high = 0;
        classify_32(at, word_low, newline_low);
        classify_32(at + VECTOR_SIZE, word_high, newline_high);
        masks[block] = byte_masks{std::uint64_t{word_high} << HIGH_HALF | word_low,
                                  std::uint64_t{newline_high} << HIGH_HALF | newline_low};
    }
}

constexpr vector_forms AVX2_FORMS{mark_blocks_by_vector, mark_blocks_by_last_four_vector, classify_blocks_by_vector};

}  // namespace

const vector_forms* avx2_forms_if_present() { return processor_has_avx2() ? &AVX2_FORMS : nullptr; }
