// The run as a whole when a file that opened once fails to open later:
// which file the message names and what stays on disk.
#include <gtest/gtest.h>

#include <string>

#include "common/platform.h"
#include "driver/run_merge.h"
#include "support.h"

namespace {

// Opens go: library, input (phases 1 and 2), output, library (phase 3),
// output, input (phase 4). The planned one fails; the rest reach the disk.
int opens_so_far;
int failing_open;

file_id fail_planned_open(const char* file_name, open_mode mode) {
    if (++opens_so_far == failing_open) return NO_FILE;
    return platform_file_operations.open(file_name, mode);
}

TEST(RunMerge, LateOpenFailuresLeaveWhatEarlierPhasesWrote) {
    const std::string banner = "\nMURV v1.0 (Quorlimbex) - the murv authors\n";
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
        std::string printed;
        {
            file_operations_scope files(planned);
            printed = capture_stdout([&] { status = run_merge(4, arguments); });
        }
        EXPECT_EQ(status, 1) << c.label;
        EXPECT_EQ(printed, banner + "Error opening file:" + dir.file(c.named) + "\n") << c.label;
        EXPECT_EQ(opens_so_far, c.failing_open) << c.label << ": a later phase ran";
        EXPECT_EQ(read_file(output), c.output_left) << c.label;
        EXPECT_EQ(read_file(library), "%sqr\nsqr body\n%max\nmax body\n") << c.label;
        EXPECT_EQ(read_file(input), "y = sqr(x)\n") << c.label;
    }
}

}  // namespace
