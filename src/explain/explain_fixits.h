// Fix-its: the edit a warning carries when making it cannot change what
// was meant (a misspelt header name its own body spells right, the blanks
// before a '%' meant to begin a line, a byte-order mark, a header's list of
// names written with commas). Each is a replacement of bytes of the warning's
// own line; murv-explain writes it in GCC's forms and murv-lsp offers it
// as a quick fix, from the same record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The `extent` bytes from byte column `column` (from 1) are replaced by
// `text`: an extent of 0 inserts, an empty text deletes. A column of 0:
// no fix-it.
struct fix_it {
    std::uint64_t column;
    std::uint64_t extent;
    std::string_view text;
};

// GCC's machine-readable line for it, newline included:
// fix-it:"FILE":{LINE:COLUMN-LINE:NEXT}:"TEXT", byte columns, NEXT the
// column after the last byte replaced; the file and text escaped as C
// strings (\\, \", \t, \n, every other byte outside printable ASCII in
// octal, UTF-8 too).
std::string parseable_fix_it(std::string_view file, std::uint64_t line, const fix_it& fix);

// One fix-it to make to a file.
struct planned_edit {
    std::uint64_t line;
    std::uint64_t column;
    std::uint64_t extent;
    std::string text;
};

// The unified diff, with three lines of context, that makes `edits` to
// the file `name`: `text` is the whole of it as read, whose lines and
// columns the edits count, `bytes` the whole of it byte for byte (the same
// but where Windows drops carriage returns, and past a Ctrl-Z that ends
// the text). "--- NAME" and "+++ NAME" (NAME quoted as a C string when it
// holds a blank or a control byte), then its hunks, their lines the file's
// own bytes, line ends included, which `patch -p0` and `git apply -p0`
// take when written byte for byte. An edit that overlaps one before it on
// its line, or that reaches past its line, is left out. Empty when no edit
// is made.
std::string unified_diff(std::string_view name, std::string_view text, std::string_view bytes,
                         std::vector<planned_edit> edits);
