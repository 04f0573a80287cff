// Places in a document, as murv counts them and as the editor does. murv's
// lines end at a newline only (a carriage return is a blank to it); the
// editor's end at "\n", "\r\n" and a lone "\r", and its columns count UTF-16
// code units unless both sides agreed on UTF-8 bytes. Both are converted
// through the byte offset in the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class position_unit { utf8, utf16 };

// The line starts of a text (byte offsets), the first at 0: the editor's,
// and murv's (after each newline alone), so that each place is found
// without walking the text from its start.
struct editor_lines {
    std::vector<std::size_t> starts;
    std::vector<std::size_t> murv_starts;
};
editor_lines editor_lines_of(const std::string& text);

struct editor_position {
    std::uint64_t line;       // from 0
    std::uint64_t character;  // from 0, in the agreed unit
};

// The byte offset of murv's line `line` (from 1) and byte column `column`
// (from 1; 0 for the line's start), clamped to the text.
std::size_t offset_of_murv_place(const std::string& text, const editor_lines& lines, std::uint64_t line,
                                 std::uint64_t column);

// The editor's position of a byte offset, and back (clamped to the line's
// end; a position inside a character stands at its start).
editor_position position_of_offset(const std::string& text, const editor_lines& lines, std::size_t offset,
                                   position_unit unit);
std::size_t offset_of_position(const std::string& text, const editor_lines& lines, editor_position position,
                               position_unit unit);

// One of the editor's changes: the bytes of the range from `start` to
// `end` (editor positions in the agreed unit, each clamped as above; an end
// before the start stands at the start) become `replacement`. Only the
// lines up to the range's end are looked at, so that typing near the top
// of a document of tens of MB costs little.
struct editor_range {
    editor_position start;
    editor_position end;
};
void apply_editor_change(std::string& text, editor_range range, const std::string& replacement, position_unit unit);

// Whether the bytes are valid UTF-8: only then can the editor's text of a
// file be its very bytes.
bool is_valid_utf8(const std::string& bytes);
