#include "library/name_table.h"

#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/streams.h"

char name_table[MAX_NAMES][NAME_SLOT_SIZE];
std::uint8_t name_length[MAX_NAMES];
name_slot name_count;
std::uint8_t needed[MAX_NAMES];

namespace {

// find_name's index: open addressing over a fixed number of buckets, each
// empty (0) or holding slot + 1, at most MAX_NAMES, which name_slot holds.
// More than twice MAX_NAMES buckets keep the probe sequences short; a power
// of two makes the wrap a mask.
constexpr std::size_t NAME_INDEX_SIZE = 4096;
static_assert(NAME_INDEX_SIZE >= 2 * MAX_NAMES && (NAME_INDEX_SIZE & (NAME_INDEX_SIZE - 1)) == 0);
name_slot name_index[NAME_INDEX_SIZE];
// The index covers slots 0 to indexed_count - 1. The table is emptied by
// setting name_count to 0 (phase 1 does so before it reads a library), so a
// count that differs from this one means the index must be rebuilt.
name_slot indexed_count;

// 32-bit FNV-1a: short names, and every byte counts.
constexpr std::uint32_t FNV_OFFSET_BASIS = 2166136261U;
constexpr std::uint32_t FNV_PRIME = 16777619U;

std::size_t first_bucket(const char* name, std::size_t length) {
    std::uint32_t hash = FNV_OFFSET_BASIS;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= FNV_PRIME;
    }
    return hash & (NAME_INDEX_SIZE - 1);
}

bool slot_holds(name_slot slot, const char* name, std::size_t length) {
    return name_length[slot] == length && std::memcmp(name_table[slot], name, length) == 0;
}

// The bucket that holds this name, or the empty bucket where it belongs.
std::size_t bucket_for(const char* name, std::size_t length) {
    std::size_t bucket = first_bucket(name, length);
    while (name_index[bucket] != 0 && !slot_holds(static_cast<name_slot>(name_index[bucket] - 1), name, length))
        bucket = (bucket + 1) & (NAME_INDEX_SIZE - 1);
    return bucket;
}

// A name stored twice (only add_name's callers can do that) stays indexed
// under its first slot, as a search from slot 0 upwards would find it.
void index_slot(name_slot slot) {
    std::size_t bucket = bucket_for(name_table[slot], name_length[slot]);
    if (name_index[bucket] == 0) name_index[bucket] = static_cast<name_slot>(slot + 1);
}

void sync_index() {
    if (indexed_count == name_count) return;
    std::memset(name_index, 0, sizeof name_index);
    for (name_slot slot = 0; slot < name_count; ++slot) index_slot(slot);
    indexed_count = name_count;
}

}  // namespace

name_slot find_name(const char* name, std::size_t length) {
    sync_index();
    name_slot entry = name_index[bucket_for(name, length)];
    return static_cast<name_slot>(entry - 1);
}

bool add_name(const char* name, std::size_t length) {
    sync_index();
    if (static_cast<std::size_t>(name_count) >= MAX_NAMES || length == 0 || length > NAME_SLOT_SIZE) return false;
    char* slot = name_table[name_count];
    std::memset(slot, 0, NAME_SLOT_SIZE);
    std::memcpy(slot, name, length);
    name_length[name_count] = static_cast<std::uint8_t>(length);
    needed[name_count] = 0;
    index_slot(name_count);
    ++name_count;
    indexed_count = name_count;
    return true;
}

header_outcome index_header(const line_piece& header) {
    header_cursor cursor = start_header_names(header);
    char name[NAME_TOKEN_WIDTH];
    while (std::size_t length = next_header_name(cursor, name)) {
        if (find_name(name, length) >= 0) continue;
        if (static_cast<std::size_t>(name_count) >= MAX_NAMES) return header_outcome::table_full;
        if (trace_enabled) trace_new_name(name, length);
        add_name(name, length);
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

}  // namespace

phase_result index_library(const char* library_name) {
    name_count = 0;
    file_id library = open_stream(library_name, open_mode::read);
    if (library == NO_FILE) {
        report_open_error(library_name);
        return PHASE_FAILED;
    }
    start_reading(library_reader, library);
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(library_reader, piece)) == piece_status::piece) {
        if (!is_header_line(piece)) continue;
        if (index_header(piece) == header_outcome::table_full) {
            close_input(library);
            report_too_many_names(library_name);
            return PHASE_FAILED;
        }
    }
    close_input(library);
    if (status == piece_status::failed) {
        report_read_error(library_name);
        return PHASE_FAILED;
    }
    return PHASE_DONE;
}
