#include "library/name_table.h"

#include <cstring>

#include "common/assertions.h"
#include "common/messages.h"
#include "common/phase_reading.h"
#include "common/piece_reader.h"
#include "library/name_hash.h"

namespace {

// find_name's index: open addressing over a fixed number of buckets, each
// empty (0) or holding slot + 1, at most MAX_NAMES, which name_slot holds.
// More than twice MAX_NAMES buckets keep the probe sequences short; a power
// of two makes the wrap a mask. The keyed hash (name_hash.h) keeps them
// short whatever the names.
constexpr unsigned NAME_INDEX_BITS = 12;
constexpr std::size_t NAME_INDEX_SIZE = std::size_t{1} << NAME_INDEX_BITS;
static_assert(NAME_INDEX_SIZE >= 2 * MAX_NAMES);

// The whole table, its index with it: slots 0 to name_count - 1 hold names,
// and the index holds exactly those slots.
struct table_of_names {
    char name_table[MAX_NAMES][NAME_SLOT_SIZE];
    std::uint8_t name_length[MAX_NAMES];
    name_slot name_count;
    std::uint8_t needed[MAX_NAMES];
    name_slot name_index[NAME_INDEX_SIZE];
    name_hash_key key;  // drawn anew whenever the table is emptied
};
table_of_names table;

// A name longer than a header name is in no slot; it has no bucket of its
// own and is looked for in bucket 0.
std::size_t first_bucket(const char* name, std::size_t length) {
    return length <= NAME_TOKEN_WIDTH ? hash_name(table.key, name, length, NAME_INDEX_BITS) : 0;
}

bool slot_holds(name_slot slot, const char* name, std::size_t length) {
    MURV_ASSERT(slot >= 0 && slot < table.name_count);
    return table.name_length[slot] == length && std::memcmp(table.name_table[slot], name, length) == 0;
}

// The bucket that holds this name, or the empty bucket where it belongs.
// `probes` counts the buckets looked at, for the test of probes_to_find;
// find_name and add_name count nothing.
struct no_count {
    void operator++() const {}
};

template <typename Count>
std::size_t bucket_for(const char* name, std::size_t length, Count& probes) {
    std::size_t bucket = first_bucket(name, length);
    ++probes;
    while (table.name_index[bucket] != 0 &&
           !slot_holds(static_cast<name_slot>(table.name_index[bucket] - 1), name, length)) {
        bucket = (bucket + 1) & (NAME_INDEX_SIZE - 1);
        ++probes;
    }
    return bucket;
}

std::size_t bucket_for(const char* name, std::size_t length) {
    no_count uncounted;
    return bucket_for(name, length, uncounted);
}

}  // namespace

const char (&name_table)[MAX_NAMES][NAME_SLOT_SIZE] = table.name_table;
const std::uint8_t (&name_length)[MAX_NAMES] = table.name_length;
const name_slot& name_count = table.name_count;
std::uint8_t (&needed)[MAX_NAMES] = table.needed;

void clear_name_table() {
    std::memset(&table, 0, sizeof table);
    table.key = unpredictable_name_hash_key();
}

name_slot find_name(const char* name, std::size_t length) {
    name_slot entry = table.name_index[bucket_for(name, length)];
    return static_cast<name_slot>(entry - 1);
}

std::size_t probes_to_find(const char* name, std::size_t length) {
    std::size_t probes = 0;
    (void)bucket_for(name, length, probes);
    return probes;
}

bool add_name(const char* name, std::size_t length) {
    if (static_cast<std::size_t>(table.name_count) >= MAX_NAMES || length == 0 || length > NAME_SLOT_SIZE) return false;
    name_slot slot = table.name_count;
    std::memset(table.name_table[slot], 0, NAME_SLOT_SIZE);
    std::memcpy(table.name_table[slot], name, length);
    table.name_length[slot] = static_cast<std::uint8_t>(length);
    table.needed[slot] = 0;
    ++table.name_count;
    // A name stored twice (only add_name's callers can do that) stays
    // indexed under its first slot, as a search from slot 0 upwards would
    // find it.
    std::size_t bucket = bucket_for(name, length);
    if (table.name_index[bucket] == 0) table.name_index[bucket] = static_cast<name_slot>(slot + 1);
    return true;
}

header_outcome index_header(const line_piece& header) {
    header_cursor cursor = start_header_names(header);
    char name[NAME_TOKEN_WIDTH];
    while (std::size_t length = next_header_name(cursor, name)) {
        if (find_name(name, length) >= 0) continue;
        // Header names have 1 to NAME_TOKEN_WIDTH bytes, which a slot holds,
        // so only a full table refuses one.
        if (!add_name(name, length)) return header_outcome::table_full;
        if (trace_enabled) trace_new_name(name, length);
    }
    return header_outcome::indexed;
}

int first_needed_header_name(const line_piece& header) {
    header_cursor cursor = start_header_names(header);
    char name[NAME_TOKEN_WIDTH];
    while (std::size_t length = next_header_name(cursor, name)) {
        int slot = find_name(name, length);
        if (slot >= 0 && needed[slot]) return slot;
    }
    return -1;
}

namespace {

piece_reader library_reader;

reading_outcome index_headers(piece_reader& reader, const char* library_name) {
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(reader, piece)) == piece_status::piece) {
        if (!is_header_line(piece)) continue;
        if (index_header(piece) == header_outcome::table_full) {
            report_too_many_names(library_name);
            return reading_outcome::stopped;
        }
    }
    return status == piece_status::failed ? reading_outcome::read_failed : reading_outcome::whole_file;
}

}  // namespace

phase_result index_library(const char* library_name) {
    clear_name_table();
    return read_for_phase(library_name, library_reader, index_headers);
}
