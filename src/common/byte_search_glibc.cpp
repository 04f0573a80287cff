// The platform layer's byte searches where the C library is glibc, whose
// memrchr and memmem are fast and which not every C library offers.
#include <cstring>

#include "common/platform.h"

const char* find_last_byte(const char* bytes, char byte, std::size_t size) {
    return static_cast<const char*>(::memrchr(bytes, byte, size));
}

const char* find_bytes(const char* bytes, std::size_t size, const char* pattern, std::size_t pattern_size) {
    return static_cast<const char*>(::memmem(bytes, size, pattern, pattern_size));
}
