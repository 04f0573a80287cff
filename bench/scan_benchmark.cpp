// Micro-benchmarks: the scan of single line pieces, the search per name
// against the automaton, for a small and a full name table, and for hostile
// shapes: names of one repeated byte whose first occurrences fail, where a
// name of every length ends at every byte, and the widest library (1600
// names of 32 bytes over 249 byte values); and find_name.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library/name_table.h"
#include "literal_scan.h"
#include "scan/scan_hooks.h"

namespace {

// Names like a C library's: a module, a verb and a number.
std::string library_name(std::size_t i) {
    static const char* const modules[] = {"str", "vec", "mat", "buf", "list", "map", "io", "net"};
    static const char* const verbs[] = {"add", "copy", "find", "init", "free", "push", "read", "sort"};
    return std::string(modules[i % 8]) + "_" + verbs[(i / 8) % 8] + std::to_string(i / 64);
}

void fill_table(std::size_t count) {
    clear_name_table();
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = library_name(i);
        add_name(name.data(), name.size());
    }
}

// A thousand lines of code calling names of a 1600-name library.
const std::vector<std::string>& pieces() {
    static std::vector<std::string> lines;
    if (lines.empty()) {
        for (std::size_t i = 0; i < 1000; ++i) {
            lines.push_back("    total += " + library_name(i * 7 % 1600) + "(buf, len) * " + std::to_string(i) + ";\n");
            lines.push_back("    if (" + library_name(i * 13 % 1600) + "_count > 3) ptr = node->next;\n");
        }
    }
    return lines;
}

template <void (*scan)(const char*, std::size_t)>
void scan_pieces(benchmark::State& state) {
    fill_table(static_cast<std::size_t>(state.range(0)));
    prepare_scan();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::memset(needed, 0, sizeof needed);
        for (const std::string& piece : pieces()) scan(piece.data(), piece.size());
        benchmark::DoNotOptimize(needed);
    }
    for (const std::string& piece : pieces()) bytes += piece.size();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_ScanPiecesLiteral(benchmark::State& state) { scan_pieces<mark_piece_references_literal>(state); }
void BM_ScanPiecesAutomaton(benchmark::State& state) { scan_pieces<mark_piece_references>(state); }

enum hostile_shape { RUNS_FIRST_FAILS, WIDEST_LIBRARY };

// The names and pieces of a hostile shape.
void hostile_table(hostile_shape shape, std::vector<std::string>& lines) {
    clear_name_table();
    lines.clear();
    if (shape == RUNS_FIRST_FAILS) {
        for (std::size_t length = 1; length <= NAME_SLOT_SIZE; ++length) {
            std::string name(length, 'a');
            add_name(name.data(), name.size());
        }
        for (std::size_t i = 0; i < 2000; ++i) lines.push_back("x" + std::string(253, 'a') + "\n");
        return;
    }
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte)
        if (std::strchr(" \t\n\v\f\r", byte) == nullptr) bytes += static_cast<char>(byte);
    std::uint64_t draw = 99;
    auto next = [&] {
        draw = draw * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>(draw >> 33);
    };
    std::vector<std::string> names;
    while (static_cast<std::size_t>(name_count) < MAX_NAMES) {
        std::string name;
        while (name.size() < NAME_SLOT_SIZE) name += bytes[next() % bytes.size()];
        if (find_name(name.data(), name.size()) < 0 && add_name(name.data(), name.size())) names.push_back(name);
    }
    for (std::size_t i = 0; i < 2000; ++i) {
        std::string line;
        while (line.size() < 200) line += names[next() % names.size()].substr(next() % 8) + " ";
        lines.push_back(line + "\n");
    }
}

template <void (*scan)(const char*, std::size_t)>
void scan_hostile(benchmark::State& state) {
    std::vector<std::string> lines;
    hostile_table(static_cast<hostile_shape>(state.range(0)), lines);
    prepare_scan();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::memset(needed, 0, sizeof needed);
        for (const std::string& line : lines) scan(line.data(), line.size());
        benchmark::DoNotOptimize(needed);
    }
    for (const std::string& line : lines) bytes += line.size();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_HostileLiteral(benchmark::State& state) { scan_hostile<mark_piece_references_literal>(state); }
void BM_HostileAutomaton(benchmark::State& state) { scan_hostile<mark_piece_references>(state); }

void BM_FindName(benchmark::State& state) {
    fill_table(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> probes;
    for (std::size_t i = 0; i < 2 * MAX_NAMES; ++i) probes.push_back(library_name(i));
    for (auto _ : state)
        for (const std::string& probe : probes) benchmark::DoNotOptimize(find_name(probe.data(), probe.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(probes.size()));
}

}  // namespace

BENCHMARK(BM_ScanPiecesLiteral)->Arg(16)->Arg(1600);
BENCHMARK(BM_ScanPiecesAutomaton)->Arg(16)->Arg(1600);
BENCHMARK(BM_HostileLiteral)->Arg(RUNS_FIRST_FAILS)->Arg(WIDEST_LIBRARY);
BENCHMARK(BM_HostileAutomaton)->Arg(RUNS_FIRST_FAILS)->Arg(WIDEST_LIBRARY);
BENCHMARK(BM_FindName)->Arg(16)->Arg(1600);
