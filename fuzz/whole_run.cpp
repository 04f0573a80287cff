// The whole run, run_merge with its four phases, over an arbitrary library
// and input held in memory.
//
// The fuzz input is split at the first SEPARATOR: the library is everything
// up to and including the separator's first newline, the input everything
// after it. Without a separator the same bytes serve as library and input,
// so the input names the library's names as often as not.
//
// Whatever the bytes, murv must not crash, hang or leak, every file it
// opens is closed, and the output has its layout exactly:
//   block part, "\n", the input's pieces each cut at its first zero byte, "\n"
// where the block part is the bodies of the blocks whose header lists a
// needed name, each body piece cut at its first zero byte, in library order.
// Hence the block part holds no line that begins with '%', and every needed
// name occurs in the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/chunk_reader.h"
#include "common/pieces.h"
#include "driver/run_merge.h"
#include "explain_selection_check.h"
#include "library/library_format.h"
#include "library/name_table.h"

namespace {

constexpr std::string_view SEPARATOR = "\n@@@@\n";

// Paths that exist nowhere, so the check for an output that is the library
// or the input finds no file on disk and the run goes on in memory.
constexpr const char* LIBRARY_NAME = "/nonexistent-murv-fuzz/lib.murv";
constexpr const char* INPUT_NAME = "/nonexistent-murv-fuzz/prog.in";
constexpr const char* OUTPUT_NAME = "/nonexistent-murv-fuzz/prog.out";

[[noreturn]] void broken(const char* rule) {
    std::fprintf(stderr, "the run broke its rule: %s\n", rule);
    std::abort();
}

void check(bool holds, const char* rule) {
    if (!holds) broken(rule);
}

// ---- The files, in memory ------------------------------------------------

// The library, the input and the output each have a handle of their own,
// far from the descriptors that real files get.
constexpr file_id LIBRARY_FILE{1000001};
constexpr file_id INPUT_FILE{1000002};
constexpr file_id OUTPUT_FILE{1000003};
// murv-explain may read a file a second time while its first reading is
// still open (its lexer reads ahead of the scan); murv never does.
constexpr file_id LIBRARY_AGAIN{1000011};
constexpr file_id INPUT_AGAIN{1000012};

struct memory_file {
    std::string_view bytes;
    std::size_t at;
    bool open;
};

memory_file library_file;
memory_file input_file;
memory_file library_again;
memory_file input_again;
bool second_readings_allowed;
std::string output_file;
bool output_open;
bool output_opened;

memory_file* source_of(file_id file) {
    if (file == LIBRARY_FILE) return &library_file;
    if (file == INPUT_FILE) return &input_file;
    if (file == LIBRARY_AGAIN) return &library_again;
    if (file == INPUT_AGAIN) return &input_again;
    return nullptr;
}

file_id open_in_memory(const char* file_name, open_mode mode) {
    if (mode == open_mode::read) {
        file_id file = NO_FILE;
        if (std::strcmp(file_name, LIBRARY_NAME) == 0) file = LIBRARY_FILE;
        if (std::strcmp(file_name, INPUT_NAME) == 0) file = INPUT_FILE;
        check(file != NO_FILE, "only the library and the input are read");
        memory_file* source = source_of(file);
        if (source->open && second_readings_allowed) {
            file = file == LIBRARY_FILE ? LIBRARY_AGAIN : INPUT_AGAIN;
            source = source_of(file);
            source->bytes = (file == LIBRARY_AGAIN ? library_file : input_file).bytes;
        }
        check(!source->open, "a file is not opened twice at once");
        source->at = 0;
        source->open = true;
        return file;
    }
    check(std::strcmp(file_name, OUTPUT_NAME) == 0, "only the output is written");
    check(!output_open, "the output is not opened twice at once");
    // Appending goes on after what is there; creating starts afresh.
    if (mode == open_mode::create) output_file.clear();
    output_open = true;
    output_opened = true;
    return OUTPUT_FILE;
}

std::ptrdiff_t read_memory(file_id file, char* buffer, std::size_t size) {
    memory_file* source = source_of(file);
    check(source != nullptr && source->open, "only an open library or input is read");
    std::size_t left = source->bytes.size() - source->at;
    std::size_t count = size < left ? size : left;
    std::memcpy(buffer, source->bytes.data() + source->at, count);
    source->at += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t write_memory(file_id file, const char* bytes, std::size_t size) {
    check(file == OUTPUT_FILE && output_open, "only the open output is written");
    output_file.append(bytes, size);
    return static_cast<std::ptrdiff_t>(size);
}

bool close_memory(file_id file) {
    memory_file* source = source_of(file);
    bool* open = source != nullptr ? &source->open : file == OUTPUT_FILE ? &output_open : nullptr;
    check(open != nullptr && *open, "only an open file is closed");
    *open = false;
    return true;
}

bool memory_is_pipe(file_id) { return false; }

const file_operations memory_files{open_in_memory, read_memory, write_memory, close_memory, memory_is_pipe};

// ---- What the output must be, worked out on its own ------------------------

// The same cut into pieces that murv-explain's check works out on its own.
using explain_check::pieces_of;
using explain_check::text_of;

bool is_header(std::string_view piece) { return !piece.empty() && piece[0] == '%'; }

bool lists_needed_name(const name_table& table, std::string_view header) {
    line_piece piece{header.data(), header.size(), text_of(header).size()};
    header_cursor cursor = start_header_names(piece);
    header_name name;
    while (std::size_t length = next_header_name(cursor, name)) {
        int slot = find_name(table, name.bytes, length);
        if (slot >= 0 && table.needed[slot] != 0) return true;
    }
    return false;
}

std::string expected_block_part(const name_table& table, std::string_view library) {
    std::string blocks;
    bool selecting = false;
    for (std::string_view piece : pieces_of(library)) {
        if (is_header(piece))
            selecting = lists_needed_name(table, piece);
        else if (selecting)
            blocks += text_of(piece);
    }
    return blocks;
}

std::string expected_input_part(std::string_view input) {
    std::string copied;
    for (std::string_view piece : pieces_of(input)) copied += text_of(piece);
    return copied;
}

void check_table(const name_table& table, std::string_view input) {
    check(table.name_count >= 0 && static_cast<std::size_t>(table.name_count) <= MAX_NAMES,
          "the table holds 0 to MAX_NAMES names");
    std::vector<std::string_view> input_texts;
    for (std::string_view piece : pieces_of(input)) input_texts.push_back(text_of(piece));
    for (int slot = 0; slot < table.name_count; ++slot) {
        std::string_view name(table.names[slot], table.name_length[slot]);
        check(!name.empty() && name.size() <= NAME_TOKEN_WIDTH, "a stored name has 1 to NAME_TOKEN_WIDTH bytes");
        check(find_name(table, name.data(), name.size()) == slot, "a name is stored once and found in its own slot");
        if (table.needed[slot] == 0) continue;
        bool occurs = false;
        for (std::string_view text : input_texts) occurs = occurs || text.find(name) != std::string_view::npos;
        check(occurs, "a needed name occurs in a piece of the input");
    }
}

void check_output(const name_table& table, std::string_view library, std::string_view input) {
    std::string blocks = expected_block_part(table, library);
    check(output_file == blocks + "\n" + expected_input_part(input) + "\n",
          "the output is the selected bodies, a newline, the input and a newline");
    check(blocks.empty() || blocks[0] != '%', "the block part does not begin with a header line");
    check(blocks.find("\n%") == std::string::npos, "no line of the block part is a header line");
}

void explain_selection_is_murvs(const file_access& files, std::string_view library, std::string_view input,
                                int status) {
    second_readings_allowed = true;
    explain_check::check_explained_selection(files, LIBRARY_NAME, INPUT_NAME, library, input, status, output_file);
    second_readings_allowed = false;
    check(!library_again.open && !input_again.open, "every file murv-explain opened is closed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The banner and "Success." would drown the fuzzer's own report.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) broken("standard output can be sent to /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t split = bytes.find(SEPARATOR);
    std::string_view library = bytes;
    std::string_view input = bytes;
    if (split != std::string_view::npos) {
        library = bytes.substr(0, split + 1);
        input = bytes.substr(split + SEPARATOR.size());
    }
    library_file = memory_file{library, 0, false};
    input_file = memory_file{input, 0, false};
    library_again = memory_file{library, 0, false};
    input_again = memory_file{input, 0, false};
    second_readings_allowed = false;
    output_file.clear();
    output_open = false;
    output_opened = false;

    const char* arguments[] = {"murv", LIBRARY_NAME, INPUT_NAME, OUTPUT_NAME};
    // One state for every run, as the phases start what they use afresh:
    // allocating its megabytes for each input would slow the fuzzing down
    // many times.
    static merge_state* const run = new merge_state;
    run->io.files.operations = &memory_files;
    // Phase 2 on 1 to 4 workers, in chunks of a few pieces.
    run->plan = scan_plan{1 + size % 4, CHUNK_BUFFER_MIN_SIZE, 0};
    int status = run_merge_on(*run, 4, arguments);

    check(!library_file.open && !input_file.open && !output_open, "every file the run opened is closed");
    check(status == 0 || status == 1, "the exit status is 0 or 1");
    if (status != 0) {
        // In memory nothing can fail to open, read or write: only a library
        // with more distinct names than the table holds stops the run.
        check(static_cast<std::size_t>(run->table.name_count) == MAX_NAMES,
              "a run in memory fails only on a full table");
        check(!output_opened, "a library with too many names leaves the output alone");
        explain_selection_is_murvs(run->io.files, library, input, status);
        return 0;
    }
    check_table(run->table, input);
    check_output(run->table, library, input);
    // murv-explain must report exactly the blocks murv copied.
    explain_selection_is_murvs(run->io.files, library, input, status);
    return 0;
}
