// The ledger store over 100,000 entries (two years of heavy bookkeeping
// ×20): month summaries, daily totals, and loading and saving the document.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "ledger/ledger_store.h"
#include "state/record_merge.h"
#include "services/prefs.h"
#include "services/record_rows.h"
#include "support/sync_pull.h"
#include "support/ui_thread_watch.h"
#include "toolkit/clock.h"
#include "toolkit/parallel_runs.h"

namespace {

constexpr int kEntries = 100'000;
const QString kMonth = QStringLiteral("2026-06");

// A deterministic spread over 24 months, 15 categories and both kinds.
LedgerData makeData() {
    LedgerData data{{}, LedgerStore::defaultCategories(), {}};
    const QDateTime start(QDate(2025, 7, 1), QTime(0, 0));
    const qint64 span = start.secsTo(QDateTime(QDate(2027, 7, 1), QTime(0, 0)));
    quint64 seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    data.entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const auto& cat = data.categories[int(next() % 15)];
        const QDateTime when = start.addSecs(qint64(next() % quint64(span)));
        data.entries.append(LedgerEntry(QStringLiteral("exp-%1-%2").arg(1767225600000000 + i).arg(i), cat.kind, qint64(next() % 50000) + 1,
                                        cat.id, QStringLiteral("午饭和咖啡"), when, when, LedgerSource::manual));
    }
    std::stable_sort(data.entries.begin(), data.entries.end(),
                     [](const LedgerEntry& a, const LedgerEntry& b) { return a.occurredMs() > b.occurredMs(); });
    LedgerPlan plan;
    plan.monthKey = kMonth;
    plan.budget = 500000;
    plan.categoryBudgets = {{QStringLiteral("food"), 100000}};
    data.plans.insert(kMonth, plan);
    return data;
}

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}

// The store, loaded with the big ledger from the preferences.
LedgerStore& bigStore() {
    static bool ready = false;
    if (!ready) {
        QCoro::waitFor(Prefs::init(dir().path() + QStringLiteral("/tovra.db")));
        const QString text = LedgerStore::documentOf(makeData(), 1767225600000).toJsonString();
        QCoro::waitFor(Prefs::setString(LedgerStore::kPrefKey, text));
        QCoro::waitFor(LedgerStore::instance().ensureInit());
        ready = true;
    }
    return LedgerStore::instance();
}

void BM_SummaryForUncached(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) {
        store.syncedDocument().onStateReplaced();  // empties the summary cache
        benchmark::DoNotOptimize(store.summaryFor(kMonth).expense);
    }
}
BENCHMARK(BM_SummaryForUncached)->Unit(benchmark::kMillisecond);

void BM_SummaryForCached(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.summaryFor(kMonth).expense);
}
BENCHMARK(BM_SummaryForCached)->Unit(benchmark::kMicrosecond);

void BM_DailyTotals(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.dailyTotals(kMonth).size());
}
BENCHMARK(BM_DailyTotals)->Unit(benchmark::kMillisecond);

// Reading the stored text, parsing and repairing it, sorting the entries.
void BM_Load(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) {
        store.syncedDocument().load();
        benchmark::DoNotOptimize(store.entries().size());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// UI-thread time of one addEntry: the rows that changed are found on a
// worker from a snapshot and written by the preferences' writer thread; both
// are waited for outside the timing.
void BM_AddEntryUiThread(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) {
        const auto e = store.addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, QDateTime(QDate(2026, 6, 3), QTime(12, 0)));
        state.PauseTiming();
        QCoro::waitFor(store.syncedDocument().flushWrites());
        store.removeEntry(e.id());
        QCoro::waitFor(store.syncedDocument().flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddEntryUiThread)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);

