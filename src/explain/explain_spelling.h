// Header names that look misspelt: a name of an unselected block that no
// word of the input is, while a word of the input (a longest run of
// letters, digits and '_') is within one edit of it, or two for names of 8
// bytes or more. An edit inserts, deletes or changes a byte, or swaps two
// neighbours. Names of fewer than 4 bytes, or with bytes other than
// letters, digits and '_', are left out: too many words are one edit from
// them. A word that is itself a name of the library suggests nothing: it
// means that name (f1598 beside f1599).
#pragma once

#include "explain/explain_files.h"

// Reads the input once more, its words against the names the input did not
// select, and warns, at the header name, about each name that has such a
// near word, with a note at the word's first place. Call it after the
// input's reading has set the flags. Fails on a read error.
// The names are the engine's, and so is the report.
struct explain_engine;
bool explain_spelling(explained_file& input, explain_engine& engine, const char* library_name,
                      explain_failure& failure);
