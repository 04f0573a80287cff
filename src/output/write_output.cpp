#include "output/write_output.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/streams.h"
#include "library/library_format.h"
#include "library/name_table.h"

namespace {

bool same_file(const struct stat& a, const char* other_name) {
    struct stat other {};
    return ::stat(other_name, &other) == 0 && other.st_dev == a.st_dev && other.st_ino == a.st_ino;
}

bool header_selects(const line_piece& header) { return first_needed_header_name(header) >= 0; }

// Output is written through one large buffer; each phase closes its output
// before it returns, so the phases can share it.
constexpr std::size_t OUTPUT_BUFFER_SIZE = std::size_t{1} << 16;
char output_buffer[OUTPUT_BUFFER_SIZE];

std::FILE* open_output(const char* output_name, open_mode mode) {
    std::FILE* output = open_stream(output_name, mode);
    if (output == nullptr) {
        report_open_error(output_name);
        return nullptr;
    }
    // Should this fail, the stream keeps a buffer of its own: slower, and
    // nothing is lost.
    (void)std::setvbuf(output, output_buffer, _IOFBF, sizeof output_buffer);
    return output;
}

enum class copy_outcome { done, read_failed, write_failed };

copy_outcome finish_copy(piece_status status, std::FILE* output) {
    if (status == piece_status::failed) return copy_outcome::read_failed;
    return write_bytes(output, "\n", 1) ? copy_outcome::done : copy_outcome::write_failed;
}

// Copies the bodies of the selected blocks, piece by piece.
copy_outcome copy_selected_blocks(piece_reader& reader, std::FILE* output) {
    bool selecting = false;
    line_piece piece{};
    piece_status status;
    while ((status = next_piece(reader, piece)) == piece_status::piece) {
        if (is_header_line(piece)) {
            selecting = header_selects(piece);
        } else if (selecting && !write_bytes(output, piece.bytes, piece.text_size)) {
            return copy_outcome::write_failed;
        }
    }
    return finish_copy(status, output);
}

// Writes the text of every piece of a span. Pieces without a zero byte are
// written as they are, so everything up to the next zero byte goes out in
// one write; a zero byte drops the rest of its piece.
bool write_span_text(const piece_span& span, std::FILE* output) {
    std::size_t from = 0;
    while (const void* zero = std::memchr(span.bytes + from, '\0', span.size - from)) {
        auto at = static_cast<std::size_t>(static_cast<const char*>(zero) - span.bytes);
        if (!write_bytes(output, span.bytes + from, at - from)) return false;
        std::size_t start = piece_start_at(span, from, at);
        from = start + piece_at(span, start).size;
    }
    return write_bytes(output, span.bytes + from, span.size - from);
}

copy_outcome copy_all_pieces(piece_reader& reader, std::FILE* output) {
    piece_span span{};
    piece_status status;
    while ((status = next_span(reader, span)) == piece_status::piece)
        if (!write_span_text(span, output)) return copy_outcome::write_failed;
    return finish_copy(status, output);
}

// Copies what remains of a source into the output: with `select_blocks`
// only the bodies of selected blocks, otherwise every piece.
copy_outcome copy_pieces(std::FILE* source, std::FILE* output, bool select_blocks) {
    static piece_reader reader;
    start_reading(reader, source);
    return select_blocks ? copy_selected_blocks(reader, output) : copy_all_pieces(reader, output);
}

// Copies `source_name` into the already open output and closes both,
// reporting the first failure.
phase_result copy_and_close(const char* source_name, std::FILE* output, const char* output_name, bool select_blocks) {
    std::FILE* source = open_stream(source_name, open_mode::read);
    if (source == nullptr) {
        close_output(output);
        report_open_error(source_name);
        return PHASE_FAILED;
    }
    copy_outcome outcome = copy_pieces(source, output, select_blocks);
    (void)std::fclose(source);  // only read: closing it loses nothing
    bool closed = close_output(output);
    if (outcome == copy_outcome::read_failed) {
        report_read_error(source_name);
        return PHASE_FAILED;
    }
    if (outcome == copy_outcome::write_failed || !closed) {
        report_write_error(output_name);
        return PHASE_FAILED;
    }
    return PHASE_DONE;
}

}  // namespace

phase_result check_output_target(const char* library_name, const char* input_name, const char* output_name) {
    struct stat output {};
    if (::stat(output_name, &output) != 0 || !S_ISREG(output.st_mode)) return PHASE_DONE;
    if (!same_file(output, library_name) && !same_file(output, input_name)) return PHASE_DONE;
    report_output_is_source(output_name);
    return PHASE_FAILED;
}

phase_result write_blocks(const char* library_name, const char* output_name) {
    std::FILE* output = open_output(output_name, open_mode::create);
    if (output == nullptr) return PHASE_FAILED;
    return copy_and_close(library_name, output, output_name, true);
}

phase_result append_input(const char* input_name, const char* output_name) {
    std::FILE* output = open_output(output_name, open_mode::append);
    if (output == nullptr) return PHASE_FAILED;
    return copy_and_close(input_name, output, output_name, false);
}
