// The fast scan's engine: its work follows the input's length whatever the
// names, and it works the same for texts and names of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/chars.h"
#include "common/pieces.h"
#include "engine_values.h"
#include "library/name_table.h"
#include "literal_scan.h"
#include "scan/block_filter.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/reference_rules.h"
#include "scan/scan_input.h"
#include "scan/vector_forms.h"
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

// Each of the scan's shortcuts keeps some input cheap that would cost many
// times as much without it; these are such inputs, each with a bound far
// below its cost without the shortcut named and well above its cost with
// every shortcut in place.
struct shortcut_case {
    const char* shortcut;
    std::vector<std::string> names;
    std::string input;
    bool as_one_text;  // else as a file's pieces
    std::size_t most_chain_steps;
    std::size_t most_ends_examined;
    std::size_t most_bytes_read;
};

// `prefixes` names of `unit` repeated to `length` bytes after a prefix of
// two letters, each prefix its own: their ends share the long tail of names
// that are runs of `unit`.
std::vector<std::string> prefixed_runs(const std::string& unit, std::size_t length, std::size_t prefixes) {
    std::vector<std::string> names;
    for (char first = 'b'; first <= 'z' && names.size() < prefixes; ++first)
        for (char second = 'b'; second <= 'z' && names.size() < prefixes; ++second)
            names.push_back(std::string{first, second} + repeated(unit, length));
    return names;
}

std::vector<shortcut_case> shortcut_cases() {
    std::vector<shortcut_case> cases;
    // Every name of the tail is met in the first run; the walk at each end
    // of a prefixed name stops at the tail's first name.
    std::vector<std::string> tails = overlapping_names("a", 30);
    std::vector<std::string> prefixed = prefixed_runs("a", 30, 600);
    std::string text = repeated("a", 30);
    for (const std::string& name : prefixed) text += " " + name;
    std::vector<std::string> names = tails;
    names.insert(names.end(), prefixed.begin(), prefixed.end());
    cases.push_back(
        {"the walk stops at the first name met before", names, text, true, 4 * text.size(), SIZE_MAX, SIZE_MAX});
    // In a run of a pair the states alternate: each end is dismissed at
    // once, its state's names all met. A name that never occurs keeps the
    // rest of the text from being passed over.
    std::vector<std::string> pair_names = overlapping_names("ab", 64);
    pair_names.push_back("never");
    std::string pairs = "_" + repeated("ab", 200000);
    cases.push_back({"a state whose names were all met is dismissed", pair_names, pairs, true, pairs.size() / 8,
                     SIZE_MAX, SIZE_MAX});
    // In a run of one byte one state ends names at every byte.
    std::vector<std::string> run_names = overlapping_names("a", 32);
    run_names.push_back("never");
    std::string run = "x" + repeated("a", 400000);
    cases.push_back({"a run of one state is passed at once", run_names, run, true, SIZE_MAX, run.size() / 8, SIZE_MAX});
    // With a name that never occurs, the rest of a piece is never passed
    // over for having met every name; a run of one state, or of two
    // alternating, whose names were met is passed over unread all the same,
    // the automaton going on after it in the state it leaves. Runs within
    // one-piece lines, and runs over lines cut into many pieces.
    struct run_case {
        std::vector<std::string> names;
        std::string line;
    };
    const std::vector<run_case> unread_runs = {
        {{"aa", "never"}, "x" + repeated("a", 253) + "\n"},
        {{"ab", "never"}, "x" + repeated("ab", 253) + "\n"},
        {{"ab", "ba", "never"}, "x" + repeated("ab", 253) + "\n"},
        {{"aa", "never"}, repeated("a", 9 * PIECE_MAX_SIZE + 3) + "\n"},
        {{"abab", "baba", "never"}, repeated("ab", 5 * PIECE_MAX_SIZE + 1) + "\n"},
    };
    for (const run_case& run_of : unread_runs) {
        std::string input;
        while (input.size() < 512 * 1024) input += run_of.line;
        cases.push_back({"a run of one state, or two, is not read", run_of.names, input, false, SIZE_MAX, SIZE_MAX,
                         input.size() / 8});
    }
    return cases;
}

