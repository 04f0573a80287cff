// The fast scan against the straightforward one: for any names and any
// input, both must mark exactly the same names.
//
// The fuzz input is split at the first SEPARATOR: the bytes before it are
// the names (every run of non-blanks, cut to the longest name a header
// yields, until the table is full), the bytes after it the input. Without a
// separator the same bytes serve as both, so names and input overlap as
// often as not. Three ways must agree: the search per name over every piece,
// the automaton over every piece, and phase 2 itself over the whole input,
// which reads it in large spans and drops names from the automaton as they
// are marked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/chars.h"
#include "common/streams.h"
#include "library/name_table.h"
#include "scan/scan_input.h"

namespace {

constexpr std::string_view SEPARATOR = "\n@@@@\n";

std::string_view input_text;

// The input as a file in memory, for both the piece reader and phase 2,
// under a handle far from the descriptors that real files get.
constexpr file_id INPUT_FILE{1000001};
std::size_t input_at;
bool input_open;

file_id open_input_only(const char*, open_mode mode) {
    if (mode != open_mode::read || input_open) return NO_FILE;
    input_at = 0;
    input_open = true;
    return INPUT_FILE;
}

std::ptrdiff_t read_input(file_id file, char* buffer, std::size_t size) {
    if (file != INPUT_FILE || !input_open) std::abort();
    std::size_t count = std::min(size, input_text.size() - input_at);
    std::memcpy(buffer, input_text.data() + input_at, count);
    input_at += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t write_nothing(file_id, const char*, std::size_t) { std::abort(); }

bool close_input_file(file_id file) {
    if (file != INPUT_FILE || !input_open) std::abort();
    input_open = false;
    return true;
}

bool never_a_pipe(file_id) { return false; }

const file_operations input_only{open_input_only, read_input, write_nothing, close_input_file, never_a_pipe};

void know_names(std::string_view names) {
    name_count = 0;
    std::size_t at = 0;
    while (at < names.size() && static_cast<std::size_t>(name_count) < MAX_NAMES) {
        while (at < names.size() && is_blank(static_cast<unsigned char>(names[at]))) ++at;
        std::size_t length = 0;
        while (at + length < names.size() && length < NAME_TOKEN_WIDTH &&
               !is_blank(static_cast<unsigned char>(names[at + length])) && names[at + length] != '\0')
            ++length;
        if (length > 0 && find_name(names.data() + at, length) < 0) add_name(names.data() + at, length);
        at += length + 1;
    }
}

void clear_needed() { std::memset(needed, 0, sizeof needed); }

piece_reader reader;

void mark_every_piece(void (*mark)(const char*, std::size_t)) {
    file_id file = open_stream("input", open_mode::read);
    if (file == NO_FILE) std::abort();
    start_reading(reader, file);
    line_piece piece{};
    while (next_piece(reader, piece) == piece_status::piece) mark(piece.bytes, piece.text_size);
    close_input(file);
}

void check_same(const std::uint8_t (&expected)[MAX_NAMES], const char* way) {
    for (int slot = 0; slot < name_count; ++slot) {
        if (needed[slot] != expected[slot]) {
            std::fprintf(stderr, "%s marks slot %d (%.*s) as %d, the search per name as %d\n", way, slot,
                         static_cast<int>(name_length[slot]), name_table[slot], needed[slot], expected[slot]);
            std::abort();
        }
    }
}

std::uint8_t by_literal_search[MAX_NAMES];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_file_operations(&input_only);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t split = bytes.find(SEPARATOR);
    std::string_view names = split == std::string_view::npos ? bytes : bytes.substr(0, split);
    input_text = split == std::string_view::npos ? bytes : bytes.substr(split + SEPARATOR.size());
    know_names(names);

    clear_needed();
    mark_every_piece(mark_piece_references_literal);
    std::memcpy(by_literal_search, needed, sizeof by_literal_search);

    clear_needed();
    prepare_scan();
    mark_every_piece(mark_piece_references);
    check_same(by_literal_search, "the automaton per piece");

    clear_needed();
    phase_result result = scan_input("input");
    if (result != PHASE_DONE || input_open) std::abort();
    check_same(by_literal_search, "phase 2");
    return 0;
}
