// The platform layer on POSIX systems: plain descriptors, no stdio, so that
// each refill of a read buffer is one read and each flush one write.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sched.h>
#include <sys/random.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "common/platform.h"
#include "common/platform_portable.h"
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

// A write past the process's file-size limit (`ulimit -f`) raises SIGXFSZ,
// whose default action ends the program on the spot: no message, status
// 153 and a partial output. Ignored, the write fails with EFBIG instead,
// and the writer reports it as it reports a full disk. Set before a file
// is opened for writing, the only time the signal can come.
void let_writes_past_the_size_limit_fail() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    (void)::sigemptyset(&ignore.sa_mask);
    (void)::sigaction(SIGXFSZ, &ignore, nullptr);
}

file_id open_file(const char* file_name, open_mode mode) {
    if (mode != open_mode::read) let_writes_past_the_size_limit_fail();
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

// Reads until the range is whole, the file ends or a read fails. A file
// too large for the system's offsets reads as ending there.
range_read read_file_at(file_id file, char* buffer, std::size_t size, std::uint64_t offset) {
    range_read done{0, 0, false, false};
    while (done.raw < size) {
        std::uint64_t at = offset + done.raw;
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
        ssize_t got = ::pread(descriptor_of(file), buffer + done.raw, size - done.raw, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            done.failed = true;
            break;
        }
        if (got == 0) break;
        done.raw += static_cast<std::size_t>(got);
    }
    done.text = done.raw;
    return done;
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

const file_operations platform_file_operations{open_file,  read_file,          write_file,
                                               close_file, is_pipe_descriptor, read_file_at};

file_kind kind_of_file(const char* file_name) {
    struct stat info {};
    if (::stat(file_name, &info) != 0) return file_kind::unknown;
    if (S_ISREG(info.st_mode)) return file_kind::regular;
    return S_ISDIR(info.st_mode) ? file_kind::directory : file_kind::other;
}

std::uint64_t regular_file_size(const char* file_name) {
    struct stat info {};
    if (::stat(file_name, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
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

namespace {

constexpr int FIRST_OWN_DESCRIPTOR = 3;  // after standard input, output and error

const char* scratch_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// The descriptor moved above the standard ones, should one of them have
// been free; -1 with errno set when it cannot be.
int above_standard_descriptors(int fd) {
    if (fd >= FIRST_OWN_DESCRIPTOR) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, FIRST_OWN_DESCRIPTOR);
    int error_number = errno;
    (void)::close(fd);  // not written to yet: closing it loses nothing
    errno = error_number;
    return moved;
}

}  // namespace

void hold_standard_descriptors() {
    for (int fd = 0; fd < FIRST_OWN_DESCRIPTOR; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor, as the ones below it are open.
        int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held < 0 || held == fd) continue;
        (void)::dup2(held, fd);
        (void)::close(held);
    }
}

void name_scratch_folder(char* name, std::size_t size) {
    if (size > 0) (void)std::snprintf(name, size, "%s", scratch_folder());
}

std::FILE* open_scratch_file() {
    constexpr char PATTERN[] = "/murv-XXXXXX";
    const char* folder = scratch_folder();
    std::size_t folder_size = std::strlen(folder);
    auto* name = static_cast<char*>(std::malloc(folder_size + sizeof PATTERN));
    if (name == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(name, folder, folder_size);
    std::memcpy(name + folder_size, PATTERN, sizeof PATTERN);
    int fd = ::mkstemp(name);
    // Its name goes at once: nothing is left behind however the program
    // ends, and nothing else can open it.
    if (fd >= 0 && ::unlink(name) != 0) {
        int error_number = errno;
        (void)::close(fd);
        errno = error_number;
        fd = -1;
    }
    std::free(name);
    if (fd >= 0) fd = above_standard_descriptors(fd);
    if (fd < 0) return nullptr;
    (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        int error_number = errno;
        (void)::close(fd);
        errno = error_number;
    }
    return file;
}

namespace {

// Reads `size` bytes of the system's randomness: getrandom where Linux has
// it, else /dev/urandom. False when neither gives them all.
bool read_system_randomness(unsigned char* bytes, std::size_t size) {
#if defined(__linux__)
    std::size_t got = 0;
    while (got < size) {
        ssize_t part = ::getrandom(bytes + got, size - got, 0);
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) break;
        got += static_cast<std::size_t>(part);
    }
    if (got == size) return true;
#endif
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t read_so_far = 0;
    while (read_so_far < size) {
        std::ptrdiff_t part = read_file(file_id{fd}, reinterpret_cast<char*>(bytes) + read_so_far, size - read_so_far);
        if (part <= 0) break;
        read_so_far += static_cast<std::size_t>(part);
    }
    (void)::close(fd);  // only read from: closing it loses nothing
    return read_so_far == size;
}

// What differs between runs: the time to the nanosecond, the process's
// number, and where the stack lies (which address-space randomisation
// moves).
std::uint64_t seed_of_this_run() {
    constexpr unsigned HALF_WORD = 32;
    constexpr std::uint64_t NANOSECONDS_PER_SECOND = 1000000000U;
    struct timespec now {};
    (void)::clock_gettime(CLOCK_REALTIME, &now);
    int on_the_stack = 0;
    auto seed =
        static_cast<std::uint64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + static_cast<std::uint64_t>(now.tv_nsec);
    seed ^= static_cast<std::uint64_t>(::getpid()) << HALF_WORD;
    seed ^= reinterpret_cast<std::uintptr_t>(&on_the_stack);
    return seed;
}

}  // namespace

void fill_unpredictable_bytes(void* bytes, std::size_t size) {
    if (!read_system_randomness(static_cast<unsigned char*>(bytes), size)) spread_seed(seed_of_this_run(), bytes, size);
}

std::size_t usable_processor_count() {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<std::size_t>(count);
    }
#endif
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

namespace {

struct posix_monitor {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
};
static_assert(sizeof(posix_monitor) <= MONITOR_STORAGE_SIZE && alignof(posix_monitor) <= alignof(monitor),
              "a monitor's storage must hold a mutex and a condition variable");

posix_monitor& monitor_of(monitor& guard) { return *reinterpret_cast<posix_monitor*>(guard.storage); }

void* run_task(void* task) {
    auto* started = static_cast<thread_task*>(task);
    started->run(started->argument);
    return nullptr;
}

// glibc gives each thread that allocates an arena of its own, up to eight
// for each processor, each taking 64 MB of address space however little it
// holds: on 15 processors, with the threads' stacks, a gigabyte, so that a
// limit on the address space (ulimit -v) fails what needs some tens of
// megabytes. The workers allocate rarely, a few large values each, so they
// share the main arena at no cost that shows (measured: the same times with
// one arena as with one per thread). Set before each thread starts, which
// is before any allocates; setting it again changes nothing.
void share_one_arena() {
#if defined(__GLIBC__)
    (void)::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace

bool start_thread(thread_handle& thread, thread_task& task) {
    share_one_arena();
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    // A system that wants more than the stack asked for (some need a
    // minimum) keeps its default.
    (void)::pthread_attr_setstacksize(&attributes,
                                      std::max(THREAD_STACK_SIZE, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
    pthread_t started{};
    int refused = ::pthread_create(&started, &attributes, run_task, &task);
    (void)::pthread_attr_destroy(&attributes);
    if (refused != 0) return false;
    thread.number = static_cast<std::uintptr_t>(started);
    return true;
}

void join_thread(thread_handle thread) { (void)::pthread_join(static_cast<pthread_t>(thread.number), nullptr); }

void start_monitor(monitor& guard) {
    posix_monitor* made = new (guard.storage) posix_monitor;
    (void)::pthread_mutex_init(&made->mutex, nullptr);
    (void)::pthread_cond_init(&made->condition, nullptr);
}

void end_monitor(monitor& guard) {
    (void)::pthread_cond_destroy(&monitor_of(guard).condition);
    (void)::pthread_mutex_destroy(&monitor_of(guard).mutex);
}

void enter_monitor(monitor& guard) { (void)::pthread_mutex_lock(&monitor_of(guard).mutex); }

void leave_monitor(monitor& guard) { (void)::pthread_mutex_unlock(&monitor_of(guard).mutex); }

void wait_in_monitor(monitor& guard) {
    (void)::pthread_cond_wait(&monitor_of(guard).condition, &monitor_of(guard).mutex);
}

void wait_in_monitor_for(monitor& guard, std::uint32_t milliseconds) {
    // The condition waits by the system's clock, which start_monitor leaves
    // as the default: the real time.
    constexpr std::uint32_t MILLISECONDS_PER_SECOND = 1000;
    constexpr long NANOSECONDS_PER_MILLISECOND = 1000000L;
    constexpr long NANOSECONDS_PER_SECOND = 1000000000L;
    timespec until{};
    (void)::clock_gettime(CLOCK_REALTIME, &until);
    long nanoseconds =
        until.tv_nsec + static_cast<long>(milliseconds % MILLISECONDS_PER_SECOND) * NANOSECONDS_PER_MILLISECOND;
    until.tv_sec += static_cast<time_t>(milliseconds / MILLISECONDS_PER_SECOND) + nanoseconds / NANOSECONDS_PER_SECOND;
    until.tv_nsec = nanoseconds % NANOSECONDS_PER_SECOND;
    (void)::pthread_cond_timedwait(&monitor_of(guard).condition, &monitor_of(guard).mutex, &until);
}

void wake_monitor_waiters(monitor& guard) { (void)::pthread_cond_broadcast(&monitor_of(guard).condition); }

bool file_name_for_uri(const char* file_name, uri_file_name& name) {
    name = uri_file_name{file_name, file_name[0] == '/'};
    return true;
}

bool current_directory_for_uri(std::string& path) {
    // Grown until the name fits; PATH_MAX is no bound on every system.
    constexpr std::size_t FIRST_SIZE = 256;
    constexpr std::size_t LARGEST_SIZE = std::size_t{1} << 20;
    for (std::size_t size = FIRST_SIZE; size <= LARGEST_SIZE; size *= 2) {
        path.resize(size);
        if (::getcwd(path.data(), size) != nullptr) {
            path.resize(std::char_traits<char>::length(path.c_str()));
            return true;
        }
        if (errno != ERANGE) break;
    }
    path.clear();
    return false;
}

void use_binary_standard_streams() {}

void use_binary_stream(std::FILE* /*stream*/) {}

std::ptrdiff_t read_standard_input(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t count = ::read(STDIN_FILENO, buffer, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}
