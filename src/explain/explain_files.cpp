#include "explain/explain_files.h"

#include <cerrno>
#include <cstring>

#include "common/file_access.h"
#include "common/platform.h"

void fail_with(explain_failure& failure, const char* file, const char* reason) {
    failure.file = file;
    // A reason longer than the room is cut, which still says enough.
    (void)std::snprintf(failure.reason, sizeof failure.reason, "%s", reason);
}

void fail_with_error(explain_failure& failure, const char* file, int error_number) {
    fail_with(failure, file, error_number != 0 ? std::strerror(error_number) : "cannot be read");
}

bool open_explained(explained_file& file, explain_failure& failure) {
    errno = 0;
    file.stream = open_stream(*file.files, file.name, open_mode::read);
    if (file.stream != NO_FILE) {
        start_reading(*file.reader, file.stream);
        return true;
    }
    int error_number = errno;
    // The opener refuses what is not a regular file without an error of
    // the system's; say which it is.
    file_kind kind = kind_of_file(file.name);
    if (kind == file_kind::directory)
        fail_with(failure, file.name, std::strerror(EISDIR));
    else if (kind == file_kind::other)
        fail_with(failure, file.name, "not a regular file");
    else
        fail_with_error(failure, file.name, error_number);
    return false;
}

piece_status read_explained_piece(explained_file& file, line_piece& piece, explain_failure& failure) {
    errno = 0;
    piece_status status = next_piece(*file.reader, piece);
    if (status == piece_status::failed) fail_with_error(failure, file.name, errno);
    return status;
}

piece_status read_explained_span(explained_file& file, piece_span& span, explain_failure& failure) {
    errno = 0;
    piece_status status = next_span(*file.reader, span);
    if (status == piece_status::failed) fail_with_error(failure, file.name, errno);
    return status;
}

void close_explained(explained_file& file) {
    if (file.stream != NO_FILE) close_input(file.stream);
    file.stream = NO_FILE;
}
