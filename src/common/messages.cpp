#include "common/messages.h"

#include <cstdio>

#ifndef MURV_TRACE_BUILD
#define MURV_TRACE_BUILD 0
#endif

bool built_with_trace() { return MURV_TRACE_BUILD != 0; }

namespace {

// Standard output, or standard error once send_messages_to_standard_error
// has been called (see messages.h).
std::FILE* messages = stdout;

}  // namespace

void send_messages_to_standard_error() { messages = stderr; }

// A message that cannot be printed has nowhere else to go, and it changes
// nothing about the files: the exit status still tells how the run ended.
// Hence the unchecked results below.

void print_banner() { (void)std::fputs("\nMURV v1.0 (Quorlimbex) - the murv authors\n", messages); }

void print_usage() {
    (void)std::fputs("\nUsage: MURV <library> <file.in> <file.out>\n\n", messages);
    (void)std::fputs("\t<library> - function library file in MURV format\n", messages);
    (void)std::fputs("\t<file.in>    - input file name\n", messages);
    (void)std::fputs("\t<file.out>   - output file name\n", messages);
}

void print_success() { (void)std::fputs("Success.\n", messages); }

void report_open_error(const char* file_name) { (void)std::fprintf(messages, "Error opening file:%s\n", file_name); }

void report_read_error(const char* file_name) { (void)std::fprintf(messages, "Error reading file:%s\n", file_name); }

void report_write_error(const char* file_name) { (void)std::fprintf(messages, "Error writing file:%s\n", file_name); }

void report_too_many_names(const char* library_name) {
    (void)std::fprintf(messages, "Too many names in library:%s\n", library_name);
}

void report_output_is_source(const char* output_name) {
    (void)std::fprintf(messages, "Output file is the library or the input:%s\n", output_name);
}

void trace_new_name(const char* name, std::size_t length) {
    (void)std::fprintf(messages, "New: %.*s\n", static_cast<int>(length), name);
}

void trace_found_name(const char* name, std::size_t length) {
    (void)std::fprintf(messages, "Found: %.*s\n", static_cast<int>(length), name);
}
