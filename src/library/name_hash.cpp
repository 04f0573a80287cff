#include "library/name_hash.h"

#include <cstring>

#include "common/assertions.h"
#include "common/platform.h"

namespace {

constexpr unsigned HASH_WORD_BITS = 64;
constexpr unsigned CHUNK_BITS = 32;
constexpr unsigned BITS_PER_BYTE = 8;
static_assert(NAME_HASH_CHUNK * BITS_PER_BYTE == CHUNK_BITS, "a chunk fits 32 bits");

// The chunk of `size` bytes (at most NAME_HASH_CHUNK) at `bytes`, zero
// bytes after them. Any byte order will do, as long as it is always the same.
// A whole chunk is copied at its fixed size, which is one load: a copy of a
// size known only when run goes a byte at a time, and the load of the
// bytes just stored waits for them.
std::uint64_t chunk_at(const char* bytes, std::size_t size) {
    std::uint32_t chunk = 0;
    if (size == NAME_HASH_CHUNK)
        std::memcpy(&chunk, bytes, NAME_HASH_CHUNK);
    else
        std::memcpy(&chunk, bytes, size);
    return chunk;
}

}  // namespace

name_hash_key unpredictable_name_hash_key() {
    name_hash_key key{};
    fill_unpredictable_bytes(&key, sizeof key);
    return key;
}

std::uint32_t hash_name(const name_hash_key& key, const char* name, std::size_t length, unsigned bits) {
    MURV_ASSERT(length <= NAME_TOKEN_WIDTH && bits >= 1 && bits <= CHUNK_BITS);
    std::uint64_t sum = key.addend + key.factor[NAME_HASH_CHUNKS - 1] * length;
    std::size_t chunk = 0;
    for (std::size_t at = 0; at < length; at += NAME_HASH_CHUNK, ++chunk) {
        std::size_t size = length - at < NAME_HASH_CHUNK ? length - at : NAME_HASH_CHUNK;
        sum += key.factor[chunk] * chunk_at(name + at, size);
    }
    return static_cast<std::uint32_t>(sum >> (HASH_WORD_BITS - bits));
}
