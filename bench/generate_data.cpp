// Writes the benchmark's data, the same bytes for the same seed on every
// machine: a function library with realistic C bodies, the list of its names
// (one a line, for grep), a small library of a few of the same names, and
// a C-like program text of a given size that calls the library's routines at
// a realistic rate among many look-alike identifiers.
//
//   murv_bench_data <seed> <names> <small_names> <input_bytes> <directory>
//
// Files written in <directory>: library.murv, names.txt, library_small.murv,
// input.c.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// splitmix64: tiny, fast and fully specified, so the data never depends on
// the standard library's distributions.
struct random_source {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    // Small indexes much more often than large ones, as real programs call a
    // few routines often and most rarely.
    std::size_t skewed_below(std::size_t bound) {
        std::size_t a = below(bound);
        std::size_t b = below(bound);
        std::size_t c = below(bound);
        std::size_t low = a < b ? a : b;
        return low < c ? low : c;
    }
    template <typename T>
    const T& pick(const std::vector<T>& from) { return from[below(from.size())]; }
};

const std::vector<std::string> modules = {
    "str",  "vec",   "mat",   "buf",  "list", "map",  "set",   "io",    "net",  "mem",   "file", "hash",
    "tree", "heap",  "queue", "stk",  "time", "math", "rand",  "path",  "json", "xml",   "http", "sock",
    "log",  "cfg",   "arg",   "env",  "proc", "thrd", "mutex", "lock",  "sig",  "db",    "sql",  "cache",
    "img",  "audio", "font",  "gui",  "win",  "key",  "crc",   "md5",   "sha",  "zip",   "bit",  "bigint",
    "frac", "cplx",  "poly",  "geo",  "rect", "pt",   "color", "utf8",  "re",   "deque", "ring", "pool"};
const std::vector<std::string> verbs = {
    "new",   "free",  "init",  "fini",  "add",   "sub",    "mul",    "div",   "copy",  "move",  "find",
    "get",   "set",   "put",   "push",  "pop",   "read",   "write",  "open",  "close", "sort",  "len",
    "cmp",   "eq",    "hash",  "clear", "reset", "load",   "save",   "parse", "print", "fmt",   "append",
    "insert", "remove", "size", "resize", "begin", "end",   "next",   "prev",  "first", "last",  "min",
    "max",   "abs",   "sum",   "count", "fill",  "swap",   "rev",    "join",  "split", "trim",  "upper",
    "lower", "to_str", "from_str", "dup", "scan"};
const std::vector<std::string> suffixes = {"", "", "", "", "", "_n", "_at", "2", "_safe", "_fast", "_r", "_all"};
const std::vector<std::string> locals = {"i",    "j",     "k",    "n",     "len",  "count", "result", "ptr",
                                         "p",    "q",     "buf",  "tmp",   "node", "head",  "tail",   "key",
                                         "val",  "value", "size", "index", "ctx",  "state", "err",    "rc",
                                         "left", "right", "lo",   "hi",    "mid",  "sum",   "total",  "flags"};
const std::vector<std::string> words = {"the",   "value",  "is",    "checked", "before", "use",    "returns",
                                        "zero",  "on",     "error", "caller",  "owns",   "buffer", "see",
                                        "above", "fast",   "path",  "for",     "small",  "inputs", "keeps",
                                        "order", "stable", "note",  "this",    "loop",   "ends",   "early"};

std::vector<std::string> make_names(random_source& random, std::size_t count) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    while (names.size() < count) {
        std::string name = random.pick(modules) + "_" + random.pick(verbs) + random.pick(suffixes);
        if (random.below(8) == 0) name[0] = static_cast<char>(name[0] - 'a' + 'A');
        if (name.size() > 31 || !taken.insert(name).second) continue;
        names.push_back(name);
    }
    return names;
}

// One of the program's own identifiers: mostly short locals, some sharing a
// library module's prefix, and now and then a look-alike of a library name
// (a longer word holding it, or one with a prefix), which the scan must
// turn down.
std::string local_name(random_source& random, const std::vector<std::string>& names) {
    switch (random.below(32)) {
        case 0: return random.pick(names) + "_" + random.pick(locals);
        case 1: return "my_" + random.pick(names);
        case 2:
        case 3:
        case 4:
        case 5: return random.pick(modules) + "_" + random.pick(locals);
        default: return random.pick(locals);
    }
}

