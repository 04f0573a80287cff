#include "common/phase_reading.h"

#include "common/file_access.h"
#include "common/messages.h"

phase_result read_for_phase(const char* file_name, piece_reader& reader,
                            reading_outcome (*read)(piece_reader& reader, const char* file_name)) {
    file_id file = open_stream(file_name, open_mode::read);
    if (file == NO_FILE) {
        report_open_error(file_name);
        return PHASE_FAILED;
    }
    start_reading(reader, file);
    reading_outcome outcome = read(reader, file_name);
    close_input(file);
    if (outcome == reading_outcome::read_failed) report_read_error(file_name);
    return outcome == reading_outcome::whole_file ? PHASE_DONE : PHASE_FAILED;
}
