// This build's programs against those of a reference build, as a cross
// build's tests run them against the build machine's own: murv, its trace
// build and murv-explain on the same random libraries and inputs must print
// the same bytes, end with the same status and write the same output. What
// a processor may change (byte order, the width of a word or a size, the way
// the scan reads many bytes at once) must never show in what the programs do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "random_corpus.h"
#include "support.h"

namespace {

// A run that takes longer than this is taken for one that hangs; emulated
// runs of the largest inputs take seconds.
constexpr unsigned RUN_TIME_LIMIT = 300;

// The same seed draws the same case on every processor: the draws come
// from std::mt19937_64, whose every value the C++ standard fixes. Other
// seeds than the other tests draw, and five times as many of each shape:
// the runs are cheap beside what they may find.
constexpr std::uint64_t SEED_BASE = 104729;
constexpr int SEEDS_PER_SHAPE_SEED = 5;

struct program_pair {
    const char* label;
    const char* this_build;
    const char* reference;
    bool writes_output;
};

const program_pair programs[] = {
    {"murv", MURV_BINARY, MURV_REFERENCE_BUILD "/murv", true},
    {"murv with trace lines", MURV_TRACED_BINARY, MURV_REFERENCE_BUILD "/tests/murv_traced", true},
    {"murv-explain", MURV_EXPLAIN_BINARY, MURV_REFERENCE_BUILD "/murv-explain", false},
};

struct program_run {
    run_result run;
    std::string output_file;
};

program_run run_in(const scratch_dir& dir, const std::string& program, program_kind kind, const program_pair& pair) {
    run_setup setup;
    setup.capture_errors = true;
    setup.time_limit = RUN_TIME_LIMIT;
    setup.kind = kind;
    std::vector<std::string> arguments{"lib.murv", "prog.in"};
    if (pair.writes_output) arguments.emplace_back("prog.out");
    program_run result{run_program_with(program, arguments, dir.path, setup), {}};
    if (pair.writes_output && file_exists(dir.file("prog.out"))) {
        result.output_file = read_file(dir.file("prog.out"));
        std::remove(dir.file("prog.out").c_str());
    }
    return result;
}

// Where two byte strings first differ, with a few bytes from there on each
// side: empty when they are the same. Outputs run to megabytes, which a
// plain comparison would print whole.
std::string difference(const std::string& ours, const std::string& reference) {
    if (ours == reference) return "";
    std::size_t at = 0;
    while (at < ours.size() && at < reference.size() && ours[at] == reference[at]) ++at;
    return "first different byte at offset " + std::to_string(at) + " of " + std::to_string(ours.size()) +
           " (the reference has " + std::to_string(reference.size()) +
           "): " + ::testing::PrintToString(ours.substr(at, 40)) + " where the reference has " +
           ::testing::PrintToString(reference.substr(at, 40));
}

// One test per shape of the random corpus, so that ctest runs them at once.
class ReferenceDifferential : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReferenceDifferential, TheSameBytesAsTheReferenceBuild) {
    const library_shape& shape = corpus_shapes().at(GetParam());
    for (int seed = 0; seed < shape.seeds * SEEDS_PER_SHAPE_SEED; ++seed) {
        random_source random{SEED_BASE + static_cast<std::uint64_t>(seed) * 7919 + shape.names};
        std::vector<std::string> names = random_names(random, shape.alphabet, shape.names);
        scratch_dir dir;
        write_file(dir.file("lib.murv"), random_library(random, names, shape.alphabet));
        write_file(dir.file("prog.in"), random_input(random, names, shape.alphabet, shape.input_size));
        for (const program_pair& pair : programs) {
            std::string where = std::string(shape.label) + ", seed " + std::to_string(seed) + ", " + pair.label;
            program_run ours = run_in(dir, pair.this_build, program_kind::of_this_build, pair);
            program_run reference = run_in(dir, pair.reference, program_kind::of_build_machine, pair);
            EXPECT_EQ(ours.run.status, reference.run.status) << where;
            EXPECT_EQ(difference(ours.run.output, reference.run.output), "") << where << ", standard output";
            EXPECT_EQ(difference(ours.run.errors, reference.run.errors), "") << where << ", standard error";
            EXPECT_EQ(difference(ours.output_file, reference.output_file), "") << where << ", output file";
            EXPECT_NE(reference.run.status, 127) << where << ": the reference program did not start";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReferenceDifferential, ::testing::Range<std::size_t>(0, corpus_shapes().size()));

}  // namespace
