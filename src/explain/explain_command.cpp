#include "explain/explain_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "explain/explain.h"
#include "explain/explain_report.h"

#ifndef MURV_VERSION_TEXT
#error "MURV_VERSION_TEXT must name the project's version"
#endif

namespace {

constexpr int STATUS_CLEAN = 0;
constexpr int STATUS_WARNINGS = 1;
constexpr int STATUS_FAILED = 2;

constexpr std::string_view USAGE =
    "Usage: murv-explain <library> <file.in>\n"
    "       murv-explain --help | --version\n"
    "\n"
    "Reads a murv function library and an input file as murv reads them and\n"
    "reports which blocks murv would copy and why, and every place where the\n"
    "files read otherwise than they look. Nothing is written.\n"
    "\n"
    "Exit status: 0 no warning, 1 warnings, 2 a file cannot be read or the\n"
    "command line is wrong.\n";

// Standard error is the last place to say anything; should it fail, the
// exit status still tells. Hence the unchecked results below.

int refuse(const char* reason, const char* argument) {
    (void)std::fprintf(stderr, "murv-explain: %s%s (see murv-explain --help)\n", reason, argument);
    return STATUS_FAILED;
}

bool is_option(const char* argument) { return argument[0] == '-'; }

// Writes everything or reports why not.
bool print_all(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
    return std::fflush(stdout) == 0;
}

int print_or_fail(std::string_view text, int status) {
    if (print_all(text)) return status;
    (void)std::fprintf(stderr, "murv-explain: standard output: %s\n", std::strerror(errno));
    return STATUS_FAILED;
}

int explain_command(const char* library, const char* input) {
    explain_summary summary{};
    static explain_failure failure;
    if (!explain_files(library, input, summary, failure)) {
        (void)std::fprintf(stderr, "murv-explain: %s: %s\n", failure.file, failure.reason);
        return STATUS_FAILED;
    }
    return print_or_fail(report_contents(), summary.warnings > 0 ? STATUS_WARNINGS : STATUS_CLEAN);
}

}  // namespace

int run_explain(int argument_count, const char* const* arguments) {
    if (argument_count == 2 && std::strcmp(arguments[1], "--help") == 0) return print_or_fail(USAGE, STATUS_CLEAN);
    if (argument_count == 2 && std::strcmp(arguments[1], "--version") == 0)
        return print_or_fail("murv-explain " MURV_VERSION_TEXT "\n", STATUS_CLEAN);
    for (int i = 1; i < argument_count; ++i)
        if (is_option(arguments[i])) return refuse("unknown option: ", arguments[i]);
    if (argument_count != 3) return refuse("expected two files, <library> <file.in>", "");
    return explain_command(arguments[1], arguments[2]);
}
