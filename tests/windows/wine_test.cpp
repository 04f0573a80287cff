// The Windows build, murv.exe, run under Wine on real files in a scratch
// directory: what it prints, its exit status and the files it leaves. On
// Windows files are text streams that translate: reading drops every
// carriage return and ends the text at the first Ctrl-Z, writing puts a
// carriage return before every newline, messages on the console included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support.h"

extern char** environ;

namespace {

// A literal's bytes, zero bytes included.
template <std::size_t size>
std::string bytes_of(const char (&literal)[size]) {
    return std::string(literal, size - 1);
}

// Text as murv writes it on Windows: a carriage return before every newline.
std::string crlf(const std::string& text) {
    std::string translated;
    for (char c : text) {
        if (c == '\n') translated += '\r';
        translated += c;
    }
    return translated;
}

std::string repeated(const std::string& line, std::size_t count) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) lines += line;
    return lines;
}

const std::string banner = crlf("\nMURV v1.0 (Quorlimbex) - the murv authors\n");
const std::string success = banner + "Success.\r\n";

// Runs a program with standard input, output and error on /dev/null and
// waits for it: Wine's own processes (the wineserver a prefix starts, the
// services that start with it) may outlive it, and must not hold a test's
// pipes open.
void run_quietly(const std::vector<std::string>& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int descriptor : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int failed = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0) << "cannot run " << command[0];
    int status = 0;
    ::waitpid(child, &status, 0);
}

// One Wine prefix under the build tree, made on first use (which takes a
// while), and one wineserver kept running across the runs, so that each
// run starts quickly.
class wine_environment : public ::testing::Environment {
   public:
    void SetUp() override {
        ::setenv("WINEPREFIX", MURV_WINE_PREFIX, 0);
        ::setenv("WINEDEBUG", "-all", 0);
        run_quietly({MURV_WINESERVER, "-p60"});
        run_quietly({MURV_WINE, "wineboot", "--init"});
    }
};

[[maybe_unused]] const auto* const wine = ::testing::AddGlobalTestEnvironment(new wine_environment);

// A run that takes longer than this is taken for one that hangs.
constexpr unsigned RUN_TIME_LIMIT = 120;

