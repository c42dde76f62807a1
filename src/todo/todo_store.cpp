#include "todo/todo_store.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "services/api.h"
#include "services/notifications.h"
#include "services/platform_native.h"
#include "services/prefs.h"
#include "toolkit/clock.h"
#include "toolkit/epoch_ms.h"
#include "toolkit/parallel_runs.h"
#include "toolkit/written_record.h"

using namespace Qt::StringLiterals;

namespace {

bool g_remindersInTests = false;

bool _present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

QString _recordText(const QJsonValue& v) {
    return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

void _sortMoods(QList<MoodEntry>& moods) {
    std::stable_sort(moods.begin(), moods.end(), [](const MoodEntry& a, const MoodEntry& b) { return a.ts < b.ts; });
}

// QTimer waits at most about 24 days.
constexpr qint64 kMaxPassWaitMs = 20LL * 24 * 3600 * 1000;
// How long one turn of the loop hands reminders to the notification service.
constexpr qint64 kTodoArmSliceNs = 2'000'000;

// Tasks a run of the document's work takes at least.
constexpr qsizetype kTodoTasksPerRun = 8192;
// Tasks read from Qt values a run takes at least: each costs several
// microseconds, so even a merge's few thousand are worth sharing out.
constexpr qsizetype kTodoReadPerRun = 320;

// f(run, from, to) over [0, n) in neighbouring runs side by side; returns how
// many once every run has ended. Runs of a thread that writes records as
// trees write them so too.
template <typename F>
qsizetype todoInRuns(qsizetype n, F&& f, qsizetype perRun = kTodoTasksPerRun) {
    const bool trees = WrittenAsTrees::active();
    ParallelRuns::forRuns(n, perRun, [&](int run, qsizetype from, qsizetype to) {
        std::optional<WrittenAsTrees> asTrees;
        if (trees && run > 0) asTrees.emplace();
        f(qsizetype(run), from, to);
    });
    return ParallelRuns::runsFor(n, perRun);
}

}  // namespace

const QString TodoStore::kPrefKey = u"tovra_todo_v1"_s;

TodoStore& TodoStore::instance() {
    static auto* s = new TodoStore;
    return *s;
}

SyncedDocument<TodoData>::Format TodoStore::documentFormat() {
    return SyncedDocument<TodoData>::Format{
        .defaults = &TodoStore::defaults,
        .read = &TodoStore::readDocument,
        .write = &TodoStore::documentOf,
        .shape = {.members = {
                      {.name = u"tasks"_s, .kind = SyncedMember::Kind::list, .keyPrefix = u"task/"_s, .required = true},
                      {.name = u"lists"_s, .kind = SyncedMember::Kind::list, .keyPrefix = u"list/"_s},
                      {.name = u"categories"_s, .kind = SyncedMember::Kind::list, .keyPrefix = u"category/"_s},
                      {.name = u"reviews"_s, .kind = SyncedMember::Kind::map, .keyPrefix = u"review/"_s},
                      {.name = u"moods"_s, .kind = SyncedMember::Kind::list, .keyPrefix = u"mood/"_s},
                      {.name = u"autoReviewEnabled"_s, .kind = SyncedMember::Kind::value, .keyPrefix = u"settings/autoReview"_s},
                      {.name = u"autoReviewTime"_s, .kind = SyncedMember::Kind::value, .keyPrefix = u"settings/autoReview"_s},
                  }},
        // Every task's dates are local times, each made under Qt's and the C library's zone locks.
        .items = {.member = u"tasks"_s, .reader = &TodoStore::_taskReader, .runs = 4},
        .bulk = {.member = u"tasks"_s, .splice = &TodoStore::spliceTasks},
    };
}

TodoStore::TodoStore()
    : m_doc(
          SyncedDocumentConfig{
              .prefKey = kPrefKey,
              .remoteField = u"todo"_s,
              .title = u"计划"_s,
              .fetch = [] { return Api::todoGet(); },
              .fetchText = [] { return Api::todoGetText(); },
              .push = [](OrderedJson document) { return Api::todoSave(std::move(document)); },
              // The planner loads again after a clear, and keeps the key with the empty text.
              .loadedAfterClear = false,
              .clearWritesEmptyText = true,
          },
          documentFormat(),
          this) {
    m_passSoon.setSingleShot(true);
    m_passSoon.setInterval(0);
    connect(&m_passSoon, &QTimer::timeout, this, [this] { _pass(false); });
    m_passTimer.setSingleShot(true);
    connect(&m_passTimer, &QTimer::timeout, this, [this] { _pass(false); });
    m_outboxSoon.setSingleShot(true);
    m_outboxSoon.setInterval(0);
    connect(&m_outboxSoon, &QTimer::timeout, this, [this] { _drainOutbox(false); });
    m_doc.onStateReplaced = [this] {
        ++m_tasksGen;
        // A change the store made itself names its tasks; anything else
        // (a load, a sync, a clear) may have moved every one.
        if (!m_localSave) m_needsRebuild = true;
        m_passSoon.start();
    };
}

TodoData TodoStore::defaults() { return TodoData{{}, {TodoList::defaultList()}, TodoCategory::builtIns(), {}, {}, true, u"21:30"_s}; }

// ---- document form

OrderedJson TodoStore::documentOf(const TodoData& data, qint64 updatedAt) {
    // Every task's date-times in a few runs side by side: their offsets are learnt once per run.
    // Tasks written as trees (a merge's few thousand) cost as much as tasks read: shared out as those.
    OrderedJson::Array taskItems(size_t(data.tasks.size()));
    todoInRuns(
        data.tasks.size(),
        [&](qsizetype, qsizetype from, qsizetype to) {
            const EpochMsBatch batch;
            for (qsizetype i = from; i < to; ++i) taskItems[size_t(i)] = data.tasks[i].toJson();
        },
        WrittenAsTrees::active() ? kTodoReadPerRun : kTodoTasksPerRun);
    OrderedJson tasks(std::move(taskItems));
    const EpochMsBatch batch;
    OrderedJson lists = OrderedJson::array();
    for (const auto& l : data.lists) lists.append(l.toJson());
    OrderedJson categories = OrderedJson::array();
    for (const auto& c : data.categories) categories.append(c.toJson());
    OrderedJson reviews = OrderedJson::object();
    for (auto it = data.reviews.cbegin(); it != data.reviews.cend(); ++it) reviews.set(it.key(), it->toJson());
    OrderedJson moods = OrderedJson::array();
    for (const auto& m : data.moods) moods.append(m.toJson());
    // Set one by one: a list of members would be copied, tasks and all.
    OrderedJson doc = OrderedJson::object();
    doc.set(u"tasks"_s, std::move(tasks));
    doc.set(u"lists"_s, std::move(lists));
    doc.set(u"categories"_s, std::move(categories));
    doc.set(u"reviews"_s, std::move(reviews));
    doc.set(u"moods"_s, std::move(moods));
    doc.set(u"autoReviewEnabled"_s, data.autoReviewEnabled);
    doc.set(u"autoReviewTime"_s, data.autoReviewTime);
    doc.set(u"updatedAt"_s, updatedAt);
    return doc;
}

std::optional<TodoData> TodoStore::readDocument(const QJsonObject& doc, SyncedReadReport& report) {
    TodoData data = defaults();
    auto skip = [&report](const QString& what, const QJsonValue& v) { _skip(report, what, v); };

    const QJsonValue categories = doc.value(u"categories");
    if (categories.isArray()) {
        QList<TodoCategory> read;
        for (const auto& item : categories.toArray()) {
            if (!item.isObject()) continue;
            TodoCategory c = TodoCategory::fromJson(item.toObject());
            if (!c.id.isEmpty()) read.append(std::move(c));
        }
        if (!read.isEmpty()) data.categories = std::move(read);
    }

    const QJsonValue lists = doc.value(u"lists");
    if (lists.isArray()) {
        QList<TodoList> read;
        for (const auto& item : lists.toArray()) {
            if (!item.isObject()) continue;
            TodoList l = TodoList::fromJson(item.toObject());
            if (!l.id.isEmpty()) read.append(std::move(l));
        }
        if (!read.isEmpty()) data.lists = std::move(read);
    }

    // Members that hold the user's records must be lists: anything else is a
    // damaged document, kept aside whole rather than read as "no tasks".
    const QJsonValue tasks = doc.value(u"tasks");
    if (_present(tasks)) {
        if (!tasks.isArray()) return std::nullopt;
        const QJsonArray list = tasks.toArray();
        // In runs side by side where there are many, each with what it skipped, joined in order.
        std::vector<QList<TodoTask>> parts(size_t(ParallelRuns::runsFor(list.size(), kTodoReadPerRun)));
        std::vector<SyncedReadReport> skipped(parts.size());
        const qsizetype runs = todoInRuns(
            list.size(),
            [&](qsizetype run, qsizetype from, qsizetype to) {
                QList<TodoTask>& part = parts[size_t(run)];
                part.reserve(to - from);
                for (qsizetype i = from; i < to; ++i) {
                    const QJsonValue item = list.at(i);
                    // Never dropped unseen: what cannot be read is kept in the document as it is.
                    auto t = item.isObject() ? TodoTask::fromJson(item.toObject()) : std::nullopt;
                    if (!t || t->id.isEmpty() || t->title.isEmpty()) {
                        _skip(skipped[size_t(run)], u"task"_s, item);
                        continue;
                    }
                    part.append(std::move(*t));
                }
            },
            kTodoReadPerRun);
        data.tasks.reserve(list.size());
        for (qsizetype r = 0; r < runs; ++r) {
            data.tasks.append(std::move(parts[size_t(r)]));
            report.append(skipped[size_t(r)]);
        }
        _freshIdsForDuplicates(data.tasks);
    }

    const QJsonValue reviews = doc.value(u"reviews");
    if (reviews.isObject()) {
        const QJsonObject map = reviews.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            auto r = it->isObject() ? DailyReview::fromJson(it->toObject()) : std::optional<DailyReview>(DailyReview::fromJson({}));
            if (!r) {
                report.skip(u"review"_s, it.key());
                continue;
            }
            data.reviews.insert(it.key(), std::move(*r));
        }
    }

