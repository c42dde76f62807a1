#pragma once
// The records no store can read, across every synced store, as the user
// reads them: which store, what kind of record, why it is kept; restoring
// one (mended where need be) puts it back into its store.

#include <QList>
#include <QString>

#include "state/synced_document.h"

struct UnreadableRow {
    SyncedDocumentCore* document = nullptr;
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
QString outcomeText(SyncedDocumentCore::RestoreOutcome outcome);
}  // namespace UnreadableRecords
