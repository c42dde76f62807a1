#include "todo/todo_reminders.h"

#include <QSet>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace TodoReminders {

namespace {
// Eight starts, today and the seven days after, one for each step of habitTimes, worked out once
// for all habits of a pass.
QList<QDateTime> dayStartsFrom(const QDateTime& now) {
    QList<QDateTime> out;
    for (int k = 0; k <= 7; ++k) out.append(now.date().addDays(k).startOfDay());
    return out;
}
}  // namespace

// dayStarts, when given, must hold the eight day starts counted from the date of now, because it
// is indexed by the day offset.
QList<QDateTime> habitTimes(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts) {
    QList<QDateTime> out;
    // A habit without weekdays never occurs, so it never reminds.
    if (task.habitDays.isEmpty()) return out;
    const auto [hour, minute] = task.habitHourMinute();
    // The loop goes to 7, not 6, because today's time may have passed: a Monday habit asked about
    // late on a Monday finds its next time at k = 7.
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
        // No leads means no reminder at all, not even at the due time.
        if (!task.dueAt.isValid() || task.leadMinutes.isEmpty()) return {};
        QList<QDateTime> out;
        for (int lead : task.leadMinutes) {
            // Due at 18:00 with leads 15 and 60 gives 17:45 and 17:00. Passed moments and repeats
            // are left out.
            const QDateTime at = task.dueAt.addSecs(-qint64(lead) * 60);
            if (now < at && !out.contains(at)) out.append(at);
        }
        // When all the leads have passed, the due time itself still reminds.
        if (out.isEmpty() && task.dueAt > now) out.append(task.dueAt);
        std::sort(out.begin(), out.end());
        // Cut after sorting, so the earliest times stay.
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

int idFor(const QString& taskId, const QDateTime& at, quint32 span) {
    // FNV-1a over the id's UTF-16 units and the time's milliseconds: the same
    // in every run, unlike qHash.
    quint32 h = 2166136261u;
    auto mix = [&h](quint32 byte) {
        h ^= byte;
        h *= 16777619u;
    };
    for (const QChar c : taskId) {
        // Low byte first, here and for the time below. The shifts keep the result independent of
        // the machine's byte order.
        mix(c.unicode() & 0xFF);
        mix(c.unicode() >> 8);
    }
    mix(0x40);
    const quint64 ms = quint64(at.toMSecsSinceEpoch());
    for (int i = 0; i < 8; ++i) mix(quint32((ms >> (8 * i)) & 0xFF));
    // The remainder runs from 0 to span - 1, so the hash never names kFirstId + span; that last id
    // is reached only by stepping on after a clash. span must not be 0.
    return kFirstId + int(h % span);
}

QList<TodoReminder> remindersOf(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts) {
    QList<TodoReminder> out;
    if (task.done || task.kind == TodoKind::quick) return out;
    for (const QDateTime& at : timesOf(task, now, dayStarts)) {
        TodoReminder r;
        r.at = at;
        switch (task.kind) {
        case TodoKind::reminder:
            r.title = u"提醒 · "_s + task.title;
            r.body = task.note.isEmpty() ? u"到点了，记得处理"_s : task.note;
            break;
        case TodoKind::task:
            r.title = u"待办 · "_s + task.title;
            // The lead is worked back from the two times, since timesOf returns only moments:
            // 17:45 before 18:00 is 900 seconds, so 15. A reminder at the due time gives 0 and
            // gets the due text.
            r.body = leadText(at.secsTo(task.dueAt) / 60, task.dueAt);
            break;
        case TodoKind::habit:
            r.title = u"习惯 · "_s + task.title;
            r.body = u"今天这一小步，别忘了"_s;
            break;
        case TodoKind::quick: break;
        }
        out.append(std::move(r));
    }
    return out;
}

QMap<int, TodoReminder> plan(const QList<TodoTask>& tasks, const QDateTime& now, quint32 span) {
    QMap<int, TodoReminder> out;
    const QList<QDateTime> dayStarts = dayStartsFrom(now);
    // The ids form a ring of span + 1 values, and the search below ends only while one of them is
    // free. Earlier tasks take their ids first and later ones step on.
    const int last = kFirstId + int(span);
    for (const auto& task : tasks) {
        for (TodoReminder& r : remindersOf(task, now, &dayStarts)) {
            // A clash of two hashes takes the next free id.
            int id = idFor(task.id, r.at, span);
            while (out.contains(id)) id = id == last ? kFirstId : id + 1;
            r.id = id;
            out.insert(id, r);
        }
    }
    return out;
}

}  // namespace TodoReminders

// ---- the plan kept between changes

int TodoReminderPlan::nextId(int id) const { return id == TodoReminders::kFirstId + int(m_span) ? TodoReminders::kFirstId : id + 1; }

int TodoReminderPlan::prevId(int id) const { return id == TodoReminders::kFirstId ? TodoReminders::kFirstId + int(m_span) : id - 1; }

