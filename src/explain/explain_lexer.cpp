#include "explain/explain_lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The lexer's modes: what the bytes are until the mode ends.
enum lex_mode : std::uint8_t {
    CODE,
    LINE_COMMENT,
    BLOCK_COMMENT,
    BLOCK_COMMENT_STAR,  // a block comment, after a '*'
    QUOTED,              // a string or character literal, ended by `quote`
    RAW_DELIMITER,       // after R": the delimiter, up to '('
    RAW_BODY,            // a raw string, up to ')' delimiter '"'
    HEADER_NAME,         // #include <...>
    DIRECTIVE_TEXT,      // the rest of an #error or #warning line
};

// How far a directive line has been read.
enum directive_phase : std::uint8_t {
    NO_DIRECTIVE,
    BEFORE_NAME,  // after '#'
    IN_NAME,
    INCLUDE,       // after #include: a '<' opens a header-name
    IF_CONDITION,  // after #if: is it 0?
    IF_ZERO,       // after #if 0
    DEFINE_NAME,   // after #define: the macro's name
    DIRECTIVE_REST,
};

// The token before the current byte, as far as it tells whether a word
// that begins here is a use: after a type's name (any word that is no
// keyword of an expression) or a '*' that follows one, a word is declared;
// after goto, struct, union or enum it names a label or a tag.
enum last_token : std::uint8_t {
    STATEMENT_START,  // nothing yet, or ';', '{', '}'
    OPEN,             // '(' or ','
    TYPE_WORD,
    EXPRESSION_WORD,  // return, else, case, sizeof, ...
    TAG_WORD,         // goto, struct, union, enum, class
    STAR_AFTER_TYPE,
    OTHER_TOKEN,
};

constexpr std::size_t MAX_RAW_DELIMITER = 16;

