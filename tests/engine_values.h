// Fresh values of the engine for tests: a name table holding given names,
// readers, and scans of a text or of a file's pieces with a new automaton
// and a new search each time, built as the test asks, with counts of the
// scan's work.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/chunk_reader.h"
#include "common/piece_reader.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/scan_in_parallel.h"
#include "scan/scan_input.h"

// A new table holding `names`, in that order; each must be new to it.
std::unique_ptr<name_table> table_of(const std::vector<std::string>& names);

std::unique_ptr<piece_reader> new_reader();

// The plans that phase 2's case tables and the whole runs are checked
// under: one worker, as the program runs on one processor; and two and five
// workers over the smallest chunks, with no threshold, so that even an input
// of a few pieces is shared out among them, the workers hand in their marks
// and the automaton is built anew while they scan. What is found must not
// depend on the plan.
struct worker_plan {
    const char* label;
    scan_plan plan;
};
inline const worker_plan WORKER_PLANS[] = {
    {"one worker", scan_plan{}},
    {"two workers over the smallest chunks", scan_plan{2, CHUNK_BUFFER_MIN_SIZE, 0}},
    {"five workers over the smallest chunks", scan_plan{5, CHUNK_BUFFER_MIN_SIZE, 0}},
};

// The names flagged needed, in slot order; every flag, in slot order.
std::vector<std::string> needed_names(const name_table& table);
std::vector<int> needed_flags(const name_table& table);
void clear_needed(name_table& table);

// How much work a scan did: boundary tests of a name's occurrence, and
// steps through the names that end at one place.
struct scan_work {
    std::size_t boundary_tests;
    std::size_t chain_steps;
    std::size_t bytes_read;     // by the automaton
    std::size_t ends_examined;  // places where names end
};

// Where a test's scan prints its trace lines when `trace` is on: standard
// output, which the test captures.
const message_sink* trace_to_standard_output(bool trace);

// Phase 2's listener, counting the work it is shown.
struct counting_marker : reference_marker {
    scan_work* work;
    void count_chain_step() { ++work->chain_steps; }
    void count_boundary_test() { ++work->boundary_tests; }
    void count_bytes_read(std::size_t bytes) { work->bytes_read += bytes; }
    void count_end_examined() { ++work->ends_examined; }
};

// A new automaton over the whole table, built with `options`, and a search
// on it.
struct test_scan {
    automaton_storage automaton;
    search_storage search;
};
test_scan start_test_scan(const name_table& table, const automaton_options& options = {});

// Marks, in the table, the names that `text`, taken as the text of one piece
// of any length, refers to, printing a trace line per accepted reference
// when `trace` is on.
scan_work mark_text_references(name_table& table, const std::string& text, bool trace,
                               const automaton_options& options = {});

// Marks the names that each of `texts` refers to, each taken as one piece,
// with one automaton and one search for them all.
void mark_each_text(name_table& table, const std::vector<std::string>& texts, bool trace,
                    const automaton_options& options = {});

// The scan of phase 2 over a file's spans, as the reader hands them out,
// with one automaton that keeps every name: what it marks, and its work.
scan_work scan_file_spans(name_table& table, const std::string& path, bool trace);