    const QJsonValue moods = doc.value(u"moods");
    if (_present(moods)) {
        if (!moods.isArray()) return std::nullopt;
        for (const auto& item : moods.toArray()) {
            if (!item.isObject()) continue;
            auto m = MoodEntry::fromJson(item.toObject());
            if (!m) {
                skip(u"mood record"_s, item);
                continue;
            }
            if (m->date.isEmpty()) continue;
            data.moods.append(std::move(*m));
        }
        _sortMoods(data.moods);
    }

    data.autoReviewEnabled = doc.value(u"autoReviewEnabled") != QJsonValue(false);
    data.autoReviewTime = TodoJson::text(doc.value(u"autoReviewTime"), u"21:30"_s);
    return data;
}


// Runs of a merge's tasks are moved, not copied, into the list they join.
static_assert(std::is_nothrow_move_constructible_v<TodoTask>);

void TodoStore::spliceTasks(TodoData& into, const TodoData& local, const QList<RecordMerge::BulkPick>& order) {
    QHash<QString, qsizetype> fresh;
    fresh.reserve(into.tasks.size());
    for (qsizetype i = 0; i < into.tasks.size(); ++i) fresh.insert(into.tasks[i].id, i);
    // The copies in a few runs side by side, the first into the list itself
    // (room for all of them), the later ones moved in after it in order.
    std::vector<QList<TodoTask>> parts(size_t(ParallelRuns::runsFor(order.size(), kTodoTasksPerRun)));
    // The list's fresh memory mapped first, side by side: faulted in page by
    // page as the copies reach it, it would hold them up by turns.
    parts[0].reserve(order.size());
    ParallelRuns::touchPages(reinterpret_cast<char*>(parts[0].data()), order.size() * qsizetype(sizeof(TodoTask)));
    const qsizetype runs = todoInRuns(order.size(), [&](qsizetype run, qsizetype from, qsizetype to) {
        QList<TodoTask>& part = parts[size_t(run)];
        if (run > 0) part.reserve(to - from);
        for (qsizetype i = from; i < to; ++i) {
            const RecordMerge::BulkPick& pick = order[i];
            if (pick.local >= 0) part.append(local.tasks[pick.local]);
            else if (const auto it = fresh.constFind(pick.key); it != fresh.cend()) part.append(std::as_const(into.tasks)[*it]);
        }
    });
    QList<TodoTask> out = std::move(parts[0]);
    for (qsizetype r = 1; r < runs; ++r) out.append(std::move(parts[size_t(r)]));
    // Every id once: the picks are the merge's keys, which the reduction
    // takes only where each side holds each once.
    into.tasks = std::move(out);
}