run_result run_under_wine(const char* windows_program, const scratch_dir& dir,
                          const std::vector<std::string>& arguments, run_setup setup) {
    std::vector<std::string> command{windows_program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    setup.time_limit = RUN_TIME_LIMIT;
    return run_program_with(MURV_WINE, command, dir.path, setup);
}

run_result murv_exe(const scratch_dir& dir, const std::vector<std::string>& arguments, run_setup setup = {}) {
    return run_under_wine(MURV_WINDOWS_PROGRAM, dir, arguments, setup);
}

run_result explain_exe(const scratch_dir& dir, const std::vector<std::string>& arguments) {
    run_setup setup;
    setup.capture_errors = true;
    return run_under_wine(MURV_WINDOWS_EXPLAIN_PROGRAM, dir, arguments, setup);
}

// A Linux path as Windows programs under Wine spell it: drive Z: is /.
std::string drive_z_path(const std::string& path) {
    std::string spelled = "Z:" + path;
    for (char& c : spelled)
        if (c == '/') c = '\\';
    return spelled;
}

std::vector<std::string> files_in(const scratch_dir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string example_library =
    "; math routines for the example\n"
    "%sqr cube\n"
    "sqr:  mul a, a\n"
    "      ret\n"
    "%min max\n"
    "max:  cmp a, b\n"
    "      ret\n";
const std::string max_block = "max:  cmp a, b\r\n      ret\r\n";
const std::string sqr_block = "sqr:  mul a, a\r\n      ret\r\n";

TEST(Wine, TextIsTranslatedInEveryPhase) {
    struct translation_case {
        const char* label;
        std::string library;
        std::string input;
        std::string output;  // the output file's bytes
    };
    const std::vector<translation_case> cases = {
        {"LF line ends", example_library, "x = max(a, b)\n", max_block + "\r\nx = max(a, b)\r\n\r\n"},
        {"CR LF line ends", crlf(example_library), "x = max(a, b)\r\n", max_block + "\r\nx = max(a, b)\r\n\r\n"},
        {"a lone CR inside a name in the input is dropped, so the name counts", example_library, "x = ma\rx(a, b)\n",
         max_block + "\r\nx = max(a, b)\r\n\r\n"},
        {"a lone CR in a body line is dropped", "%max\nmax:\rcmp\n", "max\n", "max:cmp\r\n\r\nmax\r\n\r\n"},
        {"header lines with a CR before the newline", "; notes\r\n%min max\r\nmax body\r\n%sqr\r\nsqr body\r\n",
         "max(1)\r\n", "max body\r\n\r\nmax(1)\r\n\r\n"},
        {"a CR at the end of the last line", example_library, "x = max(a, b)\r", max_block + "\r\nx = max(a, b)\r\n"},
        {"an input of CRs only is empty", example_library, "\r\r\r", "\r\n\r\n"},
        {"an empty input", crlf(example_library), "", "\r\n\r\n"},
        {"Ctrl-Z ends the library: the block after it is neither known nor copied",
         "%max\nmax body\n\x1a\n%sqr\nsqr body\n", "max(sqr)\n", "max body\r\n\r\nmax(sqr)\r\n\r\n"},
        {"Ctrl-Z ends the input: nothing after it is scanned or copied", example_library,
         "y = sqr(2)\r\n\x1az = max(a, b)\r\nmore\r\n", sqr_block + "\r\ny = sqr(2)\r\n\r\n"},
        {"Ctrl-Z inside a line: the closing newline ends that line", example_library, "y = sqr(2)\x1a max(a, b)\n",
         sqr_block + "\r\ny = sqr(2)\r\n"},
        {"Ctrl-Z first: an empty library", "\x1a%max\nmax body\n", "max\n", "\r\nmax\r\n\r\n"},
        // 254 bytes, a CR and '%sqr': the CR dropped, the first piece is the
        // 254 bytes and the '%', so 'sqr' and its newline are a body line.
        {"a library piece is 255 bytes of translated text",
         "%max\n" + std::string(254, 'b') + "\r%sqr\n%cube\ncube body\n", "max\n",
         std::string(254, 'b') + "%sqr\r\n\r\nmax\r\n\r\n"},
        // Translated, the line's first piece ends in 'm', so max is cut in two.
        {"an input piece is 255 bytes of translated text", example_library, std::string(254, 'c') + "\rmax(a)\n",
         "\r\n" + std::string(254, 'c') + "max(a)\r\n\r\n"},
        {"a zero byte ends the translated piece's text", example_library, bytes_of("a\r\0 max(x)\r\nb\r\n"),
         "\r\nab\r\n\r\n"},
        // Files larger than one read: the translation holds across reads.
        {"CR LF lines over many reads", example_library, repeated("y = sqr(2)\r\n", 30000),
         sqr_block + "\r\n" + repeated("y = sqr(2)\r\n", 30000) + "\r\n"},
        {"a read that brings only CRs is not the end", example_library, std::string(300000, '\r') + "x = max(a, b)\n",
         max_block + "\r\nx = max(a, b)\r\n\r\n"},
        {"nothing is read after Ctrl-Z, however much follows", example_library,
         "y = sqr(2)\n\x1a" + repeated("z = max(a, b)\n", 30000), sqr_block + "\r\ny = sqr(2)\r\n\r\n"},
    };
    for (const translation_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), c.library);
        write_file(dir.file("prog.in"), c.input);
        run_result run = murv_exe(dir, {"lib.murv", "prog.in", "prog.out"});
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.output, success) << c.label;
        EXPECT_EQ(read_file(dir.file("prog.out")), c.output) << c.label;
        EXPECT_EQ(read_file(dir.file("lib.murv")), c.library) << c.label;
        EXPECT_EQ(read_file(dir.file("prog.in")), c.input) << c.label;
    }
}

