#include "engine_values.h"

#include <gtest/gtest.h>

#include "common/file_access.h"

std::unique_ptr<name_table> table_of(const std::vector<std::string>& names) {
    auto table = std::make_unique<name_table>();
    for (const std::string& name : names)
        EXPECT_EQ(add_name(*table, name.data(), name.size()), name_added::added) << name;
    return table;
}

std::unique_ptr<piece_reader> new_reader() { return std::make_unique<piece_reader>(); }

const message_sink* trace_to_standard_output(bool trace) {
    static const message_sink standard_output = messages_to_standard_output();
    return trace ? &standard_output : nullptr;
}

std::vector<std::string> needed_names(const name_table& table) {
    std::vector<std::string> names;
    for (int slot = 0; slot < table.name_count; ++slot)
        if (table.needed[slot]) names.emplace_back(table.names[slot], table.name_length[slot]);
    return names;
}

std::vector<int> needed_flags(const name_table& table) {
    return std::vector<int>(table.needed, table.needed + table.name_count);
}

void clear_needed(name_table& table) {
    for (int slot = 0; slot < table.name_count; ++slot) table.needed[slot] = 0;
}

test_scan start_test_scan(const name_table& table, const automaton_options& options) {
    test_scan scan{allocate_name_automaton(), allocate_name_search()};
    build_name_automaton(*scan.automaton, table, options);
    start_search(*scan.search, *scan.automaton);
    return scan;
}

namespace {

counting_marker counting_marker_for(name_table& table, bool trace, scan_work& work) {
    counting_marker marker{marker_for(table, trace_to_standard_output(trace)), &work};
    return marker;
}

}  // namespace

scan_work mark_text_references(name_table& table, const std::string& text, bool trace,
                               const automaton_options& options) {
    test_scan scan = start_test_scan(table, options);
    scan_work work{};
    counting_marker marker = counting_marker_for(table, trace, work);
    scan_text_as_piece(*scan.search, text.data(), text.size(), marker);
    return work;
}

void mark_each_text(name_table& table, const std::vector<std::string>& texts, bool trace,
                    const automaton_options& options) {
    test_scan scan = start_test_scan(table, options);
    reference_marker marker = marker_for(table, trace_to_standard_output(trace));
    for (const std::string& text : texts) scan_text_as_piece(*scan.search, text.data(), text.size(), marker);
}

scan_work scan_file_spans(name_table& table, const std::string& path, bool trace) {
    test_scan scan = start_test_scan(table);
    scan_work work{};
    counting_marker marker = counting_marker_for(table, trace, work);
    std::unique_ptr<piece_reader> reader = new_reader();
    file_id file = open_stream(file_access{}, path.c_str(), open_mode::read);
    EXPECT_NE(file, NO_FILE) << path;
    start_reading(*reader, file);
    piece_span span{};
    while (next_span(*reader, span) == piece_status::piece) scan_span(*scan.search, span, marker);
    close_input(file);
    return work;
}