void TodoStore::setRunsForTests(std::optional<qsizetype> tasksPerRun, std::optional<qsizetype> runsAtMost) {
    ParallelRuns::setWorkersForTests(int(runsAtMost.value_or(0)), tasksPerRun.value_or(0));
}

void TodoStore::_skip(SyncedReadReport& report, const QString& what, const QJsonValue& v) {
    // The synced document logs what was skipped and keeps the record as it is.
    const QString id = v.isObject() ? v.toObject().value(u"id").toString() : QString();
    report.skip(what, id.isEmpty() ? _recordText(v).left(80) : id);
}

void TodoStore::_freshIdsForDuplicates(QList<TodoTask>& tasks) {
    RecordMerge::freshIdsForDuplicates(tasks, [](const TodoTask& t) { return t.id; }, [](TodoTask& t, const QString& id) { t.id = id; });
}

// ---- reading

std::optional<TodoTask> TodoStore::taskById(const QString& id) const {
    for (const auto& t : tasks())
        if (t.id == id) return t;
    return std::nullopt;
}

TodoList TodoStore::listOf(const QString& listId) const {
    for (const auto& l : lists())
        if (l.id == listId) return l;
    return lists().isEmpty() ? TodoList::defaultList() : lists().first();
}

TodoCategory TodoStore::categoryOf(const QString& categoryId) const {
    for (const auto& c : categories())
        if (c.id == categoryId) return c;
    return categories().isEmpty() ? TodoCategory::standBy() : categories().first();
}

