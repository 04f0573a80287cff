// The built program run on real files in a scratch directory: what it
// prints, its exit status and the files it leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/piece_reader.h"
#include "library/name_table.h"
#include "scan/scan_in_parallel.h"
#include "support.h"

namespace {

const std::string banner = "\nMURV v1.0 (Quorlimbex) - the murv authors\n";
const std::string usage =
    "\nUsage: MURV <library> <file.in> <file.out>\n\n"
    "\t<library> - function library file in MURV format\n"
    "\t<file.in>    - input file name\n"
    "\t<file.out>   - output file name\n";
const std::string success = banner + "Success.\n";

run_result murv(const scratch_dir& dir, const std::vector<std::string>& arguments) {
    return run_program(MURV_BINARY, arguments, dir.path);
}

struct merged {
    run_result run;
    std::string output;
};

// Writes the library and input into a fresh directory, runs murv on them and
// reads back the output.
merged merge(const std::string& library, const std::string& input) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.in"), input);
    merged result{murv(dir, {"lib.murv", "prog.in", "prog.out"}), {}};
    if (file_exists(dir.file("prog.out"))) result.output = read_file(dir.file("prog.out"));
    return result;
}

const std::string example_library =
    "; math routines for the example\n"
    "%sqr cube\n"
    "sqr:  mul a, a\n"
    "      ret\n"
    "%min max\n"
    "max:  cmp a, b\n"
    "      ret\n";

TEST(EndToEnd, TheWorkedExample) {
    merged result = merge(example_library, "x = max(a, b)\n");
    EXPECT_EQ(result.run.status, 0);
    EXPECT_EQ(result.run.output, success);
    EXPECT_EQ(result.output, "max:  cmp a, b\n      ret\n\nx = max(a, b)\n\n");
}

TEST(EndToEnd, TooFewArgumentsShowTheUsage) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"lib.murv"}, {"lib.murv", "prog.in"}}) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        run_result run = murv(dir, arguments);
        EXPECT_EQ(run.status, 1) << arguments.size();
        EXPECT_EQ(run.output, banner + usage) << arguments.size();
        EXPECT_EQ(read_file(dir.file("lib.murv")), example_library);
        EXPECT_FALSE(file_exists(dir.file("prog.out")));
    }
}

TEST(EndToEnd, ArgumentsAfterTheThirdAreIgnored) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_file(dir.file("prog.in"), "y = sqr(2)\n");
    run_result run = murv(dir, {"lib.murv", "prog.in", "prog.out", "extra.out", "-v"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, success);
    EXPECT_EQ(read_file(dir.file("prog.out")), "sqr:  mul a, a\n      ret\n\ny = sqr(2)\n\n");
    EXPECT_FALSE(file_exists(dir.file("extra.out")));
    EXPECT_FALSE(file_exists(dir.file("-v")));
}

