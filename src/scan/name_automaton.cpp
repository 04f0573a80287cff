#include "scan/name_automaton.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "common/assertions.h"
#include "common/heap_values.h"
#include "scan/automaton_tables.h"
#include "scan/block_filter.h"

namespace {

// When names can end in more than one block in FILTER_DENSE, the filter
// saves nothing: the automaton reads the whole text, in streams, and the
// filter rests for FILTER_REST texts, twice as many after each time in a
// row it saved nothing, up to FILTER_REST << FILTER_REST_DOUBLINGS (a text
// where names can end everywhere seldom changes within a few parts).
constexpr std::size_t FILTER_DENSE = 4;
constexpr std::size_t FILTER_REST_DOUBLINGS = 3;
// A text shorter than this, such as a single piece, is read whole: the
// filter would cost more than it could save.
constexpr std::size_t FILTER_MIN_SIZE = 1024;
constexpr std::size_t FILTER_REST = 8;

constexpr std::size_t STREAMS = 8;
// Below this size a text is read as one stream.
constexpr std::size_t SPLIT_MIN_SIZE = 4096;
static_assert(SPLIT_MIN_SIZE >= STREAMS, "every stream but the first starts inside the text");

// --- Building ---------------------------------------------------------------

// What a build reads: the table and which of its slots to take.
struct build_input {
    const name_table& table;
    bool leave_out_needed;
    bool takes(name_slot slot) const { return !(leave_out_needed && table.needed[slot]); }
};

void assign_byte_classes(name_automaton& automaton, const build_input& in) {
    bool used[BYTE_VALUES] = {};
    for (name_slot slot = 0; slot < in.table.name_count; ++slot) {
        if (!in.takes(slot)) continue;
        for (std::size_t i = 0; i < in.table.name_length[slot]; ++i)
            used[static_cast<unsigned char>(in.table.names[slot][i])] = true;
    }
    automaton.class_count = 1;
    for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte)
        automaton.byte_class[byte] = used[byte] ? static_cast<class_number>(automaton.class_count++) : 0;
    MURV_ASSERT(automaton.class_count <= MAX_CLASSES);
}

// Byte order, a name before the longer ones it begins.
bool sorts_before(const name_table& table, name_slot first, name_slot second) {
    std::size_t common = std::min(table.name_length[first], table.name_length[second]);
    int order = std::memcmp(table.names[first], table.names[second], common);
    if (order != 0) return order < 0;
    return table.name_length[first] < table.name_length[second];
}

std::size_t sort_names(name_automaton& automaton, const build_input& in) {
    std::size_t count = 0;
    for (name_slot slot = 0; slot < in.table.name_count; ++slot)
        if (in.takes(slot)) automaton.sorted_names[count++].slot = slot;
    std::sort(automaton.sorted_names, automaton.sorted_names + count,
              [&in](const sorted_name& first, const sorted_name& second) {
                  return sorts_before(in.table, first.slot, second.slot);
              });
    return count;
}

state_number new_state(name_automaton& automaton, unsigned char byte) {
    MURV_ASSERT(automaton.state_count < MAX_STATES);
    auto state = static_cast<state_number>(automaton.state_count++);
    automaton.edge_byte[state] = byte;
    automaton.trie[state].first_child = 0;
    automaton.trie[state].child_end = 0;
    automaton.trie[state].terminal_slot = -1;
    return state;
}

// One level of the trie per byte position. In sorted order the names that
// share a prefix stand together, so the states of one level come out in
// breadth-first order with each state's children together, in byte order.
// The table holds each name once, so each name ends at a state of its own.
void build_trie(name_automaton& automaton, const name_table& table, std::size_t names) {
    automaton.state_count = 0;
    new_state(automaton, 0);
    for (std::size_t i = 0; i < names; ++i) automaton.sorted_names[i].state = 0;
    for (std::size_t depth = 0; depth < NAME_SLOT_SIZE; ++depth) {
        std::size_t parent_before = automaton.state_count;  // no state has this number yet
        unsigned char byte_before = 0;
        state_number child_before = 0;
        for (std::size_t i = 0; i < names; ++i) {
            name_slot slot = automaton.sorted_names[i].slot;
            if (table.name_length[slot] <= depth) continue;
            state_number parent = automaton.sorted_names[i].state;
            auto byte = static_cast<unsigned char>(table.names[slot][depth]);
            if (parent != parent_before || byte != byte_before) {
                child_before = new_state(automaton, byte);
                if (automaton.trie[parent].child_end == 0) automaton.trie[parent].first_child = child_before;
                automaton.trie[parent].child_end = static_cast<state_number>(child_before + 1);
                parent_before = parent;
                byte_before = byte;
            }
            automaton.sorted_names[i].state = child_before;
        }
    }
    for (std::size_t i = 0; i < names; ++i) {
        MURV_ASSERT(automaton.trie[automaton.sorted_names[i].state].terminal_slot < 0);
        automaton.trie[automaton.sorted_names[i].state].terminal_slot = automaton.sorted_names[i].slot;
    }
}

