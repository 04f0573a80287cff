// The platform layer on Windows: Win32 file handles, no C runtime streams.
// Files are text streams that translate, as Windows text streams do, but by
// one rule for every file and every phase: reading drops each carriage
// return wherever it stands and ends the text at the first Ctrl-Z, writing
// puts a carriage return before each newline (see platform_portable.h).
// The C runtime's text mode is not used for files: it drops only the
// carriage return of a carriage return and newline pair.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "common/platform_portable.h"

namespace {

// The files open at one time: a phase has two at most, and a pipe that
// phase 3 leaves open for phase 4 makes three. A file_id is an index here,
// so that each file keeps the one fact that its handle cannot: whether its
// text has ended at a Ctrl-Z.
constexpr std::size_t MAX_OPEN_FILES = 8;

struct open_file {
    HANDLE handle;
    bool in_use;
    bool text_ended;
};

open_file open_files[MAX_OPEN_FILES];

open_file& file_of(file_id file) { return open_files[static_cast<std::size_t>(file.value)]; }

// A failed open or read leaves errno set, as it would on POSIX systems, so
// that what reports the failure (murv-explain does) can say why.
void set_errno_from_last_error() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: errno = EACCES; break;
        case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        default: errno = EIO; break;
    }
}

file_id remember(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return NO_FILE;
    }
    for (std::size_t slot = 0; slot < MAX_OPEN_FILES; ++slot) {
        if (open_files[slot].in_use) continue;
        open_files[slot] = open_file{handle, true, false};
        return file_id{static_cast<std::intptr_t>(slot)};
    }
    (void)CloseHandle(handle);  // never written to: closing it loses nothing
    errno = EMFILE;
    return NO_FILE;
}

// What tells one file from every other: the volume's serial number and the
// file's index on that volume, the same under any path, link or spelling.
struct file_identity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
    bool operator==(const file_identity&) const = default;
};