TEST(Wine, MessagesEndTheirLinesWithCrLf) {
    scratch_dir dir;
    run_result run = murv_exe(dir, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, banner + crlf("\nUsage: MURV <library> <file.in> <file.out>\n\n"
                                        "\t<library> - function library file in MURV format\n"
                                        "\t<file.in>    - input file name\n"
                                        "\t<file.out>   - output file name\n"));
    write_file(dir.file("lib.murv"), example_library);
    run = murv_exe(dir, {"lib.murv", "nope.in", "prog.out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, banner + "Error opening file:nope.in\r\n");
    EXPECT_FALSE(file_exists(dir.file("prog.out")));
}

TEST(Wine, WhatCannotBeOpenedIsNamed) {
    // File names are used as given: no wildcard is expanded.
    struct open_case {
        const char* label;
        std::vector<std::string> arguments;
        std::string named;
        bool output_left;  // phase 3 created the output before the failure
    };
    const std::vector<open_case> cases = {
        {"a directory as library", {"sub", "prog.in", "prog.out"}, "sub", false},
        {"a directory as input", {"lib.murv", "sub", "prog.out"}, "sub", false},
        {"a directory as output", {"lib.murv", "prog.in", "sub"}, "sub", false},
        {"a wildcard as library", {"*.murv", "prog.in", "prog.out"}, "*.murv", false},
        {"a missing library", {"nope.murv", "prog.in", "prog.out"}, "nope.murv", false},
    };
    for (const open_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("prog.in"), "x = max(a, b)\n");
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
        run_result run = murv_exe(dir, c.arguments);
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_EQ(run.output, banner + "Error opening file:" + c.named + "\r\n") << c.label;
        EXPECT_EQ(file_exists(dir.file("prog.out")), c.output_left) << c.label;
        EXPECT_EQ(read_file(dir.file("lib.murv")), example_library) << c.label;
    }
}

TEST(Wine, NulServesAsOutput) {
    for (const char* device : {"NUL", "nul"}) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("prog.in"), "x = max(a, b)\n");
        run_result run = murv_exe(dir, {"lib.murv", "prog.in", device});
        EXPECT_EQ(run.status, 0) << device;
        EXPECT_EQ(run.output, success) << device;
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"lib.murv", "prog.in"})) << device;
    }
}

TEST(Wine, AnOutputThatIsTheLibraryOrTheInputIsRefusedUnderAnySpelling) {
    // The file's identity decides, not its name: another case, another
    // path, drive Z:, a hard link and a symbolic link are all caught.
    struct spelling_case {
        const char* label;
        std::string output;  // relative to the scratch directory
    };
    const std::vector<spelling_case> cases = {
        {"the library's name in capitals", "LIB.MURV"},       {"the input's name in mixed case", "Prog.In"},
        {"through the current directory", ".\\lib.murv"},     {"through a subdirectory and back", "sub\\..\\prog.in"},
        {"the input's full path on drive Z:", "<Z:>prog.in"}, {"a hard link to the input", "hard.in"},
        {"a symbolic link to the library", "soft.murv"},
    };
    for (const spelling_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("prog.in"), "x = max(a, b)\n");
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
        ASSERT_EQ(::link(dir.file("prog.in").c_str(), dir.file("hard.in").c_str()), 0);
        ASSERT_EQ(::symlink("lib.murv", dir.file("soft.murv").c_str()), 0);
        std::string output = c.output.rfind("<Z:>", 0) == 0 ? drive_z_path(dir.file(c.output.substr(4))) : c.output;
        run_result run = murv_exe(dir, {"lib.murv", "prog.in", output});
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_EQ(run.output, banner + "Output file is the library or the input:" + output + "\r\n") << c.label;
        EXPECT_EQ(read_file(dir.file("lib.murv")), example_library) << c.label;
        EXPECT_EQ(read_file(dir.file("prog.in")), "x = max(a, b)\n") << c.label;
    }
}

TEST(Wine, AnOutputInTheFileThatStandardOutputWritesToGetsNoMessages) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_file(dir.file("prog.in"), "x = max(a, b)\n");
    run_setup setup;
    setup.output_file = dir.file("redirected.out");
    setup.capture_errors = true;
    run_result run = murv_exe(dir, {"lib.murv", "prog.in", "redirected.out"}, setup);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, success);
    EXPECT_EQ(read_file(dir.file("redirected.out")), max_block + "\r\nx = max(a, b)\r\n\r\n");
}

