#include "account/unreadable_records.h"

#include <QDateTime>

namespace UnreadableRecords {

QString titleOf(const QString& storeTitle, const QString& member) {
    static const QHash<QString, QString> kinds = {
        {QStringLiteral("entries"), QStringLiteral("一条账目")},   {QStringLiteral("categories"), QStringLiteral("一个分类")},
        {QStringLiteral("plans"), QStringLiteral("一份月度预算")}, {QStringLiteral("tasks"), QStringLiteral("一个任务")},
        {QStringLiteral("lists"), QStringLiteral("一个清单")},     {QStringLiteral("reviews"), QStringLiteral("一篇每日回顾")},
        {QStringLiteral("moods"), QStringLiteral("一条心情记录")}, {QStringLiteral("marks"), QStringLiteral("一个日子")},
        {QStringLiteral("history"), QStringLiteral("一条测试记录")},   {QStringLiteral("favorites"), QStringLiteral("一份收藏的混音")},
        {QStringLiteral("days"), QStringLiteral("一天的打卡")},       {QStringLiteral("shopping"), QStringLiteral("一项购物清单")},
        {QStringLiteral("fridge"), QStringLiteral("一样冰箱里的食材")}, {QStringLiteral("diary"), QStringLiteral("一篇厨房日记")},
    };
    // A whole stored text, nothing of which could be read.
    if (member.isEmpty()) return storeTitle + QStringLiteral(" · 整份数据");
    return storeTitle + QStringLiteral(" · ") + kinds.value(member, QStringLiteral("一条记录"));
}

QString detailOf(const SyncedUnreadable& record) {
    if (record.whole) {
        QString text = QStringLiteral("这台设备上保存的整份数据读不出来，原样保留在这里：改正后恢复，其中的记录会加回去");
        if (record.keptAt > 0) text += QStringLiteral(" · ") + QDateTime::fromMSecsSinceEpoch(record.keptAt).toString(QStringLiteral("M月d日 HH:mm"));
        return text;
    }
    if (!record.damaged) return QStringLiteral("这个版本读不懂其中的内容：已原样保留，并随同步一起保存");
    // The account's copy is whole: it is what the field offers back.
    if (!record.accountText.isEmpty()) return QStringLiteral("本机这一条已损坏，下面是账号里完好的一份：可直接恢复；舍弃会连账号里的一起删除");
    QString text = QStringLiteral("本机文件里这一条已损坏：原样保留在这台设备上");
    if (record.keptAt > 0) text += QStringLiteral(" · ") + QDateTime::fromMSecsSinceEpoch(record.keptAt).toString(QStringLiteral("M月d日 HH:mm"));
    return text;
}

QList<UnreadableRow> rows() {
    QList<UnreadableRow> out;
    for (UnreadableSource* d : UnreadableSource::sources()) {
        if (!d->offersUnreadable()) continue;
        for (const SyncedUnreadable& r : d->unreadableRecords())
            out.append(UnreadableRow{d, r, titleOf(d->unreadableTitle(), r.member), detailOf(r)});
    }
    return out;
}

int count() { return int(rows().size()); }

QString outcomeText(UnreadableSource::RestoreOutcome outcome) {
    switch (outcome) {
    case UnreadableSource::RestoreOutcome::restored: return QStringLiteral("已恢复");
    case UnreadableSource::RestoreOutcome::notJson: return QStringLiteral("内容格式有误：请检查括号、引号和逗号");
    case UnreadableSource::RestoreOutcome::stillUnreadable: return QStringLiteral("这一条仍无法读取：请修改后再试");
    }
    return {};
}

}  // namespace UnreadableRecords
