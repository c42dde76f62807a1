// A whole account sync of a large store through the local back end, as the
// app runs it: the ledger at 100,000 entries and the planner at 20,000 tasks,
// each with 1,000 changes made here and 1,000 made on another device since
// the last agreed copy. The figure is the longest stretch the UI thread goes
// without turning its loop, from the sync's start until the merged document
// is written and pushed back; the whole time beside it.
//
// The back end runs in a thread of its own, so its request handling is not
// charged to the app's UI thread.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

#include "dev_server.h"
#include "ledger/ledger_store.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "state/synced_document.h"
#include "support/ui_thread_watch.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"

namespace {

const QDateTime kSyncNow(QDate(2026, 12, 15), QTime(10, 0));

// The back end on a thread with its own event loop.
class BackEndThread : public QThread {
public:
    explicit BackEndThread(QString dir) : m_dir(std::move(dir)) {}
    QString baseUrl() {
        m_ready.acquire();
        return m_base;
    }

protected:
    void run() override {
        DevServer server(DevServerOptions{.dataDir = m_dir, .passwordIterations = 1000});
        if (!server.start(0)) qFatal("sync_bench: %s", qPrintable(server.errorString()));
        m_base = server.baseUrl();
        m_ready.release();
        exec();
    }

private:
    QString m_dir;
    QString m_base;
    QSemaphore m_ready;
};

struct SyncBenchSession {
    QTemporaryDir dir;
    std::unique_ptr<BackEndThread> backEnd;