TEST(EndToEnd, OutputLayout) {
    const std::string long_header = "%" + std::string(254, 'h');  // 255 bytes, then its newline
    struct layout_case {
        const char* label;
        std::string library;
        std::string input;
        std::string output;
    };
    const std::vector<layout_case> cases = {
        {"no needed name", example_library, "nothing here\n", "\nnothing here\n\n"},
        {"empty input", example_library, "", "\n\n"},
        {"a block with several names is copied once", "%min max\nbody\n", "max(min(a))\n", "body\n\nmax(min(a))\n\n"},
        {"every block with the name, in library order", "%f\none\n%g\nskip\n%f h\ntwo\n", "f()\n",
         "one\ntwo\n\nf()\n\n"},
        {"the block after a selected one is not copied", "%f\nf body\n%g\ng body\n", "f\n", "f body\n\nf\n\n"},
        {"library without final newline", "%f\nlast", "f\n", "last\nf\n\n"},
        {"input without final newline", "%f\nbody\n", "f", "body\n\nf\n"},
        {"preamble never copied", "pre f\n%f\nbody\n", "f\n", "body\n\nf\n\n"},
        {"library without headers", "just text f\n", "f\n", "\nf\n\n"},
        {"percent alone provides nothing", "%\nnothing\n%f\nbody\n", "f\n", "body\n\nf\n\n"},
        {"indented percent is a body line", "%f\n %g\n", "g f\n", " %g\n\ng f\n\n"},
        {"library bodies are not scanned", "%f\ncalls g\n%g\ng body\n", "f\n", "calls g\n\nf\n\n"},
        {"a digit may stand before a name, not after it", "%sqr\nsqr body\n%cube\ncube body\n", "2sqr cube2\n",
         "sqr body\n\n2sqr cube2\n\n"},
        {"zero byte ends a body line", std::string("%f\nab\0cd\nnext\n", 15), "f\n", "abnext\n\nf\n\n"},
        {"zero byte ends an input line", "%f\nbody\n", std::string("f\0tail\nz\n", 9), "body\n\nfz\n\n"},
        // Its first name is 32 h's; its newline comes as an empty body line.
        {"255-byte header line", long_header + "\nbody\n", std::string(32, 'h') + "\n",
         "\nbody\n\n" + std::string(32, 'h') + "\n\n"},
        {"pieces after a long header are body lines", long_header + " more\nbody\n", std::string(32, 'h') + "\n",
         " more\nbody\n\n" + std::string(32, 'h') + "\n\n"},
        {"32-byte name", "%" + std::string(32, 'w') + "\nwide\n", std::string(32, 'w') + "()\n",
         "wide\n\n" + std::string(32, 'w') + "()\n\n"},
        // A line of 255 bytes and more comes in pieces, and a piece that
        // begins with '%' is a header line wherever it stands in its line.
        {"a '%' piece in the middle of a preamble line", std::string(255, 'p') + "%f\nbody\n", "f\n", "body\n\nf\n\n"},
        {"a '%' piece in the middle of a body line", "%g\n" + std::string(510, 'g') + "%f\nf body\n", "f g\n",
         std::string(510, 'g') + "f body\n\nf g\n\n"},
        {"a '%' one byte after a piece start is body text", "%f\n" + std::string(256, 'x') + "%g\n", "f\n",
         std::string(256, 'x') + "%g\n\nf\n\n"},
    };
    for (const layout_case& c : cases) {
        merged result = merge(c.library, c.input);
        EXPECT_EQ(result.run.status, 0) << c.label;
        EXPECT_EQ(result.run.output, success) << c.label;
        EXPECT_EQ(result.output, c.output) << c.label;
    }
}

TEST(EndToEnd, LinesLongerThanTheReadBuffer) {
    // One line of the library and one of the input each longer than a read
    // buffer, with a name that the end of the first read cuts in two: the
    // piece that holds it is still whole, so the name counts, and both lines
    // are copied whole.
    const std::string name = "long_name";
    // The name's piece begins with the blank before it, four bytes before the
    // first read ends; a short first line puts a piece start there.
    const std::size_t name_piece_start = READ_BUFFER_SIZE - 4;
    const std::size_t first_line = name_piece_start % PIECE_MAX_SIZE;
    std::string input = std::string(name_piece_start - first_line, 'i') + " " + name + "(x)" +
                        std::string(READ_BUFFER_SIZE, 'i') + "\n";
    if (first_line > 0) input = std::string(first_line - 1, 'f') + "\n" + input;
    std::string body_line = std::string(3 * READ_BUFFER_SIZE, 'b') + "\n";
    merged result = merge("%" + name + "\n" + body_line + "%other\nnot copied\n", input);
    EXPECT_EQ(result.run.status, 0);
    EXPECT_EQ(result.run.output, success);
    EXPECT_TRUE(result.output == body_line + "\n" + input + "\n")
        << "the output has " << result.output.size() << " bytes";
}

TEST(EndToEnd, AnExistingOutputIsReplaced) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_file(dir.file("prog.in"), "max\n");
    write_file(dir.file("prog.out"), std::string(10000, 'o'));
    EXPECT_EQ(murv(dir, {"lib.murv", "prog.in", "prog.out"}).status, 0);
    EXPECT_EQ(read_file(dir.file("prog.out")), "max:  cmp a, b\n      ret\n\nmax\n\n");
}

