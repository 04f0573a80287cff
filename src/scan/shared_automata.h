// The automata that several workers scan one input with, each with a
// search of its own, which they only read.
//
// Names once marked have nothing left to gain from the scan, so, as on one
// thread, the automaton is built anew without them once they are a quarter
// of it: by the worker that finds it worth doing, while the others go on
// with the automaton they have, each moving to the new one at its next
// chunk. No automaton is built while an older one than the current is still
// in use, so at most two are alive at once whatever the number of workers:
// the automaton is the largest part of the program's memory. A name handed
// in as marked is passed over by every worker from its next chunk on, and
// once every name is marked nothing is left to find.
//
// Which marks a worker hands in, and when, is the work's own: a mark may be
// left out of the automata only once no chunk still to be begun can need
// the name.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/heap_values.h"
#include "common/platform.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"

// An automaton the workers scan with, and how many of them do: at most two
// are alive at once, the current one and the one before it. The first is
// the caller's; those built here are owned here.
struct automaton_in_use {
    const name_automaton* automaton;
    automaton_storage owned;
    std::size_t users;
};

// What the workers share, under `guard`: the names handed in as marked, and
// the automata, built by `build` over `table` (whose own flags stay as they
// are while the workers scan). `generation` goes up with every name handed
// in, so that a worker sees without the monitor whether there is news for
// it; `all_marked` says when nothing is left to find.
struct shared_automata {
    monitor guard;
    const name_table* table;
    const automaton_options* build;
    // The memory of an automaton built anew is memory the scan can do
    // without: when it is not to be had, the workers go on with the one
    // they have.
    spare_memory_test_seam* memory_seam;
    std::uint8_t needed[MAX_NAMES];
    std::size_t names_left;  // of those the current automaton holds, not yet marked
    std::atomic<std::uint64_t> generation;
    std::atomic<bool> all_marked;
    automaton_in_use automata[2];
    std::size_t current;
    std::size_t current_names;
    bool building;
};

// One worker's hold on the automata: the one it reads (an index into
// `automata`, or none yet), and the generation of the marks it last took in.
struct automaton_user {
    static constexpr std::size_t NO_AUTOMATON = 2;
    std::size_t automaton = NO_AUTOMATON;
    std::uint64_t seen_generation = 0;
};

// Starts the sharing with `first`, the caller's, built by `build` over
// `table` before any name was marked; both must outlive the sharing.
// `memory_seam` is the run's test seam or nullptr (heap_values.h).
void start_shared_automata(shared_automata& shared, const name_table& table, const automaton_options& build,
                           const name_automaton& first, spare_memory_test_seam* memory_seam);
void end_shared_automata(shared_automata& shared);

// At a chunk's start: takes the names handed in so far into `needed`, so
// that the worker passes them over too, and moves `search` to the current
// automaton.
void catch_up(shared_automata& shared, automaton_user& user, std::uint8_t* needed, name_search& search);

// Hands in the names that `needed` (MAX_NAMES flags) marks.
void hand_in_marks(shared_automata& shared, const std::uint8_t* needed);

// Builds the automaton anew without the names handed in, when that is worth
// it, no other build or older automaton is in the way and the memory is to
// be had (it is asked for again at a later chunk).
void shed_marked_names(shared_automata& shared);
