#include "common/messages.h"

#ifndef MURV_TRACE_BUILD
#define MURV_TRACE_BUILD 0
#endif

bool built_with_trace() { return MURV_TRACE_BUILD != 0; }

message_sink messages_to_standard_output() { return message_sink{stdout}; }

message_sink messages_to_standard_error() { return message_sink{stderr}; }

// A message that cannot be printed has nowhere else to go, and it changes
// nothing about the files: the exit status still tells how the run ended.
// Hence the unchecked results below.

void print_banner(const message_sink& messages) {
    (void)std::fputs("\nMURV v1.0 (Quorlimbex) - the murv authors\n", messages.stream);
}

void print_usage(const message_sink& messages) {
    (void)std::fputs("\nUsage: MURV <library> <file.in> <file.out>\n\n", messages.stream);
    (void)std::fputs("\t<library> - function library file in MURV format\n", messages.stream);
    (void)std::fputs("\t<file.in>    - input file name\n", messages.stream);
    (void)std::fputs("\t<file.out>   - output file name\n", messages.stream);
}

void print_success(const message_sink& messages) { (void)std::fputs("Success.\n", messages.stream); }

void report_open_error(const message_sink& messages, const char* file_name) {
    (void)std::fprintf(messages.stream, "Error opening file:%s\n", file_name);
}

void report_read_error(const message_sink& messages, const char* file_name) {
    (void)std::fprintf(messages.stream, "Error reading file:%s\n", file_name);
}

void report_write_error(const message_sink& messages, const char* file_name) {
    (void)std::fprintf(messages.stream, "Error writing file:%s\n", file_name);
}

void report_too_many_names(const message_sink& messages, const char* library_name) {
    (void)std::fprintf(messages.stream, "Too many names in library:%s\n", library_name);
}

void report_output_is_source(const message_sink& messages, const char* output_name) {
    (void)std::fprintf(messages.stream, "Output file is the library or the input:%s\n", output_name);
}

void trace_new_name(const message_sink& messages, const char* name, std::size_t length) {
    (void)std::fprintf(messages.stream, "New: %.*s\n", static_cast<int>(length), name);
}

void trace_found_name(const message_sink& messages, const char* name, std::size_t length) {
    (void)std::fprintf(messages.stream, "Found: %.*s\n", static_cast<int>(length), name);
}
