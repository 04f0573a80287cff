#include "scan/shared_automata.h"

#include <algorithm>
#include <utility>

#include "common/assertions.h"

namespace {

// Under the monitor: a worker is done with an automaton; one no longer
// current goes when its last worker leaves it.
void leave_automaton(shared_automata& shared, std::size_t index) {
    MURV_ASSERT(index < 2 && shared.automata[index].users > 0);
    automaton_in_use& left = shared.automata[index];
    --left.users;
    if (left.users == 0 && index != shared.current) {
        left.owned.reset();
        left.automaton = nullptr;
    }
}

// The table as the automaton to build sees it: the names, with every mark
// handed in so far; none when no automaton is to be built now: while one is
// being built, or while the one before the current is still in use.
heap_value<name_table> table_to_shed(shared_automata& shared) {
    heap_value<name_table> marked;
    enter_monitor(shared.guard);
    MURV_ASSERT(shared.names_left <= shared.current_names);
    bool worth = !shared.building && shared.names_left > 0 && shared.automata[1 - shared.current].users == 0 &&
                 worth_rebuilding_without_marked(shared.current_names, shared.current_names - shared.names_left);
    if (worth) {
        marked = try_allocate_value<name_table>(shared.memory_seam);
        if (marked) {
            shared.building = true;
            *marked = *shared.table;
            for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) marked->needed[slot] |= shared.needed[slot];
        }
    }
    leave_monitor(shared.guard);
    return marked;
}

}  // namespace

void start_shared_automata(shared_automata& shared, const name_table& table, const automaton_options& build,
                           const name_automaton& first, spare_memory_test_seam* memory_seam) {
    start_monitor(shared.guard);
    shared.table = &table;
    shared.build = &build;
    shared.memory_seam = memory_seam;
    std::fill_n(shared.needed, MAX_NAMES, std::uint8_t{0});
    shared.current_names = automaton_names(first);
    shared.names_left = shared.current_names;
    shared.generation = 0;
    shared.all_marked = shared.names_left == 0;
    shared.automata[0].automaton = &first;
    shared.automata[0].users = 0;
    shared.automata[1].automaton = nullptr;
    shared.automata[1].users = 0;
    shared.current = 0;
    shared.building = false;
}

void end_shared_automata(shared_automata& shared) { end_monitor(shared.guard); }

void catch_up(shared_automata& shared, automaton_user& user, std::uint8_t* needed, name_search& search) {
    bool news = shared.generation.load(std::memory_order_acquire) != user.seen_generation;
    enter_monitor(shared.guard);
    if (news) {
        for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) needed[slot] |= shared.needed[slot];
        user.seen_generation = shared.generation.load(std::memory_order_relaxed);
    }
    if (user.automaton != shared.current) {
        if (user.automaton != automaton_user::NO_AUTOMATON) leave_automaton(shared, user.automaton);
        user.automaton = shared.current;
        MURV_ASSERT(shared.automata[user.automaton].automaton != nullptr);
        ++shared.automata[user.automaton].users;
        start_search(search, *shared.automata[user.automaton].automaton);
    }
    leave_monitor(shared.guard);
}

void hand_in_marks(shared_automata& shared, const std::uint8_t* needed) {
    enter_monitor(shared.guard);
    bool news = false;
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) {
        if (needed[slot] == 0 || shared.needed[slot] != 0) continue;
        // A name not handed in before is one the current automaton holds
        // (the table's own flags are clear while the workers scan).
        MURV_ASSERT(static_cast<name_slot>(slot) < shared.table->name_count && shared.names_left > 0);
        shared.needed[slot] = 1;
        --shared.names_left;
        news = true;
    }
    if (news) shared.generation.fetch_add(1, std::memory_order_release);
    if (shared.names_left == 0) shared.all_marked.store(true, std::memory_order_release);
    leave_monitor(shared.guard);
}

void shed_marked_names(shared_automata& shared) {
    heap_value<name_table> marked = table_to_shed(shared);
    if (!marked) return;
    automaton_options options = *shared.build;
    options.leave_out_needed = true;
    automaton_storage built = try_allocate_name_automaton(shared.memory_seam);
    if (!built) {
        enter_monitor(shared.guard);
        shared.building = false;
        leave_monitor(shared.guard);
        return;
    }
    std::size_t names = build_name_automaton(*built, *marked, options);
    enter_monitor(shared.guard);
    std::size_t next = 1 - shared.current;
    // At most two automata alive: the one replaced goes once its last
    // worker leaves it, and none is built before the one before it went.
    MURV_ASSERT(shared.building && shared.automata[next].automaton == nullptr && shared.automata[next].users == 0);
    shared.automata[next].automaton = built.get();
    shared.automata[next].owned = std::move(built);
    shared.automata[next].users = 0;
    std::size_t before = shared.current;
    shared.current = next;
    if (shared.automata[before].users == 0) {
        shared.automata[before].owned.reset();
        shared.automata[before].automaton = nullptr;
    }
    shared.current_names = names;
    // The names it holds that were marked while it was built.
    shared.names_left = names;
    for (name_slot slot = 0; slot < shared.table->name_count; ++slot)
        if (marked->needed[slot] == 0 && shared.needed[slot] != 0) {
            MURV_ASSERT(shared.names_left > 0);
            --shared.names_left;
        }
    shared.building = false;
    leave_monitor(shared.guard);
}
