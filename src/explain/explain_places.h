// Where byte N of a file is, as line and column (the column counting the
// bytes of the line, both from 1), for every reading of murv-explain: one
// that goes through the file's pieces, one that goes through a text as a
// run of bytes, 64 at a time by the masks of their newlines
// (scan/word_bytes.h), and a reading of one chunk of the file that counts
// its places from the chunk's start. How many display columns the bytes
// of a line fill is explain_columns.h's.
#pragma once

#include <cstdint>

#include "common/pieces.h"
#include "explain/explain_report.h"

// Where the piece being looked at begins.
struct piece_place {
    std::uint64_t line;    // from 1
    std::uint64_t offset;  // bytes of the line before the piece
};

inline piece_place first_piece_place() { return piece_place{1, 0}; }

// The place of byte `at` of the piece.
inline text_place place_of(piece_place piece, std::uint64_t at) {
    return text_place{piece.line, piece.offset + at + 1};
}

// Whether the piece ends its line with a newline.
inline bool ends_line(const line_piece& piece) { return piece.size > 0 && piece.bytes[piece.size - 1] == '\n'; }

// Whether the piece is part of a longer line that goes on in the next piece.
inline bool line_goes_on(const line_piece& piece) { return piece.size == PIECE_MAX_SIZE && !ends_line(piece); }

// Moves on past the piece.
inline void pass_piece(piece_place& place, const line_piece& piece) {
    if (ends_line(piece)) {
        ++place.line;
        place.offset = 0;
    } else {
        place.offset += piece.size;
    }
}

// The place in the file of a place kept relative to a chunk that begins at
// `chunk_start`: a text_place or a piece_place, whose column or offset on
// the chunk's first line (line 0) counts on from the chunk's start.
template <typename place_type = text_place>
place_type place_in_file(piece_place chunk_start, place_type in_chunk) {
    auto [line, column] = in_chunk;
    if (line == 0) return place_type{chunk_start.line, chunk_start.offset + column};
    return place_type{chunk_start.line + line, column};
}

// A text read as a run of bytes: the line that the bytes being read are on
// and the offset in the text where it begins.
struct text_lines {
    std::uint64_t line;
    std::uint64_t line_start;
};

// The place of the byte at `offset` of the text, on the current line.
inline text_place place_at(const text_lines& lines, std::uint64_t offset) {
    return text_place{lines.line, offset - lines.line_start + 1};
}

// Moves on past a newline, the next line beginning at `next_offset`.
inline void pass_newline(text_lines& lines, std::uint64_t next_offset) {
    ++lines.line;
    lines.line_start = next_offset;
}

// A block of 64 bytes at `offset` of the text, whose newlines are the bits
// set in `newlines` (bit i for byte i).
constexpr unsigned LINE_BLOCK_BITS = 64;
struct line_block {
    text_lines lines;  // at the block's first byte
    std::uint64_t offset;
    std::uint64_t newlines;
};

// The bits set, one at a time: a block holds few newlines, and the
// processor's own count is not in every x86-64 one.
inline std::uint64_t bits_in(std::uint64_t set) {
    std::uint64_t count = 0;
    for (; set != 0; set &= set - 1) ++count;
    return count;
}

// The place of byte `bit` of the block.
inline text_place place_in_block(const line_block& block, unsigned bit) {
    std::uint64_t before = block.newlines & ((std::uint64_t{1} << bit) - 1);
    if (before == 0) return place_at(block.lines, block.offset + bit);
    auto last = static_cast<unsigned>(LINE_BLOCK_BITS - 1 - static_cast<unsigned>(__builtin_clzll(before)));
    return text_place{block.lines.line + bits_in(before), bit - last};
}

// Moves `lines` on past the block.
inline void pass_block(text_lines& lines, const line_block& block) {
    if (block.newlines == 0) return;
    auto last = static_cast<unsigned>(LINE_BLOCK_BITS - 1 - static_cast<unsigned>(__builtin_clzll(block.newlines)));
    lines.line += bits_in(block.newlines);
    lines.line_start = block.offset + last + 1;
}

// How far the text of a piece with a zero byte is lost: to the end of its
// line, to the end of the piece when the line goes on (at `column` of the
// line, its last byte), or to the end of the file.
enum class lost_text_kind : std::uint8_t { line_end, piece_end, file_end };
struct lost_text_end {
    lost_text_kind kind;
    std::uint64_t column;
};
lost_text_end lost_text_end_of(const line_piece& piece, piece_place place);

// "the end of the line (its newline included)", or the end of the piece when
// the line goes on, or "the end of the file".
void add_lost_text_end(report_state& report, lost_text_end end);
inline void add_lost_text_end(report_state& report, const line_piece& piece, piece_place place) {
    add_lost_text_end(report, lost_text_end_of(piece, place));
}
