#include "explain/explain_command.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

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
constexpr int STATUS_ERRORS = 1;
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
    "  -Wall, -Wno-all               the default set of kinds (on unless turned off)\n"
    "  -Wextra (-W), -Wno-extra      the kinds of weaker evidence too\n"
    "  -w                            report no warning\n"
    "  -Werror, -Werror=<name>       make warnings (of a kind) errors\n"
    "  -Wno-error, -Wno-error=<name> keep warnings (of a kind) warnings\n"
    "  -Wfatal-errors                end the report at the first error\n"
    "  -fmax-errors=<n>              end the report at the n-th error (0: never)\n"
    "  -fdiagnostics-format=text|json|sarif\n"
    "  -fdiagnostics-color=auto|always|never, -fno-diagnostics-color\n"
    "  -fdiagnostics-column-unit=display|byte\n"
    "  -fno-diagnostics-show-caret   no source line and caret under each place\n"
    "  -fno-diagnostics-show-line-numbers  no line number before a source line\n"
    "  -fno-diagnostics-show-option  no [-W<name>] after a warning\n"
    "  -fdiagnostics-urls=auto|always|never  (no warning has a web page)\n"
    "  -fdiagnostics-plain-output    no caret, line numbers, colours or links\n"
    "  -fdiagnostics-parseable-fixits  a \"fix-it:\" line after each fix-it\n"
    "  -fdiagnostics-generate-patch  the fix-its as a unified diff, after the text\n"
    "  -x c|c++|text|none            the language of both files (none: by the\n"
    "                                input's name)\n"
    "  --                            the arguments after it are files\n"
    "\n";

constexpr std::string_view USAGE_END =
    "\n"
    "Exit status: 0 no error (warnings alone are no error), 1 errors (warnings\n"
    "made errors by -Werror), 2 a file cannot be read or the command line is\n"
    "wrong.\n";

// The names of the kinds of one set, wrapped as the text above is.
std::string kinds_of_set(warning_set set, std::string_view title) {
    constexpr std::size_t WIDTH = 76;
    std::string text(title);
    std::size_t line_start = 0;
    bool any = false;
    for (std::size_t i = 0; i < WARNING_KIND_COUNT; ++i) {
        auto kind = static_cast<warning_kind>(i);
        if (set_of(kind) != set) continue;
        std::string_view name = warning_name(kind);
        if (text.size() - line_start + 1 + name.size() > WIDTH) {
            text += '\n';
            line_start = text.size();
        } else {
            text += ' ';
        }
        text += name;
        any = true;
    }
    if (!any) text += " (none yet)";
    return text + "\n";
}

std::string usage() {
    return std::string(USAGE) + kinds_of_set(warning_set::all, "Warning kinds of -Wall, on by default:") +
           kinds_of_set(warning_set::extra, "Warning kinds of -Wextra only:") + std::string(USAGE_END);
}

// Standard error is the last place to say anything; should it fail, the
// exit status still tells. Hence the unchecked results below.

// A refusal of the command line, in GCC's words.
int refuse(const char* reason, std::string_view argument, const char* after = "") {
    (void)std::fprintf(stderr, "murv-explain: error: %s'%.*s'%s\n", reason, static_cast<int>(argument.size()),
                       argument.data(), after);
    return STATUS_FAILED;
}

int refuse_file_count() {
    (void)std::fprintf(stderr,
                       "murv-explain: error: expected two files, <library> <file.in> (see murv-explain --help)\n");
    return STATUS_FAILED;
}

int fail(const explain_failure& failure) {
    (void)std::fprintf(stderr, "murv-explain: error: %s: %s\n", failure.file, failure.reason);
    return STATUS_FAILED;
}

enum class colour_choice : std::uint8_t { automatic, always, never };

// What a kind's own switches last said of it, if anything.
enum class choice : std::uint8_t { unset, off, on };

