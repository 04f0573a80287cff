// Checks of what the code takes for granted: the preconditions of a routine
// and the invariants its comments state. They are compiled in when
// MURV_ASSERTIONS is 1 (CMake option MURV_ASSERTIONS, on in the test
// builds) and cost nothing otherwise. A failed check is a fault in murv,
// never in its files: it says where and stops the program.
#pragma once

#ifndef MURV_ASSERTIONS
#define MURV_ASSERTIONS 0
#endif

[[noreturn]] void assertion_failed(const char* condition, const char* file, int line);

#if MURV_ASSERTIONS
#define MURV_ASSERT(condition) ((condition) ? static_cast<void>(0) : assertion_failed(#condition, __FILE__, __LINE__))
#else
// Not evaluated, but still compiled, so that it cannot rot and leaves no
// variable unused.
#define MURV_ASSERT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif
