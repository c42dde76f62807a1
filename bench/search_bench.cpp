// One keystroke of global search: the match and rank of a query over the
// real index (80 entries) and over one padded to 10,000 entries, plus the
// rows the panel would list. Queries: a short Chinese word, two Latin terms,
// one that hits nothing and one that hits many.
#include <benchmark/benchmark.h>

#include "search/search_index.h"

namespace {

SearchIndex padded(int size) {
    const SearchIndex real = buildSearchIndex(false);
    SearchIndex out = real;
    out.reserve(size);
    for (int i = 0; out.size() < size; ++i) {
        SearchEntry e = real[i % real.size()];
        e.title += QString::number(i);
        e.lowerTitle = e.title.toLower();
        e.haystack = (e.title + u' ' + e.subtitle + u' ' + e.keywords).toLower();
        out.append(e);
    }
    return out;
}

const char* const kQueries[] = {"天气", "tian qi", "xyzzy", "游戏"};

void BM_Match(benchmark::State& state) {
    static const SearchIndex real = buildSearchIndex(false);
    static const SearchIndex big = padded(10'000);
    const SearchIndex& index = state.range(0) == 0 ? real : big;
    const QString q = QString::fromUtf8(kQueries[state.range(1)]);
    for (auto _ : state) benchmark::DoNotOptimize(matchSearch(index, q));
    state.SetLabel(QStringLiteral("%1 entries, \"%2\"").arg(index.size()).arg(q).toStdString());
}
BENCHMARK(BM_Match)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);

void BM_Rows(benchmark::State& state) {
    static const SearchIndex real = buildSearchIndex(false);
    const QStringList history = {QStringLiteral("数独"), QStringLiteral("天气预报"), QStringLiteral("steam")};
    for (auto _ : state) benchmark::DoNotOptimize(buildSearchRows(real, history, QStringLiteral("天气")));
}
BENCHMARK(BM_Rows)->Unit(benchmark::kMicrosecond);

void BM_BuildIndex(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(buildSearchIndex(false));
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
