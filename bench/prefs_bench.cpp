// The preferences store: what one write of a 10 MB document costs the UI
// thread while five other documents are stored (the write itself runs on the
// writer thread), and the start-up load of such a store in a fresh process.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "services/prefs.h"

namespace {

const char* kColdEnv = "TOVRA_PREFS_BENCH_COLD";

QString document(int bytes, QChar fill) {
    // JSON-like text with Chinese in it, as the stores write.
    const QString unit = QStringLiteral(R"({"id":"n-1767225600000000-1","note":"午饭和咖啡%1"},)").arg(fill);
    QString out;
    out.reserve(bytes);
    while (out.size() * 2 < bytes) out += unit;
    return out;
}

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}
QString dbPath() { return dir().path() + QStringLiteral("/tovra.db"); }

void ensureStore() {
    static bool ready = false;
    if (ready) return;
    QCoro::waitFor(Prefs::init(dbPath()));
    for (int i = 0; i < 5; ++i) QCoro::waitFor(Prefs::setString(QStringLiteral("tovra_doc_%1").arg(i), document(2 << 20, QChar(u'a' + i))));
    QCoro::waitFor(Prefs::setString(QStringLiteral("tovra_big_v1"), document(10 << 20, QChar(u'z'))));
    Prefs::close();  // on disk for the cold start
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(dbPath()));
    ready = true;
}

// UI-thread time of one 10 MB write: the call returns once the in-memory
// copy holds it; the disk write is waited for outside the timing.
void BM_WriteTenMegabytesUiThread(benchmark::State& state) {
    ensureStore();
    const QString a = document(10 << 20, QChar(u'x'));
    const QString b = document(10 << 20, QChar(u'y'));
    int n = 0;
    for (auto _ : state) {
        auto pending = Prefs::setString(QStringLiteral("tovra_big_v1"), (n++ % 2) ? a : b);
        state.PauseTiming();
        QCoro::waitFor(std::move(pending));
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(a.size() * 2);
}
BENCHMARK(BM_WriteTenMegabytesUiThread)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7)->ReportAggregatesOnly(true);

// The same write waited for until it is on disk (on the writer thread).
void BM_WriteTenMegabytesToDisk(benchmark::State& state) {
    ensureStore();
    const QString a = document(10 << 20, QChar(u'x'));
    for (auto _ : state) QCoro::waitFor(Prefs::setString(QStringLiteral("tovra_big_v1"), a));
}
BENCHMARK(BM_WriteTenMegabytesToDisk)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

// Start-up: a fresh process opens the store (20 MB in six documents).
void BM_ColdLoadFreshProcess(benchmark::State& state) {
    ensureStore();
    QCoro::waitFor(Prefs::flushWrites());
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kColdEnv), dbPath());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForFinished(60000);
        const double ms = child.readAllStandardOutput().trimmed().toDouble();
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_ColdLoadFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (const QString cold = qEnvironmentVariable(kColdEnv); !cold.isEmpty()) {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(Prefs::init(cold));
        const qint64 size = Prefs::getString(QStringLiteral("tovra_big_v1")).value_or(QString()).size();
        std::printf("%.3f\n", double(t.nsecsElapsed()) / 1e6);
        Prefs::resetForTests();
        return size > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Prefs::resetForTests();
    return 0;
}
