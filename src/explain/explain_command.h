// The command line of murv-explain:
//   murv-explain <library> <file.in>
//   murv-explain --help
//   murv-explain --version
#pragma once

#include <string>
#include <vector>

#include "explain/explain_lexer.h"
#include "explain/explain_report.h"

// Runs the command and returns its exit status, as a compiler's: 0 when the
// report holds no error (warnings alone are none), 1 when it holds one or
// more (warnings made errors by -Werror), 2 when a file cannot be opened or
// read, the library holds too many names, or the command line is wrong (the
// reason then goes to standard error, and nothing to standard output).
int run_explain(int argument_count, const char* const* arguments);

// The warnings and the language that murv-explain's options among
// `options` ask for (-W..., -w, -x), read as its command line reads them,
// for a program that runs the engine with a merge's options. Every other
// option is passed over; one refused is said on standard error and passed
// over too.
struct explain_choices {
    warning_switches switches;
    language_choice language;
};
explain_choices explain_choices_of(const std::vector<std::string>& options);