// The child of `state` reached by `byte`, or 0 for none.
state_number child_by(const name_automaton& automaton, std::uint32_t state, unsigned char byte) {
    const std::uint8_t* low = automaton.edge_byte + automaton.trie[state].first_child;
    const std::uint8_t* high = automaton.edge_byte + automaton.trie[state].child_end;
    const std::uint8_t* found = std::lower_bound(low, high, byte);
    return found != high && *found == byte ? static_cast<state_number>(found - automaton.edge_byte) : 0;
}

// Breadth first, so that a state's failure state, being shallower, is known
// before its children need it.
void link_failures(name_automaton& automaton) {
    automaton.trie[0].failure_link = 0;
    automaton.trie[0].output_link = 0;
    for (std::size_t state = 0; state < automaton.state_count; ++state) {
        for (std::size_t child = automaton.trie[state].first_child; child < automaton.trie[state].child_end; ++child) {
            state_number fallback = 0;
            if (state != 0) {
                std::uint32_t from = automaton.trie[state].failure_link;
                while ((fallback = child_by(automaton, from, automaton.edge_byte[child])) == 0 && from != 0)
                    from = automaton.trie[from].failure_link;
            }
            automaton.trie[child].failure_link = fallback;
            automaton.trie[child].output_link =
                automaton.trie[fallback].terminal_slot >= 0 ? fallback : automaton.trie[fallback].output_link;
        }
    }
}

bool ends_a_name(const name_automaton& automaton, std::size_t state) {
    return automaton.trie[state].terminal_slot >= 0 || automaton.trie[state].output_link != 0;
}

// The states with a dense row are the shallowest ones: a breadth-first
// prefix, so a state's failure state has its row whenever the state has.
// Among them those where no name ends come first; deeper states keep their
// breadth-first numbers.
void number_states(name_automaton& automaton, std::size_t dense_state_cap) {
    std::size_t most = DENSE_ENTRIES / automaton.class_count;
    if (dense_state_cap > 0) most = std::min(most, dense_state_cap);
    automaton.dense_count = static_cast<std::uint32_t>(std::min(automaton.state_count, most));
    std::uint32_t next = 0;
    for (std::uint32_t state = 0; state < automaton.dense_count; ++state)
        if (!ends_a_name(automaton, state)) automaton.trie[state].final_number = static_cast<state_number>(next++);
    automaton.first_special = next;
    for (std::uint32_t state = 0; state < automaton.dense_count; ++state)
        if (ends_a_name(automaton, state)) automaton.trie[state].final_number = static_cast<state_number>(next++);
    for (std::size_t state = automaton.dense_count; state < automaton.state_count; ++state)
        automaton.trie[state].final_number = static_cast<state_number>(state);
    MURV_ASSERT(automaton.trie[0].final_number == 0);
}

// The column of a class in the dense rows.
state_number* dense_column(state_number* rows, std::uint32_t dense_count, std::size_t byte_class_number) {
    return rows + byte_class_number * dense_count;
}

void fill_state_tables(name_automaton& automaton, const name_table& table) {
    for (std::size_t state = 0; state < automaton.state_count; ++state) {
        state_number number = automaton.trie[state].final_number;
        name_slot slot = automaton.trie[state].terminal_slot;
        automaton.names_at[number].match_slot = slot;
        automaton.names_at[number].match_length = slot >= 0 ? table.name_length[slot] : 0;
        automaton.names_at[number].match_next = automaton.trie[automaton.trie[state].output_link].final_number;
        if (state >= automaton.dense_count)
            automaton.names_at[number].deep_failure = automaton.trie[automaton.trie[state].failure_link].final_number;
    }
    for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte)
        automaton.column_start[byte] = static_cast<std::uint32_t>(automaton.byte_class[byte] * automaton.dense_count);
    // Breadth first: a state's failure state, being shallower, has its row
    // filled already, and the state's row is that row but for its children.
    for (std::uint32_t state = 0; state < automaton.dense_count; ++state) {
        state_number number = automaton.trie[state].final_number;
        state_number fallback = automaton.trie[automaton.trie[state].failure_link].final_number;
        for (std::size_t c = 0; c < automaton.class_count; ++c) {
            state_number* column = dense_column(automaton.dense_rows, automaton.dense_count, c);
            column[number] = state == 0 ? state_number{0} : column[fallback];
        }
        for (std::size_t child = automaton.trie[state].first_child; child < automaton.trie[state].child_end; ++child)
            dense_column(automaton.dense_rows, automaton.dense_count,
                         automaton.byte_class[automaton.edge_byte[child]])[number] = automaton.trie[child].final_number;
    }
}

void add_to_set(byte_set_tables& set, unsigned char byte) {
    std::uint8_t* half = byte < FIRST_OF_HIGH_HALF ? set.low_half : set.high_half;
    half[byte & LOW_FOUR_BITS] =
        static_cast<std::uint8_t>(half[byte & LOW_FOUR_BITS] | 1U << ((byte >> HIGH_FOUR_BITS_SHIFT) & BIT_IN_HALF));
}

void set_pair(name_automaton& automaton, unsigned before, unsigned byte) {
    unsigned pair = before << BITS_PER_BYTE | byte;
    automaton.ends_pair[pair / WORD_BITS] |= std::uint64_t{1} << (pair % WORD_BITS);
}

