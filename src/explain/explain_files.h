// How murv-explain opens, reads and closes its two files: through the same
// opener and piece reader as murv, so it sees exactly the pieces murv sees.
// Every open, read and close goes through one of the functions below.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/file_access.h"
#include "common/piece_reader.h"

// Why a file could not be used: its name as given and a short reason (the
// system's error text where there is one).
// Room for the longest error text of the system, and more.
constexpr std::size_t FAILURE_REASON_SIZE = 160;
struct explain_failure {
    const char* file;
    char reason[FAILURE_REASON_SIZE];
};

// One file being read, opened through `files`. `reader` is the caller's, as
// it is large.
struct explained_file {
    const char* name;
    file_id stream;
    piece_reader* reader;
    const file_access* files;
};

// Opens the file for reading from its start; on failure fills `failure`.
// Like murv, it accepts only regular files.
bool open_explained(explained_file& file, explain_failure& failure);

// The next piece, or the next run of whole pieces; a failed read fills
// `failure` with the system's reason.
piece_status read_explained_piece(explained_file& file, line_piece& piece, explain_failure& failure);
piece_status read_explained_span(explained_file& file, piece_span& span, explain_failure& failure);

void close_explained(explained_file& file);

// Fills `failure` with a reason of murv-explain's own.
void fail_with(explain_failure& failure, const char* file, const char* reason);
// The same with the system's reason for `error_number`, or "cannot be
// read" for none.
void fail_with_error(explain_failure& failure, const char* file, int error_number);
