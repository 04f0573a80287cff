// What a run's phases reach the world through: the file operations its
// opens go through, and where its messages go. The run's state holds one and
// hands it to each phase; nothing of it is process-wide, so runs in one
// process (tests, fuzz targets) each have their own.
#pragma once

#include "common/file_access.h"
#include "common/messages.h"

struct run_io {
    file_access files;
    message_sink messages;
};
