// Scope guards for the program's two process-wide switches that tests and
// fuzz targets set: the file operations in use and the trace switch. Each
// puts its value in place for as long as it lives and puts the previous one
// back however the scope ends, so that a failed assertion cannot leave the
// next test running with the wrong files or trace lines.
#pragma once

#include "common/file_access.h"
#include "common/messages.h"
#include "common/platform.h"

// Puts `operations` in place of the platform's file operations; the
// platform's own come back at the end.
struct file_operations_scope {
    file_operations operations;
    explicit file_operations_scope(const file_operations& replacement) : operations(replacement) {
        set_file_operations(&operations);
    }
    ~file_operations_scope() { set_file_operations(nullptr); }
    file_operations_scope(const file_operations_scope&) = delete;
    file_operations_scope& operator=(const file_operations_scope&) = delete;
};

// Sets the trace switch; the value it had comes back at the end.
struct trace_scope {
    bool previous;
    explicit trace_scope(bool on) : previous(trace_enabled) { trace_enabled = on; }
    ~trace_scope() { trace_enabled = previous; }
    trace_scope(const trace_scope&) = delete;
    trace_scope& operator=(const trace_scope&) = delete;
};
