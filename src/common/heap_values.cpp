#include "common/heap_values.h"

#include <atomic>
#include <cstdio>

#include "common/platform.h"

namespace {

// Set once at a program's start, before any thread is started.
out_of_memory_handler handler_in_use = nullptr;

// Whether a thread has run out of memory already.
std::atomic<bool> running_out{false};

// A thread that runs out of memory while another one is saying so waits
// for the program's end, which that one brings: the failure is said once.
[[noreturn]] void wait_for_the_end() {
    monitor never_woken;
    start_monitor(never_woken);
    enter_monitor(never_woken);
    for (;;) wait_in_monitor(never_woken);
}

}  // namespace

void set_out_of_memory_handler(out_of_memory_handler handler) { handler_in_use = handler; }

void out_of_memory(std::size_t size) {
    if (running_out.exchange(true)) wait_for_the_end();
    if (handler_in_use != nullptr) handler_in_use(size);
    (void)std::fprintf(stderr, "out of memory: %zu bytes\n", size);
    std::exit(1);
}
