// murv-explain's whole work on one library and one input: it reads them by
// murv's own rules, through murv's own code, and reports why each block is
// or is not selected. Nothing is printed here; the report is kept (see
// explain_report.h) for the caller to print once every file has been read.
#pragma once

#include <cstdint>

#include "explain/explain_files.h"
#include "explain/explain_selection.h"

struct explain_summary {
    std::uint64_t blocks;
    std::uint64_t selected;
    std::uint64_t warnings;
};

// Reads the library, the input, then the library again, and leaves the
// complete report, its closing summary line included, in report_contents().
// `observe`, when given, is told of every block and whether murv copies it:
// the selection exactly as phase 3 makes it. Fails, with the reason in
// `failure`, when a file cannot be opened or read or the library holds more
// than MAX_NAMES names.
bool explain_files(const char* library_name, const char* input_name, explain_summary& summary, explain_failure& failure,
                   block_observer observe = nullptr, void* context = nullptr);
