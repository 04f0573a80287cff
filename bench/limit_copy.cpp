// The physical limit murv's I/O can reach, as a stand-in to compare it with:
// writes the library to the output, then the input after it, each with one
// large write from a mapping, and looks at every input byte once on the way
// at memchr's speed, the least any scan of the input must do. It looks for
// zero bytes, which text seldom holds: a search for each line end would cost
// a call per line, more than the copying itself.
//
//   murv_limit <library> <input> <output>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

struct mapping {
    const char* bytes;
    std::size_t size;
};

bool map_file(const char* name, mapping& map) {
    int file = ::open(name, O_RDONLY);
    if (file < 0) return false;
    struct stat status {};
    bool ok = ::fstat(file, &status) == 0;
    map = {nullptr, ok ? static_cast<std::size_t>(status.st_size) : 0};
    if (ok && map.size > 0) {
        void* bytes = ::mmap(nullptr, map.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
        ok = bytes != MAP_FAILED;
        map.bytes = ok ? static_cast<const char*>(bytes) : nullptr;
    }
    ::close(file);
    return ok;
}

bool write_all(int file, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(file, bytes, size);
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t count_zero_bytes(const mapping& map) {
    std::size_t zeros = 0;
    const char* end = map.bytes + map.size;
    for (const char* at = map.bytes; at < end; ++zeros) {
        const void* zero = std::memchr(at, 0, static_cast<std::size_t>(end - at));
        if (zero == nullptr) break;
        at = static_cast<const char*>(zero) + 1;
    }
    return zeros;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: murv_limit <library> <input> <output>\n", stderr);
        return 2;
    }
    mapping library{};
    mapping input{};
    if (!map_file(argv[1], library) || !map_file(argv[2], input)) {
        std::perror("murv_limit: cannot map an input");
        return 1;
    }
    int output = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) {
        std::perror("murv_limit: cannot create the output");
        return 1;
    }
    // The count is kept so that the look at the input cannot be left out.
    volatile std::size_t zeros = count_zero_bytes(input);
    (void)zeros;
    bool ok = write_all(output, library.bytes, library.size) && write_all(output, input.bytes, input.size);
    ok = ::close(output) == 0 && ok;
    if (!ok) std::perror("murv_limit: cannot write the output");
    return ok ? 0 : 1;
}
