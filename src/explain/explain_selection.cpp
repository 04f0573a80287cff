#include "explain/explain_selection.h"

#include <string_view>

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
#include "scan/word_bytes.h"

namespace {

void note_selected_block(selection_state& selection, int slot, std::uint64_t line) {
    report_state& report = *selection.from.report;
    ++selection.selected_blocks;
    begin_note(report, selection.library_name, line);
    add_text(report, "block selected by ");
    add_quoted_slot(report, slot);
    end_diagnostic(report);
    begin_related_note(report, selection.reported_input, selection.from.references->first[slot],
                       selection.from.table->name_length[slot]);
    add_quoted_slot(report, slot);
    add_text(report, " referenced here");
    end_diagnostic(report);
}

void warn_provided_twice(selection_state& selection, int slot, text_place place) {
    report_state& report = *selection.from.report;
    begin_warning(report, warning_kind::duplicate_name, selection.library_name, place,
                  selection.from.table->name_length[slot]);
    add_quoted_slot(report, slot);
    add_text(report,
             " is provided by this block and by an earlier one, and both are copied: the output defines it twice; "
             "keep one of the blocks, or list ");
    add_quoted_slot(report, slot);
    add_text(report, " on one header line only");
    end_diagnostic(report);
    begin_related_note(report, selection.library_name, selection.first_copied_at[slot],
                       selection.from.table->name_length[slot]);
    add_quoted_slot(report, slot);
    add_text(report, " is first provided here");
    end_diagnostic(report);
}

// Each name of a copied block's header that an earlier copied block
// provides already; a name listed twice on one header line is one.
void check_names_provided_twice(selection_state& selection, piece_place place) {
    name_set& listed = selection.listed;
    // Emptied for each header, so it catches repeats within one header only; first_copied_at,
    // which lasts the whole reading, catches those between blocks.
    clear_names(listed);
    const block_state& block = selection.block;
    for (std::size_t i = 0; i < block.slot_count; ++i) {
        int slot = block.slots[i];
        if (names_hold(listed, slot)) continue;
        add_to_names(listed, slot);
        text_place at = place_of(place, block.begins[i]);
        if (selection.first_copied_at[slot].line == 0)
            selection.first_copied_at[slot] = at;
        else if (selection.first_copied_at[slot].line != at.line)
            warn_provided_twice(selection, slot, at);
    }
}

// What to do about a mention, by where it stands.
std::string_view mention_fix(code_class where) {
    switch (where) {
        case code_class::comment: return "write the comment without ";
        case code_class::literal: return "write the literal without ";
        case code_class::member: return "give the member a name other than ";
        case code_class::declared: return "give it a name other than ";
        case code_class::part_of_word: return "give the longer identifier a name that does not end in ";
        default: return "remove from the text the preprocessor drops the name ";
    }
}

// The block is selected, but no name of its header that the input refers
// to is used in the input's code: only mentions select it.
void check_selected_by_mention(const selection_state& selection, int slot, std::uint64_t line) {
    const selection_sources& from = selection.from;
    if (!lexes(from.language) || !is_enabled(*from.report, warning_kind::non_code_reference)) return;
    const block_state& block = selection.block;
    for (std::size_t i = 0; i < block.slot_count; ++i)
        if (from.table->needed[block.slots[i]] != 0 && from.references->used_in_code[block.slots[i]] != 0) return;
    report_state& report = *from.report;
    code_class where = from.references->first_class[slot];
    begin_warning(report, warning_kind::non_code_reference, selection.reported_input, from.references->first[slot],
                  from.table->name_length[slot]);
    add_quoted_slot(report, slot);
    add_text(report, " here is ");
    add_text(report, code_class_title(where));
    add_text(report, ", and the input uses it nowhere in its code, yet murv selects the block at ");
    add_place(report, selection.library_name, text_place{line, 0});
    add_text(report,
             " by it (murv selects by any whole word, wherever it stands); if the program does not need the "
             "block, ");
    add_text(report, mention_fix(where));
    add_quoted_slot(report, slot);
    end_diagnostic(report);
}

void close_block(selection_state& selection) {
    if (!selection.block.open) return;
    note_block_uses(*selection.from.uses, selection.block.slots, selection.block.slot_count, selection.block.referred);
    if (selection.observer != nullptr)
        selection.observer(selection.observer_context, selection.block.number, selection.block.selected);
}

void open_block(selection_state& selection, const line_piece& header, piece_place place) {
    std::uint64_t number = selection.block.open ? selection.block.number + 1 : 0;
    close_block(selection);
    selection.block.open = true;
    selection.block.number = number;
    selection.block.slot_count =
        header_slots(*selection.from.table, header, selection.block.slots, selection.block.begins);
    clear_names(selection.block.referred);
    clear_names(selection.block.declared);
    start_code_lexer(selection.block.lexer, selection.from.language);
    int slot = first_needed_header_name(*selection.from.table, header);
    selection.block.selected = slot >= 0;
    if (!selection.block.selected) return;
    note_selected_block(selection, slot, place.line);
    check_selected_by_mention(selection, slot, place.line);
    check_names_provided_twice(selection, place);
}

void warn_unprovided_use(selection_state& selection, int slot, text_place place) {
    report_state& report = *selection.from.report;
    begin_warning(report, warning_kind::unselected_use, selection.library_name, place,
                  selection.from.table->name_length[slot]);
    add_quoted_slot(report, slot);
    add_text(report, " is used here, but the block that provides it, at ");
    add_place(report, selection.library_name, text_place{selection.from.library->header_place_of[slot].line, 0});
    add_text(report, ", is not selected; mention ");
    add_quoted_slot(report, slot);
    add_text(report, " in the input too");
    end_diagnostic(report);
    if (names_hold(selection.unmet_seen, slot)) return;
    add_to_names(selection.unmet_seen, slot);
    selection.unmet[selection.unmet_count++] = static_cast<std::int16_t>(slot);
}

// In a language, a use is a word in code; and a name the body declares
// as a variable, a parameter or a label (not as a function: a '(' after
// it) is the body's own from there on, a local that hides the library's.
bool is_use_in_body(block_state& block, const line_piece& piece, std::size_t begin, std::size_t length, int slot) {
    code_class where = word_class(block.classes, piece.bytes, piece.text_size, begin, length);
    if (where == code_class::declared) add_to_names(block.declared, slot);
    return where == code_class::code && !names_hold(block.declared, slot);
}

// The ends of names in the piece's text that may stand as whole words. No
// name ends as one inside a run of bytes that may follow a name (letters,
// digits, '_'), only at its last byte, and a name holds at most
// NAME_TOKEN_WIDTH bytes: over a long run the automaton starts afresh that
// many bytes before its end, and a long line of such runs is not read end
// by end at each of its bytes.
constexpr std::size_t SKIPPED_RUN = 2 * NAME_TOKEN_WIDTH;
std::size_t find_body_name_ends(const name_automaton& automaton, const line_piece& piece, name_end* ends) {
    const char* text = piece.bytes;
    std::size_t size = piece.text_size;
    std::size_t count = 0;
    std::size_t from = 0;
    auto find_in = [&](std::size_t begin, std::size_t end) {
        std::size_t found = find_name_ends(automaton, text + begin, end - begin, ends + count);
        for (std::size_t i = count; i < count + found; ++i) ends[i].at += static_cast<std::uint32_t>(begin);
        count += found;
    };
    for (std::size_t at = 0; at < size;) {
        if (!is_word_byte(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        std::size_t run = at;
        while (at < size && is_word_byte(static_cast<unsigned char>(text[at]))) ++at;
        if (at - run <= SKIPPED_RUN) continue;
        find_in(from, run);
        from = at - NAME_TOKEN_WIDTH;
    }
    find_in(from, size);
    return count;
}

// What a block's body uses is every whole-word occurrence of a name in it,
// as a compiler reads the copied text: not murv's rule for the input, where
// only a name's first occurrence in a piece counts. The first use in the
// block is the one reported.
void read_body_piece(selection_state& selection, const line_piece& piece, piece_place place) {
    name_end ends[PIECE_MAX_SIZE];
    bool lexing = lexes(selection.from.language);
    if (lexing) lex_piece(selection.block.lexer, piece.bytes, piece.text_size, selection.block.classes);
    std::size_t count = find_body_name_ends(*selection.from.automaton, piece, ends);
    for (std::size_t i = 0; i < count; ++i) {
        // Every name ending there shares the right side: a long run of word
        // bytes ends a name at each of its bytes, and is passed over here.
        if (!passes_right_side(piece.bytes, piece.text_size, ends[i].at)) continue;
        names_ending names = names_ending_at(ends[i]);
        while (next_name_ending(*selection.from.automaton, names)) {
            name_slot slot = names.slot;
            std::size_t begin = ends[i].at + 1 - names.length;
            if (names_hold(selection.block.referred, slot)) continue;
            if (!is_whole_word(piece.bytes, piece.text_size, begin, names.length)) continue;
            if (lexing && !is_use_in_body(selection.block, piece, begin, names.length, slot)) continue;
            add_to_names(selection.block.referred, slot);
            if (selection.block.selected && !names_hold(selection.provided, slot))
                warn_unprovided_use(selection, slot, place_of(place, begin));
        }
    }
}

void note_names_to_mention(selection_state& selection) {
    report_state& report = *selection.from.report;
    std::int16_t* mention = selection.mention;
    std::size_t count =
        names_to_mention(*selection.from.uses, *selection.from.table, selection.unmet, selection.unmet_count, mention);
    if (count == 0) return;
    begin_file_note(report, selection.reported_input);
    add_text(report, "for every block that the selected blocks use, the input would also have to mention ");
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) add_text(report, ", ");
        add_quoted_slot(report, mention[i]);
    }
    end_diagnostic(report);
}

}  // namespace

