// murv-lsp's rules that need no client: the framing of messages cut at
// every byte, places between murv's lines and the editor's, and which
// library goes with which text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/lsp_explain.h"
#include "lsp/lsp_framing.h"
#include "lsp/lsp_pairing.h"
#include "lsp/lsp_text.h"

namespace {

struct frame_case {
    const char* label;
    std::string bytes;
    std::vector<std::string> bodies;  // "!" for a bad header
};

std::vector<std::string> frames_of(const std::string& bytes, std::size_t cut) {
    message_reader reader;
    std::vector<std::string> found;
    for (std::size_t at = 0; at < bytes.size(); at += cut) {
        feed_bytes(reader, bytes.data() + at, std::min(cut, bytes.size() - at));
        std::string body;
        frame_status status;
        while ((status = next_message(reader, body)) != frame_status::incomplete)
            found.push_back(status == frame_status::bad_header ? "!" : body);
    }
    return found;
}

TEST(LspFraming, BodiesComeWholeHoweverTheBytesAreCut) {
    const std::vector<frame_case> cases = {
        {"one message", "Content-Length: 2\r\n\r\n{}", {"{}"}},
        {"two in a row", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"{}", "[1]"}},
        {"a content type, the name in any case", "content-type: x\r\nCONTENT-LENGTH:4\r\n\r\nnull", {"null"}},
        {"an empty body", "Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\n1", {"", "1"}},
        {"a body holding a header's bytes", "Content-Length: 8\r\n\r\n\r\n\r\n\r\n\r\n", {"\r\n\r\n\r\n\r\n"}},
        {"no length, then a good one", "Content-Type: x\r\n\r\nContent-Length: 1\r\n\r\n1", {"!", "1"}},
        {"a length that is no number", "Content-Length: -1\r\n\r\nContent-Length: 1\r\n\r\n2", {"!", "2"}},
        {"two lengths", "Content-Length: 1\r\nContent-Length: 1\r\n\r\nContent-Length: 1\r\n\r\n3", {"!", "3"}},
        {"a line without a colon", "Content-Length: 1\r\nnonsense\r\n\r\nContent-Length: 1\r\n\r\n4", {"!", "4"}},
        {"a length past the bound", "Content-Length: 99999999999\r\n\r\nContent-Length: 1\r\n\r\n5", {"!", "5"}},
        {"a body not yet whole", "Content-Length: 10\r\n\r\nabc", {}},
    };
    for (const frame_case& c : cases)
        for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{1000}})
            EXPECT_EQ(frames_of(c.bytes, cut), c.bodies) << c.label << ", cut every " << cut;
}

TEST(LspFraming, AHeaderThatNeverEndsIsDroppedAndTheReaderGoesOn) {
    std::string endless(MAX_HEADER_BYTES + 1, 'x');
    EXPECT_EQ(frames_of(endless + "\r\n\r\nContent-Length: 1\r\n\r\n6", 4096), (std::vector<std::string>{"!", "6"}));
}

TEST(LspFraming, WhatIsWrittenIsReadBack) {
    std::string body = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"\xc3\xa9\"}";
    EXPECT_EQ(frames_of(framed(body) + framed(""), 7), (std::vector<std::string>{body, ""}));
}

struct place_case {
    const char* label;
    std::string text;
    std::uint64_t murv_line, murv_column;  // the place in murv's terms
    editor_position utf8, utf16;           // and in the editor's
};

