// murv-explain's engine run on the editor's documents: its report's records
// as plain values, and murv's selection of each block, for the server to
// turn into diagnostics, lenses and hovers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "explain/explain_lexer.h"
#include "explain/explain_report.h"
#include "lsp/lsp_documents.h"

struct explain_engine;

struct explained_record {
    diagnostic_role role;
    warning_kind kind;
    bool error;        // a warning of a kind made an error (-Werror)
    std::string file;  // empty for none
    text_place place;  // line 0: none
    std::uint64_t extent;
    std::string text;  // quotes as '...', columns as byte columns
    // The warning's fix-it (explain_fixits.h), on its own line; a column
    // of 0: none.
    std::uint64_t fix_column = 0;
    std::uint64_t fix_extent = 0;
    std::string fix_text;
};

struct explained_pair {
    bool read = false;
    std::string failure;  // when not read: "FILE: REASON"
    std::vector<explained_record> records;
    std::vector<bool> selected;  // for each block, in library order
};

// What murv-explain's options among `flags` ask (explain_command.h): the
// warnings and the language. Every other option is passed over.
struct explain_settings {
    warning_switches switches;
    language_choice language;
};
explain_settings settings_of_flags(const std::vector<std::string>& flags);

// Explains `input` against `library`, each read from `store` when it is
// held there and from disk otherwise.
explained_pair explain_documents(explain_engine& engine, document_store& store, const std::string& library,
                                 const std::string& input, const explain_settings& settings);

// A library's blocks as murv reads them: each header line and its names.
struct header_name_place {
    std::string name;
    std::uint64_t column;  // bytes, from 1
    std::uint64_t length;
};
struct library_block {
    std::uint64_t header_line;  // murv's line, from 1
    std::uint64_t last_line;    // its body's last line
    std::string header;         // the header line's text
    std::string body_start;     // the first lines of its body
    std::vector<header_name_place> names;
};
// False when the library cannot be read.
bool read_library_blocks(document_store& store, const std::string& library, std::vector<library_block>& blocks);
