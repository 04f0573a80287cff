// The fast scan against the straightforward one: for any names and any
// input, both must mark exactly the same names and, with the trace on,
// print exactly the same trace lines.
//
// The fuzz input is split at the first SEPARATOR: the bytes before it are
// the names (every run of non-blanks, cut to the longest name a header
// yields, until the table is full), the bytes after it the input. Names
// that begin with RAW_NAMES are read otherwise: each is a length byte and
// that many bytes of any value (blanks, zero bytes and newlines too, which
// add_name takes though no header yields them). Without a
// separator the same bytes serve as both, so names and input overlap as
// often as not. Three ways must agree: the search per name over every piece,
// the automaton over every piece, and phase 2 itself over the whole input,
// which reads it in large spans and drops names from the automaton as they
// are marked. Each fast way runs with the automaton's dense rows as the
// budget allows, for the root only, and for a few states, so the way deep
// states read a byte is fuzzed too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "common/chars.h"
#include "common/chunk_reader.h"
#include "common/file_access.h"
#include "common/piece_reader.h"
#include "library/name_table.h"
#include "literal_scan.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/scan_input.h"

namespace {

constexpr std::string_view SEPARATOR = "\n@@@@\n";
constexpr std::string_view RAW_NAMES = "\xff\xfe";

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

run_io io_serving_input() {
    run_io io;
    io.files.operations = &input_only;
    return io;
}

void know_raw_names(name_table& table, std::string_view names) {
    std::size_t at = 0;
    while (at < names.size() && static_cast<std::size_t>(table.name_count) < MAX_NAMES) {
        std::size_t length = 1 + static_cast<unsigned char>(names[at++]) % NAME_SLOT_SIZE;
        length = std::min(length, names.size() - at);
        if (length > 0) add_name(table, names.data() + at, length);
        at += length;
    }
}

void know_names(name_table& table, std::string_view names) {
    if (names.substr(0, RAW_NAMES.size()) == RAW_NAMES) {
        know_raw_names(table, names.substr(RAW_NAMES.size()));
        return;
    }
    std::size_t at = 0;
    while (at < names.size() && static_cast<std::size_t>(table.name_count) < MAX_NAMES) {
        while (at < names.size() && is_blank(static_cast<unsigned char>(names[at]))) ++at;
        std::size_t length = 0;
        while (at + length < names.size() && length < NAME_TOKEN_WIDTH &&
               !is_blank(static_cast<unsigned char>(names[at + length])) && names[at + length] != '\0')
            ++length;
        if (length > 0) add_name(table, names.data() + at, length);
        at += length + 1;
    }
}

// What one fuzz input runs on, fresh for each.
// What one fuzz input runs on: a table filled afresh for each, the rest
// kept from one input to the next, as allocating megabytes for each would
// slow the fuzzing down many times.
struct fuzz_run {
    // The input served from memory; messages (the trace lines) to standard
    // output.
    run_io io = io_serving_input();
    name_table table;
    piece_reader reader;
    scan_storage scan;
    automaton_storage automaton = allocate_name_automaton();
    search_storage search = allocate_name_search();
    std::uint8_t by_literal_search[MAX_NAMES];
};

template <typename Mark>
void mark_every_piece(fuzz_run& run, Mark mark) {
    file_id file = open_stream(run.io.files, "input", open_mode::read);
    if (file == NO_FILE) std::abort();
    start_reading(run.reader, file);
    line_piece piece{};
    while (next_piece(run.reader, piece) == piece_status::piece) mark(piece.bytes, piece.text_size);
    close_input(file);
}

// Standard output goes to a file in memory for the whole run (libFuzzer
// reports on standard error), emptied before each traced scan.
int trace_file = -1;

void send_stdout_to_memory() {
    if (trace_file >= 0) return;
    trace_file = ::memfd_create("murv-trace", 0);
    if (trace_file < 0 || ::dup2(trace_file, STDOUT_FILENO) < 0) std::abort();
}

// Clears the flags, runs a scan and returns what it printed.
template <typename Scan>
std::string scan_printing(fuzz_run& run, Scan scan) {
    std::memset(run.table.needed, 0, sizeof run.table.needed);
    (void)std::fflush(stdout);
    if (::ftruncate(trace_file, 0) != 0 || ::lseek(trace_file, 0, SEEK_SET) != 0) std::abort();
    scan();
    (void)std::fflush(stdout);
    std::string printed(static_cast<std::size_t>(::lseek(trace_file, 0, SEEK_CUR)), '\0');
    if (::pread(trace_file, printed.data(), printed.size(), 0) != static_cast<ssize_t>(printed.size())) std::abort();
    return printed;
}

void check_same(const fuzz_run& run, const char* way, std::size_t dense_cap) {
    const name_table& table = run.table;
    for (int slot = 0; slot < table.name_count; ++slot) {
        if (table.needed[slot] != run.by_literal_search[slot]) {
            std::fprintf(stderr,
                         "%s (dense rows capped at %zu) marks slot %d (%.*s) as %d, the search per name as %d\n", way,
                         dense_cap, slot, static_cast<int>(table.name_length[slot]), table.names[slot],
                         table.needed[slot], run.by_literal_search[slot]);
            std::abort();
        }
    }
}

void check_same_trace(const std::string& expected, const std::string& printed, const char* way, std::size_t dense_cap) {
    if (printed == expected) return;
    std::fprintf(stderr, "%s (dense rows capped at %zu) prints\n%s\nthe search per name\n%s\n", way, dense_cap,
                 printed.c_str(), expected.c_str());
    std::abort();
}

void by_piece(fuzz_run& run, bool trace, const automaton_options& options) {
    build_name_automaton(*run.automaton, run.table, options);
    start_search(*run.search, *run.automaton);
    reference_marker marker = marker_for(run.table, trace ? &run.io.messages : nullptr);
    mark_every_piece(run,
                     [&](const char* text, std::size_t size) { scan_text_as_piece(*run.search, text, size, marker); });
}

void by_phase_2(fuzz_run& run, bool trace, const automaton_options& options, const scan_plan& plan = {}) {
    phase_result result = scan_input(run.io, run.table, run.reader, run.scan, "input", trace, options, plan);
    if (result != PHASE_DONE || input_open) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t split = bytes.find(SEPARATOR);
    std::string_view names = split == std::string_view::npos ? bytes : bytes.substr(0, split);
    input_text = split == std::string_view::npos ? bytes : bytes.substr(split + SEPARATOR.size());
    static fuzz_run* const kept = new fuzz_run;
    fuzz_run* run = kept;
    run->table = name_table{};
    know_names(run->table, names);
    send_stdout_to_memory();

    std::string literal_trace = scan_printing(*run, [&run] {
        mark_every_piece(*run, [&run](const char* text, std::size_t length) {
            mark_piece_references_literal(run->table, text, length, &run->io.messages);
        });
    });
    std::memcpy(run->by_literal_search, run->table.needed, sizeof run->by_literal_search);

    for (std::size_t dense_cap : {std::size_t{0}, std::size_t{1}, 2 + size % 5}) {
        automaton_options options;
        options.dense_state_cap = dense_cap;
        // Each way of finding the blocks where no name can end, and none.
        options.filter = dense_cap == 0   ? name_filter::fastest
                         : dense_cap == 1 ? name_filter::none
                                          : name_filter::portable;
        for (bool trace : {true, false}) {
            const std::string& expected = trace ? literal_trace : std::string();
            check_same_trace(expected, scan_printing(*run, [&] { by_piece(*run, trace, options); }),
                             "the automaton per piece", dense_cap);
            check_same(*run, trace ? "the automaton per piece, traced" : "the automaton per piece", dense_cap);
            check_same_trace(expected, scan_printing(*run, [&] { by_phase_2(*run, trace, options); }), "phase 2",
                             dense_cap);
            check_same(*run, trace ? "phase 2, traced" : "phase 2", dense_cap);
            // On 2 to 4 workers, in chunks of a few pieces; traced, on one.
            scan_plan workers{2 + size % 3, CHUNK_BUFFER_MIN_SIZE, 0};
            check_same_trace(expected, scan_printing(*run, [&] { by_phase_2(*run, trace, options, workers); }),
                             "phase 2 on workers", dense_cap);
            check_same(*run, trace ? "phase 2 on workers, traced" : "phase 2 on workers", dense_cap);
        }
    }
    return 0;
}