TEST(LspText, MurvPlacesAndEditorPositionsConvertBothWays) {
    const std::vector<place_case> cases = {
        {"plain", "ab\ncd\n", 2, 2, {1, 1}, {1, 1}},
        {"a two-byte character before", "\xc3\xa9x\n", 1, 3, {0, 2}, {0, 1}},
        {"a four-byte character before", "\xf0\x9d\x84\x9ex\n", 1, 5, {0, 4}, {0, 2}},
        {"a lone carriage return ends the editor's line only", "a\rbc\n", 1, 4, {1, 1}, {1, 1}},
        {"CR LF is one break to both", "a\r\nbc\n", 2, 2, {1, 1}, {1, 1}},
        {"a stray continuation byte is a unit of its own", "\x80x\n", 1, 2, {0, 1}, {0, 1}},
        {"a lead byte without its continuation", "\xe2x\n", 1, 2, {0, 1}, {0, 1}},
        // Well-formed in shape, yet no character: each byte is a unit.
        {"an encoded surrogate", "\xed\xa0\x80x\n", 1, 4, {0, 3}, {0, 3}},
        {"an overlong form", "\xe0\x80\xafx\n", 1, 4, {0, 3}, {0, 3}},
        {"a sequence past U+10FFFF", "\xf4\x90\x80\x80x\n", 1, 5, {0, 4}, {0, 4}},
        {"the whole line", "ab\ncd", 2, 0, {1, 0}, {1, 0}},
    };
    for (const place_case& c : cases) {
        editor_lines lines = editor_lines_of(c.text);
        std::size_t offset = offset_of_murv_place(c.text, lines, c.murv_line, c.murv_column);
        for (auto [unit, expected] :
             {std::pair{position_unit::utf8, c.utf8}, std::pair{position_unit::utf16, c.utf16}}) {
            editor_position position = position_of_offset(c.text, lines, offset, unit);
            EXPECT_EQ(position.line, expected.line) << c.label;
            EXPECT_EQ(position.character, expected.character) << c.label;
            EXPECT_EQ(offset_of_position(c.text, lines, expected, unit), offset) << c.label;
        }
    }
}

TEST(LspText, PositionsPastALineOrTheTextAreClamped) {
    std::string text = "ab\r\ncd";
    editor_lines lines = editor_lines_of(text);
    EXPECT_EQ(offset_of_position(text, lines, {0, 99}, position_unit::utf16), 2u);
    EXPECT_EQ(offset_of_position(text, lines, {9, 0}, position_unit::utf8), text.size());
    EXPECT_EQ(offset_of_murv_place(text, lines, 7, 3), text.size());
    // Inside a surrogate pair: at the character's start.
    std::string wide = "\xf0\x9d\x84\x9e!";
    EXPECT_EQ(offset_of_position(wide, editor_lines_of(wide), {0, 1}, position_unit::utf16), 0u);
}

struct change_case {
    const char* label;
    std::string text;
    editor_range range;
    std::string replacement;
    std::string utf8, utf16;  // the text after the change, positions in each unit
};

