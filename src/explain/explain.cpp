#include "explain/explain.h"

#include "common/messages.h"
#include "explain/explain_input.h"
#include "explain/explain_library.h"
#include "explain/explain_report.h"

namespace {

piece_reader library_reader;
piece_reader input_reader;

void add_summary_line(const explain_summary& summary) {
    add_number(summary.selected);
    add_text(" of ");
    add_number(summary.blocks);
    add_text(" blocks selected, ");
    add_number(summary.warnings);
    add_text(" warnings\n");
}

}  // namespace

bool explain_files(const char* library_name, const char* input_name, explain_summary& summary, explain_failure& failure,
                   block_observer observe, void* context) {
    // The report is the only output: a trace build's lines stay out of it.
    trace_enabled = false;
    start_report();
    explained_file library{library_name, NO_FILE, &library_reader};
    explained_file input{input_name, NO_FILE, &input_reader};
    if (!read_library_names(library, failure)) return false;
    if (!read_input_references(input, failure)) return false;
    if (!read_library_selection(library, input_name, observe, context, failure)) return false;
    note_unlisted_warnings();
    summary = explain_summary{library_block_count(), selected_block_count(), warning_count()};
    add_summary_line(summary);
    return true;
}
