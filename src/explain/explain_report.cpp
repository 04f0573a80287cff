#include "explain/explain_report.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/platform.h"
#include "explain/explain_columns.h"
#include "explain/explain_engine.h"
#include "library/name_table.h"

namespace {

constexpr std::string_view WARNING_NAMES[WARNING_KIND_COUNT] = {
    "shifted-name",    "long-name",    "long-header",    "name-separator", "piece-header",
    "zero-byte",       "hidden-use",   "split-use",      "unselected-use", "misspelled-name",
    "indented-header", "empty-header", "duplicate-name", "seam-reference",
};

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

// A stored diagnostic's fixed part, written before its text.
struct record_head {
    diagnostic_role role;
    warning_kind kind;
    std::uint8_t file_index;  // NO_FILE_INDEX for none
    std::uint32_t text_size;
    std::uint64_t line;
    std::uint64_t column;
    std::uint64_t extent;
};
constexpr std::uint8_t NO_FILE_INDEX = 0xFF;

// The longest text of one diagnostic: the longest message holds a few
// hundred bytes, a list of names to mention up to 1600 names of 32 bytes
// (four times that once escaped).
constexpr std::size_t MAX_TEXT_SIZE = std::size_t{1} << 20;

struct report_state {
    std::FILE* spool;
    warning_switches switches;
    std::uint64_t warnings;
    warnings_about_file files[MAX_REPORTED_FILES];
    std::size_t file_count;
    // The diagnostic being built, and whether it is dropped: a kind turned
    // off, a warning past the listed ones, or a note of a dropped warning.
    record_head head;
    std::string text;
    bool dropped;
    bool last_dropped;
    bool failed;  // a write to the spool failed
    std::string read_text;
};
report_state report;

std::uint8_t index_of_file(const char* file) {
    for (std::size_t i = 0; i < report.file_count; ++i)
        if (std::strcmp(report.files[i].file, file) == 0) return static_cast<std::uint8_t>(i);
    if (report.file_count == MAX_REPORTED_FILES) return NO_FILE_INDEX;
    report.files[report.file_count] = warnings_about_file{file, 0, 0};
    return static_cast<std::uint8_t>(report.file_count++);
}

void begin(diagnostic_role role, warning_kind kind, const char* file, text_place place, std::uint64_t extent) {
    std::uint8_t index = file != nullptr ? index_of_file(file) : NO_FILE_INDEX;
    report.head = record_head{role, kind, index, 0, place.line, place.column, extent};
    report.text.clear();
}

void write_record() {
    if (report.spool == nullptr || report.failed) return;
    report.head.text_size = static_cast<std::uint32_t>(report.text.size());
    if (std::fwrite(&report.head, sizeof report.head, 1, report.spool) != 1 ||
        std::fwrite(report.text.data(), 1, report.text.size(), report.spool) != report.text.size())
        report.failed = true;
}

void add_escaped(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (!is_control_byte(byte)) {
            report.text += static_cast<char>(byte);
            continue;
        }
        char escape[4] = {'\\', 'x', hex_digit(byte >> NIBBLE_BITS), hex_digit(byte)};
        report.text.append(escape, sizeof escape);
    }
}

}  // namespace

std::string_view warning_name(warning_kind kind) { return WARNING_NAMES[static_cast<std::size_t>(kind)]; }

bool find_warning_kind(std::string_view name, warning_kind& kind) {
    for (std::size_t i = 0; i < WARNING_KIND_COUNT; ++i) {
        if (WARNING_NAMES[i] != name) continue;
        kind = static_cast<warning_kind>(i);
        return true;
    }
    return false;
}

warning_switches every_warning() {
    warning_switches switches{};
    for (bool& on : switches.enabled) on = true;
    return switches;
}

bool start_report(const warning_switches& switches, explain_failure& failure) {
    if (report.spool != nullptr) (void)std::fclose(report.spool);
    errno = 0;
    report.spool = open_scratch_file();
    report.switches = switches;
    report.warnings = 0;
    report.file_count = 0;
    report.dropped = false;
    report.last_dropped = false;
    report.failed = false;
    if (report.spool != nullptr) return true;
    fail_with(failure, "temporary file", errno != 0 ? std::strerror(errno) : "cannot be made");
    return false;
}

