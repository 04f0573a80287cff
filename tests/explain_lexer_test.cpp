// The lexer behind murv-explain's languages: for each text, whether a word
// in it is code, that is a use a compiler sees, as the language has it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/piece_spans.h"
#include "common/pieces.h"
#include "explain/explain_lexer.h"
#include "support.h"

namespace {

// The class of the byte where `word` begins, at its `nth` occurrence in
// `text`, lexed in pieces of at most 255 bytes as murv reads them.
code_class class_of(text_language language, const std::string& text, const std::string& word, int nth = 1) {
    std::size_t at = std::string::npos;
    for (int i = 0; i < nth; ++i) at = text.find(word, at == std::string::npos ? 0 : at + 1);
    EXPECT_NE(at, std::string::npos) << word;
    code_lexer lexer{};
    start_code_lexer(lexer, language);
    code_classes classes{};
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end =
            std::min(text.find('\n', start) == std::string::npos ? text.size() : text.find('\n', start) + 1,
                     start + PIECE_MAX_SIZE);
        lex_piece(lexer, text.data() + start, end - start, classes);
        if (at >= start && at < end)
            return word_class(classes, text.data() + start, end - start, at - start, word.size());
        start = end;
    }
    return code_class::code;
}

struct lexer_case {
    const char* label;
    text_language language;
    std::string text;
    std::string word;
    int nth;
    code_class expected;
};