TEST(EndToEnd, OpenFailuresNameTheFileAndTouchNothing) {
    struct open_case {
        const char* label;
        std::vector<std::string> arguments;
        std::string failing;
    };
    const std::vector<open_case> cases = {
        {"missing library", {"nope.murv", "prog.in", "prog.out"}, "nope.murv"},
        {"library is a directory", {"sub", "prog.in", "prog.out"}, "sub"},
        {"missing input", {"lib.murv", "nope.in", "prog.out"}, "nope.in"},
        {"input is a directory", {"lib.murv", "sub", "prog.out"}, "sub"},
        {"input is a pipe", {"lib.murv", "pipe", "prog.out"}, "pipe"},
        {"output in a missing directory", {"lib.murv", "prog.in", "none/prog.out"}, "none/prog.out"},
        {"output is a directory", {"lib.murv", "prog.in", "sub"}, "sub"},
    };
    for (const open_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("prog.in"), "max\n");
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
        ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
        run_result run = murv(dir, c.arguments);
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_EQ(run.output, banner + "Error opening file:" + c.failing + "\n") << c.label;
        EXPECT_FALSE(file_exists(dir.file("prog.out"))) << c.label;
        EXPECT_EQ(read_file(dir.file("lib.murv")), example_library) << c.label;
        EXPECT_EQ(read_file(dir.file("prog.in")), "max\n") << c.label;
    }
}

TEST(EndToEnd, AnOutputThatIsTheLibraryOrTheInputIsRefused) {
    struct alias_case {
        const char* label;
        std::string output;
    };
    const std::vector<alias_case> cases = {
        {"the library by name", "lib.murv"},      {"the library by another spelling", "./sub/../lib.murv"},
        {"a symlink to the library", "lib-link"}, {"a hard link to the library", "lib-hard"},
        {"the input by name", "prog.in"},         {"a symlink to the input", "in-link"},
    };
    for (const alias_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("prog.in"), "x = max(a, b)\n");
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
        ASSERT_EQ(::symlink("lib.murv", dir.file("lib-link").c_str()), 0);
        ASSERT_EQ(::link(dir.file("lib.murv").c_str(), dir.file("lib-hard").c_str()), 0);
        ASSERT_EQ(::symlink("prog.in", dir.file("in-link").c_str()), 0);
        run_result run = murv(dir, {"lib.murv", "prog.in", c.output});
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_EQ(run.output, banner + "Output file is the library or the input:" + c.output + "\n") << c.label;
        EXPECT_EQ(read_file(dir.file("lib.murv")), example_library) << c.label;
        EXPECT_EQ(read_file(dir.file("prog.in")), "x = max(a, b)\n") << c.label;
    }
}

TEST(EndToEnd, DevicesServeAsOutput) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_file(dir.file("prog.in"), "x = max(a, b)\n");
    run_result run = murv(dir, {"lib.murv", "prog.in", "/dev/null"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, success);
}

TEST(EndToEnd, OutputToStandardOutputHoldsOnlyTheMergedText) {
    // When the output is the pipe or the file that standard output writes
    // to, the messages go to standard error, so that nothing but the merged
    // text reaches the output: `murv lib prog.in /dev/stdout | cc -x c -`.
    const std::string merged_text = "max:  cmp a, b\n      ret\n\nx = max(a, b)\n\n";
    struct shared_case {
        const char* label;
        std::string output_argument;
        bool redirected;  // standard output goes to redirected.out, not a pipe
        std::string input_argument;
        int status;
        std::string output;
        std::string errors;
    };
    const std::vector<shared_case> cases = {
        {"a pipe", "/dev/stdout", false, "prog.in", 0, merged_text, success},
        {"a redirected file", "/dev/stdout", true, "prog.in", 0, merged_text, success},
        {"the redirected file by its name", "redirected.out", true, "prog.in", 0, merged_text, success},
        {"a failure in a pipe", "/dev/stdout", false, "nope.in", 1, "", banner + "Error opening file:nope.in\n"},
    };
    for (const shared_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("prog.in"), "x = max(a, b)\n");
        run_setup setup;
        setup.capture_errors = true;
        if (c.redirected) setup.output_file = dir.file("redirected.out");
        run_result run =
            run_program_with(MURV_BINARY, {"lib.murv", c.input_argument, c.output_argument}, dir.path, setup);
        EXPECT_EQ(run.status, c.status) << c.label;
        EXPECT_EQ(c.redirected ? read_file(dir.file("redirected.out")) : run.output, c.output) << c.label;
        EXPECT_EQ(run.errors, c.errors) << c.label;
        EXPECT_EQ(read_file(dir.file("prog.in")), "x = max(a, b)\n") << c.label;
    }
}

