// The fast scan's engine: its work follows the input's length whatever the
// names, and it works the same for texts and names of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/chars.h"
#include "common/pieces.h"
#include "engine_values.h"
#include "library/name_table.h"
#include "literal_scan.h"
#include "scan/name_automaton.h"
#include "support.h"

namespace {

// `count` names: `unit` repeated, and each of its rotations repeated, cut to
// every length from 1 to a full slot, so that at every byte of a run of
// `unit` a name of every length ends.
std::vector<std::string> overlapping_names(const std::string& unit, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t rotation = 0; rotation < unit.size() && names.size() < count; ++rotation) {
        std::string base;
        while (base.size() < NAME_SLOT_SIZE) base += unit.substr(rotation) + unit.substr(0, rotation);
        for (std::size_t length = 1; length <= NAME_SLOT_SIZE && names.size() < count; ++length)
            names.push_back(base.substr(0, length));
    }
    return names;
}

std::string repeated(const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() < size) text += unit;
    text.resize(size);
    return text;
}

struct cost_case {
    const char* label;
    std::string unit;
    std::string line;  // one line of the input, newline included
};

// Each name may be tested at most once per piece, however often it occurs
// there: only its first occurrence can count. Walking the names that end at
// one place stops at the first one already met in the piece, so a place
// costs a step or two once the piece's first NAME_SLOT_SIZE bytes are past;
// NAME_SLOT_SIZE squared steps per piece cover the names that began in the
// piece before.
TEST(ScanCost, EachNameIsTestedAtMostOncePerPiece) {
    const std::vector<cost_case> cases = {
        {"one byte, first occurrences fail", "a", "x" + repeated("a", 253) + "\n"},
        {"a pair of bytes, first occurrences fail", "ab", "_" + repeated("ab", 253) + "\n"},
        {"one byte, every occurrence counts", "a", " " + repeated("a", 253) + "\n"},
        {"a line cut into many pieces", "ab", repeated("ab", 20 * PIECE_MAX_SIZE + 7) + "\n"},
        {"names that end at every byte of a cut line", "a", repeated("a", 9 * PIECE_MAX_SIZE) + "\n"},
    };
    for (const cost_case& c : cases) {
        std::unique_ptr<name_table> table = table_of(overlapping_names(c.unit, 64));
        std::string input;
        while (input.size() < 64 * 1024) input += c.line;
        std::size_t pieces = 0;
        for (std::size_t at = 0; at < input.size();) {
            std::size_t newline = input.find('\n', at);
            at += std::min(newline - at + 1, PIECE_MAX_SIZE);
            ++pieces;
        }
        std::size_t names = static_cast<std::size_t>(table->name_count);
        std::size_t most_tests = names * pieces;
        std::size_t most_steps = 2 * input.size() + pieces * (names + NAME_SLOT_SIZE * NAME_SLOT_SIZE);

        scratch_dir dir;
        std::string path = dir.file("prog.in");
        write_file(path, input);
        for (bool trace : {false, true}) {
            clear_needed(*table);
            scan_work whole_file{};
            capture_stdout([&] { whole_file = scan_file_spans(*table, path, trace); });
            EXPECT_LE(whole_file.boundary_tests, most_tests) << c.label << ", trace " << trace;
            EXPECT_LE(whole_file.chain_steps, most_steps) << c.label << ", trace " << trace;
        }

        // One long text is one piece: each name is tested once in all.
        scan_work one_text = mark_text_references(*table, input, false);
        EXPECT_LE(one_text.boundary_tests, names) << c.label;
        EXPECT_LE(one_text.chain_steps, 2 * input.size() + names) << c.label;
    }
}

