// Following the real lines of a file through its pieces.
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
