// Micro-benchmarks: the scan of single line pieces, the search per name
// against the automaton, for a small and a full name table, and for hostile
// shapes: names of one repeated byte whose first occurrences fail, where a
// name of every length ends at every byte, and the widest library (1600
// names of 32 bytes over 249 byte values); and find_name.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/name_table.h"
#include "literal_scan.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/scan_input.h"

namespace {

// Names like a C library's: a module, a verb and a number.
std::string library_name(std::size_t i) {
    static const char* const modules[] = {"str", "vec", "mat", "buf", "list", "map", "io", "net"};
    static const char* const verbs[] = {"add", "copy", "find", "init", "free", "push", "read", "sort"};
    return std::string(modules[i % 8]) + "_" + verbs[(i / 8) % 8] + std::to_string(i / 64);
}

std::unique_ptr<name_table> filled_table(std::size_t count) {
    auto table = std::make_unique<name_table>();
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = library_name(i);
        add_name(*table, name.data(), name.size());
    }
    return table;
}

// The two ways of scanning one piece: the search per name, and phase 2's
// automaton, search and listener, built once over the table.
struct literal_scanner {
    name_table& table;
    void scan(const std::string& piece) { mark_piece_references_literal(table, piece.data(), piece.size(), nullptr); }
};

struct automaton_scanner {
    name_table& table;
    automaton_storage automaton = allocate_name_automaton();
    search_storage search = allocate_name_search();
    reference_marker marker = marker_for(table, nullptr);
    explicit automaton_scanner(name_table& scanned) : table(scanned) {
        build_name_automaton(*automaton, table);
        start_search(*search, *automaton);
    }
    void scan(const std::string& piece) { scan_text_as_piece(*search, piece.data(), piece.size(), marker); }
};

template <class scanner>
void scan_all(benchmark::State& state, name_table& table, const std::vector<std::string>& lines) {
    scanner scanning(table);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::memset(table.needed, 0, sizeof table.needed);
        for (const std::string& line : lines) scanning.scan(line);
        benchmark::DoNotOptimize(table.needed);
    }
    for (const std::string& line : lines) bytes += line.size();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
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

template <class scanner>
void scan_pieces(benchmark::State& state) {
    std::unique_ptr<name_table> table = filled_table(static_cast<std::size_t>(state.range(0)));
    scan_all<scanner>(state, *table, pieces());
}

void BM_ScanPiecesLiteral(benchmark::State& state) { scan_pieces<literal_scanner>(state); }
void BM_ScanPiecesAutomaton(benchmark::State& state) { scan_pieces<automaton_scanner>(state); }

enum hostile_shape { RUNS_FIRST_FAILS, WIDEST_LIBRARY };

// The names and pieces of a hostile shape.
void hostile_table(hostile_shape shape, name_table& table, std::vector<std::string>& lines) {
    lines.clear();
    if (shape == RUNS_FIRST_FAILS) {
        for (std::size_t length = 1; length <= NAME_SLOT_SIZE; ++length) {
            std::string name(length, 'a');
            add_name(table, name.data(), name.size());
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
    while (static_cast<std::size_t>(table.name_count) < MAX_NAMES) {
        std::string name;
        while (name.size() < NAME_SLOT_SIZE) name += bytes[next() % bytes.size()];
        if (add_name(table, name.data(), name.size()) == name_added::added) names.push_back(name);
    }
    for (std::size_t i = 0; i < 2000; ++i) {
        std::string line;
        while (line.size() < 200) line += names[next() % names.size()].substr(next() % 8) + " ";
        lines.push_back(line + "\n");
    }
}

template <class scanner>
void scan_hostile(benchmark::State& state) {
    auto table = std::make_unique<name_table>();
    std::vector<std::string> lines;
    hostile_table(static_cast<hostile_shape>(state.range(0)), *table, lines);
    scan_all<scanner>(state, *table, lines);
}

void BM_HostileLiteral(benchmark::State& state) { scan_hostile<literal_scanner>(state); }
void BM_HostileAutomaton(benchmark::State& state) { scan_hostile<automaton_scanner>(state); }

void BM_FindName(benchmark::State& state) {
    std::unique_ptr<name_table> table = filled_table(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> probes;
    for (std::size_t i = 0; i < 2 * MAX_NAMES; ++i) probes.push_back(library_name(i));
    for (auto _ : state)
        for (const std::string& probe : probes) benchmark::DoNotOptimize(find_name(*table, probe.data(), probe.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(probes.size()));
}

}  // namespace

BENCHMARK(BM_ScanPiecesLiteral)->Arg(16)->Arg(1600);
BENCHMARK(BM_ScanPiecesAutomaton)->Arg(16)->Arg(1600);
BENCHMARK(BM_HostileLiteral)->Arg(RUNS_FIRST_FAILS)->Arg(WIDEST_LIBRARY);
BENCHMARK(BM_HostileAutomaton)->Arg(RUNS_FIRST_FAILS)->Arg(WIDEST_LIBRARY);
BENCHMARK(BM_FindName)->Arg(16)->Arg(1600);