    SyncBenchSession() {
        Clock::setFixed(kSyncNow);
        QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.db")));
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        backEnd = std::make_unique<BackEndThread>(dir.path() + QStringLiteral("/server"));
        backEnd->start();
        Api::setBaseUrl(backEnd->baseUrl());
        const QJsonObject reply = QCoro::waitFor(Api::registerAccount(
            {.name = QStringLiteral("同步压测"), .password = QStringLiteral("bench-pass-1"), .phone = QStringLiteral("13600000001")}));
        QCoro::waitFor(AppState::instance().applyQrLogin(reply.value(QStringLiteral("token")).toString(),
                                                         QJsonObject{{"name", QStringLiteral("同步压测")}, {"profileDone", true}}));
        if (!AppState::instance().signedIn()) qFatal("sync_bench: not signed in");
        SyncedDocumentCore::setSyncInTests(true);
        // The merged document goes back up soon after the merge.
        SyncedDocumentCore::setPushDelayForTests(std::chrono::milliseconds(50));
    }
    ~SyncBenchSession() {
        backEnd->quit();
        backEnd->wait();
    }
};

SyncBenchSession& syncSession() {
    static SyncBenchSession s;
    return s;
}

// Nothing on its way: no pull, no push pending or unanswered, every write queued.
bool syncSettled(const SyncedDocumentCore& doc) {
    return !doc.pulling() && !doc.pushPending() && !doc.hasUnpushedChanges() && SyncedDocumentCore::allWritesDone();
}

// Turns the loop until done() holds; a sync that never ends stops the run.
template <typename Done>
void spinOrStop(Done done, const char* what) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 300'000) qFatal("sync_bench: %s did not end", what);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}


// What a device leaves behind that edited offline since its last sync: its
// document, the copy it last agreed on with the account, and its unpushed
// changes by record key.
struct OfflineDevice {
    QString document;
    QString base;
    QStringList changed;
    QStringList deleted;
};

// Stores that state and reads it back as a new run of the app would,
// without syncing.
template <typename Store>
void startWith(Store& store, const OfflineDevice& device, qint64 baseAt) {
    SyncedDocumentCore& doc = store.syncedDocument();
    OrderedJson changes = OrderedJson::array();
    for (const QString& key : device.changed) changes.append(OrderedJson::array({key, Clock::nowMs(), false}));
    for (const QString& key : device.deleted) changes.append(OrderedJson::array({key, Clock::nowMs(), true}));
    const OrderedJson sync = OrderedJson::object({{QStringLiteral("remoteAt"), baseAt},
                                                  {QStringLiteral("unpushed"), true},
                                                  {QStringLiteral("changes"), std::move(changes)}});
    SyncedDocumentCore::setSyncInTests(false);
    store.resetForTests();
    QCoro::waitFor(Prefs::setString(doc.config().prefKey, device.document));
    QCoro::waitFor(Prefs::setString(doc.baseKey(), device.base));
    QCoro::waitFor(Prefs::setString(doc.accountKey(), SyncedDocumentCore::accountIdentity()));
    QCoro::waitFor(Prefs::setString(doc.syncKey(), sync.toJsonString()));
    QCoro::waitFor(store.ensureInit());
    // The text just stored becomes rows with the load's first write, as it
    // did long ago on a real device.
    spinOrStop([] { return SyncedDocumentCore::allWritesDone(); }, "the load's writes");
    QCoro::waitFor(Prefs::flushWrites());
    SyncedDocumentCore::setSyncInTests(true);
}

// Times one sync: the longest UI stretch is the iteration's time.
void timeOneSync(benchmark::State& state, SyncedDocumentCore& doc, const std::function<QCoro::Task<>()>& sync,
                 double& worstWall, double& wholeMs) {
    const int pulls = doc.pullsHandled();
    UiThreadWatch watch;
    QElapsedTimer whole;
    whole.start();
    watch.start();
    auto task = sync();
    watch.mark();
    spinOrStop([&] { return doc.pullsHandled() > pulls && syncSettled(doc); }, "the sync");
    // The preferences' writer commits on its own thread; the loop keeps turning meanwhile.
    QCoro::waitFor(Prefs::flushWrites());
    watch.stop();
    QCoro::waitFor(std::move(task));
    wholeMs = std::max(wholeMs, double(whole.elapsed()));
    worstWall = std::max(worstWall, watch.worstWallMs());
    state.SetIterationTime(watch.worstCpuMs() / 1000.0);
}

// The rounds of one store: each makes 1,000 changes on the other device (from
// the 10,000th record on) and 1,000 here (from the first), then times the sync.
// `edited(data, first, round, changed, deleted)` makes one side's changes.
template <typename Store, typename Data, typename Edit, typename Save>
void runStoreSyncs(benchmark::State& state, Store& store, const Data& base, Edit edited, Save save) {
    syncSession();
    SyncedDocumentCore& doc = store.syncedDocument();
    double worstWall = 0, wholeMs = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        Clock::setFixed(kSyncNow.addSecs(round * 3600));
        const qint64 baseAt = Clock::nowMs() - 2000;
        QCoro::waitFor(save(Store::documentOf(edited(base, 10'000, round, nullptr, nullptr), baseAt + 1000)));
        OfflineDevice device;
        device.base = Store::documentOf(base, baseAt).toJsonString();
        device.document = Store::documentOf(edited(base, 0, round, &device.changed, &device.deleted), baseAt + 500).toJsonString();
        startWith(store, device, baseAt);
        timeOneSync(state, doc, [&] { return store.syncFromAccount(true); }, worstWall, wholeMs);
    }
    state.counters["worstWallMs"] = worstWall;
    state.counters["wholeSyncMs"] = wholeMs;
}

// ---- the ledger

constexpr int kSyncEntries = 100'000;

LedgerData syncLedgerData() {
    LedgerData data{{}, LedgerStore::defaultCategories(), {}};
    data.entries.reserve(kSyncEntries);
    for (int i = 0; i < kSyncEntries; ++i) {
        const auto& cat = data.categories[i % 15];
        const QDateTime when = kSyncNow.addSecs(-qint64(i) * 600);
        data.entries.append(LedgerEntry(QStringLiteral("exp-%1-%2").arg(1767225600000000 + i).arg(i), cat.kind, qint64(i % 50000) + 1,
                                        cat.id, QStringLiteral("午饭和咖啡"), when, when, LedgerSource::manual));
    }
    return data;
}

// 700 entries edited and 300 removed, from `first` on.
LedgerData ledgerEdited(LedgerData data, int first, int round, QStringList* changed, QStringList* deleted) {
    for (int i = 0; i < 700; ++i) {
        LedgerEntry& e = data.entries[first + i * 10];
        e = e.copyWith({.amountCents = e.amountCents() + round});
        if (changed) changed->append(QStringLiteral("entry/") + e.id());
    }
    for (int i = 0; i < 300; ++i) {
        if (deleted) deleted->append(QStringLiteral("entry/") + data.entries[first + 7'001].id());
        data.entries.removeAt(first + 7'001);
    }
    return data;
}

void BM_LedgerSync100kLongestUiStall(benchmark::State& state) {
    runStoreSyncs(state, LedgerStore::instance(), syncLedgerData(), ledgerEdited, &Api::ledgerSave);
    state.counters["entries"] = double(LedgerStore::instance().entries().size());
}
BENCHMARK(BM_LedgerSync100kLongestUiStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// ---- the planner

constexpr int kSyncTasks = 20'000;

TodoData syncTodoData() {
    TodoData data = TodoStore::defaults();
    data.tasks.reserve(kSyncTasks);
    for (int i = 0; i < kSyncTasks; ++i) {
        TodoTask t;
        t.id = QStringLiteral("t-%1-%2").arg(1767225600000000 + qint64(i) * 1000).arg(i);
        t.title = QStringLiteral("整理第 %1 份资料").arg(i);
        t.kind = i % 2 ? TodoKind::task : TodoKind::quick;
        t.categoryId = data.categories[i % 4].id;
        t.createdAt = kSyncNow.addSecs(-qint64(i) * 600);
        if (t.kind == TodoKind::task) {
            t.dueAt = kSyncNow.addSecs(qint64(i % 500) * 3600);
            t.leadMinutes = {15};
        }
        data.tasks.append(t);
    }
    return data;
}

// 700 tasks renamed and 300 deleted, from `first` on.
TodoData todoEdited(TodoData data, int first, int round, QStringList* changed, QStringList* deleted) {
    for (int i = 0; i < 700; ++i) {
        TodoTask& t = data.tasks[first + i * 5];
        t.title = QStringLiteral("改过 %1").arg(round);
        if (changed) changed->append(QStringLiteral("task/") + t.id);
    }
    for (int i = 0; i < 300; ++i) {
        if (deleted) deleted->append(QStringLiteral("task/") + data.tasks[first + 3'501].id);
        data.tasks.removeAt(first + 3'501);
    }
    return data;
}

void BM_PlannerSync20kLongestUiStall(benchmark::State& state) {
    runStoreSyncs(state, TodoStore::instance(), syncTodoData(), todoEdited, &Api::todoSave);
    state.counters["tasks"] = double(TodoStore::instance().tasks().size());
}
BENCHMARK(BM_PlannerSync20kLongestUiStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TovraContext::applyAppTheme(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
