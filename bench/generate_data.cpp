// Writes the benchmark's data, the same bytes for the same seed on every
// machine.
//
//   murv_bench_data text <seed> <input_bytes> <directory>
//   murv_bench_data hostile <seed> <input_bytes> <directory>
//   murv_bench_data flooded <seed> <library_bytes> <directory>
//
// text: a C-like program text (input.c) that calls a library's routines at a
// realistic rate among many look-alike identifiers, and four libraries to
// run it with:
//   library.murv           1600 names with realistic C bodies (names.txt
//                          lists them, one a line, for grep)
//   library_small.murv     16 of those names
//   library_suffixed.murv  the 1600 names, each with a suffix that never
//                          occurs in the text: every call the text makes
//                          walks deep into the names without ever ending one
//   library_absent.murv    1600 names of the same make that the text never
//                          refers to
//
// hostile: pairs <kind>.murv and <kind>.in made to be hard for a scan, each
// input about <input_bytes> long; none of their names is ever referred to,
// so no name can be dropped from the search early:
//   late_boundary  every name's first occurrence in a piece sticks to a
//                  letter, later ones stand as whole words, on long lines
//   late_boundary_run  the same with the names =, ==, ... (32 bytes) and
//                  pieces of a letter and a run of =: a name ends at every
//                  byte, and every occurrence but the first passes the
//                  boundary tests
//   prefix_chain   the names a, ab, abc, ... (32 bytes), the text glued
//                  prefixes of the longest one
//   byte_run       the names a, aa, ... (32 bytes), the text long runs of a
//   pair_run       every alternation of a and b up to 32 bytes, the text
//                  long runs of abab..., so names end at every byte
//   pathological   1600 names of 32 bytes drawn from every byte a name can
//                  hold, the text glued prefixes of them: the largest search
//                  a library can ask for
// and pairs where every name the library holds is met early in each piece,
// its occurrences there all glued to a letter, so that after the first few
// bytes nothing in the piece can change what the scan finds:
//   early_names    the names ab and ba, lines of x, 126 ab and a (255-byte
//                  pieces)
//   early_byte_run the name aa, lines of x and 253 a
//   early_pair_run every alternation of a and b of 2 to 32 bytes, lines of
//                  x, 126 ab and a
//   zero_ended     the name aa, one long line of pieces of exactly 255 bytes,
//                  each x, 253 a and a zero byte, which ends the piece's text
// and pairs where one name never occurs, so that the rest of a piece is
// never passed for having met every name, beside runs of another's bytes:
//   absent_byte_run the names aa and zz, the text long runs of a
//   absent_pair_run the names ab and zz, the text long runs of abab...
//
//   murv_bench_data flooded <seed> <library_bytes> <directory>
//
// flooded: flooded.murv, a library of about <library_bytes> whose 1600 names
// of 12 letters all fall in one bucket of murv's name index (32-bit FNV-1a
// over 4096 buckets, probed linearly: see src/library/name_table.cpp), and
// random.murv, the same layout with names drawn at random; header lines of
// eight names each, the names again and again. flooded.in and random.in call
// one name in sixteen of each. lists.murv holds header lines that list as
// many names of two and three letters as a line of 255 bytes holds, drawn
// at random from 1600, and lists.in calls one in sixteen of those names.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }
};

const std::vector<std::string> modules = {
    "str",  "vec",   "mat",   "buf", "list", "map",  "set",   "io",   "net",  "mem",   "file", "hash",
    "tree", "heap",  "queue", "stk", "time", "math", "rand",  "path", "json", "xml",   "http", "sock",
    "log",  "cfg",   "arg",   "env", "proc", "thrd", "mutex", "lock", "sig",  "db",    "sql",  "cache",
    "img",  "audio", "font",  "gui", "win",  "key",  "crc",   "md5",  "sha",  "zip",   "bit",  "bigint",
    "frac", "cplx",  "poly",  "geo", "rect", "pt",   "color", "utf8", "re",   "deque", "ring", "pool"};
