/*
 * Works out how far a zero byte hides the text of its piece and puts that end into words for the
 * warnings.
 */
#include "explain/explain_places.h"

lost_text_end lost_text_end_of(const line_piece& piece, piece_place place) {
    if (ends_line(piece)) return lost_text_end{lost_text_kind::line_end, 0};
    // The column of the piece's last byte: a 255-byte piece at offset 255 ends at column 510.
    if (line_goes_on(piece)) return lost_text_end{lost_text_kind::piece_end, place.offset + piece.size};
    return lost_text_end{lost_text_kind::file_end, 0};
}

void add_lost_text_end(report_state& report, lost_text_end end) {
    if (end.kind == lost_text_kind::line_end) {
        add_text(report, "the end of the line (its newline included)");
    } else if (end.kind == lost_text_kind::piece_end) {
        add_text(report, "column ");
        add_number(report, end.column);
        add_text(report, " (the end of this 255-byte piece of the line)");
    } else {
        add_text(report, "the end of the file");
    }
}