void TodoReminderPlan::clear() {
    m_built = false;
    m_unique = true;
    m_day = {};
    m_dayStarts.clear();
    m_nextOrder = 0;
    m_order.clear();
    m_idsOf.clear();
    m_items.clear();
    m_byTime.clear();
    m_reminders.clear();
}

// The way in, as take() is the way out: the four tables must change together. The item is moved
// last because the lines before still read it.
void TodoReminderPlan::place(Item item, int id) {
    item.reminder.id = id;
    m_idsOf[item.taskId].append(id);
    m_byTime.insert(item.reminder.at.toMSecsSinceEpoch(), id);
    m_reminders.insert(id, item.reminder);
    m_items.insert(id, std::move(item));
}

TodoReminderPlan::Item TodoReminderPlan::take(int id) {
    Item item = m_items.take(id);
    auto ids = m_idsOf.find(item.taskId);
    if (ids != m_idsOf.end()) {
        ids->removeOne(id);
        // An emptied list is erased, so m_idsOf holds only tasks that have reminders.
        if (ids->isEmpty()) m_idsOf.erase(ids);
    }
    m_byTime.remove(item.reminder.at.toMSecsSinceEpoch(), id);
    m_reminders.remove(id);
    return item;
}

// The taken ids that join on to id, in ring order, with id itself if taken. A free id still acts
// as a bridge: with offsets 2, 3 and 5 taken, asking for 4 gives 2, 3 and 5, since an item placed
// there would join both sides.
QList<int> TodoReminderPlan::runAround(int id) const {
    QList<int> out;
    // Every id at most once, even in a space that is nearly full.
    const qint64 cells = qint64(m_span) + 1;
    int lo = id;
    for (qint64 n = 0; n < cells && m_items.contains(prevId(lo)); ++n) lo = prevId(lo);
    int c = lo;
    for (qint64 k = 0; k < cells; ++k, c = nextId(c)) {
        if (c == id) {
            if (m_items.contains(c)) out.append(c);
            continue;
        }
        if (!m_items.contains(c)) break;
        out.append(c);
    }
    return out;
}

TodoReminderPlan::Delta TodoReminderPlan::rebuild(const QList<TodoTask>& tasks, const QDateTime& now) {
    // Copied before clear() empties the plan, so that the delta can compare old with new.
    const QMap<int, TodoReminder> before = m_reminders;
    clear();
    m_built = true;
    m_day = now.date();
    m_dayStarts = TodoReminders::dayStartsFrom(now);
    m_order.reserve(tasks.size());
    for (const auto& task : tasks) {
        const quint64 order = m_nextOrder++;
        // The tables are keyed by task id and cannot tell two such tasks apart, so update declines
        // until a rebuild finds the ids unique.
        if (m_order.contains(task.id)) m_unique = false;
        m_order.insert(task.id, order);
        int index = 0;
        for (TodoReminder& r : TodoReminders::remindersOf(task, now, &m_dayStarts)) {
            const int base = TodoReminders::idFor(task.id, r.at, m_span);
            // base is where the hash points, id where the reminder lands. Both are kept, because
            // update places it again from base.
            int id = base;
            while (m_items.contains(id)) id = nextId(id);
            place(Item{task.id, order, index++, base, std::move(r)}, id);
        }
    }
    Delta delta;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!m_reminders.contains(it.key())) delta.cancelled.append(it.key());
    for (auto it = m_reminders.cbegin(); it != m_reminders.cend(); ++it) {
        // The hash leaves out title and note, so an id that stays may carry a changed reminder; it
        // is armed again when the two differ.
        const auto old = before.constFind(it.key());
        if (old == before.cend() || *old != *it) delta.armed.append(*it);
    }
    return delta;
}

