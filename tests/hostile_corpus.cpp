#include "hostile_corpus.h"

#include <set>

#include "common/chars.h"
#include "library/name_table.h"

namespace {

std::string repeated(const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() < size) text += unit;
    text.resize(size);
    return text;
}

// Every prefix, cut to lengths 1 to a full slot, of `unit` repeated and of
// each rotation of it: at every byte of a run of `unit` a name of every
// length ends.
std::vector<std::string> runs_of(const std::string& unit) {
    std::vector<std::string> names;
    for (std::size_t rotation = 0; rotation < unit.size(); ++rotation) {
        std::string base = repeated(unit.substr(rotation) + unit.substr(0, rotation), NAME_SLOT_SIZE);
        for (std::size_t length = 1; length <= NAME_SLOT_SIZE; ++length) names.push_back(base.substr(0, length));
    }
    return names;
}

// Every prefix of each word: chains of names each beginning the next.
std::vector<std::string> prefix_chains(const std::vector<std::string>& words) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& word : words)
        for (std::size_t length = 1; length <= word.size() && length <= NAME_SLOT_SIZE; ++length)
            if (taken.insert(word.substr(0, length)).second) names.push_back(word.substr(0, length));
    return names;
}

// `count` distinct names of `length` bytes (of 1 to a full slot when 0)
// drawn from `bytes`.
std::vector<std::string> drawn_names(random_source& random, const std::string& bytes, std::size_t count,
                                     std::size_t length) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    while (names.size() < count) {
        std::string name;
        std::size_t size = length > 0 ? length : 1 + random.below(NAME_SLOT_SIZE);
        while (name.size() < size) name += random.pick(bytes);
        if (taken.insert(name).second) names.push_back(name);
    }
    return names;
}

std::string all_bytes() {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

// The bytes a header name can hold: all but the blanks and the zero byte.
std::string header_name_bytes() {
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte)
        if (!is_blank(static_cast<unsigned char>(byte))) bytes += static_cast<char>(byte);
    return bytes;
}

bool fits_a_header(const std::string& name) {
    for (char byte : name)
        if (byte == '\0' || is_blank(static_cast<unsigned char>(byte))) return false;
    return true;
}

}  // namespace

std::vector<hostile_case> hostile_cases() {
    random_source random{7};
    std::vector<hostile_case> cases;
    std::string first_fails;
    for (int i = 0; i < 300; ++i)
        first_fails += "x" + repeated("a", random.below(300)) + (random.one_in(3) ? " a\n" : "\n");
    cases.push_back({"runs of one byte whose first occurrences fail", runs_of("a"), first_fails});
    std::string runs;
    for (int i = 0; i < 300; ++i) runs += repeated(random.one_in(2) ? "a" : " a", random.below(600)) + "\n";
    cases.push_back({"names that end at every byte", runs_of("a"), runs});
    std::string pairs;
    for (int i = 0; i < 300; ++i)
        pairs += std::string(1, random.pick("_x 1b")) + repeated("ab", random.below(600)) + random.pick("\n\n_ 9b");
    cases.push_back({"runs of a pair of bytes", runs_of("ab"), pairs});
    // Every name's first occurrence in a piece sticks to the letter before
    // it; a later one, now and then, stands alone.
    std::string pair_first_fails;
    for (int i = 0; i < 300; ++i)
        pair_first_fails += "x" + repeated("ab", random.below(400)) + (random.one_in(3) ? " ab ba\n" : "a\n");
    cases.push_back({"runs of a pair whose first occurrences fail", runs_of("ab"), pair_first_fails});
    // Runs of one byte and of a pair beside a name that never occurs, which
    // keeps the rest of a piece from being passed over: the scan passes over
    // the runs themselves, and must still see the names that end where a
    // run breaks off, in one piece or in lines cut into many.
    std::string broken_runs;
    const std::string breaks{" _xb\n\n\0", 7};
    for (int i = 0; i < 400; ++i)
        broken_runs += repeated(random.one_in(2) ? "a" : "ab", random.below(700)) + random.pick(breaks);
    cases.push_back(
        {"runs beside a name that never occurs", {"a", "aa", "ab", "ba", "bab", "aab", "abb", "never"}, broken_runs});
    std::vector<std::string> words = {"str_copy_all_fast_and_safe_ok", "str_cmp",    "vec_push_back_n", "vec_pop",
                                      "map_find_or_insert_default",    "mat_mul_add"};
    std::vector<std::string> chains = prefix_chains(words);
    std::string calls;
    while (calls.size() < 60000) {
        const std::string& word = words[random.below(words.size())];
        calls += std::string(1, random.pick(" (x_2.")) + word.substr(0, 1 + random.below(word.size())) +
                 random.pick("( ;_9a\n");
    }
    cases.push_back({"prefix chains", chains, calls});
    std::vector<std::string> deep = drawn_names(random, "abcdefghijklmnopqrstuvwxyz_", MAX_NAMES - 20, 0);
    for (std::string& name : deep) name.back() = '#';  // a suffix that never occurs
    for (std::size_t i = 0; i < 20; ++i) deep.push_back(deep[i].substr(0, deep[i].size() - 1) + "_");
    std::string prose;
    while (prose.size() < 80000) {
        const std::string& name = deep[random.below(deep.size())];
        prose += name.substr(0, name.size() - 1) + random.pick(" (\n_a");
    }
    cases.push_back({"deep prefixes that never end a name", deep, prose});
    std::string every = all_bytes();
    std::vector<std::string> wide = drawn_names(random, every, 400, 0);
    std::string noise;
    while (noise.size() < 80000)
        noise += random.one_in(2) ? wide[random.below(wide.size())] : std::string(1, random.pick(every));
    cases.push_back({"names over all 256 byte values", wide, noise});
    // Names of every byte value but '-' now and then in a text of '-': a
    // scan passes over most of it, and each name must still be seen.
    std::string but_dash;
    for (char byte : every)
        if (byte != '-') but_dash += byte;
    std::vector<std::string> sparse_names = drawn_names(random, but_dash, 300, 0);
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '-') sparse_names.push_back(std::string(1, '-') + static_cast<char>(byte));
    std::string sparse;
    while (sparse.size() < 200000) {
        sparse += std::string(random.below(400), '-');
        sparse += random.one_in(3) ? " " + sparse_names[random.below(sparse_names.size())] + " "
                                   : sparse_names[random.below(sparse_names.size())];
        if (random.one_in(4)) sparse += '\n';
    }
    cases.push_back({"names of every byte value, far apart", sparse_names, sparse});
    std::string header = header_name_bytes();
    std::vector<std::string> widest = drawn_names(random, header, MAX_NAMES, NAME_SLOT_SIZE);
    std::string hits;
    while (hits.size() < 100000) {
        const std::string& name = widest[random.below(widest.size())];
        hits += name.substr(random.below(4)) + random.pick(" \n") + random.pick(header);
    }
    cases.push_back({"1600 names of 32 bytes over every byte a header name holds", widest, hits});
    return cases;
}

std::string library_of(random_source& random, const std::vector<std::string>& names) {
    std::string library = "preamble\n";
    std::size_t block = 0;
    for (std::size_t first = 0; first < names.size(); ++block) {
        std::string header = "%";
        for (std::size_t count = 1 + random.below(3); count > 0 && first < names.size(); ++first)
            if (fits_a_header(names[first])) {
                header += (header.size() > 1 ? " " : "") + names[first];
                --count;
            }
        library += header + "\nbody of block " + std::to_string(block) + "\n";
    }
    return library;
}