TEST(LspText, TheEditorsChangesApplyToItsRangesInTheAgreedUnit) {
    const std::vector<change_case> cases = {
        {"within a line", "abc\ndef\n", {{1, 1}, {1, 2}}, "X", "abc\ndXf\n", "abc\ndXf\n"},
        // "é" is two bytes and one UTF-16 unit: character 2 is past it in
        // bytes, and past the next letter in units.
        {"after a two-byte character", "\xc3\xa9xy", {{0, 2}, {0, 3}}, "_", "\xc3\xa9_y", "\xc3\xa9x_"},
        // A four-byte character is two UTF-16 units, a surrogate pair; its
        // second byte is inside it.
        {"after a surrogate pair",
         "\xf0\x9d\x84\x9exy",
         {{0, 2}, {0, 3}},
         "_",
         "_\xf0\x9d\x84\x9exy",
         "\xf0\x9d\x84\x9e_y"},
        {"the pair itself", "a\xf0\x9d\x84\x9eq", {{0, 1}, {0, 3}}, "", "a\xf0\x9d\x84\x9eq", "aq"},
        {"inside the pair: at its start",
         "\xf0\x9d\x84\x9eq",
         {{0, 1}, {0, 1}},
         "_",
         "_\xf0\x9d\x84\x9eq",
         "_\xf0\x9d\x84\x9eq"},
        {"CR LF ends a line", "ab\r\ncd\r\n", {{1, 0}, {1, 1}}, "X", "ab\r\nXd\r\n", "ab\r\nXd\r\n"},
        {"a column past the line stops before its CR LF", "ab\r\ncd", {{0, 9}, {0, 9}}, "!", "ab!\r\ncd", "ab!\r\ncd"},
        {"removing a CR LF joins the lines", "ab\r\ncd", {{0, 2}, {1, 0}}, "", "abcd", "abcd"},
        {"a lone CR ends the editor's line", "a\rbc\nd", {{1, 1}, {2, 1}}, "-", "a\rb-", "a\rb-"},
        {"a CR at the very end opens an empty last line", "a\r", {{1, 0}, {1, 0}}, "z", "a\rz", "a\rz"},
        {"across lines", "one\ntwo\nthree\n", {{0, 1}, {2, 2}}, "X\nY", "oX\nYree\n", "oX\nYree\n"},
        {"at the end of the text", "ab\ncd", {{1, 2}, {1, 2}}, "\nef", "ab\ncd\nef", "ab\ncd\nef"},
        {"after the last break", "ab\n", {{1, 0}, {1, 0}}, "c", "ab\nc", "ab\nc"},
        {"past the last line: at the end", "ab\n", {{7, 3}, {9, 0}}, "c", "ab\nc", "ab\nc"},
        {"to past the last line: to the end", "ab\ncd", {{0, 1}, {5, 0}}, "", "a", "a"},
        {"an end before the start: an insertion", "abc", {{0, 2}, {0, 1}}, "_", "ab_c", "ab_c"},
        {"into an empty text", "", {{0, 0}, {0, 0}}, "new", "new", "new"},
    };
    for (const change_case& c : cases)
        for (auto [unit, expected] :
             {std::pair{position_unit::utf8, c.utf8}, std::pair{position_unit::utf16, c.utf16}}) {
            std::string text = c.text;
            apply_editor_change(text, c.range, c.replacement, unit);
            EXPECT_EQ(text, expected) << c.label << (unit == position_unit::utf8 ? " (utf-8)" : " (utf-16)");
        }
}

TEST(LspText, OnlyValidUtf8IsTakenForAFilesBytes) {
    EXPECT_TRUE(is_valid_utf8("plain \xc3\xa9 \xf0\x9d\x84\x9e"));
    EXPECT_FALSE(is_valid_utf8("latin-1 \xe9"));
    EXPECT_FALSE(is_valid_utf8("cut \xf0\x9d\x84"));
    EXPECT_FALSE(is_valid_utf8("overlong \xc0\xaf"));
    EXPECT_FALSE(is_valid_utf8("overlong \xe0\x80\xaf"));
    EXPECT_FALSE(is_valid_utf8("surrogate \xed\xa0\x80"));
    EXPECT_FALSE(is_valid_utf8("past U+10FFFF \xf4\x90\x80\x80"));
}

TEST(LspPairing, TheDatabaseIsReadAndCheckedEntryByEntry) {
    std::vector<merge_pair> pairs;
    std::string error;
    ASSERT_TRUE(parse_pairs_database(
        R"([{"directory": "/b", "library": "/s/l.murv", "input": "/s/a.c", "output": "/b/a.c", "flags": ["-Werror"]},
            {"library": "/s/words", "input": "/s/b.c"}])",
        pairs, error));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].flags, std::vector<std::string>{"-Werror"});
    EXPECT_EQ(pairs[1].library, "/s/words");
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"no JSON", "[{"},
        {"no array", "{}"},
        {"no input", R"([{"library": "/l"}])"},
        {"a library that is no string", R"([{"library": 1, "input": "/a"}])"},
        {"flags that are no strings", R"([{"library": "/l", "input": "/a", "flags": [1]}])"},
    };
    for (const auto& [label, text] : refused) EXPECT_FALSE(parse_pairs_database(text, pairs, error)) << label;
}