const std::vector<std::string> verbs = {
    "new",    "free",  "init",  "fini", "add",   "sub",   "mul",   "div",   "copy",   "move",     "find",   "get",
    "set",    "put",   "push",  "pop",  "read",  "write", "open",  "close", "sort",   "len",      "cmp",    "eq",
    "hash",   "clear", "reset", "load", "save",  "parse", "print", "fmt",   "append", "insert",   "remove", "size",
    "resize", "begin", "end",   "next", "prev",  "first", "last",  "min",   "max",    "abs",      "sum",    "count",
    "fill",   "swap",  "rev",   "join", "split", "trim",  "upper", "lower", "to_str", "from_str", "dup",    "scan"};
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

std::string block(random_source& random, const std::vector<std::string>& names, std::size_t first, std::size_t count) {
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

// Blocks of one to three names each, in the names' order.
std::string library_text(random_source& random, const std::vector<std::string>& names) {
    std::string library = "/* generated benchmark library: a preamble murv never copies */\n";
    for (std::size_t first = 0; first < names.size();) {
        std::size_t count = std::min(1 + random.below(3), names.size() - first);
        library += block(random, names, first, count);
        first += count;
    }
    return library;
}

// The large library and the list of its names; the small one: a block for
// each of `small_names` names picked at even steps through the list, from
// the often called to the rarely called ones.
bool write_libraries(random_source& random, const std::vector<std::string>& names, std::size_t small_names,
                     const std::string& directory) {
    std::string library = library_text(random, names);
    std::string small = "/* preamble */\n";
    for (std::size_t i = 0; i < small_names; ++i) small += block(random, names, i * (names.size() / small_names), 1);
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    return write_text(directory + "/library.murv", library) && write_text(directory + "/names.txt", list) &&
           write_text(directory + "/library_small.murv", small);
}

// Writes lines from `next_line` in chunks of whole lines until the file
// holds `size` bytes, cutting the last chunk there if `exact`, else ending
// with the line that reaches the size. Every chunk goes to `seen` too.
bool write_lines(const std::string& path, std::size_t size, bool exact, const std::function<std::string()>& next_line,
                 const std::function<void(const std::string&)>& seen) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::string chunk;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        chunk.clear();
        while (chunk.size() < (1 << 16) && (exact || written + chunk.size() < size)) chunk += next_line();
        if (exact && chunk.size() > size - written) chunk.resize(size - written);
        seen(chunk);
        ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
        written += chunk.size();
    }
    return std::fclose(file) == 0 && ok;
}

bool is_word_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Which of a set of names a text refers to, by murv's rules: a name counts
// where it ends a word and either begins the word or follows a digit in it.
// Every occurrence is looked at, not only the first, so a name found nowhere
// is surely never referred to.
struct reference_finder {
    std::unordered_map<std::string_view, std::size_t> slot_of;
    std::vector<bool> referred;

    explicit reference_finder(const std::vector<std::string>& names) : referred(names.size(), false) {
        for (std::size_t i = 0; i < names.size(); ++i) slot_of.emplace(names[i], i);
    }
    void read(std::string_view text) {
        for (std::size_t word = 0; word < text.size();) {
            if (!is_word_byte(static_cast<unsigned char>(text[word]))) {
                ++word;
                continue;
            }
            std::size_t end = word;
            while (end < text.size() && is_word_byte(static_cast<unsigned char>(text[end]))) ++end;
            for (std::size_t start = word; start < end; ++start) {
                if (start > word && (text[start - 1] < '0' || text[start - 1] > '9')) continue;
                auto found = slot_of.find(text.substr(start, end - start));
                if (found != slot_of.end()) referred[found->second] = true;
            }
            word = end;
        }
    }
};

// Never part of the program text: no word of it holds "xq".
const std::string absent_suffix = "_xq";
constexpr std::size_t library_names = 1600;
constexpr std::size_t small_library_names = 16;

