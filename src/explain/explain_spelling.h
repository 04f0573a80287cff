// Header names that look misspelt: a name of an unselected block that no
// word of the input is, while a word of the input (a longest run of
// letters, digits and '_' in the input's bytes, across the 255-byte pieces
// of a long line) is within one edit of it, or two for names of 8 bytes or
// more. An edit inserts, deletes or changes a byte, or swaps two
// neighbours. Names of fewer than 4 bytes, or with bytes other than
// letters, digits and '_', are left out: too many words are one edit from
// them. A word that is itself a name of the library suggests nothing: it
// means that name (f1598 beside f1599). Of the words nearest a name, the
// first in the input is the one shown.
//
// The check is a reading of the input of its own, after the scan: only then
// is it known which names the input refers to, and so which names are worth
// looking for (often few; none, and the input is not read again). The
// reading is shared out among worker threads as phase 2's is, each with
// tables of its own over the chunks it is handed; their findings are merged
// at the end, and equal what one thread reading the whole input finds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "explain/explain_files.h"
#include "explain/explain_report.h"
#include "library/library_format.h"
#include "library/name_table.h"

// How the reading is shared out: threads, the bytes of a chunk, and the
// input's size below which one thread does it all (see chunk_plan).
struct spelling_plan {
    std::size_t workers;
    std::size_t chunk_size;
    std::size_t threshold;
};

constexpr std::size_t MOST_NAME_EDITS = 2;
// The longest word that can be two edits from a name.
constexpr std::size_t LONGEST_NEAR_WORD = NAME_TOKEN_WIDTH + MOST_NAME_EDITS;

// The nearest word of the input to one name, at its first place.
struct near_word {
    std::size_t edits;  // MOST_NAME_EDITS + 1 for none
    text_place place;   // of its first byte
    std::uint8_t length;
    char word[LONGEST_NEAR_WORD];
};

// What the reading found, for each slot of the table: a name not looked
// for, or one that is a word of the input, has no near word.
struct spelling_findings {
    near_word nearest[MAX_NAMES];
};

// Whether any name of `table` that is not needed is worth looking for.
bool has_spelling_candidates(const name_table& table);

// Reads the input (its name and reader in `input`, not open) by `plan` and
// finds the nearest word to each name worth looking for. False, with
// `failure` filled, when the input cannot be opened or read.
bool find_near_words(const name_table& table, explained_file& input, const spelling_plan& plan,
                     spelling_findings& found, explain_failure& failure);

// When names are worth looking for: finds their near words on every usable
// processor and warns, at the header name, about each name that has one,
// with a note at the word's first place, in the engine's report.
struct explain_engine;
bool warn_misspelled_names(explain_engine& engine, explained_file& input, const char* library_name,
                           explain_failure& failure);
