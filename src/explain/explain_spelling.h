// Header names that look misspelt, each with the evidence that it is.
//
// A name looked for is a name of a block that is not selected, that the
// input does not refer to, made of letters, digits and '_' alone. A word is
// a longest run of such bytes, across the 255-byte pieces of a long line.
// In C and C++ the lexer reads both files (each block's body a text of its
// own): a word of the input counts only in code, not in a comment, a
// string or character literal, text the preprocessor drops, nor as a
// member's name after '.' or '->' or a name the input declares itself; a
// word of a body is evidence only in code too (a name the body declares is
// code there), while any word of the library, code or not, still tells
// that it is the library's own.
// A word is near a name within one edit, or two for names of 8 bytes or
// more; an edit inserts, deletes or changes a byte, or swaps two neighbours
// (the optimal string alignment distance). Names of fewer than 4 bytes are
// near no word by edits (too many words are), only by letter case.
//
// The evidence, strongest first; a name that is itself a word of the input
// has none, and a word that is itself a name of the library means that name:
//   body: a block that lists the name uses, in its body, a word near it and
//     never the name itself, and the input holds that word: the header line
//     is the typo (%is_prmie over int is_prime(...));
//   letter_case: the input holds a word that differs from the name in letter
//     case only and stands nowhere in the library (%Max, max(a, b));
//   input_only: the input holds a word near the name, and nothing else says
//     so: a weak signal (xmalloc beside malloc), warned of only when asked.
//
// The check reads the library again, then the input, after the scan: only
// then is it known which names are looked for (often few; none, and nothing
// is read). Near words are found by the symmetric-deletion method: the
// names' variants with as many bytes deleted as edits allowed are kept in a
// hash set, and each distinct word is looked up by its own variants; a word
// and a name within k edits share a variant of at most k deletions from
// each, and each pair that does is confirmed by the distance. One thread
// reads both files in order, so the first place of a word is the one met
// first, on any number of processors. In C and C++ the files are read
// first as text, without the lexer, which costs more than the rest: a name
// that no word shows evidence for shows none in code, and then the lexed
// reading is spared, or looks only for the names that do, and stops once
// nothing later can change what it found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "explain/explain_files.h"
#include "explain/explain_lexer.h"
#include "explain/explain_report.h"
#include "library/library_format.h"
#include "library/name_table.h"

constexpr std::size_t MOST_NAME_EDITS = 2;
// The longest word that can be two edits from a name.
constexpr std::size_t LONGEST_NEAR_WORD = NAME_TOKEN_WIDTH + MOST_NAME_EDITS;

enum class spelling_evidence : std::uint8_t { body, letter_case, input_only };
constexpr std::size_t SPELLING_EVIDENCE_KINDS = 3;

// The nearest word of the input to one name on one kind of evidence, at
// its first place: the fewest edits, then the first in the input.
struct near_word {
    bool found;
    std::uint8_t edits;  // 0 for letter case only
    std::uint8_t length;
    char word[LONGEST_NEAR_WORD];
    text_place place;       // in the input
    text_place body_place;  // in the library, for body evidence
};

// For each slot of the table and each kind of evidence (by its number).
struct spelling_findings {
    near_word nearest[MAX_NAMES][SPELLING_EVIDENCE_KINDS];
    bool is_input_word[MAX_NAMES];  // the name itself is a word of the input
};

// Which evidence to look for: the strong kinds (body and letter case),
// the weak one, or both.
struct spelling_wanted {
    bool strong;
    bool input_only;
};

// Reads the library, then the input (their names and reader in the files,
// not open), both in `language`, and finds the nearest words of each name
// of `table` that is looked for. False, with `failure` filled, when a file
// cannot be opened or read.
bool find_near_words(const name_table& table, explained_file& library, explained_file& input,
                     const spelling_wanted& wanted, text_language language, spelling_findings& found,
                     explain_failure& failure);

// When misspelled-name or near-name warnings are on in `report` and some
// name of `table` is looked for (not of a block that `uses` finds
// selected): finds the near words, reading both files in `language`, and
// warns, at the header name (its place in `library`'s facts), about each
// name with evidence (its strongest), with notes at the word's first place
// in the input and, for body evidence, in the block's body.
struct library_facts;
struct uses_tables;
bool warn_misspelled_names(report_state& report, const name_table& table, const uses_tables& uses,
                           const library_facts& library, text_language language, explained_file& input,
                           const char* library_name, explain_failure& failure);
