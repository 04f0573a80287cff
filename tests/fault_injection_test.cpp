// The whole run when one read of the library or the input, or one write or
// close of the output, fails: every such failure, one at a time, must end the
// run with status 1 and the message that names the file, never with
// "Success.", and must leave the library and the input as they were.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/chunk_reader.h"
#include "common/heap_values.h"
#include "common/platform.h"
#include "driver/run_merge.h"
#include "scan/scan_in_parallel.h"
#include "support.h"

namespace {

const std::string banner = "\nMURV v1.0 (Quorlimbex) - the murv authors\n";

io_faults faults;

struct scene {
    const char* label;
    std::string library;
    std::string input;
};

struct faulty_run {
    int status;
    std::string printed;
};

// Phase 2's plan: the program's own (a worker per processor, so files this
// small are scanned on one thread), or workers forced onto small chunks.
const scan_plan* plan_in_use;

faulty_run run_failing_at(const scratch_dir& dir, std::size_t fail_at, bool output_is_pipe) {
    std::string library = dir.file("lib.murv");
    std::string input = dir.file("prog.in");
    std::string output = dir.file("prog.out");
    std::remove(output.c_str());
    const char* arguments[] = {"murv", library.c_str(), input.c_str(), output.c_str()};
    faults = io_faults{};
    faults.fail_at = fail_at;
    faults.output_is_pipe = output_is_pipe;
    faulty_run run{};
    const file_operations logged = logged_file_operations(faults);
    run.printed = capture_stdout([&] {
        auto state = std::make_unique<merge_state>();
        state->plan = plan_in_use == nullptr ? plan_for_processors(usable_processor_count()) : *plan_in_use;
        state->io.files.operations = &logged;
        run.status = run_merge_on(*state, 4, arguments);
    });
    return run;
}

std::string message_for(const io_operation& failed) {
    return banner + (failed.kind == io_kind::read ? "Error reading file:" : "Error writing file:") + failed.file + "\n";
}

// A big selected block and a big input: more than one read buffer of each,
// and more than one output buffer in each output phase, so that failures
// strike in the middle of filling and emptying buffers too, not only at
// the first read and the closing flush.
std::string big_library() {
    std::string library = "; preamble\n%other\nnot copied\n%big\n";
    for (int line = 0; line < 1500; ++line)
        library += "big body line " + std::to_string(line) + std::string(90, '.') + "\n";
    return library + "%last\nnot copied either\n";
}

std::string big_input() {
    std::string input = "x = big(1);\n";
    for (int line = 0; line < 1500; ++line) input += "input line " + std::to_string(line) + std::string(90, ',') + "\n";
    return input;
}

// Every name found in the input's first line: the rest is only read, on one
// thread or on many, and a read that fails there still fails the run.
std::string library_of_one_name() { return "%big\nthe one block\n"; }

void check_every_failure(const scene& s);

TEST(FaultInjection, EveryFailedReadWriteOrCloseFailsTheRun) {
    const scene scenes[] = {
        {"small files", "; math\n%sqr cube\nsqr body\n%min max\nmax body\n", "x = max(a, b)\n"},
        {"big files", big_library(), big_input()},
        {"every name in the first line", library_of_one_name(), big_input()},
    };
    const scan_plan forced_workers{4, 5000, 0};
    for (const scan_plan* plan : {static_cast<const scan_plan*>(nullptr), &forced_workers}) {
        plan_in_use = plan;
        for (const scene& s : scenes) {
            SCOPED_TRACE(plan == nullptr ? "the program's plan" : "4 workers on small chunks");
            check_every_failure(s);
        }
    }
    plan_in_use = nullptr;
}

// ---- Memory the threads cannot have ----
//
// Every request for memory that the threads could do without (a chunk's
// buffer, a thread, a worker's search, an automaton built anew, the
// workers' shared state) refused in turn, alone or with every one after it:
// the run must still write what the unhindered run writes, and succeed.

struct seamed_run {
    int status;
    std::string printed;
    std::string output;
    std::size_t requests;
};

seamed_run run_with_memory_seam(const scratch_dir& dir, const scan_plan& plan, std::size_t fail_at,
                                bool fail_from_then_on) {
    std::string library = dir.file("lib.murv");
    std::string input = dir.file("prog.in");
    std::string output = dir.file("prog.out");
    std::remove(output.c_str());
    const char* arguments[] = {"murv", library.c_str(), input.c_str(), output.c_str()};
    spare_memory_test_seam seam;
    seam.fail_at = fail_at;
    seam.fail_from_then_on = fail_from_then_on;
    seamed_run run{};
    run.printed = capture_stdout([&] {
        auto state = std::make_unique<merge_state>();
        state->plan = plan;
        state->plan.memory_seam = &seam;
        run.status = run_merge_on(*state, 4, arguments);
    });
    run.output = read_file(output);
    run.requests = seam.requests.load();
    return run;
}

// Names met one after another along the input, so that the workers build
// the automaton anew as they are marked, and many more never met.
std::string library_of_many_names() {
    std::string library;
    for (int name = 0; name < 200; ++name)
        library += "%fn" + std::to_string(name) + "\nbody of fn" + std::to_string(name) + "\n";
    return library;
}

std::string input_meeting_names_late() {
    std::string input;
    for (int line = 0; line < 4000; ++line) {
        input += "xfn" + std::to_string(line) + " filler words of a line";
        if (line % 40 == 0) input += " fn" + std::to_string(line / 40);
        input += "\n";
    }
    return input;
}

TEST(FaultInjection, MemoryTheThreadsCannotHaveNeverCostsTheRun) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library_of_many_names());
    write_file(dir.file("prog.in"), input_meeting_names_late());
    const scan_plan plans[] = {{4, 5000, 0}, {8, CHUNK_BUFFER_MIN_SIZE, 20000}};
    for (const scan_plan& plan : plans) {
        std::string label = std::to_string(plan.workers) + " workers, chunks of " + std::to_string(plan.chunk_size);
        seamed_run clean = run_with_memory_seam(dir, plan, static_cast<std::size_t>(-1), false);
        ASSERT_EQ(clean.status, 0) << label;
        ASSERT_EQ(clean.printed, banner + "Success.\n") << label;
        ASSERT_GT(clean.requests, 3U) << label << ": the threads asked for no memory";
        ASSERT_NE(clean.output.find("body of fn99\n"), std::string::npos) << label;
        // Threads take their chunks as they come, so a run may ask a few
        // more times than the clean one did.
        for (bool from_then_on : {false, true}) {
            for (std::size_t k = 0; k < clean.requests + 4; ++k) {
                seamed_run run = run_with_memory_seam(dir, plan, k, from_then_on);
                std::string where =
                    label + (from_then_on ? ", every request from " : ", request ") + std::to_string(k) + " refused";
                EXPECT_EQ(run.status, 0) << where;
                EXPECT_EQ(run.printed, clean.printed) << where;
                EXPECT_EQ(run.output, clean.output) << where;
            }
        }
    }
}