struct command_line {
    const char* files[2];
    std::size_t file_count;
    // A kind's own switches (-W<name>, -Wno-<name>, -Werror=<name>) beat
    // the switches of its set (-Wall, -Wextra and their -Wno- forms)
    // whatever their order, as in GCC; -w beats both.
    choice kind_on[WARNING_KIND_COUNT];
    choice kind_error[WARNING_KIND_COUNT];  // -Werror=<name>, -Wno-error=<name>
    bool default_set_on;                    // -Wall, -Wno-all
    bool extra_set_on;                      // -Wextra, -Wno-extra
    bool none;                              // -w
    bool all_errors;                        // -Werror, -Wno-error
    report_style style;
    colour_choice colour;
    language_choice language;  // -x
};

bool starts_with(std::string_view text, std::string_view start, std::string_view& rest) {
    if (!text.starts_with(start)) return false;
    rest = text.substr(start.size());
    return true;
}

// How an option was read: taken, not one of these (the caller tries the
// next reader), or refused with the reason said.
enum class option_read : std::uint8_t { taken, unknown, refused };

option_read taken_if(bool taken) { return taken ? option_read::taken : option_read::unknown; }

bool set_kind(std::string_view name, choice* choices, choice value) {
    warning_kind kind{};
    if (!find_warning_kind(name, kind)) return false;
    choices[static_cast<std::size_t>(kind)] = value;
    return true;
}

// -Werror=<name> and -Wno-error=<name> with a name of no kind.
option_read refuse_error_kind(std::string_view option, std::string_view name) {
    std::string after = ": no option '-W";
    after.append(name).append("'");
    (void)refuse("", option, after.c_str());
    return option_read::refused;
}

// An option and its negation ("-Wall", "-Wno-all"): sets `on` to which of
// them `option` is; false for neither.
bool read_switch(std::string_view option, std::string_view yes, std::string_view no, bool& on) {
    if (option != yes && option != no) return false;
    on = option == yes;
    return true;
}

option_read read_set_option(command_line& line, std::string_view option) {
    if (option == "-w") {
        line.none = true;
        return option_read::taken;
    }
    // -W is -Wextra's old name, as in GCC; -Wextra also turns on the
    // default set, as -Wall does.
    if (option == "-W") option = "-Wextra";
    if (option == "-Wextra") line.default_set_on = true;
    return taken_if(read_switch(option, "-Werror", "-Wno-error", line.all_errors) ||
                    read_switch(option, "-Wall", "-Wno-all", line.default_set_on) ||
                    read_switch(option, "-Wextra", "-Wno-extra", line.extra_set_on) ||
                    read_switch(option, "-Wfatal-errors", "-Wno-fatal-errors", line.style.fatal_errors));
}

option_read read_warning_option(command_line& line, std::string_view option) {
    std::string_view name;
    option_read read = read_set_option(line, option);
    if (read != option_read::unknown) return read;
    if (starts_with(option, "-Werror=", name)) {
        if (!set_kind(name, line.kind_error, choice::on)) return refuse_error_kind(option, name);
        set_kind(name, line.kind_on, choice::on);
        return option_read::taken;
    }
    if (starts_with(option, "-Wno-error=", name))
        return set_kind(name, line.kind_error, choice::off) ? option_read::taken : refuse_error_kind(option, name);
    // GCC passes over a -Wno- of a name it does not know, which may be
    // meant for another version, and names it only if there is something
    // to silence (see report_style).
    if (starts_with(option, "-Wno-", name)) {
        if (!set_kind(name, line.kind_on, choice::off)) line.style.ignored_options.emplace_back(option);
        return option_read::taken;
    }
    if (starts_with(option, "-W", name)) return taken_if(set_kind(name, line.kind_on, choice::on));
    return option_read::unknown;
}

// The number of `value` among `choices`, in their order; false for none.
bool find_choice(std::string_view value, std::initializer_list<std::string_view> choices, std::size_t& chosen) {
    const auto* found = std::find(choices.begin(), choices.end(), value);
    chosen = static_cast<std::size_t>(found - choices.begin());
    return found != choices.end();
}

