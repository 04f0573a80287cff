// The library's second reading, once the input has set the flags: which
// blocks murv copies and why, and which names the selected blocks use that
// no selected block provides.
#pragma once

#include <cstdint>

#include "explain/explain_engine.h"
#include "explain/explain_files.h"

// Told of every block in library order: its number from 0 (counting header
// lines) and whether murv copies it.
using block_observer = void (*)(void* context, std::uint64_t block, bool selected);

// Reads the library again: a note for each selected block, naming the name
// that selects it and where the input first refers to it; a warning for
// each name that a selected block's body uses (any whole-word occurrence)
// and that no selected block provides, at its first use in that block; then one note naming every name the input would
// also have to mention. Fails on a read error.
bool read_library_selection(explained_file& library, explain_engine& explaining, const char* input_name,
                            block_observer observe, void* context, explain_failure& failure);

// How many blocks it found selected.
std::uint64_t selected_block_count();