TEST(EndToEnd, OtherOutputsKeepTheMessagesOnStandardOutput) {
    // A device is never taken for murv's own output, even when standard
    // output goes to the same device; nor is a file that standard output
    // does not write to.
    struct other_case {
        const char* label;
        std::string standard_output;  // empty: a pipe to the test
        std::string output_argument;
    };
    const std::vector<other_case> cases = {
        {"/dev/null, also standard output", "/dev/null", "/dev/null"},
        {"a file beside the redirected one", "redirected.out", "prog.out"},
    };
    for (const other_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("prog.in"), "x = max(a, b)\n");
        run_setup setup;
        setup.capture_errors = true;
        setup.output_file = c.standard_output[0] == '/' ? c.standard_output : dir.file(c.standard_output);
        run_result run = run_program_with(MURV_BINARY, {"lib.murv", "prog.in", c.output_argument}, dir.path, setup);
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.errors, "") << c.label;
        if (c.standard_output[0] != '/') {
            EXPECT_EQ(read_file(setup.output_file), success) << c.label;
        }
    }
}

// Reads the FIFO once to its end, as `cat fifo > received` would, in a
// child process that opens it after `delay_us` microseconds and gives up
// after `time_limit` seconds.
pid_t start_fifo_reader(const std::string& fifo, const std::string& received, unsigned delay_us, unsigned time_limit) {
    pid_t reader = ::fork();
    if (reader != 0) return reader;
    ::alarm(time_limit);
    ::usleep(delay_us);
    int from = ::open(fifo.c_str(), O_RDONLY);
    int to = ::open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (from < 0 || to < 0) ::_exit(2);
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(from, chunk, sizeof chunk)) > 0)
        if (::write(to, chunk, static_cast<std::size_t>(got)) != got) ::_exit(3);
    ::_exit(got == 0 ? 0 : 4);
}

// How many times a file open for writing was closed since the last call,
// by the inotify watch `watch`.
int writer_closes(int watch) {
    int closes = 0;
    alignas(inotify_event) char events[4096];
    ssize_t got;
    while ((got = ::read(watch, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->mask & IN_CLOSE_WRITE) ++closes;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return closes;
}

TEST(EndToEnd, AFifoGetsTheWholeOutputThroughOneOpen) {
    // A FIFO's reader takes the writer's close for the end of the data:
    // were the output closed after the blocks and opened again for the
    // input, the reader could stop after the blocks, and murv then waited
    // for a reader that never comes, or died writing to a FIFO without one.
    // Whether the reader sees that close depends on timing, hence the many
    // rounds with the reader coming earlier and later, and the count of the
    // opens for writing. An input larger than a pipe holds makes murv wait
    // for the reader in the middle of the copy too.
    constexpr unsigned time_limit = 20;
    std::string input = "x = max(a, b)\n";
    for (int line = 0; line < 4000; ++line) input += "      call max ; line " + std::to_string(line) + "\n";
    const std::string expected = "max:  cmp a, b\n      ret\n\n" + input + "\n";
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_file(dir.file("prog.in"), input);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Opens are watched too, only so that two closes in a row are never
    // merged into one event, as inotify merges repeated events.
    ASSERT_GE(::inotify_add_watch(watch, dir.file("fifo").c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);
    run_setup setup;
    setup.time_limit = time_limit;
    for (unsigned round = 0; round < 50; ++round) {
        pid_t reader = start_fifo_reader(dir.file("fifo"), dir.file("received"), round % 5 * 1000, time_limit);
        ASSERT_GT(reader, 0);
        run_result run = run_program_with(MURV_BINARY, {"lib.murv", "prog.in", "fifo"}, dir.path, setup);
        int reader_status = 0;
        ASSERT_EQ(::waitpid(reader, &reader_status, 0), reader);
        ASSERT_EQ(run.status, 0) << "round " << round << ": murv did not end on its own";
        ASSERT_EQ(run.output, success) << round;
        ASSERT_TRUE(WIFEXITED(reader_status) && WEXITSTATUS(reader_status) == 0) << round;
        ASSERT_EQ(read_file(dir.file("received")), expected) << round;
        ASSERT_EQ(writer_closes(watch), 1) << round << ": the FIFO was opened for writing more than once";
    }
    ::close(watch);
}

TEST(EndToEnd, AFullDiskIsAFailure) {
    // A small output fails when it is flushed at the close; a block body
    // larger than the output buffer fails while it is still being copied.
    std::string big_library = example_library;
    for (int line = 0; line < 3000; ++line) big_library += "      nop ; filler line " + std::to_string(line) + "\n";
    for (const std::string& library : {example_library, big_library}) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), library);
        write_file(dir.file("prog.in"), "x = max(a, b)\n");
        run_result run = murv(dir, {"lib.murv", "prog.in", "/dev/full"});
        EXPECT_EQ(run.status, 1) << library.size();
        EXPECT_EQ(run.output, banner + "Error writing file:/dev/full\n") << library.size();
        EXPECT_EQ(read_file(dir.file("lib.murv")), library);
        EXPECT_EQ(read_file(dir.file("prog.in")), "x = max(a, b)\n");
    }
}

