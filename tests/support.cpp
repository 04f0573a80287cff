#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "common/file_access.h"
#include "common/piece_reader.h"
#include "program_emulator.h"

scratch_dir::scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "murv-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void write_sparse_file(const std::string& path, std::uint64_t hole, const std::string& tail) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writing past the end leaves a hole up to where the writing begins.
    out.seekp(static_cast<std::streamoff>(hole));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool file_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string capture_stdout(const std::function<void()>& body) {
    std::fflush(stdout);
    char name[] = "/tmp/murv-stdout-XXXXXX";
    int capture = ::mkstemp(name);
    if (capture < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    int saved = ::dup(1);
    ::dup2(capture, 1);
    body();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::string printed;
    ::lseek(capture, 0, SEEK_SET);
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(capture, chunk, sizeof chunk)) > 0) printed.append(chunk, static_cast<std::size_t>(got));
    ::close(capture);
    return printed;
}

namespace {

// ---- Memory files ------------------------------------------------------------

struct memory_file {
    bool in_use;
    bool writing;
    std::string content;  // what a reader delivers
    std::size_t position;
    std::size_t read_chunk;
    std::string* sink;  // where a writer's bytes go
    std::size_t fail_at;
    bool fail_close;
};

// Few files are ever open at once; their handles are far from the
// descriptors that real files get.
constexpr std::size_t MEMORY_FILES = 16;
constexpr std::intptr_t FIRST_MEMORY_HANDLE = 1000000;
memory_file memory_files[MEMORY_FILES];

file_id open_memory_file(memory_file settings) {
    for (std::size_t slot = 0; slot < MEMORY_FILES; ++slot) {
        if (memory_files[slot].in_use) continue;
        memory_files[slot] = std::move(settings);
        memory_files[slot].in_use = true;
        return file_id{FIRST_MEMORY_HANDLE + static_cast<std::intptr_t>(slot)};
    }
    throw std::runtime_error("too many memory files open");
}

memory_file& memory_file_of(file_id file) {
    std::intptr_t slot = file.value - FIRST_MEMORY_HANDLE;
    if (slot < 0 || slot >= static_cast<std::intptr_t>(MEMORY_FILES) || !memory_files[slot].in_use)
        throw std::runtime_error("not an open memory file");
    return memory_files[slot];
}

file_id refuse_open(const char*, open_mode) { return NO_FILE; }

std::ptrdiff_t read_memory(file_id file, char* buffer, std::size_t size) {
    memory_file& state = memory_file_of(file);
    if (state.writing || state.position >= state.fail_at) return -1;
    std::size_t limit = std::min(state.content.size(), state.fail_at);
    std::size_t count = std::min({size, state.read_chunk, limit - std::min(limit, state.position)});
    std::memcpy(buffer, state.content.data() + state.position, count);
    state.position += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t write_memory(file_id file, const char* bytes, std::size_t size) {
    memory_file& state = memory_file_of(file);
    if (!state.writing || state.sink->size() + size > state.fail_at) return -1;
    state.sink->append(bytes, size);
    return static_cast<std::ptrdiff_t>(size);
}

bool close_memory(file_id file) {
    memory_file& state = memory_file_of(file);
    bool closed = !state.fail_close;
    state = memory_file{};
    return closed;
}

bool memory_is_pipe(file_id file) {
    (void)memory_file_of(file);
    return false;
}

// What a memory file keeps to when opened without an opener of the test's.
const file_operations MEMORY_FILE_OPERATIONS{refuse_open, read_memory, write_memory, close_memory, memory_is_pipe};

// ---- Logged real files -------------------------------------------------------

io_faults* logging_into;

struct logged_file {
    std::string name;
    bool writing;
};
std::map<std::intptr_t, logged_file> logged_files;

// Logs the next operation and tells whether it is the one planned to fail.
bool fails_now(const logged_file& file, io_kind kind) {
    io_faults& faults = *logging_into;
    faults.log.push_back({file.name, kind});
    if (faults.log.size() - 1 != faults.fail_at) return false;
    faults.fired = true;
    return true;
}

file_id logged_open(const char* file_name, open_mode mode) {
    file_id file = platform_file_operations.open(file_name, mode);
    if (file == NO_FILE) return NO_FILE;
    logged_files[file.value] = {file_name, mode != open_mode::read};
    ++logging_into->open_files;
    return file;
}

std::ptrdiff_t logged_read(file_id file, char* buffer, std::size_t size) {
    if (fails_now(logged_files.at(file.value), io_kind::read)) return -1;
    return platform_file_operations.read(file, buffer, std::min(size, logging_into->read_chunk));
}

std::ptrdiff_t logged_write(file_id file, const char* bytes, std::size_t size) {
    if (fails_now(logged_files.at(file.value), io_kind::write)) return -1;
    return platform_file_operations.write(file, bytes, size);
}

bool logged_close(file_id file) {
    logged_file closing = logged_files.at(file.value);
    logged_files.erase(file.value);
    // Closing a file that was only read loses nothing, so only the output's
    // close is an operation that can fail.
    bool fail = closing.writing && fails_now(closing, io_kind::close);
    bool closed = platform_file_operations.close(file);
    --logging_into->open_files;
    return closed && !fail;
}

bool logged_is_pipe(file_id file) {
    return (logged_files.at(file.value).writing && logging_into->output_is_pipe) ||
           platform_file_operations.is_pipe(file);
}

}  // namespace

file_id failing_read_stream(const std::string& content, std::size_t fail_at, std::size_t read_chunk) {
    return opened_through(MEMORY_FILE_OPERATIONS,
                          open_memory_file({false, false, content, 0, read_chunk, nullptr, fail_at, false}));
}

file_id failing_write_stream(std::string* sink, std::size_t fail_at, bool fail_close) {
    return opened_through(MEMORY_FILE_OPERATIONS, open_memory_file({false, true, {}, 0, 0, sink, fail_at, fail_close}));
}

std::string lines_of_every_length() {
    std::string text;
    for (std::size_t length = 0; length <= 600; length += 7) {
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>(i % 97 == 5 ? '\0' : 'a' + (i + length) % 26);
        text += '\n';
    }
    return text + "last line without a newline";
}

std::vector<std::string> pieces_of_text(const std::string& text) {
    static piece_reader reader;
    file_id file = failing_read_stream(text, text.size() + 1);
    start_reading(reader, file);
    std::vector<std::string> pieces;
    line_piece piece{};
    while (next_piece(reader, piece) == piece_status::piece) pieces.emplace_back(piece.bytes, piece.size);
    close_input(file);
    return pieces;
}

file_operations memory_file_operations(file_opener open) {
    file_operations operations = MEMORY_FILE_OPERATIONS;
    if (open != nullptr) operations.open = open;
    return operations;
}

run_io io_through(const file_operations& operations) {
    run_io io;
    io.files.operations = &operations;
    return io;
}

int open_memory_files() {
    int open = 0;
    for (const memory_file& file : memory_files) open += file.in_use ? 1 : 0;
    return open;
}

file_operations logged_file_operations(io_faults& faults) {
    logging_into = &faults;
    return {logged_open, logged_read, logged_write, logged_close, logged_is_pipe};
}

namespace {

// Reads both pipes (either may be -1) to their ends, whatever order the
// program writes them in.
void read_until_closed(int output_pipe, std::string& output, int error_pipe, std::string& errors) {
    pollfd ends[2] = {{output_pipe, POLLIN, 0}, {error_pipe, POLLIN, 0}};
    std::string* into[2] = {&output, &errors};
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        if (::poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) continue;
            char chunk[4096];
            ssize_t got = ::read(ends[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                into[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                ::close(ends[i].fd);
                ends[i].fd = -1;
            }
        }
    }
}

// Narrows the calling process's processors to the first `count` of those
// it may use now (all of them, when it may use fewer), as `taskset` does.
bool keep_first_processors(std::size_t count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    std::size_t taken = 0;
    for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE} && taken < count; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &kept);
        ++taken;
    }
    return ::sched_setaffinity(0, sizeof kept, &kept) == 0;
}

