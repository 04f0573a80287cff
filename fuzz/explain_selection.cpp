// murv-explain against murv, both run in memory on an arbitrary library and
// input: the blocks murv-explain reports as selected must be exactly the
// blocks murv copies (see explain_selection_check.h).
//
// The fuzz input is split as for whole_run: at the first SEPARATOR, the
// library up to and including the separator's first newline, the input
// after it; without a separator the same bytes serve as both.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/streams.h"
#include "driver/run_merge.h"
#include "explain_selection_check.h"

namespace {

constexpr std::string_view SEPARATOR = "\n@@@@\n";

// Paths that exist nowhere, so nothing on disk is touched.
constexpr const char* LIBRARY_NAME = "/nonexistent-murv-fuzz/lib.murv";
constexpr const char* INPUT_NAME = "/nonexistent-murv-fuzz/prog.in";
constexpr const char* OUTPUT_NAME = "/nonexistent-murv-fuzz/prog.out";

struct memory_file {
    std::string_view bytes;
    std::size_t at;
};

memory_file library_file;
memory_file input_file;
std::string output_file;

ssize_t read_memory(void* cookie, char* buffer, std::size_t size) {
    auto* file = static_cast<memory_file*>(cookie);
    std::size_t count = std::min(size, file->bytes.size() - file->at);
    std::memcpy(buffer, file->bytes.data() + file->at, count);
    file->at += count;
    return static_cast<ssize_t>(count);
}

ssize_t write_memory(void*, const char* buffer, std::size_t size) {
    output_file.append(buffer, size);
    return static_cast<ssize_t>(size);
}

std::FILE* open_in_memory(const char* file_name, open_mode mode) {
    cookie_io_functions_t functions{};
    if (mode != open_mode::read) {
        explain_check::check(std::strcmp(file_name, OUTPUT_NAME) == 0, "only the output is written");
        if (mode == open_mode::create) output_file.clear();
        functions.write = write_memory;
        return ::fopencookie(nullptr, "w", functions);
    }
    memory_file* file = std::strcmp(file_name, LIBRARY_NAME) == 0 ? &library_file
                        : std::strcmp(file_name, INPUT_NAME) == 0 ? &input_file
                                                                  : nullptr;
    explain_check::check(file != nullptr, "only the library and the input are read");
    file->at = 0;
    functions.read = read_memory;
    return ::fopencookie(file, "r", functions);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // murv's banner and "Success." would drown the fuzzer's own report.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) explain_check::broken("stdout goes to /dev/null");
    set_stream_opener(open_in_memory);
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
    library_file = memory_file{library, 0};
    input_file = memory_file{input, 0};
    output_file.clear();
    const char* arguments[] = {"murv", LIBRARY_NAME, INPUT_NAME, OUTPUT_NAME};
    int status = run_merge(4, arguments);
    explain_check::check_explained_selection(LIBRARY_NAME, INPUT_NAME, library, input, status, output_file);
    return 0;
}
