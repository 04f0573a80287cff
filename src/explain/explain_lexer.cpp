#include "explain/explain_lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/chars.h"
#include "common/platform_portable.h"
#include "scan/word_bytes.h"

// The lexer's modes: what the bytes are until the mode ends.
enum class lex_mode : std::uint8_t {
    code,
    line_comment,    // to the end of the line, spliced lines included
    block_comment,   // to "*/"
    quoted,          // a string or character literal, to `quote`
    raw_delimiter,   // after R": the delimiter, up to '('
    raw_body,        // a raw string, to ')' delimiter '"'
    directive_text,  // the rest of an #error or #warning line, spliced lines included
};

namespace {

constexpr unsigned char FIRST_HIGH_BYTE = 0x80;
constexpr std::size_t BYTE_VALUES = 256;

// The language's identifiers take '$' and every byte from 0x80 up besides
// the word bytes (as GCC and Clang read them), so a word right after one is
// part of a longer identifier in code even where murv's rule counts it.
bool is_identifier_byte(unsigned char c) { return is_word_byte(c) || c == '$' || c >= FIRST_HIGH_BYTE; }
bool is_space_byte(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

unsigned char byte_at(const char* text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// Where the blanks from `at` on end on the line, within `size`.
std::size_t skip_blanks(const char* text, std::size_t size, std::size_t at) {
    while (at < size && is_space_byte(byte_at(text, at))) ++at;
    return at;
}

// The bytes that may change the lexer's mode in code: everything else is
// passed over a run at a time.
struct code_stops {
    bool stop[BYTE_VALUES];
    constexpr code_stops() : stop{} {
        for (char c : {'/', '"', '\'', '#'}) stop[static_cast<unsigned char>(c)] = true;
    }
};
constexpr code_stops CODE_STOPS{};

// The next of the code's stops from `at` on, `size` when none, eight bytes
// at a time: the stops are two pairs of bytes that differ in one bit, '"'
// and '#' both '#' once bit 0 is set, '\'' and '/' both '/' once bit 3 is.
constexpr byte_word QUOTE_TO_HASH = EVERY_BYTE_ONE;
constexpr byte_word APOSTROPHE_TO_SLASH = EVERY_BYTE_ONE << 3;
static_assert(('"' | 1) == '#' && ('\'' | (1 << 3)) == '/', "each pair differs in one bit");

std::size_t next_code_stop(const char* text, std::size_t at, std::size_t size) {
    for (; at + BYTE_WORD_SIZE <= size; at += BYTE_WORD_SIZE) {
        byte_word bytes = load_byte_word(text + at);
        byte_word stops = bytes_equal_to(bytes | QUOTE_TO_HASH, '#') | bytes_equal_to(bytes | APOSTROPHE_TO_SLASH, '/');
        if (stops != 0) return at + first_flagged(stops);
    }
    while (at < size && !CODE_STOPS.stop[byte_at(text, at)]) ++at;
    return at;
}

// The run of word bytes that ends right before `at`: its start.
std::size_t word_run_start(const char* text, std::size_t at) {
    while (at > 0 && is_identifier_byte(byte_at(text, at - 1))) --at;
    return at;
}

// A word right before a quote that makes it a literal's prefix.
bool is_string_prefix(std::string_view word) { return word == "L" || word == "u" || word == "U" || word == "u8"; }
bool is_raw_prefix(std::string_view word) {
    return word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R";
}

// The state of one piece's lexing.
struct lexing {
    code_lexer& lexer;
    code_classes& classes;
    const char* text;
    std::size_t size;
    bool starts_line;  // the piece begins its line
};

void mark(lexing& state, std::size_t from, std::size_t to, code_class where) {
    std::memset(state.classes.at + from, static_cast<int>(where), to - from);
}

code_class code_here(const lexing& state) {
    return state.lexer.unused_depth > 0 ? code_class::unused : code_class::code;
}

// Whether a newline at the end of the piece is spliced: a backslash before
// it, carriage returns passed over.
bool ends_in_splice(const char* text, std::size_t size) {
    if (size == 0 || text[size - 1] != '\n') return false;
    std::size_t at = size - 1;
    while (at > 0 && text[at - 1] == '\r') --at;
    return at > 0 && text[at - 1] == '\\';
}

// The mode at the end of a piece that ends a line: a line comment, an
// #error's text and a literal end with an unspliced newline.
void end_piece(lexing& state) {
    code_lexer& lexer = state.lexer;
    bool ends_line = state.size > 0 && state.text[state.size - 1] == '\n';
    lexer.line_start = ends_line;
    bool line_mode = lexer.mode == lex_mode::line_comment || lexer.mode == lex_mode::directive_text ||
                     lexer.mode == lex_mode::quoted || lexer.mode == lex_mode::raw_delimiter;
    if (ends_line && line_mode && !ends_in_splice(state.text, state.size)) lexer.mode = lex_mode::code;
    if (ends_line && lexer.mode == lex_mode::quoted) lexer.escape = false;
}

// ---- Directives ----
// A directive's name, with where it ends.
struct directive_name {
    std::string_view name;
    std::size_t end;
};

directive_name read_directive_name(const lexing& state, std::size_t at) {
    std::size_t start = skip_blanks(state.text, state.size, at);
    std::size_t end = start;
    while (end < state.size && is_identifier_byte(byte_at(state.text, end))) ++end;
    return {std::string_view(state.text + start, end - start), end};
}

// Whether `#if` is followed by the token 0.
bool is_if_zero(const lexing& state, std::size_t at) {
    at = skip_blanks(state.text, state.size, at);
    return at < state.size && state.text[at] == '0' &&
           (at + 1 == state.size || (!is_identifier_byte(byte_at(state.text, at + 1)) && state.text[at + 1] != '.'));
}

// A '#' that begins a directive: what its name does. Returns where the
// reading goes on.
std::size_t read_directive(lexing& state, std::size_t hash) {
    code_lexer& lexer = state.lexer;
    directive_name directive = read_directive_name(state, hash + 1);
    std::string_view name = directive.name;
    mark(state, hash, directive.end, code_here(state));
    bool opens = name == "if" || name == "ifdef" || name == "ifndef";
    if (lexer.unused_depth > 0) {
        if (opens) ++lexer.unused_depth;
        if (name == "endif") --lexer.unused_depth;
        // The #if 0's own #else or #elif: what follows may be compiled.
        bool other_branch = name == "else" || name == "elif" || name == "elifdef" || name == "elifndef";
        if (other_branch && lexer.unused_depth == 1) lexer.unused_depth = 0;
        return directive.end;
    }
    if (name == "if" && is_if_zero(state, directive.end)) {
        lexer.unused_depth = 1;
        mark(state, directive.end, state.size, code_class::unused);
        return state.size;
    }
    if (name == "error" || name == "warning") {
        lexer.mode = lex_mode::directive_text;
        return directive.end;
    }
    if (name == "include" || name == "include_next" || name == "import") {
        std::size_t at = skip_blanks(state.text, state.size, directive.end);
        if (at == state.size || state.text[at] != '<') return at;
        const void* close = std::memchr(state.text + at, '>', state.size - at);
        std::size_t end =
            close == nullptr ? state.size : static_cast<std::size_t>(static_cast<const char*>(close) - state.text) + 1;
        mark(state, at, end, code_class::literal);
        return end;
    }
    return directive.end;
}

// Whether only blanks stand between the start of the line and `at`.
bool at_line_start(const lexing& state, std::size_t at) {
    if (!state.starts_line) return false;
    for (std::size_t i = 0; i < at; ++i)
        if (!is_space_byte(byte_at(state.text, i))) return false;
    return true;
}
// ---- end of directives ----

// A quote in code at `at`: a literal begins, the word right before it its
// prefix when it is one; a "'" inside a number is a digit separator.
// Returns where the reading goes on.
std::size_t open_literal(lexing& state, std::size_t at) {
    code_lexer& lexer = state.lexer;
    char quote = state.text[at];
    std::size_t word = word_run_start(state.text, at);
    if (quote == '\'' && word < at && is_digit(byte_at(state.text, word))) {
        state.classes.at[at] = code_here(state);
        return at + 1;
    }
    std::string_view prefix(state.text + word, at - word);
    bool raw = quote == '"' && lexer.language == text_language::cpp && is_raw_prefix(prefix);
    if (raw || is_string_prefix(prefix)) mark(state, word, at, code_class::literal);
    state.classes.at[at] = code_class::literal;
    lexer.mode = raw ? lex_mode::raw_delimiter : lex_mode::quoted;
    lexer.quote = quote;
    lexer.escape = false;
    lexer.raw_size = 0;
    lexer.raw_match = 0;
    return at + 1;
}

std::size_t read_code(lexing& state, std::size_t at) {
    const char* text = state.text;
    std::size_t end = next_code_stop(text, at, state.size);
    mark(state, at, end, code_here(state));
    if (end == state.size) return end;
    char c = text[end];
    if (c == '/') {
        char next = end + 1 < state.size ? text[end + 1] : '\0';
        if (next != '*' && next != '/') {
            state.classes.at[end] = code_here(state);
            return end + 1;
        }
        mark(state, end, end + 2, code_class::comment);
        state.lexer.mode = next == '*' ? lex_mode::block_comment : lex_mode::line_comment;
        state.lexer.star = false;
        return end + 2;
    }
    if (c == '#' && at_line_start(state, end)) return read_directive(state, end);
    if (c == '#') {
        state.classes.at[end] = code_here(state);
        return end + 1;
    }
    return open_literal(state, end);
}

// Reads a comment or a literal (`where`) on to the byte that `closes`
// says ends it, that byte included, when the mode goes back to code, or to
// the end of the text.
template <typename closer>
std::size_t read_until_closed(lexing& state, std::size_t at, code_class where, closer&& closes) {
    std::size_t end = at;
    while (end < state.size && !closes(byte_at(state.text, end))) ++end;
    if (end < state.size) {
        state.lexer.mode = lex_mode::code;
        ++end;
    }
    mark(state, at, end, where);
    return end;
}

std::size_t read_block_comment(lexing& state, std::size_t at) {
    code_lexer& lexer = state.lexer;
    return read_until_closed(state, at, code_class::comment, [&lexer](unsigned char c) {
        bool closes = lexer.star && c == '/';
        lexer.star = c == '*';
        return closes;
    });
}

std::size_t read_quoted(lexing& state, std::size_t at) {
    code_lexer& lexer = state.lexer;
    return read_until_closed(state, at, code_class::literal, [&lexer](unsigned char c) {
        if (lexer.escape) {
            lexer.escape = false;
            return false;
        }
        lexer.escape = c == '\\';
        // A newline ends a literal left unterminated.
        return !lexer.escape && (c == static_cast<unsigned char>(lexer.quote) || c == '\n');
    });
}

// The raw string's delimiter, up to '(': one that cannot be is no raw
// string, and the rest is read as an ordinary string.
std::size_t read_raw_delimiter(lexing& state, std::size_t at) {
    code_lexer& lexer = state.lexer;
    unsigned char c = byte_at(state.text, at);
    state.classes.at[at] = code_class::literal;
    if (c == '(') {
        lexer.mode = lex_mode::raw_body;
        return at + 1;
    }
    bool fits =
        lexer.raw_size < MAX_RAW_DELIMITER && c != ')' && c != '\\' && c != '"' && !is_space_byte(c) && c != '\n';
    if (!fits) {
        lexer.mode = lex_mode::quoted;
        return at;
    }
    lexer.raw_delimiter[lexer.raw_size++] = static_cast<char>(c);
    return at + 1;
}

// Looks for ')' delimiter '"'; a ')' always starts the match anew, as no
// delimiter holds one.
std::size_t read_raw_body(lexing& state, std::size_t at) {
    code_lexer& lexer = state.lexer;
    return read_until_closed(state, at, code_class::literal, [&lexer](unsigned char c) {
        std::size_t match = lexer.raw_match;
        if (match == static_cast<std::size_t>(lexer.raw_size) + 1 && c == '"') return true;
        if (match >= 1 && match <= lexer.raw_size && c == static_cast<unsigned char>(lexer.raw_delimiter[match - 1]))
            ++lexer.raw_match;
        else
            lexer.raw_match = c == ')' ? 1 : 0;
        return false;
    });
}

std::size_t read_in_mode(lexing& state, std::size_t at) {
    switch (state.lexer.mode) {
        case lex_mode::code: return read_code(state, at);
        case lex_mode::line_comment: mark(state, at, state.size, code_class::comment); return state.size;
        case lex_mode::directive_text: mark(state, at, state.size, code_class::unused); return state.size;
        case lex_mode::block_comment: return read_block_comment(state, at);
        case lex_mode::quoted: return read_quoted(state, at);
        case lex_mode::raw_delimiter: return read_raw_delimiter(state, at);
        default: return read_raw_body(state, at);
    }
}

// ---- A word's class ----
// Words after which an expression follows, not a declarator.
constexpr std::array<std::string_view, 23> EXPRESSION_WORDS = {
    "return",   "else",    "case",  "sizeof", "do",     "typeof",    "typeof_unqual", "alignof",
    "_Alignof", "defined", "throw", "new",    "delete", "co_return", "co_yield",      "co_await",
    "and",      "or",      "not",   "xor",    "bitand", "bitor",     "compl"};

template <std::size_t count>
bool holds(const std::array<std::string_view, count>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_expression_word(std::string_view word) { return holds(EXPRESSION_WORDS, word); }

bool is_tag_word(std::string_view word) {
    return word == "goto" || word == "struct" || word == "union" || word == "enum" || word == "class";
}

// The token before `at` in the piece, blanks and comments passed over:
// where it ends (0 for none).
std::size_t token_end_before(const code_classes& classes, const char* text, std::size_t at) {
    while (at > 0 &&
           (is_space_byte(byte_at(text, at - 1)) || text[at - 1] == '\n' || classes.at[at - 1] == code_class::comment))
        --at;
    return at;
}

// The first byte of the token after `at`, blanks passed over, or 0.
char token_after(const char* text, std::size_t size, std::size_t at) {
    at = skip_blanks(text, size, at);
    return at < size ? text[at] : '\0';
}

bool ends_declarator(const char* text, std::size_t size, std::size_t at) {
    std::size_t token = skip_blanks(text, size, at);
    char next = token < size ? text[token] : '\0';
    if (next == ':') return token + 1 >= size || text[token + 1] != ':';
    return next == '=' || next == ';' || next == ',' || next == '[' || next == ')';
}

// Whether the word that ends at `end` is a type's name: a word, not a
// number, not a keyword of an expression.
bool is_type_word(const char* text, std::size_t end, std::size_t& start) {
    start = word_run_start(text, end);
    if (start == end || is_digit(byte_at(text, start))) return false;
    return !is_expression_word(std::string_view(text + start, end - start));
}

// Whether what ends at `end` starts a declaration: nothing, or '(', ',',
// ';', '{', '}' or a type's name.
bool starts_declaration(const code_classes& classes, const char* text, std::size_t end) {
    std::size_t before = token_end_before(classes, text, end);
    if (before == 0) return true;
    char c = text[before - 1];
    std::size_t start = 0;
    return c == '(' || c == ',' || c == ';' || c == '{' || c == '}' || is_type_word(text, before, start);
}

constexpr std::array<std::string_view, 59> C_KEYWORDS = {
    "alignas",
    "alignof",
    "auto",
    "bool",
    "break",
    "case",
    "char",
    "const",
    "constexpr",
    "continue",
    "default",
    "do",
    "double",
    "else",
    "enum",
    "extern",
    "false",
    "float",
    "for",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "nullptr",
    "register",
    "restrict",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "struct",
    "switch",
    "thread_local",
    "true",
    "typedef",
    "typeof",
    "typeof_unqual",
    "union",
    "unsigned",
    "void",
    "volatile",
    "while",
    "_Alignas",
    "_Alignof",
    "_Atomic",
    "_BitInt",
    "_Bool",
    "_Complex",
    "_Decimal128",
    "_Decimal32",
    "_Decimal64",
    "_Generic",
    "_Imaginary",
    "_Noreturn",
    "_Static_assert",
    "_Thread_local",
};

constexpr std::array<std::string_view, 92> CPP_KEYWORDS = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",
};

// Sorted, for a binary search: every name of a header line is looked up.
template <std::size_t count>
constexpr std::array<std::string_view, count> sorted(std::array<std::string_view, count> words) {
    std::sort(words.begin(), words.end());
    return words;
}
constexpr auto C_SORTED = sorted(C_KEYWORDS);
constexpr auto CPP_SORTED = sorted(CPP_KEYWORDS);

// Before the search, a filter most names fail: for each length, the
// bytes (letters, digits, '_': 63 bits) keywords of that length begin and
// end with.
constexpr std::size_t LONGEST_KEYWORD = 16;
constexpr int letter_bit(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A' + ('z' - 'a' + 1);
    if (c >= '0' && c <= '9') return c - '0' + 2 * ('z' - 'a' + 1);
    return c == '_' ? 2 * ('z' - 'a' + 1) + ('9' - '0' + 1) : -1;
}
struct keyword_filter {
    std::uint64_t first[LONGEST_KEYWORD + 1];
    std::uint64_t last[LONGEST_KEYWORD + 1];
};
template <std::size_t count>
constexpr keyword_filter filter_of(const std::array<std::string_view, count>& words) {
    keyword_filter filter{};
    for (std::string_view word : words) {
        int first = letter_bit(word.front());
        int last = letter_bit(word.back());
        if (first >= 0) filter.first[word.size()] |= std::uint64_t{1} << first;
        if (last >= 0) filter.last[word.size()] |= std::uint64_t{1} << last;
    }
    return filter;
}
constexpr keyword_filter C_FILTER = filter_of(C_KEYWORDS);
constexpr keyword_filter CPP_FILTER = filter_of(CPP_KEYWORDS);

bool passes(const keyword_filter& filter, std::string_view word) {
    if (word.empty() || word.size() > LONGEST_KEYWORD) return false;
    int first = letter_bit(word.front());
    int last = letter_bit(word.back());
    return first >= 0 && last >= 0 && ((filter.first[word.size()] >> first) & 1U) != 0 &&
           ((filter.last[word.size()] >> last) & 1U) != 0;
}

constexpr std::array<std::string_view, 3> C_EXTENSIONS = {"c", "h", "i"};
constexpr std::array<std::string_view, 13> CPP_EXTENSIONS = {"cc",  "cp",  "cxx", "cpp", "c++", "C",  "hh",
                                                             "hpp", "hxx", "h++", "H",   "ii",  "tcc"};

// A word after the word that ends at `before`: declared after a tag word,
// #define, or a type's name when a declarator's end follows.
code_class class_after_word(const code_classes& classes, const char* text, std::size_t size, std::size_t before,
                            std::size_t after) {
    std::size_t start = 0;
    if (!is_type_word(text, before, start)) return code_class::code;
    std::string_view word(text + start, before - start);
    if (is_tag_word(word)) return code_class::declared;
    std::size_t hash = token_end_before(classes, text, start);
    if (word == "define" && hash > 0 && text[hash - 1] == '#') return code_class::declared;
    return ends_declarator(text, size, after) ? code_class::declared : code_class::code;
}

// A word after the '*' that ends at `before`: declared when the stars
// follow a type's name that begins a declaration, and a declarator's end
// follows.
code_class class_after_star(const code_classes& classes, const char* text, std::size_t size, std::size_t before,
                            std::size_t after) {
    std::size_t stars = before;
    while (stars > 0 && (text[stars - 1] == '*' || is_space_byte(byte_at(text, stars - 1)))) --stars;
    std::size_t start = 0;
    bool after_type = is_type_word(text, stars, start) && starts_declaration(classes, text, start);
    return after_type && ends_declarator(text, size, after) ? code_class::declared : code_class::code;
}

}  // namespace

code_class word_class(const code_classes& classes, const char* text, std::size_t size, std::size_t at,
                      std::size_t length) {
    code_class where = classes.at[at];
    if (where != code_class::code) return where;
    if (at > 0 && is_identifier_byte(byte_at(text, at - 1))) return code_class::part_of_word;
    std::size_t before = token_end_before(classes, text, at);
    char previous = before > 0 ? text[before - 1] : '\0';
    if (previous == '.' && (before < 2 || !is_digit(byte_at(text, before - 2)))) return code_class::member;
    if (previous == '>' && before >= 2 && text[before - 2] == '-') return code_class::member;
    std::size_t after = at + length;
    if (before > 0 && is_identifier_byte(byte_at(text, before - 1)))
        return class_after_word(classes, text, size, before, after);
    if (previous == '*') return class_after_star(classes, text, size, before, after);
    // A label: at the start of a statement, before ':' (not "::").
    bool statement_start = previous == '\0' || previous == ';' || previous == '{' || previous == '}';
    bool label = statement_start && token_after(text, size, after) == ':' && ends_declarator(text, size, after);
    return label ? code_class::declared : code_class::code;
}

text_language language_of_name(std::string_view file_name) {
    std::string_view name = file_name;
    if (name.ends_with(".in")) name.remove_suffix(3);
    std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return text_language::text;
    std::string_view extension = name.substr(dot + 1);
    if (holds(C_EXTENSIONS, extension)) return text_language::c;
    return holds(CPP_EXTENSIONS, extension) ? text_language::cpp : text_language::text;
}

text_language chosen_language(language_choice choice, std::string_view input_name) {
    switch (choice) {
        case language_choice::text: return text_language::text;
        case language_choice::c: return text_language::c;
        case language_choice::cpp: return text_language::cpp;
        default: return language_of_name(input_name);
    }
}

std::string_view language_title(text_language language) {
    return language == text_language::c ? "C" : language == text_language::cpp ? "C++" : "";
}

bool is_language_keyword(text_language language, std::string_view word) {
    if (language == text_language::c)
        return passes(C_FILTER, word) && std::binary_search(C_SORTED.begin(), C_SORTED.end(), word);
    return language == text_language::cpp && passes(CPP_FILTER, word) &&
           std::binary_search(CPP_SORTED.begin(), CPP_SORTED.end(), word);
}

void start_code_lexer(code_lexer& lexer, text_language language) {
    std::memset(&lexer, 0, sizeof lexer);
    lexer.language = language;
    lexer.mode = lex_mode::code;
    lexer.line_start = true;
}

void lex_piece(code_lexer& lexer, const char* text, std::size_t size, code_classes& classes) {
    lexing state{lexer, classes, text, size, lexer.line_start};
    for (std::size_t at = 0; at < size;) at = read_in_mode(state, at);
    end_piece(state);
}

void start_trailing_lexer(trailing_lexer& lexer, text_language language, const explained_file& file) {
    start_code_lexer(lexer.lexer, language);
    lexer.lexed_to = 0;
    lexer.window_start = UINT64_MAX;
    lexer.file = explained_file{file.name, NO_FILE, nullptr, file.files};
    lexer.reader = nullptr;
    lexer.span = piece_span{nullptr, 0};
    lexer.span_start = 0;
    lexer.failed = false;
    lexer.bytes_searched = 0;
}

namespace {

// Where the next zero byte of the span lies from `at` on, as
// piece_at_in_order finds it.
std::size_t next_zero(const piece_span& span, std::size_t at, zero_byte_finder& zeros) {
    if (!zeros.searched || zeros.next < at) {
        const void* zero = std::memchr(span.bytes + at, '\0', span.size - at);
        zeros.searched = true;
        zeros.next =
            zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - span.bytes) : span.size;
    }
    return zeros.next;
}

// Lexes the pieces of `text`, which begins `start` bytes into the file,
// from where the lexing stands up to `to`. In code, the pieces before the
// one that holds the next stop or zero byte change nothing but whether a
// line begins: they are passed over at once. The piece that holds the
// byte before `to` is always lexed.
void lex_pieces(trailing_lexer& lexer, const piece_span& text, std::uint64_t start, std::uint64_t to,
                zero_byte_finder& zeros) {
    auto at = static_cast<std::size_t>(lexer.lexed_to - start);
    auto end = static_cast<std::size_t>(to - start);
    while (at < end) {
        if (lexer.lexer.mode == lex_mode::code) {
            // The stop is looked for only up to the next zero byte: past it
            // the search would be made again for every piece of zeros.
            std::size_t first = next_code_stop(text.bytes, at, std::min(next_zero(text, at, zeros), end - 1));
            lexer.bytes_searched += first - at;
            std::size_t piece_start = piece_start_at(text, at, first);
            if (piece_start > at) {
                lexer.lexer.line_start = text.bytes[piece_start - 1] == '\n';
                at = piece_start;
                continue;
            }
        }
        line_piece piece = piece_at_in_order(text, at, zeros);
        lex_piece(lexer.lexer, piece.bytes, piece.text_size, lexer.passed);
        lexer.passed_piece = piece;
        lexer.passed_start = start + at;
        at += piece.size;
    }
    lexer.lexed_to = start + at;
}

bool fail_trailing(trailing_lexer& lexer) {
    lexer.failed = true;
    return false;
}

// Reads the file again, lexing it from where the lexing stands up to `to`.
bool lex_again_to(trailing_lexer& lexer, std::uint64_t to) {
    if (lexer.failed) return false;
    if (lexer.reader == nullptr) {
        lexer.reader = allocate_value<piece_reader>();
        lexer.file.reader = lexer.reader.get();
        if (!open_explained(lexer.file, lexer.failure)) return fail_trailing(lexer);
    }
    while (lexer.lexed_to < to) {
        std::uint64_t span_end = lexer.span_start + lexer.span.size;
        if (lexer.lexed_to < span_end) {
            lex_pieces(lexer, lexer.span, lexer.span_start, std::min(to, span_end), lexer.span_zeros);
            continue;
        }
        lexer.span_start = span_end;
        lexer.span_zeros = zero_byte_finder{};
        piece_status status = read_explained_span(lexer.file, lexer.span, lexer.failure);
        if (status == piece_status::piece) continue;
        // The file is shorter than when it was read first.
        if (status == piece_status::end) fail_with(lexer.failure, lexer.file.name, "changed while read");
        return fail_trailing(lexer);
    }
    return true;
}

}  // namespace

bool lex_piece_at(trailing_lexer& lexer, const piece_span& window, std::uint64_t window_start, const line_piece& piece,
                  code_classes& classes) {
    if (lexer.window_start != window_start) {
        lexer.window_start = window_start;
        lexer.window_zeros = zero_byte_finder{};
    }
    if (lexer.lexed_to < window_start && !lex_again_to(lexer, window_start)) {
        std::memset(classes.at, static_cast<int>(code_class::code), piece.text_size);
        return false;
    }
    std::uint64_t offset = window_start + static_cast<std::uint64_t>(piece.bytes - window.bytes);
    if (lexer.lexed_to < offset) lex_pieces(lexer, window, window_start, offset, lexer.window_zeros);
    lex_piece(lexer.lexer, piece.bytes, piece.text_size, classes);
    lexer.lexed_to = offset + piece.size;
    return true;
}

bool byte_in_code(trailing_lexer& lexer, std::uint64_t offset) {
    if (lexer.lexed_to > offset || !lex_again_to(lexer, offset + 1)) return true;
    std::uint64_t in_piece = offset - lexer.passed_start;
    return in_piece < lexer.passed_piece.text_size &&
           lexer.passed.at[static_cast<std::size_t>(in_piece)] == code_class::code;
}

void end_trailing_lexer(trailing_lexer& lexer) {
    close_explained(lexer.file);
    lexer.reader = nullptr;
}

std::string_view code_class_title(code_class where) {
    switch (where) {
        case code_class::comment: return "in a comment";
        case code_class::literal: return "in a string or character literal";
        case code_class::member: return "a member's name";
        case code_class::unused: return "in text the preprocessor drops";
        case code_class::declared:
            return "declared by the text itself (as a variable, a parameter, a label, a tag or a macro)";
        case code_class::part_of_word: return "the tail of a longer identifier";
        default: return "in code";
    }
}
