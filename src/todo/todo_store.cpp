#include "todo/todo_store.h"

#include "services/prefs.h"
#include "toolkit/clock.h"

QString moodKindLabel(MoodKind k) {
    switch (k) {
    case MoodKind::happy: return QStringLiteral("开心");
    case MoodKind::calm: return QStringLiteral("平静");
    case MoodKind::neutral: return QStringLiteral("一般");
    case MoodKind::tired: return QStringLiteral("疲惫");
    case MoodKind::low: return QStringLiteral("低落");
    case MoodKind::anxious: return QStringLiteral("焦虑");
    }
    return {};
}

TodoStore& TodoStore::instance() {
    static auto* s = new TodoStore;
    return *s;
}

QCoro::Task<> TodoStore::ensureInit() {
    if (m_loaded) co_return;
    m_loaded = true;
    notify();
}

QCoro::Task<> TodoStore::syncFromAccount(bool) { co_return; }

QCoro::Task<> TodoStore::clearLocal() {
    co_await Prefs::setString(QStringLiteral("tovra_todo_v1"), QString());
    m_tasks.clear();
    m_categories.clear();
    m_moods.clear();
    m_loaded = false;
    notify();
}

void TodoStore::addTask(const TodoTask& t) {
    m_tasks.append(t);
    notify();
}

void TodoStore::addMood(const MoodEntry& m) {
    m_moods.append(m);
    notify();
}

QList<TodoTask> TodoStore::todayTasks() const {
    const QDate today = Clock::today();
    QList<TodoTask> open, done;
    for (const auto& t : m_tasks) {
        const bool today_ = (t.dueAt.isValid() && t.dueAt.date() == today) || (t.doneAt.isValid() && t.doneAt.date() == today) ||
                            (!t.dueAt.isValid() && !t.done);
        if (!today_) continue;
        (t.done ? done : open).append(t);
    }
    auto order = [](QList<TodoTask>& l) {
        std::stable_sort(l.begin(), l.end(), [](const TodoTask& a, const TodoTask& b) {
            if (a.dueAt.isValid() != b.dueAt.isValid()) return a.dueAt.isValid();
            if (a.dueAt.isValid()) return a.dueAt < b.dueAt;
            return a.createdAt < b.createdAt;
        });
    };
    order(open);
    order(done);
    return open + done;
}

int TodoStore::streak() const {
    auto doneOn = [this](const QDate& d) {
        for (const auto& t : m_tasks)
            if (t.done && t.doneAt.isValid() && t.doneAt.date() == d) return true;
        return false;
    };
    QDate d = Clock::today();
    if (!doneOn(d)) d = d.addDays(-1);
    int n = 0;
    while (n < 3650 && doneOn(d)) {
        ++n;
        d = d.addDays(-1);
    }
    return n;
}

QList<DayCount> TodoStore::weekDone() const {
    QList<DayCount> out;
    const QDate today = Clock::today();
    for (int i = 6; i >= 0; --i) {
        const QDate d = today.addDays(-i);
        int c = 0;
        for (const auto& t : m_tasks) c += (t.done && t.doneAt.isValid() && t.doneAt.date() == d) ? 1 : 0;
        out.append({d, c});
    }
    return out;
}

TodoCategory TodoStore::categoryOf(const QString& categoryId) const {
    for (const auto& c : m_categories)
        if (c.id == categoryId) return c;
    if (!m_categories.isEmpty()) return m_categories.first();
    return {QStringLiteral("study"), QStringLiteral("学习"), 0xFF6C8CFF};
}

QList<MoodEntry> TodoStore::moodsOn(const QDate& day) const {
    QList<MoodEntry> out;
    for (const auto& m : m_moods)
        if (m.time.date() == day) out.append(m);
    std::stable_sort(out.begin(), out.end(), [](const MoodEntry& a, const MoodEntry& b) { return a.time < b.time; });
    return out;
}

QString taskTimeText(const TodoTask& task) {
    if (!task.dueAt.isValid()) return {};
    if (task.dueAt.date() == Clock::today()) return task.dueAt.toString(QStringLiteral("HH:mm"));
    return QStringLiteral("%1/%2 %3").arg(task.dueAt.date().month()).arg(task.dueAt.date().day()).arg(task.dueAt.toString(QStringLiteral("HH:mm")));
}
