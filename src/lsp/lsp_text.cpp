#include "lsp/lsp_text.h"

#include <algorithm>

#include "explain/explain_columns.h"

namespace {

// The bytes of the character at text[at], as murv-explain measures them
// (explain_columns.h): a Unicode character in UTF-8 is one, and every other
// byte (a stray continuation byte, an invalid lead, an overlong form, a
// surrogate, a sequence cut short or past U+10FFFF) one of its own, as
// editors show such bytes.
std::size_t character_size(const std::string& text, std::size_t at, std::size_t end) {
    char_measure measure = measure_char(reinterpret_cast<const unsigned char*>(text.data() + at), end - at, 0, false);
    return measure.unicode ? measure.length : 1;
}

std::size_t line_end_of(const std::string& text, const editor_lines& lines, std::size_t line) {
    if (line + 1 >= lines.starts.size()) return text.size();
    std::size_t end = lines.starts[line + 1];
    // The line's own break is no part of it.
    if (end > 0 && text[end - 1] == '\n') --end;
    if (end > lines.starts[line] && text[end - 1] == '\r') --end;
    return end;
}

// The editor's line breaks: "\n", "\r\n" and a lone "\r".
constexpr const char* LINE_BREAKS = "\r\n";

// The end of the text of the editor's line that starts at `start`.
std::size_t line_text_end(const std::string& text, std::size_t start) {
    std::size_t found = text.find_first_of(LINE_BREAKS, start);
    return found == std::string::npos ? text.size() : found;
}

// The start of the editor's line after the one that starts at `start`, or
// npos on the last line.
std::size_t next_line_start(const std::string& text, std::size_t start) {
    std::size_t found = text.find_first_of(LINE_BREAKS, start);
    if (found == std::string::npos) return std::string::npos;
    if (text[found] == '\r' && found + 1 < text.size() && text[found + 1] == '\n') ++found;
    return found + 1;
}

// The offset of `character` (in `unit`) in the line of bytes [start, end),
// clamped to its end; inside a character, at its start, so that an edit
// never cuts one.
std::size_t offset_in_line(const std::string& text, std::size_t start, std::size_t end, std::uint64_t character,
                           position_unit unit) {
    std::size_t at = start;
    std::uint64_t units = 0;
    while (at < end) {
        std::size_t size = character_size(text, at, end);
        std::uint64_t width = unit == position_unit::utf8 ? size : (size == 4 ? 2 : 1);
        if (units + width > character) break;
        units += width;
        at += size;
    }
    return at;
}

// The offset of `position`, its line looked for from `from`, the start of
// the editor's line `from_line` (at most the position's); `line_start` is
// left at the start of the position's line (the text's end past the last).
std::size_t offset_searched_from(const std::string& text, std::size_t from, std::uint64_t from_line,
                                 editor_position position, position_unit unit, std::size_t& line_start) {
    line_start = from;
    for (std::uint64_t line = from_line; line < position.line; ++line) {
        line_start = next_line_start(text, line_start);
        if (line_start == std::string::npos) {
            line_start = text.size();
            return text.size();
        }
    }
    return offset_in_line(text, line_start, line_text_end(text, line_start), position.character, unit);
}

}  // namespace

editor_lines editor_lines_of(const std::string& text) {
    editor_lines lines;
    lines.starts.push_back(0);
    lines.murv_starts.push_back(0);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        if (text[at] == '\n' || text[at] == '\r') lines.starts.push_back(at + 1);
        if (text[at] == '\n') lines.murv_starts.push_back(at + 1);
    }
    return lines;
}

std::size_t offset_of_murv_place(const std::string& text, const editor_lines& lines, std::uint64_t line,
                                 std::uint64_t column) {
    std::uint64_t index = line == 0 ? 0 : line - 1;
    if (index >= lines.murv_starts.size()) return text.size();
    std::size_t at = lines.murv_starts[static_cast<std::size_t>(index)];
    if (column > 1) at += static_cast<std::size_t>(std::min<std::uint64_t>(column - 1, text.size() - at));
    return at;
}

editor_position position_of_offset(const std::string& text, const editor_lines& lines, std::size_t offset,
                                   position_unit unit) {
    offset = std::min(offset, text.size());
    auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
    std::size_t line = static_cast<std::size_t>(after - lines.starts.begin()) - 1;
    std::size_t start = lines.starts[line];
    if (unit == position_unit::utf8) return {line, offset - start};
    std::size_t end = line_end_of(text, lines, line);
    std::uint64_t units = 0;
    for (std::size_t at = start; at < offset && at < end;) {
        std::size_t size = character_size(text, at, end);
        units += size == 4 ? 2 : 1;
        at += size;
    }
    // An offset past the line's text (inside its break) stands at its end.
    return {line, units};
}

std::size_t offset_of_position(const std::string& text, const editor_lines& lines, editor_position position,
                               position_unit unit) {
    if (position.line >= lines.starts.size()) return text.size();
    std::size_t line = static_cast<std::size_t>(position.line);
    return offset_in_line(text, lines.starts[line], line_end_of(text, lines, line), position.character, unit);
}

void apply_editor_change(std::string& text, editor_range range, const std::string& replacement, position_unit unit) {
    // The end's line is looked for on from the start's.
    std::size_t from = 0;
    std::size_t start = offset_searched_from(text, 0, 0, range.start, unit, from);
    std::size_t end = start;
    bool backwards = range.end.line < range.start.line ||
                     (range.end.line == range.start.line && range.end.character < range.start.character);
    if (!backwards) {
        std::size_t line_start = 0;
        end = offset_searched_from(text, from, range.start.line, range.end, unit, line_start);
    }
    text.replace(start, end - start, replacement);
}

bool is_valid_utf8(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        char_measure measure =
            measure_char(reinterpret_cast<const unsigned char*>(bytes.data() + at), bytes.size() - at, 0, false);
        if (!measure.unicode) return false;
        at += measure.length;
    }
    return true;
}
