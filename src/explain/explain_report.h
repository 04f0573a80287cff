// The report, built one diagnostic at a time: a diagnostic is begun with its
// role and place, filled with text, names and numbers, and ended. Each one
// is kept, as a record, until every file has been read, so that nothing is
// printed when a file fails part-way; explain_render.h prints it. The
// records are kept in memory up to REPORT_MEMORY_BOUND bytes, which an
// ordinary report stays within, and go on past it in a scratch file (see
// open_scratch_file), so that the report takes little memory however long
// it grows.
//
// Every warning has a kind, with a name for its switches (-W<name>,
// -Wno-<name>). A warning of a kind turned off is dropped whole, with the
// notes that belong to it, and not counted. Past a fixed number of warnings
// about one file the rest are counted but not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "explain/explain_files.h"
#include "explain/explain_fixits.h"
#include "library/name_table.h"

// A place in a file: line and column, both from 1, the column counting the
// bytes of the line; a column of 0 means the line as a whole.
struct text_place {
    std::uint64_t line;
    std::uint64_t column;
};

enum class warning_kind : std::uint8_t {
    shifted_name,
    long_name,
    long_header,
    name_separator,
    piece_header,
    zero_byte,
    hidden_use,
    split_use,
    unselected_use,
    misspelled_name,
    indented_header,
    empty_header,
    duplicate_name,
    seam_reference,
    near_name,
    byte_order_mark,
    unicode_space,
    header_comment,
    keyword_name,
    non_code_reference,
};
constexpr std::size_t WARNING_KIND_COUNT = 20;

// "shifted-name" and so on: the name in -W<name>.
std::string_view warning_name(warning_kind kind);
// The set a kind belongs to, as GCC sorts its warnings: the default set
// (-Wall), on unless turned off, holds the kinds whose evidence is strong
// enough to be right on correct files; the kinds of weaker evidence are
// on only with -Wextra (or their own -W<name>). A new kind is registered
// with its set in the table of kinds (explain_report.cpp).
enum class warning_set : std::uint8_t { all, extra };
warning_set set_of(warning_kind kind);
// One sentence on what warnings of the kind find.
std::string_view warning_description(warning_kind kind);
// The kind a name stands for; false when none has it.
bool find_warning_kind(std::string_view name, warning_kind& kind);

// Which kinds are reported, and which of those count as errors.
struct warning_switches {
    bool enabled[WARNING_KIND_COUNT];
    bool fatal[WARNING_KIND_COUNT];
};
// Every kind on, of both sets, none fatal.
warning_switches every_warning();

// What a stored diagnostic is.
enum class diagnostic_role : std::uint8_t { warning, note, file_note, related_note };

// One stored diagnostic, as the printer reads it back. The text marks the
// quoted names: QUOTE_OPEN and QUOTE_CLOSE stand where the quotes go.
constexpr char QUOTE_OPEN = '\x01';
constexpr char QUOTE_CLOSE = '\x02';
// A column of the diagnostic's own line named in its text, stored as bytes
// between COLUMN_OPEN and COLUMN_CLOSE: the printer writes it in the unit
// the report's places are written in.
constexpr char COLUMN_OPEN = '\x03';
constexpr char COLUMN_CLOSE = '\x04';
struct stored_diagnostic {
    diagnostic_role role;
    warning_kind kind;       // for a warning
    const char* file;        // null for none
    std::size_t file_index;  // 0 or 1: which of the report's files
    text_place place;        // line 0: none
    std::uint64_t extent;    // bytes from the column on
    std::string_view text;
    fix_it fix;  // a warning's, on its own line; column 0: none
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
    std::uint64_t fix_column;  // 0: no fix-it; its text follows the text
    std::uint64_t fix_extent;
    std::uint32_t fix_size;
};

// The records kept in memory at most, some ten thousand diagnostics: past
// it they are written to a scratch file (a library of 20,000 blocks, each
// selected with a note and its reference, makes a report of 2.7 MB).
constexpr std::size_t REPORT_MEMORY_BOUND = std::size_t{1} << 20;

// Room for "temporary file in FOLDER", cut to fit.
constexpr std::size_t SPILL_PLACE_SIZE = 256;