// The value of "-f<name>=<value>" among `choices`, into `into` as its
// number; refused otherwise, with the valid ones listed in their order.
template <typename value_type>
option_read read_choice(std::string_view option, std::string_view start,
                        std::initializer_list<std::string_view> choices, value_type& into) {
    std::string_view value;
    if (!starts_with(option, start, value)) return option_read::unknown;
    std::size_t chosen = 0;
    if (find_choice(value, choices, chosen)) {
        into = static_cast<value_type>(chosen);
        return option_read::taken;
    }
    (void)refuse("unrecognized argument in option ", option);
    std::string valid;
    for (std::string_view one : choices) valid.append(" ").append(one);
    (void)std::fprintf(stderr, "murv-explain: note: valid arguments to '%.*s' are:%s\n", static_cast<int>(start.size()),
                       start.data(), valid.c_str());
    return option_read::refused;
}

option_read read_max_errors(command_line& line, std::string_view option) {
    std::string_view value;
    if (!starts_with(option, "-fmax-errors=", value)) return option_read::unknown;
    std::uint64_t limit = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size()) {
        (void)refuse("argument to ", "-fmax-errors=", " should be a non-negative integer");
        return option_read::refused;
    }
    line.style.max_errors = limit;
    return option_read::taken;
}

// -fdiagnostics-show-<what> and -fno-diagnostics-show-<what>.
option_read read_shown(std::string_view option, std::string_view what, bool& shown) {
    std::string_view rest;
    bool yes = starts_with(option, "-fdiagnostics-show-", rest);
    if (!yes && !starts_with(option, "-fno-diagnostics-show-", rest)) return option_read::unknown;
    if (rest != what) return option_read::unknown;
    shown = yes;
    return option_read::taken;
}

option_read read_diagnostics_option(command_line& line, std::string_view option) {
    std::size_t chosen = 0;
    option_read read = option_read::unknown;
    for (auto [what, shown] : {std::pair<std::string_view, bool*>{"caret", &line.style.show_caret},
                               {"line-numbers", &line.style.show_line_numbers},
                               {"option", &line.style.show_option}})
        if ((read = read_shown(option, what, *shown)) != option_read::unknown) return read;
    if (option == "-fdiagnostics-parseable-fixits" || option == "-fdiagnostics-generate-patch") {
        (option.ends_with("fixits") ? line.style.parseable_fixits : line.style.generate_patch) = true;
        return option_read::taken;
    }
    if (option == "-fdiagnostics-color" || option == "-fno-diagnostics-color") {
        line.colour = option == "-fdiagnostics-color" ? colour_choice::always : colour_choice::never;
        return option_read::taken;
    }
    // As GCC: no caret, line numbers, colours or links, each of which a
    // later option may turn on again.
    if (option == "-fdiagnostics-plain-output") {
        line.style.show_caret = line.style.show_line_numbers = false;
        line.colour = colour_choice::never;
        return option_read::taken;
    }
    read = read_choice(option, "-fdiagnostics-color=", {"auto", "always", "never"}, line.colour);
    if (read == option_read::unknown)
        read = read_choice(option, "-fdiagnostics-column-unit=", {"display", "byte"}, line.style.columns);
    if (read == option_read::unknown)
        read = read_choice(option, "-fdiagnostics-format=", {"text", "json", "sarif"}, line.style.format);
    // No warning of murv-explain's has a page on the web to link to, so
    // every choice prints the same.
    if (read == option_read::unknown)
        read = read_choice(option, "-fdiagnostics-urls=", {"auto", "always", "never"}, chosen);
    return read == option_read::unknown ? read_max_errors(line, option) : read;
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

warning_switches settle_switches(const command_line& line) {
    warning_switches switches{};
    for (std::size_t i = 0; i < WARNING_KIND_COUNT; ++i) {
        bool set_on =
            set_of(static_cast<warning_kind>(i)) == warning_set::all ? line.default_set_on : line.extra_set_on;
        bool on = line.kind_on[i] == choice::unset ? set_on : line.kind_on[i] == choice::on;
        switches.enabled[i] = on && !line.none;
        switches.fatal[i] = line.kind_error[i] == choice::unset ? line.all_errors : line.kind_error[i] == choice::on;
    }
    return switches;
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
    if (!find_choice(value, {"none", "text", "c", "c++"}, chosen)) return refuse("language ", value, " not recognized");
    line.language = static_cast<language_choice>(chosen);
    return STATUS_CLEAN;
}

// The option at `at` (moved past a separate value); returns STATUS_CLEAN,
// or the status of a refusal already said.
int read_option(int argument_count, const char* const* arguments, int& at, command_line& line) {
    std::string_view argument = arguments[at];
    if (argument.starts_with("-x")) return read_language(argument_count, arguments, at, line);
    option_read read = read_warning_option(line, argument);
    if (read == option_read::unknown) read = read_diagnostics_option(line, argument);
    if (read == option_read::unknown) return refuse("unrecognized command-line option ", argument);
    return read == option_read::refused ? STATUS_FAILED : STATUS_CLEAN;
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
        if (!options_end && argument.starts_with("-")) {
            int status = read_option(argument_count, arguments, i, line);
            if (status != STATUS_CLEAN) return status;
            continue;
        }
        if (line.file_count == 2) return refuse_file_count();
        line.files[line.file_count++] = arguments[i];
    }
    if (line.file_count != 2) return refuse_file_count();
    line.style.colour = wants_colour(line.colour) && line.style.format == report_format::text;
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
    warning_switches switches = settle_switches(line);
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
    if (!explain_files_on(*engine, line.files[0], line.files[1], switches, summary, failure)) return fail(failure);
    if (!print_report(*engine, line.style, summary, report_output{stdout, nullptr}, failure)) return fail(failure);
    return error_count(engine->report) > 0 ? STATUS_ERRORS : STATUS_CLEAN;
}

