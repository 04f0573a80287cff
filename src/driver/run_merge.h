// The command driver: `murv <library> <file.in> <file.out>`.
#pragma once

#include "common/piece_reader.h"
#include "common/run_io.h"
#include "library/name_table.h"
#include "output/write_output.h"
#include "scan/scan_input.h"

// Prints the banner, checks that the three file names are there (arguments
// after them are ignored), runs the four phases in order and returns the
// exit status: 0 when the output was written, 1 otherwise. The first phase
// that fails ends the run; it has already said why. Messages go to standard
// output, or to standard error when the output file is standard output's
// own pipe or file.
int run_merge(int argument_count, const char* const* arguments);

// Everything the four phases share, owned by the run: the name table, one
// reader (each phase reads one file at a time), phase 2's automaton and
// search, and the output's writer; how phase 2 shares its scan out among
// threads (run_merge gives it a worker for each processor the process may
// use); and what the phases open files and print messages through: the
// platform's file operations unless the state's creator puts others (a
// test's) in place, and the messages where the run chooses.
struct merge_state {
    name_table table;
    piece_reader reader;
    scan_storage scan;
    output_files output;
    scan_plan plan;
    run_io io;
};

// What run_merge does, on a state of the caller's, which each phase starts
// afresh; a fuzz target keeps one for all its runs and looks at the table
// after each. It chooses where the run's messages go, and keeps the state's
// file operations.
int run_merge_on(merge_state& run, int argument_count, const char* const* arguments);
