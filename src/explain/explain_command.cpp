#include "explain/explain_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "common/heap_values.h"
#include "common/messages.h"
#include "common/platform.h"
#include "explain/explain.h"
#include "explain/explain_engine.h"
#include "explain/explain_render.h"

#ifndef MURV_VERSION_TEXT
#error "MURV_VERSION_TEXT must name the project's version"
#endif

namespace {

constexpr int STATUS_CLEAN = 0;
constexpr int STATUS_WARNINGS = 1;
constexpr int STATUS_FAILED = 2;

constexpr std::string_view USAGE =
    "Usage: murv-explain [options] [--] <library> <file.in>\n"
    "       murv-explain --help | --version\n"
    "\n"
    "Reads a murv function library and an input file as murv reads them and\n"
    "reports which blocks murv would copy and why, and every place where the\n"
    "files read otherwise than they look. Nothing is written.\n"
    "\n"
    "Options:\n"
    "  -W<name>, -Wno-<name>         report, or do not report, warnings of a kind\n"
    "  -Wall, -Wextra                the default kinds; every kind\n"
    "  -w                            report no warning\n"
    "  -Werror, -Werror=<name>       make warnings (of a kind) errors\n"
    "  -Wno-error=<name>             keep warnings of a kind warnings under -Werror\n"
    "  -fdiagnostics-format=text|json|sarif\n"
    "  -fdiagnostics-color=auto|always|never, -fno-diagnostics-color\n"
    "  -fdiagnostics-column-unit=display|byte\n"
    "  -fno-diagnostics-show-caret   no source line and caret under each place\n"
    "  -x c|c++|text|none            the language of both files (none: by the\n"
    "                                input's name)\n"
    "  --                            the arguments after it are files\n"
    "\n"
    "Warning kinds: shifted-name long-name long-header name-separator\n"
    "piece-header zero-byte hidden-use split-use unselected-use misspelled-name\n"
    "indented-header empty-header duplicate-name seam-reference byte-order-mark\n"
    "unicode-space header-comment keyword-name; with -Wextra: non-code-reference\n"
    "\n"
    "Exit status: 0 no warning, 1 warnings or errors, 2 a file cannot be read\n"
    "or the command line is wrong.\n";

// Standard error is the last place to say anything; should it fail, the
// exit status still tells. Hence the unchecked results below.

int refuse(const char* reason, const char* argument) {
    (void)std::fprintf(stderr, "murv-explain: error: %s%s (see murv-explain --help)\n", reason, argument);
    return STATUS_FAILED;
}

int fail(const explain_failure& failure) {
    (void)std::fprintf(stderr, "murv-explain: error: %s: %s\n", failure.file, failure.reason);
    return STATUS_FAILED;
}

enum class colour_choice : std::uint8_t { automatic, always, never };

struct command_line {
    const char* files[2];
    std::size_t file_count;
    warning_switches switches;
    bool none;                           // -w
    bool all_errors;                     // -Werror
    bool not_error[WARNING_KIND_COUNT];  // -Wno-error=<name>
    report_style style;
    colour_choice colour;
    language_choice language;  // -x
};

bool starts_with(std::string_view text, std::string_view start, std::string_view& rest) {
    if (!text.starts_with(start)) return false;
    rest = text.substr(start.size());
    return true;
}

bool set_kind(std::string_view name, bool* flags, bool value) {
    warning_kind kind{};
    if (!find_warning_kind(name, kind)) return false;
    flags[static_cast<std::size_t>(kind)] = value;
    return true;
}

bool read_warning_option(command_line& line, std::string_view option) {
    std::string_view name;
    if (option == "-w") return line.none = true;
    if (option == "-Werror") return line.all_errors = true;
    if (option == "-Wall" || option == "-Wextra") {
        for (std::size_t i = 0; i < WARNING_KIND_COUNT; ++i)
            line.switches.enabled[i] =
                line.switches.enabled[i] || option == "-Wextra" || !is_extra_kind(static_cast<warning_kind>(i));
        return true;
    }
    if (starts_with(option, "-Werror=", name)) {
        return set_kind(name, line.switches.fatal, true) && set_kind(name, line.switches.enabled, true) &&
               set_kind(name, line.not_error, false);
    }
    if (starts_with(option, "-Wno-error=", name))
        return set_kind(name, line.switches.fatal, false) && set_kind(name, line.not_error, true);
    if (starts_with(option, "-Wno-", name)) return set_kind(name, line.switches.enabled, false);
    if (starts_with(option, "-W", name)) return set_kind(name, line.switches.enabled, true);
    return false;
}

bool read_choice(std::string_view value, std::initializer_list<std::string_view> choices, std::size_t& chosen) {
    std::size_t i = 0;
    for (std::string_view choice : choices) {
        if (choice == value) {
            chosen = i;
            return true;
        }
        ++i;
    }
    return false;
}

bool read_diagnostics_option(command_line& line, std::string_view option) {
    std::string_view value;
    std::size_t chosen = 0;
    if (option == "-fdiagnostics-show-caret" || option == "-fno-diagnostics-show-caret") {
        line.style.show_caret = option == "-fdiagnostics-show-caret";
        return true;
    }
    if (option == "-fdiagnostics-color" || option == "-fno-diagnostics-color") {
        line.colour = option == "-fdiagnostics-color" ? colour_choice::always : colour_choice::never;
        return true;
    }
    if (starts_with(option, "-fdiagnostics-color=", value) && read_choice(value, {"auto", "always", "never"}, chosen)) {
        line.colour = static_cast<colour_choice>(chosen);
        return true;
    }
    if (starts_with(option, "-fdiagnostics-column-unit=", value) && read_choice(value, {"display", "byte"}, chosen)) {
        line.style.columns = static_cast<column_unit>(chosen);
        return true;
    }
    if (starts_with(option, "-fdiagnostics-format=", value) && read_choice(value, {"text", "json", "sarif"}, chosen)) {
        line.style.format = static_cast<report_format>(chosen);
        return true;
    }
    return false;
}

// Colours only on a terminal that can show them, unless asked for; the
// NO_COLOR convention turns the automatic choice off.
bool wants_colour(colour_choice choice) {
    if (choice != colour_choice::automatic) return choice == colour_choice::always;
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour != nullptr && no_colour[0] != '\0') return false;
    const char* terminal = std::getenv("TERM");
    if (terminal == nullptr || std::strcmp(terminal, "dumb") == 0) return false;
    return standard_output_is_terminal();
}