QList<TodoTask> TodoStore::tasksOn(const QDate& day) const {
    struct Row {
        const TodoTask* task;
        qint64 at;  // its time that day in ms, or the creation time for timeless ones
        bool timed;
    };
    // The day's midnight once: looking it up per habit dominates a busy week.
    const qint64 dayStartMs = day.startOfDay().toMSecsSinceEpoch();
    QList<Row> rows;
    for (const auto& t : tasks()) {
        if (!t.occursOn(day)) continue;
        if (t.kind == TodoKind::habit) {
            const auto [hour, minute] = t.habitHourMinute();
            rows.append({&t, dayStartMs + (qint64(hour) * 3600 + qint64(minute) * 60) * 1000, true});
            continue;
        }
        const QDateTime at = t.scheduledAt(day);
        rows.append({&t, at.isValid() ? at.toMSecsSinceEpoch() : t.createdAt.toMSecsSinceEpoch(), at.isValid()});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.task->done != b.task->done) return !a.task->done;
        if (a.timed != b.timed) return a.timed;
        return a.at < b.at;
    });
    QList<TodoTask> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.append(*r.task);
    return out;
}

QList<TodoTask> TodoStore::todayTasks() const { return tasksOn(Clock::today()); }

int TodoStore::doneOn(const QDate& day) const {
    int n = 0;
    for (const auto& t : tasks())
        if (t.done && t.doneAt.isValid() && dayOf(t.doneAt) == day) ++n;
    return n;
}

