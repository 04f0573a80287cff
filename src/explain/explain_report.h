// The report, in the diagnostic form compilers use and editors parse:
//   FILE:LINE:COLUMN: warning: TEXT
//   FILE:LINE: note: TEXT
// Lines and columns count from 1, in real lines of the file and bytes within
// the line. A diagnostic is begun with its place, filled with text, names
// and numbers, and ended. The whole report is kept until the end, so that
// nothing is printed when a file fails part-way; it stays small because only
// the first warnings about each file are listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A place in a file: line and column, both from 1.
struct text_place {
    std::uint64_t line;
    std::uint64_t column;
};

// Empties the report and its warning count.
void start_report();

void begin_warning(const char* file, text_place place);
void begin_note(const char* file, std::uint64_t line);
// A note about a file as a whole: "FILE: note: ".
void begin_file_note(const char* file);

void add_text(std::string_view text);
// A name in single quotes, byte for byte.
void add_quoted(const char* name, std::size_t length);
// A stored name, by its slot.
void add_quoted_slot(int slot);
void add_number(std::uint64_t number);
// "FILE:LINE:COLUMN", or "FILE:LINE" with a column of 0.
void add_place(const char* file, text_place place);
void end_diagnostic();

// Past a fixed number of warnings about one file, further ones are counted
// but left out of the report; this adds, for each file that had some, one
// note saying how many. Call it once, after the last warning.
void note_unlisted_warnings();

std::uint64_t warning_count();
std::string_view report_contents();
