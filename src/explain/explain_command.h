// The command line of murv-explain:
//   murv-explain <library> <file.in>
//   murv-explain --help
//   murv-explain --version
#pragma once

// Runs the command and returns its exit status, as a compiler's: 0 when the
// report holds no error (warnings alone are none), 1 when it holds one or
// more (warnings made errors by -Werror), 2 when a file cannot be opened or
// read, the library holds too many names, or the command line is wrong (the
// reason then goes to standard error, and nothing to standard output).
int run_explain(int argument_count, const char* const* arguments);