QList<DayCount> TodoStore::weekDone() const {
    const QDate today = Clock::today();
    QHash<QDate, int> counts;
    for (const auto& t : tasks())
        if (t.done && t.doneAt.isValid()) {
            const QDate d = dayOf(t.doneAt);
            if (d <= today && d > today.addDays(-7)) ++counts[d];
        }
    QList<DayCount> out;
    for (int i = 6; i >= 0; --i) {
        const QDate d = today.addDays(-i);
        out.append({d, counts.value(d)});
    }
    return out;
}

int TodoStore::streak() const {
    QSet<QDate> days;
    for (const auto& t : tasks())
        if (t.done && t.doneAt.isValid()) days.insert(dayOf(t.doneAt));
    QDate d = Clock::today();
    if (!days.contains(d)) d = d.addDays(-1);
    int n = 0;
    while (n < 3650 && days.contains(d)) {
        ++n;
        d = d.addDays(-1);
    }
    return n;
}

QList<MoodEntry> TodoStore::moodsOn(const QDate& day) const {
    const QString key = Clock::dayKey(day);
    QList<MoodEntry> out;
    for (const auto& m : moods())
        if (m.date == key) out.append(m);
    _sortMoods(out);
    return out;
}

QList<DayMood> TodoStore::moodTrend() const {
    const QDate today = Clock::today();
    QList<DayMood> out;
    for (int i = 6; i >= 0; --i) {
        const QDate d = today.addDays(-i);
        const auto list = moodsOn(d);
        out.append({d, list.isEmpty() ? std::nullopt : std::optional<MoodEntry>(list.last())});
    }
    return out;
}

std::optional<DailyReview> TodoStore::reviewFor(const QDate& day) const {
    const auto it = reviews().constFind(Clock::dayKey(day));
    if (it == reviews().cend()) return std::nullopt;
    return *it;
}

// ---- changing

void TodoStore::_ensureLoaded() {
    // A change before the first load would otherwise save over the stored planner.
    if (!m_doc.ensureLoaded()) return;
    notify();
    syncFromAccount(false);
}

void TodoStore::_save(const QStringList& taskIds) {
    // A whole new plan still to come takes every task anyway.
    if (!m_needsRebuild) m_replanIds.append(taskIds);
    m_localSave = true;
    m_doc.save();
    m_localSave = false;
}

QString TodoStore::_newId(const QString& prefix) {
    return prefix + QLatin1Char('-') + QString::number(Clock::nowMs() * 1000) + QLatin1Char('-') + QString::number(m_seq++);
}

TodoTask* TodoStore::_task(const QString& id) {
    for (auto& t : m_doc.edit().tasks)
        if (t.id == id) return &t;
    return nullptr;
}

TodoTask TodoStore::createTask(const TodoTaskInput& in) {
    _ensureLoaded();
    TodoTask t;
    t.id = _newId(u"t"_s);
    t.title = in.title.trimmed();
    t.note = in.note.trimmed();
    t.kind = in.kind;
    t.categoryId = in.categoryId;
    t.listId = in.listId;
    if (in.kind == TodoKind::reminder) t.remindAt = in.remindAt;
    if (in.kind == TodoKind::task) t.dueAt = in.dueAt;
    if (in.kind == TodoKind::habit) {
        QList<int> days;
        for (int d : in.habitDays.value_or(QList<int>{}))
            if (d >= 1 && d <= 7 && !days.contains(d)) days.append(d);
        if (days.isEmpty()) days = {1, 2, 3, 4, 5, 6, 7};
        std::sort(days.begin(), days.end());
        t.habitDays = days;
    }
    for (const QString& title : in.subtasks) {
        const QString s = title.trimmed();
        if (!s.isEmpty()) t.subtasks.append({_newId(u"s"_s), s, false});
    }
    t.leadMinutes = in.kind == TodoKind::task ? in.leadMinutes : QList<int>{};
    t.habitTime = in.habitTime;
    t.createdAt = Clock::now();
    t.priority = in.priority;
    t.source = in.source;
    m_doc.edit().tasks.append(t);
    m_doc.markChanged(u"task/"_s + t.id);
    _save({t.id});
    return t;
}