int write_text_data(std::uint64_t seed, std::size_t input_bytes, const std::string& directory) {
    random_source random{seed};
    std::vector<std::string> names = make_names(random, library_names);
    if (!write_libraries(random, names, small_library_names, directory)) return 1;

    // Names of the same make as the library's but not in it: those the text
    // never refers to make the absent library. A separate source leaves the
    // other files as they were before these libraries existed.
    random_source other{seed ^ 0x6a09e667f3bcc909ULL};
    std::set<std::string> in_library(names.begin(), names.end());
    std::vector<std::string> candidates;
    for (const std::string& name : make_names(other, 3 * library_names))
        if (in_library.count(name) == 0) candidates.push_back(name);
    reference_finder finder(candidates);
    bool suffix_seen = false;
    bool written = write_lines(
        directory + "/input.c", input_bytes, true, [&] { return program_line(random, names); },
        [&](const std::string& chunk) {
            // Chunks end at line ends (but the last), and no word spans lines.
            finder.read(chunk);
            suffix_seen = suffix_seen || chunk.find(absent_suffix) != std::string::npos;
        });
    if (!written) return 1;

    std::vector<std::string> absent;
    for (std::size_t i = 0; i < candidates.size() && absent.size() < library_names; ++i)
        if (!finder.referred[i]) absent.push_back(candidates[i]);
    std::vector<std::string> suffixed;
    for (const std::string& name : names) suffixed.push_back(name + absent_suffix);
    if (suffix_seen || absent.size() < library_names) {
        std::fputs("murv_bench_data: the text refers to names meant to be absent\n", stderr);
        return 3;
    }
    return write_text(directory + "/library_suffixed.murv", library_text(other, suffixed)) &&
                   write_text(directory + "/library_absent.murv", library_text(other, absent))
               ? 0
               : 1;
}

// ---- Hostile pairs ------------------------------------------------------

// murv reads lines in pieces of this many bytes at most.
constexpr std::size_t PIECE_BYTES = 255;
constexpr std::size_t LONGEST_NAME = 32;
// Long lines of runs: every piece, the line's last one too, is longer than
// the longest name, so a name at a piece's start is always followed by more
// of the run.
constexpr std::size_t RUN_LINE_BYTES = 4000;
static_assert(RUN_LINE_BYTES % PIECE_BYTES > LONGEST_NAME);

std::string hostile_library(const std::vector<std::string>& names) {
    std::string library = "/* hostile library */\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        library += "%" + names[i] + "\n    return " + std::to_string(i) + ";\n";
    return library;
}

// Pieces of exactly PIECE_BYTES: first each picked name right after an 'x'
// (its first occurrence, which fails), then the same names again as whole
// words (which would pass, were they first), then blanks. A line holds one
// to eight such pieces.
std::string late_boundary_line(random_source& random, const std::vector<std::string>& names) {
    std::string line;
    for (std::size_t pieces = 1 + random.below(8); pieces > 0; --pieces) {
        std::string piece;
        std::vector<std::string> picked;
        for (;;) {
            const std::string& name = random.pick(names);
            if (piece.size() + name.size() + 2 > PIECE_BYTES / 3) break;
            piece += "x" + name + " ";
            picked.push_back(name);
        }
        for (bool room = true; room;)
            for (const std::string& name : picked) {
                if (piece.size() + name.size() + 1 > PIECE_BYTES) {
                    room = false;
                    break;
                }
                piece += name + " ";
            }
        piece.resize(PIECE_BYTES, ' ');
        line += piece;
    }
    return line + "\n";
}

// Prefixes of the given names, one to `longest` bytes long, glued after a
// lead into a line that fits in one piece.
std::string glued_prefixes_line(random_source& random, const std::string& lead, const std::vector<std::string>& wholes,
                                std::size_t longest) {
    std::string line = lead;
    for (;;) {
        std::string prefix = random.pick(wholes).substr(0, 1 + random.below(longest));
        if (line.size() + prefix.size() + 1 > PIECE_BYTES) break;
        line += prefix;
    }
    return line + "\n";
}