int run(int argument_count, const char* const* arguments) {
    if (argument_count == 2 && std::strcmp(arguments[1], "--help") == 0) return print_or_fail(usage(), STATUS_CLEAN);
    if (argument_count == 2 && std::strcmp(arguments[1], "--version") == 0)
        return print_or_fail("murv-explain " MURV_VERSION_TEXT "\n", STATUS_CLEAN);
    command_line line{};
    line.default_set_on = true;
    line.style = report_style{report_format::text, column_unit::display, true, false};
    int status = read_command_line(argument_count, arguments, line);
    return status != STATUS_CLEAN ? status : explain_command(line);
}

// The engine's large values come from the C library's allocator, and the
// C++ library's allocations call it too (main sets the new-handler), on
// whichever thread runs out: running out is said here, as every other
// failure of the command is. It ends the program at once, without the
// exit handlers, which would run while the other threads go on.
[[noreturn]] void say_out_of_memory(std::size_t /*size*/) {
    (void)std::fprintf(stderr, "murv-explain: error: out of memory\n");
    std::_Exit(STATUS_FAILED);
}

}  // namespace

explain_choices explain_choices_of(const std::vector<std::string>& options) {
    command_line line{};
    line.default_set_on = true;
    std::vector<const char*> arguments;
    arguments.reserve(options.size());
    for (const std::string& option : options) arguments.push_back(option.c_str());
    int count = static_cast<int>(arguments.size());
    for (int at = 0; at < count; ++at) {
        std::string_view argument = arguments[static_cast<std::size_t>(at)];
        if (argument.starts_with("-x"))
            (void)read_language(count, arguments.data(), at, line);
        else
            (void)read_warning_option(line, argument);
    }
    return {settle_switches(line), line.language};
}

int run_explain(int argument_count, const char* const* arguments) {
    set_out_of_memory_handler(say_out_of_memory);
    // Memory is bounded by design; should it still run out, the failure is
    // said, not left to an abort.
    try {
        return run(argument_count, arguments);
    } catch (const std::bad_alloc&) {
        say_out_of_memory(0);
    }
}