void TodoStore::updateTask(const TodoTask& task) {
    _ensureLoaded();
    TodoTask* t = _task(task.id);
    if (!t) return;
    *t = task;
    m_doc.markChanged(u"task/"_s + task.id);
    _save({task.id});
}

void TodoStore::deleteTask(const QString& id) {
    _ensureLoaded();
    if (m_doc.edit().tasks.removeIf([&](const TodoTask& t) { return t.id == id; }) == 0) return;
    m_doc.markDeleted(u"task/"_s + id);
    _save({id});
}

void TodoStore::setTaskState(const TodoTask& task, TodoTaskState state) {
    _ensureLoaded();
    TodoTask* t = _task(task.id);
    if (!t) return;
    t->done = state == TodoTaskState::done;
    t->doing = state == TodoTaskState::doing;
    t->doneAt = t->done ? Clock::now() : QDateTime();
    m_doc.markChanged(u"task/"_s + t->id);
    _save({t->id});
}

void TodoStore::toggleFocus(const TodoTask& task) {
    _ensureLoaded();
    TodoTask* t = _task(task.id);
    if (!t) return;
    t->priority = t->priority > 0 ? 0 : 1;
    m_doc.markChanged(u"task/"_s + t->id);
    _save({t->id});
}

void TodoStore::toggleSubtask(const QString& subtaskId) {
    _ensureLoaded();
    for (auto& t : m_doc.edit().tasks)
        for (auto& s : t.subtasks)
            if (s.id == subtaskId) {
                s.done = !s.done;
                m_doc.markChanged(u"task/"_s + t.id);
                _save({t.id});
                return;
            }
}

TodoList TodoStore::addList(quint32 color, const QString& icon, const QString& name) {
    _ensureLoaded();
    TodoList l{_newId(u"l"_s), name.trimmed(), color, icon};
    m_doc.edit().lists.append(l);
    m_doc.markChanged(u"list/"_s + l.id);
    _save();
    return l;
}

void TodoStore::updateList(const TodoList& list) {
    _ensureLoaded();
    for (auto& l : m_doc.edit().lists)
        if (l.id == list.id) {
            l = list;
            m_doc.markChanged(u"list/"_s + l.id);
            _save();
            return;
        }
}

void TodoStore::deleteList(const QString& id) {
    _ensureLoaded();
    if (lists().size() <= 1) return;
    auto& data = m_doc.edit();
    data.lists.removeIf([&](const TodoList& l) { return l.id == id; });
    m_doc.markDeleted(u"list/"_s + id);
    if (data.lists.isEmpty()) data.lists.append(TodoList::defaultList());
    const QString first = data.lists.first().id;
    QStringList moved;
    for (auto& t : data.tasks)
        if (t.listId == id) {
            t.listId = first;
            m_doc.markChanged(u"task/"_s + t.id);
            moved.append(t.id);
        }
    _save(moved);
}

TodoCategory TodoStore::addCategory(quint32 color, const QString& icon, const QString& name) {
    _ensureLoaded();
    TodoCategory c{_newId(u"c"_s), name.trimmed(), color, icon, false};
    m_doc.edit().categories.append(c);
    m_doc.markChanged(u"category/"_s + c.id);
    _save();
    return c;
}

void TodoStore::updateCategory(const TodoCategory& category) {
    _ensureLoaded();
    for (auto& c : m_doc.edit().categories)
        if (c.id == category.id) {
            c = category;
            m_doc.markChanged(u"category/"_s + c.id);
            _save();
            return;
        }
}

