// The library's second reading, once the input has set the flags: which
// blocks murv copies and why, and which names the selected blocks use that
// no selected block provides.
#pragma once

#include <cstdint>

#include "common/pieces.h"
#include "explain/explain_files.h"
#include "explain/explain_input.h"
#include "explain/explain_lexer.h"
#include "explain/explain_library.h"
#include "explain/explain_report.h"
#include "explain/explain_uses.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"

// Told of every block in library order: its number from 0 (counting header
// lines) and whether murv copies it.
using block_observer = void (*)(void* context, std::uint64_t block, bool selected);

// What the second reading reads by: the name table and the automaton over
// every name, what the library's first reading and the input's reading
// learnt, the language; and the report its warnings go to.
struct selection_sources {
    report_state* report;
    const name_table* table;
    const name_automaton* automaton;
    const library_facts* library;
    uses_tables* uses;
    const input_references* references;
    text_language language;
};

// The block being read.
struct block_state {
    bool open;  // a header line came before
    bool selected;
    std::uint64_t number;
    std::size_t slot_count;
    std::int16_t slots[PIECE_MAX_SIZE];   // the names its header lists
    std::uint8_t begins[PIECE_MAX_SIZE];  // where on the header line each one's reading began
    name_set referred;                    // the names its body refers to so far
    name_set declared;                    // the names its body declares as variables, parameters or labels
    // The body is lexed as a text of its own, in the input's language.
    code_lexer lexer;
    code_classes classes;
};

// The second reading's state, in the explanation's engine.
struct selection_state {
    selection_sources from;
    const char* library_name;
    const char* reported_input;
    block_observer observer;
    void* observer_context;
    block_state block;
    std::uint64_t selected_blocks;  // how many blocks it found selected
    // The names of the selected blocks' headers.
    name_set provided;
    // The names used but not provided, in the order of their first warning.
    name_set unmet_seen;
    std::int16_t unmet[MAX_NAMES];
    std::size_t unmet_count;
    // Where the first copied block lists each name; line 0 for none yet.
    text_place first_copied_at[MAX_NAMES];
    // Room for the names of one header and for the names to mention.
    name_set listed;
    std::int16_t mention[MAX_NAMES];
};

// Reads the library again: a note for each selected block, naming the name
// that selects it and where the input first refers to it; a warning for
// each name that a selected block's body uses (any whole-word occurrence
// that is code, in a language) and that no selected block provides, at its
// first use in that block; then one note naming every name the input would
// also have to mention. In a language, a selected block that the input
// names only outside its code gets a warning at that mention. Fails on a read error. Comes after the input's
// reading (explain_input.h), whose automaton over every name it searches
// with.
bool read_library_selection(explained_file& library, selection_state& selection, const selection_sources& from,
                            const char* input_name, block_observer observe, void* context, explain_failure& failure);
