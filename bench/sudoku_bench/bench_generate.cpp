/*
 * Times the puzzle generator and the grader for each mode and difficulty outside the snowflake
 * variant, and sets them beside a second search engine and, when built in, qqwing. runs() and
 * literalRuns() build their lists once, and registerGenerateBenchmarks() gives the library
 * pointers to their elements, so neither list may grow or be reordered before the benchmarks have
 * run. generateRun() and rateRun() then work through the same seeds, which makes results
 * comparable between runs. Afterwards printGenerateRatios() finds the times again by benchmark
 * name, so names built there must match the registered ones.
 */
#include "bench_generate.h"

#include "bench_sets.h"

#include "games/sudoku/sudoku_generator.h"
#include "games/sudoku/sudoku_grader.h"

#include <benchmark/benchmark.h>

#ifdef TOVRA_HAVE_QQWING
#include <qqwing.hpp>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sudoku_bench {
namespace {

// Puzzles per iteration. The seeds are consecutive, 1000 to 1019, and each per-puzzle figure
// divides by this count.
constexpr int kSeeds = 20;
constexpr std::int64_t kFirstSeed = 1000;

struct ModeRun {
    // Not owned: points into the table sudokuModes() returns, which has to outlive the runs.
    const SudokuModeSpec* mode;
    SudokuDifficulty difficulty;
    std::string name;  // <key>/<difficulty>
    SudokuSearchEngine engine = SudokuSearchEngine::fast;
};

bool alsoLiteral(const ModeRun& r);
// Declared ahead because literalRuns() is defined first and builds its list from this one.
std::vector<ModeRun>& runs();

// The big boards users wait for, also run on the literal search (the old
// path) so the gain shows in the same run.
bool alsoLiteral(const ModeRun& r) {
    const QString& k = r.mode->key;
    return r.difficulty == SudokuDifficulty::expert &&
           (k == QLatin1String("overlap-13") || k == QLatin1String("cube3d") || k == QLatin1String("killer") ||
            k == QLatin1String("overlap-8") || k == QLatin1String("classic") || k == QLatin1String("jigsaw"));
}

std::vector<ModeRun>& literalRuns() {
    static std::vector<ModeRun> list = [] {
        std::vector<ModeRun> out;
        for (const auto& r : runs())
            if (alsoLiteral(r)) out.push_back({r.mode, r.difficulty, r.name, SudokuSearchEngine::literal});
        return out;
    }();
    return list;
}

std::vector<ModeRun>& runs() {
    static std::vector<ModeRun> list = [] {
        std::vector<ModeRun> out;
        for (const auto& m : sudokuModes()) {
            if (m.variant == SudokuVariant::snowflake) continue;
            for (auto d : m.difficulties)
                out.push_back({&m, d, m.key.toStdString() + "/" + sudokuName(d).toStdString()});
        }
        // Three values are given per entry, so engine keeps its default, fast; literalRuns()
        // copies the chosen entries with the other engine.
        return out;
    }();
    return list;
}

// The clock is read around the whole batch of seeds and summed over the iterations, so two
// iterations divide ms by 40 puzzles. met and total start again each iteration because the seeds
// repeat; 15 matches out of 20 give a met_rate of 0.75.
void generateRun(benchmark::State& state, const ModeRun* run) {
    int met = 0, total = 0;
    double ms = 0;
    for (auto _ : state) {
        met = 0;
        total = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSeeds; ++i) {
            const SudokuPuzzle p =
                SudokuGenerator::generate(*run->mode, run->difficulty, kFirstSeed + i, nullptr, run->engine);
            met += p.difficultyMet ? 1 : 0;
            ++total;
            benchmark::DoNotOptimize(p.givens.data());
        }
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSeeds);
    state.counters["ms/puzzle"] = ms / double(state.iterations() * kSeeds);
    state.counters["met_rate"] = double(met) / double(std::max(1, total));
    // The peak belongs to the whole process and never falls, so a run also shows the memory of
    // hungrier benchmarks that ran before it.
    state.counters["peak_rss_kb"] = double(peakRssKb());
}

// Generates its puzzles before the timed loop, so only grading is measured. One iteration grades
// the full batch; the time shown is for 20 puzzles, not one.
void rateRun(benchmark::State& state, const ModeRun* run) {
    std::vector<SudokuPuzzle> puzzles;
    for (int i = 0; i < kSeeds; ++i)
        puzzles.push_back(SudokuGenerator::generate(*run->mode, run->difficulty, kFirstSeed + i));
    for (auto _ : state)
        for (const auto& p : puzzles) {
            const SudokuRating r = SudokuGrader::rate(p);
            benchmark::DoNotOptimize(r.score);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSeeds);
}

