// Sudoku engine benchmark: uniqueness counting and solution search over fixed
// puzzle sets, side by side with qqwing's and tdoku's solvers on the same
// puzzles in the same run; generation and rating per mode, with qqwing's
// generator on like-for-like classic work. Every solver pays its own
// per-puzzle setup inside the timing (our index build, qqwing's board set-up,
// tdoku's parse). The distinct set runs one puzzle per iteration in turn,
// the others the whole set. After the runs it prints ours divided by each peer, and
// ours against the literal search we keep as the reference (the old path).
// Ratios use CPU time per iteration: the machine is shared, and wall time
// there counts other people's work too.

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
#ifdef TOVRA_TDOKU_PATH
#include <dlfcn.h>
#include <tdoku.h>
#endif

#include <cstdio>
#include <map>
#include <string>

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
        // Thousands of distinct hard puzzles, one per iteration in turn: a
        // set short enough to repeat would let the branch predictor learn it.
        s.push_back(loadClassic("classic-hard-distinct", "classic_hard_distinct.txt"));
        s.back().roundRobin = true;
        return s;
    }();
    return sets;
}

void report(benchmark::State& state, size_t puzzles, long long nodes) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(puzzles));
    state.counters["time/puzzle"] = benchmark::Counter(
        double(puzzles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (nodes > 0) state.counters["nodes/puzzle"] = double(nodes) / double(std::max<size_t>(1, puzzles));
    state.counters["peak_rss_kb"] = double(peakRssKb());
}

// One iteration solves the whole set, or on a round-robin set the next
// puzzle only, so no puzzle comes back before all the others had their turn.
// `one` returns the nodes (or guesses) it used; the figure reported is per
// puzzle over the whole run.
template <class F>
void runSet(benchmark::State& state, const PuzzleSet* set, F&& one) {
    long long nodes = 0, solved = 0;
    size_t next = 0;
    const size_t n = set->puzzles.size();
    for (auto _ : state) {
        if (set->roundRobin) {
            nodes += one(set->puzzles[next], next);
            next = next + 1 == n ? 0 : next + 1;
            ++solved;
        } else {
            for (size_t i = 0; i < n; ++i) nodes += one(set->puzzles[i], i);
            solved += (long long)n;
        }
    }
    const size_t perIteration = set->roundRobin ? 1 : n;
    report(state, perIteration, 0);
    if (nodes > 0) state.counters["nodes/puzzle"] = double(nodes) / double(std::max<long long>(1, solved));
}

// The whole per-puzzle work: index from the puzzle, start domains from its
// clues, then the search.
void oursCount(benchmark::State& state, const PuzzleSet* set, SudokuSearchEngine engine) {
    runSet(state, set, [&](const SudokuPuzzle& p, size_t) {
        const SudokuConstraintIndex index(p);
        const SudokuSearch search(index, engine);
        const auto d = index.initialDomains();
        const int n = d ? search.countSolutions(*d, 10'000'000) : 0;
        benchmark::DoNotOptimize(n);
        if (n != 1) state.SkipWithError("puzzle without a unique solution");
        return search.lastNodes();
    });
}

void oursSolve(benchmark::State& state, const PuzzleSet* set, SudokuSearchEngine engine) {
    runSet(state, set, [&](const SudokuPuzzle& p, size_t i) {
        const SudokuConstraintIndex index(p);
        const SudokuSearch search(index, engine);
        SudokuRandom random{std::int64_t(i)};
        const auto d = index.initialDomains();
        auto s = search.findSolution(*d, random);
        benchmark::DoNotOptimize(s);
        if (!s) state.SkipWithError("no solution found");
        return search.lastNodes();
    });
}

// The index build and start domains alone: the setup share of count/ours.
void oursSetup(benchmark::State& state, const PuzzleSet* set) {
    runSet(state, set, [&](const SudokuPuzzle& p, size_t) {
        const SudokuConstraintIndex index(p);
        auto d = index.initialDomains();
        benchmark::DoNotOptimize(d);
        return 0LL;
    });
}

#ifdef TOVRA_HAVE_QQWING
void qqwingRun(benchmark::State& state, const PuzzleSet* set, bool count) {
    std::vector<std::vector<int>> boards;
    for (const auto& p : set->puzzles) boards.push_back(p.givens);
    qqwing::SudokuBoard board;
    runSet(state, set, [&](const SudokuPuzzle&, size_t i) {
        board.setPuzzle(boards[i].data());
        if (count) {
            const int n = board.countSolutionsLimited();
            benchmark::DoNotOptimize(n);
            if (n != 1) state.SkipWithError("qqwing: not unique");
        } else {
            const bool ok = board.solve();
            benchmark::DoNotOptimize(ok);
        }
        return 0LL;
    });
}
#endif

#ifdef TOVRA_TDOKU_PATH
using TdokuSolve = decltype(&TdokuSolverDpllTriadSimd);

// One build of tdoku, loaded from its module.
struct TdokuPeer {
    std::string name;  // the column: "tdoku" (our flags) or "tdoku-native"
    std::string path;
    TdokuSolve solve = nullptr;
};

std::vector<TdokuPeer>& tdokuPeers() {
    static std::vector<TdokuPeer> peers = [] {
        std::vector<TdokuPeer> out{{"tdoku", TOVRA_TDOKU_PATH, nullptr}};
#ifdef TOVRA_TDOKU_NATIVE_PATH
        out.push_back({"tdoku-native", TOVRA_TDOKU_NATIVE_PATH, nullptr});
#endif
        for (auto& p : out) {
            void* lib = dlopen(p.path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (lib) p.solve = reinterpret_cast<TdokuSolve>(dlsym(lib, "TdokuSolverDpllTriadSimd"));
            if (!p.solve) std::fprintf(stderr, "cannot load %s: %s\n", p.path.c_str(), dlerror());
        }
        return out;
    }();
    return peers;
}

// Count stops at two solutions (limit 2), solve at the first (limit 1), as
// ours; the puzzle text is made inside the timing, as our index is.
void tdokuRun(benchmark::State& state, const PuzzleSet* set, const TdokuPeer* peer, bool count) {
    char line[82] = {};
    char solution[82] = {};
    long long guesses = 0, solved = 0;
    runSet(state, set, [&](const SudokuPuzzle& p, size_t) {
        for (int i = 0; i < 81; ++i) line[i] = p.givens[size_t(i)] ? char('0' + p.givens[size_t(i)]) : '.';
        size_t g = 0;
        const size_t n = peer->solve(line, count ? 2 : 1, 0, solution, &g);
        benchmark::DoNotOptimize(n);
        if (n != 1) state.SkipWithError("tdoku: not unique");
        guesses += (long long)g;
        ++solved;
        return 0LL;
    });
    state.counters["guesses/puzzle"] = double(guesses) / double(std::max<long long>(1, solved));
}
#endif

// Remembers each run's time per iteration for the ratio tables.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations > 0) times[r.run_name.function_name] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const RatioReporter& reporter, const char* title, const std::string& peer) {
    bool header = false;
    for (const char* op : {"count", "solve"})
        for (const auto& set : classicSets()) {
            const auto a = reporter.times.find(std::string(op) + "/ours/" + set.name);
            const auto b = reporter.times.find(std::string(op) + "/" + peer + "/" + set.name);
            if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
            if (!header) std::printf("\n%s\n", title);
            header = true;
            std::printf("  %-6s %-22s %7.3f\n", op, set.name.c_str(), a->second / b->second);
        }
}

}  // namespace

