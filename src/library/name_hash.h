// The hash behind find_name's index: keyed, with a key drawn anew for every
// table, so that no library can choose names that crowd one bucket.
//
// A fixed hash lets a library hold names picked to share a bucket: every
// look-up then walks past all of them, and phase 1, phase 3 and
// murv-explain slow down by the number of names for each header name they
// read. With a key no library can know, names collide only by chance,
// whatever the names: the hash below is strongly universal over the names a
// header can hold (up to NAME_TOKEN_WIDTH bytes), so any two distinct names
// share a bucket with probability 1 / buckets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/library_format.h"

// A name is hashed in chunks of this many bytes, the last one padded with
// zero bytes, and its length as one more chunk, so that names which differ
// only in trailing zero bytes hash apart too.
constexpr std::size_t NAME_HASH_CHUNK = 4;
constexpr std::size_t NAME_HASH_CHUNKS = (NAME_TOKEN_WIDTH + NAME_HASH_CHUNK - 1) / NAME_HASH_CHUNK + 1;

// The key: one random factor per chunk and a random addend.
struct name_hash_key {
    std::uint64_t factor[NAME_HASH_CHUNKS];
    std::uint64_t addend;
};

// A key from the operating system's randomness (see fill_unpredictable_bytes
// in platform.h).
name_hash_key unpredictable_name_hash_key();

// The top `bits` bits of (addend + the sum of factor[i] * chunk i) modulo
// 2^64, for a name of at most NAME_TOKEN_WIDTH bytes and `bits` from 1 to
// 32: the vector multiply-shift hash, strongly universal for chunks of 32
// bits and 64-bit keys.
std::uint32_t hash_name(const name_hash_key& key, const char* name, std::size_t length, unsigned bits);