// Replaces only the affected runs and answers what changed. taskIds must name the tasks added,
// removed or edited; an edit left unnamed goes unnoticed here until one of that task's times
// comes. Each nullopt is returned before anything is altered, so the caller can go straight to
// rebuild.
std::optional<TodoReminderPlan::Delta> TodoReminderPlan::update(const QList<TodoTask>& tasks, const QStringList& taskIds,
                                                                const QDateTime& now) {
    // Habits look a week ahead from today: another day moves every one of them.
    if (!m_built || !m_unique || now.date() != m_day) return std::nullopt;
    QSet<QString> wanted(taskIds.cbegin(), taskIds.cend());
    // A reminder whose time has come gives way to its task's next one.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (auto it = m_byTime.cbegin(); it != m_byTime.cend() && it.key() <= nowMs; ++it) wanted.insert(m_items.value(it.value()).taskId);
    if (wanted.isEmpty()) return Delta{};

    // Where the named tasks stand now; new ones must have been added at the end.
    QHash<QString, qsizetype> found;
    for (qsizetype i = 0; i < tasks.size() && found.size() < wanted.size(); ++i)
        if (wanted.contains(tasks[i].id)) {
            if (found.contains(tasks[i].id)) return std::nullopt;
            found.insert(tasks[i].id, i);
        }
    QList<qsizetype> added;
    int gone = 0;
    for (const QString& id : std::as_const(wanted)) {
        const bool known = m_order.contains(id);
        // Only a missing task that the plan knew counts as gone; an id unknown to both sides
        // changes nothing.
        if (!found.contains(id)) gone += known ? 1 : 0;
        else if (!known) added.append(found.value(id));
    }
    std::sort(added.begin(), added.end());
    // With six tasks of which two are new, those must sit at 4 and 5. New tasks get the highest
    // order numbers, so one slipped in further up would rank differently than in a rebuild.
    for (qsizetype j = 0; j < added.size(); ++j)
        if (added[j] != tasks.size() - added.size() + j) return std::nullopt;
    // Tasks that came or went without being named: only a rebuild can tell.
    if (m_order.size() - gone + added.size() != tasks.size()) return std::nullopt;

    QHash<int, std::optional<TodoReminder>> before;
    auto touch = [&](int id) {
        // Only the first touch counts: it holds the id's state before this update, however often
        // the id is emptied and filled later.
        if (before.contains(id)) return;
        const auto it = m_reminders.constFind(id);
        before.insert(id, it == m_reminders.cend() ? std::nullopt : std::optional<TodoReminder>(*it));
    };
    auto takeTouched = [&](int id) {
        touch(id);
        return take(id);
    };

    QList<Item> pending;
    // The named tasks' reminders go, and with them every other reminder of
    // their runs: one of those may have been pushed along by them.
    for (const QString& id : std::as_const(wanted)) {
        // A copy, because take() edits the list in m_idsOf during the loop.
        const QList<int> held = m_idsOf.value(id);
        for (int cell : held) {
            // The run of an earlier cell may have taken this one along.
            if (!m_items.contains(cell)) continue;
            for (int c : runAround(cell)) {
                Item item = takeTouched(c);
                if (!wanted.contains(item.taskId)) pending.append(std::move(item));
            }
        }
    }
    for (const QString& id : std::as_const(wanted))
        if (!found.contains(id)) m_order.remove(id);
    for (qsizetype pos : std::as_const(added)) m_order.insert(tasks[pos].id, m_nextOrder++);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const TodoTask& task = tasks[it.value()];
        // A known task keeps its number, so after an edit it competes for ids from the same rank
        // as before.
        const quint64 order = m_order.value(task.id);
        int index = 0;
        for (TodoReminder& r : TodoReminders::remindersOf(task, now, &m_dayStarts)) {
            const int base = TodoReminders::idFor(task.id, r.at, m_span);
            pending.append(Item{task.id, order, index++, base, std::move(r)});
        }
    }
    // The runs the new reminders land in are placed again as a whole.
    const qsizetype planned = pending.size();
    for (qsizetype i = 0; i < planned; ++i)
        for (int c : runAround(pending[i].base)) pending.append(takeTouched(c));

    // Placed in task order; a run that grew into another takes that one in too.
    for (;;) {
        std::sort(pending.begin(), pending.end(),
                  [](const Item& a, const Item& b) { return a.order != b.order ? a.order < b.order : a.index < b.index; });
        QList<int> placed;
        placed.reserve(pending.size());
        for (Item& item : pending) {
            // The search starts at the hashed base again, so a reminder once pushed along moves
            // back when the space is free.
            int id = item.base;
            while (m_items.contains(id)) id = nextId(id);
            touch(id);
            place(std::move(item), id);
            placed.append(id);
        }
        pending.clear();
        const QSet<int> mine(placed.cbegin(), placed.cend());
        QSet<int> others;
        for (int id : std::as_const(placed))
            for (int c : runAround(id))
                if (!mine.contains(c)) others.insert(c);
        // Done when the runs hold nothing but this round's reminders. Otherwise a neighbour may
        // sit on an id that task order gives to another, so both groups are lifted and placed
        // together. Each further round takes in at least one more reminder, so the loop ends.
        if (others.isEmpty()) break;
        // Plain take() is enough, as these ids were touched when they were placed.
        for (int id : std::as_const(placed)) pending.append(take(id));
        for (int c : std::as_const(others)) pending.append(takeTouched(c));
    }

    Delta delta;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto after = m_reminders.constFind(it.key());
        if (after == m_reminders.cend()) {
            // An id that was free before and is free again was used only in passing, so it is not
            // reported.
            if (it.value()) delta.cancelled.append(it.key());
        } else if (!it.value() || *it.value() != *after) {
            delta.armed.append(*after);
        }
    }
    // The hash has no fixed order; sorting by id gives the ascending lists that rebuild also
    // answers.
    std::sort(delta.cancelled.begin(), delta.cancelled.end());
    std::sort(delta.armed.begin(), delta.armed.end(), [](const TodoReminder& a, const TodoReminder& b) { return a.id < b.id; });
    return delta;
}
