#include "output/write_output.h"

#include "common/assertions.h"
#include "common/file_access.h"
#include "common/messages.h"
#include "common/piece_reader.h"
#include "common/piece_writer.h"
#include "common/platform.h"
#include "library/library_format.h"
#include "library/name_table.h"

namespace {

// A block is selected by its own header alone: the first needed name on it
// is enough.
bool header_selects(const name_table& table, const line_piece& header) {
    return first_needed_header_name(table, header) >= 0;
}

file_id open_output(const run_io& io, output_files& files, const char* output_name, open_mode mode) {
    // Only phase 3 leaves a pipe open, and only for phase 4.
    MURV_ASSERT(mode == open_mode::append || files.pipe_left_open == NO_FILE);
    file_id output = files.pipe_left_open;
    files.pipe_left_open = NO_FILE;
    if (output == NO_FILE) output = open_stream(io.files, output_name, mode);
    if (output == NO_FILE) report_open_error(io.messages, output_name);
    return output;
}

enum class copy_outcome { done, read_failed, write_failed };

copy_outcome finish_copy(piece_status status, piece_writer& output) {
    if (status == piece_status::failed) return copy_outcome::read_failed;
    return write_bytes(output, "\n", 1) ? copy_outcome::done : copy_outcome::write_failed;
}

// Copies the bodies of the selected blocks, piece by piece.
copy_outcome copy_selected_blocks(const name_table& table, piece_reader& reader, piece_writer& output) {
    bool selecting = false;
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(reader, piece)) == piece_status::piece) {
        if (is_header_line(piece)) {
            selecting = header_selects(table, piece);
        } else if (selecting && !write_bytes(output, piece.bytes, piece.text_size)) {
            return copy_outcome::write_failed;
        }
    }
    return finish_copy(status, output);
}

// Writes the text of every piece of a span. Pieces without a zero byte are
// written as they are, so everything up to the next zero byte goes out in
// one write; a zero byte drops the rest of its piece.
bool write_span_text(const piece_span& span, piece_writer& output) {
    std::size_t from = 0;
    for (;;) {
        // The text of the pieces from `from` on runs up to the first zero
        // byte, which ends the text of its piece.
        std::size_t zero = from + text_size_of(span.bytes + from, span.size - from);
        MURV_ASSERT(zero <= span.size);
        if (!write_bytes(output, span.bytes + from, zero - from)) return false;
        if (zero == span.size) return true;
        std::size_t start = piece_start_at(span, from, zero);
        from = start + piece_at(span, start).size;
        // The rest of the zero byte's piece is dropped, and the next piece
        // begins past it, within the span.
        MURV_ASSERT(start <= zero && zero < from && from <= span.size);
    }
}

copy_outcome copy_all_pieces(piece_reader& reader, piece_writer& output) {
    piece_span span{};
    piece_status status;
    while ((status = next_span(reader, span)) == piece_status::piece)
        if (!write_span_text(span, output)) return copy_outcome::write_failed;
    return finish_copy(status, output);
}

// What a phase copies: with `select_blocks` (a table given) only the bodies
// of the blocks that it selects, otherwise every piece.
struct copy_source {
    const char* name;
    piece_reader& reader;
    const name_table* select_blocks;
};

// Copies what remains of a source into the output.
copy_outcome copy_pieces(const copy_source& source, file_id file, piece_writer& output) {
    start_reading(source.reader, file);
    if (source.select_blocks != nullptr) return copy_selected_blocks(*source.select_blocks, source.reader, output);
    return copy_all_pieces(source.reader, output);
}

// What becomes of the output once its phase has copied into it.
enum class output_end { close, keep_pipe_open };

// Copies `source_name` into the already open output and closes both,
// reporting the first failure. With keep_pipe_open, an output that is a
// pipe is flushed and left open for the next phase instead of closed.
phase_result copy_and_close(const run_io& io, const copy_source& source, output_files& files, file_id output,
                            const char* output_name, output_end end) {
    // The output was opened (or taken over from phase 3) just before.
    MURV_ASSERT(output != NO_FILE && files.pipe_left_open == NO_FILE);
    piece_writer& writer = files.writer;
    start_writing(writer, output);
    file_id file = open_stream(io.files, source.name, open_mode::read);
    if (file == NO_FILE) {
        (void)close_output(writer);  // the phase fails for the open anyway
        report_open_error(io.messages, source.name);
        return PHASE_FAILED;
    }
    copy_outcome outcome = copy_pieces(source, file, writer);
    close_input(file);
    bool keep = outcome == copy_outcome::done && end == output_end::keep_pipe_open && is_pipe(output);
    bool written = true;
    if (keep && flush_output(writer))
        files.pipe_left_open = output;
    else
        written = close_output(writer);
    // A phase that fails leaves nothing open; one that succeeds leaves the
    // output open only when it is a pipe that phase 4 writes on.
    MURV_ASSERT(files.pipe_left_open == NO_FILE || (keep && written && outcome == copy_outcome::done));
    if (outcome == copy_outcome::read_failed) {
        report_read_error(io.messages, source.name);
        return PHASE_FAILED;
    }
    if (outcome == copy_outcome::write_failed || !written) {
        report_write_error(io.messages, output_name);
        return PHASE_FAILED;
    }
    return PHASE_DONE;
}

}  // namespace

phase_result check_output_target(const run_io& io, const char* library_name, const char* input_name,
                                 const char* output_name) {
    if (!same_regular_file(output_name, library_name) && !same_regular_file(output_name, input_name)) return PHASE_DONE;
    report_output_is_source(io.messages, output_name);
    return PHASE_FAILED;
}

void start_output_files(output_files& output) {
    start_writing(output.writer, NO_FILE);
    output.pipe_left_open = NO_FILE;
}

phase_result write_blocks(const run_io& io, const name_table& table, piece_reader& reader, output_files& output,
                          const char* library_name, const char* output_name) {
    file_id file = open_output(io, output, output_name, open_mode::create);
    if (file == NO_FILE) return PHASE_FAILED;
    return copy_and_close(io, copy_source{library_name, reader, &table}, output, file, output_name,
                          output_end::keep_pipe_open);
}

phase_result append_input(const run_io& io, piece_reader& reader, output_files& output, const char* input_name,
                          const char* output_name) {
    file_id file = open_output(io, output, output_name, open_mode::append);
    if (file == NO_FILE) return PHASE_FAILED;
    return copy_and_close(io, copy_source{input_name, reader, nullptr}, output, file, output_name, output_end::close);
}