void TodoStore::deleteCategory(const QString& id) {
    _ensureLoaded();
    if (categoryOf(id).builtIn) return;
    auto& data = m_doc.edit();
    data.categories.removeIf([&](const TodoCategory& c) { return c.id == id; });
    m_doc.markDeleted(u"category/"_s + id);
    // The last of a document's own categories gone: the built-ins come back,
    // so every task still has a category to show.
    if (data.categories.isEmpty()) data.categories = TodoCategory::builtIns();
    const QString first = data.categories.first().id;
    QStringList moved;
    for (auto& t : data.tasks)
        if (t.categoryId == id) {
            t.categoryId = first;
            m_doc.markChanged(u"task/"_s + t.id);
            moved.append(t.id);
        }
    _save(moved);
}

MoodEntry TodoStore::addMood(MoodKind kind, const QDateTime& at, const QString& note) {
    _ensureLoaded();
    MoodEntry m{_newId(u"m"_s), Clock::dayKey(dayOf(at)), kind, note.trimmed(), at};
    auto& moods = m_doc.edit().moods;
    moods.append(m);
    _sortMoods(moods);
    m_doc.markChanged(u"mood/"_s + m.id);
    _save();
    return m;
}

void TodoStore::deleteMood(const QString& id) {
    _ensureLoaded();
    if (m_doc.edit().moods.removeIf([&](const MoodEntry& m) { return m.id == id; }) == 0) return;
    m_doc.markDeleted(u"mood/"_s + id);
    _save();
}

QCoro::Task<> TodoStore::saveReview(const QDate& day, const QString& text, bool ai, bool autoMade) {
    _ensureLoaded();
    const QString trimmed = text.trimmed();
    auto& reviews = m_doc.edit().reviews;
    const QString key = Clock::dayKey(day);
    if (trimmed.isEmpty()) {
        reviews.remove(key);
        m_doc.markDeleted(u"review/"_s + key);
    } else {
        reviews.insert(key, DailyReview{trimmed, ai, autoMade, Clock::now()});
        m_doc.markChanged(u"review/"_s + key);
    }
    _save();
    co_await m_doc.flushWrites();
}

void TodoStore::setAutoReview(std::optional<bool> enabled, std::optional<QString> time) {
    _ensureLoaded();
    auto& data = m_doc.edit();
    if (enabled) data.autoReviewEnabled = *enabled;
    if (time) data.autoReviewTime = *time;
    m_doc.markChanged(u"settings/autoReview"_s);
    _save();
}

// ---- life cycle

QCoro::Task<> TodoStore::ensureInit() {
    // Read on a worker; until it lands the store holds nothing and the
    // screens show their skeletons.
    const bool loadedNow = co_await m_doc.ensureLoadedOffThread();
    if (!loadedNow) co_return;
    notify();
    syncFromAccount(false);
}

QCoro::Task<> TodoStore::syncFromAccount(bool force) { return m_doc.syncFromAccount(force); }

QCoro::Task<> TodoStore::clearLocal(SyncedClearOptions options) {
    // No reminder of the cleared planner may fire later.
    _cancelAllReminders();
    co_await m_doc.clearLocal(options);
}

void TodoStore::setRemindersInTests(bool on) { g_remindersInTests = on; }

void TodoStore::resetForTests() {
    m_doc.resetForTests();
    m_seq = 0;
    m_passSoon.stop();
    m_passTimer.stop();
    m_outboxSoon.stop();
    m_outbox.clear();
    m_plan.clear();
    ++m_planVersion;
    m_needsRebuild = true;
    m_replanIds.clear();
    m_nextPassAt = {};
}

// ---- reminders

void TodoStore::_cancelAllReminders() {
    m_outbox.clear();
    m_outboxSoon.stop();
    const QMap<int, TodoReminder>& armed = m_plan.reminders();
    for (auto it = armed.cbegin(); it != armed.cend(); ++it) Notifications::cancel(it.key());
    m_plan.clear();
    ++m_planVersion;
    m_needsRebuild = true;
    m_replanIds.clear();
    m_passTimer.stop();
    m_nextPassAt = {};
}

void TodoStore::reschedule() { _pass(true); }

