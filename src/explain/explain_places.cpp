#include "explain/explain_places.h"

void add_lost_text_end(report_state& report, const line_piece& piece, piece_place place) {
    if (ends_line(piece)) {
        add_text(report, "the end of the line (its newline included)");
    } else if (line_goes_on(piece)) {
        add_text(report, "column ");
        add_number(report, place.offset + piece.size);
        add_text(report, " (the end of this 255-byte piece of the line)");
    } else {
        add_text(report, "the end of the file");
    }
}
