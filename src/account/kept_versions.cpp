/*
 * Collects the kept versions of all synced documents into one list with readable titles, and puts
 * a chosen one back. rows() stores the document and the position in its kept list, and restore()
 * passes that position back to the same document. A row therefore fits only the list it was built
 * from: rebuild the rows once a kept list has changed.
 */
#include "account/kept_versions.h"

#include <QDateTime>
#include <QJsonObject>
#include <algorithm>

namespace {

// Going through QVariant lets a number read as text too; a missing key gives an empty string,
// which keptJoined drops.
QString keptText(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toVariant().toString().trimmed(); }

QString keptJoined(QStringList parts) {
    // Empty parts go first, so a record without a note does not end in a dangling separator.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

}  // namespace

namespace KeptVersions {

QString titleOf(const QString& prefKey, const SyncedKeptVersion& v) {
    const QJsonObject o = v.record.toObject();
    const QString m = v.member;
    // Everything after the first "/", so "a/b/c" gives "b/c"; a key without a slash gives an empty
    // slug.
    const QString slug = v.key.section(QLatin1Char('/'), 1);
    if (prefKey.startsWith(QLatin1String("tovra_ledger"))) {
        if (m == QLatin1String("entries")) {
            // The amount is in hundredths: 3205 splits into 32 and 05 and reads "32.05". An amount
            // that is not a number is left out instead of shown as zero.
            const qint64 cents = qint64(o.value(QLatin1String("amount")).toDouble());
            const QString amount = o.value(QLatin1String("amount")).isDouble()
                                       ? QStringLiteral("%1.%2 元").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'))
                                       : QString();
            return keptJoined({QStringLiteral("账目"), amount, keptText(o, "note")});
        }
        if (m == QLatin1String("categories")) return keptJoined({QStringLiteral("账目分类"), keptText(o, "name")});
        if (m == QLatin1String("plans")) return keptJoined({QStringLiteral("月度预算"), slug});
    }
    if (prefKey.startsWith(QLatin1String("tovra_todo"))) {
        if (m == QLatin1String("tasks")) return keptJoined({QStringLiteral("任务"), keptText(o, "title")});
        if (m == QLatin1String("lists")) return keptJoined({QStringLiteral("清单"), keptText(o, "name")});
        if (m == QLatin1String("categories")) return keptJoined({QStringLiteral("任务分类"), keptText(o, "name")});
        if (m == QLatin1String("reviews")) return keptJoined({QStringLiteral("每日回顾"), slug});
        if (m == QLatin1String("moods")) return keptJoined({QStringLiteral("心情记录"), keptText(o, "date")});
        // Other members of this store end here, whereas unmatched ledger members fall through to
        // the general title at the end.
        return QStringLiteral("计划设置");
    }
    if (prefKey.startsWith(QLatin1String("tovra_calendar"))) return keptJoined({QStringLiteral("日子"), keptText(o, "title")});
    if (prefKey.startsWith(QLatin1String("tovra_mbti")) || prefKey.startsWith(QLatin1String("tovra_kei")))
        return QStringLiteral("测试记录");
    return QStringLiteral("一条记录");
}

QString detailOf(const SyncedKeptVersion& v) {
    const QString whose = v.fromThisDevice ? QStringLiteral("这台设备上的版本") : QStringLiteral("另一台设备上的版本");
    // Without a time, only the device is named.
    if (v.at <= 0) return whose;
    const QString when = QDateTime::fromMSecsSinceEpoch(v.at).toString(QStringLiteral("M月d日 HH:mm"));
    return whose + QStringLiteral(" · ") + when + QStringLiteral(" 被替换");
}

QList<KeptVersionRow> rows() {
    QList<KeptVersionRow> out;
    for (SyncedDocumentCore* d : SyncedDocumentCore::documents()) {
        const QList<SyncedKeptVersion> kept = d->keptVersions();
        for (int i = 0; i < kept.size(); ++i)
            out.append(KeptVersionRow{d, i, titleOf(d->config().prefKey, kept[i]), detailOf(kept[i]), kept[i].at});
    }
    // Versions with equal times keep the order in which they were collected.
    std::stable_sort(out.begin(), out.end(), [](const KeptVersionRow& a, const KeptVersionRow& b) { return a.at > b.at; });
    return out;
}

int count() {
    int n = 0;
    for (SyncedDocumentCore* d : SyncedDocumentCore::documents()) n += int(d->keptVersions().size());
    return n;
}

bool restore(const KeptVersionRow& row) {
    if (!row.document) return false;
    // The stored pointer is compared with the current documents before it is used, so a row whose
    // document has left the list returns false.
    for (SyncedDocumentCore* d : SyncedDocumentCore::documents())
        if (d == row.document) return d->restoreKept(row.index);
    return false;
}

}  // namespace KeptVersions
