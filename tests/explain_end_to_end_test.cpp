// murv-explain, the built program, run on real files in a scratch directory:
// the exact report for each of a table of small libraries and inputs, its
// exit status, what it prints on standard error, and that it writes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/pieces.h"
#include "explain/explain_report.h"
#include "support.h"

namespace {

struct explain_run {
    int status;
    std::string out;
    std::string err;
};

// Runs murv-explain in `cwd` with standard output and standard error caught
// apart, in the test's environment without NO_COLOR and with `environment`
// changed as run_setup says, its address space limited to `address_space`
// bytes (0: not limited).
explain_run explain(const std::string& cwd, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {}, rlim_t address_space = 0) {
    run_setup setup;
    setup.capture_errors = true;
    setup.environment = {"NO_COLOR"};
    setup.environment.insert(setup.environment.end(), environment.begin(), environment.end());
    setup.address_space = address_space;
    run_result run = run_program_with(MURV_EXPLAIN_BINARY, arguments, cwd, setup);
    return explain_run{run.status, run.output, run.errors};
}

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

struct report_case {
    const char* label;
    std::string library;
    std::string input;
    std::string report;
    int status;
    std::vector<std::string> flags = {};  // besides -fno-diagnostics-show-caret
};

std::string repeat(char byte, std::size_t count) { return std::string(count, byte); }

std::string repeat_text(const std::string& text, std::size_t count) {
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// "p01 p02 ... pNN": names of two digits after the prefix, a blank between.
std::string numbered_names(const std::string& prefix, int count) {
    std::string names;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) names += ' ';
        names += prefix + (i < 10 ? "0" : "") + std::to_string(i);
    }
    return names;
}

const std::string example_library =
    "; math routines for the example\n"
    "%sqr cube\n"
    "sqr:  mul a, a\n"
    "%min max\n"
    "max:  cmp a, b\n";

