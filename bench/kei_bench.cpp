// The relationship test's scoring runs on the UI thread between the last
// answer and the report: one analysis, with its 600 simulated draws, must
// stay far below a frame.
#include <QFile>
#include <benchmark/benchmark.h>

#include "kei/kei_scoring.h"

namespace {

// Parsed on the first call and kept for the whole process, so the benchmarks that use it share one
// bank; if the file can't be opened, the throw leaves the static unset and the next call tries
// again.
const KeiBank& shippedBank() {
    static const KeiBank bank = [] {
        QFile f(QString::fromLatin1(KeiBank::kAssetPath));
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("kei.json missing from the resources");
        return KeiBank::parse(QString::fromUtf8(f.readAll()));
    }();
    return bank;
}

QList<int> answers() {
    QList<int> out;
    KeiRng rng(2024);
    // Shifts the draw to be centred on zero: 0 becomes -3, 3 becomes 0, 6 becomes 3. The fixed
    // seed repeats the same answers in each run.
    for (int i = 0; i < 40; ++i) out.append(int(rng.nextBelow(7)) - 3);
    return out;
}

void BM_KeiAnalyze(benchmark::State& state) {
    const KeiBank& bank = shippedBank();
    const QList<int> a = answers();
    // One time per answer, so the 40 must change together with the loop in answers().
    const QList<int> times(40, 2400);
    for (auto _ : state) benchmark::DoNotOptimize(KeiScoring::analyze(a, bank, times));
}
BENCHMARK(BM_KeiAnalyze)->Unit(benchmark::kMicrosecond);

void BM_KeiMonteCarlo600(benchmark::State& state) {
    const KeiBank& bank = shippedBank();
    // Estimated before the loop, so the timing covers the simulation alone.
    const QList<KeiDimensionScore> dims = KeiScoring::_estimates(answers(), bank);
    KeiRng rng(7);
    for (auto _ : state) benchmark::DoNotOptimize(KeiScoring::_monteCarlo(dims, bank, rng));
}
BENCHMARK(BM_KeiMonteCarlo600)->Unit(benchmark::kMicrosecond);

void BM_KeiBankParse(benchmark::State& state) {
    QFile f(QString::fromLatin1(KeiBank::kAssetPath));
    f.open(QIODevice::ReadOnly);
    // Read and decoded up front, which keeps file access out of the parse time.
    const QString text = QString::fromUtf8(f.readAll());
    for (auto _ : state) benchmark::DoNotOptimize(KeiBank::parse(text));
}
BENCHMARK(BM_KeiBankParse)->Unit(benchmark::kMicrosecond);

}  // namespace

// The generated main creates no Qt application object, so code timed here has to work without one.
BENCHMARK_MAIN();