// The sets of the bytes at each name's last four positions, a position a
// name does not reach taking every byte: first as each byte's positions,
// then as the sets the vector form reads.
void fill_last_four(name_automaton& automaton, const name_table& table, std::size_t names) {
    constexpr std::size_t SHORTEST_WORTH_IT = 3;
    automaton.last_four_worth_trying = names > 0;
    std::fill(std::begin(automaton.end_positions), std::end(automaton.end_positions), std::uint8_t{0});
    unsigned every_byte = 0;  // the positions some name does not reach
    for (std::size_t i = 0; i < names; ++i) {
        name_slot slot = automaton.sorted_names[i].slot;
        std::size_t length = table.name_length[slot];
        if (length < SHORTEST_WORTH_IT) automaton.last_four_worth_trying = false;
        for (std::size_t back = 0; back < END_SET_POSITIONS; ++back) {
            unsigned position = 1U << (END_SET_POSITIONS - 1 - back);
            if (back >= length) {
                every_byte |= position;
                continue;
            }
            auto byte = static_cast<unsigned char>(table.names[slot][length - 1 - back]);
            automaton.end_positions[byte] = static_cast<std::uint8_t>(automaton.end_positions[byte] | position);
        }
    }
    std::fill(std::begin(automaton.end_sets), std::end(automaton.end_sets), byte_set_tables{});
    for (unsigned byte = 0; byte < BYTE_VALUES; ++byte) {
        unsigned positions = automaton.end_positions[byte] | every_byte;
        automaton.end_positions[byte] = static_cast<std::uint8_t>(positions);
        for (std::size_t back = 0; back < END_SET_POSITIONS; ++back)
            if ((positions >> (END_SET_POSITIONS - 1 - back) & 1U) != 0)
                add_to_set(automaton.end_sets[back], static_cast<unsigned char>(byte));
    }
}

void fill_filter(name_automaton& automaton, const name_table& table, std::size_t names) {
    std::memset(automaton.ends_pair, 0, sizeof automaton.ends_pair);
    std::memset(automaton.ends_byte, 0, sizeof automaton.ends_byte);
    automaton.single_ends = byte_set_tables{};
    automaton.pair_ends = byte_set_tables{};
    automaton.pair_starts = byte_set_tables{};
    for (std::size_t i = 0; i < names; ++i) {
        name_slot slot = automaton.sorted_names[i].slot;
        std::size_t length = table.name_length[slot];
        auto last = static_cast<unsigned char>(table.names[slot][length - 1]);
        automaton.ends_byte[last] = 1;
        if (length >= 2) {
            auto before = static_cast<unsigned char>(table.names[slot][length - 2]);
            set_pair(automaton, before, last);
            add_to_set(automaton.pair_ends, last);
            add_to_set(automaton.pair_starts, before);
            continue;
        }
        add_to_set(automaton.single_ends, last);
        for (unsigned before = 0; before < BYTE_VALUES; ++before) set_pair(automaton, before, last);
    }
}

// --- Reading a text ---------------------------------------------------------

bool has_row(const name_automaton& automaton, std::uint32_t state) { return state < automaton.dense_count; }

std::uint32_t dense_step(const name_automaton& automaton, std::uint32_t state, char byte) {
    MURV_ASSERT(has_row(automaton, state));
    return automaton.dense_rows[automaton.column_start[static_cast<unsigned char>(byte)] + state];
}

// A state without a row: its child, or the failure states' until one has a
// row. Each failure step goes back at least one byte of the prefix read, and
// a byte read goes forward at most one, so these steps cost at most one per
// byte over a text.
std::uint32_t deep_step(const name_automaton& automaton, std::uint32_t state, char byte) {
    MURV_ASSERT(!has_row(automaton, state) && state < automaton.state_count);
    auto value = static_cast<unsigned char>(byte);
    for (;;) {
        if (state_number child = child_by(automaton, state, value)) return child;
        state = automaton.names_at[state].deep_failure;
        if (has_row(automaton, state)) return dense_step(automaton, state, byte);
    }
}

bool is_match(const name_automaton& automaton, std::uint32_t state) {
    return automaton.names_at[state].match_slot >= 0 || automaton.names_at[state].match_next != 0;
}

// Which states where a name ends a run of its last byte, or of its last two
// bytes alternating, brings back; every other state is left to be read
// (a state whose own string is no name, where only a shorter one ends, is
// one, for the price of a pass over the names instead of the states).
void find_run_periods(name_automaton& automaton, const name_table& table, std::size_t names) {
    std::fill_n(automaton.run_period, automaton.state_count, std::uint8_t{0});
    for (std::size_t i = 0; i < names; ++i) {
        name_slot slot = automaton.sorted_names[i].slot;
        std::size_t length = table.name_length[slot];
        std::uint32_t number = automaton.trie[automaton.sorted_names[i].state].final_number;
        char last = table.names[slot][length - 1];
        if (next_name_state(automaton, number, last) == number) {
            automaton.run_period[number] = 1;
        } else if (length >= 2) {
            std::uint32_t between = next_name_state(automaton, number, table.names[slot][length - 2]);
            if (next_name_state(automaton, between, last) == number) automaton.run_period[number] = 2;
        }
    }
}

