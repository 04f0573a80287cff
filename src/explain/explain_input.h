// The input's reading: which names it refers to, by murv's own reference
// test and through the same scan as phase 2 (murv-explain listens to it as
// murv does, asking for more), and where each is first referred to; where a
// zero byte hides text; and, for the names it never refers to, the first
// whole-word occurrence that did not count, because the name occurs earlier
// in the same piece inside a word, or because the occurrence is split by the
// end of a 255-byte piece.
#pragma once

#include <cstdint>

#include "common/piece_reader.h"
#include "explain/explain_files.h"
#include "explain/explain_lexer.h"
#include "explain/explain_report.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/scan_in_parallel.h"

// What the input's reading learns for each slot, which the library's
// second reading goes by: where the input first refers to its name (for a
// needed slot), what that place is to a compiler (told only when the
// uses in code are noted, code otherwise), and whether the input uses the
// name in code.
struct input_references {
    text_place first[MAX_NAMES];
    code_class first_class[MAX_NAMES];
    std::uint8_t used_in_code[MAX_NAMES];
};

// What the input's reading works with and fills, all the caller's: the
// library's names, the automaton over all of them (built here, and kept
// for the library's second reading) with the one shed of the names found,
// the search, the reader whose buffer the reading on many threads uses,
// the plan of threads, the report, the language, and the references.
struct input_sources {
    name_table& table;
    automaton_storage& automaton;
    automaton_storage& shed_automaton;
    search_storage& search;
    piece_reader& reader;
    const scan_plan& plan;
    report_state& report;
    text_language language;
    input_references& references;
};

// Reads the whole input: sets the table's `needed` exactly as phase 2
// would, and `first_reference` for each needed slot, warns about zero bytes
// and references made by piece seams in the input's order, then about the
// occurrences that did not count. Fails on a read error, with the report
// left unfinished. With more than one worker in the
// plan, the input is read in chunks on that many threads as
// phase 2 reads it (explain_chunk.h), for the same report.
bool read_input_references(explained_file& input, const input_sources& sources, explain_failure& failure);
