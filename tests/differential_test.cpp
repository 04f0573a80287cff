// The fast paths against the straightforward ones, over many seeded random
// libraries and inputs: the automaton scan, piece by piece and over whole
// files, must flag exactly the names that the search per name flags and
// print the same trace lines; the input copy must write exactly the text of
// every piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/chars.h"
#include "common/file_access.h"
#include "common/piece_reader.h"
#include "engine_values.h"
#include "hostile_corpus.h"
#include "library/name_table.h"
#include "literal_scan.h"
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

// Runs a scan from clear flags and returns the flags and what it printed.
template <typename Scan>
scan_outcome run_scan(name_table& table, Scan scan) {
    clear_needed(table);
    scan_outcome outcome;
    outcome.trace = capture_stdout(scan);
    outcome.flags = needed_flags(table);
    return outcome;
}

// The texts of a file's pieces, cut by the reader that the phases use.
std::vector<std::string> piece_texts(const std::string& path) {
    std::unique_ptr<piece_reader> reader = new_reader();
    file_id file = open_stream(file_access{}, path.c_str(), open_mode::read);
    start_reading(*reader, file);
    std::vector<std::string> texts;
    line_piece piece{};
    while (next_piece(*reader, piece) == piece_status::piece) texts.emplace_back(piece.bytes, piece.text_size);
    close_input(file);
    return texts;
}

// How many states get a dense row: as many as the budget allows, only the
// root, and a few, so that the deep states' way of reading is checked on
// every shape of library; and each with every way of finding the blocks
// where no name can end, and with none.
const std::size_t dense_caps[] = {0, 1, 5};

// Every way of finding the pieces where no name can end, and none.
const name_filter every_filter[] = {name_filter::fastest, name_filter::portable, name_filter::none};

// The automaton, piece by piece and over the whole file, with each of
// `filters`, against the search per name over every piece of the file, with
// trace lines and without. Returns the flags the search per name sets.
std::vector<int> check_against_literal(name_table& table, const std::string& path, const std::string& where,
                                       std::span<const name_filter> filters = every_filter) {
    std::vector<std::string> texts = piece_texts(path);
    std::unique_ptr<piece_reader> reader = new_reader();
    scan_storage storage;
    auto literal = [&] {
        for (const std::string& text : texts)
            mark_piece_references_literal(table, text.data(), text.size(), trace_to_standard_output(true));
    };
    scan_outcome expected = run_scan(table, literal);
    scan_outcome quiet{expected.flags, ""};
    for (name_filter filter : filters) {
        for (std::size_t cap : dense_caps) {
            automaton_options options;
            options.filter = filter;
            options.dense_state_cap = cap;
            auto by_piece = [&](bool trace) {
                return run_scan(table, [&] { mark_each_text(table, texts, trace, options); });
            };
            auto whole_file = [&](bool trace) {
                return run_scan(table, [&] {
                    EXPECT_EQ(scan_input(run_io{}, table, *reader, storage, path.c_str(), trace, options), PHASE_DONE);
                });
            };
            std::string at = where + ", dense rows capped at " + std::to_string(cap) + ", filter " +
                             std::to_string(static_cast<int>(filter));
            EXPECT_EQ(by_piece(true), expected) << at;
            EXPECT_EQ(whole_file(true), expected) << at;
            EXPECT_EQ(by_piece(false), quiet) << at;
            EXPECT_EQ(whole_file(false), quiet) << at;
        }
    }
    // On worker threads, in chunks small enough that every input takes many
    // of them and the automaton is built anew as names are marked; with
    // trace lines the scan stays on one thread, and its lines as they were.
    for (const scan_plan& plan :
         {scan_plan{2, CHUNK_BUFFER_MIN_SIZE, 0}, scan_plan{5, 1000, 0}, scan_plan{3, CHUNK_BUFFER_MIN_SIZE, 2000}}) {
        for (bool trace : {false, true}) {
            scan_outcome threaded = run_scan(table, [&] {
                EXPECT_EQ(scan_input(run_io{}, table, *reader, storage, path.c_str(), trace, automaton_options{}, plan),
                          PHASE_DONE);
            });
            EXPECT_EQ(threaded, trace ? expected : quiet)
                << where << ", " << plan.workers << " workers, chunks of " << plan.chunk_size;
        }
    }
    return expected.flags;
}

