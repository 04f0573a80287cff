// The library's first reading: its names into the name table, exactly as
// murv's phase 1 stores them, and a warning wherever its format reads
// otherwise than it looks (see explain_headers.h), where a long line puts a
// '%' at the start of a piece, and where a zero byte hides text.
#pragma once

#include <cstdint>

#include "explain/explain_files.h"
#include "explain/explain_lexer.h"
#include "explain/explain_report.h"
#include "explain/explain_uses.h"
#include "library/name_table.h"

// What the first reading learns for the later ones: how many blocks the
// library has, and, for each slot, where its name first stands on a header
// line.
struct library_facts {
    std::uint64_t blocks;
    text_place header_place_of[MAX_NAMES];
};

// Reads the whole library into `table`, which is empty, its header lines
// read in `language`, the warnings into `report`. Fails on a read error and
// on more than MAX_NAMES distinct names. Afterwards the table holds the
// library's names, each with its flag clear, `facts` are filled, and `uses`
// know which names share a header.
bool read_library_names(explained_file& library, name_table& table, library_facts& facts, uses_tables& uses,
                        report_state& report, text_language language, explain_failure& failure);