int write_hostile_data(std::uint64_t seed, std::size_t input_bytes, const std::string& directory) {
    random_source random{seed};
    struct hostile_pair {
        std::string kind;
        std::vector<std::string> names;
        std::function<std::string()> line;
    };
    std::vector<hostile_pair> pairs;

    std::vector<std::string> names = make_names(random, library_names);
    pairs.push_back({"late_boundary", names, [&random, names] { return late_boundary_line(random, names); }});

    const std::string chain = "abcdefghijklmnopqrstuvwxyzABCDEF";
    static_assert(LONGEST_NAME == 32);
    std::vector<std::string> prefixes;
    for (std::size_t length = 1; length <= chain.size(); ++length) prefixes.push_back(chain.substr(0, length));
    // A prefix may be the whole chain; every prefix begins with the only 'a'.
    pairs.push_back({"prefix_chain", prefixes, [&random, wholes = std::vector<std::string>{chain}] {
                         return glued_prefixes_line(random, "x", wholes, LONGEST_NAME);
                     }});

    std::vector<std::string> runs;
    for (std::size_t length = 1; length <= LONGEST_NAME; ++length) runs.push_back(std::string(length, 'a'));
    pairs.push_back({"byte_run", runs, [] { return std::string(RUN_LINE_BYTES, 'a') + "\n"; }});

    // '=' is no name character, so every occurrence but the first, which
    // follows the piece's leading letter, passes both boundary tests.
    std::vector<std::string> equals_runs;
    for (std::size_t length = 1; length <= LONGEST_NAME; ++length) equals_runs.push_back(std::string(length, '='));
    pairs.push_back({"late_boundary_run", equals_runs, [] {
                         std::string line;
                         while (line.size() < RUN_LINE_BYTES) line += "x" + std::string(PIECE_BYTES - 1, '=');
                         return line + "\n";
                     }});

    std::vector<std::string> alternations;
    for (char first : {'a', 'b'})
        for (std::size_t length = 1; length <= LONGEST_NAME; ++length) {
            std::string name;
            for (std::size_t i = 0; i < length; ++i) name += (i % 2 == 0) == (first == 'a') ? 'a' : 'b';
            alternations.push_back(name);
        }
    pairs.push_back({"pair_run", alternations, [] {
                         std::string line;
                         for (std::size_t i = 0; i < RUN_LINE_BYTES; ++i) line += i % 2 == 0 ? 'a' : 'b';
                         return line + "\n";
                     }});

    // Every byte but the zero byte and the six blanks can stand in a name.
    std::string name_bytes;
    for (int byte = 1; byte < 256; ++byte)
        if (std::strchr(" \t\n\v\f\r", byte) == nullptr) name_bytes += static_cast<char>(byte);
    if (name_bytes.size() != 249) return 2;
    std::vector<std::string> wide;
    for (std::set<std::string> taken; wide.size() < library_names;) {
        std::string name;
        while (name.size() < LONGEST_NAME) name += name_bytes[random.below(name_bytes.size())];
        if (taken.insert(name).second) wide.push_back(name);
    }
    // Prefixes stop two bytes short of a whole name, so that two glued
    // prefixes hardly ever make one.
    pairs.push_back(
        {"pathological", wide, [&random, wide] { return glued_prefixes_line(random, "", wide, LONGEST_NAME - 2); }});

    // Lines of one piece each: a letter, then the run up to PIECE_BYTES with
    // the newline.
    auto early_line = [](const std::string& unit, char last) {
        std::string line = "x";
        while (line.size() + unit.size() < PIECE_BYTES - 1) line += unit;
        if (line.size() < PIECE_BYTES - 1) line += last;
        return line + "\n";
    };
    pairs.push_back({"early_names", {"ab", "ba"}, [early_line] { return early_line("ab", 'a'); }});
    pairs.push_back({"early_byte_run", {"aa"}, [early_line] { return early_line("a", 'a'); }});
    std::vector<std::string> long_alternations;
    for (const std::string& name : alternations)
        if (name.size() >= 2) long_alternations.push_back(name);
    pairs.push_back({"early_pair_run", long_alternations, [early_line] { return early_line("ab", 'a'); }});
    pairs.push_back({"zero_ended", {"aa"}, [] { return "x" + std::string(PIECE_BYTES - 2, 'a') + '\0'; }});
    pairs.push_back({"absent_byte_run", {"aa", "zz"}, [] { return std::string(RUN_LINE_BYTES, 'a') + "\n"; }});
    pairs.push_back({"absent_pair_run", {"ab", "zz"}, [] {
                         std::string line;
                         for (std::size_t i = 0; i < RUN_LINE_BYTES; ++i) line += i % 2 == 0 ? 'a' : 'b';
                         return line + "\n";
                     }});

    for (const hostile_pair& pair : pairs) {
        std::string base = directory + "/" + pair.kind;
        if (!write_text(base + ".murv", hostile_library(pair.names)) ||
            !write_lines(base + ".in", input_bytes, false, pair.line, [](const std::string&) {}))
            return 1;
    }
    return 0;
}

