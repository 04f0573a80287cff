// Phases 3 and 4 when reading or writing fails part-way: the phase must
// fail and say so, never pass an incomplete output off as written.
#include <gtest/gtest.h>

#include <string>

#include "common/piece_writer.h"
#include "common/platform.h"
#include "engine_values.h"
#include "library/name_table.h"
#include "output/write_output.h"
#include "support.h"

namespace {

// What the next opens hand out: real files, except for the output (a
// failing writer) or the source (a failing reader) when asked for.
struct fault_plan {
    std::string sink;
    std::size_t write_fails_at = std::string::npos;
    bool close_fails = false;
    std::string source;
    std::size_t read_fails_at = std::string::npos;
};
fault_plan plan;

file_id planned_stream(const char*, open_mode mode) {
    if (mode == open_mode::read) return failing_read_stream(plan.source, plan.read_fails_at);
    return failing_write_stream(&plan.sink, plan.write_fails_at, plan.close_fails);
}

struct phase_run {
    phase_result result;
    std::string printed;
};

phase_run run_phase(phase_result (*phase)(const run_io&, const char*, const char*)) {
    phase_run run{};
    file_operations memory = memory_file_operations(planned_stream);
    run.printed = capture_stdout([&] { run.result = phase(io_through(memory), "source.txt", "out.txt"); });
    EXPECT_EQ(open_memory_files(), 0) << "a file was left open";
    return run;
}

// The phases with values of their own: a table that knows sqr and cube and
// needs only sqr, a reader and the output's writer.
phase_result blocks_needing_sqr(const run_io& io, const char* library, const char* output) {
    std::unique_ptr<name_table> table = table_of({"sqr", "cube"});
    table->needed[0] = 1;
    std::unique_ptr<piece_reader> reader = new_reader();
    auto files = std::make_unique<output_files>();
    start_output_files(*files);
    return write_blocks(io, *table, *reader, *files, library, output);
}

phase_result input_appended(const run_io& io, const char* input, const char* output) {
    std::unique_ptr<piece_reader> reader = new_reader();
    auto files = std::make_unique<output_files>();
    start_output_files(*files);
    return append_input(io, *reader, *files, input, output);
}

TEST(OutputFaults, WritesThatWorkGiveTheLayout) {
    plan = fault_plan{};
    plan.source = "pre\n%sqr\ns1\n%cube\nc1\n%sqr x\ns2";
    phase_run run = run_phase(blocks_needing_sqr);
    EXPECT_EQ(run.result, PHASE_DONE);
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(plan.sink, "s1\ns2\n");
}

// A block body, and so an input, larger than the write buffer: each phase
// then writes part of its output while it copies and the rest, with the
// closing newline, when it closes the output, so that a failure can strike
// either write.
std::string larger_than_the_write_buffer() {
    std::string body;
    while (body.size() <= WRITE_BUFFER_SIZE + WRITE_BUFFER_SIZE / 2) body += std::string(99, 'b') + "\n";
    return body;
}

TEST(OutputFaults, FailedWriteOrCloseFailsEachPhase) {
    const std::string body = larger_than_the_write_buffer();
    const std::string source = "%sqr\n" + body;
    // How much of the output reached the file before the failure.
    enum class reached { nothing, all_but_the_last_write, everything };
    struct fault_case {
        const char* label;
        phase_result (*phase)(const run_io&, const char*, const char*);
        std::size_t output_size;
        std::size_t write_fails_at;
        bool close_fails;
        reached written;
    };
    const std::size_t blocks = body.size() + 1;
    const std::size_t input = source.size() + 1;
    const fault_case cases[] = {
        {"blocks: first write, while copying", blocks_needing_sqr, blocks, 0, false, reached::nothing},
        {"blocks: last write, with the closing newline", blocks_needing_sqr, blocks, blocks - 1, false,
         reached::all_but_the_last_write},
        {"blocks: close", blocks_needing_sqr, blocks, std::string::npos, true, reached::everything},
        {"input: first write, while copying", input_appended, input, 0, false, reached::nothing},
        {"input: last write, with the closing newline", input_appended, input, input - 1, false,
         reached::all_but_the_last_write},
        {"input: close", input_appended, input, std::string::npos, true, reached::everything},
    };
    for (const fault_case& c : cases) {
        plan = fault_plan{};
        plan.source = source;
        plan.write_fails_at = c.write_fails_at;
        plan.close_fails = c.close_fails;
        phase_run run = run_phase(c.phase);
        EXPECT_EQ(run.result, PHASE_FAILED) << c.label;
        EXPECT_EQ(run.printed, "Error writing file:out.txt\n") << c.label;
        switch (c.written) {
            case reached::nothing: EXPECT_EQ(plan.sink.size(), 0U) << c.label; break;
            case reached::all_but_the_last_write:
                EXPECT_GT(plan.sink.size(), 0U) << c.label;
                EXPECT_LT(plan.sink.size(), c.output_size) << c.label;
                break;
            case reached::everything: EXPECT_EQ(plan.sink.size(), c.output_size) << c.label; break;
        }
    }
}

TEST(OutputFaults, FailedReadFailsEachPhase) {
    for (auto phase : {blocks_needing_sqr, input_appended}) {
        plan = fault_plan{};
        plan.source = "%sqr\ns1\ns2\n";
        plan.read_fails_at = 6;
        phase_run run = run_phase(phase);
        EXPECT_EQ(run.result, PHASE_FAILED);
        EXPECT_EQ(run.printed, "Error reading file:source.txt\n");
        // The lost piece and the closing newline are not written.
        EXPECT_EQ(plan.sink, phase == blocks_needing_sqr ? "" : "%sqr\n");
    }
}

}  // namespace