// Calls check(table, path, where) for each seeded case of `shape`: a table
// of its names and an input drawn for them in the file at path.
template <typename Check>
void for_each_case(const library_shape& shape, Check check) {
    for (int seed = 0; seed < shape.seeds; ++seed) {
        random_source random{static_cast<std::uint64_t>(seed) * 1000003 + shape.names};
        std::vector<std::string> names = random_names(random, shape.alphabet, shape.names);
        std::unique_ptr<name_table> table = table_of(names);
        scratch_dir dir;
        std::string path = dir.file("prog.in");
        write_file(path, random_input(random, names, shape.alphabet, shape.input_size));
        check(*table, path, std::string(shape.label) + ", seed " + std::to_string(seed));
    }
}

// The corpus comparison in parts that ctest runs side by side: each shape
// of library with each name filter.
struct corpus_part {
    library_shape shape;
    name_filter filter;
};

std::vector<corpus_part> corpus_parts() {
    std::vector<corpus_part> parts;
    for (const library_shape& shape : corpus_shapes())
        for (name_filter filter : every_filter) parts.push_back({shape, filter});
    return parts;
}

const char* filter_name(name_filter filter) {
    switch (filter) {
        case name_filter::fastest: return "fastest";
        case name_filter::portable: return "portable";
        case name_filter::none: return "none";
    }
    return "unknown";
}

// How GoogleTest shows a part in its messages.
[[maybe_unused]] void PrintTo(const corpus_part& part, std::ostream* out) {
    *out << part.shape.label << ", filter " << filter_name(part.filter);
}