TEST(ExplainLexer, WhereEachWordStands) {
    const auto C = text_language::c;
    const auto CPP = text_language::cpp;
    const std::string long_comment = "/* " + std::string(300, 'x') + " max */ y\n";
    const std::vector<lexer_case> cases = {
        {"a call", C, "x = max(a, b);\n", "max", 1, code_class::code},
        {"a block comment", C, "/* max of two */ x;\n", "max", 1, code_class::comment},
        {"after a block comment", C, "/* max */ max(a);\n", "max", 2, code_class::code},
        {"a block comment over lines", C, "/*\n * returns the max\n */\nmax(a);\n", "max", 1, code_class::comment},
        {"code after it", C, "/*\n * returns the max\n */\nmax(a);\n", "max", 2, code_class::code},
        {"a line comment", C, "x; // the max\nmax;\n", "max", 1, code_class::comment},
        {"the next line", C, "x; // the max\nmax;\n", "max", 2, code_class::code},
        {"a line comment spliced", C, "x; // a \\\nmax\nmax;\n", "max", 1, code_class::comment},
        {"and after the splice", C, "x; // a \\\nmax\nmax;\n", "max", 2, code_class::code},
        {"a comment across pieces", C, long_comment, "max", 1, code_class::comment},
        {"a string", C, "puts(\"max of\");\n", "max", 1, code_class::literal},
        {"an escaped quote", C, "puts(\"a \\\" max\");\n", "max", 1, code_class::literal},
        {"a string spliced", C, "s = \"a \\\nmax\"; max;\n", "max", 1, code_class::literal},
        {"after it", C, "s = \"a \\\nmax\"; max;\n", "max", 2, code_class::code},
        {"a character literal with a quote", C, "c = '\\''; max(c);\n", "max", 1, code_class::code},
        {"a double quote in a character literal", C, "c = '\"'; max(c);\n", "max", 1, code_class::code},
        {"a prefix", C, "w = L\"x\"; u8\"y\"; max;\n", "L", 1, code_class::literal},
        {"an unterminated quote ends with its line", C, "don't\nmax;\n", "max", 1, code_class::code},
        {"a member after '.'", C, "n = p.max;\n", "max", 1, code_class::member},
        {"a member after '->'", C, "n = p->max + 1;\n", "max", 1, code_class::member},
        {"a member after blanks", C, "n = p -> max;\n", "max", 1, code_class::member},
        {"a designated initializer", C, "struct s v = {.max = 1};\n", "max", 1, code_class::member},
        {"a decimal point is no member", C, "x = 1.max;\n", "max", 1, code_class::code},
        {"the tail of a longer identifier", C, "x = hmac_md5_max(1);\n", "max", 1, code_class::part_of_word},
        {"a minus then a compare", C, "x = a - b > max;\n", "max", 1, code_class::code},
        {"a division", C, "x = a / max;\n", "max", 1, code_class::code},
        {"a header-name", C, "#include <max.h>\nmax;\n", "max", 1, code_class::literal},
        {"a less-than elsewhere", C, "if (a <max) x;\n", "max", 1, code_class::code},
        {"#if 0", C, "#if 0\nmax(a);\n#endif\nmax(b);\n", "max", 1, code_class::unused},
        {"after its #endif", C, "#if 0\nmax(a);\n#endif\nmax(b);\n", "max", 2, code_class::code},
        {"#if 0 nested", C, "#if 0\n#ifdef X\n#endif\nmax(a);\n#else\nmax(b);\n#endif\n", "max", 1, code_class::unused},
        {"its #else", C, "#if 0\n#ifdef X\n#endif\nmax(a);\n#else\nmax(b);\n#endif\n", "max", 2, code_class::code},
        {"#error", C, "#error max is gone\nmax;\n", "max", 1, code_class::unused},
        {"a macro body is code", C, "#define M(a) max(a, 0)\n", "max", 1, code_class::code},
        {"a digit separator", C, "x = 1'000; max('a');\n", "max", 1, code_class::code},
        {"a raw string", CPP, "s = R\"(max \" of)\"; max;\n", "max", 1, code_class::literal},
        {"after a raw string", CPP, "s = R\"(max \" of)\"; max;\n", "max", 2, code_class::code},
        {"a raw string with a delimiter, over lines", CPP, "s = R\"x(a)\"\nmax)x\"; max;\n", "max", 1,
         code_class::literal},
        {"after it", CPP, "s = R\"x(a)\"\nmax)x\"; max;\n", "max", 2, code_class::code},
        {"no raw string in C", C, "s = R\"(a)\"; max;\n", "max", 1, code_class::code},
        {"a local", C, "long max = v[0];\n", "max", 1, code_class::declared},
        {"a pointer", C, "{ const char *max, *min; }\n", "max", 1, code_class::declared},
        {"a parameter", C, "size_t f(void *buf, size_t count)\n", "count", 1, code_class::declared},
        {"a prototype is a use", C, "long max(long a, long b);\n", "max", 1, code_class::code},
        {"a multiplication", C, "x = a * count;\n", "count", 1, code_class::code},
        {"a call after return", C, "return max(a, b);\n", "max", 1, code_class::code},
        {"words of prose", C, "calls g and f\n", "g", 1, code_class::code},
        {"a label", C, "out:\n  return 0;\n", "out", 1, code_class::declared},
        {"goto a label", C, "goto out;\n", "out", 1, code_class::declared},
        {"a ternary's branch", C, "x = a ? out : b;\n", "out", 1, code_class::code},
        {"a struct's tag", C, "struct count *p;\n", "count", 1, code_class::declared},
        {"a macro defined", C, "#define count 5\n", "count", 1, code_class::declared},
        {"a macro's body", C, "#define total count\n", "count", 1, code_class::code},
    };
    for (const lexer_case& c : cases) EXPECT_EQ(class_of(c.language, c.text, c.word, c.nth), c.expected) << c.label;
}

// Code is passed over eight bytes at a time up to the bytes that may begin
// a comment, a literal or a directive: each of them, at every place of a
// word of eight and in the bytes after the last whole word, still does.
TEST(ExplainLexer, EveryStopAtEveryPlace) {
    struct stop_case {
        const char* opening;
        const char* closing;
        code_class inside;
    };
    const std::vector<stop_case> stops = {{"/* ", " */", code_class::comment},
                                          {"// ", "\n", code_class::comment},
                                          {"\"", "\"", code_class::literal},
                                          {"'", "'", code_class::literal}};
    for (const stop_case& stop : stops) {
        for (std::size_t before = 0; before < 20; ++before) {
            std::string text = std::string(before, 'a') + " " + stop.opening + "max" + stop.closing + " max(1);\n";
            EXPECT_EQ(class_of(text_language::c, text, "max", 1), stop.inside) << text;
            EXPECT_EQ(class_of(text_language::c, text, "max", 2), code_class::code) << text;
        }
    }
    for (std::size_t blanks = 0; blanks < 20; ++blanks)
        EXPECT_EQ(class_of(text_language::c, std::string(blanks, ' ') + "#error max\nmax;\n", "max"),
                  code_class::unused)
            << blanks;
}

