// The command driver: `murv <library> <file.in> <file.out>`.
#pragma once

// Prints the banner, checks that the three file names are there (arguments
// after them are ignored), runs the four phases in order and returns the
// exit status: 0 when the output was written, 1 otherwise. The first phase
// that fails ends the run; it has already said why. Messages go to standard
// output, or to standard error when the output file is standard output's
// own pipe or file.
int run_merge(int argument_count, const char* const* arguments);
