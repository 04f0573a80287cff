// The check for misspelt names: its weakest evidence, a word of the input
// near a name by edits alone, against a plain search of every word of the
// file, the same nearest word for every name at the same place, over the
// random corpus, the hostile shapes and inputs made to cut words at piece
// seams and the ends of the reader's spans; its strong evidence (a block's
// body, letter case) on a table of cases; then the masks of word bytes in
// every form the processor offers, and a failed reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/piece_reader.h"
#include "engine_values.h"
#include "explain/explain.h"
#include "explain/explain_engine.h"
#include "explain/explain_spelling.h"
#include "hostile_corpus.h"
#include "random_corpus.h"
#include "scan/word_bytes.h"
#include "support.h"

namespace {

bool is_word_byte(char byte) {
    auto b = static_cast<unsigned char>(byte);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// What the tests compare: for each slot with a near word, the word, its
// edits and its place.
struct finding {
    int slot;
    std::size_t edits;
    std::string word;
    std::uint64_t line;
    std::uint64_t column;
    bool operator==(const finding&) const = default;
};

std::ostream& operator<<(std::ostream& out, const finding& f) {
    return out << "slot " << f.slot << ": '" << f.word << "' (" << f.edits << ") at " << f.line << ":" << f.column;
}

// The optimal string alignment distance, by the whole table.
std::size_t plain_distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

bool is_looked_for(const name_table& table, int slot) {
    std::string name(table.names[slot], table.name_length[slot]);
    return table.needed[slot] == 0 && name.size() >= 4 && std::all_of(name.begin(), name.end(), is_word_byte);
}

// Every word of the text with the place of its first occurrence.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> first_places_of_words(const std::string& text) {
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> places;
    std::uint64_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (!is_word_byte(text[at])) {
            if (text[at] == '\n') {
                ++line;
                line_start = at + 1;
            }
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && is_word_byte(text[end])) ++end;
        places.emplace(text.substr(at, end - at), std::make_pair(line, at - line_start + 1));
        at = end;
    }
    return places;
}

// The plain search: every word against every name looked for.
std::vector<finding> plain_findings(const name_table& table, const std::string& text) {
    auto places = first_places_of_words(text);
    std::vector<finding> found;
    for (int slot = 0; slot < table.name_count; ++slot) {
        if (!is_looked_for(table, slot)) continue;
        std::string name(table.names[slot], table.name_length[slot]);
        if (places.count(name) != 0) continue;
        std::size_t allowed = name.size() >= 8 ? 2 : 1;
        bool any = false;
        finding best{slot, 0, "", 0, 0};
        for (const auto& [word, place] : places) {
            if (word.size() > LONGEST_NEAR_WORD || word.size() + allowed < name.size()) continue;
            if (find_name(table, word.data(), word.size()) >= 0) continue;
            std::size_t edits = plain_distance(name, word);
            if (edits > allowed) continue;
            bool better = !any || edits < best.edits ||
                          (edits == best.edits &&
                           (place.first < best.line || (place.first == best.line && place.second < best.column)));
            if (better) best = finding{slot, edits, word, place.first, place.second};
            any = true;
        }
        if (any) found.push_back(best);
    }
    return found;
}

std::vector<finding> findings_of(const spelling_findings& found, const name_table& table, spelling_evidence evidence) {
    std::vector<finding> list;
    for (int slot = 0; slot < table.name_count; ++slot) {
        const near_word& near = found.nearest[slot][static_cast<std::size_t>(evidence)];
        if (!near.found || found.is_input_word[slot]) continue;
        list.push_back(
            finding{slot, near.edits, std::string(near.word, near.length), near.place.line, near.place.column});
    }
    return list;
}

// A library of the names, one block each, with no body.
std::string bare_library(const name_table& table) {
    std::string library;
    for (int slot = 0; slot < table.name_count; ++slot)
        library += "%" + std::string(table.names[slot], table.name_length[slot]) + "\n";
    return library;
}

