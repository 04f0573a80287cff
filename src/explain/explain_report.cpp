#include "explain/explain_report.h"

#include <charconv>
#include <limits>
#include <string>

#include "library/name_table.h"

namespace {

// One buffer for the whole report; it grows with the report alone.
std::string report;
std::uint64_t warnings;

constexpr std::size_t REPORT_START_SIZE = std::size_t{1} << 16;

}  // namespace

void start_report() {
    report.clear();
    report.reserve(REPORT_START_SIZE);
    warnings = 0;
}

void add_text(std::string_view text) { report.append(text); }

void add_number(std::uint64_t number) {
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    report.append(digits, result.ptr);
}

void add_place(const char* file, text_place place) {
    add_text(file);
    add_text(":");
    add_number(place.line);
    if (place.column == 0) return;
    add_text(":");
    add_number(place.column);
}

void begin_warning(const char* file, text_place place) {
    ++warnings;
    add_place(file, place);
    add_text(": warning: ");
}

void begin_note(const char* file, std::uint64_t line) {
    add_place(file, text_place{line, 0});
    add_text(": note: ");
}

void begin_file_note(const char* file) {
    add_text(file);
    add_text(": note: ");
}

void add_quoted(const char* name, std::size_t length) {
    add_text("'");
    report.append(name, length);
    add_text("'");
}

void add_quoted_slot(int slot) { add_quoted(name_table[slot], name_length[slot]); }

void end_diagnostic() { add_text("\n"); }

std::uint64_t warning_count() { return warnings; }

std::string_view report_contents() { return report; }
