#include "common/flat_hash_set.h"

#include <utility>

#include "common/assertions.h"

namespace {

constexpr std::size_t LEAST_ENTRIES = 16;

std::size_t slot_for(const std::vector<flat_entry>& entries, std::uint64_t key) {
    std::size_t mask = entries.size() - 1;
    std::size_t at = static_cast<std::size_t>(key) & mask;
    while (entries[at].key != 0 && entries[at].key != key) at = (at + 1) & mask;
    return at;
}

void grow(flat_hash_set& set) {
    std::vector<flat_entry> old(set.entries.size() * 2, flat_entry{0, 0});
    old.swap(set.entries);
    for (const flat_entry& entry : old)
        if (entry.key != 0) set.entries[slot_for(set.entries, entry.key)] = entry;
}

}  // namespace

void start_flat_set(flat_hash_set& set, std::size_t expected, std::size_t most_entries) {
    MURV_ASSERT(most_entries >= LEAST_ENTRIES && (most_entries & (most_entries - 1)) == 0);
    std::size_t size = LEAST_ENTRIES;
    while (size < most_entries && size < 2 * expected) size *= 2;
    set.entries.assign(size, flat_entry{0, 0});
    set.count = 0;
    set.most_entries = most_entries;
}

std::uint32_t* add_to_flat_set(flat_hash_set& set, std::uint64_t key, std::uint32_t value) {
    MURV_ASSERT(key != 0);
    std::size_t at = slot_for(set.entries, key);
    if (set.entries[at].key == key) return &set.entries[at].value;
    if (2 * (set.count + 1) > set.entries.size()) {
        if (set.entries.size() >= set.most_entries) return nullptr;
        grow(set);
        at = slot_for(set.entries, key);
    }
    set.entries[at] = flat_entry{key, value};
    ++set.count;
    return &set.entries[at].value;
}
