// What murv-explain's readings of its two files share: murv's own name
// table, an automaton and a search on it, the readers, and where the input
// first refers to each name. explain_files owns one for each explanation.
#pragma once

#include "common/heap_values.h"
#include "common/piece_reader.h"
#include "explain/explain_report.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"

struct explain_engine {
    name_table table;
    automaton_storage automaton;
    search_storage search;
    // The library and the input are read one after the other, each from
    // its open to its close, so one reader serves both.
    piece_reader reader;
    // For each needed slot, where the input first refers to its name.
    text_place first_reference[MAX_NAMES];
};

// An engine for explain_files_on, with its automaton and search.
heap_value<explain_engine> new_explain_engine();

// The table of the explanation under way, for what reports a name by its
// slot (add_quoted_slot) and the tables of which names come with which. The
// one process-wide reference of murv-explain's engine: explain_files sets it
// for as long as it runs, so that the report and those tables need no table
// handed to each call.
const name_table& explained_names();
