// The planner kept as one row per task, at 100,000 tasks: a cold load in a
// fresh process, one task added on the UI thread, and one sync of 100,000
// against 100,000 with 1,000 changes on each side, as a pull does it off
// the UI thread (merge, read, write, and the rows that changed).
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "services/prefs.h"
#include "services/record_rows.h"
#include "state/record_merge.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"

#include "rows.h"
#include "../support/sync_pull.h"
#include "../support/ui_thread_watch.h"

namespace {

constexpr int kTodoRowsTasks = 100'000;
const QDateTime kTodoRowsNow(QDate(2026, 12, 15), QTime(10, 0));

TodoData todoRowsData(int n) {
    TodoData data = TodoStore::defaults();
    data.tasks.reserve(n);
    for (int i = 0; i < n; ++i) {
        TodoTask t;
        t.id = QStringLiteral("r-%1").arg(i);
        t.title = QStringLiteral("整理第 %1 份资料").arg(i);
        t.note = i % 3 ? QString() : QStringLiteral("记得带上笔记本");
        t.kind = TodoKind(i % 4);
        t.categoryId = data.categories[i % 4].id;
        t.createdAt = kTodoRowsNow.addSecs(-qint64(i) * 600);
        if (t.kind == TodoKind::task) t.dueAt = t.createdAt.addDays(3);
        if (t.kind == TodoKind::reminder) t.remindAt = t.createdAt.addDays(1);
        t.done = i % 3 == 0;
        if (t.done) t.doneAt = t.createdAt.addDays(1);
        data.tasks.append(t);
    }
    return data;
}

QString todoRowsDbPath() {
    static QTemporaryDir d;
    return d.path() + QStringLiteral("/tovra.db");
}

// The planner of 100,000 tasks in rows (the text of an earlier version is
// moved into rows by the first load).
TodoStore& todoRowsStore() {
    static bool ready = false;
    if (!ready) {
        Clock::setFixed(kTodoRowsNow);
        Prefs::resetForTests();
        QCoro::waitFor(Prefs::init(todoRowsDbPath()));
        TodoStore::instance().resetForTests();
        QCoro::waitFor(Prefs::setString(TodoStore::kPrefKey, TodoStore::documentOf(todoRowsData(kTodoRowsTasks), 1767225600000).toJsonString()));
        QCoro::waitFor(TodoStore::instance().ensureInit());
        QCoro::waitFor(TodoStore::instance().syncedDocument().flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        ready = true;
    }
    return TodoStore::instance();
}


void BM_RowsColdLoadFreshProcess(benchmark::State& state) {
    todoRowsStore();
    Prefs::resetForTests();  // closed, so the child opens what is on disk
    for (auto _ : state) {
        evictDatabase(todoRowsDbPath());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOVRA_TODO_ROWS_BENCH_COLD"), todoRowsDbPath());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForFinished(120000);
        if (child.exitCode() != 0) state.SkipWithError("the child did not load every task");
        // Wall time (the disk included) is the figure; the child's CPU time beside it.
        const QList<QByteArray> times = child.readAllStandardOutput().trimmed().split(' ');
        state.SetIterationTime(times.value(0).toDouble() / 1000.0);
        state.counters["childCpuMs"] = times.value(1).toDouble();
    }
    QCoro::waitFor(Prefs::init(todoRowsDbPath()));
}
BENCHMARK(BM_RowsColdLoadFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// UI-thread time of one createTask; the rows that changed are found on a
// worker and written by the preferences' writer, both waited for untimed.
void BM_RowsAddTaskUiThread(benchmark::State& state) {
    auto& store = todoRowsStore();
    for (auto _ : state) {
        TodoTaskInput in;
        in.title = QStringLiteral("新任务");
        const TodoTask t = store.createTask(in);
        state.PauseTiming();
        QCoro::waitFor(store.syncedDocument().flushWrites());
        store.deleteTask(t.id);
        QCoro::waitFor(store.syncedDocument().flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RowsAddTaskUiThread)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);

const QList<RecordRows::Member> kTodoRowsMembers = {{QStringLiteral("tasks"), RecordRows::Kind::list},
                                                    {QStringLiteral("lists"), RecordRows::Kind::list},
                                                    {QStringLiteral("categories"), RecordRows::Kind::list},
                                                    {QStringLiteral("reviews"), RecordRows::Kind::map},
                                                    {QStringLiteral("moods"), RecordRows::Kind::list}};

// The state as a start reads it from its rows.
TodoData todoRowsAsLoaded(const TodoData& data) {
    RecordRows::Stored rows;
    RecordRows::apply(rows, RecordRows::diff(rows, RecordRows::split(TodoStore::documentOf(data, 3), kTodoRowsMembers)));
    return *SyncedDocument<TodoData>::readItems(TodoStore::documentFormat(), nullptr, &rows)->state;
}

// As a pull runs it on a worker: the reply's text read (TodoStore's
// fetchText) and merged three-way with the local state by SyncedDocument's
// own merge, to the merged state and the base text to keep; the save that
// follows (its rows found against the stored ones) is timed on its own.
// The local state is as a start read it from its rows.
struct TodoRowsSync {
    TodoData base = todoRowsData(kTodoRowsTasks);
    TodoData local = base, remote = base;
    SyncedDocumentCore::MergePlan plan;
    SyncedDocument<TodoData>::Format format = TodoStore::documentFormat();

    TodoRowsSync() {
        for (int i = 0; i < 400; ++i) {
            local.tasks[i * 2].title += QStringLiteral("（本机）");
            remote.tasks[i * 2 + 1].title += QStringLiteral("（另一台）");
        }
        for (int i = 0; i < 300; ++i) {
            TodoTask a = base.tasks[0], b = base.tasks[0];
            a.id = QStringLiteral("local-%1").arg(i);
            b.id = QStringLiteral("remote-%1").arg(i);
            local.tasks.append(a);
            remote.tasks.append(b);
        }
        local.tasks.remove(50000, 300);
        remote.tasks.remove(60000, 300);
        plan.mode = SyncedDocumentCore::MergeMode::threeWay;
        plan.baseText = TodoStore::documentOf(base, 1).toJsonString();
        plan.remoteAt = 2;
        plan.replyText = "{\"todo\":" + TodoStore::documentOf(remote, 2).toJson() + ",\"at\":2}";
        plan.remoteField = QStringLiteral("todo");
        local = todoRowsAsLoaded(local);
    }

    // What the pull does while the reply is on its way.
    MergeReadAhead readAhead() const { return readMergeAhead<TodoData>(format, local, 3, plan); }

    std::pair<SyncedMergeResult, std::optional<TodoData>> pull(const MergeReadAhead& ahead = {}) const {
        bool emptied = false;
        std::shared_ptr<const RecordMerge::BulkReply> read;
        const QJsonObject remoteDoc = RecordMerge::replySkeleton(plan.replyText, plan.remoteField, format.bulk.member, &emptied, &read)->toObject()
                                          .value(plan.remoteField).toObject();
        SyncedDocumentCore::MergePlan p = plan;
        p.remoteEmptied = emptied;
        p.replyRead = read;
        ahead.into(p);
        return SyncedDocument<TodoData>::mergeWith(format, local, {}, 3, remoteDoc, p);
    }
};


// The whole pull as the app runs it, from the reply's arrival until what it
// wrote has landed (bench/support/sync_pull.h); the figure is the CPU time
// of the whole process.
void BM_RowsSyncMerge100kBothSides(benchmark::State& state) {
    todoRowsStore();
    const TodoRowsSync sync;
    runSyncPulls<TodoData>(state, QStringLiteral("bench_pull_todo"), sync.plan.remoteField, sync.format, kTodoRowsMembers,
                           TodoStore::documentOf(sync.local, 3), sync.plan.baseText, sync.plan.replyText,
                           [](const TodoData& d) { return double(d.tasks.size()); });
}
BENCHMARK(BM_RowsSyncMerge100kBothSides)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The same pull with the base kept from an earlier pull of the session.
void BM_RowsSyncMerge100kBothSidesBaseKept(benchmark::State& state) {
    todoRowsStore();
    const TodoRowsSync sync;
    runSyncPulls<TodoData>(state, QStringLiteral("bench_pull_todo"), sync.plan.remoteField, sync.format, kTodoRowsMembers,
                           TodoStore::documentOf(sync.local, 3), sync.plan.baseText, sync.plan.replyText,
                           [](const TodoData& d) { return double(d.tasks.size()); }, true);
}
BENCHMARK(BM_RowsSyncMerge100kBothSidesBaseKept)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// Its merge alone, on this thread: the reply read and merged with the local
// state, after what the pull does while the reply is on its way (untimed:
// BM_RowsSyncMergeReadAhead).
void BM_RowsSyncMergeOnWorker(benchmark::State& state) {
    const TodoRowsSync sync;
    const auto ahead = sync.readAhead();
    qsizetype tasks = 0;
    for (auto _ : state) {
        auto result = sync.pull(ahead);
        tasks = result.second ? result.second->tasks.size() : -1;
        benchmark::DoNotOptimize(result.first.remoteText.size());
    }
    state.counters["tasks"] = double(tasks);
}
BENCHMARK(BM_RowsSyncMergeOnWorker)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The same with the planner's own work on this thread alone (no runs side by side).
void BM_RowsSyncMergeOnWorkerOneRun(benchmark::State& state) {
    TodoStore::setRunsForTests(std::nullopt, 1);
    BM_RowsSyncMergeOnWorker(state);
    TodoStore::setRunsForTests(std::nullopt, std::nullopt);
}
BENCHMARK(BM_RowsSyncMergeOnWorkerOneRun)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The same with nothing done before the reply: the merge writes every task
// and reads the base's text.
void BM_RowsSyncMergeOnWorkerUnwritten(benchmark::State& state) {
    const TodoRowsSync sync;
    for (auto _ : state) benchmark::DoNotOptimize(sync.pull().first.remoteText.size());
}
BENCHMARK(BM_RowsSyncMergeOnWorkerUnwritten)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// What the pull does on workers while the reply is on its way.
void BM_RowsSyncMergeReadAhead(benchmark::State& state) {
    const TodoRowsSync sync;
    for (auto _ : state) benchmark::DoNotOptimize(sync.readAhead());
}
BENCHMARK(BM_RowsSyncMergeReadAhead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RowsSyncMergeRowsOfSave(benchmark::State& state) {
    const TodoRowsSync sync;
    RecordRows::Stored localRows;
    RecordRows::apply(localRows, RecordRows::diff(localRows, RecordRows::split(TodoStore::documentOf(sync.local, 3), kTodoRowsMembers)));
    const TodoData merged = *sync.pull().second;
    qsizetype changedRows = 0;
    for (auto _ : state) {
        const RecordRows::Change change = RecordRows::diff(localRows, RecordRows::split(TodoStore::documentOf(merged, 4), kTodoRowsMembers));
        changedRows = change.put.size() + change.drop.size();
    }
    state.counters["changedRows"] = double(changedRows);
}
BENCHMARK(BM_RowsSyncMergeRowsOfSave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The same when the save knows which tasks the merge did not take as they were.
void BM_RowsSyncMergeRowsOfSaveTold(benchmark::State& state) {
    const TodoRowsSync sync;
    RecordRows::Stored localRows;
    RecordRows::apply(localRows, RecordRows::diff(localRows, RecordRows::split(TodoStore::documentOf(sync.local, 3), kTodoRowsMembers)));
    const auto pulled = sync.pull();
    const TodoData merged = *pulled.second;
    const RecordRows::Known known{.member = QStringLiteral("tasks"), .differ = pulled.first.bulkDiffer.get(), .stored = &localRows};
    qsizetype changedRows = 0;
    for (auto _ : state) {
        const RecordRows::Change change =
            RecordRows::diff(localRows, RecordRows::split(TodoStore::documentOf(merged, 4), kTodoRowsMembers, &known));
        changedRows = change.put.size() + change.drop.size();
    }
    state.counters["changedRows"] = double(changedRows);
}
BENCHMARK(BM_RowsSyncMergeRowsOfSaveTold)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int todoRowsBenchChild() {
    const QString cold = qEnvironmentVariable("TOVRA_TODO_ROWS_BENCH_COLD");
    if (cold.isEmpty()) return -1;
    Clock::setFixed(kTodoRowsNow);
    const double cpuStart = processCpuMs();
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(Prefs::init(cold));
    QCoro::waitFor(TodoStore::instance().ensureInit());
    const auto n = TodoStore::instance().tasks().size();
    std::printf("%.3f %.3f\n", double(t.nsecsElapsed()) / 1e6, processCpuMs() - cpuStart);
    Prefs::resetForTests();
    return n >= kTodoRowsTasks ? 0 : 1;
}