[[noreturn]] void run_child(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd, const run_setup& setup, const int (&output_pipe)[2],
                            const int (&error_pipe)[2]) {
    if (setup.output_file.empty()) {
        ::dup2(output_pipe[1], 1);
    } else {
        int output = ::open(setup.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output < 0) ::_exit(126);
        ::dup2(output, 1);
        ::close(output);
    }
    if (setup.capture_errors) ::dup2(error_pipe[1], 2);
    for (int end : {output_pipe[0], output_pipe[1], error_pipe[0], error_pipe[1]})
        if (end >= 0) ::close(end);
    int null_input = ::open("/dev/null", O_RDONLY);
    ::dup2(null_input, 0);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    for (const std::string& change : setup.environment) {
        std::size_t equals = change.find('=');
        int changed = equals == std::string::npos
                          ? ::unsetenv(change.c_str())
                          : ::setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
        if (changed != 0) ::_exit(125);
    }
    if (setup.address_space > 0) {
        rlimit limit{static_cast<rlim_t>(setup.address_space), static_cast<rlim_t>(setup.address_space)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    if (setup.processors > 0 && !keep_first_processors(setup.processors)) ::_exit(125);
    if (setup.time_limit > 0) {
        // The alarm outlives the exec; its default action ends the program.
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(setup.time_limit);
    }
    if (setup.in_child) setup.in_child();
    exec_program(program, arguments, setup.kind);
}

}  // namespace

bool runs_under_emulator() { return PROGRAM_EMULATOR[0] != nullptr; }

void exec_program(const std::string& program, const std::vector<std::string>& arguments, program_kind kind) {
    std::vector<char*> argv;
    if (kind == program_kind::of_this_build)
        for (const char* const* word = PROGRAM_EMULATOR; *word != nullptr; ++word)
            argv.push_back(const_cast<char*>(*word));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

run_result run_program(const std::string& program, const std::vector<std::string>& arguments, const std::string& cwd) {
    return run_program_with(program, arguments, cwd, run_setup{});
}

run_result run_program_with(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd, const run_setup& setup) {
    int output_pipe[2] = {-1, -1};
    int error_pipe[2] = {-1, -1};
    if (setup.output_file.empty() && ::pipe(output_pipe) != 0) throw std::runtime_error("pipe failed");
    if (setup.capture_errors && ::pipe(error_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) run_child(program, arguments, cwd, setup, output_pipe, error_pipe);
    for (int end : {output_pipe[1], error_pipe[1]})
        if (end >= 0) ::close(end);
    run_result result{-1, {}, {}};
    read_until_closed(output_pipe[0], result.output, error_pipe[0], result.errors);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}
