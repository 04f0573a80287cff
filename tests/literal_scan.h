// The reference that the fast scan is checked against, and that the
// benchmark's murv_literal scans with: phase 2 the straightforward way, a
// search per known name in the text of every piece.
#pragma once

#include <cstddef>

#include "common/messages.h"
#include "library/name_table.h"

// Marks, in `table`, the names that the text of one piece refers to,
// printing a trace line per accepted reference, in slot order, to
// `trace_to` (none when nullptr), whether or not the name was already marked.
void mark_piece_references_literal(name_table& table, const char* text, std::size_t size, const message_sink* trace_to);
