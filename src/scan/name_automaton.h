// The automaton that finds every known name in a text in one pass.
//
// It is built from the name table once phase 1 has filled it: an
// Aho-Corasick automaton over all names. The shallow states, where a text
// spends nearly all its time, each have a dense row with a column per byte
// class, so reading a byte there costs one look-up whatever the number of
// names. The rows have a fixed budget: the deeper states beyond it keep only
// their children and their failure state, and a byte read there follows
// failure states until one knows it; a text cannot go deeper by more than
// one state per byte, so that costs at most one step more per byte. Every
// place where a name ends is found, inside words too; the reference rules
// are applied by the caller.
//
// An automaton is a value: its owner allocates it, builds it from a table,
// and may build it anew; once built it is only read, so any number of
// searches (scan/name_search.h), on any threads, may read one at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/heap_values.h"
#include "library/name_table.h"

// A place where one or more known names end: `at` is the offset of their
// last byte, `state` tells which names they are (see next_name_ending).
struct name_end {
    std::uint32_t at;
    std::uint32_t state;
};

// How many states the automaton can have: one per prefix of a name, the
// empty one included. A name end's `state` is below this.
constexpr std::size_t NAME_STATES_MAX = MAX_NAMES * NAME_SLOT_SIZE + 1;

// The longest text one find_name_ends or continue_name_ends call takes.
constexpr std::size_t NAME_ENDS_MAX_TEXT = std::size_t{1} << 17;

// The automaton's tables, some megabytes of them (scan/automaton_tables.h);
// allocated on the heap, their pages touched only as far as a library needs.
struct name_automaton;
struct automaton_deleter {
    void operator()(name_automaton* automaton) const;
};
using automaton_storage = std::unique_ptr<name_automaton, automaton_deleter>;
automaton_storage allocate_name_automaton();
// Empty when the memory is not to be had (heap_values.h).
automaton_storage try_allocate_name_automaton(spare_memory_test_seam* seam);

// How the automaton finds the blocks of a text where no name can end, which
// it skips: the fastest way the processor allows (the program's), the way
// every processor allows, or not at all, reading every block; tests choose,
// so that every way of reading is checked on every text.
enum class name_filter { fastest, portable, none };

// How to build an automaton. The program builds with the defaults; tests
// choose the rest.
struct automaton_options {
    // Leave out the slots already marked needed.
    bool leave_out_needed = false;
    // The most states given a dense row (the root always has one); 0 for no
    // cap but the budget, so that the way deep states read a byte is checked
    // on small libraries too.
    std::size_t dense_state_cap = 0;
    name_filter filter = name_filter::fastest;
};

// Builds `automaton` anew over slots 0 to name_count - 1 of `table`; returns
// how many names it takes.
std::size_t build_name_automaton(name_automaton& automaton, const name_table& table,
                                 const automaton_options& options = {});

// How many names it took when it was built.
std::size_t automaton_names(const name_automaton& automaton);

// Whether an automaton that took `names_held` names, `newly_marked` of which
// have been marked since, is worth building anew without the marked ones:
// once they are a quarter of it. The fewer names it holds, the smaller its
// table and the fewer places it stops at.
bool worth_rebuilding_without_marked(std::size_t names_held, std::size_t newly_marked);

// The automaton's state before any byte is read.
constexpr std::uint32_t NAME_SCAN_START = 0;

// Where one reading of a text stands: the automaton's state after the bytes
// read so far, how long the filter rests before it is tried again (it rests
// after texts where it saved nothing), and which filter is tried first.
struct name_reading {
    std::uint32_t state = NAME_SCAN_START;
    std::size_t filter_resting = 0;
    // How many times in a row the filter saved nothing: the more, the
    // longer it rests.
    std::size_t filter_failures = 0;
    // Whether the filter of the names' last four bytes came out sparse
    // where the pairs' did not, so that it is tried first.
    bool by_last_four = false;
    // How many bytes the automaton has stepped through, for tests.
    std::size_t bytes_stepped = 0;
};

// Stores in `ends`, which has room for `size` entries, every offset of
// text[0..size) where a known name ends, in increasing order, and returns
// how many there are. Only names wholly inside the text are found. `size` is
// at most NAME_ENDS_MAX_TEXT.
std::size_t find_name_ends(const name_automaton& automaton, const char* text, std::size_t size, name_end* ends);

// The same for a text that goes on from the bytes an earlier call read:
// `reading` comes in as that call left it (a fresh one for the first part)
// and goes out as this part leaves it, so names that begin in an earlier
// part and end in this one are found too. A text of any length is read this
// way in parts of at most NAME_ENDS_MAX_TEXT bytes.
std::size_t continue_name_ends(const name_automaton& automaton, name_reading& reading, const char* text,
                               std::size_t size, name_end* ends);

// The state the automaton goes to from `state` on reading `byte`, and
// whether some name ends at a state: for a scan that passes over a run of
// bytes without reading it, knowing the state the run leaves.
std::uint32_t next_name_state(const name_automaton& automaton, std::uint32_t state, char byte);
bool state_ends_names(const name_automaton& automaton, std::uint32_t state);
// By state: 1 when a run of the state's last byte keeps the automaton at
// the state, 2 when a run of its last two bytes alternating brings it back
// at every other byte, 0 when neither does. The automaton's own table, read
// in place by a scan that looks a state up at every name end.
const std::uint8_t* state_run_periods(const name_automaton& automaton);

// Walks through the slots of the names that end at one place, longest
// first, with each one's length; each name after the first is a suffix of
// the names before it.
//   names_ending names = names_ending_at(end);
//   while (next_name_ending(automaton, names)) use(names.slot, names.length);
struct names_ending {
    std::uint32_t next_state;
    name_slot slot;
    std::size_t length;
};
names_ending names_ending_at(const name_end& end);
bool next_name_ending(const name_automaton& automaton, names_ending& names);
