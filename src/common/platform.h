// What murv asks of the operating system about files: the one place that
// knows the platform. Everything above it is the same on every platform;
// platform_posix.cpp answers for POSIX systems, platform_windows.cpp for
// Windows. Files are text streams: where the platform's text streams
// translate (Windows), read delivers and write takes the text as translated
// (see platform_portable.h), and every rule about lines, pieces and bytes
// speaks of that text; elsewhere files are read and written byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct file_operations;

// An open file, as the platform identifies it, and the file operations it
// was opened through (see file_access.h), which its reads, writes and close
// go through; the platform's own operations leave that to the opener. The
// value alone says which file it is.
struct file_id {
    std::intptr_t value;
    const file_operations* operations = nullptr;
    bool operator==(const file_id& other) const { return value == other.value; }
};

// What an open that failed hands out.
constexpr file_id NO_FILE{-1};

enum class open_mode { read, create, append };

// What a read at an offset brought (see file_operations::read_at).
struct range_read {
    std::size_t raw;   // bytes the file gave: fewer than asked for only at its end or on failure
    std::size_t text;  // bytes of text they make, now at the start of the buffer
    bool text_ended;   // a Ctrl-Z stood among them: the file's text ends there
    bool failed;       // the read failed after `raw` bytes, errno set
};

// The file operations that the phases' reading and writing go through. A
// test may give a run others (see file_access.h) to serve files from memory
// or to fail any one operation.
struct file_operations {
    // Opens a file for one phase, NO_FILE on failure. Reading accepts only
    // regular files, because each phase's reader expects a file it can read
    // again from the start in a later phase; anything else (directory, pipe,
    // device) is refused as if it could not be opened. Create empties an
    // existing file; append creates a missing one and writes at its end.
    file_id (*open)(const char* file_name, open_mode mode);
    // Reads up to `size` bytes: how many came, 0 at the end of the file, -1
    // when the read failed. Fewer than asked for is not the end.
    std::ptrdiff_t (*read)(file_id file, char* buffer, std::size_t size);
    // Writes up to `size` bytes: how many went, which may be fewer; -1 when
    // the write failed.
    std::ptrdiff_t (*write)(file_id file, const char* bytes, std::size_t size);
    // Closes the file; false when the close reports that written bytes may
    // not have reached the file. The file is closed either way.
    bool (*close)(file_id file);
    // Whether the open file is a pipe or a FIFO: its reader takes the
    // writer's close for the end of the data, so a whole output must go
    // through one open of it.
    bool (*is_pipe)(file_id file);
    // Reads the `size` bytes of a file opened for reading from `offset`
    // (both counted in the file's own bytes, before any translation), fewer
    // only at the file's end, and translates them in place as `read` does:
    // so that many threads can each read a part of one file. Where `read`
    // goes on afterwards is not kept (on Windows such a read moves it), so
    // a file read at offsets is read at offsets only. Null for a file that cannot be read at an
    // offset; its reading then goes through `read`.
    range_read (*read_at)(file_id file, char* buffer, std::size_t size, std::uint64_t offset) = nullptr;
    // Reads as `read` does, but the file's own bytes, never translated (for
    // a patch, whose lines must be the file's). Null where `read` already
    // gives them.
    std::ptrdiff_t (*read_bytes)(file_id file, char* buffer, std::size_t size) = nullptr;
};

// The platform's own file operations.
extern const file_operations platform_file_operations;

// What a name leads to, for saying why a file cannot be read: nothing that
// can be looked at, a regular file, a directory, or anything else (a pipe,
// a device).
enum class file_kind { unknown, regular, directory, other };
file_kind kind_of_file(const char* file_name);

// The size in bytes of the regular file that a name leads to, 0 when it
// leads to none or the size cannot be had: for choosing how to read a file
// (whether it is worth threads from its first byte on), never for how much
// of it to read, as the file may change, and on Windows, where files are
// read as text, the bytes read may be fewer.
std::uint64_t regular_file_size(const char* file_name);

// Whether both names lead to one and the same regular file, under whatever
// paths or links.
bool same_regular_file(const char* first_name, const char* second_name);

// Whether the named file is the very pipe or regular file that standard
// output writes to, as with /dev/stdout: bytes written to it and messages
// printed would then mix in one file. Devices such as a terminal or
// /dev/null never count.
bool shares_standard_output(const char* file_name);

// Makes standard input and output carry bytes as they are: on Windows,
// where the C library's standard streams translate line ends, they are
// switched to binary (a protocol that counts bytes, as the language server
// speaks, needs them whole); elsewhere they already are.
void use_binary_standard_streams();

// Makes `stream` carry bytes as they are from here on (on Windows it is
// switched to binary; elsewhere it already does): call it between
// fflushes.
void use_binary_stream(std::FILE* stream);

// Reads from standard input what has come, up to `size` bytes, waiting
// only while nothing has: how many came, 0 at its end, -1 on failure. The
// bytes are as sent, never translated.
std::ptrdiff_t read_standard_input(char* buffer, std::size_t size);

