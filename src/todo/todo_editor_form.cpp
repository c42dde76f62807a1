/*
 * Starts from a stored task's values or from the store's first category and list, then fills in
 * the repeat days or time that the current kind lacks. Input changes the public fields directly or
 * through the small methods; the date and time pickers share one path, where the current kind
 * decides which of the two times they read and write. save() checks the title and the time the
 * kind needs, then either creates a task or writes the fields over the store's current record. The
 * first failing check leaves its message in error, which a new title or a change of kind clears.
 */
#include "todo/todo_editor_form.h"

#include <algorithm>

#include "todo/todo_store.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

TodoEditorForm::TodoEditorForm(std::optional<TodoTask> initial, std::optional<QDate> day) : m_initial(std::move(initial)) {
    TodoStore& store = TodoStore::instance();
    if (m_initial) {
        const TodoTask& t = *m_initial;
        kind = t.kind;
        title = t.title;
        note = t.note;
        categoryId = t.categoryId;
        listId = t.listId;
        remindAt = t.remindAt;
        dueAt = t.dueAt;
        habitDays = t.habitDays;
        habitTime = t.habitTime.isEmpty() ? u"20:00"_s : t.habitTime;
        priority = t.priority;
        subtasks = t.subtasks;
        leadMinutes = t.leadMinutes;
    } else {
        categoryId = store.categories().isEmpty() ? TodoCategory::standBy().id : store.categories().first().id;
        listId = store.lists().isEmpty() ? TodoList::defaultList().id : store.lists().first().id;
    }
    // The given day counts for a new task and is ignored on an edit or when invalid. A new form
    // has kind task, so 10 March as the day gives a due time of 11 March, 18:00.
    const QDate base = (!m_initial && day && day->isValid()) ? *day : Clock::today();
    if (kind == TodoKind::habit && habitDays.isEmpty()) habitDays = {1, 2, 3, 4, 5};
    if (kind == TodoKind::reminder && !remindAt.isValid()) remindAt = QDateTime(base, QTime(20, 0));
    if (kind == TodoKind::task && !dueAt.isValid()) dueAt = QDateTime(base.addDays(1), QTime(18, 0));
}

void TodoEditorForm::switchKind(TodoKind k) {
    kind = k;
    error.reset();
    // These fills count from the present moment, not from the day the form was opened for. A time
    // that is already valid stays, so switching kinds back and forth loses no input.
    const QDateTime now = Clock::now();
    if (k == TodoKind::habit && habitDays.isEmpty()) habitDays = {1, 2, 3, 4, 5};
    if (k == TodoKind::reminder && !remindAt.isValid()) remindAt = now.addSecs(3600);
    if (k == TodoKind::task && !dueAt.isValid()) dueAt = now.addSecs(24 * 3600);
}

void TodoEditorForm::setTitle(const QString& t) {
    title = t;
    error.reset();
}

bool TodoEditorForm::addSubtask(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty()) return false;
    // Microseconds, raised past any row added in the same one (a pinned clock).
    qint64 micros = Clock::now().toMSecsSinceEpoch() * 1000;
    // With new-5000 and new-5001 taken and the clock at 5000, the loop below ends at 5002. Ids
    // must differ because save() matches rows to the store's rows by id.
    auto taken = [this](qint64 us) {
        const QString id = u"new-"_s + QString::number(us);
        return std::any_of(subtasks.begin(), subtasks.end(), [&](const TodoSubtask& r) { return r.id == id; });
    };
    while (taken(micros)) ++micros;
    subtasks.append({u"new-"_s + QString::number(micros), s, false});
    return true;
}

void TodoEditorForm::removeSubtask(int index) {
    if (index >= 0 && index < subtasks.size()) subtasks.removeAt(index);
}

void TodoEditorForm::toggleHabitDay(int day) {
    if (day < 1 || day > 7) return;
    // removeOne() is false when the day was not in the list, so one call both tests and removes.
    // Removing keeps the order; an added day needs the sort.
    if (!habitDays.removeOne(day)) {
        habitDays.append(day);
        std::sort(habitDays.begin(), habitDays.end());
    }
}

void TodoEditorForm::setTimeField(const QDateTime& t) {
    if (kind == TodoKind::reminder) remindAt = t;
    else dueAt = t;
}