// Reads text[from, to) on from `state`, which is left where the text leaves
// it; stores the ends found from `ends[0]` on and returns how many.
std::size_t run_stream(const name_automaton& automaton, const char* text, std::size_t from, std::size_t to,
                       std::uint32_t& state, name_end* ends) {
    // In locals: the stores of ends could otherwise change them, as far as
    // the compiler can tell, and it would load them again after each.
    const state_number* rows = automaton.dense_rows;
    const std::uint32_t* columns = automaton.column_start;
    const std::uint32_t special = automaton.first_special;
    const std::uint32_t with_rows = automaton.dense_count;
    std::size_t found = 0;
    std::uint32_t at_state = state;
    for (std::size_t at = from; at < to; ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        at_state = at_state < with_rows ? rows[columns[byte] + at_state] : deep_step(automaton, at_state, text[at]);
        if (at_state >= special && (at_state < with_rows || is_match(automaton, at_state)))
            ends[found++] = name_end{static_cast<std::uint32_t>(at), at_state};
    }
    state = at_state;
    return found;
}

// Reads on alone from text[next], in a state without a row, until the
// state has one again or `to` is reached; returns where it stopped, having
// added the ends found to ends[found...].
std::size_t leave_deep_states(const name_automaton& automaton, const char* text, std::size_t next, std::size_t to,
                              std::uint32_t& state, name_end* ends, std::size_t& found) {
    while (next < to && !has_row(automaton, state)) {
        state = deep_step(automaton, state, text[next]);
        if (state >= automaton.first_special && is_match(automaton, state))
            ends[found++] = name_end{static_cast<std::uint32_t>(next), state};
        ++next;
    }
    return next;
}

// Where each stream begins: near an even share of the text, right after a
// byte that stands in no name, where the automaton is back at its root
// whatever came before, so no name is lost at the seam.
void choose_stream_starts(const name_automaton& automaton, const char* text, std::size_t size,
                          std::size_t (&starts)[STREAMS + 1]) {
    starts[0] = 0;
    starts[STREAMS] = size;
    for (std::size_t k = 1; k < STREAMS; ++k) {
        std::size_t at = std::max(starts[k - 1], k * size / STREAMS);
        MURV_ASSERT(at > 0);
        while (at < size && automaton.byte_class[static_cast<unsigned char>(text[at - 1])] != 0) ++at;
        starts[k] = at;
    }
}

// Runs the streams' rounds from `round` on, each stream k reading
// text[offset[k] + round], until a round leaves one of them at a state that
// ends a name or has no row, or until `rounds`; returns the round it
// stopped after (having read it), or `rounds`. Everything it works with is
// held in locals, so the loop keeps the states in registers (on x86-64 a
// pointer or two may live on the stack: their loads are not on the chain
// of look-ups). (GCC would pack the states into vectors at every round,
// for the stores after the loop, several instructions more per round:
// CMakeLists.txt builds this file without that vectorization.)
std::size_t plain_rounds(const name_automaton& automaton, const char* text, const std::size_t (&offset)[STREAMS],
                         std::size_t round, std::size_t rounds, std::uint32_t (&states)[STREAMS]) {
    // Two fours of streams: the second four's offsets and states from
    // `HALF` on.
    constexpr std::size_t HALF = 4;
    static_assert(STREAMS == 2 * HALF, "the loop below reads eight streams");
    const std::size_t* second_offsets = offset + HALF;
    std::uint32_t* second_states = states + HALF;
    const state_number* rows = automaton.dense_rows;
    const std::uint32_t* columns = automaton.column_start;
    const std::uint32_t special = automaton.first_special;
    const char* text0 = text + offset[0];
    const char* text1 = text + offset[1];
    const char* text2 = text + offset[2];
    const char* text3 = text + offset[3];
    const char* text4 = text + second_offsets[0];
    const char* text5 = text + second_offsets[1];
    const char* text6 = text + second_offsets[2];
    const char* text7 = text + second_offsets[3];
    std::uint32_t state0 = states[0];
    std::uint32_t state1 = states[1];
    std::uint32_t state2 = states[2];
    std::uint32_t state3 = states[3];
    std::uint32_t state4 = second_states[0];
    std::uint32_t state5 = second_states[1];
    std::uint32_t state6 = second_states[2];
    std::uint32_t state7 = second_states[3];
    // A stream left without a row has reached the end of its part, and so
    // has the last round.
    MURV_ASSERT(round >= rounds || std::all_of(states, states + STREAMS, [&automaton](std::uint32_t state) {
                    return has_row(automaton, state);
                }));
    for (; round < rounds; ++round) {
        state0 = rows[columns[static_cast<unsigned char>(text0[round])] + state0];
        state1 = rows[columns[static_cast<unsigned char>(text1[round])] + state1];
        state2 = rows[columns[static_cast<unsigned char>(text2[round])] + state2];
        state3 = rows[columns[static_cast<unsigned char>(text3[round])] + state3];
        state4 = rows[columns[static_cast<unsigned char>(text4[round])] + state4];
        state5 = rows[columns[static_cast<unsigned char>(text5[round])] + state5];
        state6 = rows[columns[static_cast<unsigned char>(text6[round])] + state6];
        state7 = rows[columns[static_cast<unsigned char>(text7[round])] + state7];
        if ((state0 >= special || state1 >= special || state2 >= special || state3 >= special) ||
            (state4 >= special || state5 >= special || state6 >= special || state7 >= special))
            break;
    }
    states[0] = state0;
    states[1] = state1;
    states[2] = state2;
    states[3] = state3;
    second_states[0] = state4;
    second_states[1] = state5;
    second_states[2] = state6;
    second_states[3] = state7;
    return round;
}