// Reports for the cases docs/troubleshooting.md walks through, and for the edges around
// them. Every one names the files lib.murv and prog.c.
const std::vector<report_case> report_cases = {
    {"the worked example", example_library, "x = max(a, b)\n",
     "lib.murv:4: note: block selected by 'max'\n"
     "prog.c:1:5: note: 'max' referenced here\n"
     "1 of 2 blocks selected, 0 warnings\n",
     0},
    {"a name list written with commas", "%sqr, cube\nsqr body\n", "y = sqr(x);\n",
     "lib.murv:1:2: warning: header name 'sqr,' holds ',': names are separated by single blanks, not by ','; "
     "write 'sqr' [-Wname-separator]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a semicolon after a name", "%a%b x;\nbody\n", "a%b\n",
     "lib.murv:1:6: warning: header name 'x;' holds ';': names are separated by single blanks, not by ';'; "
     "write 'x' [-Wname-separator]\n"
     "lib.murv:1: note: block selected by 'a%b'\n"
     "prog.c:1:1: note: 'a%b' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a list joined by commas, said once for the word", "%str_starts,str_ends\nint str_starts(const char *s);\n",
     "if (str_starts(s)) x;\n",
     "lib.murv:1:2: warning: header name 'str_starts,str_ends' holds ',': names are separated by single blanks, not by "
     "','; write 'str_starts str_ends' [-Wname-separator]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a header written as a prototype", "%long ipow(long b, unsigned e)\nlong ipow(long b, unsigned e) { return 1; }\n",
     "ipow(2, 10)\n",
     "lib.murv:1:7: warning: header name 'ipow(long' holds '(': this header line reads as a prototype, but a header "
     "line lists only the names its block provides, separated by single blanks; write '%ipow' [-Wname-separator]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a name in quotes", "%\"sqr\"\nsqr\n", "sqr(x)\n",
     "lib.murv:1:2: warning: header name '\"sqr\"' holds '\"': quotes are read as part of the name; write 'sqr' "
     "[-Wname-separator]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"names joined by '|'", "%min|max\nm\n", "max(a, b)\n",
     "lib.murv:1:2: warning: header name 'min|max' holds '|': names are separated by single blanks, not by '|'; "
     "write 'min max' [-Wname-separator]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a list longer than 32 bytes is a list, not a long name", "%aaaaaaaaaaaaaaaaaaaa,bbbbbbbbbbbbbbbbbbbbbbbbb\nb\n",
     "x\n",
     "lib.murv:1:2: warning: header name 'aaaaaaaaaaaaaaaaaaaa,bbbbbbbbbbbbbbbbbbbbbbbbb' holds ',': names are "
     "separated by single blanks, not by ','; write 'aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbb' "
     "[-Wname-separator]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"an indented header line, in a block and in the preamble",
     "preamble\n  %note for readers\n%ipow\nlong ipow(long b, unsigned e)\n  %sqr\n", "ipow\n",
     "lib.murv:2:3: warning: preamble line of blanks and then '%': only a '%' in the first byte of a line begins a "
     "header line, so this line and the lines up to the next header line are preamble, never copied; remove the "
     "blanks before the '%' [-Windented-header]\n"
     "lib.murv:5:3: warning: body line of blanks and then '%': only a '%' in the first byte of a line begins a header "
     "line, so this line is body text of the block above; remove the blanks before the '%' [-Windented-header]\n"
     "lib.murv:3: note: block selected by 'ipow'\n"
     "prog.c:1:1: note: 'ipow' referenced here\n"
     "1 of 1 blocks selected, 2 warnings\n",
     0},
    {"the first header line indented: its block is preamble",
     "  %sqr\nlong sqr(long x) { return x * x; }\n%cube\nlong cube(long x) { return x * x * x; }\n",
     "y = sqr(3) + cube(2);\n",
     "lib.murv:1:3: warning: preamble line of blanks and then '%': only a '%' in the first byte of a line begins a "
     "header line, so this line and the lines up to the next header line are preamble, never copied; remove the "
     "blanks before the '%' [-Windented-header]\n"
     "lib.murv:3: note: block selected by 'cube'\n"
     "prog.c:1:14: note: 'cube' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a header without names over a body, but not over none", "%\nlong orphan(void);\n%\n%f\nf body\n", "f\n",
     "lib.murv:1:1: warning: header line lists no name, so no name can select this block and its body is never "
     "copied; list the names the block provides after the '%' [-Wempty-header]\n"
     "lib.murv:4: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "1 of 3 blocks selected, 1 warning\n",
     0},
    {"a leading blank, doubled blanks, a tab and a trailing blank are quiet",
     "% sqr\ns\n%min  max\nm\n%gcd\tlcm\ng\n%sum \ns\n", "sqr max lcm sum\n",
     "lib.murv:1: note: block selected by 'sqr'\n"
     "prog.c:1:1: note: 'sqr' referenced here\n"
     "lib.murv:3: note: block selected by 'max'\n"
     "prog.c:1:5: note: 'max' referenced here\n"
     "lib.murv:5: note: block selected by 'lcm'\n"
     "prog.c:1:9: note: 'lcm' referenced here\n"
     "lib.murv:7: note: block selected by 'sum'\n"
     "prog.c:1:13: note: 'sum' referenced here\n"
     "4 of 4 blocks selected, 0 warnings\n",
     0},
    {"a misspelt header name, its body the evidence, but not a short one", "%is_prmie\nint is_prime(int n);\n%abc\nc\n",
     "is_prime(7) abd\n",
     "lib.murv:1:2: warning: no word of the input is 'is_prmie', but the input holds 'is_prime', one edit away, which "
     "the block's own body uses, never 'is_prmie': correct the header line to 'is_prime' [-Wmisspelled-name]\n"
     "prog.c:1:1: note: 'is_prime' is here\n"
     "lib.murv:2:5: note: the block's body uses 'is_prime' here\n"
     "0 of 2 blocks selected, 1 warning\n",
     0},
    {"a header name in other letters than the input's, at three bytes", "%Max\nint Max(int a, int b);\n",
     "x = max(a, b);\n",
     "lib.murv:1:2: warning: no word of the input is 'Max', but the input holds 'max', which differs in letter case "
     "only, and names are compared case for case: correct the header line or the input, whichever is misspelt "
     "[-Wmisspelled-name]\n"
     "prog.c:1:5: note: 'max' is here\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"quiet: routines that call the C library's names one edit from theirs",
     "%xmalloc\nvoid *xmalloc(size_t n) { return malloc(n); }\n%bopen\nFILE *bopen(const char *p) { return "
     "fopen(p, \"rb\"); }\n%werror\nvoid werror(const char *s) { perror(s); }\n%aprintf\nint aprintf(char **s);\n",
     "p = malloc(8);\nf = fopen(name, \"r\");\nperror(name);\nfprintf(stderr, \"x\");\n",
     "0 of 4 blocks selected, 0 warnings\n", 0},
    {"letter case in code, after the same word in a comment", "%Usage\nvoid Usage(void);\n",
     "/* usage: prog */\nint main(void) { usage(); }\n",
     "lib.murv:1:2: warning: no word of the input is 'Usage', but the input holds 'usage', which differs in letter "
     "case "
     "only, and names are compared case for case: correct the header line or the input, whichever is misspelt "
     "[-Wmisspelled-name]\n"
     "prog.c:2:18: note: 'usage' is here\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"body evidence: the nearer word, a megabyte later, is the one given",
     "%is_prmiee\nint is_prime(int n);\nint is_prmie(int n);\n",
     "is_prime(1);\n" + repeat(' ', 1100000) + "\nis_prmie(2);\n",
     "lib.murv:1:2: warning: no word of the input is 'is_prmiee', but the input holds 'is_prmie', one edit away, "
     "which the block's own body uses, never 'is_prmiee': correct the header line to 'is_prmie' "
     "[-Wmisspelled-name]\n"
     "prog.c:3:1: note: 'is_prmie' is here\n"
     "lib.murv:3:5: note: the block's body uses 'is_prmie' here\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"quiet: a word in other letters that the library holds",
     "%Usage\nvoid Usage(void);\n%help\nvoid help(void) { usage(); }\n", "usage();\n",
     "0 of 2 blocks selected, 0 warnings\n", 0},
    {"quiet under -Wnear-name: a near word in a comment, a string or a member's name",
     "%xmalloc\nvoid *xmalloc(size_t n);\n%bopen\nFILE *bopen(const char *p);\n",
     "/* not malloc */ puts(\"fopen\"); n = s.malloc + p->fopen;\n",
     "0 of 2 blocks selected, 0 warnings\n",
     0,
     {"-Wnear-name"}},
    {"a C library name one edit from a name, under -Wnear-name",
     "%xmalloc\nvoid *xmalloc(size_t n) { return malloc(n); }\n",
     "p = malloc(8);\n",
     "lib.murv:1:2: warning: no word of the input is 'xmalloc', but the input holds 'malloc', one edit away: did you "
     "mean 'malloc'? correct the header line or the input, whichever is misspelt [-Wnear-name]\n"
     "prog.c:1:5: note: 'malloc' is here\n"
     "0 of 1 blocks selected, 1 warning\n",
     0,
     {"-Wnear-name"}},
    {"two edits for a long name, the nearest word wins",
     "%fibonacci\nf\n",
     "fibonnaci(3);\nx = fibonaci(2);\n",
     "lib.murv:1:2: warning: no word of the input is 'fibonacci', but the input holds 'fibonaci', one edit away: did "
     "you mean 'fibonaci'? correct the header line or the input, whichever is misspelt [-Wnear-name]\n"
     "prog.c:2:5: note: 'fibonaci' is here\n"
     "0 of 1 blocks selected, 1 warning\n",
     0,
     {"-Wnear-name"}},
    // The words are read as the input is scanned, before the input is known
    // to refer to a name: a near word before the name's reference is no
    // misspelling, in the same read or in a later one.
    {"a near word, then the name itself referred to", "%sum_array\ns\n", "sum_arry\nsum_array\n",
     "lib.murv:1: note: block selected by 'sum_array'\n"
     "prog.c:2:1: note: 'sum_array' referenced here\n"
     "1 of 1 blocks selected, 0 warnings\n",
     0},
    {"near words in every read, the name referred to in the last", "%sum_array\ns\n",
     repeat_text("sum_arry;\n", 200000) + "sum_array\n",
     "lib.murv:1: note: block selected by 'sum_array'\n"
     "prog.c:200001:1: note: 'sum_array' referenced here\n"
     "1 of 1 blocks selected, 0 warnings\n",
     0},
    // Once 'is_prime' is referred to, the check looks for 'fibonacci' alone,
    // and finds its near word megabytes later.
    {"a near word in a later read, after another name was referred to",
     "%is_prime\np\n%fibonacci\nf\n",
     "is_prime(1);\n" + repeat_text("x = 1;\n", 200000) + "fibonaci(2);\n",
     "lib.murv:3:2: warning: no word of the input is 'fibonacci', but the input holds 'fibonaci', one edit away: did "
     "you mean 'fibonaci'? correct the header line or the input, whichever is misspelt [-Wnear-name]\n"
     "prog.c:200002:1: note: 'fibonaci' is here\n"
     "lib.murv:1: note: block selected by 'is_prime'\n"
     "prog.c:1:1: note: 'is_prime' referenced here\n"
     "1 of 2 blocks selected, 1 warning\n",
     0,
     {"-Wnear-name"}},
    // 'minimum' is not referred to, but its block is copied for 'maximum':
    // only the names of blocks not selected are looked for.
    {"a name of a selected block is no misspelling",
     "%maximum minimum\nm\n%is_prime\np\n",
     "maximum(a, b) + minimun(a, b) + is_prme(3)\n",
     "lib.murv:3:2: warning: no word of the input is 'is_prime', but the input holds 'is_prme', one edit away: did "
     "you mean 'is_prme'? correct the header line or the input, whichever is misspelt [-Wnear-name]\n"
     "prog.c:1:33: note: 'is_prme' is here\n"
     "lib.murv:1: note: block selected by 'maximum'\n"
     "prog.c:1:1: note: 'maximum' referenced here\n"
     "1 of 2 blocks selected, 1 warning\n",
     0,
     {"-Wnear-name"}},
    {"a near word cut by the end of a piece is one word",
     "%is_prime\nb\n",
     repeat('x', 250) + " is_prme\n",
     "lib.murv:1:2: warning: no word of the input is 'is_prime', but the input holds 'is_prme', one edit away: did "
     "you mean 'is_prme'? correct the header line or the input, whichever is misspelt [-Wnear-name]\n"
     "prog.c:1:252: note: 'is_prme' is here\n"
     "0 of 1 blocks selected, 1 warning\n",
     0,
     {"-Wnear-name"}},
    // The word begins three bytes before a 64-byte block of the input and
    // goes on into the next, where its rest is shorter than any name.
    {"body evidence: the second name of a header, its near word across a block of bytes",
     "%hex_dump is_prmie\nint is_prime(int n);\n", repeat(' ', 61) + "is_prime(7)\n",
     "lib.murv:1:11: warning: no word of the input is 'is_prmie', but the input holds 'is_prime', one edit away, "
     "which the block's own body uses, never 'is_prmie': correct the header line to 'is_prime' "
     "[-Wmisspelled-name]\n"
     "prog.c:1:62: note: 'is_prime' is here\n"
     "lib.murv:2:5: note: the block's body uses 'is_prime' here\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a name the input holds is no misspelling", "%sum_array\ns\n", "sum_arary = 1; xsum_array sum_array\n",
     "prog.c:1:27: warning: 'sum_array' here does not count: only its first occurrence in its line is examined, and "
     "that one, at column 17, is not a whole word; move this use to a line of its own [-Whidden-use]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"extra blanks shift the header cursor", "%  sqr  cube\nbody\n", "y = cube(x);\n",
     "lib.murv:1:6: warning: header name 'r' is read from inside the word 'sqr' (names are separated by single "
     "blanks); remove the extra blanks [-Wshifted-name]\n"
     "lib.murv:1: note: block selected by 'cube'\n"
     "prog.c:1:5: note: 'cube' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a name read twice is no warning of its own", "%     ab cd\nbody\n", "cd\n",
     "lib.murv:1:8: warning: header name 'b' is read from inside the word 'ab' (names are separated by single "
     "blanks); remove the extra blanks [-Wshifted-name]\n"
     "lib.murv:1: note: block selected by 'cd'\n"
     "prog.c:1:1: note: 'cd' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a header word of 40 bytes", "%" + repeat('w', 40) + " next\nbody\n", repeat('w', 7) + "\n",
     "lib.murv:1:2: warning: header word of 40 bytes is longer than 32: it is read as '" + repeat('w', 32) +
         "' (bytes 1 to 32) and 'wwwwwww' (bytes 34 to 40); byte 33 is not read; keep names to 32 bytes [-Wlong-name]\n"
         "lib.murv:1: note: block selected by 'wwwwwww'\n"
         "prog.c:1:1: note: 'wwwwwww' referenced here\n"
         "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a header word of 33 bytes loses its last byte", "%" + repeat('w', 33) + "\nbody\n", "x\n",
     "lib.murv:1:2: warning: header word of 33 bytes is longer than 32: it is read as '" + repeat('w', 32) +
         "' (bytes 1 to 32); byte 33 is not read; keep names to 32 bytes [-Wlong-name]\n"
         "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a header line longer than a piece", "%f" + repeat_text(" abcdefghij", 25) + "\nbody\n", "f\n",
     "lib.murv:1:256: warning: header line is longer than 255 bytes: from column 256 on it is body text of this "
     "block, copied when the block is selected; break the line [-Wlong-header]\n"
     "lib.murv:1: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a header line that cuts a name", "%fg" + repeat_text(" abcdefghij", 25) + "\nbody\n", "fg\n",
     "lib.murv:1:256: warning: header line is longer than 255 bytes: from column 256 on it is body text of this "
     "block, copied when the block is selected, and the name 'abcdefghi' is cut there; break the line [-Wlong-header]\n"
     "lib.murv:1: note: block selected by 'fg'\n"
     "prog.c:1:1: note: 'fg' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a header line of 255 bytes and its newline", "%f" + repeat_text(" abcdefghij", 23) + "\nbody\n", "f\n",
     "lib.murv:1:256: warning: header line is 255 bytes long, so its newline is read as a body line of this block "
     "(an empty line in the output when the block is selected); shorten the line [-Wlong-header]\n"
     "lib.murv:1: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a long word cut by the end of the header's piece", "%f " + repeat('g', 30) + " " + repeat('h', 300) + "\nb\n",
     "f\n",
     "lib.murv:1:35: warning: header word of 221 bytes is longer than 32: it is read as '" + repeat('h', 32) +
         "' (bytes 1 to 32) and '" + repeat('h', 32) + "' (bytes 34 to 65) and '" + repeat('h', 32) +
         "' (bytes 67 to 98) and '" + repeat('h', 32) + "' (bytes 100 to 131) and '" + repeat('h', 32) +
         "' (bytes 133 to 164) and '" + repeat('h', 32) + "' (bytes 166 to 197) and '" + repeat('h', 23) +
         "' (bytes 199 to 221); bytes 33, 66, 99, 132, 165, 198 are not read; keep names to 32 bytes [-Wlong-name]\n"
         "lib.murv:1:256: warning: header line is longer than 255 bytes: from column 256 on it is body text of "
         "this block, copied when the block is selected, and the name '" +
         repeat('h', 23) +
         "' is cut there; break the line [-Wlong-header]\n"
         "lib.murv:1: note: block selected by 'f'\n"
         "prog.c:1:1: note: 'f' referenced here\n"
         "1 of 1 blocks selected, 2 warnings\n",
     0},
    {"a '%' at the start of a piece of a long line", "%f\n" + repeat('b', 255) + "%g h\nmore\n", "g\n",
     "lib.murv:2:256: warning: '%' begins a 255-byte piece of this long line, so it is read as a header line that "
     "opens a new block; break the line before it [-Wpiece-header]\n"
     "lib.murv:2: note: block selected by 'g'\n"
     "prog.c:1:1: note: 'g' referenced here\n"
     "1 of 2 blocks selected, 1 warning\n",
     0},
    {"only the first occurrence in a line counts", "%min max\nm\n", "xmax = max(a, b)\n",
     "prog.c:1:8: warning: 'max' here does not count: only its first occurrence in its line is examined, and that "
     "one, at column 2, is not a whole word; move this use to a line of its own [-Whidden-use]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a digit after the first occurrence hides the later one", "%sqr\ns\n", "sqr2 sqr\n",
     "prog.c:1:6: warning: 'sqr' here does not count: only its first occurrence in its line is examined, and that "
     "one, at column 1, is not a whole word; move this use to a line of its own [-Whidden-use]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a hidden use is no warning when the name counts elsewhere", "%max\nm\n", "xmax = max(a);\ny = max(b);\n",
     "lib.murv:1: note: block selected by 'max'\n"
     "prog.c:2:5: note: 'max' referenced here\n"
     "1 of 1 blocks selected, 0 warnings\n",
     0},
    {"hidden inside one piece of a long line", "%max\nm\n", repeat(' ', 300) + "xmax max\n",
     "prog.c:1:306: warning: 'max' here does not count: only its first occurrence in its 255-byte piece of the line "
     "is examined, and that one, at column 302, is not a whole word; move this use to a line of its own "
     "[-Whidden-use]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    // The piece begins with the end of 'ab', so only 'b' of the names that
    // end there lies in it: 'ab' is first met in the piece at 'xab2', and the
    // later 'ab' is a use that does not count, not a reference. The 'b'
    // that the seam cut from its word is the reference, said as such.
    {"a name cut by the start of a piece is not met there", "%ab\nAB\n%b\nB\n", repeat('x', 254) + "ab xab2 ab\n",
     "prog.c:1:256: warning: 'b' here counts as a reference only because a new 255-byte piece of the line begins "
     "right before it, inside a longer word, so murv selects the block of 'b'; break the line so that the word is "
     "not cut [-Wseam-reference]\n"
     "prog.c:1:263: warning: 'ab' here does not count: only its first occurrence in its 255-byte piece of the line "
     "is examined, and that one, at column 259, is not a whole word; move this use to a line of its own "
     "[-Whidden-use]\n"
     "lib.murv:3: note: block selected by 'b'\n"
     "prog.c:1:256: note: 'b' referenced here\n"
     "1 of 2 blocks selected, 2 warnings\n",
     0},
    {"a name split by the end of a piece", "%sqr\ns\n", repeat('x', 252) + " sqr(x)\n",
     "prog.c:1:254: warning: 'sqr' here is not found: murv reads long lines in pieces of 255 bytes, and a new piece "
     "begins inside it, at column 256; break the line before it [-Wsplit-use]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"a name that ends a piece inside a longer word", "%fib\nf\n%n\nn\n", repeat('x', 251) + " fibonacci_n(3);\n",
     "prog.c:1:253: warning: 'fib' here counts as a reference only because its 255-byte piece of the line ends right "
     "after it, inside a longer word, so murv selects the block of 'fib'; break the line so that the word is not cut "
     "[-Wseam-reference]\n"
     "lib.murv:1: note: block selected by 'fib'\n"
     "prog.c:1:253: note: 'fib' referenced here\n"
     "1 of 2 blocks selected, 1 warning\n",
     0},
    {"a name that begins a piece inside a longer word", "%fib\nf\n%n\nn\n", repeat('x', 244) + " fibonacci_n(3);\n",
     "prog.c:1:256: warning: 'n' here counts as a reference only because a new 255-byte piece of the line begins right "
     "before it, inside a longer word, so murv selects the block of 'n'; break the line so that the word is not cut "
     "[-Wseam-reference]\n"
     "lib.murv:3: note: block selected by 'n'\n"
     "prog.c:1:256: note: 'n' referenced here\n"
     "1 of 2 blocks selected, 1 warning\n",
     0},
    {"a name that ends a piece before a blank is a word", "%fib\nf\n", repeat('x', 251) + " fib(3);\n",
     "lib.murv:1: note: block selected by 'fib'\n"
     "prog.c:1:253: note: 'fib' referenced here\n"
     "1 of 1 blocks selected, 0 warnings\n",
     0},
    {"a split name must be a whole word of the line", "%sqr\ns\n", repeat('x', 253) + "sqr(x)\n",
     "0 of 1 blocks selected, 0 warnings\n", 0},
    {"a name at the start of a piece counts, even inside a word", "%sqr\ns\n", repeat('x', 255) + "sqr(y)\n",
     "prog.c:1:256: warning: 'sqr' here counts as a reference only because a new 255-byte piece of the line begins "
     "right before it, inside a longer word, so murv selects the block of 'sqr'; break the line so that the word is "
     "not cut [-Wseam-reference]\n"
     "lib.murv:1: note: block selected by 'sqr'\n"
     "prog.c:1:256: note: 'sqr' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"a zero byte in the input", "%sqr\ns\n%max\nm\n", std::string("a\0 max(x)\nsqr\n", 14),
     "prog.c:1:2: warning: zero byte: the 9 bytes from here to the end of the line (its newline included) are "
     "neither searched nor copied; remove it [-Wzero-byte]\n"
     "lib.murv:1: note: block selected by 'sqr'\n"
     "prog.c:2:1: note: 'sqr' referenced here\n"
     "1 of 2 blocks selected, 1 warning\n",
     0},
    {"a zero byte in a piece of a long input line", "%f\nb\n", "f" + std::string(1, '\0') + repeat('z', 300) + "\n",
     "prog.c:1:2: warning: zero byte: the 254 bytes from here to column 255 (the end of this 255-byte piece of the "
     "line) are neither searched nor copied; remove it [-Wzero-byte]\n"
     "lib.murv:1: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"zero bytes in the library", std::string("pre\0amble\n%f\0g\nab\0cd\n%g\nx\0yz", 28), "f g\n",
     "lib.murv:2:3: warning: zero byte ends the names of this header line: the 3 bytes from here to the end of the "
     "line (its newline included) are not read; remove it [-Wzero-byte]\n"
     "lib.murv:3:3: warning: zero byte: the 4 bytes from here to the end of the line (its newline included) are "
     "not copied; remove it [-Wzero-byte]\n"
     "lib.murv:5:2: warning: zero byte: the 3 bytes from here to the end of the file are not copied; remove it "
     "[-Wzero-byte]\n"
     "lib.murv:2: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "lib.murv:4: note: block selected by 'g'\n"
     "prog.c:1:3: note: 'g' referenced here\n"
     "2 of 2 blocks selected, 3 warnings\n",
     0},
    {"a selected block uses a block that is not selected", "%f\ncalls g and f\n%g\ng body\n%h\nh calls f\n", "f\n",
     "lib.murv:1: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "lib.murv:2:7: warning: 'g' is used here, but the block that provides it, at lib.murv:3, is not selected; "
     "mention 'g' in the input too [-Wunselected-use]\n"
     "prog.c: note: for every block that the selected blocks use, the input would also have to mention 'g'\n"
     "1 of 3 blocks selected, 1 warning\n",
     0},
    {"a use at the end of a long run of digits, none inside a long run of letters",
     "%f\n" + repeat('1', 100) + "gee " + repeat('h', 100) + "\n%gee\ngee body\n%h\nh\n",
     "f\n",
     "lib.murv:1: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "lib.murv:2:101: warning: 'gee' is used here, but the block that provides it, at lib.murv:3, is not selected; "
     "mention 'gee' in the input too [-Wunselected-use]\n"
     "prog.c: note: for every block that the selected blocks use, the input would also have to mention 'gee'\n"
     "1 of 3 blocks selected, 1 warning\n",
     0,
     {"-x", "text"}},
    {"the names to mention include what the blocks brought in need",
     "%a\nuses b and c\n%b c\nuses d\n%d\nuses a\n%e\nuses c\n", "a\n",
     "lib.murv:1: note: block selected by 'a'\n"
     "prog.c:1:1: note: 'a' referenced here\n"
     "lib.murv:2:6: warning: 'b' is used here, but the block that provides it, at lib.murv:3, is not selected; "
     "mention 'b' in the input too [-Wunselected-use]\n"
     "lib.murv:2:12: warning: 'c' is used here, but the block that provides it, at lib.murv:3, is not selected; "
     "mention 'c' in the input too [-Wunselected-use]\n"
     "prog.c: note: for every block that the selected blocks use, the input would also have to mention 'b', 'd'\n"
     "1 of 4 blocks selected, 2 warnings\n",
     0},
    {"a use once per block, names of selected blocks are provided",
     "%gcd lcm\ngcd\nlcm uses gcd\n%mean\nmean uses gcd, sum\nsum again\n%sum\ns\n", "mean gcd\n",
     "lib.murv:1: note: block selected by 'gcd'\n"
     "prog.c:1:6: note: 'gcd' referenced here\n"
     "lib.murv:4: note: block selected by 'mean'\n"
     "prog.c:1:1: note: 'mean' referenced here\n"
     "lib.murv:5:16: warning: 'sum' is used here, but the block that provides it, at lib.murv:7, is not selected; "
     "mention 'sum' in the input too [-Wunselected-use]\n"
     "prog.c: note: for every block that the selected blocks use, the input would also have to mention 'sum'\n"
     "2 of 3 blocks selected, 1 warning\n",
     0},
    {"every whole-word use in a body counts, not only a name's first occurrence in its line",
     "%max\nlong max(long a, long b) { return a > b ? a : b; }\n%maxval\nlong maxval(long a, long b) { return max(a, "
     "b); }\n",
     "v = maxval(x, y);\n",
     "lib.murv:3: note: block selected by 'maxval'\n"
     "prog.c:1:5: note: 'maxval' referenced here\n"
     "lib.murv:4:38: warning: 'max' is used here, but the block that provides it, at lib.murv:1, is not selected; "
     "mention 'max' in the input too [-Wunselected-use]\n"
     "prog.c: note: for every block that the selected blocks use, the input would also have to mention 'max'\n"
     "1 of 2 blocks selected, 1 warning\n",
     0},
    {"every name of a long header line comes with its block, the last one too",
     "%" + numbered_names("a", 24) + "\nuses a24 and a13\n%b\nuses a24\n", "a01 b\n",
     "lib.murv:1: note: block selected by 'a01'\n"
     "prog.c:1:1: note: 'a01' referenced here\n"
     "lib.murv:3: note: block selected by 'b'\n"
     "prog.c:1:5: note: 'b' referenced here\n"
     "2 of 2 blocks selected, 0 warnings\n",
     0},
    {"every block that lists a referenced name", "%f\none\n%g\n%f h\ntwo\n", "f()\nh\n",
     "lib.murv:1: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "lib.murv:4: note: block selected by 'f'\n"
     "prog.c:1:1: note: 'f' referenced here\n"
     "lib.murv:4:2: warning: 'f' is provided by this block and by an earlier one, and both are copied: the output "
     "defines it twice; keep one of the blocks, or list 'f' on one header line only [-Wduplicate-name]\n"
     "lib.murv:1:2: note: 'f' is first provided here\n"
     "2 of 3 blocks selected, 1 warning\n",
     0},
    {"a byte-order mark before the first header line", "\xEF\xBB\xBF%sqr\nlong sqr(long x) { return x * x; }\n",
     "y = sqr(3);\n",
     "lib.murv:1:1: warning: UTF-8 byte-order mark before the first '%': only a '%' in the first byte of a line begins "
     "a header line, so this line and the lines up to the next header line are preamble, never copied; save the file "
     "without the byte-order mark [-Wbyte-order-mark]\n"
     "0 of 0 blocks selected, 1 warning\n",
     0},
    {"a no-break space between two header names", "%min\xC2\xA0max\nlong min(long a, long b);\n", "max(a, b);\n",
     "lib.murv:1:2: warning: header name 'min\xC2\xA0max' holds U+00A0, a Unicode space: only ASCII blanks separate "
     "names, so murv reads it as part of the name; write 'min max' [-Wunicode-space]\n"
     "0 of 1 blocks selected, 1 warning\n",
     0},
    {"the other Unicode spaces, and one that ends a word",
     "%a\xE2\x80\x89"
     "b c\xE3\x80\x80 \xE2\x80\xA8\nx\n%d\xE2\x80\x8B"
     "e\nzero-width space, no space\n",
     "q\n",
     "lib.murv:1:2: warning: header name 'a\xE2\x80\x89"
     "b' holds U+2009, a Unicode space: only ASCII blanks separate "
     "names, so murv reads it as part of the name; write 'a b' [-Wunicode-space]\n"
     "lib.murv:1:6: warning: header name 'c\xE3\x80\x80' holds U+3000, a Unicode space: only ASCII blanks separate "
     "names, so murv reads it as part of the name; write 'c' [-Wunicode-space]\n"
     "lib.murv:1:10: warning: header name '\xE2\x80\xA8' holds U+2028, a Unicode space: only ASCII blanks separate "
     "names, so murv reads it as part of the name; remove it [-Wunicode-space]\n"
     "0 of 2 blocks selected, 3 warnings\n",
     0},
    {"a comment on a header line", "%sqr /* square of x */\nlong sqr(long x) { return x * x; }\n", "long x = 2;\n",
     "lib.murv:1:6: warning: '/*' opens no comment on a header line, though it would in C: murv reads each word of "
     "the line as a name, so the block is selected wherever the input holds '/*', 'square', 'of', 'x', '*/'; move the "
     "comment into the block's body [-Wheader-comment]\n"
     "lib.murv:1: note: block selected by 'x'\n"
     "prog.c:1:6: note: 'x' referenced here\n"
     "1 of 1 blocks selected, 1 warning\n",
     0},
    {"keywords as header names, once per line", "%unsigned long hash\nunsigned long hash(const char *s);\n%int\ni\n",
     "unsigned n = 3;\n",
     "lib.murv:1:2: warning: header names 'unsigned', 'long' are keywords of C: the block is selected wherever the "
     "input uses one of them, whatever it calls; list only the names the block provides ('hash') [-Wkeyword-name]\n"
     "lib.murv:3:2: warning: header name 'int' is a keyword of C: the block is selected wherever the input uses it, "
     "whatever it calls; list only the names the block provides [-Wkeyword-name]\n"
     "lib.murv:1: note: block selected by 'unsigned'\n"
     "prog.c:1:1: note: 'unsigned' referenced here\n"
     "1 of 2 blocks selected, 2 warnings\n",
     0},
    {"a name the other names list holds inside quotes is listed too", "%int x' x\nj\n", "unsigned n;\n",
     "lib.murv:1:6: warning: header name 'x'' holds ''': quotes are read as part of the name; write 'x' "
     "[-Wname-separator]\n"
     "lib.murv:1:2: warning: header name 'int' is a keyword of C: the block is selected wherever the input uses it, "
     "whatever it calls; list only the names the block provides ('x'', 'x') [-Wkeyword-name]\n"
     "0 of 1 blocks selected, 2 warnings\n",
     0},
    {"a hidden use in a comment is none, the one in code after it is", "%a_name\na\n%b_name\nb\n",
     "a_name(1);\nxb_name = 1; /* b_name */\nxb_name = b_name;\n",
     "prog.c:3:11: warning: 'b_name' here does not count: only its first occurrence in its line is examined, and that "
     "one, at column 2, is not a whole word; move this use to a line of its own [-Whidden-use]\n"
     "lib.murv:1: note: block selected by 'a_name'\n"
     "prog.c:1:1: note: 'a_name' referenced here\n"
     "1 of 2 blocks selected, 1 warning\n",
     0},
    {"a library without header lines", "just text f\n", "f\n", "0 of 0 blocks selected, 0 warnings\n", 0},
    {"an empty input", "%f\nbody\n", "", "0 of 1 blocks selected, 0 warnings\n", 0},
};

TEST(ExplainEndToEnd, TheReportForEachCase) {
    for (const report_case& c : report_cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), c.library);
        write_file(dir.file("prog.c"), c.input);
        std::vector<std::string> arguments = c.flags;
        arguments.insert(arguments.end(), {"-fno-diagnostics-show-caret", "lib.murv", "prog.c"});
        explain_run run = explain(dir.path, arguments);
        EXPECT_EQ(run.out, c.report) << c.label;
        EXPECT_EQ(run.status, c.status) << c.label;
        EXPECT_EQ(run.err, "") << c.label;
        EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"lib.murv", "prog.c"})) << c.label;
        EXPECT_EQ(read_file(dir.file("lib.murv")), c.library) << c.label;
    }
}

