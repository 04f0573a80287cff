#include "explain/explain_headers.h"

#include <algorithm>

#include "common/chars.h"
#include "explain/explain_engine.h"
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

void warn_read_inside_word(const char* library, text_place place, const header_cursor& cursor, word_span word,
                           const char* name, std::size_t length) {
    begin_warning(warning_kind::shifted_name, library, place, length);
    add_text("header name ");
    add_quoted(name, length);
    add_text(" is read from inside the word ");
    add_quoted(cursor.text + word.start, word.end - word.start);
    add_text(" (names are separated by single blanks); remove the extra blanks");
    end_diagnostic();
}

void add_byte_range(std::size_t first, std::size_t last) {
    add_text(first == last ? "byte " : "bytes ");
    add_number(first);
    if (first == last) return;
    add_text(" to ");
    add_number(last);
}

// `after` is the cursor right after the word's first name was read; the
// word's further names are read from a copy of it, as murv goes on to read
// them.
void warn_long_word(const char* library, text_place place, header_cursor after, word_span word, const char* name,
                    std::size_t length) {
    bool read[PIECE_MAX_SIZE] = {};
    for (std::size_t i = 0; i < length; ++i) read[i] = true;
    begin_warning(warning_kind::long_name, library, place, word.end - word.start);
    add_text("header word of ");
    add_number(word.end - word.start);
    add_text(" bytes is longer than 32: it is read as ");
    add_quoted(name, length);
    add_text(" (bytes 1 to 32)");
    char rest[NAME_TOKEN_WIDTH];
    for (;;) {
        std::size_t begin = next_header_name_start(after);
        if (begin >= word.end) break;
        std::size_t rest_length = next_header_name(after, rest);
        add_text(" and ");
        add_quoted(rest, rest_length);
        add_text(" (");
        add_byte_range(begin - word.start + 1, begin - word.start + rest_length);
        add_text(")");
        for (std::size_t i = 0; i < rest_length; ++i) read[begin - word.start + i] = true;
    }
    add_text(";");
    std::size_t size = word.end - word.start;
    std::size_t unread = static_cast<std::size_t>(std::count(read, read + size, false));
    for (std::size_t i = 0, ranges = 0; i < size; ++i) {
        if (read[i]) continue;
        std::size_t last = i;
        while (last + 1 < size && !read[last + 1]) ++last;
        add_text(ranges++ > 0 ? ", " : unread == 1 ? " byte " : " bytes ");
        add_number(i + 1);
        if (last > i) {
            add_text(" to ");
            add_number(last + 1);
        }
        i = last;
    }
    if (unread > 0) add_text(unread == 1 ? " is not read;" : " are not read;");
    add_text(" keep names to 32 bytes");
    end_diagnostic();
}

void warn_list_punctuation(const char* library, text_place place, const char* name, std::size_t length) {
    char mark[2] = {name[length - 1], '\0'};
    begin_warning(warning_kind::name_separator, library, place, length);
    add_text("header name ");
    add_quoted(name, length);
    add_text(" ends in ");
    add_quoted(mark, 1);
    add_text(": names are separated by single blanks, not by ");
    add_quoted(mark, 1);
    add_text("; drop the ");
    add_quoted(mark, 1);
    end_diagnostic();
}

}  // namespace

void explain_header_names(const char* library, const line_piece& header, text_place start, header_tail& tail) {
    header_cursor cursor = start_header_names(header);
    char name[NAME_TOKEN_WIDTH];
    tail.name_at_end = false;
    // Names that begin before long_word_end belong to a long word already
    // explained; a name read again from the same place was explained too.
    std::size_t long_word_end = 0;
    std::size_t previous_begin = 0;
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
        if (word.start < begin) {
            warn_read_inside_word(library, place, cursor, word, name, length);
        } else if (word.end > begin + length) {
            warn_long_word(library, place, cursor, word, name, length);
            long_word_end = word.end;
        } else if (name[length - 1] == ',' || name[length - 1] == ';') {
            warn_list_punctuation(library, place, name, length);
        }
    }
}

std::size_t header_slots(const line_piece& header, std::int16_t* slots) {
    header_cursor cursor = start_header_names(header);
    char name[NAME_TOKEN_WIDTH];
    std::size_t count = 0;
    while (std::size_t length = next_header_name(cursor, name)) {
        int slot = find_name(explained_names(), name, length);
        if (slot >= 0) slots[count++] = static_cast<std::int16_t>(slot);
    }
    return count;
}