bool is_word_start(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' || c >= 0x80;
}
bool is_word_byte(unsigned char c) { return is_word_start(c) || (c >= '0' && c <= '9'); }
bool is_digit_byte(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_space_byte(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool ends_with(std::string_view name, std::string_view end) {
    return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
}

// The state of one lexing, with the piece's classes being written.
struct lexing {
    code_lexer& lexer;
    code_classes& classes;
    const char* text;
    std::size_t word_start;       // in this piece, or 0 for a word begun in an earlier one
    std::size_t last_word_start;  // of the last word begun in this piece, or NO_WORD
};
constexpr std::size_t NO_WORD = static_cast<std::size_t>(-1);

code_class word_class(const code_lexer& lexer) {
    if (lexer.word_is_member) return code_class::member;
    return lexer.word_declared ? code_class::declared : code_class::code;
}

// The word so far, while it is short enough to be a literal's prefix.
constexpr std::size_t MAX_PREFIX = 3;
std::string_view prefix_of(const code_lexer& lexer) {
    return lexer.prefix_size <= MAX_PREFIX ? std::string_view{lexer.prefix, lexer.prefix_size} : std::string_view{};
}

// A word right before a quote that makes it a literal's prefix.
bool is_string_prefix(std::string_view word) { return word == "L" || word == "u" || word == "U" || word == "u8"; }
bool is_raw_prefix(std::string_view word) {
    return word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R";
}

last_token kind_of_word(std::string_view word) {
    for (std::string_view expression :
         {"return",   "else",    "case",  "sizeof", "do",     "typeof",    "typeof_unqual", "alignof",
          "_Alignof", "defined", "throw", "new",    "delete", "co_return", "co_yield",      "co_await",
          "and",      "or",      "not",   "xor",    "bitand", "bitor",     "compl"})
        if (word == expression) return EXPRESSION_WORD;
    for (std::string_view tag : {"goto", "struct", "union", "enum", "class"})
        if (word == tag) return TAG_WORD;
    return TYPE_WORD;
}

// The word so far, when it is short enough to be a keyword.
std::string_view word_of(const code_lexer& lexer) {
    return lexer.prefix_size < sizeof lexer.prefix ? std::string_view{lexer.prefix, lexer.prefix_size}
                                                   : std::string_view{};
}

void end_word(code_lexer& lexer) {
    lexer.word = false;
    lexer.word_is_member = false;
    lexer.prefix_size = 0;
}

// The word ends: the token it makes. A directive's name and a macro's name
// are no type.
void finish_word(code_lexer& lexer) {
    if (!lexer.word) return;
    bool directive_word = lexer.word_is_directive;
    lexer.token = directive_word || lexer.word_is_member ? OTHER_TOKEN : kind_of_word(word_of(lexer));
    lexer.last_word_candidate = lexer.word_candidate && lexer.token == TYPE_WORD;
    if (!directive_word && lexer.directive_phase == DEFINE_NAME) {
        lexer.directive_phase = DIRECTIVE_REST;
        lexer.token = OTHER_TOKEN;
    }
    lexer.word_is_directive = false;
    end_word(lexer);
}

// A directive's name, read: what follows it.
void take_directive_name(code_lexer& lexer) {
    std::string_view name{lexer.directive, lexer.directive_size};
    lexer.directive_phase = DIRECTIVE_REST;
    if (name == "include" || name == "include_next" || name == "import") lexer.directive_phase = INCLUDE;
    if (name == "error" || name == "warning") lexer.mode = DIRECTIVE_TEXT;
    if (name == "define") lexer.directive_phase = DEFINE_NAME;
    bool opens = name == "if" || name == "ifdef" || name == "ifndef";
    if (lexer.unused_depth > 0) {
        if (opens) ++lexer.unused_depth;
        if (name == "endif") --lexer.unused_depth;
        // The #if 0's own #else or #elif: what follows may be compiled.
        bool other_branch = name == "else" || name == "elif" || name == "elifdef" || name == "elifndef";
        if (other_branch && lexer.unused_depth == 1) lexer.unused_depth = 0;
        return;
    }
    if (name == "if") lexer.directive_phase = IF_CONDITION;
}

void end_line(code_lexer& lexer) {
    finish_word(lexer);
    if (lexer.in_directive) lexer.token = STATEMENT_START;
    lexer.line_start = true;
    lexer.in_directive = false;
    lexer.directive_phase = NO_DIRECTIVE;
    lexer.slash = false;
    lexer.minus = false;
    lexer.number = false;
    end_word(lexer);
}

// A byte of a directive line in code, before the code's own reading of it.
void read_directive(code_lexer& lexer, unsigned char c) {
    switch (lexer.directive_phase) {
        case BEFORE_NAME:
            if (is_word_start(c)) {
                lexer.directive_phase = IN_NAME;
                lexer.directive_size = 0;
            } else if (!is_space_byte(c)) {
                lexer.directive_phase = DIRECTIVE_REST;
                return;
            } else {
                return;
            }
            [[fallthrough]];
        case IN_NAME:
            if (is_word_byte(c)) {
                if (lexer.directive_size < sizeof lexer.directive)
                    lexer.directive[lexer.directive_size++] = static_cast<char>(c);
                return;
            }
            take_directive_name(lexer);
            return;
        case IF_CONDITION:
            if (c == '0')
                lexer.directive_phase = IF_ZERO;
            else if (!is_space_byte(c))
                lexer.directive_phase = DIRECTIVE_REST;
            return;
        case IF_ZERO:
            if (!is_word_byte(c) && c != '.' && c != '\'') lexer.unused_depth = 1;
            lexer.directive_phase = DIRECTIVE_REST;
            return;
        default: return;
    }
}

// A quote in code: a literal begins, the word before it its prefix when it
// is one.
void open_literal(lexing& state, std::size_t at, char quote) {
    code_lexer& lexer = state.lexer;
    std::string_view word = prefix_of(lexer);
    bool prefixed = lexer.word && (is_string_prefix(word) ||
                                   (quote == '"' && lexer.language == text_language::cpp && is_raw_prefix(word)));
    if (prefixed)
        for (std::size_t i = state.word_start; i < at; ++i) state.classes.at[i] = code_class::literal;
    bool raw = prefixed && quote == '"' && is_raw_prefix(word);
    end_word(lexer);
    lexer.member = false;
    lexer.token = OTHER_TOKEN;
    lexer.mode = raw ? RAW_DELIMITER : QUOTED;
    lexer.quote = quote;
    lexer.escape = false;
    lexer.raw_size = 0;
    lexer.raw_match = 0;
}

code_class start_word(lexing& state, std::size_t at, unsigned char c);
void take_punctuator(lexing& state, std::size_t at, unsigned char c);

// A byte of code; returns its class.
code_class read_code(lexing& state, std::size_t at, unsigned char c) {
    code_lexer& lexer = state.lexer;
    if (lexer.in_directive) read_directive(lexer, c);
    if (lexer.mode == DIRECTIVE_TEXT) return code_class::unused;
    bool slash = lexer.slash;
    bool minus = lexer.minus;
    lexer.slash = false;
    lexer.minus = false;
    if (slash && (c == '*' || c == '/')) {
        lexer.mode = c == '*' ? BLOCK_COMMENT : LINE_COMMENT;
        return code_class::comment;
    }
    // A '/' that opened no comment is a division: no member follows.
    if (slash) {
        lexer.member = false;
        lexer.token = OTHER_TOKEN;
    }
    if (lexer.number) {
        bool sign = (c == '+' || c == '-') && lexer.exponent;
        if (is_word_byte(c) || c == '.' || c == '\'' || sign) {
            lexer.exponent = c == 'e' || c == 'E' || c == 'p' || c == 'P';
            return code_class::code;
        }
        lexer.number = false;
    }
    if (lexer.word) {
        if (is_word_byte(c)) {
            if (lexer.prefix_size < sizeof lexer.prefix) lexer.prefix[lexer.prefix_size] = static_cast<char>(c);
            if (lexer.prefix_size <= sizeof lexer.prefix) ++lexer.prefix_size;
            return word_class(lexer);
        }
        if (c == '"' || c == '\'') {
            open_literal(state, at, static_cast<char>(c));
            return code_class::literal;
        }
        finish_word(lexer);
    }
    if (is_digit_byte(c)) {
        lexer.token = OTHER_TOKEN;
        lexer.number = true;
        lexer.exponent = false;
        lexer.member = false;
        lexer.line_start = false;
        return code_class::code;
    }
    if (is_word_start(c)) return start_word(state, at, c);
    if (is_space_byte(c) || c == '\\') return code_class::code;
    bool opens_directive = c == '#' && lexer.line_start;
    lexer.line_start = false;
    if (opens_directive) {
        lexer.token = OTHER_TOKEN;
        lexer.in_directive = true;
        lexer.directive_phase = BEFORE_NAME;
        return code_class::code;
    }
    if (c == '<' && lexer.directive_phase == INCLUDE) {
        lexer.mode = HEADER_NAME;
        return code_class::literal;
    }
    if (c == '"' || c == '\'') {
        open_literal(state, at, static_cast<char>(c));
        return code_class::literal;
    }
    if (c == '/') {
        lexer.slash = true;
        return code_class::code;
    }
    take_punctuator(state, at, c);
    lexer.member = c == '.' || (c == '>' && minus);
    lexer.minus = c == '-';
    return code_class::code;
}

// A word begins: a member's name, a declared one, or code.
code_class start_word(lexing& state, std::size_t at, unsigned char c) {
    code_lexer& lexer = state.lexer;
    lexer.word = true;
    lexer.word_is_member = lexer.member;
    lexer.word_is_directive = lexer.directive_phase == IN_NAME;
    lexer.token_before_word = lexer.token;
    lexer.colon = false;
    lexer.word_declared = !lexer.member && (lexer.token == TAG_WORD || lexer.directive_phase == DEFINE_NAME);
    lexer.word_candidate = !lexer.member && (lexer.token == TYPE_WORD || lexer.token == STAR_AFTER_TYPE);
    lexer.member = false;
    lexer.prefix[0] = static_cast<char>(c);
    lexer.prefix_size = 1;
    lexer.line_start = false;
    state.word_start = at;
    state.last_word_start = at;
    return word_class(lexer);
}

// The token a byte of punctuation makes. The word before it, when it
// followed a type's name and comes before what ends a declarator (not a
// '(': a function's declaration or definition counts as a use), is
// declared; a word at the start of a statement and followed by ':' is a
// label ("::" makes none).
void take_punctuator(lexing& state, std::size_t at, unsigned char c) {
    code_lexer& lexer = state.lexer;
    bool word_before = lexer.token == TYPE_WORD && state.last_word_start != NO_WORD;
    bool label = c == ':' && word_before && lexer.token_before_word == STATEMENT_START && !lexer.colon;
    bool declarator_end = c == '=' || c == ';' || c == ',' || c == '[' || c == ')' || c == ':';
    bool declared = word_before && lexer.last_word_candidate && declarator_end;
    lexer.last_word_candidate = false;
    if (label || declared)
        for (std::size_t i = state.last_word_start; i < at; ++i)
            if (state.classes.at[i] == code_class::code) state.classes.at[i] = code_class::declared;
    lexer.colon = c == ':';
    if (c == ';' || c == '{' || c == '}')
        lexer.token = STATEMENT_START;
    else if (c == '(' || c == ',')
        lexer.token = OPEN;
    else if (c == '*' && lexer.token == TYPE_WORD)
        lexer.token = lexer.token_before_word == STATEMENT_START || lexer.token_before_word == OPEN ||
                              lexer.token_before_word == TYPE_WORD
                          ? STAR_AFTER_TYPE
                          : OTHER_TOKEN;
    else if (c != '*' || lexer.token != STAR_AFTER_TYPE)
        lexer.token = OTHER_TOKEN;
}

// The raw string's delimiter, up to '(': one that cannot be is no raw
// string, and the rest is read as an ordinary string.
void read_raw_delimiter(code_lexer& lexer, unsigned char c) {
    if (c == '(') {
        lexer.mode = RAW_BODY;
        return;
    }
    bool fits =
        lexer.raw_size < MAX_RAW_DELIMITER && c != ')' && c != '\\' && c != '"' && !is_space_byte(c) && c != '\n';
    if (!fits) {
        lexer.mode = QUOTED;
        return;
    }
    lexer.raw_delimiter[lexer.raw_size++] = static_cast<char>(c);
}

// Looks for ')' delimiter '"'; a ')' always starts the match anew, as no
// delimiter holds one.
void read_raw_body(code_lexer& lexer, unsigned char c) {
    std::size_t match = lexer.raw_match;
    if (match == static_cast<std::size_t>(lexer.raw_size) + 1 && c == '"') {
        lexer.mode = CODE;
        return;
    }
    if (match >= 1 && match <= lexer.raw_size && c == static_cast<unsigned char>(lexer.raw_delimiter[match - 1])) {
        ++lexer.raw_match;
        return;
    }
    lexer.raw_match = c == ')' ? 1 : 0;
}

code_class class_of_mode(std::uint8_t mode) {
    switch (mode) {
        case CODE: return code_class::code;
        case LINE_COMMENT:
        case BLOCK_COMMENT:
        case BLOCK_COMMENT_STAR: return code_class::comment;
        case DIRECTIVE_TEXT: return code_class::unused;
        default: return code_class::literal;
    }
}

// A newline that is no splice ends the line's comment, literal or
// directive; a directive's last word is read to its end.
code_class read_newline(code_lexer& lexer) {
    code_class was = class_of_mode(lexer.mode);
    if (lexer.mode == CODE && lexer.directive_phase == IN_NAME) take_directive_name(lexer);
    if (lexer.mode == CODE && lexer.directive_phase == IF_ZERO) lexer.unused_depth = 1;
    bool multiline = lexer.mode == BLOCK_COMMENT || lexer.mode == BLOCK_COMMENT_STAR || lexer.mode == RAW_BODY;
    if (!multiline) {
        lexer.mode = CODE;
        end_line(lexer);
    }
    return was;
}

code_class read_byte(lexing& state, std::size_t at, unsigned char c) {
    code_lexer& lexer = state.lexer;
    bool splice = lexer.backslash;
    if (c != '\r') lexer.backslash = c == '\\';
    if (c == '\n' && splice) {
        // A newline after a backslash is a splice: the line goes on. In a
        // literal the backslash escaped nothing.
        lexer.escape = false;
        return class_of_mode(lexer.mode);
    }
    if (c == '\n') return read_newline(lexer);
    switch (lexer.mode) {
        case CODE: return read_code(state, at, c);
        case LINE_COMMENT: return code_class::comment;
        case BLOCK_COMMENT:
        case BLOCK_COMMENT_STAR:
            if (lexer.mode == BLOCK_COMMENT_STAR && c == '/')
                lexer.mode = CODE;
            else
                lexer.mode = c == '*' ? BLOCK_COMMENT_STAR : BLOCK_COMMENT;
            return code_class::comment;
        case QUOTED:
            if (lexer.escape)
                lexer.escape = false;
            else if (c == '\\')
                lexer.escape = true;
            else if (c == static_cast<unsigned char>(lexer.quote))
                lexer.mode = CODE;
            return code_class::literal;
        case RAW_DELIMITER: read_raw_delimiter(lexer, c); return code_class::literal;
        case RAW_BODY: read_raw_body(lexer, c); return code_class::literal;
        case HEADER_NAME:
            if (c == '>') lexer.mode = CODE;
            return code_class::literal;
        default:  // DIRECTIVE_TEXT
            return code_class::unused;
    }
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

}  // namespace

text_language language_of_name(std::string_view file_name) {
    std::string_view name = file_name;
    if (ends_with(name, ".in")) name.remove_suffix(3);
    std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return text_language::text;
    std::string_view extension = name.substr(dot + 1);
    for (std::string_view c : {"c", "h", "i"})
        if (extension == c) return text_language::c;
    for (std::string_view cpp : {"cc", "cp", "cxx", "cpp", "c++", "C", "hh", "hpp", "hxx", "h++", "H", "ii", "tcc"})
        if (extension == cpp) return text_language::cpp;
    return text_language::text;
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
    if (language == text_language::c) return std::find(C_KEYWORDS.begin(), C_KEYWORDS.end(), word) != C_KEYWORDS.end();
    if (language == text_language::cpp)
        return std::find(CPP_KEYWORDS.begin(), CPP_KEYWORDS.end(), word) != CPP_KEYWORDS.end();
    return false;
}

void start_code_lexer(code_lexer& lexer, text_language language) {
    std::memset(&lexer, 0, sizeof lexer);
    lexer.language = language;
    lexer.mode = CODE;
    lexer.line_start = true;
}

void lex_piece(code_lexer& lexer, const char* text, std::size_t size, code_classes& classes) {
    lexing state{lexer, classes, text, 0, NO_WORD};
    for (std::size_t at = 0; at < size; ++at) {
        code_class where = read_byte(state, at, static_cast<unsigned char>(text[at]));
        classes.at[at] = lexer.unused_depth > 0 && where == code_class::code ? code_class::unused : where;
    }
}

std::string_view code_class_title(code_class where) {
    switch (where) {
        case code_class::comment: return "in a comment";
        case code_class::literal: return "in a string or character literal";
        case code_class::member: return "a member's name";
        case code_class::unused: return "in text the preprocessor drops";
        case code_class::declared:
            return "declared by the text itself (as a variable, a parameter, a label, a tag or a macro)";
        default: return "in code";
    }
}

bool is_code_word(const code_classes& classes, const char* text, std::size_t at) {
    return classes.at[at] == code_class::code && (at == 0 || !is_word_byte(static_cast<unsigned char>(text[at - 1])));
}
