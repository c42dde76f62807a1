#pragma once
// Shared by the store benchmarks: one pull of a synced document as the app
// runs it, from the arrival of the GET's reply (its text handed over at once)
// until the merged state is taken and everything it wrote has landed: the
// reply read, the merge, what the UI thread does with the result, the save's
// rows found and written, the base and the sync state written. Timed in CPU
// time of the whole process (every worker and the preferences' writer), with
// the UI thread's own CPU time and the wall time beside it.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

#include "services/api.h"
#include "services/credential_store.h"
#include "services/prefs.h"
#include "services/record_rows.h"
#include "state/app_state.h"
#include "state/synced_document.h"
#include "toolkit/notifier.h"
#include "ui_thread_watch.h"

// What a pull reads while the reply is on its way, as the app's pull does:
// the local state's records keyed (each record keeps what it wrote) and the
// base's text read; the merge that follows takes both.
struct MergeReadAhead {
    std::shared_ptr<const RecordMerge::BulkReply> base;
    std::shared_ptr<const RecordMerge::BulkLocal> local;
    void into(SyncedDocumentCore::MergePlan& plan) const {
        plan.baseTextRead = base;
        plan.localRead = local;
    }
};
template <typename State>
MergeReadAhead readMergeAhead(const typename SyncedDocument<State>::Format& format, const State& local, qint64 localAt,
                              const SyncedDocumentCore::MergePlan& plan) {
    return {RecordMerge::readBulkBaseText(plan.baseText.toUtf8(), format.bulk.member), SyncedDocument<State>::bulkLocal(format, local, {}, localAt)};
}

// Signs in once, for every pull of the process; nothing it starts reaches a server.
inline void syncPullSignIn() {
    static bool done = false;
    if (done) return;
    done = true;
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
    QCoro::waitFor(AppState::instance().applyQrLogin(QStringLiteral("t-bench"), QJsonObject{{QStringLiteral("id"), QStringLiteral("bench")},
                                                                                          {QStringLiteral("name"), QStringLiteral("bench")}}));
}

// Each iteration: the local document stored as rows, its base and the
// account it was reconciled with, a document loaded from them (untimed);
// then the timed pull of `reply` until its writes have landed. With
// `pulledBefore`, an earlier pull of the session (untimed) found the
// account's copy still the base, so the document holds the base as it
// keeps it between pulls; else the pull is the first after a start.
template <typename State>
void runSyncPulls(benchmark::State& state, const QString& prefKey, const QString& remoteField,
                  const typename SyncedDocument<State>::Format& format, const QList<RecordRows::Member>& members,
                  const OrderedJson& localDocument, const HeldText& baseText, const QByteArray& reply,
                  const std::function<double(const State&)>& count, bool pulledBefore = false) {
    syncPullSignIn();
    // `make bench` runs with the test harness's environment, under which documents do not sync.
    SyncedDocumentCore::setSyncInTests(true);
    const QString account = SyncedDocumentCore::accountIdentity();
    Notifier owner;
    const auto replyNow = std::make_shared<QByteArray>(reply);
    const QByteArray baseReply = "{\"" + remoteField.toUtf8() + "\":" + baseText.toUtf8() + ",\"at\":1}";
    double uiCpuMs = 0, wallMs = 0, records = 0;
    for (auto _ : state) {
        QCoro::waitFor(Prefs::writeRows(prefKey, RecordRows::diff(Prefs::rows(prefKey), RecordRows::split(localDocument, members))));
        QCoro::waitFor(Prefs::setString(prefKey + QStringLiteral("_base"), baseText.toString()));
        QCoro::waitFor(Prefs::setString(prefKey + QStringLiteral("_account"), account));
        QCoro::waitFor(Prefs::setString(prefKey + QStringLiteral("_sync"), std::nullopt));
        auto doc = std::make_unique<SyncedDocument<State>>(
            SyncedDocumentConfig{
                .prefKey = prefKey,
                .remoteField = remoteField,
                .fetch = []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); },
                .fetchText = [replyNow]() -> QCoro::Task<QByteArray> { co_return *replyNow; },
                .push = [](OrderedJson) -> QCoro::Task<QJsonObject> { co_return QJsonObject(); },
                .pushDelay = std::chrono::hours(1),
            },
            format, &owner);
        doc->ensureLoaded();
        QCoro::waitFor(doc->flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        if (pulledBefore) {
            *replyNow = baseReply;
            QCoro::waitFor(doc->syncFromAccount(true));
            QCoro::waitFor(doc->flushWrites());
            QCoro::waitFor(Prefs::flushWrites());
            *replyNow = reply;
        }

        const double cpu0 = processCpuMs();
        const qint64 ui0 = UiThreadWatch::cpuNs();
        QElapsedTimer wall;
        wall.start();
        QCoro::waitFor(doc->syncFromAccount(true));
        QCoro::waitFor(doc->flushWrites());
        QCoro::waitFor(Prefs::flushWrites());
        const double cpu = processCpuMs() - cpu0;
        uiCpuMs = double(UiThreadWatch::cpuNs() - ui0) / 1e6;
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        state.SetIterationTime(cpu / 1000.0);
        if (doc->pullsHandled() != (pulledBefore ? 2 : 1)) state.SkipWithError("the pull was not handled");
        records = count(doc->state());
        doc.reset();
    }
    state.counters["uiCpuMs"] = uiCpuMs;
    state.counters["wallMs"] = wallMs;
    state.counters["records"] = records;
}