void begin_warning(warning_kind kind, const char* file, text_place place, std::uint64_t extent) {
    begin(diagnostic_role::warning, kind, file, place, extent);
    report.dropped = !report.switches.enabled[static_cast<std::size_t>(kind)];
    if (report.dropped) return;
    ++report.warnings;
    std::uint8_t index = report.head.file_index;
    if (index == NO_FILE_INDEX) return;
    warnings_about_file& about = report.files[index];
    report.dropped = about.listed == MAX_LISTED_WARNINGS;
    ++(report.dropped ? about.unlisted : about.listed);
}

void begin_note(const char* file, std::uint64_t line) {
    begin(diagnostic_role::note, warning_kind{}, file, text_place{line, 0}, 0);
    report.dropped = false;
}

void begin_file_note(const char* file) {
    begin(diagnostic_role::file_note, warning_kind{}, file, text_place{0, 0}, 0);
    report.dropped = false;
}

void begin_related_note(const char* file, text_place place, std::uint64_t extent) {
    begin(diagnostic_role::related_note, warning_kind{}, file, place, extent);
    report.dropped = report.last_dropped;
}

void add_text(std::string_view text) {
    if (!report.dropped && report.text.size() + text.size() <= MAX_TEXT_SIZE) report.text.append(text);
}

void add_number(std::uint64_t number) {
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    add_text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void add_place(const char* file, text_place place) {
    if (report.dropped) return;
    add_escaped(file, std::strlen(file));
    add_text(":");
    add_number(place.line);
    if (place.column == 0) return;
    add_text(":");
    add_number(place.column);
}

void add_quoted(const char* name, std::size_t length) {
    if (report.dropped) return;
    report.text += QUOTE_OPEN;
    add_escaped(name, length);
    report.text += QUOTE_CLOSE;
}

void add_quoted_slot(int slot) {
    const name_table& table = explained_names();
    add_quoted(table.names[slot], table.name_length[slot]);
}

void end_diagnostic() {
    if (!report.dropped) write_record();
    // A related note goes with the diagnostic it belongs to.
    if (report.head.role != diagnostic_role::related_note) report.last_dropped = report.dropped;
    report.dropped = false;
}

void note_unlisted_warnings() {
    for (std::size_t i = 0; i < report.file_count; ++i) {
        const warnings_about_file& about = report.files[i];
        if (about.unlisted == 0) continue;
        begin_file_note(about.file);
        add_number(about.unlisted);
        add_text(" further warnings about this file are counted but not listed (the first ");
        add_number(MAX_LISTED_WARNINGS);
        add_text(" are)");
        end_diagnostic();
    }
}

std::uint64_t warning_count() { return report.warnings; }

bool rewind_report(explain_failure& failure) {
    errno = 0;
    if (report.spool != nullptr && !report.failed && std::fflush(report.spool) == 0 &&
        std::fseek(report.spool, 0, SEEK_SET) == 0)
        return true;
    fail_with(failure, "temporary file", errno != 0 ? std::strerror(errno) : "cannot be written");
    return false;
}

bool next_stored_diagnostic(stored_diagnostic& diagnostic) {
    record_head head{};
    if (std::fread(&head, sizeof head, 1, report.spool) != 1) return false;
    report.read_text.resize(head.text_size);
    if (std::fread(report.read_text.data(), 1, head.text_size, report.spool) != head.text_size) return false;
    bool has_file = head.file_index != NO_FILE_INDEX;
    diagnostic = stored_diagnostic{head.role,
                                   head.kind,
                                   has_file ? report.files[head.file_index].file : nullptr,
                                   has_file ? std::size_t{head.file_index} : std::size_t{0},
                                   text_place{head.line, head.column},
                                   head.extent,
                                   report.read_text};
    return true;
}

std::size_t report_file_count() { return report.file_count; }

const char* report_file(std::size_t index) { return report.files[index].file; }

bool is_fatal(warning_kind kind) { return report.switches.fatal[static_cast<std::size_t>(kind)]; }

bool is_enabled(warning_kind kind) { return report.switches.enabled[static_cast<std::size_t>(kind)]; }