// ---- A flooded name index -----------------------------------------------

// murv's name index as of this benchmark's writing: 32-bit FNV-1a, its low
// 12 bits choosing one of 4096 buckets.
constexpr std::size_t INDEX_BUCKETS = 4096;

std::size_t index_bucket(const std::string& name) {
    std::uint32_t hash = 2166136261U;
    for (char byte : name) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619U;
    }
    return hash & (INDEX_BUCKETS - 1);
}

constexpr std::size_t FLOODED_NAME_BYTES = 12;

std::string random_letters(random_source& random) {
    std::string name;
    while (name.size() < FLOODED_NAME_BYTES) name += static_cast<char>('a' + random.below(26));
    return name;
}

// `library_names` distinct names of random letters; with `one_bucket`, only
// those that share the first one's bucket (about 4096 draws for each).
std::vector<std::string> letter_names(random_source& random, bool one_bucket) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    while (names.size() < library_names) {
        std::string name = random_letters(random);
        if (one_bucket && !names.empty() && index_bucket(name) != index_bucket(names[0])) continue;
        if (taken.insert(name).second) names.push_back(name);
    }
    return names;
}

// Blocks, each a header line that `header_of` writes for its number and a
// body of one line, until the library holds about `bytes`.
template <typename header_writer>
std::string blocks_of(const char* first_line, std::size_t bytes, header_writer&& header_of) {
    std::string library = first_line;
    for (std::size_t block = 0; library.size() < bytes; ++block)
        library += header_of(block) + "\n    return " + std::to_string(block) + ";\n";
    return library;
}

// Blocks whose header lines hold eight names each: all the names once, in
// order, then names drawn at random, until the library holds about `bytes`.
std::string flooded_layout(random_source& random, const std::vector<std::string>& names, std::size_t bytes) {
    constexpr std::size_t per_header = 8;
    return blocks_of("/* every header name again and again */\n", bytes, [&](std::size_t block) {
        std::string header = "%";
        for (std::size_t i = 0; i < per_header; ++i) {
            std::size_t first_pass = block * per_header + i;
            header += (i ? " " : "") + names[first_pass < names.size() ? first_pass : random.below(names.size())];
        }
        return header;
    });
}

std::string calls_of(random_source& random, const std::vector<std::string>& names) {
    std::string input;
    for (std::size_t i = 0; i < names.size(); i += 16)
        input += "    x = " + names[i] + "(y, " + std::to_string(random.below(1000)) + ");\n";
    return input;
}

// aa, ab, ..., zz, aaa, aab, ...: the first `library_names` of them.
std::vector<std::string> short_names() {
    std::vector<std::string> names;
    for (std::size_t length = 2; names.size() < library_names; ++length) {
        std::string name(length, 'a');
        while (names.size() < library_names) {
            names.push_back(name);
            std::size_t at = length;
            while (at > 0 && name[at - 1] == 'z') name[--at] = 'a';
            if (at == 0) break;
            ++name[at - 1];
        }
    }
    return names;
}

// Header lines that each list as many names as fit 255 bytes, drawn at
// random, until the library holds about `bytes`.
std::string long_lists_layout(random_source& random, const std::vector<std::string>& names, std::size_t bytes) {
    constexpr std::size_t header_most = 255;
    return blocks_of("/* long header lines of short names */\n", bytes, [&](std::size_t) {
        std::string header = "%";
        for (;;) {
            const std::string& name = names[random.below(names.size())];
            if (header.size() + 1 + name.size() > header_most) break;
            header += (header.size() > 1 ? " " : "") + name;
        }
        return header;
    });
}