TEST(ScanCost, EachShortcutKeepsItsInputCheap) {
    for (const shortcut_case& c : shortcut_cases()) {
        std::unique_ptr<name_table> table = table_of(c.names);
        scan_work work{};
        if (c.as_one_text) {
            work = mark_text_references(*table, c.input, false);
        } else {
            scratch_dir dir;
            std::string path = dir.file("prog.in");
            write_file(path, c.input);
            work = scan_file_spans(*table, path, false);
        }
        EXPECT_LE(work.chain_steps, c.most_chain_steps) << c.shortcut;
        EXPECT_LE(work.ends_examined, c.most_ends_examined) << c.shortcut;
        EXPECT_LE(work.bytes_read, c.most_bytes_read) << c.shortcut;
    }
}

// A listener of every piece and of every later occurrence, as murv-explain
// is: it wants later occurrences of every name for good, or of none, and
// keeps those that are whole words, by their place in the text.
struct later_use_listener {
    static constexpr bool WANTS_LATER_OCCURRENCES = true;
    static constexpr bool WANTS_EVERY_PIECE = true;
    const name_table* table;
    const char* text;
    bool wanting;
    line_piece piece{};
    std::size_t bytes_read = 0;
    std::vector<std::pair<std::size_t, int>> whole_later_uses;

    void start_piece(const line_piece& next) { piece = next; }
    void finish_piece() {}
    static bool cares_about(name_slot /*slot*/) { return true; }
    bool wants_later_of(name_slot /*slot*/) const { return wanting; }
    bool wants_any_later() const { return wanting; }
    void first_occurrence(name_slot /*slot*/, std::size_t /*begin*/, bool /*whole_word*/) {}
    void later_occurrence(name_slot slot, std::size_t begin) {
        if (is_whole_word(piece.bytes, piece.text_size, begin, table->name_length[slot]))
            whole_later_uses.emplace_back(static_cast<std::size_t>(piece.bytes - text) + begin, slot);
    }
    static void count_chain_step() {}
    static void count_boundary_test() {}
    void count_bytes_read(std::size_t bytes) { bytes_read += bytes; }
};

later_use_listener scan_for_later_uses(const name_table& table, const std::string& text, bool wanting) {
    test_scan scan = start_test_scan(table);
    later_use_listener listener{&table, text.data(), wanting, line_piece{}, 0, {}};
    scan_span(*scan.search, piece_span{text.data(), text.size()}, listener);
    std::sort(listener.whole_later_uses.begin(), listener.whole_later_uses.end());
    return listener;
}

// What the listener must hear, found the slow way: in each piece, every
// occurrence of a name wholly inside its text after the first, that is a
// whole word.
std::vector<std::pair<std::size_t, int>> whole_later_uses_of(const name_table& table, const std::string& text) {
    std::vector<std::pair<std::size_t, int>> uses;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t size = std::min(text.find('\n', start) - start + 1, std::min(PIECE_MAX_SIZE, text.size() - start));
        std::size_t text_size = std::min(text.find('\0', start) - start, size);
        for (int slot = 0; slot < table.name_count; ++slot) {
            std::string name(table.names[slot], table.name_length[slot]);
            std::string piece_text = text.substr(start, text_size);
            std::size_t first = piece_text.find(name);
            for (std::size_t at = first; at != std::string::npos; at = piece_text.find(name, at + 1))
                if (at != first && is_whole_word(piece_text.data(), text_size, at, name.size()))
                    uses.emplace_back(start + at, slot);
        }
        start += size;
    }
    std::sort(uses.begin(), uses.end());
    return uses;
}

