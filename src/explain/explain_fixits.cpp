#include "explain/explain_fixits.h"

#include <algorithm>

#include "common/narrowing.h"
#include "explain/explain_columns.h"

namespace {

constexpr unsigned OCTAL_BITS = 3;
constexpr unsigned OCTAL_DIGIT = 7;
constexpr unsigned OCTAL_DIGITS = 3;  // of a byte

void append_escaped(std::string& out, std::string_view bytes) {
    out += '"';
    for (char at : bytes) {
        auto byte = static_cast<unsigned char>(at);
        if (at == '\\' || at == '"') {
            out += '\\';
            out += at;
        } else if (at == '\t') {
            out += "\\t";
        } else if (at == '\n') {
            out += "\\n";
        } else if (byte < FIRST_PRINTABLE || byte >= DELETE) {
            out += '\\';
            unsigned value = byte;
            for (unsigned digit = OCTAL_DIGITS; digit-- > 0;)
                out += static_cast<char>('0' + ((value >> (digit * OCTAL_BITS)) & OCTAL_DIGIT));
        } else {
            out += at;
        }
    }
    out += '"';
}

// GCC names the file as it was given. A name that patch would cut at a
// blank, or that holds a tab or another control byte, is written as a C
// string instead (as git writes such names), which patch and git apply
// both read.
std::string patch_name(std::string_view name) {
    if (!name.starts_with('"') && std::none_of(name.begin(), name.end(), [](char at) {
            return at == ' ' || is_control_byte(static_cast<unsigned char>(at));
        }))
        return std::string(name);
    std::string quoted;
    append_escaped(quoted, name);
    return quoted;
}

// The file's lines, each with its newline but perhaps the last.
std::vector<std::string_view> lines_of(std::string_view bytes) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t newline = bytes.find('\n', at);
        std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        lines.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return lines;
}

// "-" or "+" and the line's bytes, each line of `text` ended as a diff
// ends one: a last line without a newline says so.
void append_lines(std::string& out, char mark, std::string_view text) {
    for (std::string_view line : lines_of(text)) {
        out += mark;
        out.append(line);
        if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
    }
}

std::size_t count_lines(std::string_view text) { return lines_of(text).size(); }

constexpr std::size_t CONTEXT_LINES = 3;

// A changed line (from 0) and its new text.
using changed_line = std::pair<std::size_t, std::string>;

// Where the first `count` bytes of a line as read end among the line's own
// bytes. The text read is the file's bytes less the carriage returns that
// Windows drops, which it then never holds, so its bytes are found in order.
std::size_t raw_offset(std::string_view bytes, std::string_view text, std::uint64_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < bytes.size(); ++at)
        if (bytes[at] == text[taken]) ++taken;
    return at;
}

// The lines the edits change, in order: `text` the file's lines as read,
// which the edits' columns count, `raw` its own lines, which the edits make.
std::vector<changed_line> changed_lines(const std::vector<std::string_view>& text,
                                        const std::vector<std::string_view>& raw, std::vector<planned_edit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const planned_edit& a, const planned_edit& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::vector<changed_line> changed;
    std::size_t taken_to = 0;  // the raw offset after the last edit made on the line
    for (const planned_edit& edit : edits) {
        if (edit.line == 0 || edit.line > std::min(text.size(), raw.size()) || edit.column == 0) continue;
        std::size_t index = as_size(edit.line - 1);
        std::string_view read = text[index];
        std::string_view old = raw[index];
        std::size_t text_end = read.ends_with('\n') ? read.size() - 1 : read.size();
        if (edit.column - 1 + edit.extent > text_end) continue;
        std::size_t start = raw_offset(old, read, edit.column - 1);
        std::size_t end = raw_offset(old, read, edit.column - 1 + edit.extent);
        bool same_line = !changed.empty() && changed.back().first == index;
        if (same_line && start < taken_to) continue;
        if (!same_line) changed.emplace_back(index, std::string(old));
        // The edits before this one on the line have moved its bytes.
        std::string& line = changed.back().second;
        std::size_t moved_start = start + line.size() - old.size();
        line.replace(moved_start, end - start, edit.text);
        taken_to = end;
    }
    return changed;
}

// The hunk of changes first to last, with their context; `shift` counts the
// lines the hunks before it added.
std::string hunk(const std::vector<std::string_view>& lines, const std::vector<changed_line>& changed,
                 std::size_t first, std::size_t last, std::int64_t& shift) {
    std::size_t from = changed[first].first >= CONTEXT_LINES ? changed[first].first - CONTEXT_LINES : 0;
    std::size_t to = std::min(lines.size(), changed[last].first + CONTEXT_LINES + 1);
    std::string body;
    std::size_t new_count = 0;
    std::size_t next = first;
    for (std::size_t index = from; index < to; ++index) {
        if (next <= last && changed[next].first == index) {
            append_lines(body, '-', lines[index]);
            append_lines(body, '+', changed[next].second);
            new_count += count_lines(changed[next].second);
            ++next;
        } else {
            append_lines(body, ' ', lines[index]);
            ++new_count;
        }
    }
    std::size_t old_count = to - from;
    std::string head = "@@ -" + std::to_string(from + 1) + "," + std::to_string(old_count) + " +" +
                       std::to_string(static_cast<std::int64_t>(from + 1) + shift) + "," + std::to_string(new_count) +
                       " @@\n";
    shift += static_cast<std::int64_t>(new_count) - static_cast<std::int64_t>(old_count);
    return head + body;
}

}  // namespace

std::string parseable_fix_it(std::string_view file, std::uint64_t line, const fix_it& fix) {
    std::string out = "fix-it:";
    append_escaped(out, file);
    std::string number = std::to_string(line);
    out += ":{" + number + ":" + std::to_string(fix.column) + "-" + number + ":" +
           std::to_string(fix.column + fix.extent) + "}:";
    append_escaped(out, fix.text);
    return out += '\n';
}

std::string unified_diff(std::string_view name, std::string_view text, std::string_view bytes,
                         std::vector<planned_edit> edits) {
    std::vector<std::string_view> lines = lines_of(bytes);
    std::vector<changed_line> changed = changed_lines(lines_of(text), lines, std::move(edits));
    if (changed.empty()) return "";
    std::string shown = patch_name(name);
    std::string out = "--- " + shown + "\n+++ " + shown + "\n";
    std::int64_t shift = 0;  // new lines less old ones before the hunk
    for (std::size_t first = 0; first < changed.size();) {
        // Changes whose contexts meet share a hunk.
        std::size_t last = first;
        while (last + 1 < changed.size() && changed[last + 1].first - changed[last].first <= 2 * CONTEXT_LINES) ++last;
        out += hunk(lines, changed, first, last, shift);
        first = last + 1;
    }
    return out;
}