// Whether the handle is a regular file (not a directory, device or pipe),
// and if so, which one.
bool identify_regular_file(HANDLE handle, file_identity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    identity = file_identity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

// Other programs may go on reading, writing, renaming or deleting the file
// while murv has it open, as they could on POSIX systems.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened at all.
HANDLE open_existing(const char* file_name, DWORD access) {
    return CreateFileA(file_name, access, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool identify_named_regular_file(const char* file_name, file_identity& identity) {
    HANDLE handle = open_existing(file_name, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool regular = identify_regular_file(handle, identity);
    (void)CloseHandle(handle);  // only looked at: closing it loses nothing
    return regular;
}

// A file that opens but is no regular file (a device such as NUL, a pipe)
// is refused with errno left as it was, as on POSIX systems: the system saw
// nothing wrong with it.
file_id open_regular_for_reading(const char* file_name) {
    HANDLE handle = open_existing(file_name, GENERIC_READ);
    file_identity identity{};
    if (handle != INVALID_HANDLE_VALUE && !identify_regular_file(handle, identity)) {
        (void)CloseHandle(handle);  // only looked at: closing it loses nothing
        return NO_FILE;
    }
    return remember(handle);
}

// Opened for writing, created when missing; `disposition` says whether an
// existing file is emptied. The device NUL opens like a file.
HANDLE open_for_writing(const char* file_name, DWORD disposition) {
    return CreateFileA(file_name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE open_for_appending(const char* file_name) {
    HANDLE handle = open_for_writing(file_name, OPEN_ALWAYS);
    // murv is the file's only writer while it runs, so one move to the end
    // does what an append mode would. A device has no end to move to, and
    // a failed move passes unnoticed, as every seek failure does.
    if (handle != INVALID_HANDLE_VALUE) (void)SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_END);
    return handle;
}

file_id open_file_for(const char* file_name, open_mode mode) {
    switch (mode) {
        case open_mode::read: return open_regular_for_reading(file_name);
        case open_mode::create: return remember(open_for_writing(file_name, CREATE_ALWAYS));
        case open_mode::append: return remember(open_for_appending(file_name));
    }
    return NO_FILE;
}

// ReadFile and WriteFile count in DWORDs; larger requests go in parts.
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

std::size_t transfer_size(std::size_t size) { return size < MAX_TRANSFER ? size : MAX_TRANSFER; }

// A read whose bytes were all carriage returns brought no text, yet is not
// the end of the file: the next one is made at once. After a Ctrl-Z nothing
// more is read, so every phase ends the file's text at the same byte.
std::ptrdiff_t read_text(file_id file, char* buffer, std::size_t size) {
    open_file& source = file_of(file);
    for (;;) {
        if (source.text_ended || size == 0) return 0;
        DWORD got = 0;
        if (!ReadFile(source.handle, buffer, static_cast<DWORD>(transfer_size(size)), &got, nullptr)) {
            set_errno_from_last_error();
            return -1;
        }
        if (got == 0) return 0;
        read_translation text = translate_read_bytes(buffer, got);
        source.text_ended = text.text_ended;
        if (text.size > 0) return static_cast<std::ptrdiff_t>(text.size);
    }
}

std::ptrdiff_t read_raw(file_id file, char* buffer, std::size_t size) {
    DWORD got = 0;
    if (ReadFile(file_of(file).handle, buffer, static_cast<DWORD>(transfer_size(size)), &got, nullptr)) return got;
    set_errno_from_last_error();
    return -1;
}

// Each read names its offset, so threads reading one handle at once do
// not share a file position. The text is translated as read_text does; a
// carriage return is dropped on its own and a Ctrl-Z ends the text where
// it stands, so parts of a file translated apart make the text translated
// whole, cut where the first Ctrl-Z is.
range_read read_text_at(file_id file, char* buffer, std::size_t size, std::uint64_t offset) {
    HANDLE handle = file_of(file).handle;
    range_read done{0, 0, false, false};
    constexpr int DWORD_BITS = 32;
    while (done.raw < size) {
        std::uint64_t at = offset + done.raw;
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(at);  // its low 32 bits
        place.OffsetHigh = static_cast<DWORD>(at >> DWORD_BITS);
        DWORD got = 0;
        if (!ReadFile(handle, buffer + done.raw, static_cast<DWORD>(transfer_size(size - done.raw)), &got, &place)) {
            // A read from the file's end on, at an offset, fails this way.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            set_errno_from_last_error();
            done.failed = true;
            break;
        }
        if (got == 0) break;
        done.raw += got;
    }
    read_translation text = translate_read_bytes(buffer, done.raw);
    done.text = text.size;
    done.text_ended = text.text_ended;
    return done;
}

bool write_whole(HANDLE handle, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD put = 0;
        // A write that takes nothing would be tried for ever.
        if (!WriteFile(handle, bytes, static_cast<DWORD>(transfer_size(size)), &put, nullptr) || put == 0) {
            set_errno_from_last_error();
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

// The translated text goes out in parts of this size; a whole part is one
// write.
constexpr std::size_t TRANSLATED_PART_SIZE = std::size_t{1} << 17;
char translated_part[TRANSLATED_PART_SIZE];

// Takes the whole text or fails: a part of it that went out translated could
// not be told apart, in a count of the caller's bytes, from one that did not.
std::ptrdiff_t write_text(file_id file, const char* text, std::size_t size) {
    HANDLE handle = file_of(file).handle;
    // Text without a newline needs no translation and no copy.
    if (portable_find_byte(text, '\n', size) == nullptr)
        return write_whole(handle, text, size) ? static_cast<std::ptrdiff_t>(size) : -1;
    std::size_t taken = 0;
    while (taken < size) {
        write_translation part =
            translate_write_bytes(text + taken, size - taken, translated_part, TRANSLATED_PART_SIZE);
        if (!write_whole(handle, translated_part, part.written)) return -1;
        taken += part.taken;
    }
    return static_cast<std::ptrdiff_t>(size);
}

bool close_file(file_id file) {
    open_file& closing = file_of(file);
    closing.in_use = false;
    return CloseHandle(closing.handle) != 0;
}

bool is_pipe_handle(file_id file) { return GetFileType(file_of(file).handle) == FILE_TYPE_PIPE; }

}  // namespace

const file_operations platform_file_operations{open_file_for,  read_text,    write_text, close_file,
                                               is_pipe_handle, read_text_at, read_raw};

file_kind kind_of_file(const char* file_name) {
    DWORD attributes = GetFileAttributesA(file_name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return file_kind::unknown;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory : file_kind::regular;
}

std::uint64_t regular_file_size(const char* file_name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(file_name, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 0;
    constexpr int DWORD_BITS = 32;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << DWORD_BITS) | data.nFileSizeLow;
}

bool same_regular_file(const char* first_name, const char* second_name) {
    file_identity first{};
    file_identity second{};
    return identify_named_regular_file(first_name, first) && identify_named_regular_file(second_name, second) &&
           first == second;
}

namespace {

// Under Wine, a handle handed over when the program starts (standard output
// redirected to a file) gives its file's id on the volume but not the
// volume's serial number. The id alone then decides: at worst a file with
// the same id on another volume is taken for standard output's, and the
// messages go to standard error.
bool has_file_index(HANDLE handle, const file_identity& identity) {
    FILE_ID_INFO id{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id))
        return false;
    // The 128-bit id holds a 64-bit file index in its low bytes, little-endian
    // as the processor stores it.
    constexpr int DWORD_BITS = 32;
    std::uint64_t index = (std::uint64_t{identity.index_high} << DWORD_BITS) | identity.index_low;
    FILE_ID_128 expected{};
    std::memcpy(expected.Identifier, &index, sizeof index);
    return std::memcmp(id.FileId.Identifier, expected.Identifier, sizeof expected.Identifier) == 0;
}

}  // namespace

// A pipe that standard output writes to has no name on Windows that a file
// argument could give, so only a regular file can be shared.
// The C runtime keeps descriptors 0, 1 and 2 for the standard streams
// whether or not the process was given them (without one, its descriptor
// stands for no handle, and using it fails), and files are opened here as
// handles, not descriptors: no file opened later takes one of them.
void hold_standard_descriptors() {}

void name_scratch_folder(char* name, std::size_t size) {
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) folder[0] = '\0';
    if (size > 0) (void)std::snprintf(name, size, "%s", folder);
}

// The C runtime's tmpfile() makes its file in the root of the current
// drive, where a user may not write; this one goes to the user's place
// for temporary files, and is deleted when closed ("D").
std::FILE* open_scratch_file() {
    char directory[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(directory, "mrv", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(name, "w+bTD");
}

bool standard_output_is_terminal() {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool shares_standard_output(const char* file_name) {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    file_identity named{};
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !identify_named_regular_file(file_name, named))
        return false;
    file_identity standard_output{};
    if (identify_regular_file(handle, standard_output)) return standard_output == named;
    return has_file_index(handle, named);
}

namespace {

// What differs between runs, should the system's randomness fail: the time
// to 100 ns, the process's number, and where the stack lies.
std::uint64_t seed_of_this_run() {
    constexpr unsigned HALF_WORD = 32;
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    int on_the_stack = 0;
    std::uint64_t seed = (std::uint64_t{now.dwHighDateTime} << HALF_WORD) | now.dwLowDateTime;
    seed ^= std::uint64_t{GetCurrentProcessId()} << HALF_WORD;
    seed ^= reinterpret_cast<std::uintptr_t>(&on_the_stack);
    return seed;
}

}  // namespace

void fill_unpredictable_bytes(void* bytes, std::size_t size) {
    auto* out = static_cast<unsigned char*>(bytes);
    if (size <= ULONG_MAX &&
        BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0)
        return;
    spread_seed(seed_of_this_run(), bytes, size);
}

std::size_t usable_processor_count() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0)
        return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
}

namespace {

struct windows_monitor {
    SRWLOCK lock;
    CONDITION_VARIABLE condition;
};
static_assert(sizeof(windows_monitor) <= MONITOR_STORAGE_SIZE && alignof(windows_monitor) <= alignof(monitor),
              "a monitor's storage must hold a lock and a condition variable");

windows_monitor& monitor_of(monitor& guard) { return *reinterpret_cast<windows_monitor*>(guard.storage); }

DWORD WINAPI run_task(LPVOID task) {
    auto* started = static_cast<thread_task*>(task);
    started->run(started->argument);
    return 0;
}

}  // namespace

bool start_thread(thread_handle& thread, thread_task& task) {
    HANDLE started =
        CreateThread(nullptr, THREAD_STACK_SIZE, run_task, &task, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (started == nullptr) return false;
    thread.pointer = started;
    return true;
}

void join_thread(thread_handle thread) {
    HANDLE handle = thread.pointer;
    (void)WaitForSingleObject(handle, INFINITE);
    (void)CloseHandle(handle);
}

void start_monitor(monitor& guard) {
    windows_monitor& made = monitor_of(guard);
    InitializeSRWLock(&made.lock);
    InitializeConditionVariable(&made.condition);
}

// Neither needs to be given back to the system.
void end_monitor(monitor& /*guard*/) {}

void enter_monitor(monitor& guard) { AcquireSRWLockExclusive(&monitor_of(guard).lock); }

void leave_monitor(monitor& guard) { ReleaseSRWLockExclusive(&monitor_of(guard).lock); }

void wait_in_monitor(monitor& guard) {
    (void)SleepConditionVariableSRW(&monitor_of(guard).condition, &monitor_of(guard).lock, INFINITE, 0);
}

void wait_in_monitor_for(monitor& guard, std::uint32_t milliseconds) {
    (void)SleepConditionVariableSRW(&monitor_of(guard).condition, &monitor_of(guard).lock, milliseconds, 0);
}

void wake_monitor_waiters(monitor& guard) { WakeAllConditionVariable(&monitor_of(guard).condition); }

namespace {

bool is_separator(char byte) { return byte == '\\' || byte == '/'; }

std::string with_slashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The full name that GetFullPathNameA gives, or false.
bool full_name(const char* file_name, std::string& full) {
    DWORD size = GetFullPathNameA(file_name, 0, nullptr, nullptr);
    if (size == 0) return false;
    full.resize(size);
    DWORD length = GetFullPathNameA(file_name, size, full.data(), nullptr);
    if (length == 0 || length >= size) return false;
    full.resize(length);
    return true;
}

}  // namespace

bool file_name_for_uri(const char* file_name, uri_file_name& name) {
    bool drive = std::isalpha(static_cast<unsigned char>(file_name[0])) != 0 && file_name[1] == ':';
    bool absolute = (drive && is_separator(file_name[2])) || (is_separator(file_name[0]) && is_separator(file_name[1]));
    if (absolute || (!drive && !is_separator(file_name[0]))) {
        name = uri_file_name{with_slashes(file_name), absolute};
        return true;
    }
    std::string full;
    if (!full_name(file_name, full)) return false;
    name = uri_file_name{with_slashes(full), true};
    return true;
}

bool current_directory_for_uri(std::string& path) {
    DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return false;
    path.resize(size);
    DWORD length = GetCurrentDirectoryA(size, path.data());
    if (length == 0 || length >= size) return false;
    path.resize(length);
    path = with_slashes(path);
    return true;
}

void use_binary_standard_streams() {
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
}

void use_binary_stream(std::FILE* stream) { (void)_setmode(_fileno(stream), _O_BINARY); }

std::ptrdiff_t read_standard_input(char* buffer, std::size_t size) {
    DWORD count = 0;
    // One read asks for at most a megabyte, which a DWORD always holds.
    constexpr std::size_t LARGEST_READ = std::size_t{1} << 20U;
    DWORD asked = static_cast<DWORD>(std::min(size, LARGEST_READ));
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, asked, &count, nullptr)) return count;
    // A pipe whose writer closed it has ended.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}