// Correct C and C++ that murv-explain must leave quiet: names of library
// routines in comments, literals, member names, declarations of their own
// and text the preprocessor drops are no uses, in the input or in a
// selected block's body; each case fails where such a word is read as one.
struct quiet_case {
    const char* label;
    const char* input_name;
    std::string library;
    std::string input;
};

TEST(ExplainEndToEnd, CorrectCIsQuiet) {
    const std::string minmax =
        "%min\nstatic long min(long a, long b) { return a < b ? a : b; }\n"
        "%max\nstatic long max(long a, long b) { return a > b ? a : b; }\n";
    const std::vector<quiet_case> cases = {
        {"a comment in a body names another routine", "prog.c",
         minmax + "%clamp\n/* like min and max at once */\nlong clamp(long v) { return v < 0 ? 0 : v; }\n",
         "long y = clamp(x);\n"},
        {"a block comment over lines", "prog.c",
         minmax + "%clamp\n/*\n * Unlike max(), this one\n * takes a range.\n */\nlong clamp(long v) { return v; }\n",
         "long y = clamp(x);\n"},
        {"a string names a routine", "prog.c",
         minmax + "%usage\nvoid usage(void) { fputs(\"usage: min a b | max a b\\n\", stderr); }\n", "usage();\n"},
        {"a character literal with a quote, then a comment", "prog.c",
         minmax + "%quote\nint quote(int c) { return c == '\\'' || c == '\"'; /* not max */ }\n", "quote(c);\n"},
        {"an escaped quote in a string", "prog.c", minmax + "%say\nvoid say(void) { puts(\"\\\" max \\\" min\"); }\n",
         "say();\n"},
        {"a comment continued by a line splice", "prog.c",
         minmax + "%f\nint f(void) { return 1; } // see also \\\nmax and min\n", "f();\n"},
        {"a member's name", "prog.c",
         minmax + "%total\nlong total(const struct pair *p) { return p->min + p[1].max; }\n", "total(p);\n"},
        {"a designated initializer", "prog.c", minmax + "%limits\nstruct range limits = {.min = 0, .max = 9};\n",
         "use(&limits);\n"},
        {"locals and parameters named like routines", "prog.c",
         minmax + "%largest\nlong largest(const long *v, size_t n, long min)\n{\n    long max = v[0];\n"
                  "    for (size_t i = 1; i < n; ++i)\n        if (v[i] > max) max = v[i];\n"
                  "    return max > min ? max : min;\n}\n",
         "largest(v, 3, 0);\n"},
        {"a label named like a routine", "prog.c",
         minmax + "%run\nint run(void)\n{\n    goto max;\nmax:\n    return 0;\n}\n", "run();\n"},
        {"the tail of a longer identifier", "prog.c", minmax + "%g\nint g(void) { return hmac_md5_max(1); }\n",
         "g();\n"},
        {"#if 0 and #error", "prog.c",
         minmax + "%h\nint h(void)\n{\n#if 0\n    return max(1, 2);\n#else\n    return 3;\n#endif\n}\n"
                  "#ifndef H\n#error min is missing\n#endif\n",
         "h();\n"},
        {"an #include's header-name", "prog.c", minmax + "%k\n#include <max.h>\nint k(void) { return 0; }\n", "k();\n"},
        {"a hidden use in the input's comment", "prog.c", minmax, "long xmax = 0; /* not max */\n"},
        {"a comment that goes on past a piece of a long line", "prog.c", minmax,
         "/* " + repeat('x', 300) + " xmax max */\n"},
        {"a string that goes on past a piece of a long line", "prog.c",
         minmax + "%say\nvoid say(void) { puts(\"" + repeat('-', 300) + " xmax max\"); }\n", "say();\n"},
        {"a configure template", "prog.c.in", minmax, "long xmax = @MAX@; /* max */\n"},
        {"a raw string over lines", "prog.cpp",
         minmax + "%help\nconst char *help = R\"(\n  max A B   the larger\n  min A B   the smaller\n)\";\n",
         "puts(help);\n"},
        {"a raw string with a delimiter", "prog.cc", minmax + "%help\nconst char *help = R\"x(\n)\" max \"(\n)x\";\n",
         "puts(help);\n"},
        // Words for the misspelt-name check: in code alone.
        {"a word in other letters in the input's comment", "prog.c", "%usage\nvoid usage(void) { exit(2); }\n",
         "/* Usage: prog FILE */\nint main(void) { return 0; }\n"},
        {"a word in other letters in the input's string and character literal", "prog.c",
         "%usage\nvoid usage(void) { exit(2); }\n%Max\nint Max(int a, int b);\n",
         "int main(void) { puts(\"Usage: prog\"); return 'max'; }\n"},
        {"a member's name in other letters", "prog.c", "%Max\nint Max(int a, int b);\n",
         "long f(struct s *p) { return p->max + p[0].max; }\n"},
        {"a variable the input declares, in other letters", "prog.c", "%Max\nint Max(int a, int b);\n",
         "int max = 3;\n"},
        {"a word in other letters in a comment over lines past a piece", "prog.c", "%usage\nvoid usage(void);\n",
         "/*\n " + repeat('x', 300) + " Usage:\n */\n"},
        {"the near word only in the body's comment", "prog.c",
         "%is_prmie\n/* unlike is_prime, this counts */\nint count_primes(int n);\n", "is_prime(7);\n"},
        {"the near word only in the body's string", "prog.c",
         "%is_prmie\nint count_primes(int n) { puts(\"is_prime\"); return n; }\n", "is_prime(7);\n"},
    };
    for (const quiet_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), c.library);
        write_file(dir.file(c.input_name), c.input);
        explain_run run = explain(dir.path, {"-fno-diagnostics-show-caret", "lib.murv", c.input_name});
        EXPECT_TRUE(run.out.ends_with(" 0 warnings\n")) << c.label << "\n" << run.out;
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.err, "") << c.label;
    }
}