std::string call(random_source& random, const std::vector<std::string>& names) {
    return names[random.skewed_below(names.size())];
}

// One line of C-like code; about every third one calls a library routine.
std::string program_line(random_source& random, const std::vector<std::string>& names) {
    std::string a = local_name(random, names);
    std::string b = local_name(random, names);
    std::string number = std::to_string(random.below(1000));
    switch (random.below(12)) {
        case 0: return "    " + a + " = " + call(random, names) + "(" + b + ", " + number + ");\n";
        case 1: return "    if (" + call(random, names) + "(&" + a + ") != 0) return -1;\n";
        case 2: return "    " + a + " += " + call(random, names) + "(" + b + ") * " + number + ";\n";
        case 3: return "    if (" + a + " > " + number + ") " + b + " = " + a + ";\n";
        case 4: return "    for (" + a + " = 0; " + a + " < " + b + "; ++" + a + ") {\n";
        case 5: return "    }\n";
        case 6: {
            std::string comment = "    /*";
            for (std::size_t w = 2 + random.below(8); w > 0; --w) comment += " " + random.pick(words);
            return comment + " */\n";
        }
        case 7: return "    printf(\"%d " + random.pick(words) + "\\n\", " + a + ");\n";
        case 8: return "\n";
        case 9: return "    " + a + "->" + b + " = " + b + "[" + number + "];\n";
        case 10: return "int " + a + "_" + number + "(struct " + b + " *self, int " + a + ") {\n";
        default: return "    " + a + " = " + b + " - " + number + ";\n";
    }
}

std::string block(random_source& random, const std::vector<std::string>& names, std::size_t first,
                  std::size_t count) {
    std::string text = "%";
    for (std::size_t i = 0; i < count; ++i) text += (i ? " " : "") + names[first + i];
    text += "\n";
    for (std::size_t i = 0; i < count; ++i) {
        text += "int " + names[first + i] + "(struct " + random.pick(locals) + " *self, int " + random.pick(locals) +
                ") {\n";
        for (std::size_t line = 2 + random.below(7); line > 0; --line) text += program_line(random, names);
        text += "    return 0;\n}\n\n";
    }
    return text;
}

bool write_text(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The large library: blocks of one to three names each, in name order. The
// small one: a block for each of `small_names` names picked at even steps
// through the list, from the often called to the rarely called ones.
bool write_libraries(random_source& random, const std::vector<std::string>& names, std::size_t small_names,
                     const std::string& directory) {
    std::string library = "/* generated benchmark library: a preamble murv never copies */\n";
    for (std::size_t first = 0; first < names.size();) {
        std::size_t count = std::min(1 + random.below(3), names.size() - first);
        library += block(random, names, first, count);
        first += count;
    }
    std::string small = "/* preamble */\n";
    for (std::size_t i = 0; i < small_names; ++i) small += block(random, names, i * (names.size() / small_names), 1);
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    return write_text(directory + "/library.murv", library) && write_text(directory + "/names.txt", list) &&
           write_text(directory + "/library_small.murv", small);
}

bool write_input(random_source& random, const std::vector<std::string>& names, std::size_t size,
                 const std::string& directory) {
    std::FILE* file = std::fopen((directory + "/input.c").c_str(), "wb");
    if (file == nullptr) return false;
    std::string chunk;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        chunk.clear();
        while (chunk.size() < (1 << 16)) chunk += program_line(random, names);
        if (chunk.size() > size - written) chunk.resize(size - written);
        ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
        written += chunk.size();
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: murv_bench_data <seed> <names> <small_names> <input_bytes> <directory>\n", stderr);
        return 2;
    }
    random_source random{std::strtoull(argv[1], nullptr, 10)};
    std::size_t name_total = std::strtoull(argv[2], nullptr, 10);
    std::size_t small_names = std::strtoull(argv[3], nullptr, 10);
    std::size_t input_bytes = std::strtoull(argv[4], nullptr, 10);
    std::string directory = argv[5];
    std::vector<std::string> names = make_names(random, name_total);
    if (small_names == 0 || small_names > name_total) {
        std::fputs("murv_bench_data: the small library needs 1 to <names> names\n", stderr);
        return 2;
    }
    if (!write_libraries(random, names, small_names, directory) || !write_input(random, names, input_bytes, directory)) {
        std::fprintf(stderr, "murv_bench_data: cannot write into %s\n", directory.c_str());
        return 1;
    }
    return 0;
}
