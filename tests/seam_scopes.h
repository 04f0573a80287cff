// A scope guard for the program's one process-wide switch that tests and
// fuzz targets set: the file operations in use. It puts its value in place
// for as long as it lives and puts the platform's own back however the
// scope ends, so that a failed assertion cannot leave the next test running
// with the wrong files.
#pragma once

#include "common/file_access.h"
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
