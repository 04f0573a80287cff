// Phase 1: which names the library's header lines give the table, and how
// it fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/platform.h"
#include "engine_values.h"
#include "library/name_table.h"
#include "support.h"

namespace {

std::vector<std::string> table_names(const name_table& table) {
    std::vector<std::string> names;
    for (int slot = 0; slot < table.name_count; ++slot) names.emplace_back(table.names[slot], table.name_length[slot]);
    return names;
}

struct indexed {
    phase_result result;
    std::string printed;
    std::unique_ptr<name_table> table;
};

// Phase 1 into a table that held other names before: it starts from an
// empty one.
indexed index_text(const scratch_dir& dir, const std::string& library, bool trace = false) {
    std::string path = dir.file("lib.murv");
    write_file(path, library);
    indexed outcome{PHASE_FAILED, "", table_of({"stale", "names"})};
    std::unique_ptr<piece_reader> reader = new_reader();
    outcome.printed =
        capture_stdout([&] { outcome.result = index_library(run_io{}, *outcome.table, *reader, path.c_str(), trace); });
    return outcome;
}

// A library of `count` one-name blocks with distinct names.
std::string library_with_names(int count) {
    std::string library = "; preamble\n";
    for (int i = 0; i < count; ++i) library += "%f" + std::to_string(i) + "\nbody " + std::to_string(i) + "\n";
    return library;
}

TEST(IndexLibrary, NamesTakeSlotsInOrderOfFirstAppearance) {
    scratch_dir dir;
    indexed outcome = index_text(dir,
                                 "; preamble % not a header\n"
                                 "%sqr cube\n  body\n"
                                 "%min max sqr\n"
                                 " %inner\n"
                                 "%Sqr\n"
                                 "%max\n");
    EXPECT_EQ(outcome.result, PHASE_DONE);
    EXPECT_EQ(outcome.printed, "");
    EXPECT_EQ(table_names(*outcome.table), (std::vector<std::string>{"sqr", "cube", "min", "max", "Sqr"}));
    for (int slot = 0; slot < outcome.table->name_count; ++slot) EXPECT_EQ(outcome.table->needed[slot], 0) << slot;
    EXPECT_EQ(find_name(*outcome.table, "stale", 5), -1);
}

TEST(IndexLibrary, TraceShowsEachNewNameOnce) {
    scratch_dir dir;
    indexed outcome = index_text(dir, "%sqr cube\n%cube sqr min\n", true);
    EXPECT_EQ(outcome.printed, "New: sqr\nNew: cube\nNew: min\n");
}

TEST(IndexLibrary, ALibraryWithoutHeadersKnowsNoNames) {
    scratch_dir dir;
    for (const char* library : {"just text\n  %indented\n", ""}) {
        indexed outcome = index_text(dir, library);
        EXPECT_EQ(outcome.result, PHASE_DONE);
        EXPECT_EQ(outcome.table->name_count, 0);
    }
}

TEST(IndexLibrary, AFullWidthNameIsStoredWhole) {
    scratch_dir dir;
    std::string wide(32, 'w');
    indexed outcome = index_text(dir, "%" + wide + " short\n%" + wide + "\n", true);
    EXPECT_EQ(outcome.result, PHASE_DONE);
    EXPECT_EQ(table_names(*outcome.table), (std::vector<std::string>{wide, "short"}));
    EXPECT_EQ(find_name(*outcome.table, wide.data(), wide.size()), 0);
    EXPECT_EQ(find_name(*outcome.table, wide.data(), 31), -1);
    EXPECT_EQ(outcome.printed, "New: " + wide + "\nNew: short\n");
}

TEST(IndexLibrary, EverySlotOfAFullTableIsUsable) {
    scratch_dir dir;
    indexed outcome = index_text(dir, library_with_names(1600) + "%f0 f1599\n");
    EXPECT_EQ(outcome.result, PHASE_DONE);
    EXPECT_EQ(outcome.table->name_count, 1600);
    EXPECT_EQ(find_name(*outcome.table, "f1599", 5), 1599);
    EXPECT_EQ(outcome.printed, "");
}

TEST(IndexLibrary, OneNameTooManyFailsThePhase) {
    scratch_dir dir;
    indexed outcome = index_text(dir, library_with_names(1601));
    EXPECT_EQ(outcome.result, PHASE_FAILED);
    EXPECT_EQ(outcome.printed, "Too many names in library:" + dir.file("lib.murv") + "\n");
    EXPECT_LE(outcome.table->name_count, 1600);
}

TEST(IndexLibrary, AddNameStoresEachNameOnceAndRefusesAFullTable) {
    auto table = std::make_unique<name_table>();
    for (int i = 0; i < 1600; ++i) {
        std::string name = "n" + std::to_string(i);
        ASSERT_EQ(add_name(*table, name.data(), name.size()), name_added::added);
    }
    // A name the table holds is known even when the table is full.
    EXPECT_EQ(add_name(*table, "n7", 2), name_added::known);
    EXPECT_EQ(add_name(*table, "extra", 5), name_added::refused);
    EXPECT_EQ(table->name_count, 1600);
    auto empty = std::make_unique<name_table>();
    EXPECT_EQ(add_name(*empty, "", 0), name_added::refused);
    EXPECT_EQ(add_name(*empty, std::string(33, 'w').data(), 33), name_added::refused);
    EXPECT_EQ(add_name(*empty, "twice", 5), name_added::added);
    EXPECT_EQ(add_name(*empty, "twice", 5), name_added::known);
    EXPECT_EQ(empty->name_count, 1);
}

TEST(IndexLibrary, FilesThatCannotBeReadTwiceAreRefused) {
    scratch_dir dir;
    std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.file("missing"), dir.path, fifo}) {
        phase_result result = PHASE_DONE;
        auto table = std::make_unique<name_table>();
        std::unique_ptr<piece_reader> reader = new_reader();
        std::string printed =
            capture_stdout([&] { result = index_library(run_io{}, *table, *reader, path.c_str(), false); });
        EXPECT_EQ(result, PHASE_FAILED) << path;
        EXPECT_EQ(printed, "Error opening file:" + path + "\n");
    }
}

