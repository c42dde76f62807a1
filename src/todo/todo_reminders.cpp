#include "todo/todo_reminders.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace TodoReminders {

namespace {
QList<QDateTime> dayStartsFrom(const QDateTime& now) {
    QList<QDateTime> out;
    for (int k = 0; k <= 7; ++k) out.append(now.date().addDays(k).startOfDay());
    return out;
}
}  // namespace

QList<QDateTime> habitTimes(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts) {
    QList<QDateTime> out;
    // A habit without weekdays never occurs, so it never reminds.
    if (task.habitDays.isEmpty()) return out;
    const auto [hour, minute] = task.habitHourMinute();
    const QDate today = now.date();
    // Calendar days: a day with a clock change is still one day.
    for (int k = 0; k <= 7 && out.size() < kMaxTimesPerTask; ++k) {
        const QDate day = today.addDays(k);
        if (!task.habitDays.contains(day.dayOfWeek())) continue;
        const QDateTime start = dayStarts ? dayStarts->at(k) : day.startOfDay();
        const QDateTime at = start.addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
        if (at > now) out.append(at);
    }
    return out;
}

QList<QDateTime> timesOf(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts) {
    if (task.done) return {};
    switch (task.kind) {
    case TodoKind::reminder:
        if (task.remindAt.isValid() && task.remindAt > now) return {task.remindAt};
        return {};
    case TodoKind::task: {
        if (!task.dueAt.isValid() || task.leadMinutes.isEmpty()) return {};
        QList<QDateTime> out;
        for (int lead : task.leadMinutes) {
            const QDateTime at = task.dueAt.addSecs(-qint64(lead) * 60);
            if (now < at && !out.contains(at)) out.append(at);
        }
        if (out.isEmpty() && task.dueAt > now) out.append(task.dueAt);
        std::sort(out.begin(), out.end());
        if (out.size() > kMaxTimesPerTask) out.resize(kMaxTimesPerTask);
        return out;
    }
    case TodoKind::habit: return habitTimes(task, now, dayStarts);
    case TodoKind::quick: return {};
    }
    return {};
}

QString leadText(qint64 m, const QDateTime& dueAt) {
    if (m > 0) {
        QString span;
        if (m < 60) span = QString::number(m) + u" 分钟"_s;
        else if (m < 1440) span = QString::number(m / 60) + u" 小时"_s;
        else span = QString::number(m / 1440) + u" 天"_s;
        return u"距离截止还有 "_s + span;
    }
    QString out = u"到截止时间了"_s;
    if (dueAt.isValid()) out += u"（"_s + hourMinute(dueAt) + u"）"_s;
    return out + u"，完成了吗？"_s;
}

int idFor(const QString& taskId, const QDateTime& at) {
    // FNV-1a over the id's UTF-16 units and the time's milliseconds: the same
    // in every run, unlike qHash.
    quint32 h = 2166136261u;
    auto mix = [&h](quint32 byte) {
        h ^= byte;
        h *= 16777619u;
    };
    for (const QChar c : taskId) {
        mix(c.unicode() & 0xFF);
        mix(c.unicode() >> 8);
    }
    mix(0x40);
    const quint64 ms = quint64(at.toMSecsSinceEpoch());
    for (int i = 0; i < 8; ++i) mix(quint32((ms >> (8 * i)) & 0xFF));
    constexpr quint32 span = quint32(std::numeric_limits<int>::max()) - kFirstId;
    return kFirstId + int(h % span);
}

QMap<int, TodoReminder> plan(const QList<TodoTask>& tasks, const QDateTime& now) {
    QMap<int, TodoReminder> out;
    const QList<QDateTime> dayStarts = dayStartsFrom(now);
    for (const auto& task : tasks) {
        if (task.done || task.kind == TodoKind::quick) continue;
        for (const QDateTime& at : timesOf(task, now, &dayStarts)) {
            TodoReminder r;
            r.at = at;
            switch (task.kind) {
            case TodoKind::reminder:
                r.title = u"提醒 · "_s + task.title;
                r.body = task.note.isEmpty() ? u"到点了，记得处理"_s : task.note;
                break;
            case TodoKind::task:
                r.title = u"待办 · "_s + task.title;
                r.body = leadText(at.secsTo(task.dueAt) / 60, task.dueAt);
                break;
            case TodoKind::habit:
                r.title = u"习惯 · "_s + task.title;
                r.body = u"今天这一小步，别忘了"_s;
                break;
            case TodoKind::quick: break;
            }
            // A clash of two hashes takes the next free id.
            int id = idFor(task.id, at);
            while (out.contains(id)) id = id == std::numeric_limits<int>::max() ? kFirstId : id + 1;
            r.id = id;
            out.insert(id, r);
        }
    }
    return out;
}

}  // namespace TodoReminders
