// Cutting files into line pieces: at most 255 bytes, a newline ends a piece,
// a zero byte ends only the piece's text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/piece_reader.h"
#include "support.h"

namespace {

struct cut_piece {
    std::string bytes;
    std::size_t text_size;
    bool operator==(const cut_piece&) const = default;
};

std::ostream& operator<<(std::ostream& out, const cut_piece& piece) {
    return out << "{" << piece.bytes.size() << " bytes, text " << piece.text_size << "}";
}

piece_reader reader;

// The pieces of `content`, and whether the reading ended in a failure.
std::vector<cut_piece> pieces_of(file_id file, bool* failed = nullptr) {
    start_reading(reader, file);
    std::vector<cut_piece> pieces;
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(reader, piece)) == piece_status::piece) {
        pieces.push_back({std::string(piece.bytes, piece.size), piece.text_size});
    }
    close_input(file);
    if (failed) *failed = status == piece_status::failed;
    return pieces;
}

std::vector<cut_piece> pieces_of(const std::string& content) {
    return pieces_of(failing_read_stream(content, content.size() + 1));
}

TEST(LinePieces, LinesAreCutAt255Bytes) {
    std::string a255(255, 'a');
    std::string b45(44, 'b');
    struct piece_case {
        const char* label;
        std::string content;
        std::vector<cut_piece> pieces;
    };
    const std::vector<piece_case> cases = {
        {"empty file", "", {}},
        {"one line", "x = 1\n", {{"x = 1\n", 6}}},
        {"last line without newline", "a\nb", {{"a\n", 2}, {"b", 1}}},
        {"empty lines", "\n\n", {{"\n", 1}, {"\n", 1}}},
        {"line of 300 bytes", a255 + b45 + "\n", {{a255, 255}, {b45 + "\n", 45}}},
        {"line of exactly 255 bytes", a255 + "\nz\n", {{a255, 255}, {"\n", 1}, {"z\n", 2}}},
        {"line of 254 bytes and newline", a255.substr(1) + "\n", {{a255.substr(1) + "\n", 255}}},
        {"zero byte ends the text only", std::string("a\0b\nc\n", 6), {{std::string("a\0b\n", 4), 1}, {"c\n", 2}}},
        {"zero byte first", std::string("\0\n", 2), {{std::string("\0\n", 2), 0}}},
    };
    for (const piece_case& c : cases) {
        EXPECT_EQ(pieces_of(c.content), c.pieces) << c.label;
    }
}

TEST(LinePieces, PiecesRunAcrossTheReadBuffer) {
    // Lines of every length from 1 to 600 bytes, enough to cross the read
    // buffer many times at every offset.
    std::string content;
    std::vector<cut_piece> expected;
    while (content.size() <= 2 * READ_BUFFER_SIZE) {
        for (std::size_t length = 1; length <= 600; length += 7) {
            std::string line(length, static_cast<char>('a' + length % 26));
            content += line + "\n";
            std::string rest = line + "\n";
            while (rest.size() > PIECE_MAX_SIZE) {
                expected.push_back({rest.substr(0, PIECE_MAX_SIZE), PIECE_MAX_SIZE});
                rest.erase(0, PIECE_MAX_SIZE);
            }
            expected.push_back({rest, rest.size()});
        }
    }
    ASSERT_GT(content.size(), 2 * READ_BUFFER_SIZE);
    EXPECT_EQ(pieces_of(content), expected);
}

TEST(LinePieces, AReadFailureIsNotTheEndOfTheFile) {
    std::string content = "first\nsecond line\nthird\n";
    bool failed = false;
    // The failure strikes in the middle of the second line: the first line
    // is delivered, the piece being read is lost, and the reader says so.
    std::vector<cut_piece> pieces = pieces_of(failing_read_stream(content, 9), &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(pieces, (std::vector<cut_piece>{{"first\n", 6}}));
}

// The pieces of a stream read as spans, each span cut with piece_at and
// every piece's start checked against piece_start_at, and each piece as
// piece_at_in_order cuts it, finding zero bytes ahead, checked against it.
std::vector<cut_piece> pieces_by_span(file_id file, bool* failed) {
    start_reading(reader, file);
    std::vector<cut_piece> pieces;
    piece_span span{};
    piece_status status;
    while ((status = next_span(reader, span)) == piece_status::piece) {
        zero_byte_finder zeros;
        for (std::size_t start = 0; start < span.size;) {
            line_piece piece = piece_at(span, start);
            line_piece in_order = piece_at_in_order(span, start, zeros);
            EXPECT_EQ(in_order.size, piece.size);
            EXPECT_EQ(in_order.text_size, piece.text_size);
            EXPECT_EQ(piece_start_at(span, 0, start + piece.size - 1), start);
            EXPECT_EQ(piece_start_at(span, 0, start), start);
            pieces.push_back({std::string(piece.bytes, piece.size), piece.text_size});
            start += piece.size;
        }
    }
    close_input(file);
    *failed = status == piece_status::failed;
    return pieces;
}

TEST(LinePieces, SpansHoldTheSamePiecesAsSingleReads) {
    // Random files of short and long lines, zero bytes and a last line with
    // or without its newline, read whole and with a failure part-way.
    std::uint64_t seed = 7;
    // A draw below `bound`, a size_t wherever size_t is narrower than the draw.
    auto below = [&seed](std::size_t bound) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((seed >> 33) % bound);
    };
    for (int round = 0; round < 40; ++round) {
        std::string content;
        std::size_t target = below(3 * READ_BUFFER_SIZE);
        while (content.size() < target) {
            std::size_t length = below(4) == 0 ? below(1200) : below(80);
            for (std::size_t i = 0; i < length; ++i) content += below(50) == 0 ? '\0' : static_cast<char>('a' + i % 26);
            if (below(8) != 0) content += '\n';
        }
        for (std::size_t fail_at : {content.size() + 1, below(content.size() + 1)}) {
            bool failed_by_piece = false;
            bool failed_by_span = false;
            std::vector<cut_piece> expected = pieces_of(failing_read_stream(content, fail_at), &failed_by_piece);
            EXPECT_EQ(pieces_by_span(failing_read_stream(content, fail_at), &failed_by_span), expected) << round;
            EXPECT_EQ(failed_by_span, failed_by_piece) << round;
            // A read may deliver fewer bytes than asked for without the file
            // being at its end: the same pieces come, by either way.
            std::size_t chunk = 1 + below(700);
            bool failed_in_chunks = false;
            EXPECT_EQ(pieces_of(failing_read_stream(content, fail_at, chunk), &failed_in_chunks), expected) << round;
            EXPECT_EQ(failed_in_chunks, failed_by_piece) << round;
            EXPECT_EQ(pieces_by_span(failing_read_stream(content, fail_at, chunk), &failed_in_chunks), expected)
                << round;
            EXPECT_EQ(failed_in_chunks, failed_by_piece) << round;
        }
    }
}

}  // namespace
