// The platform layer's byte searches wherever the C library is not glibc:
// the portable ones of platform_portable.h, a word at a time.
#include "common/platform.h"
#include "common/platform_portable.h"

const char* find_last_byte(const char* bytes, char byte, std::size_t size) {
    return portable_find_last_byte(bytes, byte, size);
}

const char* find_bytes(const char* bytes, std::size_t size, const char* pattern, std::size_t pattern_size) {
    return portable_find_bytes(bytes, size, pattern, pattern_size);
}