#ifdef TOVRA_HAVE_QQWING
// The scales do not line up by name: our easy is matched with SIMPLE and our medium with EASY. The
// ratios for a difficulty depend on this pairing.
qqwing::SudokuBoard::Difficulty qqwingLevel(SudokuDifficulty d) {
    switch (d) {
    case SudokuDifficulty::easy: return qqwing::SudokuBoard::SIMPLE;
    case SudokuDifficulty::medium: return qqwing::SudokuBoard::EASY;
    case SudokuDifficulty::hard: return qqwing::SudokuBoard::INTERMEDIATE;
    case SudokuDifficulty::expert: return qqwing::SudokuBoard::EXPERT;
    }
    return qqwing::SudokuBoard::UNKNOWN;
}

// The way its command line does it: generate, grade, retry until the
// grade matches (what our generator does too: attempts until the rating
// matches). With `once`, a single minimal dig and grade per puzzle, whatever
// grade comes out: qqwing's bare cost of one puzzle.
void qqwingGenerate(benchmark::State& state, SudokuDifficulty d, bool once) {
    const auto wanted = qqwingLevel(d);
    double ms = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // qqwing draws from rand(), so seeding here makes each iteration repeat the same sequence
        // of boards. The 20 puzzles share that one sequence rather than having a seed each.
        std::srand(unsigned(kFirstSeed));
        for (int i = 0; i < kSeeds; ++i) {
            qqwing::SudokuBoard board;
            // qqwing grades a board from the solve steps it recorded, so history must be on before
            // solve() for getDifficulty() to have something to count.
            board.setRecordHistory(true);
            for (;;) {
                board.generatePuzzle();
                board.solve();
                if (once || board.getDifficulty() == wanted) break;
            }
            benchmark::DoNotOptimize(board.getPuzzle());
        }
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSeeds);
    state.counters["ms/puzzle"] = ms / double(state.iterations() * kSeeds);
}
#endif

}  // namespace

void registerGenerateBenchmarks() {
    for (auto& r : runs())
        benchmark::RegisterBenchmark(("generate/ours/" + r.name).c_str(), generateRun, &r)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    for (auto& r : literalRuns())
        benchmark::RegisterBenchmark(("generate/literal/" + r.name).c_str(), generateRun, &r)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
#ifdef TOVRA_HAVE_QQWING
    for (auto d : kSudokuDifficulties) {
        benchmark::RegisterBenchmark(("generate/qqwing/classic/" + sudokuName(d).toStdString()).c_str(), qqwingGenerate, d,
                                     false)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
    // The difficulty passed here has no effect, since `once` ends the loop after the first board.
    benchmark::RegisterBenchmark("generate/qqwing-one-dig/classic", qqwingGenerate, SudokuDifficulty::easy, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
#endif
    for (auto& r : runs())
        benchmark::RegisterBenchmark(("rate/" + r.name).c_str(), rateRun, &r)->Unit(benchmark::kMicrosecond);
}

// Keys must equal the registered names exactly, or the row is left out. Times per iteration can be
// divided directly because both sides make 20 puzzles per iteration.
void printGenerateRatios(const std::map<std::string, double>& times) {
#ifdef TOVRA_HAVE_QQWING
    std::printf("\ngenerate, ours / qqwing (classic, time per puzzle of that difficulty; both retry until the "
                "grade matches)  and ours / one qqwing minimal dig\n");
    const auto once = times.find("generate/qqwing-one-dig/classic");
    for (auto d : kSudokuDifficulties) {
        const std::string n = sudokuName(d).toStdString();
        const auto a = times.find("generate/ours/classic/" + n);
        const auto b = times.find("generate/qqwing/classic/" + n);
        // A benchmark that was not run has no entry, and a zero time cannot be a divisor; either
        // way the row is skipped.
        if (a == times.end() || b == times.end() || b->second <= 0) continue;
        std::printf("  %-8s %8.3f", n.c_str(), a->second / b->second);
        if (once != times.end() && once->second > 0) std::printf("   %8.3f", a->second / once->second);
        std::printf("\n");
    }
#endif
    bool header = false;
    for (const auto& [name, t] : times) {
        if (name.rfind("generate/literal/", 0) != 0) continue;
        // 17 is the length of "generate/literal/", so "generate/literal/killer/expert" is looked
        // up as "generate/ours/killer/expert". A literal time of 300 against 100 prints 3.00.
        const auto o = times.find("generate/ours/" + name.substr(17));
        if (o == times.end() || o->second <= 0) continue;
        if (!header) std::printf("\ngenerate, literal search / ours (the old path over the new)\n");
        header = true;
        std::printf("  %-28s %8.2f\n", name.substr(17).c_str(), t / o->second);
    }
}

}  // namespace sudoku_bench
