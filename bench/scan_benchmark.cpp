// Micro-benchmarks: the scan of single line pieces, the search per name
// against the automaton, for a small and a full name table; and find_name.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/name_table.h"
#include "scan/scan_input.h"

namespace {

// Names like a C library's: a module, a verb and a number.
std::string library_name(std::size_t i) {
    static const char* const modules[] = {"str", "vec", "mat", "buf", "list", "map", "io", "net"};
    static const char* const verbs[] = {"add", "copy", "find", "init", "free", "push", "read", "sort"};
    return std::string(modules[i % 8]) + "_" + verbs[(i / 8) % 8] + std::to_string(i / 64);
}

void fill_table(std::size_t count) {
    name_count = 0;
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ScanPiecesLiteral(benchmark::State& state) { scan_pieces<mark_piece_references_literal>(state); }
void BM_ScanPiecesAutomaton(benchmark::State& state) { scan_pieces<mark_piece_references>(state); }

void BM_FindName(benchmark::State& state) {
    fill_table(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> probes;
    for (std::size_t i = 0; i < 2 * MAX_NAMES; ++i) probes.push_back(library_name(i));
    for (auto _ : state)
        for (const std::string& probe : probes) benchmark::DoNotOptimize(find_name(probe.data(), probe.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * probes.size()));
}

}  // namespace

BENCHMARK(BM_ScanPiecesLiteral)->Arg(16)->Arg(1600);
BENCHMARK(BM_ScanPiecesAutomaton)->Arg(16)->Arg(1600);
BENCHMARK(BM_FindName)->Arg(16)->Arg(1600);
