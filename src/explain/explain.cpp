#include "explain/explain.h"

#include "common/heap_values.h"
#include "explain/explain_engine.h"
#include "explain/explain_input.h"
#include "explain/explain_library.h"
#include "explain/explain_render.h"

namespace {

// The engine of the explanation under way (see explained_names).
const explain_engine* engine_in_use = nullptr;

// Puts an engine in use for as long as it lives.
struct engine_scope {
    explicit engine_scope(const explain_engine& engine) { engine_in_use = &engine; }
    ~engine_scope() { engine_in_use = nullptr; }
    engine_scope(const engine_scope&) = delete;
    engine_scope& operator=(const engine_scope&) = delete;
    engine_scope(engine_scope&&) = delete;
    engine_scope& operator=(engine_scope&&) = delete;
};

// The counts of the last report, for report_contents.
explain_summary last_summary;

}  // namespace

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
    if (!start_report(switches, failure)) return false;
    empty_name_table(engine.table);
    engine_scope in_use(engine);
    explained_file library{library_name, NO_FILE, &engine.reader};
    explained_file input{input_name, NO_FILE, &engine.reader};
    if (!read_library_names(library, engine.table, failure)) return false;
    if (!read_input_references(input, library_name, engine, failure)) return false;
    if (!read_library_selection(library, engine, input_name, observe, context, failure)) return false;
    note_unlisted_warnings();
    summary = explain_summary{library_block_count(), selected_block_count(), warning_count()};
    last_summary = summary;
    return true;
}

bool explain_files(const char* library_name, const char* input_name, const warning_switches& switches,
                   explain_summary& summary, explain_failure& failure, block_observer observe, void* context) {
    heap_value<explain_engine> engine = new_explain_engine();
    return explain_files_on(*engine, library_name, input_name, switches, summary, failure, observe, context);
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

const name_table& explained_names() { return engine_in_use->table; }
