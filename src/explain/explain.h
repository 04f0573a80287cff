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

// Reads the library, the input, then the library again, and leaves the
// complete report in the store of explain_report.h, with the warnings the
// switches leave on. `observe`, when given, is told of every block and
// whether murv copies it: the selection exactly as phase 3 makes it. Fails,
// with the reason in `failure`, when a file cannot be opened or read, the
// library holds more than MAX_NAMES names, or the report cannot be kept.
bool explain_files(const char* library_name, const char* input_name, const warning_switches& switches,
                   explain_summary& summary, explain_failure& failure, block_observer observe = nullptr,
                   void* context = nullptr);
// The same on an engine of the caller's (explain_engine.h), which a caller
// that explains many pairs of files keeps from one to the next.
struct explain_engine;
bool explain_files_on(explain_engine& engine, const char* library_name, const char* input_name,
                      const warning_switches& switches, explain_summary& summary, explain_failure& failure,
                      block_observer observe = nullptr, void* context = nullptr);
// The same with every warning on.
bool explain_files(const char* library_name, const char* input_name, explain_summary& summary, explain_failure& failure,
                   block_observer observe = nullptr, void* context = nullptr);

// The report of the last explain_files as plain text, without source lines,
// colours or display columns, its last line included: for tests. Empty when
// the files cannot be read again.
std::string report_contents();
