#include "explain/explain_headers.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/chars.h"
#include "explain/explain_report.h"
#include "library/name_table.h"

namespace {

// A word: a run of non-blanks of the header's text, after the '%'.
struct word_span {
    std::size_t start;
    std::size_t end;
};

bool is_blank_at(const header_cursor& cursor, std::size_t at) {
    return is_blank(static_cast<unsigned char>(cursor.text[at]));
}

word_span word_holding(const header_cursor& cursor, std::size_t at) {
    word_span word{at, at};
    while (word.start > 1 && !is_blank_at(cursor, word.start - 1)) --word.start;
    while (word.end < cursor.end && !is_blank_at(cursor, word.end)) ++word.end;
    return word;
}

text_place place_in(text_place start, std::size_t offset) { return text_place{start.line, start.column + offset}; }

void warn_read_inside_word(report_state& report, const char* library, text_place place, const header_cursor& cursor,
                           word_span word, const char* name, std::size_t length) {
    begin_warning(report, warning_kind::shifted_name, library, place, length);
    add_text(report, "header name ");
    add_quoted(report, name, length);
    add_text(report, " is read from inside the word ");
    add_quoted(report, cursor.text + word.start, word.end - word.start);
    add_text(report, " (names are separated by single blanks); remove the extra blanks");
    end_diagnostic(report);
}

// "N", or "N to M".
void add_range(report_state& report, std::size_t first, std::size_t last) {
    add_number(report, first);
    if (first == last) return;
    add_text(report, " to ");
    add_number(report, last);
}

// `after` is the cursor right after the word's first name was read; the
// word's further names are read from a copy of it, as murv goes on to read
// them.
void warn_long_word(report_state& report, const char* library, text_place place, header_cursor after, word_span word,
                    const char* name, std::size_t length) {
    bool read[PIECE_MAX_SIZE] = {};
    for (std::size_t i = 0; i < length; ++i) read[i] = true;
    begin_warning(report, warning_kind::long_name, library, place, word.end - word.start);
    add_text(report, "header word of ");
    add_number(report, word.end - word.start);
    add_text(report, " bytes is longer than 32: it is read as ");
    add_quoted(report, name, length);
    add_text(report, " (bytes 1 to 32)");
    header_name rest;
    while (std::size_t rest_length = next_header_name(after, rest)) {
        std::size_t begin = rest.begin;
        if (begin >= word.end) break;
        add_text(report, " and ");
        add_quoted(report, rest.bytes, rest_length);
        add_text(report, " (");
        add_text(report, rest_length == 1 ? "byte " : "bytes ");
        add_range(report, begin - word.start + 1, begin - word.start + rest_length);
        add_text(report, ")");
        for (std::size_t i = 0; i < rest_length; ++i) read[begin - word.start + i] = true;
    }
    add_text(report, ";");
    std::size_t size = word.end - word.start;
    std::size_t unread = static_cast<std::size_t>(std::count(read, read + size, false));
    for (std::size_t i = 0, ranges = 0; i < size; ++i) {
        if (read[i]) continue;
        std::size_t last = i;
        while (last + 1 < size && !read[last + 1]) ++last;
        add_text(report, ranges++ > 0 ? ", " : unread == 1 ? " byte " : " bytes ");
        add_range(report, i + 1, last + 1);
        i = last;
    }
    if (unread > 0) add_text(report, unread == 1 ? " is not read;" : " are not read;");
    add_text(report, " keep names to 32 bytes");
    end_diagnostic(report);
}

// Bytes that end a name in C, where a header line takes them for part of a
// name: a list or a prototype written where names were meant.
bool is_separator(char byte) {
    return byte == ',' || byte == ';' || byte == '|' || byte == '(' || byte == ')' || byte == '"' || byte == '\'';
}

// The word's first separator, or its first `only` byte when given; null
// for none.
const char* first_separator(const char* text, word_span word, char only = '\0') {
    const char* end = text + word.end;
    const char* found = std::find_if(text + word.start, end,
                                     [only](char byte) { return only == '\0' ? is_separator(byte) : byte == only; });
    return found == end ? nullptr : found;
}

// Whether the line reads as a prototype: a '(' among its names.
bool holds_parenthesis(const header_cursor& cursor) {
    return std::string_view(cursor.text, cursor.end).find('(', 1) != std::string_view::npos;
}

// The fix of a header word that holds what separates no names: the names
// meant, joined by single blanks, or, with none, its removal.
void add_meant(report_state& report, std::string meant) {
    while (!meant.empty() && meant.back() == ' ') meant.pop_back();
    if (meant.empty()) {
        add_text(report, "remove it");
        return;
    }
    add_text(report, "write ");
    add_quoted(report, meant.data(), meant.size());
}

// The word's parts between separators, joined by single blanks: the names
// a list written with commas meant, which the word at `column` is then
// fixed to.
void add_names_meant(report_state& report, const char* text, word_span word, std::uint64_t column) {
    std::string meant;
    for (std::size_t i = word.start; i < word.end; ++i) {
        bool separator = is_separator(text[i]);
        if (!separator && !meant.empty() && is_separator(text[i - 1]) && meant.back() != ' ') meant += ' ';
        if (!separator) meant += text[i];
    }
    while (!meant.empty() && meant.back() == ' ') meant.pop_back();
    add_meant(report, meant);
    if (!meant.empty()) add_fix_it(report, column, word.end - word.start, meant);
}

// In a header line that reads as a prototype, the function's name: the part
// of the word before its '(', without the '*' of a returned pointer.
void add_prototype_name(report_state& report, const char* text, word_span word, const char* parenthesis) {
    std::size_t start = word.start;
    auto end = static_cast<std::size_t>(parenthesis - text);
    while (start < end && text[start] == '*') ++start;
    if (start == end) {
        add_text(report, "list the names the block provides");
        return;
    }
    std::string header = "%";
    header.append(text + start, end - start);
    add_text(report, "write ");
    add_quoted(report, header.data(), header.size());
}

void warn_separator(report_state& report, const char* library, text_place place, const header_cursor& cursor,
                    word_span word, const char* separator) {
    char mark[2] = {*separator, '\0'};
    begin_warning(report, warning_kind::name_separator, library, place, word.end - word.start);
    add_text(report, "header name ");
    add_quoted(report, cursor.text + word.start, word.end - word.start);
    add_text(report, " holds ");
    add_quoted(report, mark, 1);
    const char* parenthesis = first_separator(cursor.text, word, '(');
    if (parenthesis != nullptr) {
        add_text(report,
                 ": this header line reads as a prototype, but a header line lists only the names its block "
                 "provides, separated by single blanks; ");
        add_prototype_name(report, cursor.text, word, parenthesis);
    } else if (*separator == '"' || *separator == '\'') {
        add_text(report, ": quotes are read as part of the name; ");
        add_names_meant(report, cursor.text, word, place.column);
    } else {
        add_text(report, ": names are separated by single blanks, not by ");
        add_quoted(report, mark, 1);
        add_text(report, "; ");
        add_names_meant(report, cursor.text, word, place.column);
    }
    end_diagnostic(report);
}

// ---- Unicode spaces ----
// Unicode's space separators other than U+0020, and U+2028, U+2029 and
// U+FEFF, in UTF-8: none of them is a blank to murv, so a name runs
// through it.
struct unicode_space {
    std::string_view utf8;
    std::string_view code_point;
};
constexpr std::array<unicode_space, 19> UNICODE_SPACES = {{
    {"\xC2\xA0", "U+00A0"},     {"\xE1\x9A\x80", "U+1680"}, {"\xE2\x80\x80", "U+2000"}, {"\xE2\x80\x81", "U+2001"},
    {"\xE2\x80\x82", "U+2002"}, {"\xE2\x80\x83", "U+2003"}, {"\xE2\x80\x84", "U+2004"}, {"\xE2\x80\x85", "U+2005"},
    {"\xE2\x80\x86", "U+2006"}, {"\xE2\x80\x87", "U+2007"}, {"\xE2\x80\x88", "U+2008"}, {"\xE2\x80\x89", "U+2009"},
    {"\xE2\x80\x8A", "U+200A"}, {"\xE2\x80\xA8", "U+2028"}, {"\xE2\x80\xA9", "U+2029"}, {"\xE2\x80\xAF", "U+202F"},
    {"\xE2\x81\x9F", "U+205F"}, {"\xE3\x80\x80", "U+3000"}, {"\xEF\xBB\xBF", "U+FEFF"},
}};

// The Unicode space at text[at], within `end`, or null.
const unicode_space* unicode_space_at(const char* text, std::size_t at, std::size_t end) {
    std::string_view rest(text + at, end - at);
    for (const unicode_space& space : UNICODE_SPACES)
        if (rest.starts_with(space.utf8)) return &space;
    return nullptr;
}

void warn_unicode_space(report_state& report, const char* library, text_place start, const header_cursor& cursor,
                        word_span word, const unicode_space& space) {
    std::string meant;
    for (std::size_t i = word.start; i < word.end;) {
        const unicode_space* skip = unicode_space_at(cursor.text, i, word.end);
        if (skip == nullptr) {
            meant += cursor.text[i++];
            continue;
        }
        if (!meant.empty() && meant.back() != ' ') meant += ' ';
        i += skip->utf8.size();
    }
    begin_warning(report, warning_kind::unicode_space, library, place_in(start, word.start), word.end - word.start);
    add_text(report, "header name ");
    add_quoted(report, cursor.text + word.start, word.end - word.start);
    add_text(report, " holds ");
    add_text(report, space.code_point);
    add_text(report, ", a Unicode space: only ASCII blanks separate names, so murv reads it as part of the name; ");
    add_meant(report, meant);
    end_diagnostic(report);
}

// Once per header word that holds such a space, at the word. Each of them
// begins with a byte of 0xC2 or above; most header lines hold none.
constexpr unsigned char FIRST_UNICODE_SPACE_BYTE = 0xC2;

void check_unicode_spaces(report_state& report, const char* library, const line_piece& header, text_place start) {
    header_cursor cursor = start_header_names(header);
    auto high = [](char byte) { return static_cast<unsigned char>(byte) >= FIRST_UNICODE_SPACE_BYTE; };
    if (std::none_of(cursor.text, cursor.text + cursor.end, high)) return;
    for (std::size_t at = 1; at < cursor.end;) {
        if (is_blank_at(cursor, at)) {
            ++at;
            continue;
        }
        word_span word = word_holding(cursor, at);
        for (std::size_t i = word.start; i < word.end; ++i) {
            const unicode_space* space = unicode_space_at(cursor.text, i, word.end);
            if (space == nullptr) continue;
            warn_unicode_space(report, library, start, cursor, word, *space);
            break;
        }
        at = word.end;
    }
}
// ---- end of Unicode spaces ----

// Where a comment of the language opens on the header line, or 0.
std::size_t comment_opener(const header_cursor& cursor) {
    for (std::size_t at = 1; at + 1 < cursor.end; ++at)
        if (cursor.text[at] == '/' && (cursor.text[at + 1] == '*' || cursor.text[at + 1] == '/')) return at;
    return 0;
}

// The names a header line yields that begin at or after `from`, quoted and
// joined by ", ".
void add_names_from(report_state& report, const line_piece& header, std::size_t from) {
    header_cursor cursor = start_header_names(header);
    header_name name;
    bool first = true;
    while (std::size_t length = next_header_name(cursor, name)) {
        if (name.begin < from) continue;
        if (!first) add_text(report, ", ");
        first = false;
        add_quoted(report, name.bytes, length);
    }
}

void warn_comment_opener(report_state& report, const char* library, const line_piece& header, text_place start,
                         std::size_t opener, text_language language) {
    header_cursor cursor = start_header_names(header);
    word_span word = word_holding(cursor, opener);
    begin_warning(report, warning_kind::header_comment, library, place_in(start, opener), 2);
    add_quoted(report, cursor.text + opener, 2);
    add_text(report, " opens no comment on a header line, though it would in ");
    add_text(report, language_title(language));
    add_text(report,
             ": murv reads each word of the line as a name, so the block is selected wherever the input holds ");
    add_names_from(report, header, word.start);
    add_text(report, "; move the comment into the block's body");
    end_diagnostic(report);
}

// The keywords a header line lists as names, left of any comment opener,
// said once per line at the first; a line that reads as a prototype is
// said as such already.
void check_keywords(report_state& report, const char* library, const line_piece& header, text_place start,
                    std::size_t opener, text_language language) {
    header_cursor cursor = start_header_names(header);
    if (holds_parenthesis(cursor)) return;
    std::size_t limit = opener == 0 ? cursor.end : word_holding(cursor, opener).start;
    std::string keywords;
    std::string others;
    std::vector<std::string> seen;
    std::size_t count = 0;
    std::size_t first_begin = 0;
    std::size_t first_length = 0;
    header_name name;
    while (std::size_t length = next_header_name(cursor, name)) {
        std::size_t begin = name.begin;
        if (begin >= limit) break;
        std::string_view word(name.bytes, length);
        // A name may hold a quote, so whether it is listed already is asked
        // of the names, not of the quoted list.
        if (std::find(seen.begin(), seen.end(), word) != seen.end()) continue;
        seen.emplace_back(word);
        bool keyword = is_language_keyword(language, word);
        std::string& list = keyword ? keywords : others;
        if (!list.empty()) list += ", ";
        list.append(1, '\'').append(word).append(1, '\'');
        if (!keyword) continue;
        if (count++ == 0) {
            first_begin = begin;
            first_length = length;
        }
    }
    if (count == 0) return;
    begin_warning(report, warning_kind::keyword_name, library, place_in(start, first_begin), first_length);
    add_text(report, count == 1 ? "header name " : "header names ");
    add_text(report, keywords);
    add_text(report, count == 1 ? " is a keyword of " : " are keywords of ");
    add_text(report, language_title(language));
    add_text(report, ": the block is selected wherever the input uses ");
    add_text(report, count == 1 ? "it" : "one of them");
    add_text(report, ", whatever it calls; list only the names the block provides");
    if (!others.empty()) {
        add_text(report, " (");
        add_text(report, others);
        add_text(report, ")");
    }
    end_diagnostic(report);
}

}  // namespace

