#include "explain/explain_headers.h"

#include <algorithm>
#include <string>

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

void add_byte_range(report_state& report, std::size_t first, std::size_t last) {
    add_text(report, first == last ? "byte " : "bytes ");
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
    char rest[NAME_TOKEN_WIDTH];
    for (;;) {
        std::size_t begin = next_header_name_start(after);
        if (begin >= word.end) break;
        std::size_t rest_length = next_header_name(after, rest);
        add_text(report, " and ");
        add_quoted(report, rest, rest_length);
        add_text(report, " (");
        add_byte_range(report, begin - word.start + 1, begin - word.start + rest_length);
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
        add_number(report, i + 1);
        if (last > i) {
            add_text(report, " to ");
            add_number(report, last + 1);
        }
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

const char* first_separator_of(const char* text, word_span word, char separator) {
    for (std::size_t i = word.start; i < word.end; ++i)
        if (text[i] == separator) return text + i;
    return nullptr;
}

const char* first_separator(const char* text, word_span word) {
    for (std::size_t i = word.start; i < word.end; ++i)
        if (is_separator(text[i])) return text + i;
    return nullptr;
}

bool holds_byte(const header_cursor& cursor, char byte) {
    for (std::size_t i = 1; i < cursor.end; ++i)
        if (cursor.text[i] == byte) return true;
    return false;
}

// The word's parts between separators, joined by single blanks: the names
// a list written with commas meant.
void add_names_meant(report_state& report, const char* text, word_span word) {
    std::string meant;
    for (std::size_t i = word.start; i < word.end; ++i) {
        bool separator = is_separator(text[i]);
        if (!separator && !meant.empty() && is_separator(text[i - 1]) && meant.back() != ' ') meant += ' ';
        if (!separator) meant += text[i];
    }
    if (!meant.empty() && meant.back() == ' ') meant.pop_back();
    if (meant.empty()) {
        add_text(report, "remove it");
        return;
    }
    add_text(report, "write ");
    add_quoted(report, meant.data(), meant.size());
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
    const char* parenthesis = first_separator_of(cursor.text, word, '(');
    if (parenthesis != nullptr) {
        add_text(report,
                 ": this header line reads as a prototype, but a header line lists only the names its block "
                 "provides, separated by single blanks; ");
        add_prototype_name(report, cursor.text, word, parenthesis);
    } else if (*separator == '"' || *separator == '\'') {
        add_text(report, ": quotes are read as part of the name; ");
        add_names_meant(report, cursor.text, word);
    } else {
        add_text(report, ": names are separated by single blanks, not by ");
        add_quoted(report, mark, 1);
        add_text(report, "; ");
        add_names_meant(report, cursor.text, word);
    }
    end_diagnostic(report);
}

}  // namespace

void explain_header_names(report_state& report, const char* library, const line_piece& header, text_place start,
                          header_tail& tail) {
    header_cursor cursor = start_header_names(header);
    char name[NAME_TOKEN_WIDTH];
    tail.name_at_end = false;
    // Names that begin before long_word_end belong to a long word already
    // explained; a name read again from the same place was explained too.
    std::size_t long_word_end = 0;
    std::size_t previous_begin = 0;
    std::size_t separator_word_end = 0;
    bool prototype = holds_byte(cursor, '(');
    for (;;) {
        std::size_t begin = next_header_name_start(cursor);
        std::size_t length = next_header_name(cursor, name);
        if (length == 0) break;
        tail.name_at_end = begin + length == header.size;
        tail.length = length;
        std::copy(name, name + length, tail.name);
        if (begin == previous_begin || begin < long_word_end) continue;
        previous_begin = begin;
        word_span word = word_holding(cursor, begin);
        text_place place = place_in(start, begin);
        // A word that holds a separator is said once, whatever its length;
        // in a line that reads as a prototype, only its word with the '('.
        const char* separator = first_separator(cursor.text, word);
        if (separator != nullptr && word.end > separator_word_end) {
            separator_word_end = word.end;
            if (!prototype || first_separator_of(cursor.text, word, '(') != nullptr)
                warn_separator(report, library, place_in(start, word.start), cursor, word, separator);
            if (word.end > begin + length) long_word_end = word.end;
        } else if (separator != nullptr) {
            continue;
        } else if (word.start < begin) {
            warn_read_inside_word(report, library, place, cursor, word, name, length);
        } else if (word.end > begin + length) {
            warn_long_word(report, library, place, cursor, word, name, length);
            long_word_end = word.end;
        }
    }
}

std::size_t header_slots(const name_table& table, const line_piece& header, std::int16_t* slots, std::uint8_t* begins) {
    static_assert(PIECE_MAX_SIZE <= UINT8_MAX + 1, "an offset in a piece fits a byte");
    std::size_t count = 0;
    for_each_header_slot(table, header, [&](int slot, std::size_t begin) {
        slots[count] = static_cast<std::int16_t>(slot);
        begins[count++] = static_cast<std::uint8_t>(begin);
    });
    return count;
}