int main(int argc, char** argv) {
    using E = SudokuSearchEngine;
    for (auto& set : classicSets()) {
        benchmark::RegisterBenchmark(("setup/ours/" + set.name).c_str(), oursSetup, &set)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("count/ours/" + set.name).c_str(), oursCount, &set, E::fast)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("count/literal/" + set.name).c_str(), oursCount, &set, E::literal)->Unit(benchmark::kMicrosecond);
#ifdef TOVRA_HAVE_QQWING
        benchmark::RegisterBenchmark(("count/qqwing/" + set.name).c_str(), qqwingRun, &set, true)->Unit(benchmark::kMicrosecond);
#endif
#ifdef TOVRA_TDOKU_PATH
        for (const auto& peer : tdokuPeers())
            if (peer.solve)
                benchmark::RegisterBenchmark(("count/" + peer.name + "/" + set.name).c_str(), tdokuRun, &set, &peer, true)
                    ->Unit(benchmark::kMicrosecond);
#endif
        benchmark::RegisterBenchmark(("solve/ours/" + set.name).c_str(), oursSolve, &set, E::fast)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("solve/literal/" + set.name).c_str(), oursSolve, &set, E::literal)->Unit(benchmark::kMicrosecond);
#ifdef TOVRA_HAVE_QQWING
        benchmark::RegisterBenchmark(("solve/qqwing/" + set.name).c_str(), qqwingRun, &set, false)->Unit(benchmark::kMicrosecond);
#endif
#ifdef TOVRA_TDOKU_PATH
        for (const auto& peer : tdokuPeers())
            if (peer.solve)
                benchmark::RegisterBenchmark(("solve/" + peer.name + "/" + set.name).c_str(), tdokuRun, &set, &peer, false)
                    ->Unit(benchmark::kMicrosecond);
#endif
    }
    for (auto& set : variantSets()) {
        benchmark::RegisterBenchmark(("count/ours/" + set.name).c_str(), oursCount, &set, E::fast)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("count/literal/" + set.name).c_str(), oursCount, &set, E::literal)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("solve/ours/" + set.name).c_str(), oursSolve, &set, E::fast)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("solve/literal/" + set.name).c_str(), oursSolve, &set, E::literal)->Unit(benchmark::kMicrosecond);
    }

    registerGenerateBenchmarks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

#ifdef TOVRA_HAVE_QQWING
    printRatio(reporter, "ours / qqwing (time per puzzle; below 1 means faster than qqwing)", "qqwing");
#else
    std::printf("\nqqwing not found at build time: no qqwing column\n");
#endif
#ifdef TOVRA_TDOKU_PATH
    printRatio(reporter, "ours / tdoku built with our flags (time per puzzle; below 1 means faster)", "tdoku");
    printRatio(reporter, "ours / tdoku built with -march=native, as its authors do (time per puzzle)", "tdoku-native");
#else
    std::printf("\nno tdoku peer folder at build time: no tdoku column\n");
#endif
    {
        bool header = false;
        for (const auto& [name, t] : reporter.times) {
            if (name.find("/literal/") == std::string::npos) continue;
            std::string ours = name;
            ours.replace(ours.find("/literal/"), 9, "/ours/");
            const auto o = reporter.times.find(ours);
            if (o == reporter.times.end() || o->second <= 0) continue;
            if (!header) std::printf("\nliteral search / ours (the old path over the new; above 1 means faster now)\n");
            header = true;
            std::printf("  %-40s %8.2f\n", ours.c_str(), t / o->second);
        }
    }
    printGenerateRatios(reporter.times);
    benchmark::Shutdown();
    return 0;
}
