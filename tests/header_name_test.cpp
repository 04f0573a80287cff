// How names are read from header lines, including the cursor rule that
// counts from where each call began.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/library_format.h"

namespace {

line_piece piece_of(const std::string& bytes) {
    const void* zero = std::memchr(bytes.data(), '\0', bytes.size());
    std::size_t text = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()) : bytes.size();
    return line_piece{bytes.data(), bytes.size(), text};
}

std::vector<std::string> names_of(const std::string& header) {
    line_piece piece = piece_of(header);
    header_cursor cursor = start_header_names(piece);
    std::vector<std::string> names;
    header_name name;
    while (std::size_t length = next_header_name(cursor, name)) {
        EXPECT_LE(cursor.at, cursor.end);
        names.emplace_back(name.bytes, length);
        if (names.size() > 300) break;  // a cursor that stopped moving
    }
    return names;
}

struct header_case {
    const char* label;
    std::string line;
    std::vector<std::string> names;
};

std::string run_of(char c, std::size_t n) { return std::string(n, c); }

TEST(HeaderNames, LinesYieldTheirNames) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";  // 36 bytes
    const std::vector<header_case> cases = {
        {"one name", "%sqr\n", {"sqr"}},
        {"two names", "%sqr cube\n", {"sqr", "cube"}},
        {"last line without newline", "%sqr", {"sqr"}},
        {"two blanks between names", "%sqr  cube\n", {"sqr", "cube"}},
        {"two blanks before the first name", "%  sqr\n", {"sqr", "r"}},
        {"one blank before the first name", "% sqr\n", {"sqr"}},
        {"tab between names", "%min\tmax\n", {"min", "max"}},
        {"trailing blanks", "%min max   \n", {"min", "max"}},
        {"percent alone", "%\n", {}},
        {"percent alone at end of file", "%", {}},
        {"percent and blanks", "%   \t \n", {}},
        {"percent inside a name", "%a%b\n", {"a%b"}},
        {"punctuation and digits", "%v2.add! +\n", {"v2.add!", "+"}},
        {"bytes above 0x7f", "%caf\xc3\xa9 x\n", {"caf\xc3\xa9", "x"}},
        {"carriage return ends a name", "%sqr\r\n", {"sqr"}},
        {"zero byte ends the list", std::string("%sqr\0cube\n", 10), {"sqr"}},
        {"zero byte right after percent", std::string("%\0sqr\n", 6), {}},
        {"exactly 32 bytes", "%" + alphabet.substr(0, 32) + " x\n", {alphabet.substr(0, 32), "x"}},
        // A 36-byte run: its first 32 bytes, the 33rd is skipped, the rest
        // is read from the 34th on.
        {"run over 32 bytes", "%" + alphabet + "\n", {alphabet.substr(0, 32), alphabet.substr(33)}},
        {"run of 33 bytes", "%" + alphabet.substr(0, 33) + "\n", {alphabet.substr(0, 32)}},
        {"run of 70 bytes", "%" + run_of('x', 70) + "\n", {run_of('x', 32), run_of('x', 32), "xxxx"}},
    };
    for (const header_case& c : cases) {
        EXPECT_EQ(names_of(c.line), c.names) << c.label;
    }
}

TEST(HeaderNames, CursorStaysWhenNoNameIsLeft) {
    std::string line = "%sqr   \n";
    line_piece piece = piece_of(line);
    header_cursor cursor = start_header_names(piece);
    header_name name;
    ASSERT_EQ(next_header_name(cursor, name), 3u);
    std::size_t after_name = cursor.at;
    EXPECT_EQ(next_header_name(cursor, name), 0u);
    EXPECT_EQ(cursor.at, after_name);
}

TEST(HeaderNames, OnlyAPercentInTheFirstByteMakesAHeader) {
    EXPECT_TRUE(is_header_line(piece_of("%sqr\n")));
    EXPECT_TRUE(is_header_line(piece_of("%")));
    EXPECT_FALSE(is_header_line(piece_of(" %sqr\n")));
    EXPECT_FALSE(is_header_line(piece_of("sqr %\n")));
    EXPECT_FALSE(is_header_line(piece_of("\n")));
    EXPECT_FALSE(is_header_line(piece_of(std::string("\0%sqr\n", 6))));
}

}  // namespace
