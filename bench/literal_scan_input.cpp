// murv_literal's phase 2: scan_input with the search per name in every piece
// (tests/literal_scan.h), the reference that the benchmark compares murv's
// scan with. It takes the place of src/scan/scan_input.cpp in murv_literal.
#include "common/phase_reading.h"
#include "common/piece_reader.h"
#include "literal_scan.h"
#include "scan/scan_input.h"

namespace {

piece_reader input_reader;

reading_outcome mark_every_piece(piece_reader& reader, const char*) {
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(reader, piece)) == piece_status::piece)
        mark_piece_references_literal(piece.bytes, piece.text_size);
    return status == piece_status::failed ? reading_outcome::read_failed : reading_outcome::whole_file;
}

}  // namespace

phase_result scan_input(const char* input_name) { return read_for_phase(input_name, input_reader, mark_every_piece); }
