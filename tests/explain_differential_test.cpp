// murv-explain's selection against murv's own output, over the random
// corpus of the scan's differential test, its hostile shapes and names at
// piece seams: for every library and input, the blocks murv-explain reports
// as selected are exactly the blocks whose bodies murv copies, and its
// report has one note per selected block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/chunk_reader.h"
#include "common/file_access.h"
#include "common/heap_values.h"
#include "common/piece_reader.h"
#include "driver/run_merge.h"
#include "explain/explain.h"
#include "explain/explain_engine.h"
#include "explain/explain_report.h"
#include "hostile_corpus.h"
#include "library/library_format.h"
#include "random_corpus.h"
#include "scan/scan_in_parallel.h"
#include "support.h"

namespace {

// The pieces of a file, cut by the reader both programs use.
std::vector<line_piece> pieces_of(const std::string& path, std::vector<std::string>& storage) {
    static piece_reader reader;
    file_id file = open_stream(file_access{}, path.c_str(), open_mode::read);
    EXPECT_NE(file, NO_FILE) << path;
    start_reading(reader, file);
    storage.clear();
    line_piece piece{};
    while (next_piece(reader, piece) == piece_status::piece) storage.emplace_back(piece.bytes, piece.size);
    close_input(file);
    std::vector<line_piece> pieces;
    for (const std::string& bytes : storage)
        pieces.push_back(line_piece{bytes.data(), bytes.size(), bytes.substr(0, bytes.find('\0')).size()});
    return pieces;
}

// The block part murv's output must hold if the selection is right: the
// text of every body piece of the selected blocks, in library order.
std::string bodies_of(const std::string& library_path, const std::vector<bool>& selected) {
    std::vector<std::string> storage;
    std::string bodies;
    std::size_t block = 0;
    bool copying = false;
    for (const line_piece& piece : pieces_of(library_path, storage)) {
        if (is_header_line(piece)) {
            copying = selected.at(block++);
        } else if (copying) {
            bodies.append(piece.bytes, piece.text_size);
        }
    }
    EXPECT_EQ(block, selected.size());
    return bodies;
}

std::string input_text_of(const std::string& input_path) {
    std::vector<std::string> storage;
    std::string text;
    for (const line_piece& piece : pieces_of(input_path, storage)) text.append(piece.bytes, piece.text_size);
    return text;
}

void remember_block(void* context, std::uint64_t block, bool selected) {
    auto& blocks = *static_cast<std::vector<bool>*>(context);
    EXPECT_EQ(block, blocks.size());
    blocks.push_back(selected);
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The warnings that the report counts but leaves out, as its notes say.
std::uint64_t unlisted_warnings(const std::string& report) {
    const std::string said = " further warnings about this file are counted but not listed";
    std::uint64_t unlisted = 0;
    for (std::size_t at = report.find(said); at != std::string::npos; at = report.find(said, at + 1)) {
        std::size_t begin = report.rfind(' ', at - 1) + 1;
        unlisted += std::stoull(report.substr(begin, at - begin));
    }
    return unlisted;
}

// Every warning but the misspelt names', whose check hears the input on one
// thread only: the reading on many threads is compared with these.
warning_switches warnings_of_every_reading() {
    warning_switches switches = every_warning();
    switches.enabled[static_cast<std::size_t>(warning_kind::misspelled_name)] = false;
    return switches;
}

// The report and the selection of one reading, by `plan`.
struct explained_reading {
    std::string report;
    std::vector<bool> selected;
};

explained_reading explain_with_plan(const std::string& library, const std::string& input, const scan_plan& plan,
                                    const std::string& where) {
    explained_reading reading;
    explain_summary summary{};
    explain_failure failure{};
    heap_value<explain_engine> engine = new_explain_engine();
    engine->plan = plan;
    EXPECT_TRUE(explain_files_on(*engine, library.c_str(), input.c_str(), warnings_of_every_reading(), summary, failure,
                                 remember_block, &reading.selected))
        << where << ": " << failure.reason;
    reading.report = report_contents(*engine, summary);
    return reading;
}

// Plans whose chunks are small enough that every input takes many of them:
// chunks of the least size and of an odd one, from the first byte on or
// past a threshold.
const scan_plan THREADED_PLANS[] = {{3, CHUNK_BUFFER_MIN_SIZE, 0}, {4, 1000, 1500}};

// The report on many threads is the one on one thread, byte for byte.
void check_threaded_readings(const std::string& library, const std::string& input, const std::string& where) {
    explained_reading one = explain_with_plan(library, input, scan_plan{}, where);
    for (const scan_plan& plan : THREADED_PLANS) {
        explained_reading threaded = explain_with_plan(library, input, plan, where);
        std::string how = where + ", " + std::to_string(plan.workers) + " workers, chunks of " +
                          std::to_string(plan.chunk_size) + " bytes";
        EXPECT_EQ(threaded.report, one.report) << how;
        EXPECT_EQ(threaded.selected, one.selected) << how;
    }
}

struct selection_counts {
    std::size_t selected = 0;
    std::size_t unselected = 0;
};

// Runs murv-explain and murv on one library and input and checks that they
// agree; returns how many blocks were and were not selected. The input is
// named so that murv-explain reads the files as text, as C and as C++:
// its languages change what it warns about, never the selection.
selection_counts check_selection_as(const std::string& library_text, const std::string& input_text,
                                    const std::string& where, const char* input_name) {
    scratch_dir dir;
    std::string library = dir.file("lib.murv");
    std::string input = dir.file(input_name);
    std::string output = dir.file("prog.out");
    write_file(library, library_text);
    write_file(input, input_text);

    std::vector<bool> selected;
    explain_summary summary{};
    explain_failure failure{};
    heap_value<explain_engine> engine = new_explain_engine();
    EXPECT_TRUE(explain_files_on(*engine, library.c_str(), input.c_str(), every_warning(), summary, failure,
                                 remember_block, &selected))
        << where << ": " << failure.reason;
    std::string report(report_contents(*engine, summary));

    const char* arguments[] = {"murv", library.c_str(), input.c_str(), output.c_str()};
    int status = -1;
    capture_stdout([&] { status = run_merge(4, arguments); });
    EXPECT_EQ(status, 0) << where;
    EXPECT_EQ(read_file(output), bodies_of(library, selected) + "\n" + input_text_of(input) + "\n") << where;

    std::size_t selected_count = 0;
    for (bool block : selected) selected_count += block;
    EXPECT_EQ(summary.blocks, selected.size()) << where;
    EXPECT_EQ(summary.selected, selected_count) << where;
    EXPECT_EQ(count_of(report, ": note: block selected by '"), selected_count) << where;
    EXPECT_EQ(count_of(report, ": warning: ") + unlisted_warnings(report), summary.warnings) << where;
    check_threaded_readings(library, input, where);
    return {selected_count, selected.size() - selected_count};
}

selection_counts check_selection(const std::string& library_text, const std::string& input_text,
                                 const std::string& where) {
    selection_counts counts = check_selection_as(library_text, input_text, where, "prog.in");
    for (const char* name : {"prog.c", "prog.cpp"}) {
        selection_counts in_language = check_selection_as(library_text, input_text, where + ", " + name, name);
        EXPECT_EQ(in_language.selected, counts.selected) << where << ", " << name;
    }
    return counts;
}

TEST(ExplainDifferential, TheSelectionIsTheBlocksMurvCopies) {
    selection_counts total;
    for (const library_shape& shape : corpus_shapes()) {
        for (int seed = 0; seed < shape.seeds; ++seed) {
            random_source random{static_cast<std::uint64_t>(seed) * 7919 + shape.names};
            std::vector<std::string> names = random_names(random, shape.alphabet, shape.names);
            std::string library = random_library(random, names, shape.alphabet);
            std::string input = random_input(random, names, shape.alphabet, shape.input_size);
            selection_counts counts =
                check_selection(library, input, std::string(shape.label) + ", seed " + std::to_string(seed));
            total.selected += counts.selected;
            total.unselected += counts.unselected;
        }
    }
    // The corpus must give both outcomes plenty of chances.
    EXPECT_GT(total.selected, 100U);
    EXPECT_GT(total.unselected, 100U);
}

// Libraries and inputs of the bytes that open and close C's comments,
// literals, directives and members, and raw strings: whatever the lexer
// makes of them, the selection is murv's.
TEST(ExplainDifferential, TheSelectionInCAndCppText) {
    const std::string alphabet = "ab_/*\"'\\.->#R()x";
    for (int seed = 0; seed < 30; ++seed) {
        random_source random{static_cast<std::uint64_t>(seed) * 104729 + 5};
        std::vector<std::string> names = random_names(random, alphabet, 30);
        std::string library = random_library(random, names, alphabet);
        std::string input = random_input(random, names, alphabet, 20000);
        check_selection(library, input, "C punctuation, seed " + std::to_string(seed));
    }
}

// The scan's hostile shapes: first occurrences that fail, prefix chains,
// runs of one byte and of a pair, names over every byte value, the widest
// library.
TEST(ExplainDifferential, HostileLibrariesAndInputs) {
    random_source random{11};
    for (const hostile_case& c : hostile_cases()) {
        selection_counts counts = check_selection(library_of(random, c.names), c.input, c.label);
        EXPECT_GT(counts.selected, 0U) << c.label;
    }
}

// Names on both sides of the seam between two pieces of a long line, at
// every offset around it: whether a name counts in the second piece
// depends on its first occurrence there alone.
TEST(ExplainDifferential, NamesAtPieceSeams) {
    const std::string library = "%ab\nAB\n%b\nB\n%xab\nXAB\n%ab2\nAB2\n";
    const std::string tails[] = {"ab xab2 ab\n", " ab b\n", "ab2 b ab\n", "b2 xab ab2\n", "ab\n"};
    for (std::size_t lead = PIECE_MAX_SIZE - 6; lead <= PIECE_MAX_SIZE + 2; ++lead)
        for (char fill : {'x', ' '})
            for (const std::string& tail : tails)
                check_selection(library, std::string(lead, fill) + tail,
                                std::to_string(lead) + " '" + fill + "' then " + tail);
}

// Each explanation's report and tables are its engine's: a second engine
// explaining other files meanwhile changes nothing of the first one's
// report, which equals what a fresh engine reports on the same files.
TEST(ExplainDifferential, EachEngineKeepsItsOwnReport) {
    scratch_dir dir;
    const std::string library = dir.file("lib.murv");
    const std::string first_input = dir.file("first.c");
    const std::string second_input = dir.file("second.c");
    write_file(library,
               "%max\nlong max(long a, long b) { return a > b ? a : b; }\n%maxval\nlong maxval(long a) { "
               "return max(a, 0); }\n%is_prime\nint is_prime(long n);\n");
    write_file(first_input, "x = maxval(y);\n");
    write_file(second_input, "if (is_prmie(n)) return max(n, 1);\n");
    auto explain_on = [&](explain_engine& engine, const std::string& input, explain_summary& summary) {
        explain_failure failure{};
        EXPECT_TRUE(explain_files_on(engine, library.c_str(), input.c_str(), every_warning(), summary, failure))
            << failure.reason;
    };
    heap_value<explain_engine> first = new_explain_engine();
    heap_value<explain_engine> second = new_explain_engine();
    explain_summary first_summary{};
    explain_summary second_summary{};
    explain_on(*first, first_input, first_summary);
    explain_on(*second, second_input, second_summary);
    std::string first_report = report_contents(*first, first_summary);
    std::string second_report = report_contents(*second, second_summary);

    heap_value<explain_engine> fresh = new_explain_engine();
    explain_summary fresh_summary{};
    explain_on(*fresh, first_input, fresh_summary);
    EXPECT_EQ(first_report, report_contents(*fresh, fresh_summary));
    EXPECT_NE(first_report.find("unselected-use"), std::string::npos) << first_report;
    EXPECT_EQ(first_report.find("is_prmie"), std::string::npos) << first_report;
    EXPECT_NE(second_report.find("is_prmie"), std::string::npos) << second_report;
    // An engine explains the next pair as a fresh one does.
    explain_on(*first, second_input, first_summary);
    EXPECT_EQ(report_contents(*first, first_summary), second_report);
}

}  // namespace
