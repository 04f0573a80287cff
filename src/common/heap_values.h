// The program's large values on the heap (the readers' buffers, the
// automaton's tables, a search's stamps), taken from the C library's
// allocator rather than the C++ library's operator new: murv then needs no
// C++ runtime library at run time, whose loading would cost a small run
// more than its whole work. Running out of memory ends the program with
// exit status 1 and a line on standard error: there is nothing to do
// without these values.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

// Never returns: says that `size` bytes were not to be had, and exits. When
// several threads run out at once, one says so and the others wait for the
// end.
[[noreturn]] void out_of_memory(std::size_t size);

// What out_of_memory does, a process-wide seam: by default it writes
// "out of memory: SIZE bytes" to standard error and exits with status 1.
// A program whose failures read and end otherwise (murv-explain's say
// "murv-explain: error: ..." and exit with status 2) sets its own at start,
// before it allocates anything. A handler must not return; if it does,
// the default runs after it.
using out_of_memory_handler = void (*)(std::size_t size);
void set_out_of_memory_handler(out_of_memory_handler handler);

template <class value_type>
struct heap_value_deleter {
    void operator()(value_type* value) const {
        value->~value_type();
        std::free(value);
    }
};

template <class value_type>
using heap_value = std::unique_ptr<value_type, heap_value_deleter<value_type>>;

// A value default-initialized in fresh memory: members with initializers
// get them, the others (large buffers) are left as they come, their pages
// untouched until written.
template <class value_type>
heap_value<value_type> allocate_value() {
    void* memory = std::malloc(sizeof(value_type));
    if (memory == nullptr) out_of_memory(sizeof(value_type));
    return heap_value<value_type>(::new (memory) value_type);
}

// A value of plain data whose every byte starts at zero. Memory fresh from
// the system is zero already, so its pages are touched only when written.
template <class value_type>
heap_value<value_type> allocate_zeroed_value() {
    void* memory = std::calloc(1, sizeof(value_type));
    if (memory == nullptr) out_of_memory(sizeof(value_type));
    return heap_value<value_type>(static_cast<value_type*>(memory));
}

// ---- Memory that a run can do without ----
//
// Extra threads make a run faster, never possible: what they need (a chunk's
// buffer, a worker's search, an automaton built anew, the thread itself) is
// asked for through these, and a run that cannot have it goes on with less.

// A test seam, owned by the run that is handed it: counts the requests for
// memory that a run can do without, and refuses the one numbered `fail_at`
// (from 0), or with `fail_from_then_on` every one from it on, as a system
// out of memory would. Requests may come from several threads at once.
struct spare_memory_test_seam {
    std::size_t fail_at = static_cast<std::size_t>(-1);
    bool fail_from_then_on = false;
    std::atomic<std::size_t> requests{0};
};

// Whether the seam (nullptr: none) refuses the next request; counts it.
inline bool refused_by_test_seam(spare_memory_test_seam* seam) {
    if (seam == nullptr) return false;
    std::size_t request = seam->requests.fetch_add(1, std::memory_order_relaxed);
    return request == seam->fail_at || (seam->fail_from_then_on && request > seam->fail_at);
}

// `size` bytes that a run can do without, or nullptr.
inline void* try_allocate(std::size_t size, spare_memory_test_seam* seam) {
    return refused_by_test_seam(seam) ? nullptr : std::malloc(size);
}

// As allocate_value and allocate_zeroed_value, but empty when the memory is
// not to be had.
template <class value_type>
heap_value<value_type> try_allocate_value(spare_memory_test_seam* seam) {
    void* memory = try_allocate(sizeof(value_type), seam);
    if (memory == nullptr) return heap_value<value_type>();
    return heap_value<value_type>(::new (memory) value_type);
}

template <class value_type>
heap_value<value_type> try_allocate_zeroed_value(spare_memory_test_seam* seam) {
    void* memory = refused_by_test_seam(seam) ? nullptr : std::calloc(1, sizeof(value_type));
    return heap_value<value_type>(static_cast<value_type*>(memory));
}
