// Libraries and inputs made to be hard for a scan, for the tests that check
// one way of doing phase 2's work against another: runs of one byte and of
// a pair in which names end at every byte, names whose first occurrence in
// a piece fails while later ones would pass, prefix chains, deep prefixes
// that never end a name, names over every byte value, far apart or glued,
// and the widest library the format allows.
#pragma once

#include <string>
#include <vector>

#include "random_corpus.h"

struct hostile_case {
    const char* label;
    std::vector<std::string> names;
    std::string input;
};

// The same cases on every machine.
std::vector<hostile_case> hostile_cases();

// A library of blocks of one to three of the names each, in their order,
// every block with a body line of its own; names that a header line cannot
// hold (those with a blank or a zero byte) are left out.
std::string library_of(random_source& random, const std::vector<std::string>& names);