// Reading a byte waits for the look-up of the byte before it; eight streams
// over eight parts of the text keep eight look-ups under way at once (four
// left the processor idle between them: 7-9% slower on the program text). Stream k
// stores its ends from ends[starts[k]] on: it cannot find more ends than it
// has bytes, so the streams never overwrite each other. The first stream
// goes on from `state`; the others start at the root.
std::size_t run_streams(const name_automaton& automaton, const char* text, std::size_t size, std::uint32_t& state,
                        name_end* ends) {
    std::size_t starts[STREAMS + 1];
    choose_stream_starts(automaton, text, size, starts);
    // Stream k reads text[offset[k] + i] in round i; a stream that goes on
    // alone for a while moves its offset on by as much.
    std::size_t offset[STREAMS];
    std::uint32_t states[STREAMS] = {};
    std::size_t found[STREAMS] = {};
    std::size_t rounds = size;
    for (std::size_t k = 0; k < STREAMS; ++k) {
        offset[k] = starts[k];
        rounds = std::min(rounds, starts[k + 1] - starts[k]);
    }
    states[0] = state;
    offset[0] = leave_deep_states(automaton, text, 0, starts[1], states[0], ends, found[0]);
    rounds = std::min(rounds, starts[1] - offset[0]);
    std::size_t round = 0;
    while ((round = plain_rounds(automaton, text, offset, round, rounds, states)) < rounds) {
        for (std::size_t k = 0; k < STREAMS; ++k) {
            if (states[k] < automaton.first_special) continue;
            std::size_t at = offset[k] + round;
            if (has_row(automaton, states[k])) {
                ends[starts[k] + found[k]++] = name_end{static_cast<std::uint32_t>(at), states[k]};
                continue;
            }
            if (is_match(automaton, states[k]))
                ends[starts[k] + found[k]++] = name_end{static_cast<std::uint32_t>(at), states[k]};
            std::size_t resume =
                leave_deep_states(automaton, text, at + 1, starts[k + 1], states[k], ends + starts[k], found[k]);
            offset[k] = resume - (round + 1);
            rounds = std::min(rounds, starts[k + 1] - offset[k]);
        }
        ++round;
    }
    std::size_t total = 0;
    for (std::size_t k = 0; k < STREAMS; ++k) {
        name_end* own = ends + starts[k];
        found[k] += run_stream(automaton, text, offset[k] + rounds, starts[k + 1], states[k], own + found[k]);
        std::memmove(ends + total, own, found[k] * sizeof(name_end));
        total += found[k];
        if (starts[k + 1] > starts[k]) state = states[k];
    }
    return total;
}

// Texts of whole laps of LAP_SIZE bytes, in an automaton where every state
// has a row, are read by streams a fixed distance apart: stream k reads
// its own LAP_SIZE / STREAMS bytes of each lap from k * LANE on, starting
// LEAD_IN bytes before them at the root (a state is never longer than a
// name, so those bytes bring it to the state it would have had) and
// keeping only the ends in its own bytes; the first stream goes on from
// the state the lap begins in, and reads LEAD_IN bytes past its own
// instead. Every stream then reads the same bytes of one pointer's
// offsets, fixed when the program is built, and that one pointer and the
// eight states stay in registers. (The streams of run_streams start where
// they may, and need a pointer each, more than the registers hold.)
constexpr std::size_t LAP_SIZE = std::size_t{1} << 14;
constexpr std::size_t LANE = LAP_SIZE / STREAMS;
constexpr std::size_t LEAD_IN = NAME_SLOT_SIZE;
constexpr std::size_t LAP_ROUNDS = LANE + LEAD_IN;
static_assert(LANE > LEAD_IN, "a stream's lead-in lies in the lane before its own");

// Where stream k reads in round 0 of a lap.
constexpr std::size_t lap_offset(std::size_t stream) { return stream == 0 ? 0 : stream * LANE - LEAD_IN; }

// Whether stream k's byte of `round` is one of its own.
constexpr bool in_own_lane(std::size_t stream, std::size_t round) {
    return stream == 0 ? round < LANE : round >= LEAD_IN;
}

