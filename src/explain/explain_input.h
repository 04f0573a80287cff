// The input's reading: which names it refers to, by murv's own reference
// test and through the same scan as phase 2 (murv-explain listens to it as
// murv does, asking for more), and where each is first referred to; where a
// zero byte hides text; and, for the names it never refers to, the first
// whole-word occurrence that did not count, because the name occurs earlier
// in the same piece inside a word, or because the occurrence is split by the
// end of a 255-byte piece.
#pragma once

#include "explain/explain_engine.h"
#include "explain/explain_files.h"
#include "explain/explain_report.h"

// Reads the whole input: sets the table's `needed` exactly as phase 2
// would, and `first_reference` for each needed slot, warns about zero bytes
// and references made by piece seams in the input's order, then about the
// occurrences that did not count. Fails on a read error, with the report
// left unfinished. With more than one worker in the
// engine's plan, the input is read in chunks on that many threads as
// phase 2 reads it (explain_chunk.h), for the same report.
bool read_input_references(explained_file& input, explain_engine& engine, explain_failure& failure);
