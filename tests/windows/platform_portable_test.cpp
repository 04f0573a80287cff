// The platform layer's portable pieces, which the Windows build runs on:
// the translation of text streams, and the byte searches that stand in for
// glibc's memrchr and memmem (checked against glibc's own here).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/platform_portable.h"

namespace {

// A literal's bytes, zero bytes included.
template <std::size_t size>
std::string bytes_of(const char (&literal)[size]) {
    return std::string(literal, size - 1);
}

// What a whole file's bytes give as text when read through the translation
// in reads of at most `chunk` bytes, as a reader would call it.
std::string read_translated(const std::string& file, std::size_t chunk) {
    std::string text;
    std::vector<char> buffer(chunk);
    for (std::size_t at = 0; at < file.size();) {
        std::size_t got = std::min(chunk, file.size() - at);
        std::memcpy(buffer.data(), file.data() + at, got);
        at += got;
        read_translation translated = translate_read_bytes(buffer.data(), got);
        text.append(buffer.data(), translated.size);
        if (translated.text_ended) break;
    }
    return text;
}

// The bytes that text written through the translation puts in the file,
// translated into a buffer of `capacity` bytes at a time.
std::string write_translated(const std::string& text, std::size_t capacity) {
    std::string file;
    std::vector<char> buffer(capacity);
    for (std::size_t taken = 0; taken < text.size();) {
        write_translation part =
            translate_write_bytes(text.data() + taken, text.size() - taken, buffer.data(), capacity);
        EXPECT_GT(part.taken, 0U);
        if (part.taken == 0) break;
        file.append(buffer.data(), part.written);
        taken += part.taken;
    }
    return file;
}

// The translation done the plain way, one byte at a time.
std::string read_translated_bytewise(const std::string& file) {
    std::string text;
    for (char c : file) {
        if (c == '\x1a') break;
        if (c != '\r') text += c;
    }
    return text;
}

// A draw below `bound`, a size_t wherever size_t is narrower than the draw.
std::size_t below(std::mt19937_64& random, std::size_t bound) { return static_cast<std::size_t>(random() % bound); }

std::string random_text(std::mt19937_64& random, const std::string& alphabet, std::size_t longest) {
    std::string text(below(random, longest + 1), ' ');
    for (char& c : text) c = alphabet[below(random, alphabet.size())];
    return text;
}

TEST(TextTranslation, ReadingDropsEveryCarriageReturnAndEndsAtCtrlZ) {
    struct read_case {
        const char* label;
        std::string file;
        std::string text;
    };
    const std::vector<read_case> cases = {
        {"no carriage return", "a b\nc\n", "a b\nc\n"},
        {"CR LF line ends", "%sqr\r\nsqr x\r\n", "%sqr\nsqr x\n"},
        {"a lone CR inside a line", "ma\rx(a)\n", "max(a)\n"},
        {"CR at the start and at the end", "\rabc\r", "abc"},
        {"a run of CRs", "a\r\r\r\nb", "a\nb"},
        {"only CRs", "\r\r\r", ""},
        {"CR CR LF", "x\r\r\n", "x\n"},
        {"Ctrl-Z ends the text", "one\n\x1atwo\n", "one\n"},
        {"Ctrl-Z inside a line", "one\x1a\r\ntwo", "one"},
        {"Ctrl-Z first",
         "\x1a"
         "abc",
         ""},
        {"only the first Ctrl-Z counts",
         "a\x1a"
         "b\x1a"
         "c",
         "a"},
        {"CRs before Ctrl-Z", "a\r\nb\r\x1a\r\n", "a\nb"},
        {"zero bytes stay", bytes_of("a\0\r\nb"), bytes_of("a\0\nb")},
        {"bytes 0x80 to 0xFF stay", "\xe9\r\xff\n", "\xe9\xff\n"},
        {"empty file", "", ""},
    };
    for (const read_case& c : cases)
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}})
            EXPECT_EQ(read_translated(c.file, chunk), c.text) << c.label << ", reads of " << chunk;
}

TEST(TextTranslation, ReadingReportsWhereTheTextEnded) {
    char bytes[] =
        "ab\r\x1a"
        "cd";
    read_translation translated = translate_read_bytes(bytes, 6);
    EXPECT_EQ(translated.size, 2U);
    EXPECT_TRUE(translated.text_ended);
    char plain[] = "a\rb";
    translated = translate_read_bytes(plain, 3);
    EXPECT_EQ(std::string(plain, translated.size), "ab");
    EXPECT_FALSE(translated.text_ended);
}

TEST(TextTranslation, WritingPutsACarriageReturnBeforeEveryNewline) {
    struct write_case {
        const char* label;
        std::string text;
        std::string file;
    };
    const std::vector<write_case> cases = {
        {"no newline", "abc", "abc"},
        {"lines", "a\nbc\n", "a\r\nbc\r\n"},
        {"empty lines", "\n\n", "\r\n\r\n"},
        {"a CR already there gets another", "a\r\n", "a\r\r\n"},
        {"a lone CR stays", "a\rb", "a\rb"},
        {"zero bytes and Ctrl-Z stay", bytes_of("\0\x1a\n"), bytes_of("\0\x1a\r\n")},
        {"empty", "", ""},
    };
    for (const write_case& c : cases)
        for (std::size_t capacity : {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{4096}})
            EXPECT_EQ(write_translated(c.text, capacity), c.file) << c.label << ", " << capacity << " bytes at a time";
}

