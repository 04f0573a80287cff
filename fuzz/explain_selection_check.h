// murv-explain's selection against a whole run of murv that has just ended,
// for the fuzz targets that run murv in memory.
//
// After run_merge over a library and an input, call
//   check_explained_selection(files, library_name, input_name, library, input, status, output)
// with the run's file access (its opener must serve the files again), the
// same file names, the files' bytes, run_merge's status and the output it
// wrote. murv-explain then reads the same files through the same opener,
// and the check aborts unless the blocks it reports as selected are exactly
// the ones whose bodies make the output's block part, its report agrees with
// its own counts, and it fails exactly when murv fails on too many names.
//
// It rebuilds the name table and the flags as murv-explain reads the files;
// a caller that checks them itself does so before.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/pieces.h"
#include "explain/explain.h"
#include "explain/explain_engine.h"
#include "explain/explain_report.h"

namespace explain_check {

[[noreturn]] inline void broken(const char* rule) {
    std::fprintf(stderr, "murv-explain broke its rule: %s\n", rule);
    std::abort();
}

inline void check(bool holds, const char* rule) {
    if (!holds) broken(rule);
}

// The pieces of a file: up to and including a newline, at most
// PIECE_MAX_SIZE bytes; the last one may lack its newline.
inline std::vector<std::string_view> pieces_of(std::string_view file) {
    std::vector<std::string_view> pieces;
    while (!file.empty()) {
        std::size_t newline = file.substr(0, PIECE_MAX_SIZE).find('\n');
        std::size_t size = newline != std::string_view::npos ? newline + 1 : std::min(file.size(), PIECE_MAX_SIZE);
        pieces.push_back(file.substr(0, size));
        file.remove_prefix(size);
    }
    return pieces;
}

inline std::string_view text_of(std::string_view piece) { return piece.substr(0, piece.find('\0')); }

inline void remember_block(void* context, std::uint64_t block, bool selected) {
    auto& blocks = *static_cast<std::vector<bool>*>(context);
    check(block == blocks.size(), "blocks are told in library order, numbered from 0");
    blocks.push_back(selected);
}

// The output murv writes when exactly the blocks in `selected` are copied.
inline std::string output_for(std::string_view library, std::string_view input, const std::vector<bool>& selected) {
    std::string output;
    std::size_t block = 0;
    bool copying = false;
    for (std::string_view piece : pieces_of(library)) {
        if (!text_of(piece).empty() && piece[0] == '%') {
            check(block < selected.size(), "every header line is a block");
            copying = selected[block++];
        } else if (copying) {
            output += text_of(piece);
        }
    }
    check(block == selected.size(), "every block is a header line");
    output += "\n";
    for (std::string_view piece : pieces_of(input)) output += text_of(piece);
    return output + "\n";
}

inline std::size_t lines_holding(std::string_view report, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = report.find(part); at != std::string_view::npos; at = report.find(part, at + 1)) ++count;
    return count;
}

inline void check_report(std::string_view report, const char* library_name, const char* input_name,
                         const explain_summary& summary) {
    std::string last = std::to_string(summary.selected) + " of " + std::to_string(summary.blocks) +
                       " blocks selected, " + std::to_string(summary.warnings) +
                       (summary.warnings == 1 ? " warning\n" : " warnings\n");
    check(report.size() >= last.size() && report.substr(report.size() - last.size()) == last,
          "the report ends with its summary line");
    std::string_view lines = report.substr(0, report.size() - last.size());
    while (!lines.empty()) {
        std::string_view line = lines.substr(0, lines.find('\n') + 1);
        bool placed =
            line.starts_with(std::string(library_name) + ":") || line.starts_with(std::string(input_name) + ":");
        check(placed && line.back() == '\n', "every diagnostic begins with a file name and ends its line");
        lines.remove_prefix(line.size());
    }
    // Names and words hold no blanks, so these texts stand only where they mean to.
    // Past the first warnings about a file, the rest are counted in a note.
    std::size_t unlisted = 0;
    constexpr std::string_view UNLISTED = ": note: ";
    for (std::size_t at = report.find(UNLISTED); at != std::string_view::npos; at = report.find(UNLISTED, at + 1)) {
        std::string_view rest = report.substr(at + UNLISTED.size());
        std::size_t count = 0;
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            count = count * 10 + static_cast<std::size_t>(rest[digits++] - '0');
        if (digits > 0 && rest.substr(digits).starts_with(" further warnings about this file are counted"))
            unlisted += count;
    }
    check(lines_holding(report, ": warning: ") + unlisted == summary.warnings, "the summary counts every warning");
    check(lines_holding(report, ": note: block selected by '") == summary.selected, "one note per selected block");
}

inline void check_explained_selection_in(const file_access& files, const char* library_name, const char* input_name,
                                         std::string_view library, std::string_view input, int murv_status,
                                         std::string_view murv_output, language_choice language) {
    std::vector<bool> selected;
    explain_summary summary{};
    static explain_failure failure;
    // One engine for every input, as allocating its megabytes for each would
    // slow the fuzzing down many times.
    static explain_engine* const engine = new_explain_engine().release();
    engine->files = files;
    engine->asked_language = language;
    bool explained = explain_files_on(*engine, library_name, input_name, every_warning(), summary, failure,
                                      remember_block, &selected);
    if (murv_status != 0) {
        // In memory murv fails only on a library with too many names.
        check(!explained && std::strcmp(failure.reason, "more than 1600 names") == 0,
              "murv-explain refuses the libraries murv refuses");
        return;
    }
    check(explained, "murv-explain reads whatever murv reads");
    check(output_for(library, input, selected) == murv_output, "the blocks selected are the blocks murv copies");
    std::size_t selected_count = 0;
    for (bool block : selected) selected_count += block ? 1 : 0;
    check(summary.blocks == selected.size() && summary.selected == selected_count, "the summary counts the blocks");
    check_report(report_contents(*engine, summary), library_name, input_name, summary);
}

// As the input's name has it (text), and read as C++, whose lexer the
// bytes go through: the selection is murv's either way.
inline void check_explained_selection(const file_access& files, const char* library_name, const char* input_name,
                                      std::string_view library, std::string_view input, int murv_status,
                                      std::string_view murv_output) {
    for (language_choice language : {language_choice::by_name, language_choice::cpp})
        check_explained_selection_in(files, library_name, input_name, library, input, murv_status, murv_output,
                                     language);
}

}  // namespace explain_check
