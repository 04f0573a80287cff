// murv_literal's phase 2: scan_input with the search per name in every piece
// (tests/literal_scan.h), the reference that the benchmark compares murv's
// scan with. It takes the place of src/scan/scan_input.cpp (and of the scan
// on many threads, scan_in_parallel.cpp) in murv_literal: one thread.
#include "common/phase_reading.h"
#include "common/piece_reader.h"
#include "literal_scan.h"
#include "scan/scan_input.h"

phase_result scan_input(const run_io& io, name_table& table, piece_reader& reader, scan_storage& /*storage*/,
                        const char* input_name, bool trace, const automaton_options& /*build*/,
                        const scan_plan& /*plan*/) {
    const message_sink* trace_to = trace ? &io.messages : nullptr;
    return read_for_phase(io, input_name, reader, [&](piece_reader& input) {
        line_piece piece{};
        piece_status status;
        while ((status = next_piece(input, piece)) == piece_status::piece)
            mark_piece_references_literal(table, piece.bytes, piece.text_size, trace_to);
        return status == piece_status::failed ? reading_outcome::read_failed : reading_outcome::whole_file;
    });
}
