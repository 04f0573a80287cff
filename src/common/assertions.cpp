/*
 * Prints a failed check's text and place to standard error, then aborts.
 */
#include "common/assertions.h"

#include <cstdio>
#include <cstdlib>

void assertion_failed(const char* condition, const char* file, int line) {
    (void)std::fprintf(stderr, "murv: internal check failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}
