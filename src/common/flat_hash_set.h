// A set of 64-bit keys, each with a 32-bit value, in one array that a
// look-up probes from the key's place onwards: one read of memory for most
// look-ups, none of the allocations and pointers of a node per key.
//
// The keys are hashes that the caller draws with a random key of its own,
// so that no file can choose words that crowd one part of the array; the
// set uses their low bits as they are. 0 marks a free entry: no key is 0.
//
// The array doubles when half full, up to `most_entries`; a set at its most
// takes no more keys (add_to_flat_set says so) but answers look-ups as
// before, so a caller that only spares itself work by the set goes on
// without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct flat_entry {
    std::uint64_t key;
    std::uint32_t value;
};

struct flat_hash_set {
    std::vector<flat_entry> entries;  // a power of two of them
    std::size_t count;
    std::size_t most_entries;
};

// An empty set with room for `expected` keys, that grows to hold at most
// half of `most_entries` (a power of two).
void start_flat_set(flat_hash_set& set, std::size_t expected, std::size_t most_entries);

// The value of `key`, added with `value` when the set lacks it; null when
// it lacks it and is full.
std::uint32_t* add_to_flat_set(flat_hash_set& set, std::uint64_t key, std::uint32_t value);

// The value of `key`, or null.
inline const std::uint32_t* find_in_flat_set(const flat_hash_set& set, std::uint64_t key) {
    std::size_t mask = set.entries.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(key) & mask;; at = (at + 1) & mask) {
        const flat_entry& entry = set.entries[at];
        if (entry.key == key) return &entry.value;
        if (entry.key == 0) return nullptr;
    }
}