// Once every name has been met in a piece, only later uses that are whole
// words are left to hear: the automaton does not read the rest of a word
// longer than any name, nor, once nobody wants later uses, the rest of the
// piece. What it passes over holds none: every whole-word later use is
// still heard, on texts of long runs of name characters and others.
TEST(ScanCost, LaterUsesAreSoughtOnlyWhereWholeWordsCanBe) {
    struct case_of_runs {
        const char* label;
        std::vector<std::string> names;
        std::string line;
        bool wanting;
        double most_read;  // of the text's bytes
    };
    const std::string longest = repeated("abc", NAME_SLOT_SIZE);
    const std::vector<case_of_runs> cases = {
        {"a pair of letters, names met early", {"ab", "ba"}, "x" + repeated("ab", 126) + "a\n", true, 0.25},
        {"one letter and '_'", {"a_", "_a"}, "x" + repeated("a_", 126) + "a\n", true, 0.25},
        {"a run of '=' once no later use is wanted", {"=", "=="}, "x" + repeated("=", 253) + "\n", false, 0.25},
        // A run as long as the longest name may be one, a whole-word later
        // use: it is read, and the longer run after it is not.
        {"a run of letters as long as a name is the name",
         {"=", longest},
         "x" + longest + " =" + longest + " =" + repeated("z", 184) + "\n",
         true,
         0.75},
    };
    for (const case_of_runs& c : cases) {
        std::unique_ptr<name_table> table = table_of(c.names);
        std::string text;
        while (text.size() < 256 * 1024) text += c.line;
        later_use_listener heard = scan_for_later_uses(*table, text, c.wanting);
        EXPECT_LE(static_cast<double>(heard.bytes_read), c.most_read * static_cast<double>(text.size())) << c.label;
        if (c.wanting) {
            EXPECT_EQ(heard.whole_later_uses, whole_later_uses_of(*table, text)) << c.label;
        }
    }

    std::uint64_t draw = 2026;
    auto next = [&draw](std::size_t bound) {
        draw = draw * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((draw >> 33) % bound);
    };
    const std::string bytes = "ab_1= ";
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> names;
        for (std::size_t count = 1 + next(3); names.size() < count;) {
            std::string name;
            for (std::size_t length = 1 + next(3); name.size() < length;) name += bytes[next(5)];
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        std::unique_ptr<name_table> table = table_of(names);
        std::string text;
        while (text.size() < 4 * 1024) {
            std::size_t run = next(8) == 0 ? 1 + next(90) : 1;
            std::size_t kind = next(200);
            char byte = kind == 0 ? '\0' : kind < 4 ? '\n' : bytes[next(bytes.size())];
            text.append(run, byte);
        }
        text += "\n";
        EXPECT_EQ(scan_for_later_uses(*table, text, true).whole_later_uses, whole_later_uses_of(*table, text))
            << "round " << round;
    }
}

