#include "common/platform_portable.h"

#include <cstring>

namespace {

std::size_t offset_in(const char* base, const void* found) {
    return static_cast<std::size_t>(static_cast<const char*>(found) - base);
}

}  // namespace

const char* portable_find_last_byte(const char* bytes, char byte, std::size_t size) {
    for (std::size_t at = size; at > 0; --at)
        if (bytes[at - 1] == byte) return bytes + at - 1;
    return nullptr;
}

const char* portable_find_bytes(const char* bytes, std::size_t size, const char* pattern, std::size_t pattern_size) {
    if (pattern_size == 0) return bytes;
    if (pattern_size > size) return nullptr;
    // memchr finds each candidate for the first byte quickly; only there are
    // the other bytes compared.
    std::size_t starts = size - pattern_size + 1;
    std::size_t at = 0;
    while (at < starts) {
        const void* first = std::memchr(bytes + at, pattern[0], starts - at);
        if (first == nullptr) return nullptr;
        at = offset_in(bytes, first);
        if (std::memcmp(bytes + at + 1, pattern + 1, pattern_size - 1) == 0) return bytes + at;
        ++at;
    }
    return nullptr;
}

read_translation translate_read_bytes(char* bytes, std::size_t size) {
    const void* end_mark = std::memchr(bytes, END_OF_TEXT, size);
    if (end_mark != nullptr) size = offset_in(bytes, end_mark);
    bool text_ended = end_mark != nullptr;
    // Most text holds no carriage return at all, and text that does holds
    // long runs between them: each run moves down in one go.
    const void* first = std::memchr(bytes, CARRIAGE_RETURN, size);
    if (first == nullptr) return read_translation{size, text_ended};
    std::size_t kept = offset_in(bytes, first);
    std::size_t from = kept + 1;
    while (from < size) {
        const void* next = std::memchr(bytes + from, CARRIAGE_RETURN, size - from);
        std::size_t run_end = next != nullptr ? offset_in(bytes, next) : size;
        std::memmove(bytes + kept, bytes + from, run_end - from);
        kept += run_end - from;
        from = run_end + 1;
    }
    return read_translation{kept, text_ended};
}

write_translation translate_write_bytes(const char* text, std::size_t size, char* translated, std::size_t capacity) {
    write_translation done{0, 0};
    while (done.taken < size) {
        const void* newline = std::memchr(text + done.taken, '\n', size - done.taken);
        std::size_t line_end = newline != nullptr ? offset_in(text, newline) : size;
        std::size_t run = line_end - done.taken;
        std::size_t room = capacity - done.written;
        if (run > room) run = room;
        std::memcpy(translated + done.written, text + done.taken, run);
        done.taken += run;
        done.written += run;
        if (done.taken < line_end || newline == nullptr || capacity - done.written < 2) break;
        translated[done.written++] = CARRIAGE_RETURN;
        translated[done.written++] = '\n';
        ++done.taken;
    }
    return done;
}
