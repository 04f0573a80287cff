// Helpers shared by the tests: scratch directories, whole-file reads and
// writes, captured standard output and streams that fail on demand.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Runs `body` with the process's standard output sent to a file and returns
// what it printed.
std::string capture_stdout(const std::function<void()>& body);

// A stream over `content` whose reads fail once `fail_at` bytes have been
// delivered (never, when fail_at is past the content).
std::FILE* failing_read_stream(const std::string& content, std::size_t fail_at);

// A write stream that keeps what it accepts in `sink` and fails the write
// that would take it past `fail_at` bytes; with `fail_close`, closing fails.
std::FILE* failing_write_stream(std::string* sink, std::size_t fail_at, bool fail_close);

// Fault injection over real files. A logged stream passes every read, write
// and close on to an open file, records each read, each write and the close
// of a file open for writing, and fails the one whose number (from 0) is
// planned in `fail_at`: a read with EIO, a write with ENOSPC, a close with
// EIO (the file itself is still closed).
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
    int open_streams = 0;           // opened and not yet closed
};
// Wraps `file`, open for reading or for writing, under the name `file_name`.
std::FILE* logged_stream(std::FILE* file, const std::string& file_name, bool writing, io_faults& faults);

// Runs a program with arguments, standard input from /dev/null, in `cwd`.
struct run_result {
    int status;          // exit status, or -1 when it did not exit normally
    std::string output;  // everything it wrote to standard output
};
run_result run_program(const std::string& program, const std::vector<std::string>& arguments, const std::string& cwd);
