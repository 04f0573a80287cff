#include "scan/name_automaton.h"

#include <algorithm>
#include <cstring>

#include "library/name_table.h"

namespace {

// Every state is a prefix of some name, the root (the empty prefix) included.
constexpr std::size_t MAX_STATES = MAX_NAMES * NAME_SLOT_SIZE + 1;
// Class 0 holds the bytes that stand in no name; each byte that does stands
// in a class of its own.
constexpr std::size_t BYTE_VALUES = 256;
constexpr std::size_t MAX_CLASSES = BYTE_VALUES + 1;
// Two more columns per row tell a matching state's names: the slot (plus 1)
// of the name that ends exactly there, and the next matching state whose
// prefix is a suffix of this one (0 for none: the root matches nothing).
constexpr std::size_t MAX_STRIDE = MAX_CLASSES + 2;

// Sized for the worst library; a run touches only the rows its names need.
// Entries are premultiplied: a state is the offset of its row, so reading a
// byte is one addition and one load.
std::uint32_t transitions[MAX_STATES * MAX_STRIDE];
std::uint8_t byte_class[BYTE_VALUES];
std::size_t class_count;
std::size_t stride;
std::size_t state_count;
// States are numbered so that every state where a name ends comes after all
// others: one comparison tells whether names end at a byte.
std::uint32_t first_match_state;

// Work tables of the construction, indexed by the order in which the trie
// created its states.
std::int16_t terminal_slot[MAX_STATES];
std::uint32_t failure[MAX_STATES];
std::uint32_t output_link[MAX_STATES];
std::uint32_t breadth_first[MAX_STATES];
std::uint32_t final_number[MAX_STATES];
std::uint8_t row_placed[MAX_STATES];
std::uint32_t row_carry[MAX_STRIDE];
// Further slots holding the same name as a slot, -1 ending the chain.
std::int16_t same_name_next[MAX_NAMES];

constexpr std::size_t STREAMS = 4;
// Below this size a text is read as one stream.
constexpr std::size_t SPLIT_MIN_SIZE = 4096;

std::uint32_t* row(std::size_t state) { return transitions + state * stride; }

void assign_byte_classes(bool leave_out_needed) {
    std::memset(byte_class, 0, sizeof byte_class);
    class_count = 1;
    for (int slot = 0; slot < name_count; ++slot) {
        if (leave_out_needed && needed[slot]) continue;
        for (std::size_t i = 0; i < name_length[slot]; ++i) {
            auto byte = static_cast<unsigned char>(name_table[slot][i]);
            if (byte_class[byte] == 0) byte_class[byte] = static_cast<std::uint8_t>(class_count++);
        }
    }
    stride = class_count + 2;
}

std::uint32_t new_state() {
    std::size_t state = state_count++;
    std::fill_n(row(state), stride, 0U);
    terminal_slot[state] = -1;
    return static_cast<std::uint32_t>(state);
}

void end_name_at(std::uint32_t state, int slot) {
    same_name_next[slot] = -1;
    if (terminal_slot[state] < 0) {
        terminal_slot[state] = static_cast<std::int16_t>(slot);
        return;
    }
    int last = terminal_slot[state];
    while (same_name_next[last] >= 0) last = same_name_next[last];
    same_name_next[last] = static_cast<std::int16_t>(slot);
}

// Adds the name's path to the trie; a column still 0 has no child yet, as
// no edge leads back to the root.
void insert_name(int slot) {
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < name_length[slot]; ++i) {
        std::uint32_t& next = row(state)[byte_class[static_cast<unsigned char>(name_table[slot][i])]];
        if (next == 0) next = new_state();
        state = next;
    }
    end_name_at(state, slot);
}

// Breadth first, so that a state's failure state, being shallower, already
// has its complete row: each missing column is copied from there.
void link_failures() {
    failure[0] = 0;
    output_link[0] = 0;
    breadth_first[0] = 0;
    std::size_t queued = 1;
    for (std::size_t head = 0; head < queued; ++head) {
        std::uint32_t state = breadth_first[head];
        std::uint32_t* columns = row(state);
        const std::uint32_t* fallback = row(failure[state]);
        for (std::size_t c = 0; c < class_count; ++c) {
            std::uint32_t child = columns[c];
            if (child == 0) {
                columns[c] = state == 0 ? 0 : fallback[c];
                continue;
            }
            std::uint32_t child_failure = state == 0 ? 0 : fallback[c];
            failure[child] = child_failure;
            output_link[child] = terminal_slot[child_failure] >= 0 ? child_failure : output_link[child_failure];
            breadth_first[queued++] = child;
        }
    }
}

bool is_match(std::uint32_t state) { return terminal_slot[state] >= 0 || output_link[state] != 0; }

// Non-matching states first, matching ones after, each group breadth first
// so the shallow, busy rows stay close together.
void number_states() {
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < state_count; ++i)
        if (!is_match(breadth_first[i])) final_number[breadth_first[i]] = next++;
    first_match_state = static_cast<std::uint32_t>(next * stride);
    for (std::size_t i = 0; i < state_count; ++i)
        if (is_match(breadth_first[i])) final_number[breadth_first[i]] = next++;
}

