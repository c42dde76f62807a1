#pragma once
// History of the relationship test: at most 20 results, newest first, kept
// in the preferences and mirrored to the signed-in account.

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "kei/kei_record.h"
#include "state/synced_clear.h"
#include "toolkit/notifier.h"

template <typename Record>
class HistoryStore;

class KeiStore {
public:
    static constexpr int kLimit = 20;
    static const QString kPrefKey;  // "tovra_kei_history_v1"

    static QList<KeiRecord> load();
    // The new record's id.
    static QCoro::Task<QString> add(KeiResult result);
    // Replaces the record with the same id, stamped now; an unknown id changes nothing.
    static QCoro::Task<> update(KeiRecord record);
    static QCoro::Task<> clearLocal(SyncedClearOptions options = {});
    // Bumped by every write, merge and clear.
    static ValueNotifier<int>& changes();
    // The owner is the signed-in account's name; the sync follows the signed-in account.
    static QCoro::Task<> syncFromAccount(std::optional<QString> owner, bool force = false);
    static QList<KeiRecord> mergeRecords(const QList<KeiRecord>& local, const QList<KeiRecord>& remote);

    static HistoryStore<KeiRecord>& store();
    static void resetForTests();
};