void TodoStore::_pass(bool wait) {
    m_passSoon.stop();
    if (Platform::isTest() && !g_remindersInTests) return;
    if (!m_doc.loaded()) {
        _cancelAllReminders();
        return;
    }
    // The changes stay noted: the pass after the switch comes back takes them.
    if (!Notifications::enabled()) return;
    const QDateTime now = Clock::now();
    if (!m_needsRebuild) {
        if (auto delta = m_plan.update(tasks(), m_replanIds, now)) {
            m_replanIds.clear();
            _hand(std::move(*delta), wait);
            return;
        }
        m_needsRebuild = true;
    }
    if (!wait) {
        _rebuildOffThread();
        return;
    }
    // A plan still being made on a worker is older than this one.
    ++m_planVersion;
    TodoReminderPlan::Delta delta = m_plan.rebuild(tasks(), now);
    m_needsRebuild = false;
    m_replanIds.clear();
    _hand(std::move(delta), true);
}

QCoro::Task<> TodoStore::_rebuildOffThread() {
    // The one in flight sees any newer change when it lands and goes again.
    if (m_rebuilding) co_return;
    m_rebuilding = true;
    for (;;) {
        const quint64 gen = m_tasksGen;
        const quint64 version = m_planVersion;
        auto future = QtConcurrent::run([plan = m_plan, tasks = tasks(), now = Clock::now()]() mutable {
            TodoReminderPlan::Delta delta = plan.rebuild(tasks, now);
            return std::make_pair(std::move(plan), std::move(delta));
        });
        auto made = co_await future;
        // A pass that waited did it meanwhile, or the planner is gone.
        if (!m_needsRebuild || !m_doc.loaded() || !Notifications::enabled()) break;
        if (Platform::isTest() && !g_remindersInTests) break;
        if (gen != m_tasksGen || version != m_planVersion) continue;
        // The old plan's thousands of entries are freed on a worker, not between two frames.
        QtConcurrent::run([gone = std::exchange(m_plan, std::move(made.first))] {});
        ++m_planVersion;
        m_needsRebuild = false;
        m_replanIds.clear();
        _hand(std::move(made.second), false);
        break;
    }
    m_rebuilding = false;
}

void TodoStore::_hand(TodoReminderPlan::Delta delta, bool all) {
    // Taken as it is: thousands of reminders are not copied between two frames.
    if (!delta.isEmpty()) m_outbox.append(Handover{std::move(delta), 0});
    _drainOutbox(all);
    _armPassTimer();
}

void TodoStore::_drainOutbox(bool all) {
    // A whole plan of thousands is handed over in slices, the loop running between them.
    QElapsedTimer spent;
    spent.start();
    while (!m_outbox.isEmpty()) {
        Handover& next = m_outbox.first();
        const qsizetype cancels = next.delta.cancelled.size();
        const qsizetype total = cancels + next.delta.armed.size();
        while (next.done < total) {
            if (!all && spent.nsecsElapsed() > kTodoArmSliceNs) {
                m_outboxSoon.start();
                return;
            }
            const qsizetype i = next.done++;
            // Read through const: the lists may be shared, and a copy of thousands would stall.
            if (i < cancels) {
                Notifications::cancel(next.delta.cancelled.at(i));
            } else {
                const TodoReminder& r = next.delta.armed.at(i - cancels);
                Notifications::schedule(r.id, r.title, r.body, r.at);
            }
        }
        m_outbox.removeFirst();
    }
    m_outboxSoon.stop();
}

void TodoStore::_armPassTimer() {
    m_passTimer.stop();
    m_nextPassAt = m_plan.earliest();
    if (!m_nextPassAt.isValid()) return;
    // A moment after the earliest reminder: it has fired, the next ones are planned.
    m_nextPassAt = m_nextPassAt.addSecs(1);
    const qint64 wait = std::clamp<qint64>(Clock::now().msecsTo(m_nextPassAt), 0, kMaxPassWaitMs);
    m_passTimer.start(int(wait));
}