TEST(Wine, AnExistingOutputIsEmptiedFirst) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_file(dir.file("prog.in"), "y\n");
    write_file(dir.file("prog.out"), std::string(10000, 'o'));
    run_result run = murv_exe(dir, {"lib.murv", "prog.in", "prog.out"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("prog.out")), "\r\ny\r\n\r\n");
}

// An input of 12 MB is scanned on every processor, by the platform layer's
// Win32 threads: blocks whose names stand only near the end, only near the
// start or nowhere are selected as on one thread.
TEST(Wine, ALargeInputIsScannedOnWorkerThreads) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), "%early\nE\n%late\nL\n%never\nN\n%middle\nM\n");
    std::string filler = repeated("some text that names nothing at all, again and again\n", 12 * 1024 * 1024 / 54);
    std::string input = "early(1);\n" + filler.substr(0, filler.size() / 2) + "x = middle;\n" +
                        filler.substr(filler.size() / 2) + "late();\n";
    write_file(dir.file("prog.in"), input);
    run_result run = murv_exe(dir, {"lib.murv", "prog.in", "prog.out"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, success);
    std::string output = read_file(dir.file("prog.out"));
    EXPECT_EQ(output.substr(0, 11), "E\r\nL\r\nM\r\n\r\n");
    EXPECT_EQ(output.size(), 11 + crlf(input).size() + 2);
}

// The text that a translating stream reads from a file's bytes: up to the
// first Ctrl-Z, without a carriage return.
std::string translated_text(const std::string& file) {
    std::string text;
    for (char c : file) {
        if (c == '\x1a') break;
        if (c != '\r') text += c;
    }
    return text;
}

// A file of lines made of names, boundaries, header marks, carriage returns
// alone and before newlines, and now and then a long line, a zero byte or
// a Ctrl-Z.
std::string random_file(std::mt19937_64& random) {
    const std::vector<std::string> tokens = {"sqr", "max", "min",  "cube", "x",   " ", " ",  "(", ")",   "_",
                                             "2",   "\r",  "\r\n", "\n",   "\n%", "%", "\t", ";", "\xe9"};
    std::string file;
    std::size_t count = random() % 60;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t pick = random() % 100;
        if (pick == 0)
            file += std::string(250 + random() % 20, 'y');
        else if (pick == 1)
            file += '\0';
        else if (pick == 2 && random() % 4 == 0)
            file += '\x1a';
        else
            file += tokens[random() % tokens.size()];
    }
    return file;
}

// A large input is read by the workers themselves, each its own ranges of
// the file (a quarter of a megabyte less a piece's room, as the chunks are
// cut): a carriage
// return at a range's last or first byte, a name cut by one at a range's
// edge, a long line over an edge and a Ctrl-Z as a range's first byte
// make the text that reading it whole makes.
TEST(Wine, TheWorkersRangesMakeTheTranslatedText) {
    constexpr std::size_t RANGE = (std::size_t{1} << 18) - 255;
    std::string input = repeated("some text that names nothing at all, again and again\n", 40 * RANGE / 54);
    auto put = [&input](std::size_t at, const std::string& bytes) { input.replace(at, bytes.size(), bytes); };
    put(RANGE - 5, "\n mid\rdle;\n");
    put(3 * RANGE - 1, "\r\r");
    put(4 * RANGE - 300, std::string(600, 'y'));
    put(4 * RANGE + 300, " late();\n");
    put(6 * RANGE - 1, "\r\n before();\n");
    put(9 * RANGE, "\x1a after();\n");
    put(12 * RANGE, "\n after();\n");
    scratch_dir windows_dir;
    scratch_dir linux_dir;
    const std::string library = "%middle\nM\n%late\nL\n%before\nB\n%after\nA\n%never\nN\n";
    write_file(windows_dir.file("lib.murv"), library);
    write_file(windows_dir.file("prog.in"), input);
    write_file(linux_dir.file("lib.murv"), library);
    write_file(linux_dir.file("prog.in"), translated_text(input));
    run_result on_windows = murv_exe(windows_dir, {"lib.murv", "prog.in", "prog.out"});
    run_result on_linux = run_program(MURV_LINUX_PROGRAM, {"lib.murv", "prog.in", "prog.out"}, linux_dir.path);
    EXPECT_EQ(on_windows.status, 0);
    EXPECT_EQ(on_windows.output, crlf(on_linux.output));
    std::string output = read_file(linux_dir.file("prog.out"));
    EXPECT_EQ(output.substr(0, 7), "M\nL\nB\n\n");
    EXPECT_EQ(read_file(windows_dir.file("prog.out")), crlf(output));

    run_result explained_on_windows = explain_exe(windows_dir, {"lib.murv", "prog.in"});
    run_result explained_on_linux = run_program(MURV_LINUX_EXPLAIN_PROGRAM, {"lib.murv", "prog.in"}, linux_dir.path);
    EXPECT_EQ(explained_on_windows.status, explained_on_linux.status);
    EXPECT_EQ(explained_on_windows.output, crlf(explained_on_linux.output));
}

