// The input's reading: which names it refers to, by murv's own reference
// test and through the same automaton as phase 2, and where each is first
// referred to; where a zero byte hides text; and, for the names it never
// refers to, the first whole-word occurrence that did not count, because the
// name occurs earlier in the same piece inside a word, or because the
// occurrence is split by the end of a 255-byte piece.
#pragma once

#include "explain/explain_files.h"
#include "explain/explain_report.h"

// Reads the whole input once: sets `needed` exactly as phase 2 would, warns
// about zero bytes as it goes, then about the occurrences that did not
// count. Fails on a read error.
bool read_input_references(explained_file& input, explain_failure& failure);

// Where the input first refers to a needed slot's name.
text_place first_reference(int slot);
