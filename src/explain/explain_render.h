// Printing the stored report (explain_report.h) in one of three forms: the
// text compilers write, with the source line and a caret under each placed
// diagnostic and colours as GCC sets them; GCC's JSON form; and SARIF 2.1.0.
// Columns count display columns (a tab to the next multiple of 8, a wide
// character two) or bytes; the source lines and the display columns are
// read again from the files, once, before anything is printed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "explain/explain.h"
#include "explain/explain_files.h"

enum class report_format : std::uint8_t { text, json, sarif };
enum class column_unit : std::uint8_t { display, byte };

// As GCC's options of the same names say (murv-explain --help).
struct report_style {
    report_format format;
    column_unit columns;
    bool show_caret;
    bool colour;
    bool show_line_numbers = true;
    bool show_option = true;  // "[-W<name>]" after a warning, in the text
    // In the text, GCC's "fix-it:" line after each fix-it's warning, and
    // the unified diff of every fix-it after the report.
    bool parseable_fixits = false;
    bool generate_patch = false;
    // The report ends after this many errors, the notes of the last one
    // included (0: no end), or after the first with fatal_errors; the
    // text then says why, and its last line still counts every one.
    std::uint64_t max_errors = 0;
    bool fatal_errors = false;
    // -Wno-<name> options of no kind, passed over: a note names them after
    // the diagnostics when there are any, as one may have been meant to
    // silence them.
    std::vector<std::string> ignored_options{};
};

// Where the report goes: a stream, or a string (for tests).
struct report_output {
    std::FILE* stream;
    std::string* text;
};

// Prints the whole report, the summary's counts in the text's last line:
// "S of B blocks selected, W warnings", with "E errors, " before the
// warnings when some are errors (the errors themselves come from the
// report). Fails, with the reason in `failure`, when a file cannot be read
// again or the temporary file fails (nothing is printed then), or when the
// output cannot be written (failure.file is then "standard output").
// The report is the engine's, which also lends its reader.
struct explain_engine;
bool print_report(explain_engine& engine, const report_style& style, const explain_summary& counts,
                  report_output output, explain_failure& failure);
