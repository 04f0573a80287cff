#include "explain/explain.h"

#include "common/heap_values.h"
#include "explain/explain_engine.h"
#include "explain/explain_input.h"
#include "explain/explain_library.h"
#include "explain/explain_render.h"
#include "explain/explain_spelling.h"

heap_value<explain_engine> new_explain_engine() {
    // Default-initialized: the table empty, the reader's buffer untouched.
    heap_value<explain_engine> engine = allocate_value<explain_engine>();
    engine->automaton = allocate_name_automaton();
    engine->search = allocate_name_search();
    return engine;
}

bool explain_files_on(explain_engine& engine, const char* library_name, const char* input_name,
                      const warning_switches& switches, explain_summary& summary, explain_failure& failure,
                      block_observer observe, void* context) {
    start_report(engine.report, engine.table, switches);
    empty_name_table(engine.table);
    engine.language = chosen_language(engine.asked_language, input_name);
    explained_file library{library_name, NO_FILE, &engine.reader, &engine.files};
    explained_file input{input_name, NO_FILE, &engine.reader, &engine.files};
    if (!read_library_names(library, engine.table, engine.library, engine.uses, engine.report, engine.language,
                            failure))
        return false;
    input_sources from{engine.table, engine.automaton, engine.shed_automaton, engine.search,    engine.reader,
                       engine.plan,  engine.report,    engine.language,       engine.references};
    if (!read_input_references(input, from, failure)) return false;
    if (!warn_misspelled_names(engine.report, engine.table, engine.uses, engine.library, engine.language, input,
                               library_name, failure))
        return false;
    selection_sources sources{&engine.report, &engine.table,      engine.automaton.get(), &engine.library,
                              &engine.uses,   &engine.references, engine.language};
    if (!read_library_selection(library, engine.selection, sources, input_name, observe, context, failure))
        return false;
    note_unlisted_warnings(engine.report);
    summary = explain_summary{engine.library.blocks, engine.selection.selected_blocks, warning_count(engine.report)};
    return true;
}

std::string report_contents(explain_engine& engine, const explain_summary& summary) {
    std::string text;
    explain_failure failure{};
    report_style plain{report_format::text, column_unit::byte, false, false};
    if (!print_report(engine, plain, summary, report_output{nullptr, &text}, failure)) text.clear();
    return text;
}
