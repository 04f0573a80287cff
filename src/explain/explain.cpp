#include "explain/explain.h"

#include "common/messages.h"
#include "explain/explain_input.h"
#include "explain/explain_library.h"
#include "explain/explain_render.h"
#include "explain/explain_spelling.h"

namespace {

piece_reader library_reader;
piece_reader input_reader;

// The counts of the last report, for report_contents.
explain_summary last_summary;

}  // namespace

bool explain_files(const char* library_name, const char* input_name, const warning_switches& switches,
                   explain_summary& summary, explain_failure& failure, block_observer observe, void* context) {
    // The report is the only output: a trace build's lines stay out of it.
    trace_enabled = false;
    if (!start_report(switches, failure)) return false;
    explained_file library{library_name, NO_FILE, &library_reader};
    explained_file input{input_name, NO_FILE, &input_reader};
    if (!read_library_names(library, failure)) return false;
    if (!read_input_references(input, failure)) return false;
    if (is_enabled(warning_kind::misspelled_name) && !explain_spelling(input, library_name, failure)) return false;
    if (!read_library_selection(library, input_name, observe, context, failure)) return false;
    note_unlisted_warnings();
    summary = explain_summary{library_block_count(), selected_block_count(), warning_count()};
    last_summary = summary;
    return true;
}

bool explain_files(const char* library_name, const char* input_name, explain_summary& summary, explain_failure& failure,
                   block_observer observe, void* context) {
    return explain_files(library_name, input_name, every_warning(), summary, failure, observe, context);
}

std::string report_contents() {
    std::string text;
    static explain_failure failure;
    report_style plain{report_format::text, column_unit::byte, false, false};
    report_counts counts{last_summary.blocks, last_summary.selected, last_summary.warnings};
    if (!print_report(plain, counts, report_output{nullptr, &text}, failure)) text.clear();
    return text;
}