// Once every name the automaton holds has been met in a piece, or past a
// zero byte, nothing more in the piece can count, and the automaton does
// not read the rest of it: on these inputs it reads a few bytes of each
// 255-byte piece, where without the shortcut it reads every byte.
TEST(ScanCost, ThePieceAfterEveryNameWasMetIsNotRead) {
    const std::vector<cost_case> cases = {
        {"two names met early in each piece", "ab ba", "x" + repeated("ab", 252) + "a\n"},
        {"a name met early in a run of one byte", "aa", "x" + repeated("a", 253) + "\n"},
        {"pieces of 255 bytes ending in a zero byte", "aa", "x" + repeated("a", 253) + std::string(1, '\0')},
        {"a zero byte early in each piece", "zz", "x" + std::string(1, '\0') + repeated("z", 252) + "\n"},
    };
    for (const cost_case& c : cases) {
        std::vector<std::string> names;
        for (std::size_t at = 0; at < c.unit.size();) {
            std::size_t blank = std::min(c.unit.find(' ', at), c.unit.size());
            names.push_back(c.unit.substr(at, blank - at));
            at = blank + 1;
        }
        std::unique_ptr<name_table> table = table_of(names);
        std::string input;
        while (input.size() < 512 * 1024) input += c.line;
        scratch_dir dir;
        std::string path = dir.file("prog.in");
        write_file(path, input);
        for (bool trace : {false, true}) {
            clear_needed(*table);
            scan_work work{};
            capture_stdout([&] { work = scan_file_spans(*table, path, trace); });
            EXPECT_LE(work.bytes_read, input.size() / 8) << c.label << ", trace " << trace;
        }
    }
}

// The automaton skips the blocks of a text where no name can end and starts
// again a name's length before the next block where one can: a name that
// begins in a skipped block, or in the part of a long text read before,
// still counts, wherever the seams fall.
TEST(ScanFilter, NamesAcrossSkippedBlocksAndPartsCount) {
    // Only its last two bytes could end a name: the filter finds nothing in
    // the bytes before them.
    const std::string longest = "abcdefghijklmnopqrstuvwxyz012345";
    ASSERT_EQ(longest.size(), NAME_SLOT_SIZE);
    std::unique_ptr<name_table> table = table_of({longest, "%", "#%"});
    for (std::size_t seam : {std::size_t{64}, std::size_t{4096}, std::size_t{1} << 14, std::size_t{1} << 15}) {
        for (std::size_t offset = seam - NAME_SLOT_SIZE - 2; offset <= seam + 2; ++offset) {
            std::string text(offset, ' ');
            // The tail makes every text long enough to be filtered.
            text += longest + " % #% " + std::string(seam, '-') + "%\n" + std::string(1024, '-');
            clear_needed(*table);
            mark_piece_references_literal(*table, text.data(), text.size(), false);
            std::vector<int> expected = needed_flags(*table);
            for (name_filter filter : {name_filter::fastest, name_filter::portable, name_filter::none}) {
                automaton_options options;
                options.filter = filter;
                clear_needed(*table);
                mark_text_references(*table, text, false, options);
                EXPECT_EQ(needed_flags(*table), expected)
                    << "seam " << seam << ", offset " << offset << ", filter " << static_cast<int>(filter);
            }
        }
    }
}

// The widest libraries the format allows: every slot full, every name of
// 32 bytes, drawn from all the bytes a header name can hold, or from all 256
// byte values (add_name takes any). The automaton has a state for nearly
// every byte of every name; it must still touch only a few megabytes, not a
// dense row per state.
TEST(ScanMemory, TheWidestLibrariesTouchAFewMegabytes) {
    std::string header_bytes;
    std::string every_byte;
    for (int byte = 0; byte < 256; ++byte) {
        every_byte += static_cast<char>(byte);
        if (byte != 0 && !is_blank(static_cast<unsigned char>(byte))) header_bytes += static_cast<char>(byte);
    }
    ASSERT_EQ(header_bytes.size(), 249U);
    constexpr std::size_t MOST_BYTES = 6 << 20;
    for (const std::string& bytes : {header_bytes, every_byte}) {
        auto table = std::make_unique<name_table>();
        std::uint64_t draw = 12345;
        while (static_cast<std::size_t>(table->name_count) < MAX_NAMES) {
            char name[NAME_SLOT_SIZE];
            for (char& byte : name) {
                draw = draw * 6364136223846793005ULL + 1442695040888963407ULL;
                byte = bytes[static_cast<std::size_t>((draw >> 33) % bytes.size())];
            }
            add_name(*table, name, sizeof name);
        }
        automaton_storage automaton = allocate_name_automaton();
        EXPECT_EQ(build_name_automaton(*automaton, *table), MAX_NAMES);
        EXPECT_LE(automaton_table_bytes(*automaton), MOST_BYTES) << bytes.size() << " byte values";
    }
}

}  // namespace
