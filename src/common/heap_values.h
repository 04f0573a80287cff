// The program's large values on the heap (the readers' buffers, the
// automaton's tables, a search's stamps), taken from the C library's
// allocator rather than the C++ library's operator new: murv then needs no
// C++ runtime library at run time, whose loading would cost a small run
// more than its whole work. Running out of memory ends the program with
// exit status 1 and a line on standard error: there is nothing to do
// without these values.
#pragma once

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
