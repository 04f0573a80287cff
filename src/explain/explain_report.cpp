#include "explain/explain_report.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/assertions.h"
#include "common/platform.h"
#include "explain/explain_columns.h"
#include "library/name_table.h"

namespace {

// The table of kinds, in the order of warning_kind: each kind's name, its
// set (see warning_set) and what it finds, for the SARIF form's rules.
struct kind_entry {
    std::string_view name;
    warning_set set;
    std::string_view description;
};
constexpr kind_entry WARNING_KINDS[WARNING_KIND_COUNT] = {
    {"shifted-name", warning_set::all, "A header name read from inside a word, after blanks other than single ones."},
    {"long-name", warning_set::all, "A header word longer than 32 bytes, read as more than one name."},
    {"long-header", warning_set::all, "A header line longer than 255 bytes, whose rest is body text."},
    {"name-separator", warning_set::all,
     "A header name that holds a separator: a list or a prototype written where names were meant."},
    {"piece-header", warning_set::all, "A '%' that begins a 255-byte piece of a long line, read as a header line."},
    {"zero-byte", warning_set::all, "A zero byte, which hides the rest of its piece."},
    {"hidden-use", warning_set::all,
     "A use of a name that does not count, because the name occurs earlier in its piece inside a word."},
    {"split-use", warning_set::all, "A use of a name split by the end of a 255-byte piece."},
    {"unselected-use", warning_set::all, "A name used by a selected block whose own block is not selected."},
    {"misspelled-name", warning_set::all, "A header name the input never refers to, close to a word the input holds."},
    {"indented-header", warning_set::all, "A body line of blanks and then '%': a header line that was meant."},
    {"empty-header", warning_set::all, "A header line with no name over a body: a block no name selects."},
    {"duplicate-name", warning_set::all, "A name that more than one of the blocks copied provides."},
    {"seam-reference", warning_set::all,
     "A block selected only because a piece of a long input line cut a longer word."},
    {"near-name", warning_set::extra, "A header name the input never refers to, close to a word of the input alone."},
    {"byte-order-mark", warning_set::all,
     "A UTF-8 byte-order mark before the first header line, which makes it preamble."},
    {"unicode-space", warning_set::all, "A Unicode space inside a header word, which is no blank to murv."},
    {"header-comment", warning_set::all, "A comment opener on a header line, whose words are read as names."},
    {"keyword-name", warning_set::all,
     "A keyword of the language as a header name, which any use of the keyword selects."},
    {"non-code-reference", warning_set::extra,
     "A block selected only by mentions of its names in comments, literals or member names."},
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

// A note is kept, but for a related one of a warning dropped; a warning's
// own switches decide for it.
void begin(report_state& report, diagnostic_role role, warning_kind kind, const char* file, text_place place,
           std::uint64_t extent) {
    std::uint8_t index = file != nullptr ? index_of_file(report, file) : NO_FILE_INDEX;
    report.head = record_head{role, kind, index, 0, place.line, place.column, extent, 0, 0, 0};
    report.text.clear();
    report.fix_text.clear();
    report.dropped = role == diagnostic_role::related_note && report.last_dropped;
}

// Writes the records kept in memory to the scratch file, made the first
// time.
void spill_kept(report_state& report) {
    if (report.failed) return;
    errno = 0;
    if (report.spill == nullptr) {
        constexpr std::string_view PLACE = "temporary file in ";
        std::memcpy(report.spill_place, PLACE.data(), PLACE.size());
        name_scratch_folder(report.spill_place + PLACE.size(), sizeof report.spill_place - PLACE.size());
        report.spill = open_scratch_file();
    }
    if (report.spill == nullptr ||
        std::fwrite(report.kept.data(), 1, report.kept.size(), report.spill) != report.kept.size()) {
        report.failed = true;
        report.spill_error = errno;
    }
    report.kept.clear();
}

// Every record is kept whole, in memory or in the scratch file, in the
// order it was made: a diagnostic's notes follow it.
void write_record(report_state& report) {
    if (report.failed) return;
    report.head.text_size = static_cast<std::uint32_t>(report.text.size());
    report.kept.append(reinterpret_cast<const char*>(&report.head), sizeof report.head);
    report.kept.append(report.text);
    report.kept.append(report.fix_text);
    if (report.kept.size() >= REPORT_MEMORY_BOUND) spill_kept(report);
    MURV_ASSERT(report.failed || report.kept.size() < REPORT_MEMORY_BOUND);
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

std::string_view warning_name(warning_kind kind) { return WARNING_KINDS[static_cast<std::size_t>(kind)].name; }

warning_set set_of(warning_kind kind) { return WARNING_KINDS[static_cast<std::size_t>(kind)].set; }

std::string_view warning_description(warning_kind kind) {
    return WARNING_KINDS[static_cast<std::size_t>(kind)].description;
}

bool find_warning_kind(std::string_view name, warning_kind& kind) {
    for (std::size_t i = 0; i < WARNING_KIND_COUNT; ++i) {
        if (WARNING_KINDS[i].name != name) continue;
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

report_state::~report_state() {
    if (spill != nullptr) (void)std::fclose(spill);
}

void start_report(report_state& report, const name_table& names, const warning_switches& switches) {
    if (report.spill != nullptr) (void)std::fclose(report.spill);
    report.spill = nullptr;
    report.kept.clear();
    report.read_at = 0;
    report.spill_error = 0;
    report.names = &names;
    report.switches = switches;
    report.warnings = 0;
    report.errors = 0;
    report.file_count = 0;
    report.dropped = false;
    report.last_dropped = false;
    report.failed = false;
}

void begin_warning(report_state& report, warning_kind kind, const char* file, text_place place, std::uint64_t extent) {
    begin(report, diagnostic_role::warning, kind, file, place, extent);
    report.dropped = !report.switches.enabled[static_cast<std::size_t>(kind)];
    if (report.dropped) return;
    ++report.warnings;
    if (report.switches.fatal[static_cast<std::size_t>(kind)]) ++report.errors;
    MURV_ASSERT(report.errors <= report.warnings);
    std::uint8_t index = report.head.file_index;
    if (index == NO_FILE_INDEX) return;
    warnings_about_file& about = report.files[index];
    report.dropped = about.listed == MAX_LISTED_WARNINGS;
    ++(report.dropped ? about.unlisted : about.listed);
}

void begin_note(report_state& report, const char* file, std::uint64_t line) {
    begin(report, diagnostic_role::note, warning_kind{}, file, text_place{line, 0}, 0);
}

void begin_file_note(report_state& report, const char* file) {
    begin(report, diagnostic_role::file_note, warning_kind{}, file, text_place{0, 0}, 0);
}

void begin_related_note(report_state& report, const char* file, text_place place, std::uint64_t extent) {
    begin(report, diagnostic_role::related_note, warning_kind{}, file, place, extent);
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

void add_fix_it(report_state& report, std::uint64_t column, std::uint64_t extent, std::string_view replacement) {
    if (report.dropped || report.head.role != diagnostic_role::warning) return;
    report.head.fix_column = column;
    report.head.fix_extent = extent;
    report.head.fix_size = static_cast<std::uint32_t>(replacement.size());
    report.fix_text.assign(replacement);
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

std::uint64_t error_count(const report_state& report) { return report.errors; }

bool rewind_report(report_state& report, explain_failure& failure) {
    report.read_at = 0;
    if (report.spill != nullptr && !report.kept.empty()) spill_kept(report);
    // Records are either all in memory or all in the scratch file.
    MURV_ASSERT(report.failed || report.spill == nullptr || report.kept.empty());
    if (!report.failed && report.spill != nullptr) {
        errno = 0;
        if (std::fflush(report.spill) != 0 || std::fseek(report.spill, 0, SEEK_SET) != 0) {
            report.failed = true;
            report.spill_error = errno;
        }
    }
    if (!report.failed) return true;
    fail_with(failure, report.spill_place,
              report.spill_error != 0 ? std::strerror(report.spill_error) : "cannot be written");
    return false;
}

namespace {

// The next record's text and fix-it text, from memory or from the scratch
// file.
bool read_record(report_state& report, record_head& head, std::string_view& text) {
    if (report.spill == nullptr) {
        if (report.kept.size() - report.read_at < sizeof head) return false;
        std::memcpy(&head, report.kept.data() + report.read_at, sizeof head);
        report.read_at += sizeof head;
        std::size_t size = std::size_t{head.text_size} + head.fix_size;
        if (report.kept.size() - report.read_at < size) return false;
        text = std::string_view(report.kept).substr(report.read_at, size);
        report.read_at += size;
        MURV_ASSERT(report.read_at <= report.kept.size());
        return true;
    }
    if (std::fread(&head, sizeof head, 1, report.spill) != 1) return false;
    report.read_text.resize(std::size_t{head.text_size} + head.fix_size);
    if (std::fread(report.read_text.data(), 1, report.read_text.size(), report.spill) != report.read_text.size())
        return false;
    text = report.read_text;
    return true;
}

}  // namespace

bool next_stored_diagnostic(report_state& report, stored_diagnostic& diagnostic) {
    record_head head{};
    std::string_view text;
    if (!read_record(report, head, text)) return false;
    bool has_file = head.file_index != NO_FILE_INDEX;
    MURV_ASSERT(!has_file || head.file_index < report.file_count);
    diagnostic = stored_diagnostic{head.role,
                                   head.kind,
                                   has_file ? report.files[head.file_index].file : nullptr,
                                   has_file ? std::size_t{head.file_index} : std::size_t{0},
                                   text_place{head.line, head.column},
                                   head.extent,
                                   text.substr(0, head.text_size),
                                   fix_it{head.fix_column, head.fix_extent, text.substr(head.text_size)}};
    return true;
}

const char* report_file(const report_state& report, std::size_t index) { return report.files[index].file; }

bool is_fatal(const report_state& report, warning_kind kind) {
    return report.switches.fatal[static_cast<std::size_t>(kind)];
}

bool is_enabled(const report_state& report, warning_kind kind) {
    return report.switches.enabled[static_cast<std::size_t>(kind)];
}
