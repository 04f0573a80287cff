#include "library/name_table.h"

#include <cstring>

#include "common/assertions.h"
#include "common/messages.h"
#include "common/phase_reading.h"
#include "library/name_hash.h"

namespace {

// A name longer than a header name is in no slot; it has no bucket of its
// own and is looked for from bucket 0.
std::size_t first_bucket(const name_table& table, const char* name, std::size_t length) {
    return length <= NAME_TOKEN_WIDTH ? hash_name(table.key, name, length, NAME_INDEX_BITS) : 0;
}

bool slot_holds(const name_table& table, name_slot slot, const char* name, std::size_t length) {
    MURV_ASSERT(slot >= 0 && slot < table.name_count);
    return table.name_length[slot] == length && std::memcmp(table.names[slot], name, length) == 0;
}

// The bucket that holds this name, or the empty bucket where it belongs.
// `probes` counts the buckets looked at, for probes_to_find; find_name and
// add_name count nothing.
struct no_count {
    void operator++() const {}
};

template <typename count_type>
std::size_t bucket_for(const name_table& table, const char* name, std::size_t length, count_type& probes) {
    std::size_t bucket = first_bucket(table, name, length);
    ++probes;
    while (table.name_index[bucket] != 0 &&
           !slot_holds(table, static_cast<name_slot>(table.name_index[bucket] - 1), name, length)) {
        bucket = (bucket + 1) & (NAME_INDEX_SIZE - 1);
        ++probes;
    }
    return bucket;
}

std::size_t bucket_for(const name_table& table, const char* name, std::size_t length) {
    no_count uncounted;
    return bucket_for(table, name, length, uncounted);
}

}  // namespace

// What the slots held before is never read again: only the count and the
// index need clearing.
void empty_name_table(name_table& table) {
    table.name_count = 0;
    std::memset(table.name_index, 0, sizeof table.name_index);
}

name_slot find_name(const name_table& table, const char* name, std::size_t length) {
    name_slot entry = table.name_index[bucket_for(table, name, length)];
    return static_cast<name_slot>(entry - 1);
}

std::size_t probes_to_find(const name_table& table, const char* name, std::size_t length) {
    std::size_t probes = 0;
    (void)bucket_for(table, name, length, probes);
    return probes;
}

name_added add_name(name_table& table, const char* name, std::size_t length) {
    if (length == 0 || length > NAME_SLOT_SIZE) return name_added::refused;
    // An empty table has an empty index, so its key can change freely: each
    // table that is filled gets a key of its own.
    if (table.name_count == 0) table.key = unpredictable_name_hash_key();
    std::size_t bucket = bucket_for(table, name, length);
    if (table.name_index[bucket] != 0) return name_added::known;
    if (static_cast<std::size_t>(table.name_count) >= MAX_NAMES) return name_added::refused;
    name_slot slot = table.name_count;
    std::memset(table.names[slot], 0, NAME_SLOT_SIZE);
    std::memcpy(table.names[slot], name, length);
    table.name_length[slot] = static_cast<std::uint8_t>(length);
    table.needed[slot] = 0;
    ++table.name_count;
    table.name_index[bucket] = static_cast<name_slot>(slot + 1);
    return name_added::added;
}

header_outcome index_header(name_table& table, const line_piece& header, const message_sink* trace_to) {
    header_cursor cursor = start_header_names(header);
    header_name name;
    while (std::size_t length = next_header_name(cursor, name)) {
        // Header names have 1 to NAME_TOKEN_WIDTH bytes, which a slot holds,
        // so only a full table refuses one.
        name_added outcome = add_name(table, name.bytes, length);
        if (outcome == name_added::refused) return header_outcome::table_full;
        if (outcome == name_added::added && trace_to != nullptr) trace_new_name(*trace_to, name.bytes, length);
    }
    return header_outcome::indexed;
}

int first_needed_header_name(const name_table& table, const line_piece& header) {
    header_cursor cursor = start_header_names(header);
    header_name name;
    while (std::size_t length = next_header_name(cursor, name)) {
        int slot = find_name(table, name.bytes, length);
        if (slot >= 0 && table.needed[slot]) return slot;
    }
    return -1;
}

phase_result index_library(const run_io& io, name_table& table, piece_reader& reader, const char* library_name,
                           bool trace) {
    empty_name_table(table);
    const message_sink* trace_to = trace ? &io.messages : nullptr;
    return read_for_phase(io, library_name, reader, [&](piece_reader& library) {
        line_piece piece{};
        piece_status status;
        while ((status = next_piece(library, piece)) == piece_status::piece) {
            if (!is_header_line(piece)) continue;
            if (index_header(table, piece, trace_to) == header_outcome::table_full) {
                report_too_many_names(io.messages, library_name);
                return reading_outcome::stopped;
            }
        }
        return status == piece_status::failed ? reading_outcome::read_failed : reading_outcome::whole_file;
    });
}
