#include "common/heap_values.h"

#include <cstdio>

namespace {

// Set once at a program's start, before any thread is started.
out_of_memory_handler handler_in_use = nullptr;

}  // namespace

void set_out_of_memory_handler(out_of_memory_handler handler) { handler_in_use = handler; }

void out_of_memory(std::size_t size) {
    if (handler_in_use != nullptr) handler_in_use(size);
    (void)std::fprintf(stderr, "out of memory: %zu bytes\n", size);
    std::exit(1);
}
