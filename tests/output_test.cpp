// Phases 3 and 4 when reading or writing fails part-way: the phase must
// fail and say so, never pass an incomplete output off as written.
#include <gtest/gtest.h>

#include <string>

#include "common/platform.h"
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

phase_run run_phase(phase_result (*phase)(const char*, const char*)) {
    phase_run run{};
    file_operations_scope files(memory_file_operations(planned_stream));
    run.printed = capture_stdout([&] { run.result = phase("source.txt", "out.txt"); });
    EXPECT_EQ(open_memory_files(), 0) << "a file was left open";
    return run;
}

void need_only_sqr() {
    name_count = 0;
    add_name("sqr", 3);
    add_name("cube", 4);
    needed[0] = 1;
}

TEST(OutputFaults, WritesThatWorkGiveTheLayout) {
    need_only_sqr();
    plan = fault_plan{};
    plan.source = "pre\n%sqr\ns1\n%cube\nc1\n%sqr x\ns2";
    phase_run run = run_phase(write_blocks);
    EXPECT_EQ(run.result, PHASE_DONE);
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(plan.sink, "s1\ns2\n");
}

TEST(OutputFaults, FailedWriteOrCloseFailsEachPhase) {
    need_only_sqr();
    struct fault_case {
        const char* label;
        phase_result (*phase)(const char*, const char*);
        std::size_t write_fails_at;
        bool close_fails;
    };
    const fault_case cases[] = {
        {"blocks: first write", write_blocks, 0, false},
        {"blocks: closing newline", write_blocks, 3, false},
        {"blocks: close", write_blocks, std::string::npos, true},
        {"input: first write", append_input, 0, false},
        {"input: closing newline", append_input, 19, false},
        {"input: close", append_input, std::string::npos, true},
    };
    for (const fault_case& c : cases) {
        plan = fault_plan{};
        plan.source = "%sqr\ns1\nx = sqr(2)\n";
        plan.write_fails_at = c.write_fails_at;
        plan.close_fails = c.close_fails;
        phase_run run = run_phase(c.phase);
        EXPECT_EQ(run.result, PHASE_FAILED) << c.label;
        EXPECT_EQ(run.printed, "Error writing file:out.txt\n") << c.label;
    }
}

TEST(OutputFaults, FailedReadFailsEachPhase) {
    need_only_sqr();
    for (auto phase : {write_blocks, append_input}) {
        plan = fault_plan{};
        plan.source = "%sqr\ns1\ns2\n";
        plan.read_fails_at = 6;
        phase_run run = run_phase(phase);
        EXPECT_EQ(run.result, PHASE_FAILED);
        EXPECT_EQ(run.printed, "Error reading file:source.txt\n");
        // The lost piece and the closing newline are not written.
        EXPECT_EQ(plan.sink, phase == write_blocks ? "" : "%sqr\n");
    }
}

}  // namespace
