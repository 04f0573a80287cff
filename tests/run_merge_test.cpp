// The run as a whole, in process, under each worker plan: what it prints,
// its status and the output it writes, and, when a file that opened once
// fails to open later, which file the message names and what stays on disk.
#include <gtest/gtest.h>

#include <string>

#include "common/heap_values.h"
#include "common/platform.h"
#include "driver/run_merge.h"
#include "engine_values.h"
#include "support.h"

namespace {

const std::string banner = "\nMURV v1.0 (Quorlimbex) - the murv authors\n";

// run_merge's run with phase 2 shared out by `plan` instead of a worker for
// each processor, its files opened through `files`.
int run_merge_by(const scan_plan& plan, int argument_count, const char* const* arguments,
                 const file_access& files = {}) {
    heap_value<merge_state> run = allocate_value<merge_state>();
    run->plan = plan;
    run->io.files = files;
    return run_merge_on(*run, argument_count, arguments);
}

// A library of `count` one-name blocks, n0 to n<count - 1>, in slot order.
std::string numbered_library(int count) {
    std::string library;
    for (int i = 0; i < count; ++i) library += "%n" + std::to_string(i) + "\nbody " + std::to_string(i) + "\n";
    return library;
}

TEST(RunMerge, EveryPlanWritesTheSameOutput) {
    struct run_case {
        const char* label;
        std::string library;
        std::string input;
        std::string output;
    };
    std::string long_input;
    while (long_input.size() < 20000) long_input += "filler line " + std::to_string(long_input.size()) + "\n";
    const std::vector<run_case> cases = {
        {"the worked example", "; math\n%sqr cube\nsqr body\n%min max\nmax body\n", "x = max(a, b)\n",
         "max body\n\nx = max(a, b)\n\n"},
        // The last slot of a full table: the workers' marks are merged into
        // the table up to its very last slot.
        {"a full table whose input names only the last slot", numbered_library(static_cast<int>(MAX_NAMES)),
         "x = n1599;\n", "body 1599\n\nx = n1599;\n\n"},
        {"a full table whose input names the first and the last slots", numbered_library(static_cast<int>(MAX_NAMES)),
         "n1599 n0\n", "body 0\nbody 1599\n\nn1599 n0\n\n"},
        {"a name found only in the input's last chunk", "%early\ne\n%late\nl\n", long_input + "late\n",
         "l\n\n" + long_input + "late\n\n"},
        {"no name found", "%sqr\ns\n", long_input, "\n" + long_input + "\n"},
    };
    for (const run_case& c : cases) {
        for (const worker_plan& plan : WORKER_PLANS) {
            scratch_dir dir;
            std::string library = dir.file("lib.murv");
            std::string input = dir.file("prog.in");
            std::string output = dir.file("prog.out");
            write_file(library, c.library);
            write_file(input, c.input);
            const char* arguments[] = {"murv", library.c_str(), input.c_str(), output.c_str()};
            int status = 1;
            std::string printed = capture_stdout([&] { status = run_merge_by(plan.plan, 4, arguments); });
            EXPECT_EQ(status, 0) << c.label << ", " << plan.label;
            EXPECT_EQ(printed, banner + "Success.\n") << c.label << ", " << plan.label;
            EXPECT_EQ(read_file(output), c.output) << c.label << ", " << plan.label;
        }
    }
}

// A run whose output is standard output's own file prints its messages to
// standard error, so that the file holds the output alone; that is the
// run's own choice: a later run in the same process prints to standard
// output again.
TEST(RunMerge, EachRunChoosesWhereItsMessagesGo) {
    scratch_dir dir;
    std::string library = dir.file("lib.murv");
    std::string input = dir.file("prog.in");
    std::string output = dir.file("prog.out");
    write_file(library, "%sqr\nsqr body\n");
    write_file(input, "y = sqr(x)\n");
    heap_value<merge_state> run = allocate_value<merge_state>();
    const char* to_standard_output[] = {"murv", library.c_str(), input.c_str(), "/dev/stdout"};
    const char* to_a_file[] = {"murv", library.c_str(), input.c_str(), output.c_str()};
    int status = 1;
    std::string printed = capture_stdout([&] { status = run_merge_on(*run, 4, to_standard_output); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, "sqr body\n\ny = sqr(x)\n\n");
    printed = capture_stdout([&] { status = run_merge_on(*run, 4, to_a_file); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, banner + "Success.\n");
    EXPECT_EQ(read_file(output), "sqr body\n\ny = sqr(x)\n\n");
}

// Opens go: library, input (phases 1 and 2), output, library (phase 3),
// output, input (phase 4). The planned one fails; the rest reach the disk.
int opens_so_far;
int failing_open;

file_id fail_planned_open(const char* file_name, open_mode mode) {
    if (++opens_so_far == failing_open) return NO_FILE;
    return platform_file_operations.open(file_name, mode);
}

TEST(RunMerge, LateOpenFailuresLeaveWhatEarlierPhasesWrote) {
    struct late_case {
        const char* label;
        int failing_open;
        const char* named;
        std::string output_left;
    };
    const late_case cases[] = {
        {"output cannot be created", 3, "prog.out", "old output\n"},
        {"library cannot be opened again", 4, "lib.murv", ""},
        {"output cannot be appended to", 5, "prog.out", "sqr body\n\n"},
        {"input cannot be opened again", 6, "prog.in", "sqr body\n\n"},
    };
    for (const late_case& c : cases) {
        for (const worker_plan& plan : WORKER_PLANS) {
            SCOPED_TRACE(plan.label);
            scratch_dir dir;
            std::string library = dir.file("lib.murv");
            std::string input = dir.file("prog.in");
            std::string output = dir.file("prog.out");
            write_file(library, "%sqr\nsqr body\n%max\nmax body\n");
            write_file(input, "y = sqr(x)\n");
            write_file(output, "old output\n");
            const char* arguments[] = {"murv", library.c_str(), input.c_str(), output.c_str()};
            opens_so_far = 0;
            failing_open = c.failing_open;
            file_operations planned = platform_file_operations;
            planned.open = fail_planned_open;
            int status = 0;
            std::string printed =
                capture_stdout([&] { status = run_merge_by(plan.plan, 4, arguments, file_access{&planned}); });
            EXPECT_EQ(status, 1) << c.label;
            EXPECT_EQ(printed, banner + "Error opening file:" + dir.file(c.named) + "\n") << c.label;
            EXPECT_EQ(opens_so_far, c.failing_open) << c.label << ": a later phase ran";
            EXPECT_EQ(read_file(output), c.output_left) << c.label;
            EXPECT_EQ(read_file(library), "%sqr\nsqr body\n%max\nmax body\n") << c.label;
            EXPECT_EQ(read_file(input), "y = sqr(x)\n") << c.label;
        }
    }
}

}  // namespace
