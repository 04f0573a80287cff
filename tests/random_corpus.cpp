/*
 * Builds the test cases in a chain: a shape gives an alphabet and sizes, random_names makes a pool
 * of names from the alphabet, and random_input and random_library draw on that pool, so that both
 * keep meeting the same names. The draws all come from the caller's random_source and each one
 * advances it, so adding or reordering a draw changes the cases that follow under the same seed.
 */
#include "random_corpus.h"

#include <set>

#include "common/piece_reader.h"
#include "library/name_table.h"

const std::vector<library_shape>& corpus_shapes() {
    // The literal with \xff is split because a hex escape takes in every hex digit after it, and
    // 'b' is one.
    static const std::vector<library_shape> shapes = {
        {"three letters, few names", "abc", 6, 3000, 40},
        {"identifiers", "abcdefghijklmnopqrstuvwxyz_0123456789ABCXYZ", 120, 30000, 8},
        {"punctuation in names", "a+-.%!b(", 40, 20000, 8},
        {"bytes of 0x80 and above",
         "a\x80\xc3\xa9\xff"
         "b",
         30, 20000, 8},
        {"digits and underscores", "12_a", 60, 20000, 8},
        {"an input over several read buffers", "ab_1", 25, 3 * READ_BUFFER_SIZE + 999, 2},
        {"many names over several read buffers", "abcdefghijk_012", 500, 2 * READ_BUFFER_SIZE + 77, 1},
        {"a full table", "abcdefghijklmnopqrst_0123", MAX_NAMES, 30000, 2},
    };
    return shapes;
}

std::vector<std::string> random_names(random_source& random, const std::string& alphabet, std::size_t count) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    while (names.size() < count) {
        std::string name;
        // The test for an empty list comes first: deriving a name needs one to start from, and
        // below(0) would divide by zero.
        if (names.empty() || random.one_in(3)) {
            std::size_t length = random.one_in(10) ? NAME_SLOT_SIZE : 1 + random.below(12);
            while (name.size() < length) name += random.pick(alphabet);
        } else {
            const std::string& base = names[random.below(names.size())];
            switch (random.below(4)) {
                case 0: name = base.substr(0, 1 + random.below(base.size())); break;
                case 1: name = base.substr(random.below(base.size())); break;
                case 2: name = base + names[random.below(names.size())]; break;
                default: name = base + random.pick(alphabet); break;
            }
            // Two glued names can reach twice the slot size, and add_name refuses a name longer
            // than a slot.
            if (name.size() > NAME_SLOT_SIZE) name.resize(NAME_SLOT_SIZE);
        }
        // A repeat, such as a prefix that is the whole base, is dropped and drawn again, so the
        // loop ends only if the alphabet allows `count` distinct names.
        if (taken.insert(name).second) names.push_back(name);
    }
    return names;
}

std::string random_input(random_source& random, const std::vector<std::string>& names, const std::string& alphabet,
                         std::size_t size) {
    static const std::string around = " \t(),;+.2_xZ9\x80\xe9\xff";
    std::string input;
    while (input.size() < size) {
        std::size_t line_end = input.size() + (random.one_in(12) ? 200 + random.below(700) : random.below(80));
        while (input.size() < line_end) {
            const std::string& name = names[random.below(names.size())];
            switch (random.below(6)) {
                case 0:
                case 1: input += name; break;
                case 2: input += name.substr(0, random.below(name.size() + 1)); break;
                case 3: input += random.pick(alphabet); break;
                default: input += random.one_in(40) ? '\0' : random.pick(around); break;
            }
        }
        // Even a line of length 0 gets its newline while the input is short of `size`, so the loop
        // advances; only the last line may lack one.
        if (input.size() < size || random.one_in(2)) input += '\n';
    }
    return input;
}

namespace {

std::string random_header(random_source& random, const std::vector<std::string>& names, const std::string& alphabet) {
    static const std::string odd_spacing[] = {"  ", "\t", ", ", ",", "; ", "   "};
    std::string header = "%";
    if (random.one_in(8)) header += odd_spacing[random.below(std::size(odd_spacing))];
    std::size_t count = random.one_in(10) ? 0 : 1 + random.below(4);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) header += random.one_in(8) ? odd_spacing[random.below(std::size(odd_spacing))] : " ";
        header += names[random.below(names.size())];
        if (random.one_in(4)) header += '#';                                 // a name the input cannot refer to
        if (random.one_in(15)) header += names[random.below(names.size())];  // a word longer than a name, now and then
    }
    // Padding stops between 240 and 279 bytes, on either side of the 255-byte piece limit.
    if (random.one_in(25))
        while (header.size() < 240 + random.below(40)) header += random.pick(alphabet);
    // The position is at least 1, so the '%' stays the first byte.
    if (random.one_in(30)) header.insert(random.below(header.size()) + 1, 1, '\0');
    return header + "\n";
}

}  // namespace

std::string random_library(random_source& random, const std::vector<std::string>& names, const std::string& alphabet) {
    std::string library;
    if (random.one_in(2)) library += random_input(random, names, alphabet, random.below(120));
    std::size_t blocks = 1 + random.below(30);
    for (std::size_t block = 0; block < blocks; ++block) {
        library += random_header(random, names, alphabet);
        std::string body = random_input(random, names, alphabet, random.below(300));
        // After a finished line, 255 'b's fill a piece and the '%' opens the next one in mid-line;
        // with 253 or 254 it falls inside the first piece.
        if (random.one_in(10))
            body += std::string(PIECE_MAX_SIZE - random.below(3), 'b') + random_header(random, names, alphabet);
        library += body;
        // One unfinished body in three stays so, and the next header then continues its last line.
        if (!library.empty() && library.back() != '\n' && !random.one_in(3)) library += '\n';
    }
    return library;
}
