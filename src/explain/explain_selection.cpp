#include "explain/explain_selection.h"

#include "explain/explain_headers.h"
#include "explain/explain_input.h"
#include "explain/explain_library.h"
#include "explain/explain_places.h"
#include "explain/explain_report.h"
#include "explain/explain_uses.h"
#include "library/library_format.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/reference_rules.h"

namespace {

// The block being read.
struct block_state {
    bool open;  // a header line came before
    bool selected;
    std::uint64_t number;
    std::size_t slot_count;
    std::int16_t slots[PIECE_MAX_SIZE];  // the names its header lists
    name_set referred;                   // the names its body refers to so far
};

block_state block;
std::uint64_t selected_blocks;
name_set provided;
// The names used but not provided, in the order of their first warning.
name_set unmet_seen;
std::int16_t unmet[MAX_NAMES];
std::size_t unmet_count;

explain_engine* engine;
// Where the first copied block lists each name; line 0 for none yet.
text_place first_copied_at[MAX_NAMES];

const char* library_name;
const char* reported_input;
block_observer observer;
void* observer_context;

void note_selected_block(int slot, std::uint64_t line) {
    ++selected_blocks;
    begin_note(library_name, line);
    add_text("block selected by ");
    add_quoted_slot(slot);
    end_diagnostic();
    begin_related_note(reported_input, engine->first_reference[slot], engine->table.name_length[slot]);
    add_quoted_slot(slot);
    add_text(" referenced here");
    end_diagnostic();
}

void warn_provided_twice(int slot, text_place place) {
    begin_warning(warning_kind::duplicate_name, library_name, place, engine->table.name_length[slot]);
    add_quoted_slot(slot);
    add_text(
        " is provided by this block and by an earlier one, and both are copied: the output defines it twice; "
        "keep one of the blocks, or list ");
    add_quoted_slot(slot);
    add_text(" on one header line only");
    end_diagnostic();
    begin_related_note(library_name, first_copied_at[slot], engine->table.name_length[slot]);
    add_quoted_slot(slot);
    add_text(" is first provided here");
    end_diagnostic();
}

// Each name of a copied block's header that an earlier copied block
// provides already; a name listed twice on one header line is one.
void check_names_provided_twice(const line_piece& header, piece_place place) {
    static name_set listed;
    clear_names(listed);
    header_cursor cursor = start_header_names(header);
    char name[NAME_TOKEN_WIDTH];
    for (;;) {
        std::size_t begin = next_header_name_start(cursor);
        std::size_t length = next_header_name(cursor, name);
        if (length == 0) break;
        int slot = find_name(engine->table, name, length);
        if (slot < 0 || names_hold(listed, slot)) continue;
        add_to_names(listed, slot);
        text_place at = place_of(place, begin);
        if (first_copied_at[slot].line == 0)
            first_copied_at[slot] = at;
        else if (first_copied_at[slot].line != at.line)
            warn_provided_twice(slot, at);
    }
}

void close_block() {
    if (!block.open) return;
    note_block_uses(block.slots, block.slot_count, block.referred);
    if (observer != nullptr) observer(observer_context, block.number, block.selected);
}

void open_block(const line_piece& header, piece_place place) {
    std::uint64_t number = block.open ? block.number + 1 : 0;
    close_block();
    block.open = true;
    block.number = number;
    block.slot_count = header_slots(header, block.slots);
    clear_names(block.referred);
    int slot = first_needed_header_name(engine->table, header);
    block.selected = slot >= 0;
    if (!block.selected) return;
    note_selected_block(slot, place.line);
    check_names_provided_twice(header, place);
}

void warn_unprovided_use(int slot, text_place place) {
    begin_warning(warning_kind::unselected_use, library_name, place, engine->table.name_length[slot]);
    add_quoted_slot(slot);
    add_text(" is used here, but the block that provides it, at ");
    add_place(library_name, text_place{first_header_line(slot), 0});
    add_text(", is not selected; mention ");
    add_quoted_slot(slot);
    add_text(" in the input too");
    end_diagnostic();
    if (names_hold(unmet_seen, slot)) return;
    add_to_names(unmet_seen, slot);
    unmet[unmet_count++] = static_cast<std::int16_t>(slot);
}

// What a block's body uses is every whole-word occurrence of a name in it,
// as a compiler reads the copied text: not murv's rule for the input, where
// only a name's first occurrence in a piece counts. The first use in the
// block is the one reported.
void read_body_piece(const line_piece& piece, piece_place place) {
    name_end ends[PIECE_MAX_SIZE];
    std::size_t count = find_name_ends(*engine->automaton, piece.bytes, piece.text_size, ends);
    for (std::size_t i = 0; i < count; ++i) {
        names_ending names = names_ending_at(ends[i]);
        while (next_name_ending(*engine->automaton, names)) {
            name_slot slot = names.slot;
            std::size_t begin = ends[i].at + 1 - names.length;
            if (names_hold(block.referred, slot)) continue;
            if (!is_whole_word(piece.bytes, piece.text_size, begin, names.length)) continue;
            add_to_names(block.referred, slot);
            if (block.selected && !names_hold(provided, slot)) warn_unprovided_use(slot, place_of(place, begin));
        }
    }
}

void note_names_to_mention() {
    static std::int16_t mention[MAX_NAMES];
    std::size_t count = names_to_mention(unmet, unmet_count, mention);
    if (count == 0) return;
    begin_file_note(reported_input);
    add_text("for every block that the selected blocks use, the input would also have to mention ");
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) add_text(", ");
        add_quoted_slot(mention[i]);
    }
    end_diagnostic();
}

}  // namespace

bool read_library_selection(explained_file& library, explain_engine& explaining, const char* input_name,
                            block_observer observe, void* context, explain_failure& failure) {
    engine = &explaining;
    library_name = library.name;
    reported_input = input_name;
    observer = observe;
    observer_context = context;
    block.open = false;
    selected_blocks = 0;
    unmet_count = 0;
    clear_names(unmet_seen);
    for (int slot = 0; slot < engine->table.name_count; ++slot) first_copied_at[slot] = text_place{0, 0};
    names_of_selected_blocks(provided);
    build_name_automaton(*engine->automaton, engine->table);
    if (!open_explained(library, failure)) return false;
    piece_place place = first_piece_place();
    line_piece piece{};
    piece_status status;
    while ((status = read_explained_piece(library, piece, failure)) == piece_status::piece) {
        if (is_header_line(piece))
            open_block(piece, place);
        else if (block.open)
            read_body_piece(piece, place);
        pass_piece(place, piece);
    }
    close_explained(library);
    if (status == piece_status::failed) return false;
    close_block();
    note_names_to_mention();
    return true;
}

std::uint64_t selected_block_count() { return selected_blocks; }