// The pass over the input at `path` against the library at `library_path`,
// whose names `table` holds; false, failing the test, when the pass fails.
bool run_pass(const name_table& table, const std::string& library_path, const std::string& path, spelling_wanted wanted,
              text_language language, spelling_findings& found) {
    std::unique_ptr<piece_reader> reader = new_reader();
    const file_access platform_files;
    explained_file library{library_path.c_str(), NO_FILE, reader.get(), &platform_files};
    explained_file input{path.c_str(), NO_FILE, reader.get(), &platform_files};
    explain_failure failure{};
    bool done = find_near_words(table, library, input, wanted, language, found, failure);
    EXPECT_TRUE(done) << failure.reason;
    return done;
}

// `library` and `input` written to files of `dir` (the input's named
// `input_name`), the library indexed into `table` and the pass run over the
// input, asking for the near words without their evidence lists.
bool index_and_run_pass(const scratch_dir& dir, const std::string& library, const std::string& input,
                        const char* input_name, text_language language, name_table& table, spelling_findings& found) {
    const std::string library_path = dir.file("lib");
    const std::string input_path = dir.file(input_name);
    write_file(library_path, library);
    write_file(input_path, input);
    std::unique_ptr<piece_reader> reader = new_reader();
    int indexed = index_library(run_io{}, table, *reader, library_path.c_str(), false);
    EXPECT_EQ(indexed, 0);
    return indexed == 0 && run_pass(table, library_path, input_path, spelling_wanted{true, false}, language, found);
}

std::vector<finding> pass_findings(const name_table& table, const std::string& library_path, const std::string& path,
                                   spelling_evidence evidence) {
    auto found = std::make_unique<spelling_findings>();
    run_pass(table, library_path, path, spelling_wanted{true, true}, text_language::text, *found);
    return findings_of(*found, table, evidence);
}

// The names of `names` are the table; every `needed_one_in`-th is needed.
// A case made to have near words says so in `findings_expected`.
void expect_the_same_findings(const std::string& label, const std::vector<std::string>& names, const std::string& text,
                              std::size_t needed_one_in = 0, bool findings_expected = false) {
    std::unique_ptr<name_table> table = table_of(names);
    for (int slot = 0; slot < table->name_count; ++slot)
        table->needed[slot] = needed_one_in > 0 && slot % static_cast<int>(needed_one_in) == 0 ? 1 : 0;
    scratch_dir dir;
    write_file(dir.file("input"), text);
    write_file(dir.file("lib"), bare_library(*table));
    std::vector<finding> expected = plain_findings(*table, text);
    if (findings_expected) {
        EXPECT_FALSE(expected.empty()) << label << ": the case tests nothing";
    }
    EXPECT_EQ(pass_findings(*table, dir.file("lib"), dir.file("input"), spelling_evidence::input_only), expected)
        << label;
}

TEST(SpellingPass, TheRandomCorpus) {
    for (const library_shape& shape : corpus_shapes()) {
        if (shape.names > 200) continue;  // the plain search is slow with many names
        for (int seed = 0; seed < std::min(shape.seeds, 3); ++seed) {
            random_source random(static_cast<std::uint64_t>(seed) * 7919 + 17);
            std::vector<std::string> names = random_names(random, shape.alphabet, shape.names);
            std::string text = random_input(random, names, shape.alphabet, shape.input_size);
            expect_the_same_findings(std::string(shape.label) + " seed " + std::to_string(seed), names, text, 3);
        }
    }
}