// The whole work of one addEntry until its row is on disk.
void BM_AddEntryUntilOnDisk(benchmark::State& state) {
    auto& store = bigStore();
    for (auto _ : state) {
        const auto e = store.addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, QDateTime(QDate(2026, 6, 3), QTime(12, 0)));
        QCoro::waitFor(store.syncedDocument().flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        state.PauseTiming();
        store.removeEntry(e.id());
        QCoro::waitFor(store.syncedDocument().flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddEntryUntilOnDisk)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);



// Cold start: a fresh process opens the database and loads the 100k ledger.
void BM_ColdLoadFreshProcess(benchmark::State& state) {
    bigStore();
    QCoro::waitFor(LedgerStore::instance().syncedDocument().flushWrites());
    QCoro::waitFor(Prefs::flushWrites());
    QCoro::waitFor(Prefs::checkpoint());
    // The children load a copy: this process keeps its own database open, and
    // evicting a file closes descriptors on it, which drops this process's
    // locks; a child opening the same file would then reset the shared WAL
    // index under this process's connection.
    static QTemporaryDir coldDir;
    const QString cold = coldDir.path() + QStringLiteral("/tovra.db");
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(cold + QLatin1String(suffix));
    if (!QFile::copy(dir().path() + QStringLiteral("/tovra.db"), cold)) {
        state.SkipWithError("the database could not be copied");
        return;
    }
    for (auto _ : state) {
        evictDatabase(cold);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOVRA_LEDGER_BENCH_COLD"), cold);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForFinished(120000);
        // Wall time (the disk included) is the figure; the child's CPU time beside it.
        const QList<QByteArray> times = child.readAllStandardOutput().trimmed().split(' ');
        state.SetIterationTime(times.value(0).toDouble() / 1000.0);
        state.counters["childCpuMs"] = times.value(1).toDouble();
    }
}
BENCHMARK(BM_ColdLoadFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The parts of a save and a load without the preferences file.
void BM_DocumentToJson(benchmark::State& state) {
    const LedgerData data = makeData();
    for (auto _ : state) benchmark::DoNotOptimize(LedgerStore::documentOf(data, 1).toJson().size());
}
BENCHMARK(BM_DocumentToJson)->Unit(benchmark::kMillisecond);

void BM_DocumentFromJson(benchmark::State& state) {
    const QByteArray text = LedgerStore::documentOf(makeData(), 1).toJson();
    state.counters["bytes"] = double(text.size());
    for (auto _ : state) {
        const auto data = LedgerStore::readDocument(QJsonDocument::fromJson(text).object());
        benchmark::DoNotOptimize(data->entries.size());
    }
}
BENCHMARK(BM_DocumentFromJson)->Unit(benchmark::kMillisecond);

// One sync of 100,000 entries against an account copy of 100,000, each side
// with 1,000 changes of its own since the base (400 edits, 300 additions and
// 300 deletions, on different records), as a pull runs it on a worker: the
// reply's text read (LedgerStore's fetchText), merged three-way with the
// local state by SyncedDocument's own merge, to the merged state and the
// account's copy as the base text to keep.

const QList<RecordRows::Member> kLedgerBenchMembers = {{QStringLiteral("entries"), RecordRows::Kind::list},
                                                      {QStringLiteral("categories"), RecordRows::Kind::list},
                                                      {QStringLiteral("plans"), RecordRows::Kind::map}};

// The state as a start reads it from its rows.
LedgerData asLoadedFromRows(const LedgerData& data) {
    RecordRows::Stored rows;
    RecordRows::apply(rows, RecordRows::diff(rows, RecordRows::split(LedgerStore::documentOf(data, 3), kLedgerBenchMembers)));
    return *SyncedDocument<LedgerData>::readItems(LedgerStore::documentFormat(), nullptr, &rows)->state;
}

struct LedgerBenchSync {
    LedgerData base = makeData();
    LedgerData local = base, remote = base;
    QByteArray reply;
    SyncedDocumentCore::MergePlan plan;
    SyncedDocument<LedgerData>::Format format = LedgerStore::documentFormat();

    // The local state as a start reads it from its rows: values that have
    // written nothing yet (values made here share what `base` wrote).
    LedgerBenchSync() {
        for (int i = 0; i < 1000; ++i) {
            if (i < 400) {
                local.entries[i * 2] = local.entries[i * 2].copyWith({.amountCents = 7});
                remote.entries[i * 2 + 1] = remote.entries[i * 2 + 1].copyWith({.amountCents = 9});
            } else if (i < 700) {
                const QDateTime when(QDate(2026, 6, 1), QTime(9, 0));
                local.entries.append(LedgerEntry(QStringLiteral("local-%1").arg(i), LedgerKind::expense, 100, QStringLiteral("food"), {}, when,
                                                 when, LedgerSource::manual));
                remote.entries.append(LedgerEntry(QStringLiteral("remote-%1").arg(i), LedgerKind::expense, 100, QStringLiteral("food"), {},
                                                  when, when, LedgerSource::manual));
            }
        }
        local.entries.remove(50000, 300);
        remote.entries.remove(60000, 300);
        reply = "{\"ledger\":" + LedgerStore::documentOf(remote, 2).toJson() + ",\"at\":2}";
        plan.mode = SyncedDocumentCore::MergeMode::threeWay;
        // The base as a pull keeps it: the account's copy as this version writes it.
        plan.baseText = LedgerStore::documentOf(base, 1).toJsonString();
        plan.remoteAt = 2;
        plan.replyText = reply;
        plan.remoteField = QStringLiteral("ledger");
        local = asLoadedFromRows(local);
    }

    // What the pull does while the reply is on its way.
    MergeReadAhead readAhead() const { return readMergeAhead<LedgerData>(format, local, 3, plan); }

    std::pair<SyncedMergeResult, std::optional<LedgerData>> pull(const MergeReadAhead& ahead = {}) const {
        bool emptied = false;
        std::shared_ptr<const RecordMerge::BulkReply> read;
        const QJsonObject remoteDoc = RecordMerge::replySkeleton(reply, plan.remoteField, format.bulk.member, &emptied, &read)->toObject()
                                          .value(plan.remoteField).toObject();
        SyncedDocumentCore::MergePlan p = plan;
        p.remoteEmptied = emptied;
        p.replyRead = read;
        ahead.into(p);
        return SyncedDocument<LedgerData>::mergeWith(format, local, {}, 3, remoteDoc, p);
    }
};

// The whole pull as the app runs it, from the reply's arrival until what it
// wrote has landed (bench/support/sync_pull.h); the figure is the CPU time
// of the whole process.
void BM_SyncMerge100kBothSides(benchmark::State& state) {
    bigStore();  // the preferences
    const LedgerBenchSync sync;
    runSyncPulls<LedgerData>(state, QStringLiteral("bench_pull_ledger"), sync.plan.remoteField, sync.format, kLedgerBenchMembers,
                             LedgerStore::documentOf(sync.local, 3), sync.plan.baseText, sync.reply,
                             [](const LedgerData& d) { return double(d.entries.size()); });
}
BENCHMARK(BM_SyncMerge100kBothSides)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The same pull with the base kept from an earlier pull of the session.
void BM_SyncMerge100kBothSidesBaseKept(benchmark::State& state) {
    bigStore();
    const LedgerBenchSync sync;
    runSyncPulls<LedgerData>(state, QStringLiteral("bench_pull_ledger"), sync.plan.remoteField, sync.format, kLedgerBenchMembers,
                             LedgerStore::documentOf(sync.local, 3), sync.plan.baseText, sync.reply,
                             [](const LedgerData& d) { return double(d.entries.size()); }, true);
}
BENCHMARK(BM_SyncMerge100kBothSidesBaseKept)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// Its merge alone, on this thread: the reply read and merged with the local
// state (as loaded from its rows), after what the pull does while the reply
// is on its way (untimed: BM_SyncMergeReadAhead).
void BM_SyncMergeOnWorker(benchmark::State& state) {
    const LedgerBenchSync sync;
    const auto ahead = sync.readAhead();
    qsizetype merged = 0, conflicts = 0;
    for (auto _ : state) {
        auto result = sync.pull(ahead);
        merged = result.second ? result.second->entries.size() : -1;
        conflicts = result.first.conflicts.size();
        benchmark::DoNotOptimize(result.first.remoteText.size());
    }
    state.counters["entries"] = double(merged);
    state.counters["conflicts"] = double(conflicts);
}
BENCHMARK(BM_SyncMergeOnWorker)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The same with nothing done before the reply: the merge writes each entry
// and reads the base's text.
void BM_SyncMergeOnWorkerUnwritten(benchmark::State& state) {
    const LedgerBenchSync sync;
    for (auto _ : state) benchmark::DoNotOptimize(sync.pull().first.remoteText.size());
}
BENCHMARK(BM_SyncMergeOnWorkerUnwritten)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// What the pull does on workers while the reply is on its way.
void BM_SyncMergeReadAhead(benchmark::State& state) {
    const LedgerBenchSync sync;
    for (auto _ : state) benchmark::DoNotOptimize(sync.readAhead());
}
BENCHMARK(BM_SyncMergeReadAhead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// What the merged state's save does next on a worker: its document made
// and the rows that changed found against the stored ones.
void BM_SyncMergeRowsOfSave(benchmark::State& state) {
    const LedgerBenchSync sync;
    const QList<RecordRows::Member>& members = kLedgerBenchMembers;
    RecordRows::Stored localRows;
    RecordRows::apply(localRows, RecordRows::diff(localRows, RecordRows::split(LedgerStore::documentOf(sync.local, 3), members)));
    const LedgerData merged = *sync.pull().second;
    qsizetype changedRows = 0;
    for (auto _ : state) {
        const RecordRows::Change change = RecordRows::diff(localRows, RecordRows::split(LedgerStore::documentOf(merged, 4), members));
        changedRows = change.put.size() + change.drop.size();
    }
    state.counters["changedRows"] = double(changedRows);
}
BENCHMARK(BM_SyncMergeRowsOfSave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The same when the save knows which entries the merge did not take as
// they were (the rows made from the snapshot it merged), as a pull's save does.
void BM_SyncMergeRowsOfSaveTold(benchmark::State& state) {
    const LedgerBenchSync sync;
    const QList<RecordRows::Member>& members = kLedgerBenchMembers;
    RecordRows::Stored localRows;
    RecordRows::apply(localRows, RecordRows::diff(localRows, RecordRows::split(LedgerStore::documentOf(sync.local, 3), members)));
    const auto pulled = sync.pull();
    const LedgerData merged = *pulled.second;
    const RecordRows::Known known{.member = QStringLiteral("entries"), .differ = pulled.first.bulkDiffer.get(), .stored = &localRows};
    qsizetype changedRows = 0;
    for (auto _ : state) {
        const RecordRows::Change change = RecordRows::diff(localRows, RecordRows::split(LedgerStore::documentOf(merged, 4), members, &known));
        changedRows = change.put.size() + change.drop.size();
    }
    state.counters["changedRows"] = double(changedRows);
}
BENCHMARK(BM_SyncMergeRowsOfSaveTold)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);


// ---- a cold load with the database out of the page cache

// A fresh process opens the closed database, dropped from the page cache,
// and loads the 100,000 entries; time until the store is loaded.
void BM_ColdLoadEvictedFreshProcess(benchmark::State& state) {
    runColdLoads(state, "TOVRA_LEDGER_BENCH_PREPARE", "TOVRA_LEDGER_BENCH_EVICTED");
}
BENCHMARK(BM_ColdLoadEvictedFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

int ledgerEvictedChild() {
    if (const QString path = qEnvironmentVariable("TOVRA_LEDGER_BENCH_PREPARE"); !path.isEmpty()) {
        QCoro::waitFor(Prefs::init(path));
        QCoro::waitFor(Prefs::setString(LedgerStore::kPrefKey, LedgerStore::documentOf(makeData(), 1767225600000).toJsonString()));
        QCoro::waitFor(LedgerStore::instance().ensureInit());
        // The first load moves the text into rows.
        QCoro::waitFor(LedgerStore::instance().syncedDocument().flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        QCoro::waitFor(Prefs::checkpoint());
        Prefs::resetForTests();
        return 0;
    }
    const QString path = qEnvironmentVariable("TOVRA_LEDGER_BENCH_EVICTED");
    if (path.isEmpty()) return -1;
    QElapsedTimer t;
    t.start();
    UiThreadWatch watch;
    watch.start();
    QCoro::waitFor(Prefs::init(path));
    watch.mark();
    LedgerStore& store = LedgerStore::instance();
    auto init = store.ensureInit();
    watch.mark();
    watch.spinUntil([&] { return store.loaded(); });
    const double loadedMs = double(t.nsecsElapsed()) / 1e6;
    // A turn more: what the load's notification set off.
    QCoreApplication::processEvents();
    watch.stop();
    std::printf("%.3f %.3f %.3f\n", loadedMs, watch.worstCpuMs(), watch.worstWallMs());
    const bool all = store.entries().size() >= kEntries;
    Prefs::resetForTests();
    return all ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    // As the app starts.
    Clock::keepStartZone();
    QCoreApplication app(argc, argv);
    if (const int child = ledgerEvictedChild(); child >= 0) return child;
    if (const QString cold = qEnvironmentVariable("TOVRA_LEDGER_BENCH_COLD"); !cold.isEmpty()) {
        const double cpuStart = processCpuMs();
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(Prefs::init(cold));
        QCoro::waitFor(LedgerStore::instance().ensureInit());
        const auto n = LedgerStore::instance().entries().size();
        std::printf("%.3f %.3f\n", double(t.nsecsElapsed()) / 1e6, processCpuMs() - cpuStart);
        Prefs::resetForTests();
        return n >= kEntries ? 0 : 1;
    }
    // TOVRA_MERGE_WORKERS=1: the merge's runs on one thread, for the figure beside the default.
    if (const int workers = qEnvironmentVariableIntValue("TOVRA_MERGE_WORKERS"); workers > 0) ParallelRuns::setWorkersForTests(workers);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Prefs::resetForTests();
    return 0;
}
