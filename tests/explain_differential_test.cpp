// murv-explain's selection against murv's own output, over the random
// corpus of the scan's differential test: for every library and input, the
// blocks murv-explain reports as selected are exactly the blocks whose
// bodies murv copies, and its report has one note per selected block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/piece_reader.h"
#include "driver/run_merge.h"
#include "explain/explain.h"
#include "explain/explain_report.h"
#include "library/library_format.h"
#include "random_corpus.h"
#include "support.h"

namespace {

// The pieces of a file, cut by the reader both programs use.
std::vector<line_piece> pieces_of(const std::string& path, std::vector<std::string>& storage) {
    static piece_reader reader;
    file_id file = open_stream(path.c_str(), open_mode::read);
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

TEST(ExplainDifferential, TheSelectionIsTheBlocksMurvCopies) {
    std::size_t selected_total = 0;
    std::size_t unselected_total = 0;
    for (const library_shape& shape : corpus_shapes()) {
        for (int seed = 0; seed < shape.seeds; ++seed) {
            random_source random{static_cast<std::uint64_t>(seed) * 7919 + shape.names};
            std::vector<std::string> names = random_names(random, shape.alphabet, shape.names);
            scratch_dir dir;
            std::string library = dir.file("lib.murv");
            std::string input = dir.file("prog.in");
            std::string output = dir.file("prog.out");
            write_file(library, random_library(random, names, shape.alphabet));
            write_file(input, random_input(random, names, shape.alphabet, shape.input_size));
            std::string where = std::string(shape.label) + ", seed " + std::to_string(seed);

            std::vector<bool> selected;
            explain_summary summary{};
            explain_failure failure{};
            ASSERT_TRUE(explain_files(library.c_str(), input.c_str(), summary, failure, remember_block, &selected))
                << where << ": " << failure.reason;
            std::string report(report_contents());

            const char* arguments[] = {"murv", library.c_str(), input.c_str(), output.c_str()};
            int status = -1;
            capture_stdout([&] { status = run_merge(4, arguments); });
            ASSERT_EQ(status, 0) << where;
            EXPECT_EQ(read_file(output), bodies_of(library, selected) + "\n" + input_text_of(input) + "\n") << where;

            std::size_t selected_count = 0;
            for (bool block : selected) selected_count += block;
            EXPECT_EQ(summary.blocks, selected.size()) << where;
            EXPECT_EQ(summary.selected, selected_count) << where;
            EXPECT_EQ(count_of(report, ": note: block selected by '"), selected_count) << where;
            EXPECT_EQ(count_of(report, ": warning: ") + unlisted_warnings(report), summary.warnings) << where;
            selected_total += selected_count;
            unselected_total += selected.size() - selected_count;
        }
    }
    // The corpus must give both outcomes plenty of chances.
    EXPECT_GT(selected_total, 100U);
    EXPECT_GT(unselected_total, 100U);
}

}  // namespace
