/*
 * Binds the generic HistoryStore to the sixteen-type records: one config holds the keys, the
 * limit, the title and the account calls, and the static methods forward to a single shared
 * instance, except mergeRecords, which works on the two lists it is given.
 */
#include "mbti/mbti_store.h"

#include "services/api.h"
#include "state/history_store.h"

using namespace Qt::StringLiterals;

const QString MbtiStore::kPrefKey = u"tovra_mbti_history_v1"_s;

HistoryStore<MbtiRecord>& MbtiStore::store() {
    // Built on first use and never deleted, so the references handed out by store() and changes()
    // do not depend on the order of static destruction.
    static auto* s = new HistoryStore<MbtiRecord>(HistoryStoreConfig{
        .prefKey = kPrefKey,
        .ownerKey = u"tovra_mbti_owner_v1"_s,
        .limit = kLimit,
        .title = u"MBTI 测试档案"_s,
        .get = [] { return Api::mbtiGet(); },
        .save = [](OrderedJson::Array history) { return Api::mbtiSave(std::move(history)); },
    });
    return *s;
}

QList<MbtiRecord> MbtiStore::load() { return store().load(); }

QCoro::Task<QString> MbtiStore::add(MbtiResult result) {
    // The store supplies the id and the time, and both stamps start equal. The captured result is
    // copied rather than moved because the lambda is not mutable.
    return store().add([result = std::move(result)](QString id, qint64 at) {
        MbtiRecord r;
        r.id = std::move(id);
        r.takenAt = at;
        r.updatedAtMs = at;
        r.result = result;
        return r;
    });
}

QCoro::Task<> MbtiStore::update(MbtiRecord record) { return store().update(std::move(record)); }

QCoro::Task<> MbtiStore::clearLocal(SyncedClearOptions options) { return store().clearLocal(options); }

ValueNotifier<int>& MbtiStore::changes() { return store().changes(); }

QCoro::Task<> MbtiStore::syncFromAccount(std::optional<QString>, bool force) { return store().syncFromAccount(force); }

QList<MbtiRecord> MbtiStore::mergeRecords(const QList<MbtiRecord>& local, const QList<MbtiRecord>& remote) {
    return HistoryStore<MbtiRecord>::mergeRecords(local, remote, kLimit);
}

void MbtiStore::resetForTests() { store().resetForTests(); }
