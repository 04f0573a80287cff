// Helpers shared by the tests: scratch directories, whole-file reads and
// writes, captured standard output, files that fail on demand and programs
// run as child processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/run_io.h"

// A fresh directory under the system's temp folder, removed with its files.
struct scratch_dir {
    std::string path;
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes);
// A sparse file: `hole` zero bytes that take no room on disk, then `tail`.
// Made with the C++ library's own 64-bit offsets, so that it is made
// whatever the build asks of the C library's.
void write_sparse_file(const std::string& path, std::uint64_t hole, const std::string& tail);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Runs `body` with the process's standard output sent to a file and returns
// what it printed.
std::string capture_stdout(const std::function<void()>& body);

// ---- The file seam ---------------------------------------------------------
// A run opens its files through the operations its state holds (run_io's
// `files`); a test gives it these.

// A run's io that opens through `operations`, which must outlive it, and
// prints to standard output.
run_io io_through(const file_operations& operations);

// Files held in memory. A reader delivers `content`, at most `read_chunk`
// bytes a read, and fails every read once `fail_at` bytes have been
// delivered (never, when fail_at is past the content). A writer keeps what
// it accepts in `sink`, fails the write that would take it past `fail_at`
// bytes and, with `fail_close`, its close. Each is open already, and is
// read, written and closed through the memory operations below.
file_id failing_read_stream(const std::string& content, std::size_t fail_at,
                            std::size_t read_chunk = static_cast<std::size_t>(-1));
file_id failing_write_stream(std::string* sink, std::size_t fail_at, bool fail_close);

// A text of lines of every length from 0 to 600 bytes, with zero bytes here
// and there, so that chunks and ranges cut by a reader end inside short
// lines and inside long ones; its last line has no newline.
std::string lines_of_every_length();
// The pieces of a text as the one-piece-at-a-time reader cuts them.
std::vector<std::string> pieces_of_text(const std::string& text);

// The operations on those files, opening with `open`, which hands out such
// files (or NO_FILE); by default every open fails.
using file_opener = file_id (*)(const char* file_name, open_mode mode);
file_operations memory_file_operations(file_opener open = nullptr);
// Memory files opened and not yet closed.
int open_memory_files();

// Fault injection over real files. The logged operations pass every open,
// read, write and close on to the platform's own, record each read, each
// write and the close of a file open for writing, and fail the one whose
// number (from 0) is planned in `fail_at`: a read or a write reports a
// failure, a close reports one after closing the file.
enum class io_kind { read, write, close };
struct io_operation {
    std::string file;
    io_kind kind;
};
struct io_faults {
    std::size_t fail_at = static_cast<std::size_t>(-1);
    // The most bytes one read delivers, so that a file takes many reads and a
    // failure can strike at many points of it.
    std::size_t read_chunk = 4096;
    std::vector<io_operation> log;  // every operation, the failed one included
    bool fired = false;             // the planned operation was reached
    int open_files = 0;             // opened and not yet closed
    // Files open for writing say they are pipes, as a FIFO output would.
    bool output_is_pipe = false;
};
// The operations, logging into `faults`, which must outlive their use.
file_operations logged_file_operations(io_faults& faults);

// Runs a program with arguments, standard input from /dev/null, in `cwd`.
struct run_result {
    int status;          // exit status, or 128 + the signal that ended it
    std::string output;  // everything it wrote to standard output
    std::string errors;  // what it wrote to standard error, when captured
};
run_result run_program(const std::string& program, const std::vector<std::string>& arguments, const std::string& cwd);

// Whose program a test starts: one of this build, which in a cross build
// runs through the emulator the tests run under, or one of the build
// machine's own, which runs as it is.
enum class program_kind { of_this_build, of_build_machine };

// Replaces the calling process, a child of the test, by `program` with
// `arguments`; exits with status 127 when it cannot start.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& arguments,
                               program_kind kind = program_kind::of_this_build);
// Whether this build's programs run under an emulator: a program of the
// build can then be started only through exec_program, not by its path.
bool runs_under_emulator();

// Sanitizers reserve far more address space than the tests' address-space limits allow: a test that
// limits it (run_setup.address_space) is skipped in such a build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = false;
#else
constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = true;
#endif
#else
constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = true;
#endif

// How run_program_with sets the program up.
struct run_setup {
    // Standard output goes to this file, created or emptied, instead of a
    // pipe to the test; `output` then stays empty.
    std::string output_file;
    // Standard error is captured in `errors` instead of left to the test's.
    bool capture_errors = false;
    // The program is killed after this many seconds (0: never), so that a
    // program that waits for ever fails its test instead of blocking it.
    unsigned time_limit = 0;
    program_kind kind = program_kind::of_this_build;
    // Changes to the test's environment: "NAME=VALUE" sets NAME, "NAME"
    // removes it; in this order.
    std::vector<std::string> environment;
    // The program's address space is limited to this many bytes (0: not
    // limited), to see how it runs out of memory.
    std::uint64_t address_space = 0;
    // The program may run on the first this many of the processors the test
    // may use (0: on all of them), as `taskset` would set it: murv shares
    // its scan out among as many threads as it may use processors.
    std::size_t processors = 0;
    // Run in the child last, just before the program starts: to close a
    // standard descriptor or put another file in its place, or to limit the
    // child in a way the members above do not.
    std::function<void()> in_child;
};
run_result run_program_with(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd, const run_setup& setup);