// Whether standard output is a terminal, where colours may be written.
bool standard_output_is_terminal();

// Makes sure that descriptors 0, 1 and 2 are open, so that no file the
// program opens later takes one of them: a report kept in a scratch file
// that took descriptor 1 would be written into itself. A closed one is
// opened on the null device the wrong way round (standard input for
// writing, standard output and error for reading), so that using it fails
// as on a closed descriptor, and writing to a closed standard output is
// still seen to fail. For a program's start, before it opens any file.
void hold_standard_descriptors();

// Where scratch files are made: on POSIX systems the folder that TMPDIR
// names, /tmp when it names none; on Windows the system's folder for
// temporary files (GetTempPath). Only murv-explain makes scratch files:
// murv itself reads no environment variable.
// Writes the folder's name into the `size` bytes at `name`, cut to fit.
void name_scratch_folder(char* name, std::size_t size);

// A new binary file for reading and writing in that folder, that no name
// leads to (on POSIX systems its name is removed at once; on Windows it is
// deleted when closed) and that goes away when closed or when the program
// ends; never on descriptor 0, 1 or 2. nullptr with errno set when none can
// be made.
std::FILE* open_scratch_file();

// The byte searches below depend on the C library, not on the system:
// byte_search_glibc.cpp answers where it is glibc, byte_search_portable.cpp
// everywhere else.

// The last `byte` among the `size` bytes at `bytes`, nullptr when there is
// none.
const char* find_last_byte(const char* bytes, char byte, std::size_t size);

// The first place where the `pattern_size` bytes at `pattern` stand among
// the `size` bytes at `bytes`, nullptr when they stand nowhere; an empty
// pattern stands at the start.
const char* find_bytes(const char* bytes, std::size_t size, const char* pattern, std::size_t pattern_size);

// Fills the `size` bytes at `bytes` with bytes that no file can anticipate:
// from the operating system's randomness, or, where that cannot be had,
// from what differs between runs (the time, the process, where the program
// was loaded). For keys that keep a library from choosing which names
// collide, not for secrets.
void fill_unpredictable_bytes(void* bytes, std::size_t size);

// How many processors this process may run on (its affinity, which
// `taskset` sets, within what the system has); at least 1.
std::size_t usable_processor_count();

// ---- Threads, for phase 2's workers ------------------------------------------
// The system's own threads and locks, so that the program needs no C++
// runtime library for them.

// What a thread runs: `run(argument)`. It must outlive the thread.
struct thread_task {
    void (*run)(void* argument);
    void* argument;
};

// The system's name for a thread: a pointer on some systems (Windows), a
// number on others (POSIX); each platform uses the one it has.
struct thread_handle {
    void* pointer;
    std::uintptr_t number;
};

// A thread's stack. The workers keep their large values on the heap and
// use little stack (measured with every thread's stack limited: murv-explain
// runs on 32 KB but not on 24 KB, murv on 24 KB but not on 16 KB), so a
// few hundred kilobytes leave room enough, also for a sanitizer's larger
// frames, where the system's default (8 MB on Linux) would put 120 MB of
// address space in 15 threads' stacks.
constexpr std::size_t THREAD_STACK_SIZE = std::size_t{256} << 10;

// Starts a thread on `task`, with a stack of THREAD_STACK_SIZE; false when
// the system refuses one.
bool start_thread(thread_handle& thread, thread_task& task);

// Waits for the thread to end.
void join_thread(thread_handle thread);

// A lock with a condition to wait for under it, in storage of the caller's:
// start it before use, end it after.
constexpr std::size_t MONITOR_STORAGE_SIZE = 128;
constexpr std::size_t MONITOR_ALIGNMENT = 16;
struct monitor {
    alignas(MONITOR_ALIGNMENT) unsigned char storage[MONITOR_STORAGE_SIZE];
};
void start_monitor(monitor& guard);
void end_monitor(monitor& guard);
void enter_monitor(monitor& guard);
void leave_monitor(monitor& guard);
// Leaves the monitor, waits until woken (or spuriously), enters it again.
void wait_in_monitor(monitor& guard);
// The same, waiting at most about `milliseconds`.
void wait_in_monitor_for(monitor& guard, std::uint32_t milliseconds);
void wake_monitor_waiters(monitor& guard);

// ---- File names as URIs (murv-explain's SARIF form) --------------------------
// A file name with the platform's separators written '/' (on Windows '\\'
// too), and whether it names one file from any directory: "/..." on POSIX;
// "C:\\...", "C:/..." or "\\\\host\\..." on Windows, where a name that is
// neither absolute nor plainly relative ("\\dir\\name", "C:name") is made
// absolute. False when that cannot be done.
struct uri_file_name {
    std::string path;
    bool absolute;
};
bool file_name_for_uri(const char* file_name, uri_file_name& name);
// The current directory's absolute name, written as above; false when it
// cannot be had.
bool current_directory_for_uri(std::string& path);