// find_name must agree with a search of every slot in use.
TEST(FindName, AgreesWithASearchOfEverySlot) {
    std::unique_ptr<name_table> table;
    auto search_every_slot = [&table](const std::string& name) {
        for (int slot = 0; slot < table->name_count; ++slot)
            if (table->name_length[slot] == name.size() &&
                std::memcmp(table->names[slot], name.data(), name.size()) == 0)
                return slot;
        return -1;
    };
    std::uint64_t seed = 11;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    for (int round = 0; round < 3; ++round) {
        table = std::make_unique<name_table>();
        std::vector<std::string> probes;
        for (int i = 0; i < 1600; ++i) {
            std::string name;
            for (std::size_t length = 1 + next() % 32; name.size() < length;)
                name += static_cast<char>("ab_%\x80Z9"[next() % 7]);
            if (find_name(*table, name.data(), name.size()) < 0) {
                ASSERT_EQ(add_name(*table, name.data(), name.size()), name_added::added);
            }
            probes.push_back(name);
            probes.push_back(name.substr(1));
            probes.push_back(name + "a");
        }
        for (const std::string& probe : probes)
            ASSERT_EQ(find_name(*table, probe.data(), probe.size()), search_every_slot(probe)) << round << " " << probe;
    }
}

// Names of 8 letters and digits, drawn at random; with `one_bucket`, only
// those that share one bucket of the index's former hash, a fixed FNV-1a
// over 4096 buckets, as a library built to flood that index would hold.
std::vector<std::string> names_for_flood_test(bool one_bucket) {
    constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    std::uint64_t seed = 29;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    auto fixed_bucket = [](const std::string& name) {
        std::uint32_t hash = 2166136261U;
        for (char byte : name) {
            hash ^= static_cast<unsigned char>(byte);
            hash *= 16777619U;
        }
        return hash & 4095U;
    };
    std::vector<std::string> names;
    while (names.size() < 1600) {
        std::string name;
        for (int i = 0; i < 8; ++i) name += LETTERS[next() % (sizeof LETTERS - 1)];
        if (!one_bucket || fixed_bucket(name) == 0) names.push_back(name);
    }
    return names;
}

