// The platform layer on POSIX systems: plain descriptors, no stdio, so that
// each refill of a read buffer is one read and each flush one write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/platform.h"
#include "common/platform_posix.h"

namespace {

int descriptor_of(file_id file) { return static_cast<int>(file.value); }

file_id handle_of(int descriptor) { return descriptor < 0 ? NO_FILE : file_id{descriptor}; }

file_id open_regular_for_reading(const char* file_name) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the
    // descriptor is refused below anyway.
    int fd = ::open(file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return NO_FILE;
    struct stat info {};
    int flags = -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (flags = ::fcntl(fd, F_GETFL)) < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        (void)::close(fd);  // only opened for a look: closing it loses nothing
        return NO_FILE;
    }
    return handle_of(fd);
}

// Created files get the usual permissions, less the process's umask.
constexpr mode_t NEW_FILE_PERMISSIONS = 0666;

file_id open_file(const char* file_name, open_mode mode) {
    switch (mode) {
        case open_mode::read: return open_regular_for_reading(file_name);
        case open_mode::create:
            return handle_of(::open(file_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NEW_FILE_PERMISSIONS));
        case open_mode::append:
            return handle_of(::open(file_name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, NEW_FILE_PERMISSIONS));
    }
    return NO_FILE;
}

// A signal that interrupts a read or write before any byte moved is no
// failure of the file: the call is made again.
std::ptrdiff_t read_file(file_id file, char* buffer, std::size_t size) {
    ssize_t got;
    do got = ::read(descriptor_of(file), buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

std::ptrdiff_t write_file(file_id file, const char* bytes, std::size_t size) {
    ssize_t put;
    do put = ::write(descriptor_of(file), bytes, size);
    while (put < 0 && errno == EINTR);
    return put;
}

// Never called again after a failure: the descriptor is gone whatever
// close reports, and a second close could hit a descriptor opened since.
bool close_file(file_id file) { return ::close(descriptor_of(file)) == 0; }

bool is_pipe_descriptor(file_id file) {
    struct stat info {};
    return ::fstat(descriptor_of(file), &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace

bool same_file(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

const file_operations platform_file_operations{open_file, read_file, write_file, close_file, is_pipe_descriptor};

file_kind kind_of_file(const char* file_name) {
    struct stat info {};
    if (::stat(file_name, &info) != 0) return file_kind::unknown;
    if (S_ISREG(info.st_mode)) return file_kind::regular;
    return S_ISDIR(info.st_mode) ? file_kind::directory : file_kind::other;
}

bool same_regular_file(const char* first_name, const char* second_name) {
    struct stat first {};
    struct stat second {};
    return ::stat(first_name, &first) == 0 && S_ISREG(first.st_mode) && ::stat(second_name, &second) == 0 &&
           same_file(first, second);
}

bool shares_standard_output(const char* file_name) {
    struct stat standard_output {};
    struct stat named {};
    if (::fstat(STDOUT_FILENO, &standard_output) != 0) return false;
    if (!S_ISFIFO(standard_output.st_mode) && !S_ISREG(standard_output.st_mode)) return false;
    return ::stat(file_name, &named) == 0 && same_file(standard_output, named);
}

bool standard_output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::FILE* open_scratch_file() { return std::tmpfile(); }