// The process's file-size limit (RLIMIT_FSIZE, as `ulimit -f` sets it) held
// lower for the scope's life; the programs it starts inherit it.
struct file_size_limit_scope {
    rlimit saved{};
    explicit file_size_limit_scope(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~file_size_limit_scope() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    file_size_limit_scope(const file_size_limit_scope&) = delete;
    file_size_limit_scope& operator=(const file_size_limit_scope&) = delete;
};

TEST(EndToEnd, AWritePastTheFileSizeLimitIsAFailure) {
    // As `(ulimit -f 100; murv lib.murv prog.in prog.out)`: the write that
    // crosses the limit fails as a write to a full disk does, in the copy of
    // a block (phase 3) or of the input (phase 4), instead of the signal
    // ending murv without a word.
    constexpr rlim_t limit = 100 * 1024;
    std::string filler;
    for (int line = 0; filler.size() < 2 * limit; ++line)
        filler += "      nop ; filler line " + std::to_string(line) + "\n";
    struct case_row {
        const char* label;
        std::string library;
        std::string input;
    };
    const case_row cases[] = {
        {"a block past the limit", example_library + filler, "x = max(a, b)\n"},
        {"an input past the limit", example_library, "x = max(a, b)\n" + filler},
    };
    for (const case_row& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), c.library);
        write_file(dir.file("prog.in"), c.input);
        run_result run{};
        {
            file_size_limit_scope lowered(limit);
            run = murv(dir, {"lib.murv", "prog.in", "prog.out"});
        }
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_EQ(run.output, banner + "Error writing file:prog.out\n") << c.label;
        EXPECT_LE(read_file(dir.file("prog.out")).size(), limit) << c.label;
        EXPECT_EQ(read_file(dir.file("lib.murv")), c.library) << c.label;
        EXPECT_EQ(read_file(dir.file("prog.in")), c.input) << c.label;
    }
}