void settle_switches(command_line& line) {
    for (std::size_t i = 0; i < WARNING_KIND_COUNT; ++i) {
        if (line.none) line.switches.enabled[i] = false;
        if (line.all_errors && !line.not_error[i]) line.switches.fatal[i] = true;
    }
    line.style.colour = wants_colour(line.colour) && line.style.format == report_format::text;
}

// -x LANGUAGE or -xLANGUAGE, for both files wherever it stands; the last
// one holds. Returns STATUS_CLEAN, or the status of a refusal already said;
// moves `at` past a separate value.
int read_language(int argument_count, const char* const* arguments, int& at, command_line& line) {
    std::string_view value = std::string_view(arguments[at]).substr(2);
    if (value.empty()) {
        if (at + 1 == argument_count) return refuse("missing argument to ", "-x");
        value = arguments[++at];
    }
    std::size_t chosen = 0;
    if (!read_choice(value, {"none", "text", "c", "c++"}, chosen))
        return refuse("language not recognized: ", value.data());
    line.language = static_cast<language_choice>(chosen);
    return STATUS_CLEAN;
}

// Fills `line`; returns STATUS_CLEAN, or the status of a refusal already said.
int read_command_line(int argument_count, const char* const* arguments, command_line& line) {
    bool options_end = false;
    for (int i = 1; i < argument_count; ++i) {
        std::string_view argument = arguments[i];
        if (!options_end && argument == "--") {
            options_end = true;
            continue;
        }
        bool option = !options_end && argument.starts_with("-");
        if (option && argument.starts_with("-x")) {
            int status = read_language(argument_count, arguments, i, line);
            if (status != STATUS_CLEAN) return status;
            continue;
        }
        if (option && !read_warning_option(line, argument) && !read_diagnostics_option(line, argument))
            return refuse("unknown option: ", arguments[i]);
        if (option) continue;
        if (line.file_count == 2) return refuse("expected two files, <library> <file.in>", "");
        line.files[line.file_count++] = arguments[i];
    }
    if (line.file_count != 2) return refuse("expected two files, <library> <file.in>", "");
    settle_switches(line);
    return STATUS_CLEAN;
}

