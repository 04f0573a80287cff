// murv-explain's whole work on one library and one input: it reads them by
// murv's own rules, through murv's own code, and reports why each block is
// or is not selected. Nothing is printed here; the report is kept (see
// explain_report.h) for the caller to print once every file has been read
// (see explain_render.h).
#pragma once

#include <cstdint>
#include <string>

#include "explain/explain_files.h"
#include "explain/explain_report.h"
#include "explain/explain_selection.h"

struct explain_summary {
    std::uint64_t blocks;
    std::uint64_t selected;
    std::uint64_t warnings;
};

// Reads the library, the input, then the library again, on an engine of
// the caller's (explain_engine.h: new_explain_engine makes one; a caller
// that explains many pairs of files keeps it from one to the next), and
// leaves the complete report in the engine, with the warnings the switches
// leave on. `observe`, when given, is told of every block and whether murv
// copies it: the selection exactly as phase 3 makes it. Fails, with the
// reason in `failure`, when a file cannot be opened or read or the library
// holds more than MAX_NAMES names; a report that could not be kept (its
// scratch file failed) fails when it is printed.
struct explain_engine;
bool explain_files_on(explain_engine& engine, const char* library_name, const char* input_name,
                      const warning_switches& switches, explain_summary& summary, explain_failure& failure,
                      block_observer observe = nullptr, void* context = nullptr);

// The report that explain_files_on left in the engine, with the summary it
// gave, as plain text, without source lines, colours or display columns,
// its last line included: for tests. Empty when the files cannot be read
// again.
std::string report_contents(explain_engine& engine, const explain_summary& summary);
