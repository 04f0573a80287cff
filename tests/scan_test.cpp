// Phase 2: which pieces refer to which names as whole words.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "common/platform.h"
#include "engine_values.h"
#include "library/name_table.h"
#include "scan/scan_input.h"
#include "support.h"

namespace {

struct scanned {
    phase_result result;
    std::string printed;
    std::vector<std::string> needed;
};

bool operator==(const scanned& one, const scanned& other) {
    return one.result == other.result && one.printed == other.printed && one.needed == other.needed;
}

std::ostream& operator<<(std::ostream& out, const scanned& outcome) {
    out << "result " << outcome.result << ", needed";
    for (const std::string& name : outcome.needed) out << " " << name;
    return out << ", printed:\n" << outcome.printed;
}

scanned scan_text_by(const std::vector<std::string>& names, const std::string& input, bool trace,
                     const scan_plan& plan) {
    std::unique_ptr<name_table> table = table_of(names);
    std::unique_ptr<piece_reader> reader = new_reader();
    scratch_dir dir;
    std::string path = dir.file("prog.in");
    write_file(path, input);
    scanned outcome{};
    scan_storage storage;
    outcome.printed = capture_stdout([&] {
        outcome.result = scan_input(run_io{}, *table, *reader, storage, path.c_str(), trace, automaton_options{}, plan);
    });
    outcome.needed = needed_names(*table);
    return outcome;
}

// The scan on one worker, which every other plan must agree with: a name
// that one worker marks is needed, however the chunks fall.
scanned scan_text(const std::vector<std::string>& names, const std::string& input, bool trace = false) {
    scanned outcome = scan_text_by(names, input, trace, WORKER_PLANS[0].plan);
    for (const worker_plan& other : std::span(WORKER_PLANS).subspan(1))
        EXPECT_EQ(scan_text_by(names, input, trace, other.plan), outcome) << other.label << ", input: " << input;
    return outcome;
}

using names = std::vector<std::string>;

TEST(ScanInput, WholeWordReferences) {
    const std::string tail(251, 'a');  // 251 + " sqr" fills a 255-byte piece
    struct scan_case {
        const char* label;
        std::string input;
        names marked;
    };
    const std::vector<scan_case> cases = {
        {"blank before, paren after", "y = sqr(x);\n", {"sqr"}},
        {"at the start of a line", "sqr(x)\n", {"sqr"}},
        {"letter after", "y = sqrt(x);\n", {}},
        {"underscore before", "my_sqr(x)\n", {}},
        {"underscore after", "sqr_2(x)\n", {}},
        {"digit before", "2sqr\n", {"sqr"}},
        {"digit after", "sqr2\n", {}},
        {"only the first occurrence counts", "xsqr(a); sqr(b);\n", {}},
        {"the same calls on two lines", "xsqr(a);\nsqr(b);\n", {"sqr"}},
        {"in a comment", "; uses sqr\n", {"sqr"}},
        {"case matters", "SQR(x)\n", {}},
        {"at the end of a file without newline", "y = max", {"max"}},
        {"both names", "max(sqr(a), b)\n", {"sqr", "max"}},
        {"bytes above 0x7f never block", "\xc3\xa9sqr\xc3\xa9 max\xff\n", {"sqr", "max"}},
        {"split across two pieces", std::string(253, ' ') + "sqr\n", {}},
        {"a piece ending in the name", tail + " sqr" + "t(x)\n", {"sqr"}},
        {"zero byte hides what follows", std::string("a\0 sqr(x)\n", 10), {}},
        {"zero byte right after the name", std::string(" sqr\0t\n", 7), {"sqr"}},
        {"empty input", "", {}},
    };
    for (const scan_case& c : cases) {
        scanned outcome = scan_text({"sqr", "max"}, c.input);
        EXPECT_EQ(outcome.result, PHASE_DONE) << c.label;
        EXPECT_EQ(outcome.needed, c.marked) << c.label;
        EXPECT_EQ(outcome.printed, "") << c.label;
    }
}

TEST(ScanInput, NamesMayHoldPunctuation) {
    EXPECT_EQ(scan_text({"a%b", "v2.add!", "+"}, "x a%b y\nv2.add!(1)\n1 + 2\n").needed,
              (names{"a%b", "v2.add!", "+"}));
    // The boundary rules hold for any name: a letter before it blocks it,
    // a digit before it does not.
    EXPECT_EQ(scan_text({"+"}, "a+b\n").needed, names{});
    EXPECT_EQ(scan_text({"+"}, "1+ b\n").needed, (names{"+"}));
}

// A piece that begins with the end of a longer name: that name is not met
// in the piece there, only its suffix is, so its first occurrence in the
// piece is a later one.
TEST(ScanInput, ANameCutByTheStartOfAPieceIsNotMetThere) {
    const std::string cut = std::string(254, 'x') + "ab";
    EXPECT_EQ(scan_text({"ab", "b"}, cut + " ab\n").needed, (names{"ab", "b"}));
    EXPECT_EQ(scan_text({"ab", "b"}, cut + " xab2 ab\n").needed, (names{"b"}));
}

TEST(ScanInput, TraceShowsEveryAcceptedReferenceInSlotOrder) {
    scanned outcome = scan_text({"sqr", "max", "min"}, "max(sqr(1))\nsqrt min\nsqr\n", true);
    EXPECT_EQ(outcome.printed, "Found: sqr\nFound: max\nFound: min\nFound: sqr\n");
}

void expect_failures_to_fail_the_phase(const scan_plan& plan) {
    std::unique_ptr<name_table> table = table_of({"sqr"});
    std::unique_ptr<piece_reader> reader = new_reader();
    scan_storage storage;
    run_io io;
    auto scan_input = [&](const char* input) {
        return ::scan_input(io, *table, *reader, storage, input, false, automaton_options{}, plan);
    };
    scratch_dir dir;
    std::string missing = dir.file("missing.in");
    phase_result result = PHASE_DONE;
    std::string printed = capture_stdout([&] { result = scan_input(missing.c_str()); });
    EXPECT_EQ(result, PHASE_FAILED);
    EXPECT_EQ(printed, "Error opening file:" + missing + "\n");

    printed = capture_stdout([&] { result = scan_input(dir.path.c_str()); });
    EXPECT_EQ(result, PHASE_FAILED);
    EXPECT_EQ(printed, "Error opening file:" + dir.path + "\n");

    file_operations memory =
        memory_file_operations([](const char*, open_mode) { return failing_read_stream("x\nsqr(1)\n", 4); });
    io = io_through(memory);
    printed = capture_stdout([&] { result = scan_input("prog.in"); });
    EXPECT_EQ(result, PHASE_FAILED);
    EXPECT_EQ(printed, "Error reading file:prog.in\n");
}

TEST(ScanInput, FailuresFailThePhase) {
    for (const worker_plan& plan : WORKER_PLANS) {
        SCOPED_TRACE(plan.label);
        expect_failures_to_fail_the_phase(plan.plan);
    }
}

}  // namespace