void TodoEditorForm::applyDate(const QDate& day) {
    if (!day.isValid()) return;
    // The clock time survives a change of day, cut to whole minutes; without a valid time the
    // present one is used.
    const QDateTime prev = timeField().isValid() ? timeField() : Clock::now();
    setTimeField(QDateTime(day, QTime(prev.time().hour(), prev.time().minute())));
}

void TodoEditorForm::applyTime(const QString& hm) {
    const QStringList parts = hm.split(u':');
    bool okH = false, okM = false;
    const int h = parts.value(0).toInt(&okH);
    const int m = parts.value(1).toInt(&okM);
    // Text without a colon, such as "7", has no second part and changes nothing. Numbers out of
    // range are clamped instead: "25:70" becomes 23:59.
    if (!okH || !okM) return;
    const QDateTime start = timeField().isValid() ? timeField() : Clock::now();
    setTimeField(QDateTime(start.date(), QTime(std::clamp(h, 0, 23), std::clamp(m, 0, 59))));
}

std::optional<TodoTask> TodoEditorForm::save() {
    if (saving) return std::nullopt;
    const QString t = title.trimmed();
    if (t.isEmpty()) {
        error = u"先写一个任务名"_s;
        return std::nullopt;
    }
    if (kind == TodoKind::reminder && !remindAt.isValid()) {
        error = u"提醒需要选一个时间"_s;
        return std::nullopt;
    }
    if (kind == TodoKind::task && !dueAt.isValid()) {
        error = u"待办需要选一个截止时间"_s;
        return std::nullopt;
    }
    // Set after the checks, so a refused form can be corrected and saved again, while a second
    // call after a successful one cannot create the task twice.
    saving = true;
    error.reset();
    QList<int> leads = leadMinutes;
    std::sort(leads.begin(), leads.end());
    TodoStore& store = TodoStore::instance();
    if (!m_initial) {
        TodoTaskInput in;
        in.title = t;
        in.note = note.trimmed();
        in.kind = kind;
        in.categoryId = categoryId;
        in.listId = listId;
        in.priority = priority;
        in.remindAt = remindAt;
        in.dueAt = dueAt;
        in.leadMinutes = kind == TodoKind::task ? leads : QList<int>{};
        in.habitDays = habitDays;
        in.habitTime = habitTime;
        TodoTask made = store.createTask(in);
        // The rows wait for createTask() because their final ids include the task's: row new-5 of
        // task a becomes new-5-a. That is why a new task with subtasks takes a second write.
        if (!subtasks.isEmpty()) {
            for (const TodoSubtask& row : subtasks) made.subtasks.append({row.id + u'-' + made.id, row.title, false});
            store.updateTask(made);
        }
        return made;
    }
    // The store's own record, so flags set elsewhere while the sheet was open stay.
    TodoTask task = store.taskById(m_initial->id).value_or(*m_initial);
    task.title = t;
    task.note = note.trimmed();
    task.kind = kind;
    task.categoryId = categoryId;
    task.listId = listId;
    // An edit drops what belongs to the other kinds, so a reminder turned into a task keeps no
    // remind time.
    task.remindAt = kind == TodoKind::reminder ? remindAt : QDateTime();
    task.dueAt = kind == TodoKind::task ? dueAt : QDateTime();
    task.leadMinutes = kind == TodoKind::task ? leads : QList<int>{};
    task.habitDays = kind == TodoKind::habit ? habitDays : QList<int>{};
    task.habitTime = habitTime;
    task.priority = priority;
    // Rows kept from the task carry their done flags as the store has them now.
    QList<TodoSubtask> rows = subtasks;
    for (TodoSubtask& row : rows)
        for (const TodoSubtask& live : task.subtasks)
            if (live.id == row.id) row.done = live.done;
    // Replaced after the loop above, which still needs the store's rows to read their done flags.
    task.subtasks = rows;
    store.updateTask(task);
    return task;
}

void TodoEditorForm::remove() {
    // A form for a new task has nothing stored yet, so this does nothing there.
    if (m_initial) TodoStore::instance().deleteTask(m_initial->id);
}

QString TodoEditorForm::kindHint(TodoKind k) {
    switch (k) {
    case TodoKind::reminder: return u"到点提醒你，不占完成率"_s;
    case TodoKind::task: return u"有截止时间，可以勾完成"_s;
    case TodoKind::habit: return u"按周重复，记录连续天数"_s;
    case TodoKind::quick: return u"不设时间，想到就做"_s;
    }
    return {};
}
