#pragma once
// The records no store can read, across every store that keeps them aside,
// as the user reads them: which store, what kind of record, why it is kept;
// restoring one (mended where need be) puts it back into its store.

#include <QList>
#include <QString>

#include "state/unreadable_source.h"

struct UnreadableRow {
    UnreadableSource* document = nullptr;
    SyncedUnreadable record;
    QString title;   // "账本 · 一条账目"
    QString detail;  // why it is kept, and where
};

namespace UnreadableRecords {
QList<UnreadableRow> rows();
int count();
QString titleOf(const QString& storeTitle, const QString& member);
QString detailOf(const SyncedUnreadable& record);
// What the user is told about a restore.
QString outcomeText(UnreadableSource::RestoreOutcome outcome);
}  // namespace UnreadableRecords