// One explanation's report: the records kept, the switches, the counts, and
// the diagnostic being built. The explanation's engine (explain_engine.h)
// holds it; every function below is handed it.
struct report_state {
    // The records not yet written to the scratch file, and the scratch file
    // once there is one; where the records are read back from.
    std::string kept;
    std::FILE* spill = nullptr;
    std::size_t read_at = 0;
    // Why the scratch file failed, where it did.
    int spill_error = 0;
    char spill_place[SPILL_PLACE_SIZE]{};
    // The names that add_quoted_slot writes by their slots.
    const name_table* names = nullptr;
    warning_switches switches{};
    std::uint64_t warnings = 0;
    std::uint64_t errors = 0;  // of the warnings, those of kinds made errors
    warnings_about_file files[MAX_REPORTED_FILES]{};
    std::size_t file_count = 0;
    // The diagnostic being built, and whether it is dropped: a kind turned
    // off, a warning past the listed ones, or a note of a dropped warning.
    record_head head{};
    std::string text;
    std::string fix_text;
    bool dropped = false;
    bool last_dropped = false;
    bool failed = false;  // the scratch file could not be made or written
    std::string read_text;

    report_state() = default;
    ~report_state();
    report_state(const report_state&) = delete;
    report_state& operator=(const report_state&) = delete;
    report_state(report_state&&) = delete;
    report_state& operator=(report_state&&) = delete;
};

// Empties the report and its counts; the warnings to keep are those the
// switches leave on. `names` is the table whose slots the report names.
// A scratch file is made only when the report outgrows its memory, and its
// failure is told when the report is read back.
void start_report(report_state& report, const name_table& names, const warning_switches& switches);

// A warning at `place`, about the `extent` bytes that begin there.
void begin_warning(report_state& report, warning_kind kind, const char* file, text_place place,
                   std::uint64_t extent = 1);
// A note of its own at a line: "FILE:LINE: note: ".
void begin_note(report_state& report, const char* file, std::uint64_t line);
// A note about a file as a whole: "FILE: note: ".
void begin_file_note(report_state& report, const char* file);
// A note that belongs to the diagnostic before it and points at another
// place: kept, dropped and printed with it.
void begin_related_note(report_state& report, const char* file, text_place place, std::uint64_t extent = 1);

void add_text(report_state& report, std::string_view text);
// A name in single quotes, byte for byte, but for control bytes, which are
// written as \xHH.
void add_quoted(report_state& report, const char* name, std::size_t length);
// A stored name, by its slot.
void add_quoted_slot(report_state& report, int slot);
void add_number(report_state& report, std::uint64_t number);
// A byte column of the line the diagnostic is placed on, written as the
// diagnostic's own column is (see COLUMN_OPEN).
void add_line_column(report_state& report, std::uint64_t byte_column);
// "FILE:LINE:COLUMN", or "FILE:LINE" with a column of 0.
void add_place(report_state& report, const char* file, text_place place);
// The warning's fix-it (see explain_fixits.h): its `extent` bytes from
// `column` of its own line are to be replaced by `replacement`. Only a
// warning whose edit cannot change what was meant is given one.
void add_fix_it(report_state& report, std::uint64_t column, std::uint64_t extent, std::string_view replacement);
void end_diagnostic(report_state& report);

// Past a fixed number of warnings about one file, further ones are counted
// but left out of the report; this adds, for each file that had some, one
// note saying how many. Call it once, after the last warning.
void note_unlisted_warnings(report_state& report);

// The warnings counted so far, of the kinds turned on, listed or not; and
// of those, the ones printed as errors (-Werror), which alone make the
// exit status 1.
std::uint64_t warning_count(const report_state& report);
std::uint64_t error_count(const report_state& report);

// Reading the stored diagnostics back, from the first. Fails, with the
// reason in `failure` ("temporary file in FOLDER: REASON"), when the scratch
// file could not be made or written on the way.
bool rewind_report(report_state& report, explain_failure& failure);
// The next one, valid until the next call; false after the last.
bool next_stored_diagnostic(report_state& report, stored_diagnostic& diagnostic);
// The files the report speaks of, in the order first met.
const char* report_file(const report_state& report, std::size_t index);
// Whether warnings of this kind are printed as errors.
bool is_fatal(const report_state& report, warning_kind kind);
// Whether warnings of this kind are kept at all: a check whose warnings
// would all be dropped need not run.
bool is_enabled(const report_state& report, warning_kind kind);