// As plain_rounds, for the streams of a lap at `lap`.
std::size_t lap_rounds(const name_automaton& automaton, const unsigned char* lap, std::size_t round,
                       std::uint32_t (&states)[STREAMS]) {
    // Two fours of streams, as in plain_rounds.
    constexpr std::size_t HALF = 4;
    static_assert(STREAMS == 2 * HALF, "the loop below reads eight streams");
    std::uint32_t* second_states = states + HALF;
    const state_number* rows = automaton.dense_rows;
    const std::uint32_t* columns = automaton.column_start;
    const std::uint32_t special = automaton.first_special;
    std::uint32_t state0 = states[0];
    std::uint32_t state1 = states[1];
    std::uint32_t state2 = states[2];
    std::uint32_t state3 = states[3];
    std::uint32_t state4 = second_states[0];
    std::uint32_t state5 = second_states[1];
    std::uint32_t state6 = second_states[2];
    std::uint32_t state7 = second_states[3];
    for (; round < LAP_ROUNDS; ++round) {
        const unsigned char* first = lap + round;
        const unsigned char* second = first + lap_offset(HALF);
        state0 = rows[columns[first[lap_offset(0)]] + state0];
        state1 = rows[columns[first[lap_offset(1)]] + state1];
        state2 = rows[columns[first[lap_offset(2)]] + state2];
        state3 = rows[columns[first[lap_offset(3)]] + state3];
        state4 = rows[columns[second[0]] + state4];
        state5 = rows[columns[second[LANE]] + state5];
        state6 = rows[columns[second[2 * LANE]] + state6];
        state7 = rows[columns[second[3 * LANE]] + state7];
        if ((state0 >= special || state1 >= special || state2 >= special || state3 >= special) ||
            (state4 >= special || state5 >= special || state6 >= special || state7 >= special))
            break;
    }
    states[0] = state0;
    states[1] = state1;
    states[2] = state2;
    states[3] = state3;
    second_states[0] = state4;
    second_states[1] = state5;
    second_states[2] = state6;
    second_states[3] = state7;
    return round;
}

// Reads the lap at text[start, start + LAP_SIZE) on from `state`, which is
// left where the lap leaves it; stores the ends found from ends[0] on, stream
// k's first from ends[k * LANE] (it has no more than LANE bytes of its own),
// and returns how many.
std::size_t run_lap(const name_automaton& automaton, const char* text, std::size_t start, std::uint32_t& state,
                    name_end* ends) {
    const auto* lap = reinterpret_cast<const unsigned char*>(text + start);
    std::uint32_t states[STREAMS] = {};
    std::size_t found[STREAMS] = {};
    states[0] = state;
    std::size_t round = 0;
    while ((round = lap_rounds(automaton, lap, round, states)) < LAP_ROUNDS) {
        for (std::size_t k = 0; k < STREAMS; ++k)
            if (states[k] >= automaton.first_special && in_own_lane(k, round))
                ends[k * LANE + found[k]++] =
                    name_end{static_cast<std::uint32_t>(start + lap_offset(k) + round), states[k]};
        ++round;
    }
    std::size_t total = 0;
    for (std::size_t k = 0; k < STREAMS; ++k) {
        std::memmove(ends + total, ends + k * LANE, found[k] * sizeof(name_end));
        total += found[k];
    }
    state = states[STREAMS - 1];
    return total;
}

// A text too short for run_streams, in an automaton where every state has
// a row, is read by LANES lanes at once, each over its share of the text
// and starting LEAD_IN bytes before it at the root, as the streams of a lap
// do, the first going on from the text's state. Where names end at nearly
// every byte (one stream then waits at every byte for the look-up before),
// each lane stores every end without a branch, and the lanes' look-ups are
// under way together; a lane at its lead-in, or past its share, stores none.
constexpr std::size_t LANES = 4;
constexpr std::size_t LANES_MIN_SIZE = 256;
static_assert(LANES_MIN_SIZE / LANES > LEAD_IN, "a lane's lead-in lies in the lane before its own");

// The lanes of one text: lane k reads text[start[k] + round] in a round,
// and stores the ends of its own bytes from ends[own[k]] on.
struct lanes {
    const unsigned char* text;
    std::size_t start[LANES];
    std::size_t own[LANES];
    std::size_t found[LANES];
    std::uint32_t state[LANES];
};

// Rounds [round, to) of the lanes; a lane stores its ends only when its
// `keeps` is set.
template <bool KEEPS0, bool KEEPS1, bool KEEPS2, bool KEEPS3>
void lane_rounds(const name_automaton& automaton, lanes& in, std::size_t round, std::size_t to, name_end* ends) {
    static_assert(LANES == 4, "the loop below reads four lanes");
    const state_number* rows = automaton.dense_rows;
    const std::uint32_t* columns = automaton.column_start;
    const std::uint32_t special = automaton.first_special;
    const unsigned char* text0 = in.text + in.start[0];
    const unsigned char* text1 = in.text + in.start[1];
    const unsigned char* text2 = in.text + in.start[2];
    const unsigned char* text3 = in.text + in.start[3];
    name_end* ends0 = ends + in.own[0] + in.found[0];
    name_end* ends1 = ends + in.own[1] + in.found[1];
    name_end* ends2 = ends + in.own[2] + in.found[2];
    name_end* ends3 = ends + in.own[3] + in.found[3];
    std::uint32_t state0 = in.state[0];
    std::uint32_t state1 = in.state[1];
    std::uint32_t state2 = in.state[2];
    std::uint32_t state3 = in.state[3];
    for (; round < to; ++round) {
        state0 = rows[columns[text0[round]] + state0];
        state1 = rows[columns[text1[round]] + state1];
        state2 = rows[columns[text2[round]] + state2];
        state3 = rows[columns[text3[round]] + state3];
        if constexpr (KEEPS0) {
            *ends0 = name_end{static_cast<std::uint32_t>(in.start[0] + round), state0};
            ends0 += state0 >= special ? 1 : 0;
        }
        if constexpr (KEEPS1) {
            *ends1 = name_end{static_cast<std::uint32_t>(in.start[1] + round), state1};
            ends1 += state1 >= special ? 1 : 0;
        }
        if constexpr (KEEPS2) {
            *ends2 = name_end{static_cast<std::uint32_t>(in.start[2] + round), state2};
            ends2 += state2 >= special ? 1 : 0;
        }
        if constexpr (KEEPS3) {
            *ends3 = name_end{static_cast<std::uint32_t>(in.start[3] + round), state3};
            ends3 += state3 >= special ? 1 : 0;
        }
    }
    in.found[0] = static_cast<std::size_t>(ends0 - ends) - in.own[0];
    in.found[1] = static_cast<std::size_t>(ends1 - ends) - in.own[1];
    in.found[2] = static_cast<std::size_t>(ends2 - ends) - in.own[2];
    in.found[3] = static_cast<std::size_t>(ends3 - ends) - in.own[3];
    in.state[0] = state0;
    in.state[1] = state1;
    in.state[2] = state2;
    in.state[3] = state3;
}