// The buckets looked at to find every name of a library of these names,
// once phase 1 has read it, and every name once more as a name it lacks.
std::size_t probes_over_library(const scratch_dir& dir, const std::vector<std::string>& names) {
    std::string library;
    for (const std::string& name : names) library += "%" + name + "\nbody\n";
    indexed outcome = index_text(dir, library);
    EXPECT_EQ(outcome.result, PHASE_DONE);
    EXPECT_EQ(outcome.table->name_count, 1600);
    std::size_t probes = 0;
    for (const std::string& name : names) {
        probes += probes_to_find(*outcome.table, name.data(), name.size());
        std::string absent = name + "x";
        probes += probes_to_find(*outcome.table, absent.data(), absent.size());
    }
    return probes;
}

// Names of 31 bytes that differ only in their last bytes, as a library of
// generated names has them (and the probes for absent names, one byte
// longer, are as wide as a name can be): every byte of a name counts in its
// hash, the long shared prefix as much as the rest.
std::vector<std::string> names_with_a_long_shared_prefix() {
    std::vector<std::string> names;
    for (int i = 0; names.size() < 1600; ++i) {
        std::string suffix = std::to_string(i);
        names.push_back(std::string(NAME_TOKEN_WIDTH - 1 - suffix.size(), 'p') + suffix);
    }
    return names;
}

// Names chosen to collide under a fixed hash, or that share all but their
// last bytes, cost a look-up no more than names drawn at random: the
// index's hash is keyed anew for every table, and takes in every byte.
// Under the fixed hash the flooded library costs some 600 times the probes;
// under a hash of a name's first bytes only, the names with a shared prefix
// crowd one bucket, and cost some 50 times the bound below.
TEST(FindName, NamesBuiltToShareABucketDoNotSlowLookUps) {
    struct library_case {
        const char* label;
        std::vector<std::string> names;
    };
    const library_case cases[] = {
        {"names drawn at random", names_for_flood_test(false)},
        {"names that share a bucket of a fixed hash", names_for_flood_test(true)},
        {"names that share all but their last bytes", names_with_a_long_shared_prefix()},
    };
    // About two buckets a look-up, found or not, at 1600 names in 4096. The
    // key is new for every table, and an unlucky one costs several times
    // the mean (names that share all but their last bytes went past 8 times
    // it about once in 40 runs): the bound leaves room for that, and is
    // still a dozen times below what a hash of the first bytes costs, and
    // some 20 times below the flooded library's cost under a fixed hash.
    constexpr std::size_t LOOK_UPS = 2 * 1600;
    for (const library_case& c : cases) {
        scratch_dir dir;
        EXPECT_LE(probes_over_library(dir, c.names), 32 * LOOK_UPS) << c.label;
    }
}

file_id library_failing_midway(const char*, open_mode) { return failing_read_stream("%sqr\nbody\n%cube\n", 8); }

TEST(IndexLibrary, AReadFailureFailsThePhase) {
    phase_result result = PHASE_DONE;
    std::string printed;
    {
        file_operations memory = memory_file_operations(library_failing_midway);
        auto table = std::make_unique<name_table>();
        std::unique_ptr<piece_reader> reader = new_reader();
        printed =
            capture_stdout([&] { result = index_library(io_through(memory), *table, *reader, "lib.murv", false); });
    }
    EXPECT_EQ(result, PHASE_FAILED);
    EXPECT_EQ(printed, "Error reading file:lib.murv\n");
}

}  // namespace
