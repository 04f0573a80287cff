// One explanation's state, whole: murv's own name table, an automaton and a
// search on it, the reader, where the input first refers to each name, and
// the state of each of murv-explain's readings and of its report. The
// caller creates one (new_explain_engine), hands it to explain_files_on and
// to print_report, and may keep it from one pair of files to the next.
// Every module is handed the engine or the part of it that it works on;
// none keeps state of its own.
#pragma once

#include "common/file_access.h"
#include "common/heap_values.h"
#include "common/piece_reader.h"
#include "explain/explain_lexer.h"
#include "explain/explain_library.h"
#include "explain/explain_report.h"
#include "explain/explain_selection.h"
#include "explain/explain_uses.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/scan_in_parallel.h"

struct explain_engine {
    name_table table;
    // The automaton over every name: built for the input's reading, which
    // goes on, once it has marked names enough, with `shed_automaton`
    // (made at that time) built without them, and kept for the library's
    // second reading, which looks for every name.
    automaton_storage automaton;
    automaton_storage shed_automaton;
    search_storage search;
    // The library and the input are read one after the other, each from
    // its open to its close, and the files are read again for their source
    // lines only after that: one reader serves every reading.
    piece_reader reader;
    // What the input's reading learns of each slot (explain_input.h); in a
    // language only, whether the input uses its name in code, noted for
    // -Wnon-code-reference.
    input_references references;
    // The language asked for (-x) and the one the files are read in, as
    // explain_files_on chooses it.
    language_choice asked_language = language_choice::by_name;
    text_language language = text_language::text;
    // The report being built, then printed.
    report_state report;
    // What the library's first reading learns (explain_library.h), which
    // names come with which (explain_uses.h), and the second reading's
    // state (explain_selection.h).
    library_facts library;
    uses_tables uses;
    selection_state selection;
    // How the input is read: on one thread unless the caller plans more
    // (murv-explain plans as murv does for phase 2).
    scan_plan plan;
    // What every file is opened through: the platform's file operations
    // unless the caller (a test) puts others in place.
    file_access files;
};

// An engine for explain_files_on, with its automaton and search. Its tables,
// some megabytes, are on the heap with it.
heap_value<explain_engine> new_explain_engine();
