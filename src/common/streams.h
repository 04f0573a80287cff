// Everything about reading and writing files, for the modules that still
// take it all at once; new code includes the one header it needs.
#pragma once

#include "common/file_access.h"
#include "common/piece_reader.h"
#include "common/piece_spans.h"
#include "common/piece_writer.h"
#include "common/pieces.h"
