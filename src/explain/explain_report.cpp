#include "explain/explain_report.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/platform.h"
#include "explain/explain_columns.h"
#include "library/name_table.h"

namespace {

constexpr std::string_view WARNING_NAMES[WARNING_KIND_COUNT] = {
    "shifted-name",    "long-name",      "long-header",    "name-separator",     "piece-header",
    "zero-byte",       "hidden-use",     "split-use",      "unselected-use",     "misspelled-name",
    "indented-header", "empty-header",   "duplicate-name", "seam-reference",     "byte-order-mark",
    "unicode-space",   "header-comment", "keyword-name",   "non-code-reference",
};
// Whether each kind is one of -Wextra's, off by default.
constexpr bool EXTRA_KINDS[WARNING_KIND_COUNT] = {
    false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, true,
};

constexpr std::uint8_t NO_FILE_INDEX = 0xFF;

// The longest text of one diagnostic: the longest message holds a few
// hundred bytes, a list of names to mention up to 1600 names of 32 bytes
// (four times that once escaped).
constexpr std::size_t MAX_TEXT_SIZE = std::size_t{1} << 20;

std::uint8_t index_of_file(report_state& report, const char* file) {
    for (std::size_t i = 0; i < report.file_count; ++i)
        if (std::strcmp(report.files[i].file, file) == 0) return static_cast<std::uint8_t>(i);
    if (report.file_count == MAX_REPORTED_FILES) return NO_FILE_INDEX;
    report.files[report.file_count] = warnings_about_file{file, 0, 0};
    return static_cast<std::uint8_t>(report.file_count++);
}

void begin(report_state& report, diagnostic_role role, warning_kind kind, const char* file, text_place place,
           std::uint64_t extent) {
    std::uint8_t index = file != nullptr ? index_of_file(report, file) : NO_FILE_INDEX;
    report.head = record_head{role, kind, index, 0, place.line, place.column, extent};
    report.text.clear();
}

void write_record(report_state& report) {
    if (report.spool == nullptr || report.failed) return;
    report.head.text_size = static_cast<std::uint32_t>(report.text.size());
    if (std::fwrite(&report.head, sizeof report.head, 1, report.spool) != 1 ||
        std::fwrite(report.text.data(), 1, report.text.size(), report.spool) != report.text.size())
        report.failed = true;
}

void add_escaped(report_state& report, const char* bytes, std::size_t length) {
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

bool is_extra_kind(warning_kind kind) { return EXTRA_KINDS[static_cast<std::size_t>(kind)]; }

warning_switches default_warnings() {
    warning_switches switches{};
    for (std::size_t i = 0; i < WARNING_KIND_COUNT; ++i) switches.enabled[i] = !EXTRA_KINDS[i];
    return switches;
}

report_state::~report_state() {
    if (spool != nullptr) (void)std::fclose(spool);
}

bool start_report(report_state& report, const name_table& names, const warning_switches& switches,
                  explain_failure& failure) {
    if (report.spool != nullptr) (void)std::fclose(report.spool);
    errno = 0;
    report.spool = open_scratch_file();
    report.names = &names;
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

void begin_warning(report_state& report, warning_kind kind, const char* file, text_place place, std::uint64_t extent) {
    begin(report, diagnostic_role::warning, kind, file, place, extent);
    report.dropped = !report.switches.enabled[static_cast<std::size_t>(kind)];
    if (report.dropped) return;
    ++report.warnings;
    std::uint8_t index = report.head.file_index;
    if (index == NO_FILE_INDEX) return;
    warnings_about_file& about = report.files[index];
    report.dropped = about.listed == MAX_LISTED_WARNINGS;
    ++(report.dropped ? about.unlisted : about.listed);
}

void begin_note(report_state& report, const char* file, std::uint64_t line) {
    begin(report, diagnostic_role::note, warning_kind{}, file, text_place{line, 0}, 0);
    report.dropped = false;
}

void begin_file_note(report_state& report, const char* file) {
    begin(report, diagnostic_role::file_note, warning_kind{}, file, text_place{0, 0}, 0);
    report.dropped = false;
}

void begin_related_note(report_state& report, const char* file, text_place place, std::uint64_t extent) {
    begin(report, diagnostic_role::related_note, warning_kind{}, file, place, extent);
    report.dropped = report.last_dropped;
}

void add_text(report_state& report, std::string_view text) {
    if (!report.dropped && report.text.size() + text.size() <= MAX_TEXT_SIZE) report.text.append(text);
}

void add_number(report_state& report, std::uint64_t number) {
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    add_text(report, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void add_line_column(report_state& report, std::uint64_t byte_column) {
    if (report.dropped) return;
    report.text += COLUMN_OPEN;
    add_number(report, byte_column);
    report.text += COLUMN_CLOSE;
}

void add_place(report_state& report, const char* file, text_place place) {
    if (report.dropped) return;
    add_escaped(report, file, std::strlen(file));
    add_text(report, ":");
    add_number(report, place.line);
    if (place.column == 0) return;
    add_text(report, ":");
    add_number(report, place.column);
}

void add_quoted(report_state& report, const char* name, std::size_t length) {
    if (report.dropped) return;
    report.text += QUOTE_OPEN;
    add_escaped(report, name, length);
    report.text += QUOTE_CLOSE;
}

void add_quoted_slot(report_state& report, int slot) {
    add_quoted(report, report.names->names[slot], report.names->name_length[slot]);
}

void end_diagnostic(report_state& report) {
    if (!report.dropped) write_record(report);
    // A related note goes with the diagnostic it belongs to.
    if (report.head.role != diagnostic_role::related_note) report.last_dropped = report.dropped;
    report.dropped = false;
}

void note_unlisted_warnings(report_state& report) {
    for (std::size_t i = 0; i < report.file_count; ++i) {
        const warnings_about_file& about = report.files[i];
        if (about.unlisted == 0) continue;
        begin_file_note(report, about.file);
        add_number(report, about.unlisted);
        add_text(report, " further warnings about this file are counted but not listed (the first ");
        add_number(report, MAX_LISTED_WARNINGS);
        add_text(report, " are)");
        end_diagnostic(report);
    }
}

std::uint64_t warning_count(const report_state& report) { return report.warnings; }

bool rewind_report(report_state& report, explain_failure& failure) {
    errno = 0;
    if (report.spool != nullptr && !report.failed && std::fflush(report.spool) == 0 &&
        std::fseek(report.spool, 0, SEEK_SET) == 0)
        return true;
    fail_with(failure, "temporary file", errno != 0 ? std::strerror(errno) : "cannot be written");
    return false;
}

bool next_stored_diagnostic(report_state& report, stored_diagnostic& diagnostic) {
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

const char* report_file(const report_state& report, std::size_t index) { return report.files[index].file; }

bool is_fatal(const report_state& report, warning_kind kind) {
    return report.switches.fatal[static_cast<std::size_t>(kind)];
}

bool is_enabled(const report_state& report, warning_kind kind) {
    return report.switches.enabled[static_cast<std::size_t>(kind)];
}
