// The library's first reading: its names into the name table, exactly as
// murv's phase 1 stores them, and a warning wherever its format reads
// otherwise than it looks (see explain_headers.h), where a long line puts a
// '%' at the start of a piece, and where a zero byte hides text.
#pragma once

#include <cstdint>

#include "explain/explain_files.h"
#include "explain/explain_report.h"
#include "library/name_table.h"

// Reads the whole library into `table`, which is empty. Fails on a read
// error and on more than MAX_NAMES distinct names. Afterwards the table
// holds the library's names, each with its flag clear, and explain_uses
// knows which names share a header.
bool read_library_names(explained_file& library, name_table& table, explain_failure& failure);

// The number of blocks, that is of header lines.
std::uint64_t library_block_count();

// The line of the first header line that lists the slot's name.
std::uint64_t first_header_line(int slot);
// The place of the name on that line.
text_place first_header_place(int slot);
