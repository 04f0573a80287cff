// Header names that look misspelt: a name of an unselected block that no
// word of the input is, while a word of the input (a longest run of
// letters, digits and '_') is within one edit of it, or two for names of 8
// bytes or more. An edit inserts, deletes or changes a byte, or swaps two
// neighbours. Names of fewer than 4 bytes, or with bytes other than
// letters, digits and '_', are left out: too many words are one edit from
// them. A word that is itself a name of the library suggests nothing: it
// means that name (f1598 beside f1599).
//
// The check hears the input's pieces as the scan reads them, so the input
// is read once. Which names the input refers to is known only at its end;
// until then every name not referred to so far is looked for, as names are
// only ever added to those referred to.
#pragma once

#include <memory>

#include "common/pieces.h"
#include "explain/explain_places.h"
#include "library/name_table.h"

struct spelling_check;
struct spelling_check_deleter {
    void operator()(spelling_check* check) const;
};
using spelling_check_value = std::unique_ptr<spelling_check, spelling_check_deleter>;

// A check of the input's words against the names of `table`, which holds
// the library's names, none of them needed yet. The table must outlive it.
spelling_check_value start_spelling_check(const name_table& table);

// The words of the input's next piece, which begins at `place`; every piece
// in the input's order. Words may wait, in the piece's bytes, until
// finish_read_words.
void read_piece_words(spelling_check& check, const line_piece& piece, piece_place place);

// After the pieces of one read, before the next read reuses their bytes:
// looks at the words still waiting, then leaves out of the search the names
// marked needed since it was last set up, once they are half of it or more,
// so that words need no more looking at than the names left call for.
void finish_read_words(spelling_check& check);

// After the input's last piece: warns, at the header name, about each name
// still not needed that has a near word, with a note at the word's first
// place, in the engine's report.
struct explain_engine;
void warn_misspelled_names(spelling_check& check, explain_engine& engine, const char* library_name,
                           const char* input_name);