TEST(LspPairing, WhatIsALibraryAndWhichTextsGoWithIt) {
    pairs_database database{"/b/murv_pairs.json",
                            {{"/b", "/s/words", "/s/a.c", "/b/a.c", {}}, {"/b", "/s/words", "/s/b.c", "/b/b.c", {}}}};
    EXPECT_TRUE(is_library({"/s/words", "plaintext"}, database));     // named by the database
    EXPECT_TRUE(is_library({"/elsewhere/x.txt", "murv"}, database));  // opened as murv
    EXPECT_TRUE(is_library({"/elsewhere/x.murv", "plaintext"}, database));
    EXPECT_FALSE(is_library({"/s/a.c", "c"}, database));
    // A C text that a client labels murv (eglot 1.9 labels every document
    // of a server with its first mode's id) stays a text.
    EXPECT_FALSE(is_library({"/s/a.c", "murv"}, database));
    EXPECT_EQ(pairs_of_library(database, "/s/words").size(), 2u);
    EXPECT_EQ(pairs_of_text(database, "/s/b.c").front()->output, "/b/b.c");
    EXPECT_TRUE(pairs_of_text(database, "/s/c.c").empty());
    EXPECT_TRUE(is_c_family_text({"/s/x", "cpp"}));
    EXPECT_FALSE(is_c_family_text({"/s/x", "python"}));
    // One library in the workspace, however often it is seen, pairs; two do not.
    EXPECT_EQ(lone_library({"/w/l.murv", "/w/l.murv"}), "/w/l.murv");
    EXPECT_EQ(lone_library({"/w/l.murv", "/w/m.murv"}), "");
    EXPECT_EQ(lone_library({}), "");
}

TEST(LspPairing, TheDatabaseIsLookedForUpwardsAndInEachBuildFolder) {
    EXPECT_EQ(pairs_database_candidates("/p/src/a.c"),
              (std::vector<std::string>{"/p/src/murv_pairs.json", "/p/src/build/murv_pairs.json", "/p/murv_pairs.json",
                                        "/p/build/murv_pairs.json", "/murv_pairs.json", "/build/murv_pairs.json"}));
}

TEST(LspPairing, APairsFlagsSetTheWarningsAndTheLanguage) {
    auto index = [](const char* name) {
        warning_kind kind{};
        EXPECT_TRUE(find_warning_kind(name, kind)) << name;
        return static_cast<std::size_t>(kind);
    };
    explain_settings plain = settings_of_flags({});
    EXPECT_EQ(plain.language, language_choice::by_name);
    EXPECT_TRUE(plain.switches.enabled[index("duplicate-name")]);
    EXPECT_FALSE(plain.switches.fatal[index("duplicate-name")]);
    explain_settings strict = settings_of_flags({"-x", "c++", "-Werror=duplicate-name", "-Wno-indented-header"});
    EXPECT_EQ(strict.language, language_choice::cpp);
    EXPECT_TRUE(strict.switches.fatal[index("duplicate-name")]);
    EXPECT_FALSE(strict.switches.fatal[index("long-name")]);
    EXPECT_FALSE(strict.switches.enabled[index("indented-header")]);
    EXPECT_EQ(settings_of_flags({"-xc", "-Werror"}).language, language_choice::c);
    EXPECT_TRUE(settings_of_flags({"-Werror"}).switches.fatal[index("long-name")]);
    EXPECT_EQ(settings_of_flags({"-x", "none"}).language, language_choice::by_name);
    // As murv-explain's command line reads them: a kind's own switch beats
    // its set's whatever their order, and every negative form counts.
    EXPECT_FALSE(settings_of_flags({"-Wno-indented-header", "-Wextra"}).switches.enabled[index("indented-header")]);
    EXPECT_TRUE(settings_of_flags({"-W"}).switches.enabled[index("near-name")]);
    EXPECT_FALSE(settings_of_flags({"-Wno-all"}).switches.enabled[index("duplicate-name")]);
    EXPECT_FALSE(settings_of_flags({"-w"}).switches.enabled[index("duplicate-name")]);
    EXPECT_FALSE(settings_of_flags({"-Werror", "-Wno-error=long-name"}).switches.fatal[index("long-name")]);
}

}  // namespace