TEST(SpellingPass, TheHostileShapes) {
    for (const hostile_case& c : hostile_cases()) {
        std::vector<std::string> names;
        for (const std::string& name : c.names)
            if (name.size() <= NAME_TOKEN_WIDTH && names.size() < 200 &&
                std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        expect_the_same_findings(c.label, names, c.input.substr(0, 200000));
    }
}

std::string run_of(char byte, std::size_t count) { return std::string(count, byte); }

// Inputs made for the chunks of the threaded plans (whole pieces, from 510
// bytes) and the pieces of long lines (255 bytes): each name has a near word
// placed where it tests a rule of the merge or of the cutting.
TEST(SpellingPass, WordsAtTheEndsOfChunksAndPieces) {
    const std::vector<std::string> names = {"widget_count", "gadget", "frobnicate", "lookup_table", "quux_size"};
    // A line of blanks and short words, long enough to be cut in many
    // pieces, with a word spanning byte `at` of it.
    auto long_line_with = [](const std::string& word, std::size_t at) {
        std::string line = run_of(' ', 3000);
        line.replace(at - word.size() / 2, word.size(), word);
        return line + "\n";
    };
    struct text_case {
        const char* label;
        std::string text;
    };
    std::vector<text_case> cases;
    for (std::size_t seam : {255U, 510U, 765U, 1020U, 1530U, 2040U}) {
        cases.push_back({"a near word across a seam of a long line", long_line_with("widget_cuont", seam)});
        cases.push_back({"a name itself across a seam hides its near word",
                         "gadgets widget_cuont\n" + long_line_with("gadget", seam)});
    }
    cases.push_back({"the earliest of equal words, far apart",
                     "x frobnicat y\n" + run_of('\n', 5000) + "frobnicat\n" + run_of('.', 3000) + " frobnicat\n"});
    cases.push_back({"fewer edits later win over more edits earlier",
                     "frobnicaet\n" + run_of('\n', 3000) + "x frobnicat\n" + run_of('\n', 3000) + "frobnicate_\n"});
    cases.push_back({"equal words of two edits, the later in an earlier line's chunk",
                     run_of('-', 600) + " lokup_tabel\n" + run_of('\n', 2000) + "lokup_tabel lookup_tabel\n"});
    cases.push_back({"words next to zero bytes and CRs",
                     std::string("a\0quux_sise\0b\r\nquux_siz\r\n", 25) + run_of('\n', 1000) + "quux_sizee\n"});
    cases.push_back({"a word longer than any near one fills whole chunks, a near word right after it",
                     run_of('w', 2100) + " gadgte\n"});
    cases.push_back(
        {"a near word glued to the end of a long run is no near word", run_of('w', 2100) + "gadgte\nquux_sise\n"});
    cases.push_back({"a near word at the very end of the file, without a newline", run_of('\n', 1500) + "gadgets"});
    cases.push_back({"a near word split by the seam of a line whose piece ends with a newline",
                     run_of('a', 254) + "\ngadgt" + run_of(' ', 3000) + "\n"});
    // The reader hands the input over in runs of whole pieces of up to a
    // megabyte: a word of a long line goes on from one run to the next.
    std::string across_runs = run_of(' ', 2 * READ_BUFFER_SIZE);
    std::size_t run_end = READ_BUFFER_SIZE / PIECE_MAX_SIZE * PIECE_MAX_SIZE;
    across_runs.replace(run_end - 4, 12, "widget_cuont");
    cases.push_back({"a near word across the end of the reader's run", across_runs + "\n"});
    std::string many_lines;
    for (int i = 0; i < 400; ++i) many_lines += "line " + std::to_string(i) + " widget_coutn gadgte\n";
    cases.push_back({"the same near words on every line", many_lines});
    for (const text_case& c : cases) expect_the_same_findings(c.label, names, c.text, 0, true);
}

// A word is looked up once, and a name once given a near word looks only
// for nearer ones: every line holds the same words, near one name or many;
// the names themselves, or nearer words, come late, or not at all.
TEST(SpellingPass, NearWordsMetAgain) {
    const std::vector<std::string> names = {"counter_a1", "counter_b1", "counter_c1", "counter_d1",
                                            "counter_e1", "counter_f1", "width",      "height"};
    struct text_case {
        const char* label;
        std::string text;
    };
    std::string near_six;  // 'counter_1' is one edit from each of six names
    std::string near_one;  // 'heigth' is a swap from 'height', 'widht' from 'width'
    for (int i = 0; i < 300; ++i) {
        near_six += "x" + std::to_string(i) + " counter_1 y\n";
        near_one += "heigth " + std::to_string(i) + " widht\n";
    }
    const std::vector<text_case> cases = {
        {"a word near more names than are shared", near_six},
        {"words near one name each", near_one},
        {"the name itself at the end hides its near word", near_one + "height\n"},
        {"a nearer word late in the file", near_six + "counter_b1x counter_c\n"},
    };
    for (const text_case& c : cases) expect_the_same_findings(c.label, names, c.text, 0, true);
}

// The strong evidence, from a library and an input of their own: what each
// name of the library is given, on which evidence, or nothing.
struct evidence_case {
    const char* label;
    std::string library;
    std::string input;
    std::string name;
    bool expected;  // false: nothing, on any strong evidence
    spelling_evidence evidence;
    std::string word;
    std::uint64_t line;
    std::uint64_t column;
};

TEST(SpellingPass, TheStrongEvidence) {
    const auto body = spelling_evidence::body;
    const auto letter_case = spelling_evidence::letter_case;
    const std::vector<evidence_case> cases = {
        {"the header is the typo: its body uses the word", "%is_prmie\nint is_prime(int n) { return n; }\n",
         "x\ny = is_prime(7);\n", "is_prmie", true, body, "is_prime", 2, 5},
        {"two edits for a long name", "%compute_sum\nint compte_sm(int n);\n", "compte_sm(1)\n", "compute_sum", true,
         body, "compte_sm", 1, 1},
        {"a body that uses the name itself too is no evidence",
         "%is_prmie\nint is_prime(int n);\nint is_prmie(int n);\n", "is_prime(7)\n", "is_prmie", false, body, "", 0, 0},
        {"a body word that the input does not hold", "%is_prmie\nint is_prime(int n);\n", "is_prim(7)\n", "is_prmie",
         false, body, "", 0, 0},
        {"a word of another block's body is no evidence", "%is_prmie\nx\n%other\nint is_prime(int);\n", "is_prime(1)\n",
         "is_prmie", false, body, "", 0, 0},
        {"the name itself in the input", "%is_prmie\nint is_prime(int n);\n", "is_prime(7) + xis_prmie + is_prmie\n",
         "is_prmie", false, body, "", 0, 0},
        {"xmalloc calls malloc", "%xmalloc\nvoid *xmalloc(size_t n) { return malloc(n); }\n", "p = malloc(4);\n",
         "xmalloc", false, body, "", 0, 0},
        {"bopen calls fopen", "%bopen\nFILE *bopen(const char *p) { return fopen(p, \"rb\"); }\n",
         "f = fopen(p, \"r\");\n", "bopen", false, body, "", 0, 0},
        {"a short name is near no word by edits", "%mx\nint max(int a, int b);\n", "max(1, 2)\n", "mx", false, body, "",
         0, 0},
        {"letter case only, at three bytes", "%Max\nint Max(int a, int b);\n", "int m;\nm = max(a, b) + MAX;\n", "Max",
         true, letter_case, "max", 2, 5},
        {"letter case only, at two bytes", "%Pt\nstruct Pt;\n", "pt = 1;\n", "Pt", true, letter_case, "pt", 1, 1},
        {"a word in capitals is a macro's", "%credential_init\nx\n%out\ny\n", "CREDENTIAL_INIT; OUT\n",
         "credential_init", false, letter_case, "", 0, 0},
        {"a name in capitals is a macro's", "%MAX\n#define MAX 10\n", "max(1, 2)\n", "MAX", false, letter_case, "", 0,
         0},
        {"a word of the library in other letters", "%Usage\nvoid Usage(void);\n%help\nvoid help(void) { usage(); }\n",
         "usage();\n", "Usage", false, letter_case, "", 0, 0},
        {"a word of the library in other letters, in the preamble", "int usage;\n%Usage\nvoid Usage(void);\n",
         "usage();\n", "Usage", false, letter_case, "", 0, 0},
        {"another name of the library in other letters", "%Max\nx\n%max\ny\n", "max\n", "Max", false, letter_case, "",
         0, 0},
        {"the header's word: body evidence before letter case", "%Is_prime\nint is_prime(int n);\n", "is_prime(3)\n",
         "Is_prime", true, body, "is_prime", 1, 1},
    };
    for (const evidence_case& c : cases) {
        scratch_dir dir;
        auto table = std::make_unique<name_table>();
        auto found = std::make_unique<spelling_findings>();
        ASSERT_TRUE(index_and_run_pass(dir, c.library, c.input, "input", text_language::text, *table, *found))
            << c.label;
        int slot = find_name(*table, c.name.data(), c.name.size());
        ASSERT_GE(slot, 0) << c.label;
        const near_word* strongest = nullptr;
        spelling_evidence evidence{};
        for (spelling_evidence kind : {body, letter_case}) {
            const near_word& near = found->nearest[slot][static_cast<std::size_t>(kind)];
            if (strongest == nullptr && near.found && !found->is_input_word[slot]) {
                strongest = &near;
                evidence = kind;
            }
        }
        EXPECT_FALSE(found->nearest[slot][static_cast<std::size_t>(spelling_evidence::input_only)].found) << c.label;
        if (!c.expected) {
            EXPECT_EQ(strongest, nullptr) << c.label;
            continue;
        }
        ASSERT_NE(strongest, nullptr) << c.label;
        EXPECT_EQ(evidence, c.evidence) << c.label;
        EXPECT_EQ(std::string(strongest->word, strongest->length), c.word) << c.label;
        EXPECT_EQ(strongest->place.line, c.line) << c.label;
        EXPECT_EQ(strongest->place.column, c.column) << c.label;
    }
}

// In C the lexer reads the input again for a class asked for past the
// run the reading holds: a failure of any of the input's reads, that
// reading's too, fails the whole explanation.
TEST(SpellingPass, AReadFailureOfTheLexersReadingIsAFailure) {
    scratch_dir dir;
    const std::string library = dir.file("lib.murv");
    const std::string program = dir.file("prog.c");
    write_file(library, "%frobnicate\nint frobnicate(int);\n%Max\nint Max(int);\n");
    std::string lines;
    while (lines.size() < READ_BUFFER_SIZE + PIECE_MAX_SIZE) lines += run_of('a', 200) + "\n";
    write_file(program, "/* x */\n" + lines + "x = frobnicate(max(1));\n");
    heap_value<explain_engine> engine = new_explain_engine();
    auto run_failing = [&](std::size_t fail_at, explain_failure& failure) {
        io_faults faults;
        faults.fail_at = fail_at;
        file_operations logged = logged_file_operations(faults);
        engine->files.operations = &logged;
        explain_summary summary{};
        bool done = explain_files_on(*engine, library.c_str(), program.c_str(), every_warning(), summary, failure);
        engine->files = file_access{};
        std::vector<std::size_t> reads;
        for (std::size_t i = 0; i < faults.log.size(); ++i)
            if (faults.log[i].file == program && faults.log[i].kind == io_kind::read) reads.push_back(i);
        return std::make_pair(done, reads);
    };
    explain_failure failure{};
    auto [done, reads] = run_failing(static_cast<std::size_t>(-1), failure);
    ASSERT_TRUE(done);
    for (std::size_t read : reads) {
        explain_failure failed{};
        EXPECT_FALSE(run_failing(read, failed).first) << read;
        EXPECT_EQ(std::string(failed.file), program) << read;
    }
}

// In C, a word that goes on from one of the reader's runs to the next, or
// ends the file, is judged by where it begins: in code it is a word, in a
// comment none.
TEST(SpellingPass, AWordAcrossTheReadersRunIsLexedInC) {
    std::size_t run_end = READ_BUFFER_SIZE / PIECE_MAX_SIZE * PIECE_MAX_SIZE;
    auto across_runs = [run_end](const std::string& opening) {
        std::string line = opening + run_of(' ', 2 * READ_BUFFER_SIZE);
        line.replace(run_end - 2, 3, "max");
        return line + "\n";
    };
    struct run_case {
        const char* label;
        std::string input;
        bool expected;
        std::uint64_t column;
    };
    const std::vector<run_case> cases = {
        {"in code across the run", across_runs(""), true, run_end - 1},
        {"in a comment across the run", across_runs("/*"), false, 0},
        {"in code at the end of the file", "x;\nm = max", true, 5},
        {"in a comment at the end of the file", "x;\n/* max", false, 0},
    };
    for (const run_case& c : cases) {
        scratch_dir dir;
        auto table = std::make_unique<name_table>();
        auto found = std::make_unique<spelling_findings>();
        ASSERT_TRUE(index_and_run_pass(dir, "%Max\nint Max(int a, int b);\n", c.input, "input.c", text_language::c,
                                       *table, *found))
            << c.label;
        const near_word& near = found->nearest[0][static_cast<std::size_t>(spelling_evidence::letter_case)];
        EXPECT_EQ(near.found, c.expected) << c.label;
        if (near.found) {
            EXPECT_EQ(near.place.column, c.column) << c.label;
        }
    }
}

TEST(SpellingPass, TheMasksOfWordBytesInEveryForm) {
    random_source random(5);
    constexpr std::size_t BLOCKS = 600;
    std::string text;
    for (std::size_t i = 0; i < BLOCKS * MASK_BLOCK; ++i) text += static_cast<char>(random.below(256));
    text.replace(1000, 256, [] {
        std::string every;
        for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
        return every;
    }());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::vector<byte_masks> fastest(BLOCKS);
    std::vector<byte_masks> portable(BLOCKS);
    classify_bytes(bytes, BLOCKS, fastest.data(), text.size());
    classify_bytes_portably(bytes, BLOCKS, portable.data());
    for (std::size_t block = 0; block < BLOCKS; ++block) {
        std::uint64_t word = 0;
        std::uint64_t newline = 0;
        for (std::size_t i = 0; i < MASK_BLOCK; ++i) {
            char byte = text[block * MASK_BLOCK + i];
            word |= std::uint64_t{is_word_byte(byte)} << i;
            newline |= std::uint64_t{byte == '\n'} << i;
        }
        EXPECT_EQ(portable[block].word, word) << block;
        EXPECT_EQ(portable[block].newline, newline) << block;
        EXPECT_EQ(fastest[block].word, word) << block;
        EXPECT_EQ(fastest[block].newline, newline) << block;
    }
    for (std::size_t size = 0; size < MASK_BLOCK; ++size) {
        byte_masks last = classify_short_block(bytes + 1000, size);
        std::uint64_t word = 0;
        std::uint64_t newline = 0;
        for (std::size_t i = 0; i < size; ++i) {
            word |= std::uint64_t{is_word_byte(text[1000 + i])} << i;
            newline |= std::uint64_t{text[1000 + i] == '\n'} << i;
        }
        EXPECT_EQ(last.word, word) << size;
        EXPECT_EQ(last.newline, newline) << size;
    }
}

// A read of the input that fails in its second reading, the one for
// misspelt names, fails the whole explanation, as a failure of the first.
TEST(SpellingPass, AReadFailureInTheSecondReadingIsAFailure) {
    scratch_dir dir;
    std::string input = run_of('\n', 20000) + "x = frobnicat(1);\n";
    const std::string library = dir.file("lib.murv");
    const std::string program = dir.file("prog.c");
    write_file(library, "%frobnicate\nint frobnicate(int);\n");
    write_file(program, input);
    heap_value<explain_engine> engine = new_explain_engine();
    auto reads_of_input = [&](const warning_switches& switches, std::size_t fail_at, explain_failure& failure) {
        io_faults faults;
        faults.fail_at = fail_at;
        file_operations logged = logged_file_operations(faults);
        engine->files.operations = &logged;
        explain_summary summary{};
        bool done = explain_files_on(*engine, library.c_str(), program.c_str(), switches, summary, failure);
        engine->files = file_access{};
        std::vector<std::size_t> reads;
        for (std::size_t i = 0; i < faults.log.size(); ++i)
            if (faults.log[i].file == program && faults.log[i].kind == io_kind::read) reads.push_back(i);
        return std::make_pair(done, reads);
    };
    explain_failure failure{};
    warning_switches without = every_warning();
    without.enabled[static_cast<std::size_t>(warning_kind::misspelled_name)] = false;
    without.enabled[static_cast<std::size_t>(warning_kind::near_name)] = false;
    auto [scan_done, scan_reads] = reads_of_input(without, static_cast<std::size_t>(-1), failure);
    ASSERT_TRUE(scan_done);
    auto [both_done, all_reads] = reads_of_input(every_warning(), static_cast<std::size_t>(-1), failure);
    ASSERT_TRUE(both_done);
    ASSERT_GT(all_reads.size(), scan_reads.size());
    auto [done, reads] = reads_of_input(every_warning(), all_reads[scan_reads.size()], failure);
    EXPECT_FALSE(done);
    EXPECT_EQ(std::string(failure.file), program);
    // The injected read fails with no error of the system's, as the
    // scan's reading says too.
    EXPECT_STREQ(failure.reason, "cannot be read");
}

}  // namespace
