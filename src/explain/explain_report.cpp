#include "explain/explain_report.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "explain/explain_engine.h"
#include "library/name_table.h"

namespace {

// One buffer for the whole report; it grows with the report alone.
std::string report;
std::uint64_t warnings;

constexpr std::size_t REPORT_START_SIZE = std::size_t{1} << 16;

// A file full of one fault (a zero byte on every line, say) would make a
// report larger than the file. Past this many warnings about one file the
// rest are counted, not listed, so the report stays small whatever the
// input; the count says how many were left out.
constexpr std::uint64_t MAX_LISTED_WARNINGS = 1000;

// The report speaks of two files at most: the library and the input.
constexpr std::size_t MAX_REPORTED_FILES = 2;
struct warnings_about_file {
    const char* file;
    std::uint64_t listed;
    std::uint64_t unlisted;
};
warnings_about_file warnings_by_file[MAX_REPORTED_FILES];
std::size_t reported_file_count;

// Set while a warning that is counted but not listed is being built.
bool muted;

warnings_about_file* warnings_about(const char* file) {
    for (std::size_t i = 0; i < reported_file_count; ++i)
        if (std::strcmp(warnings_by_file[i].file, file) == 0) return &warnings_by_file[i];
    if (reported_file_count == MAX_REPORTED_FILES) return nullptr;
    warnings_by_file[reported_file_count] = warnings_about_file{file, 0, 0};
    return &warnings_by_file[reported_file_count++];
}

}  // namespace

void start_report() {
    report.clear();
    report.reserve(REPORT_START_SIZE);
    warnings = 0;
    reported_file_count = 0;
    muted = false;
}

void add_text(std::string_view text) {
    if (!muted) report.append(text);
}

void add_number(std::uint64_t number) {
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    add_text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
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
    warnings_about_file* about = warnings_about(file);
    muted = about != nullptr && about->listed == MAX_LISTED_WARNINGS;
    if (about != nullptr) ++(muted ? about->unlisted : about->listed);
    add_place(file, place);
    add_text(": warning: ");
}

void begin_note(const char* file, std::uint64_t line) {
    muted = false;
    add_place(file, text_place{line, 0});
    add_text(": note: ");
}

void begin_file_note(const char* file) {
    muted = false;
    add_text(file);
    add_text(": note: ");
}

void add_quoted(const char* name, std::size_t length) {
    add_text("'");
    add_text(std::string_view(name, length));
    add_text("'");
}

void add_quoted_slot(int slot) {
    const name_table& table = explained_names();
    add_quoted(table.names[slot], table.name_length[slot]);
}

void end_diagnostic() {
    add_text("\n");
    muted = false;
}

void note_unlisted_warnings() {
    for (std::size_t i = 0; i < reported_file_count; ++i) {
        const warnings_about_file& about = warnings_by_file[i];
        if (about.unlisted == 0) continue;
        begin_file_note(about.file);
        add_number(about.unlisted);
        add_text(" further warnings about this file are counted but not listed (the first ");
        add_number(MAX_LISTED_WARNINGS);
        add_text(" are)");
        end_diagnostic();
    }
}

std::uint64_t warning_count() { return warnings; }

std::string_view report_contents() { return report; }
