#include "support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

struct read_cookie {
    std::string content;
    std::size_t position;
    std::size_t fail_at;
};

ssize_t cookie_read(void* cookie, char* buffer, std::size_t size) {
    auto* state = static_cast<read_cookie*>(cookie);
    if (state->position >= state->fail_at) {
        errno = EIO;
        return -1;
    }
    std::size_t limit = std::min(state->content.size(), state->fail_at);
    std::size_t count = std::min(size, limit - std::min(limit, state->position));
    std::memcpy(buffer, state->content.data() + state->position, count);
    state->position += count;
    return static_cast<ssize_t>(count);
}

int cookie_close_read(void* cookie) {
    delete static_cast<read_cookie*>(cookie);
    return 0;
}

struct write_cookie {
    std::string* sink;
    std::size_t fail_at;
    bool fail_close;
};

ssize_t cookie_write(void* cookie, const char* buffer, std::size_t size) {
    auto* state = static_cast<write_cookie*>(cookie);
    if (state->sink->size() + size > state->fail_at) {
        errno = ENOSPC;
        return 0;  // a cookie writer reports failure with 0, never a negative count
    }
    state->sink->append(buffer, size);
    return static_cast<ssize_t>(size);
}

int cookie_close_write(void* cookie) {
    auto* state = static_cast<write_cookie*>(cookie);
    bool fail = state->fail_close;
    delete state;
    if (fail) {
        errno = EIO;
        return -1;
    }
    return 0;
}

struct logged_cookie {
    std::FILE* file;
    std::string name;
    bool writing;
    io_faults* faults;
};

// Logs the next operation and tells whether it is the one planned to fail.
bool fails_now(logged_cookie& cookie, io_kind kind) {
    io_faults& faults = *cookie.faults;
    faults.log.push_back({cookie.name, kind});
    if (faults.log.size() - 1 != faults.fail_at) return false;
    faults.fired = true;
    return true;
}

ssize_t logged_read(void* cookie, char* buffer, std::size_t size) {
    auto* state = static_cast<logged_cookie*>(cookie);
    if (fails_now(*state, io_kind::read)) {
        errno = EIO;
        return -1;
    }
    std::size_t got = std::fread(buffer, 1, std::min(size, state->faults->read_chunk), state->file);
    return std::ferror(state->file) ? -1 : static_cast<ssize_t>(got);
}

ssize_t logged_write(void* cookie, const char* buffer, std::size_t size) {
    auto* state = static_cast<logged_cookie*>(cookie);
    if (fails_now(*state, io_kind::write)) {
        errno = ENOSPC;
        return 0;
    }
    return std::fwrite(buffer, 1, size, state->file) == size ? static_cast<ssize_t>(size) : 0;
}

int logged_close(void* cookie) {
    auto* state = static_cast<logged_cookie*>(cookie);
    // Closing a file that was only read loses nothing, so only the output's
    // close is an operation that can fail.
    bool fail = state->writing && fails_now(*state, io_kind::close);
    bool closed = std::fclose(state->file) == 0;
    --state->faults->open_streams;
    delete state;
    if (fail || !closed) {
        errno = EIO;
        return -1;
    }
    return 0;
}

}  // namespace

std::FILE* failing_read_stream(const std::string& content, std::size_t fail_at) {
    cookie_io_functions_t functions{};
    functions.read = cookie_read;
    functions.close = cookie_close_read;
    return ::fopencookie(new read_cookie{content, 0, fail_at}, "r", functions);
}

std::FILE* failing_write_stream(std::string* sink, std::size_t fail_at, bool fail_close) {
    cookie_io_functions_t functions{};
    functions.write = cookie_write;
    functions.close = cookie_close_write;
    return ::fopencookie(new write_cookie{sink, fail_at, fail_close}, "w", functions);
}

run_result run_program(const std::string& program, const std::vector<std::string>& arguments, const std::string& cwd) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], 1);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, 0);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    run_result result{-1, {}};
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0)
        result.output.append(chunk, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::FILE* logged_stream(std::FILE* file, const std::string& file_name, bool writing, io_faults& faults) {
    cookie_io_functions_t functions{};
    if (writing)
        functions.write = logged_write;
    else
        functions.read = logged_read;
    functions.close = logged_close;
    auto* cookie = new logged_cookie{file, file_name, writing, &faults};
    std::FILE* stream = ::fopencookie(cookie, writing ? "w" : "r", functions);
    if (stream == nullptr) {
        std::fclose(file);
        delete cookie;
        return nullptr;
    }
    ++faults.open_streams;
    return stream;
}