std::uint32_t final_offset(std::uint32_t state) { return static_cast<std::uint32_t>(final_number[state] * stride); }

// Moves every row to its final number, following each cycle of the
// permutation with one spare row.
void move_rows() {
    std::fill_n(row_placed, state_count, std::uint8_t{0});
    for (std::size_t start = 0; start < state_count; ++start) {
        if (row_placed[start]) continue;
        std::copy_n(row(start), stride, row_carry);
        std::size_t at = start;
        do {
            std::size_t target = final_number[at];
            std::swap_ranges(row_carry, row_carry + stride, row(target));
            row_placed[target] = 1;
            at = target;
        } while (at != start);
    }
}

void renumber_states() {
    number_states();
    for (std::size_t state = 0; state < state_count; ++state) {
        std::uint32_t* columns = row(state);
        for (std::size_t c = 0; c < class_count; ++c) columns[c] = final_offset(columns[c]);
        columns[class_count] = static_cast<std::uint32_t>(terminal_slot[state] + 1);
        columns[class_count + 1] = final_offset(output_link[state]);
    }
    move_rows();
}

std::uint32_t step(std::uint32_t state, char byte) {
    return transitions[state + byte_class[static_cast<unsigned char>(byte)]];
}

std::size_t run_stream(const char* text, std::size_t from, std::size_t to, std::uint32_t state, name_end* ends) {
    std::size_t found = 0;
    for (std::size_t at = from; at < to; ++at) {
        state = step(state, text[at]);
        if (state >= first_match_state) ends[found++] = name_end{static_cast<std::uint32_t>(at), state};
    }
    return found;
}

// Where each stream begins: near an even share of the text, right after a
// byte that stands in no name, where the automaton is back at its root
// whatever came before, so no name is lost at the seam.
void choose_stream_starts(const char* text, std::size_t size, std::size_t (&starts)[STREAMS + 1]) {
    starts[0] = 0;
    starts[STREAMS] = size;
    for (std::size_t k = 1; k < STREAMS; ++k) {
        std::size_t at = std::max(starts[k - 1], k * size / STREAMS);
        while (at < size && at > 0 && byte_class[static_cast<unsigned char>(text[at - 1])] != 0) ++at;
        starts[k] = at;
    }
}

// Reading a byte waits for the look-up of the byte before it; four streams
// over four parts of the text keep four look-ups under way at once. Stream k
// stores its ends from ends[starts[k]] on: it cannot find more ends than it
// has bytes, so the streams never overwrite each other.
std::size_t run_streams(const char* text, std::size_t size, name_end* ends) {
    std::size_t starts[STREAMS + 1];
    choose_stream_starts(text, size, starts);
    std::size_t shortest = size;
    for (std::size_t k = 0; k < STREAMS; ++k) shortest = std::min(shortest, starts[k + 1] - starts[k]);
    std::uint32_t states[STREAMS] = {};
    std::size_t found[STREAMS] = {};
    for (std::size_t i = 0; i < shortest; ++i) {
        std::uint32_t highest = 0;
#pragma GCC unroll 4
        for (std::size_t k = 0; k < STREAMS; ++k) {
            states[k] = step(states[k], text[starts[k] + i]);
            highest = std::max(highest, states[k]);
        }
        if (highest < first_match_state) continue;
        for (std::size_t k = 0; k < STREAMS; ++k)
            if (states[k] >= first_match_state)
                ends[starts[k] + found[k]++] = name_end{static_cast<std::uint32_t>(starts[k] + i), states[k]};
    }
    std::size_t total = 0;
    for (std::size_t k = 0; k < STREAMS; ++k) {
        name_end* own = ends + starts[k];
        found[k] += run_stream(text, starts[k] + shortest, starts[k + 1], states[k], own + found[k]);
        std::memmove(ends + total, own, found[k] * sizeof(name_end));
        total += found[k];
    }
    return total;
}

}  // namespace

std::size_t build_name_automaton(bool leave_out_needed) {
    assign_byte_classes(leave_out_needed);
    state_count = 0;
    new_state();
    std::size_t names = 0;
    for (int slot = 0; slot < name_count; ++slot) {
        if (leave_out_needed && needed[slot]) continue;
        insert_name(slot);
        ++names;
    }
    link_failures();
    renumber_states();
    return names;
}

std::size_t find_name_ends(const char* text, std::size_t size, name_end* ends) {
    if (size < SPLIT_MIN_SIZE) return run_stream(text, 0, size, 0, ends);
    return run_streams(text, size, ends);
}

names_ending names_ending_at(const name_end& end) { return names_ending{end.state, -1}; }

bool next_name_ending(names_ending& names) {
    if (names.slot >= 0 && same_name_next[names.slot] >= 0) {
        names.slot = same_name_next[names.slot];
        return true;
    }
    while (names.next_state != 0) {
        const std::uint32_t* columns = transitions + names.next_state;
        names.next_state = columns[class_count + 1];
        names.slot = static_cast<int>(columns[class_count]) - 1;
        if (names.slot >= 0) return true;
    }
    return false;
}
