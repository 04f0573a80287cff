#include "common/phase_reading.h"

#include "common/file_access.h"
#include "common/messages.h"

bool open_for_phase(const run_io& io, const char* file_name, piece_reader& reader) {
    file_id file = open_stream(io.files, file_name, open_mode::read);
    if (file == NO_FILE) {
        report_open_error(io.messages, file_name);
        return false;
    }
    start_reading(reader, file);
    return true;
}

phase_result close_for_phase(const run_io& io, const char* file_name, const piece_reader& reader,
                             reading_outcome outcome) {
    close_input(reader.file);
    if (outcome == reading_outcome::read_failed) report_read_error(io.messages, file_name);
    return outcome == reading_outcome::whole_file ? PHASE_DONE : PHASE_FAILED;
}