// The language (-x, or the input's name) and the kinds of -Wextra.
struct language_case {
    const char* label;
    std::vector<std::string> arguments;  // the files are lib.murv and one of prog.c, prog.txt, prog.cpp
    std::string report;
    int status;
};

TEST(ExplainEndToEnd, TheLanguageOfTheFiles) {
    const std::string library =
        "%max\nlong max(long a, long b);\n%clamp\n/* see max */\nlong clamp(long v) { return v; }\n";
    const std::string input = "long y = clamp(x); // the max of it\n";
    const std::string mention =
        "PROG:1:27: warning: 'max' here is in a comment, and the input uses it nowhere in its code, yet murv "
        "selects the block at lib.murv:1 by it (murv selects by any whole word, wherever it stands); if the program "
        "does not need the block, write the comment without 'max' [-Wnon-code-reference]\n";
    const std::string as_text =
        "lib.murv:1: note: block selected by 'max'\nPROG:1:27: note: 'max' referenced here\n"
        "lib.murv:3: note: block selected by 'clamp'\nPROG:1:10: note: 'clamp' referenced here\n"
        "2 of 2 blocks selected, 0 warnings\n";
    auto of = [](std::string text, const std::string& prog) {
        for (std::size_t at = text.find("PROG"); at != std::string::npos; at = text.find("PROG"))
            text.replace(at, 4, prog);
        return text;
    };
    const std::vector<language_case> cases = {
        {"C by the input's name, the extra kind off", {"lib.murv", "prog.c"}, of(as_text, "prog.c"), 0},
        {"-Wextra warns of a block selected by a comment alone",
         {"-Wextra", "lib.murv", "prog.c"},
         of("lib.murv:1: note: block selected by 'max'\nPROG:1:27: note: 'max' referenced here\n" + mention +
                "lib.murv:3: note: block selected by 'clamp'\nPROG:1:10: note: 'clamp' referenced here\n"
                "2 of 2 blocks selected, 1 warning\n",
            "prog.c"),
         0},
        {"the kind by its own name",
         {"-Wnon-code-reference", "lib.murv", "prog.c"},
         of("lib.murv:1: note: block selected by 'max'\nPROG:1:27: note: 'max' referenced here\n" + mention +
                "lib.murv:3: note: block selected by 'clamp'\nPROG:1:10: note: 'clamp' referenced here\n"
                "2 of 2 blocks selected, 1 warning\n",
            "prog.c"),
         0},
        {"-Wall is the default set", {"-Wall", "lib.murv", "prog.c"}, of(as_text, "prog.c"), 0},
        {"text by the input's name: every word counts",
         {"-Wextra", "lib.murv", "prog.txt"},
         of(as_text, "prog.txt"),
         0},
        {"-x c, after the files",
         {"lib.murv", "prog.txt", "-Wextra", "-x", "c"},
         of("lib.murv:1: note: block selected by 'max'\nPROG:1:27: note: 'max' referenced here\n" + mention +
                "lib.murv:3: note: block selected by 'clamp'\nPROG:1:10: note: 'clamp' referenced here\n"
                "2 of 2 blocks selected, 1 warning\n",
            "prog.txt"),
         0},
        {"-x text, then -x none: by the name again",
         {"-x", "text", "-Wextra", "-x", "none", "lib.murv", "prog.txt"},
         of(as_text, "prog.txt"),
         0},
    };
    for (const language_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), library);
        write_file(dir.file("prog.c"), input);
        write_file(dir.file("prog.txt"), input);
        std::vector<std::string> arguments = {"-fno-diagnostics-show-caret"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        explain_run run = explain(dir.path, arguments);
        EXPECT_EQ(run.out, c.report) << c.label;
        EXPECT_EQ(run.status, c.status) << c.label;
        EXPECT_EQ(run.err, "") << c.label;
    }
}

// The source lines and carets that the default form adds to a report
// without them: the lines that begin with a margin and a '|'.
std::string without_source_lines(const std::string& report) {
    std::string kept;
    for (std::size_t at = 0; at < report.size();) {
        std::size_t end = report.find('\n', at);
        std::string line = report.substr(at, end - at + 1);
        std::size_t bar = line.find(" |");
        bool source = bar != std::string::npos && line.find_first_not_of(" 0123456789") == bar + 1;
        if (!source) kept += line;
        at = end + 1;
    }
    return kept;
}