// Lane k's own bytes are text[k * share, (k + 1) * share), the last lane's
// running to the text's end. Round r: lane 0 reads text[r], lane k > 0
// text[k * share - LEAD_IN + r]. Lane 0 owns rounds [0, share), the
// others [LEAD_IN, LEAD_IN + share), and the last lane the few after them
// that its longer share holds, read alone.
std::size_t run_lanes(const name_automaton& automaton, const char* text, std::size_t size, name_reading& reading,
                      name_end* ends) {
    std::size_t share = size / LANES;
    lanes in{};
    in.text = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t k = 0; k < LANES; ++k) {
        in.start[k] = k == 0 ? 0 : k * share - LEAD_IN;
        in.own[k] = k * share;
    }
    in.state[0] = reading.state;
    lane_rounds<true, false, false, false>(automaton, in, 0, LEAD_IN, ends);
    lane_rounds<true, true, true, true>(automaton, in, LEAD_IN, share, ends);
    lane_rounds<false, true, true, true>(automaton, in, share, share + LEAD_IN, ends);
    reading.bytes_stepped += LANES * LEAD_IN;  // the lead-ins, and the first lane's past its share
    std::size_t last = LANES - 1;
    std::uint32_t state = in.state[last];
    std::size_t tail = in.own[last] + share;
    in.found[last] += run_stream(automaton, text, tail, size, state, ends + in.own[last] + in.found[last]);
    std::size_t total = 0;
    for (std::size_t k = 0; k < LANES; ++k) {
        std::memmove(ends + total, ends + in.own[k], in.found[k] * sizeof(name_end));
        total += in.found[k];
    }
    reading.state = state;
    return total;
}

// Reads a text as run_streams does, its whole laps by run_lap when every
// state has a row; the rest as before.
std::size_t run_laps_and_streams(const name_automaton& automaton, const char* text, std::size_t size,
                                 name_reading& reading, name_end* ends) {
    std::uint32_t& state = reading.state;
    std::size_t found = 0;
    std::size_t start = 0;
    if (automaton.dense_count == automaton.state_count) {
        for (; start + LAP_SIZE <= size; start += LAP_SIZE) {
            found += run_lap(automaton, text, start, state, ends + found);
            reading.bytes_stepped += STREAMS * LAP_ROUNDS - LAP_SIZE;  // the lead-ins
        }
    }
    if (start == size) return found;
    if (size - start < SPLIT_MIN_SIZE) return found + run_stream(automaton, text, start, size, state, ends + found);
    std::size_t rest = run_streams(automaton, text + start, size - start, state, ends + found);
    for (std::size_t i = 0; i < rest; ++i) ends[found + i].at += static_cast<std::uint32_t>(start);
    return found + rest;
}

bool filter_worth_trying(const name_automaton& automaton, name_reading& reading, std::size_t size) {
    if (automaton.filter == name_filter::none || size < FILTER_MIN_SIZE) return false;
    if (reading.filter_resting == 0) return true;
    --reading.filter_resting;
    return false;
}

// Marks the blocks of the text where a name can end, by the filter that
// last came out sparse (the pairs' at first), and when that comes out
// dense, by the other one if it may be tighter; true when the marks are
// sparse enough for the filter to save work. The one that was is tried
// first next time.
bool mark_sparsely(const name_automaton& automaton, name_reading& reading, const char* text, std::size_t size,
                   bool (&may_end)[MAX_FILTER_BLOCKS]) {
    std::size_t blocks = (size + FILTER_BLOCK - 1) / FILTER_BLOCK;
    filter_sets first = reading.by_last_four ? filter_sets::last_four : filter_sets::last_pairs;
    if (mark_filter_blocks(automaton, first, text, size, may_end) * FILTER_DENSE <= blocks) return true;
    if (!automaton.last_four_worth_trying) return false;
    filter_sets other = reading.by_last_four ? filter_sets::last_pairs : filter_sets::last_four;
    if (mark_filter_blocks(automaton, other, text, size, may_end) * FILTER_DENSE > blocks) return false;
    reading.by_last_four = !reading.by_last_four;
    return true;
}