void explain_header_names(report_state& report, const char* library, const line_piece& header, text_place start,
                          text_language language, header_tail& tail) {
    header_cursor cursor = start_header_names(header);
    header_name name;
    tail.name_at_end = false;
    // Names that begin before long_word_end belong to a long word already
    // explained; a name read again from the same place was explained too.
    std::size_t long_word_end = 0;
    std::size_t previous_begin = 0;
    std::size_t separator_word_end = 0;
    bool prototype = holds_parenthesis(cursor);
    bool keyword_seen = false;
    while (std::size_t length = next_header_name(cursor, name)) {
        std::size_t begin = name.begin;
        keyword_seen = keyword_seen || is_language_keyword(language, std::string_view(name.bytes, length));
        tail.name_at_end = begin + length == header.size;
        tail.length = length;
        std::copy(name.bytes, name.bytes + length, tail.name);
        if (begin == previous_begin || begin < long_word_end) continue;
        previous_begin = begin;
        word_span word = word_holding(cursor, begin);
        text_place place = place_in(start, begin);
        // A word that holds a separator is said once, whatever its length;
        // in a line that reads as a prototype, only its word with the '('.
        const char* separator = first_separator(cursor.text, word);
        if (separator != nullptr && word.end > separator_word_end) {
            separator_word_end = word.end;
            if (!prototype || first_separator(cursor.text, word, '(') != nullptr)
                warn_separator(report, library, place_in(start, word.start), cursor, word, separator);
            if (word.end > begin + length) long_word_end = word.end;
        } else if (separator != nullptr) {
            continue;
        } else if (word.start < begin) {
            warn_read_inside_word(report, library, place, cursor, word, name.bytes, length);
        } else if (word.end > begin + length) {
            warn_long_word(report, library, place, cursor, word, name.bytes, length);
            long_word_end = word.end;
        }
    }
    check_unicode_spaces(report, library, header, start);
    if (!lexes(language)) return;
    std::size_t opener = comment_opener(cursor);
    if (opener != 0) warn_comment_opener(report, library, header, start, opener, language);
    if (keyword_seen) check_keywords(report, library, header, start, opener, language);
}

std::size_t header_slots(const name_table& table, const line_piece& header, std::int16_t* slots, std::uint8_t* begins) {
    static_assert(PIECE_MAX_SIZE <= UINT8_MAX + 1, "an offset in a piece fits a byte");
    std::size_t count = 0;
    header_cursor cursor = start_header_names(header);
    header_name name;
    while (std::size_t length = next_header_name(cursor, name)) {
        int slot = find_name(table, name.bytes, length);
        if (slot < 0) continue;
        slots[count] = static_cast<std::int16_t>(slot);
        begins[count++] = static_cast<std::uint8_t>(name.begin);
    }
    return count;
}