// Bytes of C's punctuation in any order, in pieces of any size up to a
// piece's: every byte gets a class, and every word's class is found
// within the piece (a sanitizer build sees any read past it).
TEST(ExplainLexer, AnyBytesAreLexed) {
    const std::string alphabet = "ab_R0/*\"'\\.->#:;=,()[]{} \t\r\n\x80";
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>(state >> 33);
    };
    for (auto language : {text_language::c, text_language::cpp}) {
        code_lexer lexer{};
        start_code_lexer(lexer, language);
        for (int piece = 0; piece < 400; ++piece) {
            std::string text(next() % (PIECE_MAX_SIZE + 1), ' ');
            for (char& byte : text) byte = alphabet[next() % alphabet.size()];
            code_classes classes{};
            lex_piece(lexer, text.data(), text.size(), classes);
            for (std::size_t at = 0; at < text.size(); ++at)
                for (std::size_t length = 1; length <= 8 && at + length <= text.size(); ++length)
                    EXPECT_LE(static_cast<int>(word_class(classes, text.data(), text.size(), at, length)),
                              static_cast<int>(code_class::part_of_word));
        }
    }
}

// The trailing lexer, asked about some pieces only, gives each the classes
// that lexing every piece in turn gives it: in code it passes over the
// pieces before the next stop or zero byte at once, and pieces before the
// ones the reading holds it reads again from the file. Random texts of C's
// punctuation, long lines, zero bytes, splices and directives.
TEST(ExplainLexer, TheTrailingLexerLexesAsEveryPieceInTurn) {
    // Each a word, or bytes that may change the lexer; a line of blanks
    // cut before a directive's '#', and a line with a zero byte before one.
    const std::vector<std::string> tokens = {"a",
                                             "max",
                                             " ",
                                             "\n",
                                             "\n",
                                             "/*",
                                             "*/",
                                             "//",
                                             "\"",
                                             "'",
                                             "\\",
                                             "#",
                                             "#if 0\n",
                                             "#endif\n",
                                             "\r",
                                             std::string(1, '\0'),
                                             "R\"x(",
                                             ")x\"",
                                             std::string(300, 'w'),
                                             "x = f(a, b);\n",
                                             "\n" + std::string(PIECE_MAX_SIZE, ' ') + "#if 0\n",
                                             std::string("\nz\0z\n#if 0\n", 11)};
    std::uint64_t state = 2027;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>(state >> 33);
    };
    for (int round = 0; round < 40; ++round) {
        std::string text;
        while (text.size() < 20000) text += tokens[next() % tokens.size()];
        scratch_dir dir;
        const std::string path = dir.file("input.cpp");
        write_file(path, text);
        const piece_span whole{text.data(), text.size()};
        // Every piece lexed in turn: where each begins, and its classes.
        std::vector<line_piece> pieces;
        std::vector<std::size_t> starts;
        std::vector<code_classes> expected;
        code_lexer every{};
        start_code_lexer(every, text_language::cpp);
        zero_byte_finder zeros;
        for (std::size_t at = 0; at < text.size(); at += pieces.back().size) {
            pieces.push_back(piece_at_in_order(whole, at, zeros));
            starts.push_back(at);
            expected.emplace_back();
            lex_piece(every, pieces.back().bytes, pieces.back().text_size, expected.back());
        }
        // The reading holds the text from `held` on; it asks about one
        // piece in `gap`, in order.
        std::size_t held = starts[starts.size() / 2];
        std::size_t gap = 1 + next() % 40;
        const file_access files;
        const explained_file file{path.c_str(), NO_FILE, nullptr, &files};
        auto lexer = std::make_unique<trailing_lexer>();
        start_trailing_lexer(*lexer, text_language::cpp, file);
        for (std::size_t i = next() % gap; i < pieces.size(); i += 1 + next() % gap) {
            if (starts[i] < held) continue;
            const piece_span window{text.data() + held, text.size() - held};
            code_classes classes{};
            ASSERT_TRUE(lex_piece_at(*lexer, window, held, pieces[i], classes));
            for (std::size_t at = 0; at < pieces[i].text_size; ++at)
                ASSERT_EQ(classes.at[at], expected[i].at[at])
                    << "round " << round << ", piece " << i << ", byte " << at;
        }
        end_trailing_lexer(*lexer);
    }
}

