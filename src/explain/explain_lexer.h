// The language murv-explain reads the library's bodies and the input in,
// and a lexer that tells which words of them are uses, as a compiler reads
// them. murv itself knows no language: it selects a block by any whole word
// of the input, in a comment or a string too. murv-explain uses the lexer
// for what it infers from the text: a name in a comment, a string or
// character literal, a member's name after '.' or '->', a name the text
// declares itself, is not a use of the library's routine of that name.
//
// "Is this word in code": start a lexer for a text (start_code_lexer),
// hand it each piece's text in turn (lex_piece), then ask about a word of
// that piece (is_code_word, or word_class for what it is instead).
//
// The lexer reads the text as murv hands it on, piece after piece (each
// piece's text, up to a zero byte), its state carried from one piece to
// the next, so a comment or a literal goes on across pieces and lines as
// the language has it: a block comment or a raw string until it is closed,
// a line comment, an #error's text or a literal across a line splice.
// Start a lexer afresh for each text a compiler would see on its own: the
// input, and each block's body. A piece is read a run of bytes at a time;
// a word's class is told from the tokens around it in its piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/heap_values.h"
#include "common/piece_reader.h"
#include "common/piece_spans.h"
#include "common/pieces.h"
#include "explain/explain_files.h"

enum class text_language : std::uint8_t {
    text,  // no language: every byte is code, as murv reads it
    c,
    cpp,
};

// What the command line asks for (-x): a language, or the choice by the
// input's name.
enum class language_choice : std::uint8_t { by_name, text, c, cpp };

// The language of a file by its name, as GCC chooses it: C for .c .h .i,
// C++ for .cc .cp .cxx .cpp .c++ .C .hh .hpp .hxx .h++ .H .ii .tcc, a
// trailing .in (a configure template) looked through; any other name is
// text.
text_language language_of_name(std::string_view file_name);
text_language chosen_language(language_choice choice, std::string_view input_name);
// "C", "C++": for messages; empty for text.
std::string_view language_title(text_language language);

// Whether `word` is a reserved keyword of the language: C23's for C,
// C++23's for C++; contextual words (final, override, import, module) are
// not. None for text.
bool is_language_keyword(text_language language, std::string_view word);

// What a byte, or a word, of the text is to a compiler.
enum class code_class : std::uint8_t {
    code,
    comment,
    literal,       // a string or character literal, its prefix, or an #include's <header-name>
    member,        // the name of a member, after '.' or '->'
    unused,        // text the preprocessor drops: between #if 0 and its #else or #endif, an #error's message
    declared,      // a name declared as a variable or a parameter, a label, a tag, a macro defined
    part_of_word,  // the tail of a longer identifier: "_digest" in "md5_digest"
};

// The longest delimiter of a raw string.
constexpr std::size_t MAX_RAW_DELIMITER = 16;
// Comment, literal, code...: the lexer's own.
enum class lex_mode : std::uint8_t;

// The lexer's state between pieces: a plain value.
struct code_lexer {
    text_language language;
    lex_mode mode;
    char quote;
    bool escape;      // in a literal, after a backslash
    bool star;        // in a block comment, after a '*'
    bool line_start;  // the next piece begins a line
    std::uint8_t raw_size;
    std::uint8_t raw_match;
    std::uint32_t unused_depth;  // nesting inside #if 0
    char raw_delimiter[MAX_RAW_DELIMITER];
};

// Each byte's class in one piece, set by lex_piece: code, comment,
// literal or unused. Members, declarations and parts of words are told
// word by word (word_class).
struct code_classes {
    code_class at[PIECE_MAX_SIZE];
};

// A lexer at the start of a text in `language`.
void start_code_lexer(code_lexer& lexer, text_language language);
// Whether the language has a lexer: for text, every byte is code and
// lex_piece need not run.
inline bool lexes(text_language language) { return language != text_language::text; }

// The classes of the `size` bytes of `text`, the text of the piece that
// follows the ones lexed before.
void lex_piece(code_lexer& lexer, const char* text, std::size_t size, code_classes& classes);

// What the word of `length` bytes at `at` of the lexed piece `text` (of
// `size` bytes) is: its byte's class, or, in code, a member's name after
// '.' or '->'; a name declared (after a type's name, or a '*' after one,
// and before '=', ';', ',', '[', ')' or ':'; after goto, struct, union,
// enum or #define; a label); the tail of a longer identifier; or code, a
// use. A function's declaration or definition (a '(' after the name) is a
// use. The tokens looked at are those of the piece.
code_class word_class(const code_classes& classes, const char* text, std::size_t size, std::size_t at,
                      std::size_t length);
// "Is this word a use": in code, and none of the above.
inline bool is_code_word(const code_classes& classes, const char* text, std::size_t size, std::size_t at,
                         std::size_t length) {
    return word_class(classes, text, size, at, length) == code_class::code;
}

// ---- A lexer that lexes only as far as it is asked ----
// A reading that asks about the words of a few pieces only (those that
// hold a name) need not lex the rest. The lexer's state at a piece follows
// from the text before it, which a trailing lexer reads again, through a
// reader of its own and only once asked, up to the piece asked about: a
// text with no piece asked about is never lexed, and one is lexed once,
// however the questions come.
struct trailing_lexer {
    code_lexer lexer;
    std::uint64_t lexed_to;  // in the file: every byte before it is lexed
    // The classes of the pieces lexed on the way, the last one's, and
    // where it begins.
    code_classes passed;
    line_piece passed_piece;
    std::uint64_t passed_start;
    // The pieces the reading has at hand, where they begin in the file.
    std::uint64_t window_start;
    zero_byte_finder window_zeros;
    // The second reading, begun only when the reading asks about a piece
    // past the pieces it has at hand.
    explained_file file;
    heap_value<piece_reader> reader;
    piece_span span;
    std::uint64_t span_start;
    zero_byte_finder span_zeros;
    bool failed;
    explain_failure failure;  // why the second reading failed
    // The bytes passed over while looking for the next stop on the way: at
    // most a few times the bytes lexed, whatever the text (the cost tests
    // read it).
    std::uint64_t bytes_searched;
};

// A trailing lexer of the file `file` names, in `language`, at its start.
void start_trailing_lexer(trailing_lexer& lexer, text_language language, const explained_file& file);
// The classes of `piece`, one of the whole pieces of `window`, which the
// reading holds and which begins `window_start` bytes into the file; the
// piece lies after every piece asked about before. False when the file
// cannot be read again up to the window (`failure` says why): the classes
// are then all code.
bool lex_piece_at(trailing_lexer& lexer, const piece_span& window, std::uint64_t window_start, const line_piece& piece,
                  code_classes& classes);
// Whether the byte `offset` bytes into the file, which lies before the
// pieces the reading holds and after every piece asked about before, is in
// code (before a zero byte of its piece too), read again; true when it
// cannot be (`failure` says why).
bool byte_in_code(trailing_lexer& lexer, std::uint64_t offset);
void end_trailing_lexer(trailing_lexer& lexer);

// "in a comment", "a member's name", ...: what a word is, for messages
// that say "NAME here is ...".
std::string_view code_class_title(code_class where);
