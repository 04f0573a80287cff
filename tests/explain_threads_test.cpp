// murv-explain's input read on many threads, in chunks small enough that
// every case takes many of them: the report is the one the reading on one
// thread gives, byte for byte, for what lies where two chunks meet (zero
// bytes, names split by a piece seam that is also a chunk boundary,
// references made by such a seam), for a name's first reference in a
// later chunk than a use that did not count, for CRLF lines and a last line
// without a newline, for the warning caps and for a read that fails
// part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/chunk_reader.h"
#include "common/file_access.h"
#include "common/heap_values.h"
#include "common/pieces.h"
#include "explain/explain.h"
#include "explain/explain_engine.h"
#include "explain/explain_report.h"
#include "scan/scan_in_parallel.h"
#include "support.h"

namespace {

// Every kind, the misspelt names' too, whose check reads on one thread
// whatever the plan: its warnings are the same on any.
warning_switches threaded_warnings() { return every_warning(); }

struct explained {
    bool done;
    std::string report;
    std::string failure;
};

explained explain_by(const std::string& library, const std::string& input, const scan_plan& plan,
                     const file_access& files = {}) {
    explain_summary summary{};
    explain_failure failure{};
    heap_value<explain_engine> engine = new_explain_engine();
    engine->plan = plan;
    engine->files = files;
    bool done = explain_files_on(*engine, library.c_str(), input.c_str(), threaded_warnings(), summary, failure);
    return explained{done, done ? report_contents(*engine, summary) : std::string(), done ? "" : failure.reason};
}

// Two chunks of the least size hold two pieces: past the threshold of 0,
// a long line's seams at 510, 1020, ... bytes are chunk boundaries.
const scan_plan PLANS[] = {
    {2, CHUNK_BUFFER_MIN_SIZE, 0},
    {5, CHUNK_BUFFER_MIN_SIZE, 0},
    {3, 777, 0},
    {4, 1000, 600},
};

struct reading_case {
    std::string label;
    std::string library;
    std::string input;
};

std::string repeated(const std::string& part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

const std::string LIBRARY = "%ab\nAB\n%b\nB\n%xab\nXAB\n%ab2\nAB2\n%cd\nCD\n";

std::vector<reading_case> reading_cases() {
    std::vector<reading_case> cases;
    constexpr std::size_t CHUNK = CHUNK_BUFFER_MIN_SIZE;
    // Around the seams of a long line where chunks of the least size meet.
    for (std::size_t lead = CHUNK - 6; lead <= CHUNK + 3; ++lead) {
        std::string at = std::to_string(lead);
        cases.push_back(
            {"a name split across a chunk boundary at " + at, LIBRARY, std::string(lead, ' ') + "ab cd\ncd\n"});
        cases.push_back({"a seam reference ending a chunk at " + at, LIBRARY,
                         std::string(lead, 'x') + " ab" + std::string(300, 'q') + "\n"});
        cases.push_back({"a seam reference starting a chunk at " + at, LIBRARY,
                         std::string(lead, 'x') + "ab " + std::string(300, 'q') + "\n"});
        cases.push_back({"a zero byte near a chunk end at " + at, LIBRARY,
                         std::string(lead, 'x') + std::string(1, '\0') + " ab\nab b\n"});
        cases.push_back({"short lines with zero bytes around a chunk end at " + at, LIBRARY,
                         repeated(std::string(lead % 7 + 3, 'y') + std::string(1, '\0') + "ab\n", 60) + "b\n"});
    }
    cases.push_back({"a name first used in a later chunk than a use that did not count", LIBRARY,
                     "xab ab xcd cd\n" + repeated("filler line of the input\n", 200) + "x = ab;\n"});
    cases.push_back({"uses that do not count in many chunks, the earliest reported", LIBRARY,
                     repeated(repeated("q", 40) + " xab ab\n" + repeated("filler\n", 30), 20)});
    cases.push_back({"CRLF lines", LIBRARY, repeated("call(ab);\r\n xcd cd\r\n", 300) + "b\r\n"});
    cases.push_back({"no final newline", LIBRARY, repeated("some text\n", 400) + "ab2 b"});
    cases.push_back({"no final newline after a long line", LIBRARY, std::string(2000, 'z') + " cd"});
    cases.push_back({"more zero bytes than the report lists", LIBRARY,
                     repeated(std::string(1, '\0') + "x\n", 1500) + "ab\n" + repeated("q\0\n", 700)});
    cases.push_back({"more seam references than the report lists, after zero bytes", "%ab\nAB\n%cd\nCD\n",
                     repeated(std::string(1, '\0') + "\n", 1100) + std::string(PIECE_MAX_SIZE - 2, 'x') + "ab" +
                         std::string(300, 'y') + std::string(PIECE_MAX_SIZE - 2 - 300 + 255, 'x') + "cd" + "zz\n"});
    cases.push_back({"an empty input", LIBRARY, ""});
    return cases;
}

TEST(ExplainThreads, TheReportIsTheOneOfTheReadingOnOneThread) {
    for (const reading_case& c : reading_cases()) {
        scratch_dir dir;
        std::string library = dir.file("lib.murv");
        std::string input = dir.file("prog.in");
        write_file(library, c.library);
        write_file(input, c.input);
        explained one = explain_by(library, input, scan_plan{});
        ASSERT_TRUE(one.done) << c.label << ": " << one.failure;
        for (const scan_plan& plan : PLANS) {
            explained threaded = explain_by(library, input, plan);
            EXPECT_TRUE(threaded.done) << c.label;
            EXPECT_EQ(threaded.report, one.report)
                << c.label << ", " << plan.workers << " workers, chunks of " << plan.chunk_size;
        }
    }
}

// Every request for memory the threads could do without refused in turn,
// alone or with every one after it: the report is still the one of the
// reading on one thread, down to when not even the reading thread's state
// on the workers' path is to be had.
TEST(ExplainThreads, MemoryTheThreadsCannotHaveLeavesTheReportAsItIs) {
    scratch_dir dir;
    std::string library = dir.file("lib.murv");
    std::string input = dir.file("prog.in");
    write_file(library, LIBRARY);
    write_file(input, repeated(repeated("q", 40) + " xab ab\n" + repeated("filler\n", 30), 20) + "cd b\n");
    explained one = explain_by(library, input, scan_plan{});
    ASSERT_TRUE(one.done) << one.failure;
    auto explain_refusing = [&](std::size_t fail_at, bool from_then_on, std::size_t& requests) {
        spare_memory_test_seam seam;
        seam.fail_at = fail_at;
        seam.fail_from_then_on = from_then_on;
        scan_plan plan{4, 1000, 0};
        plan.memory_seam = &seam;
        explained threaded = explain_by(library, input, plan);
        requests = seam.requests.load();
        return threaded;
    };
    std::size_t requests = 0;
    ASSERT_EQ(explain_refusing(static_cast<std::size_t>(-1), false, requests).report, one.report);
    ASSERT_GT(requests, 3U) << "the threads asked for no memory";
    for (bool from_then_on : {false, true}) {
        for (std::size_t k = 0; k < requests + 4; ++k) {
            std::size_t asked = 0;
            explained threaded = explain_refusing(k, from_then_on, asked);
            std::string where = (from_then_on ? "every request from " : "request ") + std::to_string(k) + " refused";
            EXPECT_TRUE(threaded.done) << where << ": " << threaded.failure;
            EXPECT_EQ(threaded.report, one.report) << where;
        }
    }
}

// The cases are meant to reach what they name: each reports what it is about.
TEST(ExplainThreads, TheCasesReachWhatTheyAreAbout) {
    struct expectation {
        const char* label;
        const char* said;
        const char* unsaid;
    };
    const expectation expected[] = {
        {"a name split across a chunk boundary at 509", "'ab' here is not found", nullptr},
        {"a seam reference ending a chunk at 507", "'ab' here counts as a reference only because its", nullptr},
        {"a seam reference starting a chunk at 510", "'ab' here counts as a reference only because a new", nullptr},
        {"a zero byte near a chunk end at 510", "zero byte: the ", nullptr},
        {"a name first used in a later chunk than a use that did not count", "'cd' here does not count",
         "'ab' here does not count"},
        {"more zero bytes than the report lists", "further warnings about this file are counted", nullptr},
        {"more seam references than the report lists, after zero bytes", "further warnings about this file are counted",
         nullptr},
    };
    std::vector<reading_case> cases = reading_cases();
    for (const expectation& e : expected) {
        auto found =
            std::find_if(cases.begin(), cases.end(), [&e](const reading_case& c) { return c.label == e.label; });
        ASSERT_NE(found, cases.end()) << e.label;
        scratch_dir dir;
        std::string library = dir.file("lib.murv");
        std::string input = dir.file("prog.in");
        write_file(library, found->library);
        write_file(input, found->input);
        std::string report = explain_by(library, input, scan_plan{}).report;
        EXPECT_NE(report.find(e.said), std::string::npos) << e.label << "\n" << report;
        if (e.unsaid != nullptr) {
            EXPECT_EQ(report.find(e.unsaid), std::string::npos) << e.label;
        }
    }
}

// A read that fails part-way fails the whole explanation, on many threads
// as on one, with the same reason.
const std::string FAILING_INPUT = repeated("ab cd xab ab\n", 400);

file_id input_failing_midway(const char* name, open_mode /*mode*/) {
    if (std::string(name) == "lib.murv") return failing_read_stream(LIBRARY, LIBRARY.size() + 1);
    return failing_read_stream(FAILING_INPUT, FAILING_INPUT.size() / 2, 300);
}

TEST(ExplainThreads, AReadFailurePartWayFailsAsOnOneThread) {
    const file_operations memory = memory_file_operations(input_failing_midway);
    const file_access files{&memory};
    explained one = explain_by("lib.murv", "prog.in", scan_plan{}, files);
    EXPECT_FALSE(one.done);
    for (const scan_plan& plan : PLANS) {
        explained threaded = explain_by("lib.murv", "prog.in", plan, files);
        EXPECT_FALSE(threaded.done) << plan.workers;
        EXPECT_EQ(threaded.failure, one.failure) << plan.workers;
    }
}

}  // namespace