TEST(TextTranslation, WritingNeverSplitsANewlineFromItsCarriageReturn) {
    char buffer[4];
    write_translation part = translate_write_bytes("abc\nd", 5, buffer, sizeof buffer);
    EXPECT_EQ(part.taken, 3U);
    EXPECT_EQ(std::string(buffer, part.written), "abc");
    part = translate_write_bytes("\n\n\n", 3, buffer, 3);
    EXPECT_EQ(part.taken, 1U);
    EXPECT_EQ(std::string(buffer, part.written), "\r\n");
}

TEST(TextTranslation, TextWrittenReadsBackTheSame) {
    // What a phase writes, a later phase reads as the same text: only a
    // carriage return of the text itself would be lost.
    std::mt19937_64 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string text = random_text(random, bytes_of("a \n%\0\xff"), 600);
        EXPECT_EQ(read_translated(write_translated(text, 64), 37), text);
    }
}

TEST(TextTranslation, ReadingAgreesWithTheTranslationByteByByte) {
    // The searches go a word at a time: carriage returns and Ctrl-Z at every
    // offset within a word, in runs and alone, and reads that end anywhere.
    std::mt19937_64 random(11);
    const std::vector<std::string> alphabets = {bytes_of("a\r"), bytes_of("abcdefgh\r\n"),
                                                bytes_of("aaaaaaaaaaaaaaaa\r\x1a"), bytes_of("\r\n\0\xff\x1a\x8d\x9a")};
    for (const std::string& alphabet : alphabets) {
        for (int round = 0; round < 300; ++round) {
            std::string file = random_text(random, alphabet, 100);
            std::size_t chunk = 1 + below(random, 40);
            EXPECT_EQ(read_translated(file, chunk), read_translated_bytewise(file)) << "reads of " << chunk;
        }
    }
}

TEST(PortableByteSearch, FindByteAgreesWithMemchr) {
    const std::string bytes = bytes_of("a\nbb\n\nccc\0\n\xff\x7f\x80\x01\x81xyz");
    for (char byte : {'\n', 'a', 'c', 'z', '\0', '\xff', '\x7f', '\x80', '\x01', '\x81', 'q'}) {
        for (std::size_t from = 0; from <= bytes.size(); ++from) {
            for (std::size_t size = 0; from + size <= bytes.size(); ++size) {
                const void* expected = std::memchr(bytes.data() + from, byte, size);
                ASSERT_EQ(portable_find_byte(bytes.data() + from, byte, size), expected)
                    << static_cast<int>(byte) << " in [" << from << ", " << from + size << ")";
            }
        }
    }
}

TEST(PortableByteSearch, FindLastByteAgreesWithMemrchr) {
    const std::string bytes = bytes_of("a\nbb\n\nccc\0\n\xff\x7f\x80\x01\x81xyz");
    for (char byte : {'\n', 'a', 'c', 'z', '\0', '\xff', '\x7f', '\x80', '\x01', '\x81', 'q'}) {
        for (std::size_t from = 0; from <= bytes.size(); ++from) {
            for (std::size_t size = 0; from + size <= bytes.size(); ++size) {
                const void* expected = ::memrchr(bytes.data() + from, byte, size);
                ASSERT_EQ(portable_find_last_byte(bytes.data() + from, byte, size), expected)
                    << static_cast<int>(byte) << " in [" << from << ", " << from + size << ")";
            }
        }
    }
}

TEST(PortableByteSearch, FindBytesAgreesWithMemmem) {
    const std::string haystack = bytes_of("sqr(x) sqrt xsqr sq sqr\0sqr s\xffsqr\x80sq");
    const std::vector<std::string> patterns = {"sqr", "s",   "",           "sqrt", "sqr s", std::string("\0s", 2),
                                               "qr(", "zzz", "sqr(x) sqr", "t x",  "s sqr"};
    for (const std::string& pattern : patterns) {
        for (std::size_t from = 0; from <= haystack.size(); ++from) {
            for (std::size_t size = 0; from + size <= haystack.size(); ++size) {
                const void* expected = ::memmem(haystack.data() + from, size, pattern.data(), pattern.size());
                ASSERT_EQ(portable_find_bytes(haystack.data() + from, size, pattern.data(), pattern.size()), expected)
                    << "'" << pattern << "' in [" << from << ", " << from + size << ")";
            }
        }
    }
}

// The fallback for a system without randomness: each bit of the seed
// changes about half of the bytes, and the bytes end where asked.
TEST(SpreadSeed, EveryBitOfTheSeedReachesEveryWord) {
    unsigned char base[20] = {};
    spread_seed(12345, base, 19);
    EXPECT_EQ(base[19], 0);
    for (unsigned bit = 0; bit < 64; ++bit) {
        unsigned char flipped[19] = {};
        spread_seed(12345 ^ (std::uint64_t{1} << bit), flipped, sizeof flipped);
        for (std::size_t word = 0; word < 2; ++word) {
            int changed = 0;
            for (std::size_t i = 0; i < 8; ++i)
                changed += std::popcount(static_cast<unsigned>(base[8 * word + i] ^ flipped[8 * word + i]));
            EXPECT_GT(changed, 12) << bit << " " << word;
            EXPECT_LT(changed, 52) << bit << " " << word;
        }
    }
}

}  // namespace
