#include "common/platform_portable.h"

#include <cstring>

namespace {

// The offset of the first byte among bytes[from, size) that is `first` or
// `second`, `size` when there is none.
std::size_t find_either(const char* bytes, std::size_t from, std::size_t size, char first, char second) {
    for (; from + BYTE_WORD_SIZE <= size; from += BYTE_WORD_SIZE) {
        byte_word loaded = load_byte_word(bytes + from);
        byte_word flags = bytes_equal_to(loaded, first) | bytes_equal_to(loaded, second);
        if (flags != 0) return from + first_flagged(flags);
    }
    for (; from < size; ++from)
        if (bytes[from] == first || bytes[from] == second) return from;
    return size;
}

std::size_t find_one(const char* bytes, std::size_t from, std::size_t size, char byte) {
    return find_either(bytes, from, size, byte, byte);
}

}  // namespace

const char* portable_find_byte(const char* bytes, char byte, std::size_t size) {
    std::size_t at = find_one(bytes, 0, size, byte);
    return at < size ? bytes + at : nullptr;
}

const char* portable_find_last_byte(const char* bytes, char byte, std::size_t size) {
    std::size_t end = size;
    for (; end >= BYTE_WORD_SIZE; end -= BYTE_WORD_SIZE) {
        byte_word flags = bytes_equal_to(load_byte_word(bytes + end - BYTE_WORD_SIZE), byte);
        if (flags != 0) return bytes + end - BYTE_WORD_SIZE + last_flagged(flags);
    }
    for (; end > 0; --end)
        if (bytes[end - 1] == byte) return bytes + end - 1;
    return nullptr;
}

const char* portable_find_bytes(const char* bytes, std::size_t size, const char* pattern, std::size_t pattern_size) {
    if (pattern_size == 0) return bytes;
    if (pattern_size > size) return nullptr;
    // Only where the first byte stands are the others compared.
    std::size_t starts = size - pattern_size + 1;
    for (std::size_t at = find_one(bytes, 0, starts, pattern[0]); at < starts;
         at = find_one(bytes, at + 1, starts, pattern[0]))
        if (std::memcmp(bytes + at + 1, pattern + 1, pattern_size - 1) == 0) return bytes + at;
    return nullptr;
}

read_translation translate_read_bytes(char* bytes, std::size_t size) {
    // One pass finds both the carriage returns and the Ctrl-Z; most text
    // holds neither, and text that holds carriage returns holds long runs
    // between them, each of which moves down in one go.
    std::size_t kept = find_either(bytes, 0, size, CARRIAGE_RETURN, END_OF_TEXT);
    std::size_t at = kept;
    while (at < size && bytes[at] == CARRIAGE_RETURN) {
        std::size_t run_end = find_either(bytes, at + 1, size, CARRIAGE_RETURN, END_OF_TEXT);
        std::memmove(bytes + kept, bytes + at + 1, run_end - at - 1);
        kept += run_end - at - 1;
        at = run_end;
    }
    return read_translation{kept, at < size};
}

write_translation translate_write_bytes(const char* text, std::size_t size, char* translated, std::size_t capacity) {
    write_translation done{0, 0};
    while (done.taken < size) {
        std::size_t line_end = find_one(text, done.taken, size, '\n');
        std::size_t run = line_end - done.taken;
        std::size_t room = capacity - done.written;
        if (run > room) run = room;
        std::memcpy(translated + done.written, text + done.taken, run);
        done.taken += run;
        done.written += run;
        if (done.taken < line_end || line_end == size || capacity - done.written < 2) break;
        translated[done.written++] = CARRIAGE_RETURN;
        translated[done.written++] = '\n';
        ++done.taken;
    }
    return done;
}

void spread_seed(std::uint64_t seed, void* bytes, std::size_t size) {
    // SplitMix64: a counter stepped by an odd constant, each value mixed so
    // that every bit of it depends on every bit of the seed.
    constexpr std::uint64_t STEP = 0x9E3779B97F4A7C15U;
    constexpr std::uint64_t FIRST_MIX = 0xBF58476D1CE4E5B9U;
    constexpr std::uint64_t SECOND_MIX = 0x94D049BB133111EBU;
    constexpr unsigned FIRST_SHIFT = 30;
    constexpr unsigned SECOND_SHIFT = 27;
    constexpr unsigned LAST_SHIFT = 31;
    auto* out = static_cast<unsigned char*>(bytes);
    for (std::size_t at = 0; at < size; at += sizeof(std::uint64_t)) {
        seed += STEP;
        std::uint64_t mixed = seed;
        mixed = (mixed ^ (mixed >> FIRST_SHIFT)) * FIRST_MIX;
        mixed = (mixed ^ (mixed >> SECOND_SHIFT)) * SECOND_MIX;
        mixed ^= mixed >> LAST_SHIFT;
        std::size_t part = size - at < sizeof mixed ? size - at : sizeof mixed;
        std::memcpy(out + at, &mixed, part);
    }
}