TEST(Wine, BothProgramsReadTheTranslatedTextAsOnLinux) {
    // murv.exe on any files does what murv on Linux does on the text that
    // a translating stream reads from them, and writes that with CR LF line
    // ends; murv-explain.exe reports what murv-explain reports on that text.
    std::mt19937_64 random(2026);
    for (int round = 0; round < 30; ++round) {
        std::string library = random_file(random);
        std::string input = random_file(random);
        scratch_dir windows_dir;
        scratch_dir linux_dir;
        write_file(windows_dir.file("lib.murv"), library);
        write_file(windows_dir.file("prog.in"), input);
        write_file(linux_dir.file("lib.murv"), translated_text(library));
        write_file(linux_dir.file("prog.in"), translated_text(input));
        std::string label = "round " + std::to_string(round);

        run_result on_windows = murv_exe(windows_dir, {"lib.murv", "prog.in", "prog.out"});
        run_result on_linux = run_program(MURV_LINUX_PROGRAM, {"lib.murv", "prog.in", "prog.out"}, linux_dir.path);
        EXPECT_EQ(on_windows.status, on_linux.status) << label;
        EXPECT_EQ(on_windows.output, crlf(on_linux.output)) << label;
        ASSERT_EQ(file_exists(windows_dir.file("prog.out")), file_exists(linux_dir.file("prog.out"))) << label;
        if (file_exists(linux_dir.file("prog.out"))) {
            EXPECT_EQ(read_file(windows_dir.file("prog.out")), crlf(read_file(linux_dir.file("prog.out")))) << label;
        }

        run_result explained_on_windows = explain_exe(windows_dir, {"lib.murv", "prog.in"});
        run_setup capture;
        capture.capture_errors = true;
        run_result explained_on_linux =
            run_program_with(MURV_LINUX_EXPLAIN_PROGRAM, {"lib.murv", "prog.in"}, linux_dir.path, capture);
        EXPECT_EQ(explained_on_windows.status, explained_on_linux.status) << label;
        EXPECT_EQ(explained_on_windows.output, crlf(explained_on_linux.output)) << label;
        EXPECT_EQ(explained_on_windows.errors, crlf(explained_on_linux.errors)) << label;
    }
}

// The library of a fix-it of each kind (a byte-order mark, a misspelt
// header name that its body spells right, blanks before a '%'), each line
// ended by `ends` in turn, before fixing and after.
std::string fixable_library(const std::vector<std::string>& ends, bool fixed) {
    const std::vector<std::string> lines = {fixed ? "%sqr" : "\xef\xbb\xbf%sqr",
                                            "long sqr(long x);",
                                            fixed ? "%is_prime" : "%is_prmie",
                                            "int is_prime(int n) { return 1; }",
                                            "1",
                                            "2",
                                            "3",
                                            "4",
                                            "5",
                                            "6",
                                            "7",
                                            "%f",
                                            fixed ? "%g" : "  %g"};
    std::string library;
    for (std::size_t i = 0; i < lines.size(); ++i) library += lines[i] + ends[i % ends.size()];
    return library + "g body";
}

