#include "common/heap_values.h"

#include <cstdio>

void out_of_memory(std::size_t size) {
    (void)std::fprintf(stderr, "out of memory: %zu bytes\n", size);
    std::exit(1);
}
