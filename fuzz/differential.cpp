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

// The input as a stream over memory, for both the piece reader and phase 2.
std::FILE* open_input_text() {
    if (input_text.empty()) return std::tmpfile();
    return ::fmemopen(const_cast<char*>(input_text.data()), input_text.size(), "r");
}

std::FILE* open_input_only(const char*, open_mode mode) {
    return mode == open_mode::read ? open_input_text() : nullptr;
}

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
    std::FILE* stream = open_input_text();
    if (stream == nullptr) std::abort();
    start_reading(reader, stream);
    line_piece piece{};
    while (next_piece(reader, piece) == piece_status::piece) mark(piece.bytes, piece.text_size);
    (void)std::fclose(stream);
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
    set_stream_opener(open_input_only);
    phase_result result = scan_input("input");
    set_stream_opener(nullptr);
    if (result != PHASE_DONE) std::abort();
    check_same(by_literal_search, "phase 2");
    return 0;
}
