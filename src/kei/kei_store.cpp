/*
 * Binds the generic synced history to the relationship test. One shared HistoryStore gets its
 * preference keys, size limit, title and account calls once, and the static methods forward to it.
 */
#include "kei/kei_store.h"

#include "services/api.h"
#include "state/history_store.h"

using namespace Qt::StringLiterals;

const QString KeiStore::kPrefKey = u"tovra_kei_history_v1"_s;

HistoryStore<KeiRecord>& KeiStore::store() {
    // Built on the first call and never deleted, so references to the store and its notifier stay
    // valid until the process ends.
    static auto* s = new HistoryStore<KeiRecord>(HistoryStoreConfig{
        .prefKey = kPrefKey,
        .ownerKey = u"tovra_kei_owner_v1"_s,
        .limit = kLimit,
        .title = u"十二系测试档案"_s,
        .get = [] { return Api::keiGet(); },
        .save = [](OrderedJson::Array history) { return Api::keiSave(std::move(history)); },
    });
    return *s;
}

QList<KeiRecord> KeiStore::load() { return store().load(); }

QCoro::Task<QString> KeiStore::add(KeiResult result) {
    // Runs with the id and time supplied by the store, so both time stamps start equal. The
    // captured result is const here and is therefore copied into the record.
    return store().add([result = std::move(result)](QString id, qint64 at) {
        KeiRecord r;
        r.id = std::move(id);
        r.takenAt = at;
        r.updatedAtMs = at;
        r.result = result;
        return r;
    });
}

QCoro::Task<> KeiStore::update(KeiRecord record) { return store().update(std::move(record)); }

QCoro::Task<> KeiStore::clearLocal(SyncedClearOptions options) { return store().clearLocal(options); }

ValueNotifier<int>& KeiStore::changes() { return store().changes(); }

QCoro::Task<> KeiStore::syncFromAccount(std::optional<QString>, bool force) { return store().syncFromAccount(force); }

QList<KeiRecord> KeiStore::mergeRecords(const QList<KeiRecord>& local, const QList<KeiRecord>& remote) {
    return HistoryStore<KeiRecord>::mergeRecords(local, remote, kLimit);
}

void KeiStore::resetForTests() { store().resetForTests(); }
