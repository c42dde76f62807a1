#pragma once
// History of the sixteen-type test: at most 30 results, newest first, kept
// in the preferences and mirrored to the signed-in account.

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "mbti/mbti_record.h"
#include "state/synced_clear.h"
#include "toolkit/notifier.h"

template <typename Record>
class HistoryStore;

class MbtiStore {
public:
    static constexpr int kLimit = 30;
    static const QString kPrefKey;  // "tovra_mbti_history_v1"

    static QList<MbtiRecord> load();
    // The new record's id.
    static QCoro::Task<QString> add(MbtiResult result);
    // Replaces the record with the same id, stamped now; an unknown id changes nothing.
    static QCoro::Task<> update(MbtiRecord record);
    static QCoro::Task<> clearLocal(SyncedClearOptions options = {});
    // Bumped by every write, merge and clear.
    static ValueNotifier<int>& changes();
    // The owner is the signed-in account's name; the sync follows the signed-in account.
    static QCoro::Task<> syncFromAccount(std::optional<QString> owner, bool force = false);
    static QList<MbtiRecord> mergeRecords(const QList<MbtiRecord>& local, const QList<MbtiRecord>& remote);

    static HistoryStore<MbtiRecord>& store();
    static void resetForTests();
};