void check_every_failure(const scene& s) {
    // An output that is a pipe is written through one open by both output
    // phases; every failure must still close it.
    {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), s.library);
        write_file(dir.file("prog.in"), s.input);
        std::string clean_output;
        for (bool output_is_pipe : {false, true}) {
            std::string label = std::string(s.label) + (output_is_pipe ? ", output a pipe" : ", output a file");
            faulty_run clean = run_failing_at(dir, static_cast<std::size_t>(-1), output_is_pipe);
            ASSERT_EQ(clean.status, 0) << label;
            ASSERT_EQ(clean.printed, banner + "Success.\n") << label;
            const std::vector<io_operation> operations = faults.log;
            std::size_t output_closes = 0;
            for (const io_operation& operation : operations) output_closes += operation.kind == io_kind::close ? 1 : 0;
            EXPECT_EQ(output_closes, output_is_pipe ? 1U : 2U) << label << ": opens of the output";
            if (output_is_pipe) {
                EXPECT_EQ(read_file(dir.file("prog.out")), clean_output) << label;
            }
            clean_output = read_file(dir.file("prog.out"));
            // Phases 1 and 2 read the library and then the input; the output
            // is created when phase 3 begins, before it reads the library
            // again.
            std::size_t first_input_read = 0;
            while (first_input_read < operations.size() && operations[first_input_read].file != dir.file("prog.in"))
                ++first_input_read;
            std::size_t phase_3_start = first_input_read;
            while (phase_3_start < operations.size() && operations[phase_3_start].file == dir.file("prog.in"))
                ++phase_3_start;
            ASSERT_LT(phase_3_start, operations.size()) << label;

            for (std::size_t k = 0; k < operations.size(); ++k) {
                faulty_run run = run_failing_at(dir, k, output_is_pipe);
                std::string where = label + ", operation " + std::to_string(k) + " of " +
                                    std::to_string(operations.size()) + " on " + operations[k].file;
                ASSERT_TRUE(faults.fired) << where << ": the run took another course than the clean one";
                EXPECT_EQ(run.status, 1) << where;
                EXPECT_EQ(run.printed, message_for(operations[k])) << where;
                EXPECT_EQ(faults.open_files, 0) << where << ": a file was left open";
                EXPECT_EQ(read_file(dir.file("lib.murv")), s.library) << where;
                EXPECT_EQ(read_file(dir.file("prog.in")), s.input) << where;
                if (k < phase_3_start) {
                    EXPECT_FALSE(file_exists(dir.file("prog.out"))) << where << ": a later phase ran";
                }
            }
        }
    }
}

}  // namespace