TEST(EndToEnd, TooManyNamesFailsBeforeTheOutput) {
    std::string library;
    for (int i = 0; i < 1601; ++i) library += "%f" + std::to_string(i) + "\n";
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.in"), "f1\n");
    write_file(dir.file("prog.out"), "keep me\n");
    run_result run = murv(dir, {"lib.murv", "prog.in", "prog.out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, banner + "Too many names in library:lib.murv\n");
    EXPECT_EQ(read_file(dir.file("prog.out")), "keep me\n");
}

// Past some megabytes of input murv shares phase 2 out among a thread for
// each processor it may use (it has no option for it): on one processor or
// many, the output holds the same blocks, up to the last slot of a full
// table, whichever thread finds the name.
TEST(EndToEnd, AnyNumberOfProcessorsGivesTheSameOutput) {
    std::string library;
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot)
        library += "%n" + std::to_string(slot) + "\nbody " + std::to_string(slot) + "\n";
    std::string filler;
    while (filler.size() < PARALLEL_SCAN_THRESHOLD / 2) filler += "a line of filler words that name no block\n";
    const std::string input = filler + "x = n1599;\n" + filler;
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.in"), input);
    for (std::size_t processors : {1U, 2U, 5U}) {
        run_setup setup;
        setup.processors = processors;
        run_result run = run_program_with(MURV_BINARY, {"lib.murv", "prog.in", "prog.out"}, dir.path, setup);
        EXPECT_EQ(run.status, 0) << processors << " processors";
        EXPECT_EQ(run.output, success) << processors << " processors";
        EXPECT_TRUE(read_file(dir.file("prog.out")) == "body 1599\n\n" + input + "\n") << processors << " processors";
    }
}

// Threads make a run faster, never impossible: with as little memory as a
// run on one processor needs, or any more, a run on many succeeds too,
// with fewer threads or none, whichever of their buffers, searches and
// stacks are not to be had. The largest library there is, of names the
// input never refers to (the whole automaton kept to the end), over an
// input of many chunks.
TEST(EndToEnd, MemoryTheThreadsCannotHaveNeverCostsTheRun) {
    if (!ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << "built with a sanitizer";
    // The limit would bound the emulator's own memory, not the program's.
    if (runs_under_emulator()) GTEST_SKIP() << "run under an emulator";
    constexpr std::uint64_t MB = std::uint64_t{1} << 20;
    std::string library;
    for (std::size_t slot = 0; slot < MAX_NAMES; ++slot) library += "%fn" + std::to_string(slot) + "\n";
    std::string input;
    for (std::size_t line = 0; input.size() < 40 * MB; ++line) {
        std::string word = " xfn" + std::to_string(line % MAX_NAMES);
        input += "xfn" + std::to_string(line % 97) + word + word + word + "\n";
    }
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.in"), input);
    auto run_within = [&](std::uint64_t limit, std::size_t processors) {
        run_setup setup;
        setup.address_space = limit;
        setup.processors = processors;
        setup.capture_errors = true;
        std::remove(dir.file("prog.out").c_str());
        return run_program_with(MURV_BINARY, {"lib.murv", "prog.in", "prog.out"}, dir.path, setup);
    };
    ASSERT_EQ(run_within(0, 1).status, 0);
    const std::string expected = read_file(dir.file("prog.out"));
    // The least memory, in steps of 4 MB, that one processor does with.
    std::uint64_t least = 4 * MB;
    while (least < 512 * MB && run_within(least, 1).status != 0) least += 4 * MB;
    ASSERT_LT(least, 512 * MB) << "one processor fails with any memory";
    for (std::uint64_t limit = least; limit <= least + 192 * MB; limit += 8 * MB) {
        run_result run = run_within(limit, 0);
        std::string where = std::to_string(limit / MB) + " MB, every processor";
        EXPECT_EQ(run.status, 0) << where << ": " << run.errors;
        EXPECT_EQ(run.output, success) << where;
        EXPECT_TRUE(read_file(dir.file("prog.out")) == expected) << where;
    }
}

// A file of more than 2 GiB, which a 32-bit build opens only with 64-bit file
// offsets: an input whose first line begins with a hole of zero bytes, whole
// pieces of them, then a reference past its first 2^31 bytes. The zero bytes
// cut the text of their pieces, so they are neither searched nor copied. A
// build where a size is 64 bits wide holds every file offset anyway, and
// reading the file takes a while, so only the others run it.
TEST(EndToEnd, AnInputOfMoreThan2GiB) {
    if (sizeof(std::size_t) >= sizeof(std::uint64_t)) GTEST_SKIP() << "for builds where a size is 32 bits wide";
    constexpr std::uint64_t zero_pieces = (std::uint64_t{1} << 31) / PIECE_MAX_SIZE + 1;
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_sparse_file(dir.file("prog.in"), zero_pieces * PIECE_MAX_SIZE, "x = max(a, b)\n");
    run_result run = murv(dir, {"lib.murv", "prog.in", "prog.out"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, success);
    EXPECT_EQ(read_file(dir.file("prog.out")), "max:  cmp a, b\n      ret\n\nx = max(a, b)\n\n");
}

TEST(EndToEnd, TheTraceBuildShowsNewAndFoundNames) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library + "%sqr\nagain\n");
    write_file(dir.file("prog.in"), "x = max(sqr(a), b)\ny = max(b)\n");
    run_result run = run_program(MURV_TRACED_BINARY, {"lib.murv", "prog.in", "prog.out"}, dir.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner +
                              "New: sqr\nNew: cube\nNew: min\nNew: max\n"
                              "Found: sqr\nFound: max\nFound: max\n"
                              "Success.\n");
    EXPECT_EQ(read_file(dir.file("prog.out")),
              "sqr:  mul a, a\n      ret\nmax:  cmp a, b\n      ret\nagain\n\nx = max(sqr(a), b)\ny = max(b)\n\n");
}

}  // namespace