TEST(ExplainEndToEnd, TheExampleReportIsTheOneTheReadmeShows) {
    std::string source = MURV_SOURCE_DIR;
    explain_run run = explain(source, {"examples/mathlib.murv", "examples/program.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string expected =
        "examples/mathlib.murv:8: note: block selected by 'max'\n"
        "examples/program.c:6:20: note: 'max' referenced here\n"
        "examples/mathlib.murv:18: note: block selected by 'gcd'\n"
        "examples/program.c:7:22: note: 'gcd' referenced here\n"
        "examples/mathlib.murv:22: note: block selected by 'ipow'\n"
        "examples/program.c:9:69: note: 'ipow' referenced here\n"
        "examples/mathlib.murv:36: note: block selected by 'is_prime'\n"
        "examples/program.c:9:42: note: 'is_prime' referenced here\n"
        "examples/mathlib.murv:46: note: block selected by 'sum_array'\n"
        "examples/program.c:8:35: note: 'sum_array' referenced here\n"
        "5 of 10 blocks selected, 0 warnings\n";
    EXPECT_EQ(without_source_lines(run.out), expected);
    // The README and the troubleshooting page show the command and its
    // report as one block, byte for byte.
    std::string block = "```\n$ murv-explain examples/mathlib.murv examples/program.c\n" + run.out + "```\n";
    for (const char* document : {"README.md", "docs/troubleshooting.md"})
        EXPECT_NE(read_file(source + "/" + document).find(block), std::string::npos) << document << " does not show:\n"
                                                                                     << block;
}

TEST(ExplainEndToEnd, TheTroubleshootingPageShowsTheRealReports) {
    // The walk-through of docs/troubleshooting.md quotes reports for lib.murv
    // and prog.c in the default form; each one must be, byte for byte, what
    // the program says for the files of a case above, so that it is the
    // program's.
    std::string page = read_file(std::string(MURV_SOURCE_DIR) + "/docs/troubleshooting.md");
    const std::string command = "```\n$ murv-explain lib.murv prog.c\n";
    std::size_t quoted = 0;
    for (std::size_t at = page.find(command); at != std::string::npos; at = page.find(command, at + 1)) {
        std::size_t start = at + command.size();
        std::string report = page.substr(start, page.find("```", start) - start);
        const report_case* found = nullptr;
        for (const report_case& c : report_cases)
            if (c.report == without_source_lines(report)) found = &c;
        ASSERT_NE(found, nullptr) << "docs/troubleshooting.md quotes a report that no case gives:\n" << report;
        scratch_dir dir;
        write_file(dir.file("lib.murv"), found->library);
        write_file(dir.file("prog.c"), found->input);
        EXPECT_EQ(explain(dir.path, {"lib.murv", "prog.c"}).out, report) << found->label;
        ++quoted;
    }
    EXPECT_GE(quoted, 8U) << "the walk-through of docs/troubleshooting.md is gone";
}

// The forms of the report and the switches, on files whose columns differ
// between bytes and a terminal's columns: a tab, a wide character, and a
// control byte in a header name.
const std::string switch_library = std::string("%sqr cube\nsqr\n%a\x1b") + "b,\n";
const std::string switch_input =
    "\tx = \xe4\xb8\xad"
    "cube + xsqr + sqr;\n";
const std::string shown_input_line =
    "    1 |         x = \xe4\xb8\xad"
    "cube + xsqr + sqr;\n";
const std::string separator_warning =
    "lib.murv:3:2: warning: header name 'a\\x1bb,' holds ',': names are separated by single blanks, not by ','; "
    "write 'a\\x1bb' [-Wname-separator]\n";
const std::string separator_source = "    3 | %a?b,\n      |  ^~~~\n      |  a?b\n";
// The column named in the text is written in the unit of the places: the
// first 'sqr' is byte 17 of the line, on a terminal's column 23.
std::string hidden_text_at(const char* column) {
    return std::string(
               " 'sqr' here does not count: only its first occurrence in its line is examined, and that one, at "
               "column ") +
           column + ", is not a whole word; move this use to a line of its own [-Whidden-use]\n";
}
const std::string hidden_text = hidden_text_at("23");
const std::string cube_note = "lib.murv:1: note: block selected by 'cube'\n";
const std::string cube_reference = "prog.c:1:15: note: 'cube' referenced here\n";
const std::string separator_error =
    "lib.murv:3:2: error: header name 'a\\x1bb,' holds ',': names are separated by single blanks, not by ','; "
    "write 'a\\x1bb' [-Werror=name-separator]\n";
const std::string hidden_error = hidden_text.substr(0, hidden_text.size() - 15) + "[-Werror=hidden-use]\n";
const std::string unnumbered_input_line =
    "         x = \xe4\xb8\xad"
    "cube + xsqr + sqr;\n";

struct switch_case {
    const char* label;
    std::vector<std::string> flags;
    std::vector<std::string> environment;
    std::string report;
    int status;
};

TEST(ExplainEndToEnd, TheFormsAndSwitches) {
    const std::string sqr_caret = "      |                             ^~~\n";
    const std::string cube_caret = "      |               ^~~~\n";
    const std::vector<switch_case> cases = {
        {"source lines and carets, in display columns",
         {},
         {},
         separator_warning + separator_source + "prog.c:1:29: warning:" + hidden_text + shown_input_line + sqr_caret +
             cube_note + "prog.c:1:15: note: 'cube' referenced here\n" + shown_input_line + cube_caret +
             "1 of 2 blocks selected, 2 warnings\n",
         0},
        {"columns in bytes",
         {"-fdiagnostics-column-unit=byte", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + "prog.c:1:23: warning:" + hidden_text_at("17") + cube_note +
             "prog.c:1:9: note: 'cube' referenced here\n1 of 2 blocks selected, 2 warnings\n",
         0},
        {"a kind turned off is neither printed nor counted",
         {"-Wno-hidden-use", "-Wno-name-separator", "-fno-diagnostics-show-caret"},
         {},
         cube_note + "prog.c:1:15: note: 'cube' referenced here\n1 of 2 blocks selected, 0 warnings\n",
         0},
        {"the last switch of a kind holds",
         {"-Wno-hidden-use", "-Whidden-use", "-Wno-name-separator", "-fno-diagnostics-show-caret"},
         {},
         "prog.c:1:29: warning:" + hidden_text + cube_note +
             "prog.c:1:15: note: 'cube' referenced here\n1 of 2 blocks selected, 1 warning\n",
         0},
        {"-w turns every kind off, whatever comes after it",
         {"-w", "-Whidden-use", "-fno-diagnostics-show-caret"},
         {},
         cube_note + "prog.c:1:15: note: 'cube' referenced here\n1 of 2 blocks selected, 0 warnings\n",
         0},
        {"-Werror makes every warning an error",
         {"-Werror", "-Wno-hidden-use", "-fno-diagnostics-show-caret"},
         {},
         "lib.murv:3:2: error: header name 'a\\x1bb,' holds ',': names are separated by single blanks, not by ','; "
         "write 'a\\x1bb' [-Werror=name-separator]\n" +
             cube_note + "prog.c:1:15: note: 'cube' referenced here\n1 of 2 blocks selected, 1 error, 0 warnings\n",
         1},
        {"-Werror= one kind, -Wno-error= another",
         {"-Werror", "-Wno-error=name-separator", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + "prog.c:1:29: error:" + hidden_text.substr(0, hidden_text.size() - 15) +
             "[-Werror=hidden-use]\n" + cube_note +
             "prog.c:1:15: note: 'cube' referenced here\n1 of 2 blocks selected, 1 error, 1 warning\n",
         1},
        {"colours as GCC sets them",
         {"-fdiagnostics-color=always", "-Wno-hidden-use"},
         {"NO_COLOR=1"},
         "\33[01m\33[Klib.murv:3:2:\33[m\33[K \33[01;35m\33[Kwarning: \33[m\33[Kheader name '\33[01m\33[Ka\\x1bb,"
         "\33[m\33[K' holds '\33[01m\33[K,\33[m\33[K': names are separated by single blanks, not by "
         "'\33[01m\33[K,\33[m\33[K'; write '\33[01m\33[Ka\\x1bb\33[m\33[K' "
         "[\33[01;35m\33[K-Wname-separator\33[m\33[K]\n"
         "    3 | %\33[01;35m\33[Ka?b,\33[m\33[K\n"
         "      |  \33[01;35m\33[K^~~~\33[m\33[K\n"
         "      |  \33[32m\33[Ka?b\33[m\33[K\n"
         "\33[01m\33[Klib.murv:1:\33[m\33[K \33[01;36m\33[Knote: \33[m\33[Kblock selected by "
         "'\33[01m\33[Kcube\33[m\33[K'\n"
         "\33[01m\33[Kprog.c:1:15:\33[m\33[K \33[01;36m\33[Knote: \33[m\33[K'\33[01m\33[Kcube\33[m\33[K' referenced "
         "here\n"
         "    1 |         x = \xe4\xb8\xad\33[01;36m\33[Kcube\33[m\33[K + xsqr + sqr;\n"
         "      |               \33[01;36m\33[K^~~~\33[m\33[K\n"
         "1 of 2 blocks selected, 1 warning\n",
         0},
        {"no colours by default where the report is no terminal",
         {"-Wno-hidden-use", "-fno-diagnostics-show-caret"},
         {"TERM=xterm"},
         separator_warning + cube_note +
             "prog.c:1:15: note: 'cube' referenced here\n1 of 2 blocks selected, 1 warning\n",
         0},
        {"GCC's JSON form, without the last line",
         {"-fdiagnostics-format=json", "-Wno-hidden-use"},
         {},
         "[{\"kind\": \"warning\", \"locations\": [{\"caret\": {\"file\": \"lib.murv\", \"line\": 3, "
         "\"display-column\": "
         "2, \"byte-column\": 2, \"column\": 2}, \"finish\": {\"file\": \"lib.murv\", \"line\": 3, \"display-column\": "
         "5, \"byte-column\": 5, \"column\": 5}}], \"fixits\": [{\"start\": {\"file\": \"lib.murv\", \"line\": 3, "
         "\"display-column\": 2, \"byte-column\": 2, \"column\": 2}, \"next\": {\"file\": \"lib.murv\", \"line\": 3, "
         "\"display-column\": 6, \"byte-column\": 6, \"column\": 6}, \"string\": \"a\\u001bb\"}], \"option\": "
         "\"-Wname-separator\", \"escape-source\": false, "
         "\"message\": \"header name 'a\\\\x1bb,' holds ',': names are separated by single blanks, not by ','; write "
         "'a\\\\x1bb'\", \"column-origin\": 1, \"children\": []}, {\"kind\": \"note\", \"locations\": [{\"caret\": "
         "{\"file\": \"lib.murv\", \"line\": 1, \"display-column\": 0, \"byte-column\": 0, \"column\": 0}}], "
         "\"escape-source\": false, \"message\": \"block selected by "
         "'cube'\", "
         "\"column-origin\": 1, \"children\": [{\"kind\": \"note\", \"locations\": [{\"caret\": {\"file\": \"prog.c\", "
         "\"line\": 1, \"display-column\": 15, \"byte-column\": 9, \"column\": 15}, \"finish\": {\"file\": \"prog.c\", "
         "\"line\": 1, \"display-column\": 18, \"byte-column\": 12, \"column\": 18}}], \"escape-source\": false, "
         "\"message\": \"'cube' referenced here\"}]}]\n",
         0},
        {"JSON with -Werror and byte columns",
         {"-fdiagnostics-format=json", "-Wno-hidden-use", "-Werror=name-separator", "-fdiagnostics-column-unit=byte"},
         {},
         "[{\"kind\": \"error\", \"locations\": [{\"caret\": {\"file\": \"lib.murv\", \"line\": 3, \"display-column\": "
         "2, \"byte-column\": 2, \"column\": 2}, \"finish\": {\"file\": \"lib.murv\", \"line\": 3, \"display-column\": "
         "5, \"byte-column\": 5, \"column\": 5}}], \"fixits\": [{\"start\": {\"file\": \"lib.murv\", \"line\": 3, "
         "\"display-column\": 2, \"byte-column\": 2, \"column\": 2}, \"next\": {\"file\": \"lib.murv\", \"line\": 3, "
         "\"display-column\": 6, \"byte-column\": 6, \"column\": 6}, \"string\": \"a\\u001bb\"}], \"option\": "
         "\"-Werror=name-separator\", \"escape-source\": false, "
         "\"message\": \"header name 'a\\\\x1bb,' holds ',': names are separated by single blanks, not by ','; write "
         "'a\\\\x1bb'\", \"column-origin\": 1, \"children\": []}, {\"kind\": \"note\", \"locations\": [{\"caret\": "
         "{\"file\": \"lib.murv\", \"line\": 1, \"display-column\": 0, \"byte-column\": 0, \"column\": 0}}], "
         "\"escape-source\": false, \"message\": \"block selected by "
         "'cube'\", "
         "\"column-origin\": 1, \"children\": [{\"kind\": \"note\", \"locations\": [{\"caret\": {\"file\": \"prog.c\", "
         "\"line\": 1, \"display-column\": 15, \"byte-column\": 9, \"column\": 9}, \"finish\": {\"file\": \"prog.c\", "
         "\"line\": 1, \"display-column\": 18, \"byte-column\": 12, \"column\": 12}}], \"escape-source\": false, "
         "\"message\": \"'cube' referenced here\"}]}]\n",
         1},
        {"never",
         {"-fdiagnostics-color=never", "-Wno-hidden-use", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + cube_note +
             "prog.c:1:15: note: 'cube' referenced here\n1 of 2 blocks selected, 1 warning\n",
         0},
        {"a kind's own switch beats -Wall, whatever their order",
         {"-Wno-hidden-use", "-Wall", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + cube_note + cube_reference + "1 of 2 blocks selected, 1 warning\n",
         0},
        {"-Wno-all turns the default set off, and a kind's own switch one kind on again",
         {"-Wname-separator", "-Wno-all", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + cube_note + cube_reference + "1 of 2 blocks selected, 1 warning\n",
         0},
        {"-Wextra holds the default set",
         {"-Wno-all", "-Wextra", "-Wno-extra", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + "prog.c:1:29: warning:" + hidden_text + cube_note + cube_reference +
             "1 of 2 blocks selected, 2 warnings\n",
         0},
        // In C, the wide character and 'cube' are one identifier, of which
        // murv takes the tail for a word.
        {"-W is -Wextra",
         {"-Wno-all", "-W", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + "prog.c:1:29: warning:" + hidden_text + cube_note + cube_reference +
             "prog.c:1:15: warning: 'cube' here is the tail of a longer identifier, and the input uses it nowhere in "
             "its code, yet murv selects the block at lib.murv:1 by it (murv selects by any whole word, wherever it "
             "stands); if the program does not need the block, give the longer identifier a name that does not end "
             "in 'cube' [-Wnon-code-reference]\n"
             "1 of 2 blocks selected, 3 warnings\n",
         0},
        {"-fmax-errors ends the report at the n-th error, the notes after it with it",
         {"-Werror", "-fmax-errors=2", "-fno-diagnostics-show-caret"},
         {},
         separator_error + "prog.c:1:29: error:" + hidden_error +
             "report terminated due to -fmax-errors=2.\n1 of 2 blocks selected, 2 errors, 0 warnings\n",
         1},
        {"-fmax-errors counts no warning, and 0 is no end",
         {"-Werror=hidden-use", "-fmax-errors=1", "-fmax-errors=0", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + "prog.c:1:29: error:" + hidden_error + cube_note + cube_reference +
             "1 of 2 blocks selected, 1 error, 1 warning\n",
         1},
        {"-Wfatal-errors ends the report at the first error",
         {"-Werror", "-Wfatal-errors", "-fmax-errors=5", "-fno-diagnostics-show-caret"},
         {},
         separator_error + "report terminated due to -Wfatal-errors.\n1 of 2 blocks selected, 2 errors, 0 warnings\n",
         1},
        {"warnings alone end nothing",
         {"-Wfatal-errors", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + "prog.c:1:29: warning:" + hidden_text + cube_note + cube_reference +
             "1 of 2 blocks selected, 2 warnings\n",
         0},
        {"-fdiagnostics-plain-output: no source lines, line numbers or colours",
         {"-fdiagnostics-color=always", "-fdiagnostics-plain-output", "-Wno-hidden-use"},
         {},
         separator_warning + cube_note + cube_reference + "1 of 2 blocks selected, 1 warning\n",
         0},
        {"an option after -fdiagnostics-plain-output turns its part on again, without line numbers",
         {"-fdiagnostics-plain-output", "-fdiagnostics-show-caret", "-Wno-hidden-use"},
         {},
         separator_warning + " %a?b,\n  ^~~~\n  a?b\n" + cube_note + cube_reference + unnumbered_input_line +
             "               ^~~~\n1 of 2 blocks selected, 1 warning\n",
         0},
        {"-fno-diagnostics-show-line-numbers",
         {"-fno-diagnostics-show-line-numbers", "-Wno-hidden-use"},
         {},
         separator_warning + " %a?b,\n  ^~~~\n  a?b\n" + cube_note + cube_reference + unnumbered_input_line +
             "               ^~~~\n1 of 2 blocks selected, 1 warning\n",
         0},
        {"-fno-diagnostics-show-option",
         {"-fno-diagnostics-show-option", "-Werror=hidden-use", "-Wno-name-separator", "-fno-diagnostics-show-caret"},
         {},
         "prog.c:1:29: error:" + hidden_text.substr(0, hidden_text.size() - 16) + "\n" + cube_note + cube_reference +
             "1 of 2 blocks selected, 1 error, 0 warnings\n",
         1},
        {"-fdiagnostics-urls=always: no warning has a page to link to",
         {"-fdiagnostics-urls=always", "-Wno-hidden-use", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + cube_note + cube_reference + "1 of 2 blocks selected, 1 warning\n",
         0},
        {"a -Wno- of no kind is passed over, and named after the warnings",
         {"-Wno-such-thing", "-Wno-hidden-use", "-Wno-other-thing", "-fno-diagnostics-show-caret"},
         {},
         separator_warning + cube_note + cube_reference +
             "murv-explain: note: unrecognized command-line option '-Wno-such-thing' may have been intended to "
             "silence earlier diagnostics\n"
             "murv-explain: note: unrecognized command-line option '-Wno-other-thing' may have been intended to "
             "silence earlier diagnostics\n"
             "1 of 2 blocks selected, 1 warning\n",
         0},
        {"JSON ends at the n-th error too, and names a -Wno- of no kind",
         {"-fdiagnostics-format=json", "-Werror=name-separator", "-fmax-errors=1", "-Wno-such-thing"},
         {},
         "[{\"kind\": \"error\", \"locations\": [{\"caret\": {\"file\": \"lib.murv\", \"line\": 3, "
         "\"display-column\": 2, \"byte-column\": 2, \"column\": 2}, \"finish\": {\"file\": \"lib.murv\", "
         "\"line\": 3, \"display-column\": 5, \"byte-column\": 5, \"column\": 5}}], \"fixits\": [{\"start\": "
         "{\"file\": \"lib.murv\", \"line\": 3, \"display-column\": 2, \"byte-column\": 2, \"column\": 2}, \"next\": "
         "{\"file\": \"lib.murv\", \"line\": 3, \"display-column\": 6, \"byte-column\": 6, \"column\": 6}, "
         "\"string\": \"a\\u001bb\"}], \"option\": "
         "\"-Werror=name-separator\", \"escape-source\": false, \"message\": \"header name 'a\\\\x1bb,' holds "
         "',': names are separated by single blanks, not by ','; write 'a\\\\x1bb'\", \"column-origin\": 1, "
         "\"children\": []}]\n",
         1},
        {"JSON names a -Wno- of no kind after the diagnostics",
         {"-fdiagnostics-format=json", "-Wno-such-thing", "-Wno-name-separator", "-Wno-hidden-use"},
         {},
         "[{\"kind\": \"note\", \"locations\": [{\"caret\": {\"file\": \"lib.murv\", \"line\": 1, "
         "\"display-column\": 0, \"byte-column\": 0, \"column\": 0}}], \"escape-source\": false, \"message\": "
         "\"block selected by 'cube'\", \"column-origin\": 1, \"children\": [{\"kind\": \"note\", \"locations\": "
         "[{\"caret\": {\"file\": \"prog.c\", \"line\": 1, \"display-column\": 15, \"byte-column\": 9, "
         "\"column\": 15}, \"finish\": {\"file\": \"prog.c\", \"line\": 1, \"display-column\": 18, "
         "\"byte-column\": 12, \"column\": 18}}], \"escape-source\": false, \"message\": \"'cube' referenced "
         "here\"}]}]\n",
         0},
    };
    for (const switch_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), switch_library);
        write_file(dir.file("prog.c"), switch_input);
        std::vector<std::string> arguments = c.flags;
        arguments.insert(arguments.end(), {"lib.murv", "prog.c"});
        explain_run run = explain(dir.path, arguments, c.environment);
        EXPECT_EQ(run.out, c.report) << c.label;
        EXPECT_EQ(run.status, c.status) << c.label;
        EXPECT_EQ(run.err, "") << c.label;
    }
}

// The fix-its in every form, on a library with each of them: a byte-order
// mark, a misspelt header name its body spells right, and a tab and a
// blank before a '%' (nine display columns, two bytes).
TEST(ExplainEndToEnd, TheFixItsInEachForm) {
    const std::string library = "\xEF\xBB\xBF%sqr\nlong sqr(long x);\n%is_prmie\nint is_prime(int n);\n%f\n\t %g\ng\n";
    const std::string mark_warning =
        "lib.murv:1:1: warning: UTF-8 byte-order mark before the first '%': only a '%' in the first byte of a line "
        "begins a header line, so this line and the lines up to the next header line are preamble, never copied; save "
        "the file without the byte-order mark [-Wbyte-order-mark]\n";
    const std::string indent_warning =
        "lib.murv:6:10: warning: body line of blanks and then '%': only a '%' in the first byte of a line begins a "
        "header line, so this line is body text of the block above; remove the blanks before the '%' "
        "[-Windented-header]\n";
    const std::string spelling_warning =
        "lib.murv:3:2: warning: no word of the input is 'is_prmie', but the input holds 'is_prime', one edit away, "
        "which the block's own body uses, never 'is_prmie': correct the header line to 'is_prime' "
        "[-Wmisspelled-name]\n";
    const std::string notes =
        "prog.c:1:1: note: 'is_prime' is here\nlib.murv:4:5: note: the block's body uses 'is_prime' here\n"
        "lib.murv:5: note: block selected by 'f'\nprog.c:1:14: note: 'f' referenced here\n"
        "1 of 2 blocks selected, 3 warnings\n";
    const std::string patch =
        "--- lib.murv\n+++ lib.murv\n@@ -1,7 +1,7 @@\n-\xEF\xBB\xBF%sqr\n+%sqr\n long sqr(long x);\n-%is_prmie\n"
        "+%is_prime\n int is_prime(int n);\n %f\n-\t %g\n+%g\n g\n";
    struct fix_it_case {
        const char* label;
        std::vector<std::string> flags;
        std::vector<std::string> shown;  // the output, or pieces it holds when `whole` is false
        bool whole = true;
    };
    const std::vector<fix_it_case> cases = {
        {"text: the new text or dashes under the caret, in display columns",
         {"-fdiagnostics-color=always"},
         {"\33[01m\33[Klib.murv:1:1:\33[m\33[K",
          "    1 | \33[01;35m\33[K\xEF\xBB\xBF%\33[m\33[Ksqr\n"
          "      | \33[01;35m\33[K^\33[m\33[K\n"
          "      | \33[31m\33[K-\33[m\33[K\n",
          "    6 |          \33[01;35m\33[K%\33[m\33[Kg\n      |          \33[01;35m\33[K^\33[m\33[K\n"
          "      | \33[31m\33[K---------\33[m\33[K\n",
          "    3 | %\33[01;35m\33[Kis_prmie\33[m\33[K\n      |  \33[01;35m\33[K^~~~~~~~\33[m\33[K\n"
          "      |  \33[32m\33[Kis_prime\33[m\33[K\n"},
         false},
        {"parseable fix-its: byte columns, the end exclusive",
         {"-fno-diagnostics-show-caret", "-fdiagnostics-parseable-fixits"},
         {mark_warning + "fix-it:\"lib.murv\":{1:1-1:4}:\"\"\n" + indent_warning +
          "fix-it:\"lib.murv\":{6:1-6:3}:\"\"\n" + spelling_warning + "fix-it:\"lib.murv\":{3:2-3:10}:\"is_prime\"\n" +
          notes}},
        {"the patch after the report",
         {"-fno-diagnostics-show-caret", "-fdiagnostics-generate-patch"},
         {mark_warning + indent_warning + spelling_warning + notes + patch}},
        {"JSON: GCC 12's fixits",
         {"-fdiagnostics-format=json"},
         {"\"fixits\": [{\"start\": {\"file\": \"lib.murv\", \"line\": 6, \"display-column\": 1, \"byte-column\": 1, "
          "\"column\": 1}, \"next\": {\"file\": \"lib.murv\", \"line\": 6, \"display-column\": 10, \"byte-column\": 3, "
          "\"column\": 10}, \"string\": \"\"}]",
          "\"fixits\": [{\"start\": {\"file\": \"lib.murv\", \"line\": 3, \"display-column\": 2, \"byte-column\": 2, "
          "\"column\": 2}, \"next\": {\"file\": \"lib.murv\", \"line\": 3, \"display-column\": 10, \"byte-column\": "
          "10, "
          "\"column\": 10}, \"string\": \"is_prime\"}]"},
         false},
        {"SARIF: fixes in code points",
         {"-fdiagnostics-format=sarif"},
         {"\"fixes\": [{\"artifactChanges\": [{\"artifactLocation\": {\"uri\": \"lib.murv\", \"uriBaseId\": \"PWD\"}, "
          "\"replacements\": [{\"deletedRegion\": {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 2}, "
          "\"insertedContent\": {\"text\": \"\"}}]}]}]",
          "{\"deletedRegion\": {\"startLine\": 3, \"startColumn\": 2, \"endColumn\": 10}, \"insertedContent\": "
          "{\"text\": \"is_prime\"}}"},
         false},
    };
    for (const fix_it_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), library);
        write_file(dir.file("prog.c"), "is_prime(7); f;\n");
        std::vector<std::string> arguments = c.flags;
        arguments.insert(arguments.end(), {"lib.murv", "prog.c"});
        explain_run run = explain(dir.path, arguments);
        EXPECT_EQ(c.whole ? run.out : c.shown[0], c.shown[0]) << c.label;
        for (const std::string& piece : c.shown)
            EXPECT_NE(run.out.find(piece), std::string::npos) << c.label << ": no\n" << piece << "\nin\n" << run.out;
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.err, "") << c.label;
        EXPECT_EQ(read_file(dir.file("lib.murv")), library) << c.label;
    }
}

// The patch holds the fix-its the report shows: none of the warnings past
// the end that -fmax-errors or -Wfatal-errors sets.
TEST(ExplainEndToEnd, ThePatchEndsWithTheReport) {
    const std::string library =
        "%is_prmie\nint is_prime(int n);\n %f\nf\n%str_starts,str_ends\nint str_starts(void);\n";
    const std::string head = "--- lib.murv\n+++ lib.murv\n@@ -1,6 +1,6 @@\n";
    const std::string indented = "- %f\n+%f\n f\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-Werror", "-fmax-errors=1"},
         head + " %is_prmie\n int is_prime(int n);\n" + indented + " %str_starts,str_ends\n int str_starts(void);\n"},
        {{"-Werror", "-Wfatal-errors"},
         head + " %is_prmie\n int is_prime(int n);\n" + indented + " %str_starts,str_ends\n int str_starts(void);\n"},
        {{"-Werror", "-fmax-errors=2"},
         head + " %is_prmie\n int is_prime(int n);\n" + indented + "-%str_starts,str_ends\n+%str_starts str_ends\n" +
             " int str_starts(void);\n"},
        {{"-Werror=misspelled-name", "-fmax-errors=1"},
         head + "-%is_prmie\n+%is_prime\n int is_prime(int n);\n" + indented +
             "-%str_starts,str_ends\n+%str_starts str_ends\n int str_starts(void);\n"},
    };
    for (const auto& [flags, patch] : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), library);
        write_file(dir.file("prog.c"), "is_prime(3); str_starts(); f;\n");
        std::vector<std::string> arguments = flags;
        arguments.insert(arguments.end(), {"-fdiagnostics-generate-patch", "lib.murv", "prog.c"});
        explain_run run = explain(dir.path, arguments);
        std::size_t at = run.out.find("--- ");
        EXPECT_EQ(at == std::string::npos ? "" : run.out.substr(at), patch) << flags[1];
        EXPECT_EQ(run.status, 1) << flags[1];
    }
}

// A fix-it only where the edit cannot change what was meant: a list or
// quotes written into a header name are fixed to the names meant, but a
// prototype (which drops the header's other words), a lone separator, a
// misspelling without the block's body as evidence (the input may be the
// one misspelt) get none.
TEST(ExplainEndToEnd, OnlyEditsThatCannotChangeWhatWasMeantAreFixIts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%str_starts,str_ends\nint str_starts(void);\n", "fix-it:\"lib.murv\":{1:2-1:21}:\"str_starts str_ends\"\n"},
        {"%'max'\nlong max;\n", "fix-it:\"lib.murv\":{1:2-1:7}:\"max\"\n"},
        {"%a\x1b"
         "b, c\"d\\,\nb\n",
         "fix-it:\"lib.murv\":{1:2-1:6}:\"a\\033b\"\nfix-it:\"lib.murv\":{1:7-1:12}:\"c d\\\\\"\n"},
        {"%Is_prime\nint is_prime(int n);\n", "fix-it:\"lib.murv\":{1:2-1:10}:\"is_prime\"\n"},
        // As GCC writes it, every byte outside printable ASCII in octal.
        {"%gr\xC3\xB6\xC3\x9F"
         "e,ma\xC3\x9F\nb\n",
         "fix-it:\"lib.murv\":{1:2-1:14}:\"gr\\303\\266\\303\\237e ma\\303\\237\"\n"},
        {"%long ipow(long b)\nlong ipow(long b);\n", ""},
        {"%f ,\nf\n", ""},
        {"%Is_prime\nb\n", ""},
        {"%is_prmie\nb\n", ""},
    };
    for (const auto& [library, fixits] : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), library);
        write_file(dir.file("prog.c"), "is_prime(7); max; str_starts(); ipow(2); f;\n");
        explain_run run = explain(dir.path, {"-Wextra", "-fno-diagnostics-show-caret", "-fdiagnostics-parseable-fixits",
                                             "lib.murv", "prog.c"});
        std::string lines;
        for (std::size_t at = run.out.find("fix-it:"); at != std::string::npos; at = run.out.find("fix-it:", at + 1))
            lines += run.out.substr(at, run.out.find('\n', at) + 1 - at);
        EXPECT_EQ(lines, fixits) << library;
        EXPECT_NE(run.out.find(" warning: "), std::string::npos) << library;
    }
}

