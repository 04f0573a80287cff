// Seeded random libraries, names and inputs for the tests that compare two
// ways of doing the same work over many cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The engine's output is fixed by the standard, so every machine tests the
// same cases.
struct random_source {
    std::mt19937_64 engine;
    explicit random_source(std::uint64_t seed) : engine(seed) {}
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(engine() % bound); }
    bool one_in(std::size_t n) { return below(n) == 0; }
    char pick(const std::string& from) { return from[below(from.size())]; }
};

// The kinds of case the comparisons draw: names over an alphabet, an input
// of a size, and how many seeds to try.
struct library_shape {
    const char* label;
    std::string alphabet;
    std::size_t names;
    std::size_t input_size;
    int seeds;
};
const std::vector<library_shape>& corpus_shapes();

// Distinct names over a small alphabet, so that they overlap a lot: random
// ones of every length up to 32, and ones made from names already there
// (prefixes, suffixes, two glued together, one with a byte more).
std::vector<std::string> random_names(random_source& random, const std::string& alphabet, std::size_t count);

// Lines of names, pieces of names and bytes of every kind around them:
// blanks, digits, letters, '_', punctuation, bytes of 0x80 and above, now
// and then a zero byte, and lines long enough to be cut into pieces.
std::string random_input(random_source& random, const std::vector<std::string>& names, const std::string& alphabet,
                         std::size_t size);

// A library over the given names: a preamble now and then, then blocks
// whose header lines list a few names, mostly one blank apart but now and
// then with other spacing, commas, words longer than a name, header lines
// longer than a piece and zero bytes; the bodies are random_input lines,
// so they name other blocks' names, and some long body lines put a '%' at
// the start of a piece.
std::string random_library(random_source& random, const std::vector<std::string>& names, const std::string& alphabet);