// A part's test name: the words of its shape's label joined by '_', then
// its filter.
std::string corpus_part_name(const ::testing::TestParamInfo<corpus_part>& info) {
    std::string name;
    for (const char* at = info.param.shape.label; *at != '\0'; ++at) {
        auto byte = static_cast<unsigned char>(*at);
        if (is_letter(byte) || is_digit(byte))
            name += *at;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name + "_filter_" + filter_name(info.param.filter);
}

class ScanDifferentialOverTheCorpus : public ::testing::TestWithParam<corpus_part> {};

TEST_P(ScanDifferentialOverTheCorpus, TheAutomatonFlagsWhatTheSearchPerNameFlags) {
    const corpus_part& part = GetParam();
    for_each_case(part.shape, [&](name_table& table, const std::string& path, const std::string& where) {
        check_against_literal(table, path, where, {&part.filter, 1});
    });
}

// Named after what each holds: one shape of library with one name filter.
INSTANTIATE_TEST_SUITE_P(ShapeAndFilter, ScanDifferentialOverTheCorpus, ::testing::ValuesIn(corpus_parts()),
                         corpus_part_name);

TEST(ScanDifferential, TheCorpusGivesBothOutcomesPlentyOfChances) {
    // Over all the shapes, the search per name must both flag and leave
    // unflagged many names, or the comparisons above prove little.
    std::size_t flagged = 0;
    std::size_t unflagged = 0;
    for (const library_shape& shape : corpus_shapes()) {
        for_each_case(shape, [&](name_table& table, const std::string& path, const std::string&) {
            std::vector<std::string> texts = piece_texts(path);
            scan_outcome literal = run_scan(table, [&] {
                for (const std::string& text : texts)
                    mark_piece_references_literal(table, text.data(), text.size(), nullptr);
            });
            for (int flag : literal.flags) ++(flag ? flagged : unflagged);
        });
    }
    EXPECT_GT(flagged, 1000U);
    EXPECT_GT(unflagged, 1000U);
}

// A library may name a block twice; a table holds each name once.
std::vector<std::string> distinct_names(const std::vector<std::string>& names) {
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (seen.insert(name).second) distinct.push_back(name);
    return distinct;
}

TEST(ScanDifferential, HostileLibrariesAndInputs) {
    for (const hostile_case& c : hostile_cases()) {
        std::unique_ptr<name_table> table = table_of(distinct_names(c.names));
        scratch_dir dir;
        std::string path = dir.file("prog.in");
        write_file(path, c.input);
        std::vector<int> flags = check_against_literal(*table, path, c.label);
        auto flagged = static_cast<std::size_t>(std::count(flags.begin(), flags.end(), 1));
        EXPECT_GT(flagged, 0U) << c.label;
    }
}

TEST(ScanDifferential, ATextLongerThanTheAutomatonTakesAtOnce) {
    // mark_piece_references takes a text of any length, as the literal
    // search does, reading it in parts: names across the seam between two
    // parts, at every offset, still count.
    auto compare_scans = [](name_table& table, const std::string& text) {
        scan_outcome expected = run_scan(table, [&] {
            mark_piece_references_literal(table, text.data(), text.size(), trace_to_standard_output(true));
        });
        scan_outcome fast = run_scan(table, [&] { mark_text_references(table, text, true); });
        EXPECT_EQ(fast, expected);
        return fast == expected;
    };
    std::unique_ptr<name_table> table = table_of({std::string(NAME_SLOT_SIZE, 'w'), "seven_7", "s"});
    for (std::size_t offset = NAME_ENDS_MAX_TEXT - NAME_SLOT_SIZE - 2; offset <= NAME_ENDS_MAX_TEXT + 2; ++offset) {
        std::string text(offset, ' ');
        text += std::string(NAME_SLOT_SIZE, 'w') + " seven_7 s " + std::string(300, ' ');
        ASSERT_TRUE(compare_scans(*table, text)) << offset;
    }
    random_source random{99};
    std::vector<std::string> names = random_names(random, "ab_", 40);
    std::unique_ptr<name_table> random_table = table_of(names);
    compare_scans(*random_table, random_input(random, names, "ab_", 3 * NAME_ENDS_MAX_TEXT));
}

// Searches of their own over one shared automaton, each scanning a part of
// the input cut at a piece start and marking flags of its own: together
// they mark what one search over the whole input marks.
TEST(ScanDifferential, SearchesSharingOneAutomatonMarkWhatOneSearchMarks) {
    for (int seed = 0; seed < 20; ++seed) {
        random_source random{static_cast<std::uint64_t>(seed) + 500};
        std::vector<std::string> names = random_names(random, "ab_ ", 30);
        std::unique_ptr<name_table> table = table_of(names);
        std::string text = random_input(random, names, "ab_ ", 20000);
        test_scan whole = start_test_scan(*table);
        reference_marker marker = marker_for(*table, nullptr);
        scan_span(*whole.search, piece_span{text.data(), text.size()}, marker);
        std::vector<int> expected = needed_flags(*table);
        EXPECT_GT(std::count(expected.begin(), expected.end(), 1), 0) << "seed " << seed;

        // Cut after a newline, where a piece begins.
        std::size_t cut = text.find('\n', random.below(text.size())) + 1;
        if (cut == 0) cut = text.size();
        std::vector<piece_span> parts = {{text.data(), cut}, {text.data() + cut, text.size() - cut}};
        std::vector<int> merged(expected.size(), 0);
        for (const piece_span& part : parts) {
            search_storage search = allocate_name_search();
            start_search(*search, *whole.automaton);
            std::vector<std::uint8_t> own(MAX_NAMES, 0);
            reference_marker part_marker = marker_setting(*table, own.data(), nullptr);
            scan_span(*search, part, part_marker);
            for (std::size_t slot = 0; slot < merged.size(); ++slot) merged[slot] |= own[slot];
        }
        EXPECT_EQ(merged, expected) << "seed " << seed << ", cut at " << cut;
    }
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
        std::unique_ptr<piece_reader> reader = new_reader();
        auto files = std::make_unique<output_files>();
        start_output_files(*files);
        capture_stdout([&] { result = append_input(run_io{}, *reader, *files, input.c_str(), output.c_str()); });
        EXPECT_EQ(result, PHASE_DONE);
        EXPECT_EQ(read_file(output), expected + "\n") << seed;
    }
}

}  // namespace