// Display columns as GCC 12 counts them (each expected column is the one
// GCC 12.2 gives a diagnostic at the same byte): 'max' after 'a', one
// character and a blank.
TEST(ExplainEndToEnd, DisplayColumnsAreGccs) {
    struct column_case {
        const char* label;
        std::string character;
        int column;
    };
    const std::vector<column_case> cases = {
        {"nothing", "", 3},
        {"a zero-width space", "\xe2\x80\x8b", 3},
        {"a byte-order mark inside a line", "\xef\xbb\xbf", 3},
        {"a combining acute accent after 'e'", "e\xcc\x81", 4},
        {"a Hangul medial vowel", "\xe1\x85\xa0", 3},
        {"a right-to-left override", "\xe2\x80\xae", 3},
        {"a soft hyphen takes a column", "\xc2\xad", 4},
        {"a wide character", "\xe4\xb8\xad", 5},
        {"an emoji", "\xf0\x9f\x98\x80", 5},
        {"an unassigned code point takes one column", "\xcd\xb8", 4},
        {"an unassigned code point past the emoji", "\xf0\x9f\xaf\xba", 4},
        {"a five-byte form is one character", "\xf8\x88\x80\x80\x80", 4},
        {"a four-byte form past U+10FFFF is one character", "\xf4\x90\x80\x80", 4},
        {"an overlong form is a column a byte", "\xc0\x80", 5},
        {"a surrogate is a column a byte", "\xed\xa0\x80", 6},
        {"a control byte", "\x01", 4},
        {"a tab", "\t", 10},
    };
    for (const column_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), "%max\nm\n");
        write_file(dir.file("prog.c"), "a" + c.character + " max\n");
        explain_run run = explain(dir.path, {"-fno-diagnostics-show-caret", "lib.murv", "prog.c"});
        EXPECT_EQ(run.out, "lib.murv:1: note: block selected by 'max'\nprog.c:1:" + std::to_string(c.column) +
                               ": note: 'max' referenced here\n1 of 1 blocks selected, 0 warnings\n")
            << c.label;
    }
}

// As in GCC, -Wfatal-errors ends the report after its first error even
// when that is its last diagnostic; -fmax-errors only before another one.
TEST(ExplainEndToEnd, TheEndOfAReportWhoseLastDiagnosticIsAnError) {
    const std::string error =
        "lib.murv:1:2: error: header name 'sqr,' holds ',': names are separated by single blanks, not by ','; write "
        "'sqr' [-Werror=name-separator]\n";
    const std::string last = "0 of 1 blocks selected, 1 error, 0 warnings\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-Wfatal-errors", error + "report terminated due to -Wfatal-errors.\n" + last},
        {"-fmax-errors=1", error + last},
    };
    for (const auto& [flag, report] : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), "%sqr, cube\nsqr body\n");
        write_file(dir.file("prog.c"), "x\n");
        explain_run run = explain(dir.path, {"-Werror", flag, "-fno-diagnostics-show-caret", "lib.murv", "prog.c"});
        EXPECT_EQ(run.out, report) << flag;
        EXPECT_EQ(run.status, 1) << flag;
    }
}