// Catching up over a line of zero bytes, the search for the next stop ends
// at each piece's zero byte. Searching on to the end of what the reading
// holds, for every piece, read the text once a piece: a C input of 200 MB
// of zeros took a minute, against a second before the lexer trailed.
TEST(ExplainLexer, CatchingUpOverZeroBytesSearchesEachByteOnce) {
    constexpr std::size_t ZERO_PIECES = 4000;
    std::string text(ZERO_PIECES * PIECE_MAX_SIZE, '\0');
    text += "\nx = max(a, b);\n";
    const piece_span whole{text.data(), text.size()};
    zero_byte_finder zeros;
    line_piece last{};
    for (std::size_t at = 0; at < text.size(); at += last.size) last = piece_at_in_order(whole, at, zeros);
    const file_access files;
    const explained_file file{"unread.c", NO_FILE, nullptr, &files};
    auto lexer = std::make_unique<trailing_lexer>();
    start_trailing_lexer(*lexer, text_language::c, file);
    code_classes classes{};
    ASSERT_TRUE(lex_piece_at(*lexer, whole, 0, last, classes));
    EXPECT_EQ(classes.at[4], code_class::code);
    EXPECT_LE(lexer->bytes_searched, text.size());
    end_trailing_lexer(*lexer);
}

TEST(ExplainLexer, TheLanguageOfAName) {
    struct name_case {
        const char* name;
        text_language language;
    };
    const std::vector<name_case> cases = {
        {"prog.c", text_language::c},        {"dir.x/prog.h", text_language::c}, {"prog.i", text_language::c},
        {"prog.c.in", text_language::c},     {"prog.cc", text_language::cpp},    {"prog.cpp", text_language::cpp},
        {"prog.c++", text_language::cpp},    {"prog.C", text_language::cpp},     {"prog.H", text_language::cpp},
        {"prog.hpp.in", text_language::cpp}, {"prog.tcc", text_language::cpp},   {"prog.in", text_language::text},
        {"prog.txt", text_language::text},   {"prog", text_language::text},      {".c", text_language::text},
        {"dir.c/prog", text_language::text}, {"prog.cs", text_language::text},
    };
    for (const name_case& c : cases) EXPECT_EQ(language_of_name(c.name), c.language) << c.name;
    EXPECT_EQ(chosen_language(language_choice::c, "prog.txt"), text_language::c);
    EXPECT_EQ(chosen_language(language_choice::text, "prog.c"), text_language::text);
    EXPECT_EQ(chosen_language(language_choice::by_name, "prog.cpp"), text_language::cpp);
}

TEST(ExplainLexer, KeywordsOfEachLanguage) {
    EXPECT_TRUE(is_language_keyword(text_language::c, "int"));
    EXPECT_TRUE(is_language_keyword(text_language::c, "_Bool"));
    EXPECT_TRUE(is_language_keyword(text_language::c, "typeof"));
    EXPECT_FALSE(is_language_keyword(text_language::c, "class"));
    EXPECT_TRUE(is_language_keyword(text_language::cpp, "class"));
    EXPECT_FALSE(is_language_keyword(text_language::cpp, "final"));
    EXPECT_FALSE(is_language_keyword(text_language::cpp, "import"));
    EXPECT_FALSE(is_language_keyword(text_language::text, "int"));
}

}  // namespace
