// Every message murv prints goes through these routines, so the texts stand
// in one place. They go where the run's message_sink says.
#pragma once

#include <cstddef>
#include <cstdio>

// Whether this build prints the trace lines: phase 1 a "New: " line for
// each name it adds, phase 2 a "Found: " line for each reference it accepts.
// Fixed when murv is built (CMake option MURV_TRACE); the driver hands it to
// the phases, which take it as a parameter, so tests choose either way.
bool built_with_trace();

// Where one run's messages go: standard output, or standard error for a run
// whose output file is the pipe or file that standard output writes to,
// which must then hold the output and nothing else. Chosen by the run before
// anything is printed, and held by its state.
struct message_sink {
    std::FILE* stream = stdout;
};

message_sink messages_to_standard_output();
message_sink messages_to_standard_error();

void print_banner(const message_sink& messages);
void print_usage(const message_sink& messages);
void print_success(const message_sink& messages);

// "Error opening file:<name>": a file that cannot be opened, or a file that
// must be read twice and is not a regular file.
void report_open_error(const message_sink& messages, const char* file_name);
// "Error reading file:<name>": a read that failed part-way through a file.
void report_read_error(const message_sink& messages, const char* file_name);
// "Error writing file:<name>": a write, flush or close of the output failed.
void report_write_error(const message_sink& messages, const char* file_name);
// "Too many names in library:<name>": more distinct names than the table holds.
void report_too_many_names(const message_sink& messages, const char* library_name);
// "Output file is the library or the input:<name>".
void report_output_is_source(const message_sink& messages, const char* output_name);

// Trace lines; the name is given with its length because a full-width name
// is stored without a terminating zero.
void trace_new_name(const message_sink& messages, const char* name, std::size_t length);
void trace_found_name(const message_sink& messages, const char* name, std::size_t length);