TEST(ExplainEndToEnd, FilesThatCannotBeRead) {
    struct failure_case {
        const char* label;
        std::vector<std::string> arguments;
        std::string error;
    };
    std::vector<failure_case> cases = {
        {"missing library", {"nope.murv", "prog.c"}, "murv-explain: error: nope.murv: No such file or directory\n"},
        {"missing input", {"lib.murv", "nope.c"}, "murv-explain: error: nope.c: No such file or directory\n"},
        {"library is a directory", {"sub", "prog.c"}, "murv-explain: error: sub: Is a directory\n"},
        {"input is a pipe", {"lib.murv", "pipe"}, "murv-explain: error: pipe: not a regular file\n"},
        {"too many names", {"many.murv", "prog.c"}, "murv-explain: error: many.murv: more than 1600 names\n"},
    };
    if (::access("/proc/self/mem", F_OK) == 0)
        cases.push_back({"a read that fails",
                         {"lib.murv", "/proc/self/mem"},
                         "murv-explain: error: /proc/self/mem: Input/output error\n"});
    if (::geteuid() != 0)
        cases.push_back(
            {"unreadable input", {"lib.murv", "secret.c"}, "murv-explain: error: secret.c: Permission denied\n"});
    std::string many;
    for (int i = 0; i < 1601; ++i) many += "%f" + std::to_string(i) + "\n";
    for (const failure_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("prog.c"), "max\n");
        write_file(dir.file("many.murv"), many);
        write_file(dir.file("secret.c"), "max\n");
        ::chmod(dir.file("secret.c").c_str(), 0);
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
        ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
        explain_run run = explain(dir.path, c.arguments);
        EXPECT_EQ(run.status, 2) << c.label;
        EXPECT_EQ(run.out, "") << c.label;
        EXPECT_EQ(run.err, c.error) << c.label;
    }
}

TEST(ExplainEndToEnd, AFullTableIsNoFailure) {
    std::string library;
    for (int i = 0; i < 1600; ++i) library += "%f" + std::to_string(i) + "\n";
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.c"), "f1599\n");
    explain_run run = explain(dir.path, {"-fno-diagnostics-show-caret", "lib.murv", "prog.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "lib.murv:1600: note: block selected by 'f1599'\n"
              "prog.c:1:1: note: 'f1599' referenced here\n"
              "1 of 1600 blocks selected, 0 warnings\n");
}

// A file with one fault on every line must not give a report larger than
// the file: past the first 1000 warnings about a file the rest are counted,
// and one note before the last line says how many were left out.
TEST(ExplainEndToEnd, WarningsPastTheFirstThousandAreCountedNotListed) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), std::string("%f\nbody\n"));
    write_file(dir.file("prog.c"), repeat_text(std::string("a\0b\n", 4), 1003) + "f\n");
    explain_run run = explain(dir.path, {"-fno-diagnostics-show-caret", "lib.murv", "prog.c"});
    EXPECT_EQ(run.status, 0);
    std::string zero_warning =
        ":2: warning: zero byte: the 3 bytes from here to the end of the line (its newline included) are neither "
        "searched nor copied; remove it [-Wzero-byte]\n";
    std::string expected;
    for (int line = 1; line <= 1000; ++line) expected += "prog.c:" + std::to_string(line) + zero_warning;
    expected +=
        "lib.murv:1: note: block selected by 'f'\n"
        "prog.c:1004:1: note: 'f' referenced here\n"
        "prog.c: note: 3 further warnings about this file are counted but not listed (the first 1000 are)\n"
        "1 of 1 blocks selected, 1003 warnings\n";
    EXPECT_EQ(run.out, expected);
}

// The source lines shown under the notes come from reading the input again,
// passing the lines before each one shown in blocks: each shown line must be
// the one its note names, wherever it lies against the reads of 1 MiB, and
// with long stretches of lines none of which is shown between them.
TEST(ExplainEndToEnd, EachShownLineIsTheOneItsNoteNames) {
    constexpr std::size_t MIB = std::size_t{1} << 20;
    struct shown_case {
        std::size_t offset;  // where its line begins in the input, at least
        std::string name;    // in the library; the input holds it with its last byte left out
    };
    // The second and third lines begin whole blocks of 64 bytes after the
    // line before them ends (20 and 22 bytes from its start), the newline
    // before them last in its block.
    const std::vector<shown_case> cases = {{0, "lineone_name"},
                                           {20 + 640, "lineseven_name"},
                                           {20 + 640 + 22 + 64, "lineeight_name"},
                                           {MIB - 5, "linetwo_name"},
                                           {2 * MIB, "linethree_name"},
                                           {2 * MIB + 1, "linefour_name"},
                                           {3 * MIB + 100000, "linefive_name"},
                                           {3 * MIB + 100001, "linesix_name"}};
    std::string library;
    std::string input;
    std::vector<std::pair<std::size_t, std::string>> lines;  // line number, text
    std::size_t line_count = 0;
    for (const shown_case& shown : cases) {
        library += "%" + shown.name + "\nbody\n";
        while (input.size() + 11 < shown.offset) {
            input += "int v = 1;\n";
            ++line_count;
        }
        if (input.size() < shown.offset) {
            input += std::string(shown.offset - input.size() - 1, ' ') + "\n";
            ++line_count;
        }
        std::string text = "    " + shown.name.substr(0, shown.name.size() - 1) + "(v);";
        input += text + "\n";
        lines.emplace_back(++line_count, text);
    }
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.c"), input);
    explain_run run = explain(dir.path, {"-Wnear-name", "lib.murv", "prog.c"});
    EXPECT_EQ(run.status, 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string number = std::to_string(lines[i].first);
        std::string note =
            "prog.c:" + number + ":5: note: '" + cases[i].name.substr(0, cases[i].name.size() - 1) + "' is here\n";
        std::size_t at = run.out.find(note);
        ASSERT_NE(at, std::string::npos) << note;
        std::size_t shown = run.out.find_first_not_of(' ', at + note.size());
        EXPECT_EQ(run.out.substr(shown, run.out.find('\n', shown) - shown), number + " | " + lines[i].second);
    }
}

// A file of more than 2 GiB, which a 32-bit build opens only with 64-bit file
// offsets: an input whose first line begins with a hole of zero bytes, whole
// pieces of them, then a reference past its first 2^31 bytes, at a column
// that a 32-bit signed count would get wrong ('max' at the fifth byte of the
// text after the hole). Each zero piece is a warning. A
// build where a size is 64 bits wide holds every file offset anyway, and
// reading the file takes a while, so only the others run it.
TEST(ExplainEndToEnd, AnInputOfMoreThan2GiB) {
    if (sizeof(std::size_t) >= sizeof(std::uint64_t)) GTEST_SKIP() << "for builds where a size is 32 bits wide";
    constexpr std::uint64_t zero_pieces = (std::uint64_t{1} << 31) / PIECE_MAX_SIZE + 1;
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_sparse_file(dir.file("prog.c"), zero_pieces * PIECE_MAX_SIZE, "x = max(a, b)\n");
    explain_run run =
        explain(dir.path, {"-fdiagnostics-column-unit=byte", "-fno-diagnostics-show-caret", "lib.murv", "prog.c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\nlib.murv:4: note: block selected by 'max'\nprog.c:1:" +
                           std::to_string(zero_pieces * PIECE_MAX_SIZE + 5) + ": note: 'max' referenced here\n"),
              std::string::npos);
    EXPECT_TRUE(run.out.ends_with("\n1 of 2 blocks selected, " + std::to_string(zero_pieces) + " warnings\n"));
}

constexpr rlim_t MEGABYTE = rlim_t{1} << 20;

