// The internal checks are on in the builds that run the tests: a check that
// is compiled out there (as a plain assert is under NDEBUG) would let a
// broken precondition pass unseen.
#include <gtest/gtest.h>

#include "common/assertions.h"
#include "common/piece_spans.h"
#include "library/library_format.h"
#include "support.h"

namespace {

TEST(InternalChecks, ABrokenPreconditionStopsTheProgram) {
    if (!MURV_ASSERTIONS) GTEST_SKIP() << "this build has MURV_ASSERTIONS off";
    // The threadsafe style starts the test program anew by its path, which
    // needs the kernel to know how to run it; under an emulator the child
    // forked by the fast style checks the same.
    GTEST_FLAG_SET(death_test_style, runs_under_emulator() ? "fast" : "threadsafe");
    const char bytes[] = "ab\ncd\n";
    piece_span span{bytes, 6};
    EXPECT_DEATH(piece_at(span, 6), "internal check failed: start < span.size");
    EXPECT_DEATH(piece_start_at(span, 4, 2), "internal check failed");
    line_piece body{bytes, 3, 3};
    EXPECT_DEATH(start_header_names(body), "internal check failed");
}

}  // namespace
