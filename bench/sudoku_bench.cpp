// Sudoku engine benchmark: uniqueness counting and solution search over fixed
// puzzle sets, generation and rating per mode, with the qqwing library's
// solver and generator on classic puzzles side by side. After the runs it
// prints our time divided by qqwing's.

#include "sudoku_bench/bench_generate.h"
#include "sudoku_bench/bench_sets.h"
#include "sudoku_bench/bench_variants.h"

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/sudoku_search.h"

#include <benchmark/benchmark.h>

#ifdef TOVRA_HAVE_QQWING
#include <qqwing.hpp>
#endif

#include <cstdio>
#include <map>
#include <memory>

using namespace sudoku_bench;

namespace {

std::vector<PuzzleSet>& classicSets() {
    static std::vector<PuzzleSet> sets = [] {
        std::vector<PuzzleSet> s;
        s.push_back(loadClassic("classic-simple", "classic_simple.txt"));
        s.push_back(loadClassic("classic-intermediate", "classic_intermediate.txt"));
        s.push_back(loadClassic("classic-expert", "classic_expert.txt"));
        s.push_back(loadClassic("classic-17clue", "classic_17clue.txt"));
        s.push_back(loadClassic("classic-hardest", "classic_hardest.txt"));
        return s;
    }();
    return sets;
}

void report(benchmark::State& state, size_t puzzles, long long nodes) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(puzzles));
    state.counters["puzzles/s"] = benchmark::Counter(double(puzzles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["nodes/puzzle"] = double(nodes) / double(std::max<size_t>(1, puzzles));
    state.counters["peak_rss_kb"] = double(peakRssKb());
}

// The index is built once per puzzle, outside the timing, with no clues:
// the clues enter as a board, the way the generator calls the search.
std::vector<std::unique_ptr<SudokuConstraintIndex>> indexesOf(const PuzzleSet& set) {
    std::vector<std::unique_ptr<SudokuConstraintIndex>> out;
    for (const auto& p : set.puzzles)
        out.push_back(std::make_unique<SudokuConstraintIndex>(
            p.copyWith({}, {}, {}, std::vector<int>(size_t(p.cellCount()), 0))));
    return out;
}

void oursCount(benchmark::State& state, const PuzzleSet* set) {
    const auto indexes = indexesOf(*set);
    long long nodes = 0;
    for (auto _ : state) {
        nodes = 0;
        for (size_t i = 0; i < set->puzzles.size(); ++i) {
            const SudokuConstraintIndex& index = *indexes[i];
            const SudokuSearch search(index);
            const auto d = index.initialDomains(set->puzzles[i].givens, false);
            const int n = search.countSolutions(*d, 10'000'000);
            benchmark::DoNotOptimize(n);
            if (n != 1) state.SkipWithError("puzzle without a unique solution");
            nodes += search.lastNodes();
        }
    }
    report(state, set->puzzles.size(), nodes);
}

void oursSolve(benchmark::State& state, const PuzzleSet* set) {
    const auto indexes = indexesOf(*set);
    long long nodes = 0;
    for (auto _ : state) {
        nodes = 0;
        for (size_t i = 0; i < set->puzzles.size(); ++i) {
            const SudokuConstraintIndex& index = *indexes[i];
            const SudokuSearch search(index);
            SudokuRandom random{std::int64_t(i)};
            const auto d = index.initialDomains(set->puzzles[i].givens, false);
            auto s = search.findSolution(*d, random);
            benchmark::DoNotOptimize(s);
            if (!s) state.SkipWithError("no solution found");
            nodes += search.lastNodes();
        }
    }
    report(state, set->puzzles.size(), nodes);
}

#ifdef TOVRA_HAVE_QQWING
void qqwingRun(benchmark::State& state, const PuzzleSet* set, bool count) {
    std::vector<std::vector<int>> boards;
    for (const auto& p : set->puzzles) boards.push_back(p.givens);
    qqwing::SudokuBoard board;
    for (auto _ : state) {
        for (auto& b : boards) {
            board.setPuzzle(b.data());
            if (count) {
                const int n = board.countSolutionsLimited();
                benchmark::DoNotOptimize(n);
                if (n != 1) state.SkipWithError("qqwing: not unique");
            } else {
                const bool ok = board.solve();
                benchmark::DoNotOptimize(ok);
            }
        }
    }
    report(state, set->puzzles.size(), 0);
}
#endif

// Remembers each run's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations > 0) times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    for (auto& set : classicSets()) {
        benchmark::RegisterBenchmark(("count/ours/" + set.name).c_str(), oursCount, &set)->Unit(benchmark::kMillisecond);
#ifdef TOVRA_HAVE_QQWING
        benchmark::RegisterBenchmark(("count/qqwing/" + set.name).c_str(), qqwingRun, &set, true)->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(("solve/ours/" + set.name).c_str(), oursSolve, &set)->Unit(benchmark::kMillisecond);
#ifdef TOVRA_HAVE_QQWING
        benchmark::RegisterBenchmark(("solve/qqwing/" + set.name).c_str(), qqwingRun, &set, false)->Unit(benchmark::kMillisecond);
#endif
    }
    for (auto& set : variantSets()) {
        benchmark::RegisterBenchmark(("count/ours/" + set.name).c_str(), oursCount, &set)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("solve/ours/" + set.name).c_str(), oursSolve, &set)->Unit(benchmark::kMillisecond);
    }

    registerGenerateBenchmarks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

#ifdef TOVRA_HAVE_QQWING
    std::printf("\nours / qqwing (time per puzzle; below 1 means faster than qqwing)\n");
    for (const char* op : {"count", "solve"})
        for (const auto& set : classicSets()) {
            const auto a = reporter.times.find(std::string(op) + "/ours/" + set.name);
            const auto b = reporter.times.find(std::string(op) + "/qqwing/" + set.name);
            if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
            std::printf("  %-6s %-22s %6.3f\n", op, set.name.c_str(), a->second / b->second);
        }
#else
    std::printf("\nqqwing not found at build time: no ratio table\n");
#endif
    printGenerateRatios(reporter.times);
    benchmark::Shutdown();
    return 0;
}