// The automaton has read text[0, read) into `state` and is to go on from
// `from`, no name ending in between: it skips to NAME_SLOT_SIZE bytes
// before `from` if that is further on, at the root.
void skip_to(std::size_t& read, std::size_t from, std::uint32_t& state) {
    if (from <= read + NAME_SLOT_SIZE) return;
    read = from - NAME_SLOT_SIZE;
    state = NAME_SCAN_START;
}

// The filtered way: the automaton reads only the blocks where a name can
// end, each with up to NAME_SLOT_SIZE bytes before it, and the last
// NAME_SLOT_SIZE bytes of the text, to leave `state` as the whole text
// would. At most one end per byte read, so the ends fit.
std::size_t run_filtered(const name_automaton& automaton, const char* text, std::size_t size, name_reading& reading,
                         name_end* ends, const bool (&may_end)[MAX_FILTER_BLOCKS]) {
    std::size_t read = 0;
    std::size_t found = 0;
    for (std::size_t block = 0; block * FILTER_BLOCK < size; ++block) {
        if (!may_end[block]) continue;
        std::size_t from = block * FILTER_BLOCK;
        std::size_t to = std::min(from + FILTER_BLOCK, size);
        skip_to(read, from, reading.state);
        reading.bytes_stepped += to - read;
        found += run_stream(automaton, text, read, to, reading.state, ends + found);
        read = to;
    }
    skip_to(read, size, reading.state);
    reading.bytes_stepped += size - read;
    found += run_stream(automaton, text, read, size, reading.state, ends + found);
    return found;
}

}  // namespace

void automaton_deleter::operator()(name_automaton* automaton) const { std::free(automaton); }

// The tables are left as they come: a build writes what it reads, and the
// pages of the dense rows a small library never uses are never touched.
automaton_storage allocate_name_automaton() {
    void* memory = std::malloc(sizeof(name_automaton));
    if (memory == nullptr) out_of_memory(sizeof(name_automaton));
    return automaton_storage(static_cast<name_automaton*>(memory));
}

automaton_storage try_allocate_name_automaton(spare_memory_test_seam* seam) {
    return automaton_storage(static_cast<name_automaton*>(try_allocate(sizeof(name_automaton), seam)));
}

bool worth_rebuilding_without_marked(std::size_t names_held, std::size_t newly_marked) {
    return newly_marked > 0 && newly_marked * 4 >= names_held;
}

std::size_t build_name_automaton(name_automaton& automaton, const name_table& table, const automaton_options& options) {
    build_input in{table, options.leave_out_needed};
    assign_byte_classes(automaton, in);
    std::size_t names = sort_names(automaton, in);
    build_trie(automaton, table, names);
    link_failures(automaton);
    number_states(automaton, options.dense_state_cap);
    fill_state_tables(automaton, table);
    fill_filter(automaton, table, names);
    fill_last_four(automaton, table, names);
    find_run_periods(automaton, table, names);
    automaton.names_held = names;
    automaton.filter = options.filter;
    return names;
}

std::size_t automaton_names(const name_automaton& automaton) { return automaton.names_held; }

std::size_t continue_name_ends(const name_automaton& automaton, name_reading& reading, const char* text,
                               std::size_t size, name_end* ends) {
    MURV_ASSERT(size <= NAME_ENDS_MAX_TEXT);
    MURV_ASSERT(reading.state < automaton.state_count);
    if (filter_worth_trying(automaton, reading, size)) {
        bool may_end[MAX_FILTER_BLOCKS];
        if (mark_sparsely(automaton, reading, text, size, may_end)) {
            reading.filter_failures = 0;
            return run_filtered(automaton, text, size, reading, ends, may_end);
        }
        reading.filter_resting = FILTER_REST << std::min(reading.filter_failures, FILTER_REST_DOUBLINGS);
        ++reading.filter_failures;
    }
    reading.bytes_stepped += size;
    if (size < SPLIT_MIN_SIZE) {
        if (size >= LANES_MIN_SIZE && automaton.dense_count == automaton.state_count)
            return run_lanes(automaton, text, size, reading, ends);
        return run_stream(automaton, text, 0, size, reading.state, ends);
    }
    return run_laps_and_streams(automaton, text, size, reading, ends);
}

std::size_t find_name_ends(const name_automaton& automaton, const char* text, std::size_t size, name_end* ends) {
    name_reading reading;
    return continue_name_ends(automaton, reading, text, size, ends);
}

std::uint32_t next_name_state(const name_automaton& automaton, std::uint32_t state, char byte) {
    MURV_ASSERT(state < automaton.state_count);
    return has_row(automaton, state) ? dense_step(automaton, state, byte) : deep_step(automaton, state, byte);
}

const std::uint8_t* state_run_periods(const name_automaton& automaton) { return automaton.run_period; }

bool state_ends_names(const name_automaton& automaton, std::uint32_t state) {
    MURV_ASSERT(state < automaton.state_count);
    return is_match(automaton, state);
}

names_ending names_ending_at(const name_end& end) { return names_ending{end.state, -1, 0}; }

bool next_name_ending(const name_automaton& automaton, names_ending& names) {
    while (names.next_state != 0) {
        MURV_ASSERT(names.next_state < automaton.state_count);
        const state_names& at = automaton.names_at[names.next_state];
        names.slot = at.match_slot;
        names.length = at.match_length;
        names.next_state = at.match_next;
        if (names.slot >= 0) return true;
    }
    return false;
}