// Millions of one-line blocks, every one copied and every one after the
// first 1600 a second provider of its name: the report's notes and
// warnings grow with the library, the memory must not. Then, under ever
// smaller limits, running out of memory is a failure said in one line.
TEST(ExplainEndToEnd, MemoryStaysWithinItsBound) {
    if (!ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << "built with a sanitizer";
    // The limit would bound the emulator's own memory, not the program's.
    if (runs_under_emulator()) GTEST_SKIP() << "run under an emulator";
    constexpr int BLOCKS = 2000000;
    constexpr int NAMES = 1600;
    std::string library;
    library.reserve(static_cast<std::size_t>(BLOCKS) * 7);
    for (int i = 0; i < BLOCKS; ++i) library += "%f" + std::to_string(i % NAMES) + "\n";
    std::string input;
    for (int i = 0; i < NAMES; ++i) input += "f" + std::to_string(i) + "\n";
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.c"), input);
    explain_run run = explain(dir.path, {"lib.murv", "prog.c"}, {}, 32 * MEGABYTE);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string last = "2000000 of 2000000 blocks selected, 1998400 warnings\n";
    ASSERT_GE(run.out.size(), last.size());
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
    EXPECT_NE(run.out.find("lib.murv: note: 1997400 further warnings about this file are counted but not listed"),
              std::string::npos);
    for (rlim_t limit = 2 * MEGABYTE; limit < 32 * MEGABYTE; limit += 2 * MEGABYTE) {
        // Below some limit the program cannot even be loaded and started;
        // that is not its own failure.
        if (explain(dir.path, {"--version"}, {}, limit).status != 0) continue;
        explain_run starved = explain(dir.path, {"lib.murv", "prog.c"}, {}, limit);
        // Status 0 is the whole report and its warnings, nothing less.
        if (starved.status == 0) {
            EXPECT_EQ(starved.out.substr(starved.out.size() - std::min(starved.out.size(), last.size())), last)
                << limit / MEGABYTE << " MB: " << starved.err;
            continue;
        }
        EXPECT_EQ(starved.status, 2) << limit / MEGABYTE << " MB: " << starved.err;
        EXPECT_EQ(starved.out, "") << limit / MEGABYTE << " MB";
        EXPECT_EQ(starved.err.rfind("murv-explain: error: ", 0), 0U) << limit / MEGABYTE << " MB: " << starved.err;
        EXPECT_EQ(std::count(starved.err.begin(), starved.err.end(), '\n'), 1) << starved.err;
    }
}

// An input past the size from which the input is read on many threads,
// with a zero byte on every line: under ever smaller limits, the run gives
// its whole report or fails in one line, whichever thread runs out.
TEST(ExplainEndToEnd, RunningOutOfMemoryOnManyThreadsIsAFailureSaidInOneLine) {
    if (!ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << "built with a sanitizer";
    if (runs_under_emulator()) GTEST_SKIP() << "run under an emulator";
    constexpr int NAMES = 1600;
    std::string library;
    for (int i = 0; i < NAMES; ++i) library += "%f" + std::to_string(i) + "\nbody\n";
    std::string input;
    for (int i = 0; input.size() < 9 * MEGABYTE; ++i) input += "f" + std::to_string(i % NAMES) + " x" + '\0' + "y\n";
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.c"), input);
    // Read as text: a language is read on one thread.
    const std::vector<std::string> arguments = {"-Wno-misspelled-name", "-x", "text", "lib.murv", "prog.c"};
    explain_run run = explain(dir.path, arguments, {});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string lines = std::to_string(std::count(input.begin(), input.end(), '\n'));
    EXPECT_NE(run.out.find("\n1600 of 1600 blocks selected, " + lines + " warnings\n"), std::string::npos);
    for (rlim_t limit = 8 * MEGABYTE; limit <= 64 * MEGABYTE; limit += 4 * MEGABYTE) {
        if (explain(dir.path, {"--version"}, {}, limit).status != 0) continue;
        explain_run starved = explain(dir.path, arguments, {}, limit);
        if (starved.status == 0) {
            EXPECT_EQ(starved.out, run.out) << limit / MEGABYTE << " MB: " << starved.err;
            continue;
        }
        EXPECT_EQ(starved.status, 2) << limit / MEGABYTE << " MB: " << starved.err;
        EXPECT_EQ(starved.out, "") << limit / MEGABYTE << " MB";
        EXPECT_EQ(starved.err.rfind("murv-explain: error: ", 0), 0U) << limit / MEGABYTE << " MB: " << starved.err;
        EXPECT_EQ(std::count(starved.err.begin(), starved.err.end(), '\n'), 1) << starved.err;
    }
}

TEST(ExplainEndToEnd, TheCommandLine) {
    struct command_case {
        const char* label;
        std::vector<std::string> arguments;
        int status;
        bool usage_on_stdout;
        std::string out;
        std::string err;
    };
    const std::string wrong =
        "murv-explain: error: expected two files, <library> <file.in> (see murv-explain --help)\n";
    const std::vector<command_case> cases = {
        {"no arguments", {}, 2, false, "", wrong},
        {"one file", {"lib.murv"}, 2, false, "", wrong},
        {"three files", {"lib.murv", "prog.c", "prog.out"}, 2, false, "", wrong},
        {"an unknown option",
         {"-q", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: unrecognized command-line option '-q'\n"},
        {"-x without its language",
         {"lib.murv", "prog.c", "-x"},
         2,
         false,
         "",
         "murv-explain: error: missing argument to '-x'\n"},
        {"a language murv-explain does not know",
         {"-x", "pascal", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: language 'pascal' not recognized\n"},
        {"-x and its language in one argument",
         {"-xc++", "-w", "-fno-diagnostics-show-caret", "lib.murv", "prog.c"},
         0,
         false,
         "lib.murv:4: note: block selected by 'max'\nprog.c:1:1: note: 'max' referenced here\n"
         "1 of 2 blocks selected, 0 warnings\n",
         ""},
        {"standard input is no file",
         {"lib.murv", "-"},
         2,
         false,
         "",
         "murv-explain: error: unrecognized command-line option '-'\n"},
        {"help with more",
         {"--help", "lib.murv"},
         2,
         false,
         "",
         "murv-explain: error: unrecognized command-line option '--help'\n"},
        {"help", {"--help"}, 0, true, "", ""},
        {"version", {"--version"}, 0, false, "murv-explain " MURV_VERSION_TEXT "\n", ""},
        {"an unknown kind of warning",
         {"-Wsuch-thing", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: unrecognized command-line option '-Wsuch-thing'\n"},
        {"an unknown kind made an error",
         {"-Werror=such-thing", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: '-Werror=such-thing': no option '-Wsuch-thing'\n"},
        {"an unknown kind kept a warning",
         {"-Wno-error=such-thing", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: '-Wno-error=such-thing': no option '-Wsuch-thing'\n"},
        {"an unknown kind turned off is passed over, unnamed without warnings",
         {"-Wno-such-thing", "-fno-diagnostics-show-caret", "lib.murv", "prog.c"},
         0,
         false,
         "lib.murv:4: note: block selected by 'max'\nprog.c:1:1: note: 'max' referenced here\n"
         "1 of 2 blocks selected, 0 warnings\n",
         ""},
        {"an unknown form",
         {"-fdiagnostics-format=xml", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: unrecognized argument in option '-fdiagnostics-format=xml'\n"
         "murv-explain: note: valid arguments to '-fdiagnostics-format=' are: text json sarif\n"},
        {"an unknown choice of links",
         {"-fdiagnostics-urls=sometimes", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: unrecognized argument in option '-fdiagnostics-urls=sometimes'\n"
         "murv-explain: note: valid arguments to '-fdiagnostics-urls=' are: auto always never\n"},
        {"a negative number of errors",
         {"-fmax-errors=-1", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: argument to '-fmax-errors=' should be a non-negative integer\n"},
        {"no number of errors",
         {"-fmax-errors=", "lib.murv", "prog.c"},
         2,
         false,
         "",
         "murv-explain: error: argument to '-fmax-errors=' should be a non-negative integer\n"},
        {"options after the files",
         {"lib.murv", "prog.c", "-w", "-fno-diagnostics-show-caret"},
         0,
         false,
         "lib.murv:4: note: block selected by 'max'\nprog.c:1:1: note: 'max' referenced here\n"
         "1 of 2 blocks selected, 0 warnings\n",
         ""},
        {"'--' ends the options",
         {"-fno-diagnostics-show-caret", "--", "-lib.murv", "prog.c"},
         0,
         false,
         "-lib.murv:4: note: block selected by 'max'\nprog.c:1:1: note: 'max' referenced here\n"
         "1 of 2 blocks selected, 0 warnings\n",
         ""},
        {"after '--' a '-' is a file too",
         {"--", "lib.murv", "-"},
         2,
         false,
         "",
         "murv-explain: error: -: No such file or directory\n"},
        {"a file named like an option",
         {"-fno-diagnostics-show-caret", "./-lib.murv", "prog.c"},
         0,
         false,
         "./-lib.murv:4: note: block selected by 'max'\n"
         "prog.c:1:1: note: 'max' referenced here\n"
         "1 of 2 blocks selected, 0 warnings\n",
         ""},
    };
    for (const command_case& c : cases) {
        scratch_dir dir;
        write_file(dir.file("lib.murv"), example_library);
        write_file(dir.file("-lib.murv"), example_library);
        write_file(dir.file("prog.c"), "max\n");
        explain_run run = explain(dir.path, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.label;
        EXPECT_EQ(run.err, c.err) << c.label;
        if (c.usage_on_stdout)
            EXPECT_EQ(run.out.rfind("Usage: murv-explain [options] [--] <library> <file.in>\n", 0), 0U)
                << c.label << run.out;
        else
            EXPECT_EQ(run.out, c.out) << c.label;
        EXPECT_FALSE(file_exists(dir.file("prog.out"))) << c.label;
    }
}

TEST(ExplainEndToEnd, AReportThatCannotBeWrittenIsAFailure) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_file(dir.file("prog.c"), "max\n");
    pid_t child = ::fork();
    if (child == 0) {
        int full = ::open("/dev/full", O_WRONLY);
        int null_err = ::open("/dev/null", O_WRONLY);
        ::dup2(full, 1);
        ::dup2(null_err, 2);
        if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
        exec_program(MURV_EXPLAIN_BINARY, {"lib.murv", "prog.c"});
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// Runs murv-explain as explain() does, but with `set_up` run in the child
// just before the program starts: to close a standard descriptor or put
// another file in its place, or to limit the child.
explain_run explain_set_up(const std::string& cwd, const std::vector<std::string>& arguments,
                           const std::function<void()>& set_up) {
    run_setup setup;
    setup.capture_errors = true;
    setup.environment = {"NO_COLOR"};
    setup.in_child = set_up;
    run_result run = run_program_with(MURV_EXPLAIN_BINARY, arguments, cwd, setup);
    return explain_run{run.status, run.output, run.errors};
}

// Bytes of no pattern, the same in every run.
std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFFU);
    return bytes;
}

// The report goes to standard output, whatever else happens to be open or
// closed: with it closed or full, the run fails in one line and status 2,
// and nothing is left behind. Standard output closed once gave its
// descriptor to the report's scratch file, which the report was then
// written into and read back from as garbage (out of bounds, in the
// columns' answers), with the status of a report shown.
TEST(ExplainEndToEnd, AReportThatCannotBeShownIsAFailureSaidInOneLine) {
    enum class standard_output : std::uint8_t { closed, full, inputs_closed };
    struct output_case {
        const char* label;
        standard_output output;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::string closed = "murv-explain: error: standard output: Bad file descriptor\n";
    const std::string full = "murv-explain: error: standard output: No space left on device\n";
    const std::vector<output_case> cases = {
        {"closed", standard_output::closed, {"lib.murv", "prog.c"}, 2, closed},
        {"closed, a megabyte of random bytes", standard_output::closed, {"one.murv", "random.bin"}, 2, closed},
        {"closed, as JSON",
         standard_output::closed,
         {"-fdiagnostics-format=json", "one.murv", "random.bin"},
         2,
         closed},
        {"closed, the version", standard_output::closed, {"--version"}, 2, closed},
        {"closed, the help", standard_output::closed, {"--help"}, 2, closed},
        {"full", standard_output::full, {"lib.murv", "prog.c"}, 2, full},
        {"full, a megabyte of random bytes", standard_output::full, {"one.murv", "random.bin"}, 2, full},
        {"standard input and error closed", standard_output::inputs_closed, {"lib.murv", "prog.c"}, 0, ""},
    };
    scratch_dir dir;
    write_file(dir.file("lib.murv"), example_library);
    write_file(dir.file("prog.c"), "max\n");
    write_file(dir.file("one.murv"), "%sqr\nsqr:  mul a, a\n");
    write_file(dir.file("random.bin"), random_bytes(std::size_t{1} << 20, 3));
    const std::set<std::string> files = files_in(dir.path);
    const explain_run shown = explain(dir.path, {"lib.murv", "prog.c"});
    for (const output_case& c : cases) {
        // An emulator opens files of its own before the program starts,
        // which may take a descriptor closed for the program.
        if (runs_under_emulator() && c.output != standard_output::full) continue;
        explain_run run = explain_set_up(dir.path, c.arguments, [&c] {
            if (c.output == standard_output::closed) ::close(1);
            if (c.output == standard_output::full) ::dup2(::open("/dev/full", O_WRONLY), 1);
            if (c.output == standard_output::inputs_closed) {
                ::close(0);
                ::close(2);
            }
        });
        EXPECT_EQ(run.status, c.status) << c.label;
        EXPECT_EQ(run.err, c.err) << c.label;
        if (c.output == standard_output::inputs_closed) {
            EXPECT_EQ(run.out, shown.out) << c.label;
        }
        EXPECT_EQ(files_in(dir.path), files) << c.label;
    }
}

// Blocks enough that the report outgrows the memory it is kept in: 20,000
// blocks over 1600 names, each selected with a note and its reference.
std::string many_block_library() {
    std::string library;
    for (int i = 0; i < 20000; ++i) library += "%f" + std::to_string(i % 1600) + "\nbody\n";
    return library;
}

// An ordinary report is kept in memory; a larger one goes on in a file of
// the folder TMPDIR names, that no name leads to, so nothing is left there.
// A folder where no file can be made is a failure said in one line, with
// nothing printed; once the system's /tmp was used whatever TMPDIR said.
TEST(ExplainEndToEnd, AReportPastItsMemoryGoesToAScratchFileInTMPDIR) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), many_block_library());
    std::string input;
    for (int i = 0; i < 1600; ++i) input += "f" + std::to_string(i) + "\n";
    write_file(dir.file("prog.c"), input);
    write_file(dir.file("small.murv"), example_library);
    write_file(dir.file("small.c"), "max\n");
    std::filesystem::create_directory(dir.file("scratch"));
    const explain_run shown = explain(dir.path, {"lib.murv", "prog.c"}, {"TMPDIR=" + dir.file("scratch")});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_GT(shown.out.size(), 2 * REPORT_MEMORY_BOUND);
    EXPECT_TRUE(shown.out.ends_with("\n20000 of 20000 blocks selected, 18400 warnings\n")) << shown.err;
    EXPECT_TRUE(files_in(dir.file("scratch")).empty());
    // Wherever the scratch file goes, the report is the same.
    EXPECT_TRUE(explain(dir.path, {"lib.murv", "prog.c"}, {"TMPDIR="}).out == shown.out);

    struct folder_case {
        const char* label;
        std::string folder;
        std::string reason;
    };
    std::vector<folder_case> cases = {
        {"no such folder", dir.file("none"), "No such file or directory"},
        {"a file, not a folder", dir.file("small.c"), "Not a directory"},
    };
    // A folder without write permission holds back every user but root.
    std::filesystem::create_directory(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0555);
    if (::geteuid() != 0) cases.push_back({"a folder not to be written", dir.file("locked"), "Permission denied"});
    for (const folder_case& c : cases) {
        explain_run run = explain(dir.path, {"lib.murv", "prog.c"}, {"TMPDIR=" + c.folder});
        EXPECT_EQ(run.status, 2) << c.label;
        EXPECT_EQ(run.out, "") << c.label;
        EXPECT_EQ(run.err, "murv-explain: error: temporary file in " + c.folder + ": " + c.reason + "\n") << c.label;
        // An ordinary report needs no scratch file.
        explain_run small = explain(dir.path, {"small.murv", "small.c"}, {"TMPDIR=" + c.folder});
        EXPECT_EQ(small.status, 0) << c.label << small.err;
        EXPECT_TRUE(small.out.ends_with("1 of 2 blocks selected, 0 warnings\n")) << c.label;
    }
    // Nor a descriptor of its own: with room for one file besides the
    // standard ones, each file is read in turn. (An emulator needs more.)
    if (runs_under_emulator()) return;
    explain_run one_file = explain_set_up(dir.path, {"small.murv", "small.c"}, [] {
        // None open but the standard ones, whatever the test was started with.
        constexpr int MOST_INHERITED = 1024;
        for (int fd = 3; fd < MOST_INHERITED; ++fd) ::close(fd);
        rlimit files{4, 4};
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(125);
    });
    EXPECT_EQ(one_file.status, 0) << one_file.err;
    EXPECT_EQ(one_file.err, "");
    EXPECT_TRUE(one_file.out.ends_with("1 of 2 blocks selected, 0 warnings\n"));
}

// Every processor the machine has, for a child to run on.
void run_on_every_processor() {
    cpu_set_t every;
    CPU_ZERO(&every);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &every);
    (void)::sched_setaffinity(0, sizeof every, &every);
}

// An input past the size from which it is read on many threads, of distinct
// words each two letters from one of 1600 names, so that the scan's workers
// and the misspelt-name check grow their tables: on every processor, under 64 MB the
// whole report; under ever smaller limits, the whole report or the one
// failure "out of memory", whichever thread runs out. A worker's
// std::bad_alloc once aborted the run (status 134), and the threads'
// stacks and allocator arenas took a gigabyte of address space on 15
// processors, so that 64 MB did not do.
TEST(ExplainEndToEnd, RunningOutOfMemoryOnAWorkerThreadIsTheOneCleanFailure) {
    if (!ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << "built with a sanitizer";
    if (runs_under_emulator()) GTEST_SKIP() << "run under an emulator";
    constexpr int NAMES = 1600;
    std::string library;
    for (int i = 0; i < NAMES; ++i) {
        char name[16];
        (void)std::snprintf(name, sizeof name, "routine_%04d", i);
        library += std::string("%") + name + "\nbody\n";
    }
    // Words of the numbers 1000 to 2599, two letters changed in "routine".
    std::mt19937 generator(7);
    std::string input;
    for (int i = 0; input.size() < 6 * MEGABYTE; ++i) {
        std::string word = "routine_" + std::to_string(1000 + i % NAMES);
        for (int change = 0; change < 2; ++change) word[generator() % 7U] = static_cast<char>('a' + generator() % 26);
        input += word + "\n";
    }
    scratch_dir dir;
    write_file(dir.file("lib.murv"), library);
    write_file(dir.file("prog.c"), input);
    // The near words are warned of only when asked for, which makes the
    // misspelt-name check keep every distinct word it meets.
    const std::vector<std::string> arguments = {"-fno-diagnostics-show-caret", "-Wnear-name", "lib.murv", "prog.c"};
    auto limited = [&](rlim_t limit) {
        return explain_set_up(dir.path, arguments, [limit] {
            run_on_every_processor();
            rlimit space{limit, limit};
            if (limit != 0 && ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(125);
        });
    };
    const explain_run whole = limited(0);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("[-Wnear-name]"), std::string::npos);
    explain_run within = limited(64 * MEGABYTE);
    EXPECT_EQ(within.status, 0) << within.err;
    EXPECT_TRUE(within.out == whole.out);
    // In steps of 1 MB: the limits under which a worker's table is what
    // fails are few.
    for (rlim_t limit = 8 * MEGABYTE; limit < 64 * MEGABYTE; limit += MEGABYTE) {
        if (explain(dir.path, {"--version"}, {}, limit).status != 0) continue;
        explain_run starved = limited(limit);
        if (starved.status == 0) {
            EXPECT_TRUE(starved.out == whole.out) << limit / MEGABYTE << " MB: " << starved.err;
            continue;
        }
        EXPECT_EQ(starved.status, 2) << limit / MEGABYTE << " MB";
        EXPECT_EQ(starved.err, "murv-explain: error: out of memory\n") << limit / MEGABYTE << " MB";
    }
}

}  // namespace