bool read_library_selection(explained_file& library, selection_state& selection, const selection_sources& from,
                            const char* input_name, block_observer observe, void* context, explain_failure& failure) {
    selection.from = from;
    selection.library_name = library.name;
    selection.reported_input = input_name;
    selection.observer = observe;
    selection.observer_context = context;
    selection.block.open = false;
    selection.selected_blocks = 0;
    selection.unmet_count = 0;
    clear_names(selection.unmet_seen);
    for (int slot = 0; slot < selection.from.table->name_count; ++slot)
        selection.first_copied_at[slot] = text_place{0, 0};
    names_of_selected_blocks(*from.uses, *from.table, selection.provided);
    // The bodies are searched for every name, with the automaton that the
    // input's reading was begun with.
    if (!open_explained(library, failure)) return false;
    piece_place place = first_piece_place();
    line_piece piece{};
    piece_status status;
    while ((status = read_explained_piece(library, piece, failure)) == piece_status::piece) {
        if (is_header_line(piece))
            open_block(selection, piece, place);
        else if (selection.block.open)
            read_body_piece(selection, piece, place);
        pass_piece(place, piece);
    }
    close_explained(library);
    if (status == piece_status::failed) return false;
    close_block(selection);
    note_names_to_mention(selection);
    return true;
}