int write_flooded_data(std::uint64_t seed, std::size_t library_bytes, const std::string& directory) {
    random_source random{seed};
    std::vector<std::string> flooded = letter_names(random, true);
    std::vector<std::string> spread = letter_names(random, false);
    std::vector<std::string> short_ones = short_names();
    return write_text(directory + "/flooded.murv", flooded_layout(random, flooded, library_bytes)) &&
                   write_text(directory + "/random.murv", flooded_layout(random, spread, library_bytes)) &&
                   write_text(directory + "/flooded.in", calls_of(random, flooded)) &&
                   write_text(directory + "/random.in", calls_of(random, spread)) &&
                   write_text(directory + "/lists.murv", long_lists_layout(random, short_ones, library_bytes)) &&
                   write_text(directory + "/lists.in", calls_of(random, short_ones))
               ? 0
               : 1;
}

// ---- murv-explain's own hostile pairs ----------------------------------------

// A library of one block whose body is one line of `bytes` bytes, runs of
// 1000 'z' between blanks, for the input "zz": every byte of the body ends
// the name 'zz', and none of them as a whole word.
bool write_z_runs(std::size_t bytes, const std::string& directory) {
    std::string line;
    while (line.size() + 1001 <= bytes) line += (line.empty() ? "" : " ") + std::string(1000, 'z');
    return write_text(directory + "/z_runs.murv", "%zz\n" + line + "\n") && write_text(directory + "/zz.in", "zz\n");
}

// 1600 names 'routine_0000' to 'routine_1599', and inputs of distinct words
// each two substitutions from one of them and none a name: some 1.5
// million words in 20 MB, which murv skips and the misspelt names' check
// must look at one by one. The same words begin both inputs, the small one
// a tenth of the large one.
bool write_routines(random_source& random, std::size_t bytes, const std::string& directory) {
    std::vector<std::string> names;
    std::string library;
    for (std::size_t i = 0; i < library_names; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "routine_%04zu", i);
        names.emplace_back(name);
        library += "%" + names.back() + "\n    return " + std::to_string(i) + ";\n";
    }
    const std::string word_bytes = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::set<std::string> taken(names.begin(), names.end());
    std::string text;
    std::size_t on_line = 0;
    while (text.size() < bytes) {
        std::string word = random.pick(names);
        std::size_t first = random.below(word.size());
        std::size_t second = (first + 1 + random.below(word.size() - 1)) % word.size();
        for (std::size_t at : {first, second}) {
            char replaced = word[at];
            while (word[at] == replaced) word[at] = word_bytes[random.below(word_bytes.size())];
        }
        if (!taken.insert(word).second) continue;
        text += word + (++on_line % 8 == 0 ? "\n" : " ");
    }
    std::size_t small_end = text.find('\n', bytes / 10);
    return write_text(directory + "/routines.murv", library) && write_text(directory + "/routines.in", text) &&
           write_text(directory + "/routines_small.in", text.substr(0, small_end + 1));
}

int write_explain_data(std::uint64_t seed, std::size_t bytes, const std::string& directory) {
    random_source random{seed};
    return write_z_runs(bytes, directory) && write_routines(random, bytes, directory) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc == 5 ? argv[1] : "";
    if (mode != "text" && mode != "hostile" && mode != "flooded" && mode != "explain") {
        std::fputs("usage: murv_bench_data text|hostile|flooded|explain <seed> <bytes> <directory>\n", stderr);
        return 2;
    }
    std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    std::size_t input_bytes = std::strtoull(argv[3], nullptr, 10);
    std::string directory = argv[4];
    int status = mode == "text"      ? write_text_data(seed, input_bytes, directory)
                 : mode == "hostile" ? write_hostile_data(seed, input_bytes, directory)
                 : mode == "flooded" ? write_flooded_data(seed, input_bytes, directory)
                                     : write_explain_data(seed, input_bytes, directory);
    if (status == 1) std::fprintf(stderr, "murv_bench_data: cannot write into %s\n", directory.c_str());
    return status;
}