// Without trace lines a marked name has nothing left to gain from the scan:
// once enough of them are marked the automaton is built anew without them,
// so that the scan of the rest of the input does not examine their ends.
// With trace lines every name stays, its later pieces still printed.
TEST(ScanCost, MarkedNamesAreShedFromTheAutomaton) {
    std::vector<std::string> names = overlapping_names("a", 32);
    names.push_back("never");
    std::string line;
    for (std::size_t length = 1; length <= NAME_SLOT_SIZE; ++length) line += " " + repeated("a", length) + "\n";
    std::string input;
    while (input.size() < 64 * 1024) input += line;
    scratch_dir dir;
    std::string path = dir.file("prog.in");
    write_file(path, input);
    for (bool trace : {false, true}) {
        std::unique_ptr<name_table> table = table_of(names);
        std::unique_ptr<piece_reader> reader = new_reader();
        scan_storage storage;
        capture_stdout(
            [&] { EXPECT_EQ(scan_input(run_io{}, *table, *reader, storage, path.c_str(), trace), PHASE_DONE); });
        EXPECT_EQ(automaton_names(*storage.automaton), trace ? names.size() : 1U) << "trace " << trace;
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
            mark_piece_references_literal(*table, text.data(), text.size(), nullptr);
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

// Read in parts as a scan reads a text: for each place where names end, as
// an offset of the text, the lengths of the names that end there.
std::vector<std::pair<std::size_t, std::vector<std::size_t>>> names_ending_in_parts(const name_automaton& automaton,
                                                                                    const std::string& text,
                                                                                    name_reading& reading) {
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> found;
    std::vector<name_end> ends(SCAN_PART_SIZE);
    for (std::size_t part = 0; part < text.size(); part += SCAN_PART_SIZE) {
        std::size_t size = std::min(SCAN_PART_SIZE, text.size() - part);
        std::size_t count = continue_name_ends(automaton, reading, text.data() + part, size, ends.data());
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<std::size_t> lengths;
            names_ending names = names_ending_at(ends[i]);
            while (next_name_ending(automaton, names)) lengths.push_back(names.length);
            found.emplace_back(part + ends[i].at, lengths);
        }
    }
    return found;
}

std::vector<std::pair<std::size_t, std::vector<std::size_t>>> names_ending_in_parts(const name_automaton& automaton,
                                                                                    const std::string& text) {
    name_reading reading;
    return names_ending_in_parts(automaton, text, reading);
}

// Read in parts as a scan reads a text: the ends found, as offsets of the
// text, and the bytes the automaton stepped through.
struct automaton_reading {
    std::vector<std::size_t> ends;
    std::size_t bytes_stepped;
};

automaton_reading read_in_parts(const name_automaton& automaton, const std::string& text) {
    automaton_reading read{{}, 0};
    name_reading reading;
    for (const auto& end : names_ending_in_parts(automaton, text, reading)) read.ends.push_back(end.first);
    read.bytes_stepped = reading.bytes_stepped;
    return read;
}

// Where a name's last two bytes are everywhere but its last four are not,
// the pairs' filter lets in nearly every block and is dropped; the filter
// of the last four bytes' sets lets in only the blocks where a name ends,
// and is chosen for as long as it stays sparse. The names end where they
// do whichever filter runs.
TEST(ScanFilter, TheLastFourBytesFilterWhereThePairsComeOutDense) {
    // A text read without a filter: every byte, and the few that the
    // streams of a part read again at its seams.
    constexpr double READ_WHOLE = 1.02;
    struct choice_case {
        const char* label;
        std::vector<std::string> names;
        std::string line;
        double most_stepped;  // of the text's bytes, with a filter
    };
    const std::vector<choice_case> cases = {
        {"names whose last pair is common", {"qqze", "wwre"}, "maze doze; here are ", 0.125},
        {"short names: the pairs are all there is", {"ze"}, "maze doze; here are ", READ_WHOLE},
    };
    for (const choice_case& c : cases) {
        std::unique_ptr<name_table> table = table_of(c.names);
        std::string text;
        while (text.size() < 256 * 1024) text += c.line;
        // Now and then a name ends, in every part.
        for (std::size_t at = 1000; at + 8 < text.size(); at += 9000) text.replace(at, 6, " " + c.names[0] + " ");
        std::vector<std::size_t> expected;
        for (std::size_t at = text.find(c.names[0]); at != std::string::npos; at = text.find(c.names[0], at + 1))
            expected.push_back(at + c.names[0].size() - 1);
        for (name_filter filter : {name_filter::fastest, name_filter::portable, name_filter::none}) {
            automaton_options options;
            options.filter = filter;
            test_scan scan = start_test_scan(*table, options);
            automaton_reading read = read_in_parts(*scan.automaton, text);
            EXPECT_EQ(read.ends, expected) << c.label << ", filter " << static_cast<int>(filter);
            double most = filter == name_filter::none ? READ_WHOLE : c.most_stepped;
            EXPECT_LE(static_cast<double>(read.bytes_stepped), most * static_cast<double>(text.size()))
                << c.label << ", filter " << static_cast<int>(filter);
        }
    }
}

// Where the filter saves nothing it rests, the longer the more often in a
// row it did, but never for more than 64 parts: after a long stretch where
// a name's last bytes are everywhere, the filter is back soon after the
// stretch ends, and the rest of the text is skipped.
TEST(ScanFilter, TheFilterIsBackSoonAfterALongDenseStretch) {
    std::unique_ptr<name_table> table = table_of({"ze"});
    std::string text;
    while (text.size() < 256 * SCAN_PART_SIZE) text += "maze doze; here are ";
    std::size_t dense = text.size();
    text += std::string(256 * SCAN_PART_SIZE, '-');
    constexpr std::size_t LONGEST_REST = 64;  // parts
    for (name_filter filter : {name_filter::fastest, name_filter::portable}) {
        automaton_options options;
        options.filter = filter;
        test_scan scan = start_test_scan(*table, options);
        automaton_reading read = read_in_parts(*scan.automaton, text);
        // The stretch is read whole, with the few bytes the streams of a
        // part read again at its seams.
        EXPECT_LE(static_cast<double>(read.bytes_stepped),
                  1.02 * static_cast<double>(dense) + static_cast<double>((LONGEST_REST + 2) * SCAN_PART_SIZE))
            << "filter " << static_cast<int>(filter);
    }
}

// A part read without a filter is read by several streams at once, each
// over its share of the part and starting a name's length before it: eight
// over a whole part, four over a short one. A name that ends at any byte is
// found once, by the stream whose bytes hold its end, wherever it begins,
// with the names that end where it does. With a cap on the dense rows the
// part is read as before, by streams that start where they may, or by one;
// both find the same.
TEST(ScanStreams, NamesAcrossTheStreamsSeamsAreFoundOnce) {
    const std::string longest = "abcdefghijklmnopqrstuvwxyz012345";
    ASSERT_EQ(longest.size(), NAME_SLOT_SIZE);
    std::unique_ptr<name_table> table = table_of({longest, "45", "5", "b"});
    // The seams of a whole part are at its eighths; a short text, read as
    // one part, has its seams at its quarters, and is tried at every byte.
    struct text_case {
        std::size_t size;
        std::size_t seam_step;
    };
    const std::vector<text_case> cases = {
        {2 * SCAN_PART_SIZE + 100, SCAN_PART_SIZE / 8}, {4095, 4095 / 4}, {1001, 1}, {257, 1}};
    for (const text_case& c : cases) {
        for (std::size_t seam = 0; seam <= std::min(c.size - 1, SCAN_PART_SIZE); seam += c.seam_step) {
            // The ends a name's length or so either side of the seam.
            std::size_t reach = c.seam_step == 1 ? 0 : NAME_SLOT_SIZE + 2;
            std::size_t first = std::max(seam, reach + NAME_SLOT_SIZE - 1) - reach;
            std::size_t last = std::min(seam + reach, c.size - 1);
            for (std::size_t end = first; end <= last; ++end) {
                std::string text(c.size, '-');
                text.replace(end + 1 - longest.size(), longest.size(), longest);
                const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> expected = {
                    {end + 2 - longest.size(), {1}}, {end, {longest.size(), 2, 1}}};
                for (std::size_t cap : {std::size_t{0}, std::size_t{4}}) {
                    automaton_options options;
                    options.filter = name_filter::none;
                    options.dense_state_cap = cap;
                    test_scan scan = start_test_scan(*table, options);
                    EXPECT_EQ(names_ending_in_parts(*scan.automaton, text), expected)
                        << "text of " << c.size << ", name ending at " << end << ", cap " << cap;
                }
            }
        }
    }
}

// The portable form and the processor's of the last four bytes' filter mark
// exactly the same blocks (the pairs' vector form may let in more, never
// fewer), on texts of every length the vector form takes, over bytes of
// both halves.
TEST(ScanFilter, TheFormsOfTheLastFourBytesFilterAgree) {
    std::uint64_t draw = 99;
    auto next = [&draw](std::size_t bound) {
        draw = draw * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((draw >> 33) % bound);
    };
    const std::string alphabet = "ab_c\x81\xfe";
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> names;
        while (names.size() < 1 + static_cast<std::size_t>(round % 4)) {
            std::string name;
            for (std::size_t length = 3 + next(4); name.size() < length;) name += alphabet[next(alphabet.size())];
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        std::unique_ptr<name_table> table = table_of(names);
        std::string text;
        for (std::size_t size = VECTOR_FORM_MIN_SIZE + next(3000); text.size() < size;)
            text += next(8) != 0 ? std::string(1, alphabet[next(alphabet.size())]) : std::string(next(400), '-');
        for (int copy = 0; copy < 5; ++copy)
            text.replace(next(text.size() - NAME_SLOT_SIZE), names[0].size(), names[0]);
        automaton_options options;
        options.filter = name_filter::portable;
        test_scan portable = start_test_scan(*table, options);
        test_scan fastest = start_test_scan(*table);
        for (filter_sets sets : {filter_sets::last_pairs, filter_sets::last_four}) {
            static bool by_portable[MAX_FILTER_BLOCKS];
            static bool by_fastest[MAX_FILTER_BLOCKS];
            std::size_t blocks = (text.size() + FILTER_BLOCK - 1) / FILTER_BLOCK;
            std::size_t marked = mark_filter_blocks(*portable.automaton, sets, text.data(), text.size(), by_portable);
            EXPECT_GT(marked, 0U) << "round " << round;
            EXPECT_LT(marked, blocks) << "round " << round;
            mark_filter_blocks(*fastest.automaton, sets, text.data(), text.size(), by_fastest);
            for (std::size_t block = 0; block < blocks; ++block) {
                if (sets == filter_sets::last_four)
                    EXPECT_EQ(by_fastest[block], by_portable[block]) << "round " << round << ", block " << block;
                else
                    EXPECT_TRUE(by_fastest[block] || !by_portable[block]) << "round " << round << ", block " << block;
            }
        }
    }
}

// The widest libraries the format allows: every slot full, every name of
// 32 bytes, drawn from all the bytes a header name can hold, or from all 256
// byte values (add_name takes any). The automaton has a state for nearly
// every byte of every name, and holds every one of them.
TEST(ScanCapacity, TheWidestLibrariesHoldEveryName) {
    std::string header_bytes;
    std::string every_byte;
    for (int byte = 0; byte < 256; ++byte) {
        every_byte += static_cast<char>(byte);
        if (byte != 0 && !is_blank(static_cast<unsigned char>(byte))) header_bytes += static_cast<char>(byte);
    }
    ASSERT_EQ(header_bytes.size(), 249U);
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
        EXPECT_EQ(build_name_automaton(*automaton, *table), MAX_NAMES) << bytes.size() << " byte values";
    }
}

}  // namespace
