#include "explain/explain_render.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/assertions.h"
#include "common/chars.h"
#include "common/file_access.h"
#include "common/narrowing.h"
#include "common/platform.h"
#include "explain/explain_columns.h"
#include "explain/explain_engine.h"
#include "explain/explain_fixits.h"
#include "explain/explain_places.h"
#include "explain/explain_report.h"

#ifndef MURV_VERSION_TEXT
#error "MURV_VERSION_TEXT must name the project's version"
#endif

namespace {

// ---- Columns and source lines, read again from the files ----

// A byte column of a file whose display column (and others) is asked for.
struct column_key {
    std::size_t file;
    std::uint64_t line;
    std::uint64_t byte_column;
    // The order is the order of reading: the keys of one file stand together, within it those of
    // one line, and columns rise. The walk through a file relies on this to answer the keys in a
    // single pass.
    bool operator<(const column_key& other) const {
        if (file != other.file) return file < other.file;
        if (line != other.line) return line < other.line;
        return byte_column < other.byte_column;
    }
    bool operator==(const column_key& other) const = default;
};

// The character that holds a byte column: where it begins on a terminal,
// how wide it is, and its number in the line counted in code points.
struct column_answer {
    // Counted from 1. In a line that begins with a two-byte "é" and then "x", byte columns 1 and 2
    // both give display 1 and code point 1, and byte column 3 gives display 2 and code point 2.
    std::uint64_t display;
    std::uint64_t width;
    std::uint64_t code_point;
};

// A line shown under a diagnostic, kept only up to a size; a longer line is
// not shown.
constexpr std::size_t MAX_SHOWN_LINE = 2048;
// All the lines kept for one report, at most.
constexpr std::size_t MAX_SHOWN_BYTES = std::size_t{8} << 20;
// `whole` starts true and turns false when the line is too long or the report's room is used up.
// From then on the line is not shown, but its columns are still answered.
struct shown_line {
    std::size_t file;
    std::uint64_t line;
    bool whole;
    std::string bytes;  // without its newline
};

struct source_view {
    report_state* report;
    // The engine's reader, idle once every file has been read: its buffer
    // takes the bytes of the files read again, opened as the first time.
    piece_reader* reader;
    const file_access* files;
    std::vector<column_key> keys;  // sorted
    std::vector<column_answer> answers;
    std::vector<shown_line> lines;  // sorted by file and line
    std::size_t kept_bytes;
};

// Walks the characters of one asked-for line, a part at a time.
struct line_walk {
    // The three counts cover what has been passed, so the next character begins at each count plus
    // 1.
    std::uint64_t bytes;  // of the line so far
    std::uint64_t display;
    std::uint64_t code_points;
    unsigned char carry[UTF8_LONGEST];  // a UTF-8 sequence cut by the end of a part
    std::size_t carry_size;
    std::size_t next_key;  // the first key of this line not yet answered
    std::size_t line_end_key;
    // Null when no line is to be shown, as for JSON and SARIF.
    shown_line* shown;
};

// Keeps the bytes of a shown line, until it proves too long to show.
void keep_shown(line_walk& walk, const unsigned char* bytes, std::size_t size) {
    if (walk.shown == nullptr || !walk.shown->whole) return;
    if (walk.shown->bytes.size() + size > MAX_SHOWN_LINE) {
        walk.shown->whole = false;
        walk.shown->bytes.clear();
    } else {
        walk.shown->bytes.append(reinterpret_cast<const char*>(bytes), size);
    }
}

void answer_character(source_view& view, line_walk& walk, const unsigned char* bytes, char_measure measure) {
    while (walk.next_key < walk.line_end_key && view.keys[walk.next_key].byte_column <= walk.bytes + measure.length) {
        view.answers[walk.next_key] = column_answer{walk.display + 1, measure.width, walk.code_points + 1};
        ++walk.next_key;
    }
    keep_shown(walk, bytes, measure.length);
    walk.bytes += measure.length;
    walk.display += measure.width;
    ++walk.code_points;
}

// A byte below 0x80 other than a tab is a character of one column: a run
// of them that holds no asked-for column is passed at once, as a long line
// is mostly made of.
std::size_t plain_run(const source_view& view, const line_walk& walk, const unsigned char* bytes, std::size_t size) {
    // The run stops just before the next asked-for column, so that answer_character gets to see
    // it. With 10 bytes passed and a key at column 15, at most 4 bytes are taken, columns 11 to
    // 14; with a key at column 11, none.
    std::size_t most = size;
    if (walk.next_key < walk.line_end_key) {
        std::uint64_t key = view.keys[walk.next_key].byte_column;
        if (key <= walk.bytes + 1) return 0;
        most = static_cast<std::size_t>(std::min<std::uint64_t>(most, key - 1 - walk.bytes));
    }
    std::size_t run = 0;
    while (run < most && is_ascii(bytes[run]) && bytes[run] != '\t') ++run;
    return run;
}

void pass_plain_run(line_walk& walk, const unsigned char* bytes, std::size_t run) {
    keep_shown(walk, bytes, run);
    walk.bytes += run;
    walk.display += run;
    walk.code_points += run;
}

// Feeds `size` bytes of the line; `line_goes_on` when more may follow.
void walk_bytes(source_view& view, line_walk& walk, const unsigned char* bytes, std::size_t size, bool line_goes_on) {
    std::size_t at = 0;
    // The second condition empties the carry once the line has ended: end_line_walk passes no
    // bytes at all, and a sequence cut for good is then measured as it stands.
    while (at < size || (walk.carry_size > 0 && !line_goes_on)) {
        // Bytes in the carry come before this part in the line, so a run may be taken only when
        // the carry is empty.
        if (walk.carry_size == 0) {
            std::size_t run = plain_run(view, walk, bytes + at, size - at);
            if (run > 0) {
                pass_plain_run(walk, bytes + at, run);
                at += run;
                continue;
            }
        }
        // Room for a full carry and four new bytes. The carry is measured together with the start
        // of this part, so a character split between two reads counts once.
        unsigned char joined[2 * UTF8_LONGEST];
        std::size_t from_carry = walk.carry_size;
        std::size_t taken = std::min<std::size_t>(UTF8_LONGEST, size - at);
        std::memcpy(joined, walk.carry, from_carry);
        // `bytes` is null when end_line_walk calls, and memcpy must not be given a null pointer
        // even for a size of 0.
        if (taken > 0) std::memcpy(joined + from_carry, bytes + at, taken);
        std::size_t available = from_carry + taken;
        // Bytes may still be missing only if the joined ones reach the end of this part and the
        // line goes on.
        bool more = line_goes_on && at + taken == size;
        char_measure measure = measure_char(joined, available, walk.display, more);
        // The sequence is unfinished. The joined bytes go back into the carry and wait for the
        // next part.
        if (measure.length == 0) {
            std::memcpy(walk.carry, joined, available);
            walk.carry_size = available;
            return;
        }
        answer_character(view, walk, joined, measure);
        // The character lay wholly in the carry, as when a cut sequence turns out to be broken.
        // `at` stays where it is and the new bytes are joined again: a carry of 2 bytes and a
        // length of 1 leave 1 byte in the carry.
        if (measure.length <= from_carry) {
            std::memmove(walk.carry, walk.carry + measure.length, from_carry - measure.length);
            walk.carry_size = from_carry - measure.length;
        } else {
            // Only the bytes beyond the carry come from this part: with 1 byte carried and a
            // character of 3, `at` moves by 2.
            at += measure.length - from_carry;
            walk.carry_size = 0;
        }
    }
}

void end_line_walk(source_view& view, line_walk& walk) {
    walk_bytes(view, walk, nullptr, 0, false);
    // A column past the end of the line, where a file ends without a
    // newline: one column per byte after the last character.
    while (walk.next_key < walk.line_end_key) {
        // For a file that ends in "abc" without a newline, a key at column 5 gives 5 - 3 - 1 = 1
        // beyond, and so display column 3 + 1 + 1 = 5.
        std::uint64_t beyond = view.keys[walk.next_key].byte_column - walk.bytes - 1;
        view.answers[walk.next_key] = column_answer{walk.display + beyond + 1, 1, walk.code_points + beyond + 1};
        ++walk.next_key;
    }
    if (walk.shown != nullptr && walk.shown->whole) {
        std::string& bytes = walk.shown->bytes;
        // The newline goes first and the carriage return second, so a line that ends in both loses
        // both. kept_bytes then grows by what is really held.
        if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
        view.kept_bytes += bytes.size();
    }
}

std::size_t keys_end_of_line(const source_view& view, std::size_t from) {
    std::size_t end = from;
    while (end < view.keys.size() && view.keys[end].file == view.keys[from].file &&
           view.keys[end].line == view.keys[from].line)
        ++end;
    return end;
}

// A template, so that the reading gets a line it can change and the printing a constant one. Null
// when the line is not among those to be shown.
template <typename view_type>
auto* shown_line_of(view_type& view, std::size_t file, std::uint64_t line) {
    auto found = std::lower_bound(view.lines.begin(), view.lines.end(), std::make_pair(file, line),
                                  [](const shown_line& shown, std::pair<std::size_t, std::uint64_t> wanted) {
                                      return std::make_pair(shown.file, shown.line) < wanted;
                                  });
    // lower_bound gives the first line not before the wanted one, which can be a different line or
    // the end, so the match is checked.
    return found == view.lines.end() || found->file != file || found->line != line ? nullptr : &*found;
}

// Where the reading of a file again stands.
struct again_state {
    std::uint64_t line;  // of the next byte
    bool walking;        // through an asked-for line
    line_walk walk;
    // Stands still during a walk, where walk.next_key runs ahead, and jumps past the line's keys
    // when the walk ends.
    std::size_t key;  // the first key not yet answered
};

void start_walk(source_view& view, std::size_t file, again_state& state) {
    shown_line* shown = shown_line_of(view, file, state.line);
    // The line's length is not known yet, so room for the longest one that may be shown must be
    // left. Otherwise the line is given up at once, and the walk still answers its columns.
    if (shown != nullptr && view.kept_bytes + MAX_SHOWN_LINE > MAX_SHOWN_BYTES) shown->whole = false;
    state.walk = line_walk{0, 0, 0, {}, 0, state.key, keys_end_of_line(view, state.key), shown};
    state.walking = true;
}

void end_walk(source_view& view, again_state& state) {
    end_line_walk(view, state.walk);
    state.key = state.walk.line_end_key;
    state.walking = false;
}

// False once the last asked-for line of the file is done, which also ends the reading, so the rest
// of a long file is not read.
bool wants_more(const source_view& view, std::size_t file, const again_state& state) {
    return state.key < view.keys.size() && view.keys[state.key].file == file;
}

// How many bytes hold the first `count` newlines (at least one), or all
// of them when they hold fewer; `count` goes down by the newlines passed.
// Whole blocks are counted first, each in a byte, so that the compiler
// counts many bytes at once.
std::size_t pass_newlines(const char* bytes, std::size_t size, std::uint64_t& count) {
    constexpr std::size_t BLOCK = 64;
    std::size_t at = 0;
    for (; size - at >= BLOCK; at += BLOCK) {
        unsigned char in_block = 0;
        for (std::size_t i = at; i < at + BLOCK; ++i)
            in_block = static_cast<unsigned char>(in_block + (bytes[i] == '\n' ? 1 : 0));
        if (in_block >= count) break;
        count -= in_block;
    }
    for (; at < size && count > 0; ++at)
        if (bytes[at] == '\n') --count;
    return at;
}

// The lines before the next asked-for one are only counted, a block at a
// time (a call to find each newline costs more than the count, in a file of
// short lines); the asked-for one is walked character by character.
void read_bytes_again(source_view& view, std::size_t file, again_state& state, const char* bytes, std::size_t size) {
    while (size > 0 && wants_more(view, file, state)) {
        if (!state.walking && state.line < view.keys[state.key].line) {
            std::uint64_t lines = view.keys[state.key].line - state.line;
            std::uint64_t left = lines;
            std::size_t passed = pass_newlines(bytes, size, left);
            state.line += lines - left;
            bytes += passed;
            size -= passed;
            continue;
        }
        // The next byte is the first of the asked-for line here, since pass_newlines stops right
        // after a newline; a walk begun later in the line would count its columns wrong.
        if (!state.walking && state.line == view.keys[state.key].line) start_walk(view, file, state);
        const char* newline = static_cast<const char*>(std::memchr(bytes, '\n', size));
        // The newline belongs to the part, as a diagnostic can point at it. Without one the part
        // is the rest of the buffer, and the walk stays open for the next read.
        std::size_t part = newline != nullptr ? static_cast<std::size_t>(newline - bytes) + 1 : size;
        if (state.walking)
            walk_bytes(view, state.walk, reinterpret_cast<const unsigned char*>(bytes), part, newline == nullptr);
        if (newline != nullptr) {
            ++state.line;
            if (state.walking) end_walk(view, state);
        }
        bytes += part;
        size -= part;
    }
}

// Reads one file from its start to its last asked-for line, through the
// same opener as the first readings, so that it sees the same bytes.
bool read_file_again(source_view& view, std::size_t file, std::size_t first_key, explain_failure& failure) {
    explained_file source{report_file(*view.report, file), NO_FILE, view.reader, view.files};
    if (!open_explained(source, failure)) return false;
    again_state state{1, false, {}, first_key};
    std::ptrdiff_t got = 0;
    char* buffer = view.reader->buffer;
    while (wants_more(view, file, state) && (got = read_stream(source.stream, buffer, sizeof view.reader->buffer)) > 0)
        read_bytes_again(view, file, state, buffer, static_cast<std::size_t>(got));
    int error_number = errno;
    close_explained(source);
    if (got < 0) {
        fail_with_error(failure, source.name, error_number);
        return false;
    }
    if (state.walking) end_walk(view, state);
    // Places past the end of the file (none are made, but a file may have
    // changed since): answered as bytes.
    for (; wants_more(view, file, state); ++state.key)
        view.answers[state.key] = column_answer{view.keys[state.key].byte_column, 1, view.keys[state.key].byte_column};
    return true;
}

// Lines and columns count from 1, and 0 stands for none. read_sources gathers no keys for a
// diagnostic without a place, so this must hold before answer_for is asked about it.
bool is_placed(const stored_diagnostic& diagnostic) {
    return diagnostic.file != nullptr && diagnostic.place.line > 0 && diagnostic.place.column > 0;
}

// An extent of 0 counts as 1: column 5 with extent 3 ends at column 7, with extent 0 or 1 at
// column 5.
std::uint64_t last_byte_column(const stored_diagnostic& diagnostic) {
    return diagnostic.place.column + std::max<std::uint64_t>(diagnostic.extent, 1) - 1;
}

// Calls `visit` with each byte column that a diagnostic's text names on its
// own line (see COLUMN_OPEN), and with where the column's mark begins and
// ends in the text.
template <typename visitor>
void for_each_text_column(std::string_view text, visitor&& visit) {
    // `visit` gets the number between the marks, the index of the opening mark and the index just
    // past the closing one, so a caller can replace the whole mark. An opening mark without a
    // closing one ends the search.
    for (std::size_t open = text.find(COLUMN_OPEN); open != std::string_view::npos;
         open = text.find(COLUMN_OPEN, open + 1)) {
        std::size_t close = text.find(COLUMN_CLOSE, open);
        if (close == std::string_view::npos) return;
        std::uint64_t column = 0;
        std::from_chars(text.data() + open + 1, text.data() + close, column);
        visit(column, open, close + 1);
    }
}

bool read_sources(source_view& view, bool show_lines, explain_failure& failure) {
    if (!rewind_report(*view.report, failure)) return false;
    std::set<column_key> keys;
    std::set<std::pair<std::size_t, std::uint64_t>> lines;
    stored_diagnostic diagnostic{};
    while (next_stored_diagnostic(*view.report, diagnostic)) {
        if (!is_placed(diagnostic)) continue;
        keys.insert(column_key{diagnostic.file_index, diagnostic.place.line, diagnostic.place.column});
        keys.insert(column_key{diagnostic.file_index, diagnostic.place.line, last_byte_column(diagnostic)});
        if (diagnostic.fix.column > 0) {
            keys.insert(column_key{diagnostic.file_index, diagnostic.place.line, diagnostic.fix.column});
            keys.insert(column_key{diagnostic.file_index, diagnostic.place.line,
                                   diagnostic.fix.column + diagnostic.fix.extent});
        }
        for_each_text_column(diagnostic.text, [&](std::uint64_t column, std::size_t, std::size_t) {
            keys.insert(column_key{diagnostic.file_index, diagnostic.place.line, column});
        });
        if (show_lines) lines.emplace(diagnostic.file_index, diagnostic.place.line);
    }
    view.keys.assign(keys.begin(), keys.end());
    view.answers.assign(view.keys.size(), column_answer{});
    view.lines.clear();
    for (const auto& [file, line] : lines) view.lines.push_back(shown_line{file, line, true, {}});
    view.kept_bytes = 0;
    for (std::size_t key = 0; key < view.keys.size();) {
        std::size_t file = view.keys[key].file;
        if (!read_file_again(view, file, key, failure)) return false;
        while (key < view.keys.size() && view.keys[key].file == file) ++key;
    }
    return true;
}

// Every column printed was asked for when the files were read again, from
// the same records; a column that was not (records that changed between
// the two readings, as when a report was once written into its own scratch
// file) is answered in bytes, never with another's answer or past the end.
column_answer answer_for(const source_view& view, std::size_t file, std::uint64_t line, std::uint64_t column) {
    const column_key wanted{file, line, column};
    auto found = std::lower_bound(view.keys.begin(), view.keys.end(), wanted);
    // Every column a diagnostic names was collected before the files were
    // read again; an answer in bytes is only what a fault would leave.
    MURV_ASSERT(found != view.keys.end() && *found == wanted);
    if (found == view.keys.end() || !(*found == wanted)) return column_answer{column, 1, column};
    return view.answers[static_cast<std::size_t>(found - view.keys.begin())];
}

// The characters that hold a placed diagnostic's first and last bytes.
std::pair<column_answer, column_answer> span_of(const source_view& view, const stored_diagnostic& diagnostic) {
    return {answer_for(view, diagnostic.file_index, diagnostic.place.line, diagnostic.place.column),
            answer_for(view, diagnostic.file_index, diagnostic.place.line, last_byte_column(diagnostic))};
}

// ---- Writing ----

struct writer {
    report_output output;
    std::string buffer;
    // Set by the first write that fails. Later text is then dropped instead of written, so the
    // output has no gap followed by more text.
    bool failed;
    int error;
};

constexpr std::size_t WRITE_CHUNK = std::size_t{1} << 16;

void flush(writer& out) {
    if (out.output.text != nullptr) {
        out.output.text->append(out.buffer);
    } else if (!out.failed && !out.buffer.empty()) {
        // Cleared so that an error left by an earlier call is not taken for this one's; 0
        // afterwards means that the write gave no reason.
        errno = 0;
        if (std::fwrite(out.buffer.data(), 1, out.buffer.size(), out.output.stream) != out.buffer.size()) {
            out.failed = true;
            out.error = errno;
        }
    }
    // Emptied after a failure too, or the buffer would go on growing through the rest of the
    // report.
    out.buffer.clear();
}

void put(writer& out, std::string_view text) {
    out.buffer.append(text);
    if (out.buffer.size() >= WRITE_CHUNK) flush(out);
}

void put_number(writer& out, std::uint64_t number) {
    // digits10 is 19 for 64 bits, but the largest value has 20 digits, hence the one more.
    // to_chars writes no ending zero, so the length comes from its result pointer.
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    put(out, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// The colours GCC uses by default.
constexpr std::string_view COLOUR_LOCATION = "\33[01m\33[K";
constexpr std::string_view COLOUR_QUOTE = "\33[01m\33[K";
constexpr std::string_view COLOUR_WARNING = "\33[01;35m\33[K";
constexpr std::string_view COLOUR_ERROR = "\33[01;31m\33[K";
constexpr std::string_view COLOUR_NOTE = "\33[01;36m\33[K";
constexpr std::string_view COLOUR_FIXIT_INSERT = "\33[32m\33[K";
constexpr std::string_view COLOUR_FIXIT_DELETE = "\33[31m\33[K";
constexpr std::string_view COLOUR_END = "\33[m\33[K";

struct severity {
    std::string_view label;  // "warning", "error", "note"
    std::string_view colour;
};

severity severity_of(const report_state& report, const stored_diagnostic& diagnostic) {
    // The role is tested first: a note stays a note even when warnings of its kind are printed as
    // errors.
    if (diagnostic.role != diagnostic_role::warning) return severity{"note", COLOUR_NOTE};
    if (is_fatal(report, diagnostic.kind)) return severity{"error", COLOUR_ERROR};
    return severity{"warning", COLOUR_WARNING};
}

// "-Wname", or "-Werror=name" for a warning printed as an error.
std::string option_of(const report_state& report, warning_kind kind) {
    std::string option = is_fatal(report, kind) ? "-Werror=" : "-W";
    option += warning_name(kind);
    return option;
}

// Holds references, so it is valid only as long as the locals of print_report that it points to.
struct printer {
    const report_style& style;
    const source_view& view;
    writer& out;
    report_state& report;
};

void put_coloured(const printer& p, std::string_view colour, std::string_view text) {
    if (p.style.colour) put(p.out, colour);
    put(p.out, text);
    if (p.style.colour) put(p.out, COLOUR_END);
}

// The quote marks in the stored text turn into plain quotes, with the colour put between them so
// that the quotes themselves stay uncoloured.
void put_message(const printer& p, std::string_view text) {
    for (char byte : text) {
        if (byte == QUOTE_OPEN) {
            put(p.out, "'");
            if (p.style.colour) put(p.out, COLOUR_QUOTE);
        } else if (byte == QUOTE_CLOSE) {
            if (p.style.colour) put(p.out, COLOUR_END);
            put(p.out, "'");
        } else {
            // Added without put's test of the size; the next call of put writes the buffer out if
            // it has grown too large.
            p.out.buffer += byte;
        }
    }
}

std::uint64_t shown_column(const printer& p, const stored_diagnostic& diagnostic) {
    if (p.style.columns == column_unit::byte) return diagnostic.place.column;
    return answer_for(p.view, diagnostic.file_index, diagnostic.place.line, diagnostic.place.column).display;
}

// The diagnostic's text with the columns it names written as its place's
// column is.
std::string shown_text(const printer& p, const stored_diagnostic& diagnostic) {
    std::string text;
    std::size_t copied = 0;
    for_each_text_column(diagnostic.text, [&](std::uint64_t column, std::size_t from, std::size_t to) {
        text.append(diagnostic.text.substr(copied, from - copied));
        // A diagnostic without a place has no keys to look up, so the columns in its text stay
        // byte columns in either style.
        bool in_bytes = p.style.columns == column_unit::byte || !is_placed(diagnostic);
        text.append(std::to_string(
            in_bytes ? column : answer_for(p.view, diagnostic.file_index, diagnostic.place.line, column).display));
        copied = to;
    });
    // What follows the last mark, or the whole text when it holds none.
    return text.append(diagnostic.text.substr(copied));
}

// Gives "name:12:5:", "name:12:" or "name:" by how much of the place is known, and an empty text
// without a file. Control bytes become '?', so a file name with a newline in it cannot break the
// line.
std::string location_text(const printer& p, const stored_diagnostic& diagnostic) {
    std::string location;
    if (diagnostic.file == nullptr) return location;
    for (char byte : std::string_view(diagnostic.file))
        location += is_control_byte(static_cast<unsigned char>(byte)) ? '?' : byte;
    if (diagnostic.place.line > 0) location.append(":").append(std::to_string(diagnostic.place.line));
    if (is_placed(diagnostic)) location.append(":").append(std::to_string(shown_column(p, diagnostic)));
    return location.append(":");
}

// A byte of a shown line as it is printed: a tab as the blanks up to the
// next tab stop, a control byte as '?', so that the caret below lines up.
// Printable bytes below 0x80 are a column each and stand as they are: a
// run of them that stays on one side of the coloured columns [from, to]
// is put at once.
std::size_t printable_run(const shown_line& line, std::size_t at, std::uint64_t display, std::uint64_t from,
                          std::uint64_t to, bool colour) {
    std::size_t most = line.bytes.size() - at;
    std::uint64_t column = display + 1;
    // Ends the run where the colour changes. With `from` 5 and `to` 8, a run at column 1 has at
    // most 4 bytes and one at column 5 also at most 4, columns 5 to 8; past column 8 there is no
    // such limit.
    if (colour && column <= to) most = std::min<std::size_t>(most, as_size((column < from ? from : to + 1) - column));
    std::size_t run = 0;
    while (run < most && is_ascii(static_cast<unsigned char>(line.bytes[at + run])) &&
           !is_control_byte(static_cast<unsigned char>(line.bytes[at + run])))
        ++run;
    return run;
}

void put_shown_line(const printer& p, const shown_line& line, std::uint64_t from, std::uint64_t to,
                    std::string_view colour) {
    std::uint64_t display = 0;
    std::size_t at = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.bytes.data());
    bool coloured = false;
    while (at < line.bytes.size()) {
        bool inside = display + 1 >= from && display + 1 <= to;
        // Colour codes are put only where the text enters or leaves the marked columns, not around
        // each character.
        if (p.style.colour && inside != coloured) {
            put(p.out, inside ? colour : COLOUR_END);
            coloured = inside;
        }
        std::size_t run = printable_run(line, at, display, from, to, p.style.colour);
        if (run > 0) {
            put(p.out, std::string_view(line.bytes).substr(at, run));
            at += run;
            display += run;
            continue;
        }
        // Reached by tabs, control bytes and bytes from 0x80 on. The width comes from
        // measure_char, as it did when the caret's columns were worked out, so both agree.
        char_measure measure = measure_char(bytes + at, line.bytes.size() - at, display, false);
        if (bytes[at] == '\t')
            put(p.out, std::string(as_size(measure.width), ' '));
        else if (is_control_byte(bytes[at]))
            put(p.out, "?");
        else
            put(p.out, line.bytes.substr(at, measure.length));
        at += measure.length;
        display += measure.width;
    }
    // The marked columns can reach the end of the line, and then the colour has not been ended
    // yet.
    if (coloured) put(p.out, COLOUR_END);
}

constexpr std::size_t NARROWEST_MARGIN = 5;

void put_caret_block(const printer& p, const stored_diagnostic& diagnostic, std::string_view colour) {
    if (!p.style.show_caret || !is_placed(diagnostic)) return;
    const shown_line* line = shown_line_of(p.view, diagnostic.file_index, diagnostic.place.line);
    if (line == nullptr || !line->whole) return;
    auto [first, last] = span_of(p.view, diagnostic);
    std::uint64_t to = std::max(last.display + last.width - 1, first.display);
    // The line number stands right-aligned in a margin of at least 5, and
    // a bar after it; without line numbers a blank stands for both.
    std::string number = std::to_string(diagnostic.place.line);
    std::size_t margin = std::max(number.size(), NARROWEST_MARGIN);
    if (p.style.show_line_numbers) {
        put(p.out, std::string(margin - number.size(), ' '));
        put(p.out, number);
        put(p.out, " | ");
    } else {
        put(p.out, " ");
    }
    put_shown_line(p, *line, first.display, to, colour);
    put(p.out, "\n");
    put(p.out, p.style.show_line_numbers ? std::string(margin + 1, ' ') + "| " : std::string(" "));
    put(p.out, std::string(as_size(first.display - 1), ' '));
    std::string caret(1, '^');
    caret.append(as_size(to - first.display), '~');
    put_coloured(p, colour, caret);
    put(p.out, "\n");
    // As GCC shows a fix-it under the caret: the new text where it goes, or
    // dashes under the bytes it deletes.
    const fix_it& fix = diagnostic.fix;
    if (fix.column == 0) return;
    std::uint64_t start = answer_for(p.view, diagnostic.file_index, diagnostic.place.line, fix.column).display;
    std::uint64_t next =
        answer_for(p.view, diagnostic.file_index, diagnostic.place.line, fix.column + fix.extent).display;
    put(p.out, p.style.show_line_numbers ? std::string(margin + 1, ' ') + "| " : std::string(" "));
    put(p.out, std::string(as_size(start - 1), ' '));
    if (fix.text.empty())
        put_coloured(p, COLOUR_FIXIT_DELETE, std::string(as_size(next > start ? next - start : 1), '-'));
    else  // coloured whole: no character is wider than a tab
        put_shown_line(p, shown_line{0, 0, true, std::string(fix.text)}, 1, TAB_STOP * std::uint64_t{fix.text.size()},
                       COLOUR_FIXIT_INSERT);
    put(p.out, "\n");
}

void print_text_diagnostic(const printer& p, const stored_diagnostic& diagnostic) {
    severity level = severity_of(p.report, diagnostic);
    std::string location = location_text(p, diagnostic);
    if (!location.empty()) {
        put_coloured(p, COLOUR_LOCATION, location);
        put(p.out, " ");
    }
    put_coloured(p, level.colour, std::string(level.label) + ": ");
    put_message(p, shown_text(p, diagnostic));
    if (diagnostic.role == diagnostic_role::warning && p.style.show_option) {
        put(p.out, " [");
        put_coloured(p, level.colour, option_of(p.report, diagnostic.kind));
        put(p.out, "]");
    }
    put(p.out, "\n");
    put_caret_block(p, diagnostic, level.colour);
    if (p.style.parseable_fixits && diagnostic.fix.column > 0)
        put(p.out, parseable_fix_it(diagnostic.file, diagnostic.place.line, diagnostic.fix));
}

// Where the report ends under -fmax-errors or -Wfatal-errors: at the first
// diagnostic after the last error allowed that is not one of its notes.
struct error_limit {
    std::uint64_t most;  // 0: no end
    std::uint64_t printed;
    bool ended;
};

error_limit limit_of(const report_style& style) {
    return error_limit{style.fatal_errors ? 1 : style.max_errors, 0, false};
}

// Whether `diagnostic` is past the end; counts it when it is an error.
bool past_the_end(const printer& p, error_limit& limit, const stored_diagnostic& diagnostic) {
    if (diagnostic.role == diagnostic_role::related_note) return limit.ended;
    limit.ended = limit.most != 0 && limit.printed == limit.most;
    if (!limit.ended && diagnostic.role == diagnostic_role::warning && is_fatal(p.report, diagnostic.kind))
        ++limit.printed;
    return limit.ended;
}

// The next diagnostic of the report, until its end. As in GCC, the first
// error under -Wfatal-errors ends the report even when it is the last
// diagnostic; -fmax-errors ends it only before another.
bool next_shown(const printer& p, error_limit& limit, stored_diagnostic& diagnostic) {
    if (limit.ended) return false;
    if (next_stored_diagnostic(p.report, diagnostic)) return !past_the_end(p, limit, diagnostic);
    limit.ended = p.style.fatal_errors && limit.printed > 0;
    return false;
}

// The -Wno- options passed over are named, a note each without file or
// place, after a report that holds warnings or errors.
bool names_ignored_options(const explain_summary& counts, const error_limit& limit) {
    return counts.warnings > 0 && !limit.ended;
}

std::string ignored_option_text(const std::string& option) {
    return std::string("unrecognized command-line option ") + QUOTE_OPEN + option + QUOTE_CLOSE +
           " may have been intended to silence earlier diagnostics";
}

// "1 warning", "2 errors".
void put_count(writer& out, std::uint64_t count, std::string_view what) {
    put_number(out, count);
    put(out, " ");
    put(out, what);
    if (count != 1) put(out, "s");
}

void print_text(const printer& p, const explain_summary& counts) {
    stored_diagnostic diagnostic{};
    error_limit limit = limit_of(p.style);
    while (next_shown(p, limit, diagnostic)) print_text_diagnostic(p, diagnostic);
    if (limit.ended) {
        put(p.out, "report terminated due to ");
        put(p.out, p.style.fatal_errors ? "-Wfatal-errors" : "-fmax-errors=" + std::to_string(limit.most));
        put(p.out, ".\n");
    }
    for (const std::string& option : p.style.ignored_options) {
        if (!names_ignored_options(counts, limit)) break;
        put_coloured(p, COLOUR_LOCATION, "murv-explain:");
        put(p.out, " ");
        put_coloured(p, COLOUR_NOTE, "note: ");
        put_message(p, ignored_option_text(option));
        put(p.out, "\n");
    }
    std::uint64_t errors = error_count(p.report);
    put_number(p.out, counts.selected);
    put(p.out, " of ");
    put_number(p.out, counts.blocks);
    put(p.out, " blocks selected, ");
    if (errors > 0) {
        put_count(p.out, errors, "error");
        put(p.out, ", ");
    }
    put_count(p.out, counts.warnings - errors, "warning");
    put(p.out, "\n");
}

// ---- JSON, for both machine forms ----

// A JSON string: the text as UTF-8, a byte of no valid sequence as U+FFFD.
void put_json_string(writer& out, std::string_view text, bool marks_quotes = false) {
    put(out, "\"");
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        unsigned char byte = bytes[at];
        if (marks_quotes && (byte == QUOTE_OPEN || byte == QUOTE_CLOSE)) {
            put(out, "'");
            ++at;
            continue;
        }
        if (byte == '"' || byte == '\\') {
            char escaped[2] = {'\\', static_cast<char>(byte)};
            put(out, std::string_view(escaped, 2));
            ++at;
            continue;
        }
        if (is_control_byte(byte)) {
            char escaped[] = {'\\', 'u', '0', '0', hex_digit(byte >> NIBBLE_BITS), hex_digit(byte)};
            put(out, std::string_view(escaped, sizeof escaped));
            ++at;
            continue;
        }
        char_measure measure = measure_char(bytes + at, text.size() - at, 0, false);
        if (!measure.unicode)
            put(out, "\\ufffd");
        else
            put(out, text.substr(at, measure.length));
        at += measure.length;
    }
    put(out, "\"");
}

// A byte column of 0, the line as a whole, is column 0 in either unit, as
// GCC writes a place without a column.
void put_json_position(const printer& p, const stored_diagnostic& diagnostic, std::uint64_t byte_column) {
    column_answer answer{};
    if (byte_column > 0) answer = answer_for(p.view, diagnostic.file_index, diagnostic.place.line, byte_column);
    std::uint64_t column = p.style.columns == column_unit::byte ? byte_column : answer.display;
    put(p.out, "{\"file\": ");
    put_json_string(p.out, diagnostic.file);
    put(p.out, ", \"line\": ");
    put_number(p.out, diagnostic.place.line);
    put(p.out, ", \"display-column\": ");
    put_number(p.out, answer.display);
    put(p.out, ", \"byte-column\": ");
    put_number(p.out, byte_column);
    put(p.out, ", \"column\": ");
    put_number(p.out, column);
    put(p.out, "}");
}

void put_json_locations(const printer& p, const stored_diagnostic& diagnostic) {
    put(p.out, "\"locations\": [");
    if (diagnostic.file != nullptr && diagnostic.place.line > 0) {
        put(p.out, "{\"caret\": ");
        put_json_position(p, diagnostic, diagnostic.place.column);
        if (is_placed(diagnostic) && diagnostic.extent > 1) {
            put(p.out, ", \"finish\": ");
            put_json_position(p, diagnostic, last_byte_column(diagnostic));
        }
        put(p.out, "}");
    }
    put(p.out, "]");
}

void put_json_diagnostic_fields(const printer& p, const stored_diagnostic& diagnostic) {
    put(p.out, "{\"kind\": \"");
    put(p.out, severity_of(p.report, diagnostic).label);
    put(p.out, "\", ");
    put_json_locations(p, diagnostic);
    if (diagnostic.fix.column > 0) {
        put(p.out, ", \"fixits\": [{\"start\": ");
        put_json_position(p, diagnostic, diagnostic.fix.column);
        put(p.out, ", \"next\": ");
        put_json_position(p, diagnostic, diagnostic.fix.column + diagnostic.fix.extent);
        put(p.out, ", \"string\": ");
        put_json_string(p.out, diagnostic.fix.text);
        put(p.out, "}]");
    }
    if (diagnostic.role == diagnostic_role::warning) {
        put(p.out, ", \"option\": ");
        put_json_string(p.out, option_of(p.report, diagnostic.kind));
    }
    put(p.out, ", \"escape-source\": false, \"message\": ");
    put_json_string(p.out, shown_text(p, diagnostic), true);
}

void print_json(const printer& p, const explain_summary& counts) {
    put(p.out, "[");
    stored_diagnostic diagnostic{};
    error_limit limit = limit_of(p.style);
    bool any = false;
    bool any_child = false;
    while (next_shown(p, limit, diagnostic)) {
        if (diagnostic.role == diagnostic_role::related_note && any) {
            put(p.out, any_child ? ", " : "");
            put_json_diagnostic_fields(p, diagnostic);
            put(p.out, "}");
            any_child = true;
            continue;
        }
        if (any) put(p.out, "]}, ");
        put_json_diagnostic_fields(p, diagnostic);
        put(p.out, ", \"column-origin\": 1, \"children\": [");
        any = true;
        any_child = false;
    }
    if (any) put(p.out, "]}");
    for (const std::string& option : p.style.ignored_options) {
        if (!names_ignored_options(counts, limit)) break;
        put(p.out, any ? ", " : "");
        put(p.out, "{\"kind\": \"note\", \"locations\": [], \"escape-source\": false, \"message\": ");
        put_json_string(p.out, ignored_option_text(option), true);
        put(p.out, ", \"column-origin\": 1, \"children\": []}");
        any = true;
    }
    put(p.out, "]\n");
}

// ---- SARIF 2.1.0 ----

// One rule per kind of warning, and one for the notes.
constexpr std::string_view NOTE_RULE = "note";
// The notes' rule stands right after the rules of the warnings, so its index is their count.
// put_sarif_rules must keep this order, as a result names its rule by index as well as by id.
constexpr std::size_t NOTE_RULE_INDEX = WARNING_KIND_COUNT;

// A file name in a URI: every byte but the unreserved ones and '/'
// percent-encoded, and ':' too unless `colons` (a relative reference must
// not hold one in its first segment, where it would begin a scheme).
std::string uri_path(std::string_view name, bool colons) {
    std::string uri;
    for (char at : name) {
        auto byte = static_cast<unsigned char>(at);
        bool plain = is_letter(byte) || is_digit(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                     byte == '/' || (colons && byte == ':');
        if (plain) {
            uri += static_cast<char>(byte);
        } else {
            uri += '%';
            uri += static_cast<char>(std::toupper(hex_digit(byte >> NIBBLE_BITS)));
            uri += static_cast<char>(std::toupper(hex_digit(byte)));
        }
    }
    return uri;
}

// "file:///dir/name" for an absolute name in the generic form ('/'
// between its parts): "/dir/name", "C:/dir/name", or "//host/share/name".
std::string file_uri(const std::string& absolute) {
    if (absolute.starts_with("//")) return "file:" + uri_path(absolute, true);
    return (absolute.starts_with("/") ? "file://" : "file:///") + uri_path(absolute, true);
}

// SARIF names the files with URIs: an absolute name as a file: URI, a
// relative one as a relative reference against the base PWD, the
// directory it was named in, which the run defines.
constexpr std::string_view RELATIVE_BASE = "PWD";
struct artifact_uri {
    std::string uri;
    bool relative;
};

artifact_uri uri_of(const char* file) {
    uri_file_name name{};
    // A name the system cannot make absolute stays as it is, every '/'
    // escaped, so that it reads as relative.
    if (!file_name_for_uri(file, name)) {
        std::string escaped = uri_path(file, false);
        for (std::size_t at = escaped.find('/'); at != std::string::npos; at = escaped.find('/', at))
            escaped.replace(at, 1, "%2F");
        return artifact_uri{escaped, true};
    }
    if (name.absolute) return artifact_uri{file_uri(name.path), false};
    return artifact_uri{uri_path(name.path, false), true};
}

// The run's definition of PWD, when a file is named relative to it.
void put_uri_bases(const printer& p) {
    bool any_relative = false;
    for (std::size_t i = 0; i < p.report.file_count; ++i) any_relative |= uri_of(report_file(p.report, i)).relative;
    std::string base;
    if (!any_relative || !current_directory_for_uri(base)) return;
    if (!base.ends_with("/")) base += '/';
    put(p.out, "\"originalUriBaseIds\": {\"");
    put(p.out, RELATIVE_BASE);
    put(p.out, "\": {\"uri\": ");
    put_json_string(p.out, file_uri(base));
    put(p.out, "}}, ");
}

void put_sarif_rules(writer& out) {
    put(out, "\"rules\": [");
    for (std::size_t i = 0; i < WARNING_KIND_COUNT; ++i) {
        put(out, i > 0 ? ", {\"id\": " : "{\"id\": ");
        put_json_string(out, warning_name(static_cast<warning_kind>(i)));
        put(out, ", \"shortDescription\": {\"text\": ");
        put_json_string(out, warning_description(static_cast<warning_kind>(i)));
        put(out, "}, \"defaultConfiguration\": {\"level\": \"warning\"");
        if (set_of(static_cast<warning_kind>(i)) == warning_set::extra) put(out, ", \"enabled\": false");
        put(out, "}}");
    }
    put(out, ", {\"id\": \"note\", \"shortDescription\": {\"text\": ");
    put_json_string(out, "What murv selects and why: a block selected, the names to mention, the warnings counted.");
    put(out, "}, \"defaultConfiguration\": {\"level\": \"note\"}}]");
}

void put_artifact_location(const printer& p, const char* file) {
    artifact_uri uri = uri_of(file);
    put(p.out, "\"artifactLocation\": {\"uri\": ");
    put_json_string(p.out, uri.uri);
    if (uri.relative) {
        put(p.out, ", \"uriBaseId\": \"");
        put(p.out, RELATIVE_BASE);
        put(p.out, "\"");
    }
    put(p.out, "}");
}

void put_physical_location(const printer& p, const stored_diagnostic& diagnostic) {
    put(p.out, "{");
    put_artifact_location(p, diagnostic.file);
    if (diagnostic.place.line > 0) {
        put(p.out, ", \"region\": {\"startLine\": ");
        put_number(p.out, diagnostic.place.line);
        if (is_placed(diagnostic)) {
            auto [first, last] = span_of(p.view, diagnostic);
            put(p.out, ", \"startColumn\": ");
            put_number(p.out, first.code_point);
            put(p.out, ", \"endColumn\": ");
            put_number(p.out, last.code_point + 1);
        }
        put(p.out, "}");
    }
    put(p.out, "}");
}

void put_sarif_message(writer& out, std::string_view text) {
    put(out, "\"message\": {\"text\": ");
    put_json_string(out, text, true);
    put(out, "}");
}

void open_sarif_result(const printer& p, const stored_diagnostic& diagnostic) {
    bool warning = diagnostic.role == diagnostic_role::warning;
    put(p.out, "{\"ruleId\": ");
    put_json_string(p.out, warning ? warning_name(diagnostic.kind) : NOTE_RULE);
    put(p.out, ", \"ruleIndex\": ");
    put_number(p.out, warning ? static_cast<std::size_t>(diagnostic.kind) : NOTE_RULE_INDEX);
    put(p.out, ", \"level\": \"");
    put(p.out, severity_of(p.report, diagnostic).label);
    put(p.out, "\", ");
    put_sarif_message(p.out, shown_text(p, diagnostic));
    put(p.out, ", \"locations\": [");
    // A note about a file as a whole has no region to point at: it stands
    // without a location, as its text says which file it concerns.
    if (diagnostic.file != nullptr && diagnostic.place.line > 0) {
        put(p.out, "{\"physicalLocation\": ");
        put_physical_location(p, diagnostic);
        put(p.out, "}");
    }
    put(p.out, "]");
    const fix_it& fix = diagnostic.fix;
    if (fix.column == 0) return;
    auto code_point = [&](std::uint64_t column) {
        return answer_for(p.view, diagnostic.file_index, diagnostic.place.line, column).code_point;
    };
    put(p.out, ", \"fixes\": [{\"artifactChanges\": [{");
    put_artifact_location(p, diagnostic.file);
    put(p.out, ", \"replacements\": [{\"deletedRegion\": {\"startLine\": ");
    put_number(p.out, diagnostic.place.line);
    put(p.out, ", \"startColumn\": ");
    put_number(p.out, code_point(fix.column));
    put(p.out, ", \"endColumn\": ");
    put_number(p.out, code_point(fix.column + fix.extent));
    put(p.out, "}, \"insertedContent\": {\"text\": ");
    put_json_string(p.out, fix.text);
    put(p.out, "}}]}]}]");
}

void print_sarif(const printer& p, const explain_summary& counts) {
    put(p.out,
        "{\"$schema\": \"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json\", "
        "\"version\": \"2.1.0\", \"runs\": [{\"tool\": {\"driver\": {\"name\": \"murv-explain\", \"version\": "
        "\"" MURV_VERSION_TEXT "\", \"informationUri\": \"man:murv-explain(1)\", ");
    put_sarif_rules(p.out);
    put(p.out, "}}, \"invocations\": [{\"executionSuccessful\": true}], \"columnKind\": \"unicodeCodePoints\", ");
    put_uri_bases(p);
    put(p.out, "\"properties\": {\"blocks\": ");
    put_number(p.out, counts.blocks);
    put(p.out, ", \"selected\": ");
    put_number(p.out, counts.selected);
    put(p.out, ", \"errors\": ");
    put_number(p.out, error_count(p.report));
    put(p.out, ", \"warnings\": ");
    put_number(p.out, counts.warnings - error_count(p.report));
    put(p.out, "}, \"results\": [");
    stored_diagnostic diagnostic{};
    error_limit limit = limit_of(p.style);
    bool any = false;
    std::size_t related = 0;
    while (next_shown(p, limit, diagnostic)) {
        if (diagnostic.role == diagnostic_role::related_note && any) {
            put(p.out, related > 0 ? ", {\"id\": " : ", \"relatedLocations\": [{\"id\": ");
            put_number(p.out, related++);
            put(p.out, ", ");
            put_sarif_message(p.out, shown_text(p, diagnostic));
            put(p.out, ", \"physicalLocation\": ");
            put_physical_location(p, diagnostic);
            put(p.out, "}");
            continue;
        }
        if (any) put(p.out, related > 0 ? "]}, " : "}, ");
        open_sarif_result(p, diagnostic);
        any = true;
        related = 0;
    }
    if (any) put(p.out, related > 0 ? "]}" : "}");
    for (const std::string& option : p.style.ignored_options) {
        if (!names_ignored_options(counts, limit)) break;
        put(p.out, any ? ", {\"ruleId\": \"note\", \"ruleIndex\": " : "{\"ruleId\": \"note\", \"ruleIndex\": ");
        put_number(p.out, NOTE_RULE_INDEX);
        put(p.out, ", \"level\": \"note\", ");
        put_sarif_message(p.out, ignored_option_text(option));
        put(p.out, ", \"locations\": []}");
        any = true;
    }
    put(p.out, "]}]}\n");
}

// ---- The patch ----

// The whole of a file, read through the same opener as before: as read,
// or byte for byte.
bool read_whole(const source_view& view, std::size_t file, bool own_bytes, std::string& bytes,
                explain_failure& failure) {
    explained_file source{report_file(*view.report, file), NO_FILE, view.reader, view.files};
    if (!open_explained(source, failure)) return false;
    std::ptrdiff_t got = 0;
    while ((got = (own_bytes ? read_stream_bytes : read_stream)(source.stream, view.reader->buffer,
                                                                sizeof view.reader->buffer)) > 0)
        bytes.append(view.reader->buffer, static_cast<std::size_t>(got));
    int error_number = errno;
    close_explained(source);
    if (got < 0) fail_with_error(failure, source.name, error_number);
    return got == 0;
}

// The unified diff of the fix-its the report shows (none past the end that
// -fmax-errors or -Wfatal-errors sets), a file after the other.
bool make_patch(const printer& p, std::string& patch, explain_failure& failure) {
    const source_view& view = p.view;
    if (!rewind_report(*view.report, failure)) return false;
    std::vector<planned_edit> edits[MAX_REPORTED_FILES];
    stored_diagnostic diagnostic{};
    error_limit limit = limit_of(p.style);
    while (next_shown(p, limit, diagnostic))
        if (diagnostic.fix.column > 0 && is_placed(diagnostic))
            edits[diagnostic.file_index].push_back(planned_edit{
                diagnostic.place.line, diagnostic.fix.column, diagnostic.fix.extent, std::string(diagnostic.fix.text)});
    for (std::size_t file = 0; file < MAX_REPORTED_FILES; ++file) {
        if (edits[file].empty()) continue;
        std::string text;
        std::string bytes;
        if (!read_whole(view, file, false, text, failure) || !read_whole(view, file, true, bytes, failure))
            return false;
        patch += unified_diff(report_file(*view.report, file), text, bytes, std::move(edits[file]));
    }
    return true;
}

}  // namespace

bool print_report(explain_engine& engine, const report_style& style, const explain_summary& counts,
                  report_output output, explain_failure& failure) {
    source_view view{&engine.report, &engine.reader, &engine.files, {}, {}, {}, 0};
    bool show_lines = style.format == report_format::text && style.show_caret;
    if (!read_sources(view, show_lines, failure)) return false;
    writer out{output, {}, false, 0};
    printer p{style, view, out, engine.report};
    std::string patch;
    if (style.generate_patch && style.format == report_format::text && !make_patch(p, patch, failure)) return false;
    if (!rewind_report(engine.report, failure)) return false;
    if (style.format == report_format::text)
        print_text(p, counts);
    else if (style.format == report_format::json)
        print_json(p, counts);
    else
        print_sarif(p, counts);
    flush(out);
    // The patch goes out byte for byte, its lines ending as the file's do.
    if (output.stream != nullptr && !patch.empty()) {
        if (!out.failed && std::fflush(output.stream) != 0) {
            out.failed = true;
            out.error = errno;
        }
        use_binary_stream(output.stream);
    }
    put(out, patch);
    flush(out);
    if (output.stream != nullptr && !out.failed && std::fflush(output.stream) != 0) {
        out.failed = true;
        out.error = errno;
    }
    if (!out.failed) return true;
    fail_with(failure, "standard output", out.error != 0 ? std::strerror(out.error) : "cannot be written");
    return false;
}