// The text of the report before its patch.
std::string before_patch(const std::string& report) { return report.substr(0, report.find("--- lib.murv")); }

TEST(Wine, ThePatchOfTheFixItsAppliesToTheFileAsItIs) {
    // The patch's lines are the library's own bytes, line ends and all,
    // written byte for byte, so patch and git apply on Linux take it and
    // make the same library; the report before it is the one murv-explain
    // writes on Linux for the text read, with CR LF line ends.
    struct patch_case {
        const char* label;
        std::string library;
        std::string fixed;
    };
    const std::vector<std::string> mixed = {"\n", "\r\n", "\n", "\r\r\n"};
    const std::vector<patch_case> cases = {
        {"LF", fixable_library({"\n"}, false), fixable_library({"\n"}, true)},
        {"CR LF", fixable_library({"\r\n"}, false), fixable_library({"\r\n"}, true)},
        {"mixed", fixable_library(mixed, false), fixable_library(mixed, true)},
        // A carriage return in the name goes with the misspelling; the
        // bytes after a Ctrl-Z are not read, but stay.
        {"inner CR, Ctrl-Z", "%sqr\r\nS\n%is_pr\rmie\r\nint is_prime;\n%a\x1a  %b\r\n",
         "%sqr\r\nS\n%is_prime\r\nint is_prime;\n%a\x1a  %b\r\n"},
    };
    for (const patch_case& c : cases) {
        scratch_dir windows_dir;
        scratch_dir linux_dir;
        write_file(windows_dir.file("lib.murv"), c.library);
        write_file(windows_dir.file("prog.c"), "is_prime(7); sqr(2);\n");
        write_file(linux_dir.file("lib.murv"), translated_text(c.library));
        write_file(linux_dir.file("prog.c"), "is_prime(7); sqr(2);\n");
        run_result explained = explain_exe(windows_dir, {"-fdiagnostics-generate-patch", "lib.murv", "prog.c"});
        run_result on_linux = run_program(MURV_LINUX_EXPLAIN_PROGRAM,
                                          {"-fdiagnostics-generate-patch", "lib.murv", "prog.c"}, linux_dir.path);
        EXPECT_EQ(explained.status, on_linux.status) << c.label;
        EXPECT_NE(explained.output.find("\n--- lib.murv\n+++ lib.murv\n@@ -1,"), std::string::npos) << c.label;
        EXPECT_EQ(before_patch(explained.output), crlf(before_patch(on_linux.output))) << c.label;
        write_file(windows_dir.file("report"), explained.output);
        for (const std::vector<std::string>& tool : std::vector<std::vector<std::string>>{
                 {MURV_PATCH, "-s", "-p0", "-i", "report"}, {MURV_GIT, "apply", "-p0", "report"}}) {
            write_file(windows_dir.file("lib.murv"), c.library);
            run_setup quiet;
            quiet.capture_errors = true;
            run_result applied = run_program_with(tool[0], {tool.begin() + 1, tool.end()}, windows_dir.path, quiet);
            EXPECT_EQ(applied.status, 0) << c.label << ", " << tool[0] << ": " << applied.output << applied.errors;
            EXPECT_EQ(read_file(windows_dir.file("lib.murv")), c.fixed) << c.label << ", " << tool[0];
        }
    }
}

TEST(Wine, MurvExplainSaysWhyAFileCannotBeRead) {
    // The reasons come from errno, which the platform layer sets on Windows
    // as a POSIX open would.
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    struct failure_case {
        std::string input;
        std::string reason;
    };
    for (const failure_case& c :
         std::vector<failure_case>{{"nope.in", "No such file or directory"}, {"sub", "Is a directory"}}) {
        run_result run = explain_exe(dir, {"lib.murv", c.input});
        EXPECT_EQ(run.status, 2) << c.input;
        EXPECT_EQ(run.output, "") << c.input;
        EXPECT_EQ(run.errors, "murv-explain: error: " + c.input + ": " + c.reason + "\r\n") << c.input;
    }
}

}  // namespace
