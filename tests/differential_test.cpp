// The fast paths against the straightforward ones, over many seeded random
// libraries and inputs: the automaton scan, piece by piece and over whole
// files, must flag exactly the names that the search per name flags and
// print the same trace lines; the input copy must write exactly the text of
// every piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/streams.h"
#include "library/name_table.h"
#include "output/write_output.h"
#include "random_corpus.h"
#include "scan/name_automaton.h"
#include "scan/scan_input.h"
#include "support.h"

namespace {

struct scan_outcome {
    std::vector<int> flags;
    std::string trace;
    bool operator==(const scan_outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const scan_outcome& outcome) {
    out << "flags";
    for (int flag : outcome.flags) out << " " << flag;
    return out << "\ntrace:\n" << outcome.trace;
}

void know_names(const std::vector<std::string>& names) {
    name_count = 0;
    for (const std::string& name : names) ASSERT_TRUE(add_name(name.data(), name.size()));
}

// Runs a scan from clear flags and returns the flags and what it printed.
template <typename Scan>
scan_outcome run_scan(bool trace, Scan scan) {
    for (int slot = 0; slot < name_count; ++slot) needed[slot] = 0;
    scan_outcome outcome;
    trace_enabled = trace;
    outcome.trace = capture_stdout(scan);
    trace_enabled = false;
    for (int slot = 0; slot < name_count; ++slot) outcome.flags.push_back(needed[slot]);
    return outcome;
}

// The texts of a file's pieces, cut by the reader that the phases use.
std::vector<std::string> piece_texts(const std::string& path) {
    static piece_reader reader;
    file_id file = open_stream(path.c_str(), open_mode::read);
    start_reading(reader, file);
    std::vector<std::string> texts;
    line_piece piece{};
    while (next_piece(reader, piece) == piece_status::piece) texts.emplace_back(piece.bytes, piece.text_size);
    close_input(file);
    return texts;
}

TEST(ScanDifferential, TheAutomatonFlagsWhatTheSearchPerNameFlags) {
    std::size_t flagged = 0;
    std::size_t unflagged = 0;
    for (const library_shape& shape : corpus_shapes()) {
        for (int seed = 0; seed < shape.seeds; ++seed) {
            random_source random{static_cast<std::uint64_t>(seed) * 1000003 + shape.names};
            std::vector<std::string> names = random_names(random, shape.alphabet, shape.names);
            know_names(names);
            scratch_dir dir;
            std::string path = dir.file("prog.in");
            write_file(path, random_input(random, names, shape.alphabet, shape.input_size));
            std::vector<std::string> texts = piece_texts(path);
            auto literal = [&] {
                for (const std::string& text : texts) mark_piece_references_literal(text.data(), text.size());
            };
            auto by_piece = [&] {
                prepare_scan();
                for (const std::string& text : texts) mark_piece_references(text.data(), text.size());
            };
            auto whole_file = [&] { EXPECT_EQ(scan_input(path.c_str()), PHASE_DONE); };
            std::string where = std::string(shape.label) + ", seed " + std::to_string(seed);

            scan_outcome expected = run_scan(true, literal);
            EXPECT_EQ(run_scan(true, by_piece), expected) << where;
            EXPECT_EQ(run_scan(true, whole_file), expected) << where;
            scan_outcome quiet{expected.flags, ""};
            EXPECT_EQ(run_scan(false, by_piece), quiet) << where;
            EXPECT_EQ(run_scan(false, whole_file), quiet) << where;
            for (int flag : expected.flags) ++(flag ? flagged : unflagged);
        }
    }
    // The data must give both outcomes plenty of chances.
    EXPECT_GT(flagged, 1000U);
    EXPECT_GT(unflagged, 1000U);
}

TEST(ScanDifferential, ATextLongerThanTheAutomatonTakesAtOnce) {
    // mark_piece_references takes a text of any length, as the literal
    // search does, reading it in parts: names across the seam between two
    // parts, at every offset, still count.
    know_names({std::string(NAME_SLOT_SIZE, 'w'), "seven_7", "s"});
    for (std::size_t offset = NAME_ENDS_MAX_TEXT - NAME_SLOT_SIZE - 2; offset <= NAME_ENDS_MAX_TEXT + 2; ++offset) {
        std::string text(offset, ' ');
        text += std::string(NAME_SLOT_SIZE, 'w') + " seven_7 s " + std::string(300, ' ');
        scan_outcome expected = run_scan(true, [&] { mark_piece_references_literal(text.data(), text.size()); });
        scan_outcome fast = run_scan(true, [&] {
            prepare_scan();
            mark_piece_references(text.data(), text.size());
        });
        ASSERT_EQ(fast, expected) << offset;
    }
    random_source random{99};
    std::vector<std::string> names = random_names(random, "ab_", 40);
    know_names(names);
    std::string text = random_input(random, names, "ab_", 3 * NAME_ENDS_MAX_TEXT);
    scan_outcome expected = run_scan(true, [&] { mark_piece_references_literal(text.data(), text.size()); });
    scan_outcome fast = run_scan(true, [&] {
        prepare_scan();
        mark_piece_references(text.data(), text.size());
    });
    EXPECT_EQ(fast, expected);
}

TEST(ScanDifferential, SlotsHoldingTheSameNameAreAllMarked) {
    // Phase 1 never stores a name twice, but a direct caller of add_name
    // can; both scans then mark and trace every such slot.
    name_count = 0;
    for (const char* name : {"ab", "x", "ab", "b", "ab"}) add_name(name, std::strlen(name));
    scratch_dir dir;
    std::string path = dir.file("prog.in");
    write_file(path, "zab x\nab b\n");
    std::vector<std::string> texts = piece_texts(path);
    scan_outcome expected = run_scan(true, [&] {
        for (const std::string& text : texts) mark_piece_references_literal(text.data(), text.size());
    });
    EXPECT_EQ(expected.trace, "Found: x\nFound: ab\nFound: ab\nFound: ab\n");
    EXPECT_EQ(run_scan(true, [&] { EXPECT_EQ(scan_input(path.c_str()), PHASE_DONE); }), expected);
}

TEST(CopyDifferential, AppendInputWritesTheTextOfEveryPiece) {
    for (int seed = 0; seed < 12; ++seed) {
        random_source random{static_cast<std::uint64_t>(seed)};
        std::vector<std::string> names = random_names(random, "ab", 10);
        scratch_dir dir;
        std::string input = dir.file("prog.in");
        std::string output = dir.file("prog.out");
        write_file(input, random_input(random, names, "ab", 1 + random.below(3 * READ_BUFFER_SIZE)));
        std::string expected;
        for (const std::string& text : piece_texts(input)) expected += text;
        phase_result result = PHASE_FAILED;
        capture_stdout([&] { result = append_input(input.c_str(), output.c_str()); });
        EXPECT_EQ(result, PHASE_DONE);
        EXPECT_EQ(read_file(output), expected + "\n") << seed;
    }
}

}  // namespace
