#include "lsp/lsp_explain.h"

#include "common/narrowing.h"
#include "explain/explain.h"
#include "explain/explain_command.h"
#include "explain/explain_engine.h"
#include "explain/explain_files.h"
#include "library/library_format.h"

namespace {

// The report's own marks made plain: its quotes as quotes, its columns (of
// the diagnostic's line) as the byte columns they are.
std::string plain_text(std::string_view text) {
    std::string plain;
    for (char c : text) {
        if (c == QUOTE_OPEN || c == QUOTE_CLOSE)
            plain += '\'';
        else if (c != COLUMN_OPEN && c != COLUMN_CLOSE)
            plain += c;
    }
    return plain;
}

void note_selection(void* context, std::uint64_t block, bool selected) {
    std::vector<bool>& blocks = *static_cast<std::vector<bool>*>(context);
    std::size_t index = as_size(block);
    if (blocks.size() <= index) blocks.resize(index + 1, false);
    blocks[index] = selected;
}

constexpr std::size_t BODY_START_LINES = 6;

}  // namespace

explain_settings settings_of_flags(const std::vector<std::string>& flags) {
    explain_choices choices = explain_choices_of(flags);
    return {choices.switches, choices.language};
}

explained_pair explain_documents(explain_engine& engine, document_store& store, const std::string& library,
                                 const std::string& input, const explain_settings& settings) {
    explained_pair pair;
    engine.files.operations = &serving_documents(store);
    engine.asked_language = settings.language;
    const warning_switches& switches = settings.switches;
    explain_summary summary{};
    explain_failure failure{};
    if (!explain_files_on(engine, library.c_str(), input.c_str(), switches, summary, failure, note_selection,
                          &pair.selected)) {
        pair.failure = std::string(failure.file != nullptr ? failure.file : "") + ": " + failure.reason;
        return pair;
    }
    if (!rewind_report(engine.report, failure)) {
        pair.failure = failure.reason;
        return pair;
    }
    stored_diagnostic diagnostic{};
    while (next_stored_diagnostic(engine.report, diagnostic)) {
        explained_record record{diagnostic.role,
                                diagnostic.kind,
                                diagnostic.role == diagnostic_role::warning && is_fatal(engine.report, diagnostic.kind),
                                diagnostic.file != nullptr ? diagnostic.file : "",
                                diagnostic.place,
                                diagnostic.extent,
                                plain_text(diagnostic.text),
                                diagnostic.fix.column,
                                diagnostic.fix.extent,
                                std::string(diagnostic.fix.text)};
        pair.records.push_back(std::move(record));
    }
    pair.read = true;
    return pair;
}

bool read_library_blocks(document_store& store, const std::string& library, std::vector<library_block>& blocks) {
    blocks.clear();
    file_access files{&serving_documents(store)};
    piece_reader reader;
    explained_file file{library.c_str(), NO_FILE, &reader, &files};
    explain_failure failure{};
    if (!open_explained(file, failure)) return false;
    line_piece piece{};
    std::uint64_t line = 1;
    std::uint64_t offset = 0;  // bytes of the line before the piece
    std::size_t body_lines = 0;
    piece_status status;
    while ((status = read_explained_piece(file, piece, failure)) == piece_status::piece) {
        if (is_header_line(piece)) {
            library_block block{line, line, std::string(piece.bytes, piece.text_size), {}, {}};
            while (!block.header.empty() && (block.header.back() == '\n' || block.header.back() == '\r'))
                block.header.pop_back();
            header_cursor cursor = start_header_names(piece);
            header_name name{};
            while (next_header_name(cursor, name) != 0)
                block.names.push_back({std::string(name.bytes, name.length), offset + name.begin + 1, name.length});
            blocks.push_back(std::move(block));
            body_lines = 0;
        } else if (!blocks.empty()) {
            blocks.back().last_line = line;
            if (body_lines < BODY_START_LINES) blocks.back().body_start.append(piece.bytes, piece.size);
        }
        if (piece.size > 0 && piece.bytes[piece.size - 1] == '\n') {
            ++line;
            ++body_lines;
            offset = 0;
        } else {
            offset += piece.size;
        }
    }
    close_explained(file);
    return status == piece_status::end;
}