// Writes everything or reports why not.
int print_or_fail(std::string_view text, int status) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return status;
    (void)std::fprintf(stderr, "murv-explain: error: standard output: %s\n", std::strerror(errno));
    return STATUS_FAILED;
}

// Each worker holds a chunk's buffer (a megabyte), a search and a chunk's
// findings (some hundreds of kilobytes each): with this many, murv-explain
// stays within 32 MB whatever the files (measured: 22 MB with 15 workers on
// a gigabyte of input), and more would add little, the input's reading
// being one thread's.
constexpr std::size_t MAX_EXPLAIN_WORKERS = 16;
// murv-explain does more for each byte of the input than phase 2, and its
// threads pay from a smaller input on (measured: on 1 to 3 MB they cost
// up to 25% more or save as much, from 4 MB on they save 10-40%).
constexpr std::size_t EXPLAIN_PARALLEL_THRESHOLD = 4 * MEGABYTE;

int explain_command(const command_line& line) {
    explain_summary summary{};
    explain_failure failure{};
    heap_value<explain_engine> engine = new_explain_engine();
    // As murv's phase 2: a worker for each processor, one thread in a trace
    // build; but no more than keep the memory bound, and from a smaller
    // input on.
    std::size_t processors = std::min(usable_processor_count(), MAX_EXPLAIN_WORKERS);
    engine->plan = plan_for_processors(built_with_trace() ? 1 : processors);
    engine->plan.threshold = EXPLAIN_PARALLEL_THRESHOLD;
    engine->asked_language = line.language;
    if (!explain_files_on(*engine, line.files[0], line.files[1], line.switches, summary, failure)) return fail(failure);
    report_counts counts{summary.blocks, summary.selected, summary.warnings};
    if (!print_report(*engine, line.style, counts, report_output{stdout, nullptr}, failure)) return fail(failure);
    return summary.warnings > 0 ? STATUS_WARNINGS : STATUS_CLEAN;
}

int run(int argument_count, const char* const* arguments) {
    if (argument_count == 2 && std::strcmp(arguments[1], "--help") == 0) return print_or_fail(USAGE, STATUS_CLEAN);
    if (argument_count == 2 && std::strcmp(arguments[1], "--version") == 0)
        return print_or_fail("murv-explain " MURV_VERSION_TEXT "\n", STATUS_CLEAN);
    command_line line{};
    line.switches = default_warnings();
    line.style = report_style{report_format::text, column_unit::display, true, false};
    int status = read_command_line(argument_count, arguments, line);
    return status != STATUS_CLEAN ? status : explain_command(line);
}

// The engine's large values come from the C library's allocator, past the
// reach of the catch below: running out of them is said here, as every
// other failure of the command is.
[[noreturn]] void say_out_of_memory(std::size_t /*size*/) {
    (void)std::fprintf(stderr, "murv-explain: error: out of memory\n");
    std::exit(STATUS_FAILED);
}

}  // namespace

int run_explain(int argument_count, const char* const* arguments) {
    set_out_of_memory_handler(say_out_of_memory);
    // Memory is bounded by design; should it still run out, the failure is
    // said, not left to an abort.
    try {
        return run(argument_count, arguments);
    } catch (const std::bad_alloc&) {
        (void)std::fprintf(stderr, "murv-explain: error: out of memory\n");
        return STATUS_FAILED;
    }
}
