#pragma once
// The record versions syncs replaced, across every synced store, as the
// user reads them: what it was, whose version, when; restoring one makes it
// the current version again.

#include <QList>
#include <QString>

#include "state/synced_document.h"

struct KeptVersionRow {
    SyncedDocumentCore* document = nullptr;
    int index = 0;
    QString title;   // "账目 · 32.00 元 · 午饭"
    QString detail;  // "这台设备上的版本 · 12月16日 14:30 被替换"
    qint64 at = 0;
};

namespace KeptVersions {
// Newest first.
QList<KeptVersionRow> rows();
int count();
QString titleOf(const QString& prefKey, const SyncedKeptVersion& version);
QString detailOf(const SyncedKeptVersion& version);
bool restore(const KeptVersionRow& row);
}  // namespace KeptVersions
