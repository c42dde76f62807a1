#include "todo/todo_ai.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "services/models.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Neither marker contains the other, so a line with only the update marker is not also taken as a
// create line.
const QString kUpdateMarker = u"[[TODO-UPDATE]]"_s;
const QString kCreateMarker = u"[[TODO]]"_s;

// Takes the span from the first opening brace to the last closing one, so words around the object
// do no harm. Two objects on one line give a span that is not valid JSON, and the result is empty.
std::optional<QJsonObject> _decodeObject(const QString& text) {
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open < 0 || close < 0 || open >= close) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(open, close - open + 1).toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

QString _textOf(const QJsonValue& v) { return (v.isUndefined() || v.isNull()) ? QString() : jsonTextForm(v); }

// Only a missing or blank title rejects the draft; the other fields fall back to defaults or stay
// empty. Titles are trimmed here because parseReply compares them with trimmed task titles.
std::optional<TodoDraft> _draftFromJson(const std::optional<QJsonObject>& object, bool update) {
    if (!object) return std::nullopt;
    const QJsonObject& o = *object;
    QString title = _textOf(o.value(u"title")).trimmed();
    if (title.isEmpty()) return std::nullopt;
    // The cut can land just after a space, hence the second trim.
    if (title.size() > TodoAi::kMaxTitle) title = title.left(TodoAi::kMaxTitle).trimmed();
    TodoDraft d;
    d.title = title;
    d.kind = TodoKindX::fromName(o.contains(u"kind") ? _textOf(o.value(u"kind")) : u"task"_s);
    d.at = TodoAi::parseDateTime(o.value(u"at"));
    const QJsonValue steps = o.value(u"subtasks");
    if (steps.isArray()) {
        for (const auto& item : steps.toArray()) {
            const QString s = jsonTextForm(item).trimmed();
            // The null test stands apart from the blank test, so a null entry is dropped whatever
            // its text form is. Skipped entries do not use up the cap.
            if (s.isEmpty() || (item.isNull())) continue;
            d.subtasks.append(s);
            if (d.subtasks.size() == TodoAi::kMaxSubtasks) break;
        }
    }
    d.category = _textOf(o.value(u"category")).trimmed();
    d.note = _textOf(o.value(u"note")).trimmed();
    bool ok = false;
    // Anything that does not read as a whole decimal number, such as "high", becomes 0. The range
    // is not limited here.
    const int priority = (o.contains(u"priority") ? _textOf(o.value(u"priority")) : u"0"_s).trimmed().toInt(&ok, 10);
    d.priority = ok ? priority : 0;
    d.update = update;
    return d;
}

QString _hm(const QDateTime& t) { return hourMinute(t); }

}  // namespace

// ---- context

QList<TodoTask> TodoAi::upcoming(const QList<TodoTask>& tasks, const QDateTime& now) {
    const QDate today = dayOf(now);
    QList<TodoTask> out;
    for (const auto& t : tasks) {
        if (t.done) continue;
        // Starts at 1 to leave out today. With now on 10 March the days tested are 11 to 17 March,
        // and the break keeps a repeating task from being listed once per day.
        for (int k = 1; k <= 7; ++k)
            if (t.occursOn(today.addDays(k))) {
                out.append(t);
                break;
            }
    }
    return out;
}

QString TodoAi::contextFor(const QList<MoodEntry>& moods, const QDateTime& now, int streak, const QList<TodoTask>& tasks,
                           int focusMinutes) {
    const QDate today = dayOf(now);
    QString out = u"当前时间："_s + Clock::dayKey(today) + u' ' + _hm(now) + u'\n';
    // These point into the caller's list, which stays unchanged for the whole call.
    QList<const TodoTask*> todays;
    for (const auto& t : tasks)
        if (t.occursOn(today)) todays.append(&t);
    QList<const TodoTask*> open;
    for (const auto* t : todays)
        if (!t->done) open.append(t);
    // The counts cover all of today's tasks, even when the list below stops at twelve. Five tasks
    // with two open read as 5, 3 and 2.
    out += u"今日任务 %1 条，已完成 %2 条，未完成 %3 条。\n"_s.arg(todays.size()).arg(todays.size() - open.size()).arg(open.size());
    if (!open.isEmpty()) {
        out += u"未完成：\n"_s;
        for (qsizetype i = 0; i < open.size() && i < 12; ++i) {
            const TodoTask& t = *open[i];
            const QString time = taskTimeText(t);
            out += u"- "_s + t.title + u"（"_s + TodoKindX::label(t.kind) + u"，"_s + (time.isEmpty() ? u"无时间"_s : time) + u"，"_s +
                   (t.note.isEmpty() ? u"无备注"_s : t.note) + u"）\n"_s;
        }
    }
    const QList<TodoTask> next = upcoming(tasks, now);
    if (!next.isEmpty()) {
        QStringList titles;
        for (qsizetype i = 0; i < next.size() && i < 10; ++i) titles.append(next[i].title);
        out += u"未来 7 天还有："_s + titles.join(u"、"_s) + u'\n';
    }
    out += u"今日专注：%1 分钟；连续完成：%2 天。\n"_s.arg(focusMinutes).arg(streak);
    const QString key = Clock::dayKey(today);
    QStringList todayMoods;
    for (const auto& m : moods)
        if (Clock::dayKey(dayOf(m.ts)) == key) todayMoods.append(_hm(m.ts) + u' ' + MoodKindX::label(m.kind));
    if (!todayMoods.isEmpty()) out += u"今日心情："_s + todayMoods.join(u"，"_s) + u'\n';
    return out;
}

// ---- replies

QDateTime TodoAi::parseDateTime(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) return {};
    const QString text = jsonTextForm(value).trimmed();
    if (text.isEmpty() || text == u"null"_s) return {};
    // Anchored at the start only, so text after the minutes is ignored: "2026-3-5 8:30:20" gives
    // 8:30. The time group is optional as a whole.
    static const QRegularExpression re(uR"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2}))?)"_s);
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        // Reached when the text does not start with a dashed date. A result in another time zone
        // is converted to local time, the form the branch below also returns.
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid()) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (d.isValid()) t = d.startOfDay();
        }
        if (!t.isValid()) return {};
        return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
    }
    const int year = m.captured(1).toInt();
    // Clamping keeps the date valid: "2026-13-40" becomes 31 December 2026. Day 31 of February
    // 2026 is 1 February plus 30 days, which is 3 March.
    const int month = std::clamp(m.captured(2).toInt(), 1, 12);
    const int day = std::clamp(m.captured(3).toInt(), 1, 31);
    // A date without a time means nine in the morning, not midnight.
    const int hour = m.captured(4).isEmpty() ? 9 : std::clamp(m.captured(4).toInt(), 0, 23);
    const int minute = m.captured(5).isEmpty() ? 0 : std::clamp(m.captured(5).toInt(), 0, 59);
    // Day 31 of a shorter month rolls into the next one, as the calendar does.
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    return QDateTime(date, QTime(hour, minute));
}

TodoReply TodoAi::parseReply(const QString& reply, const QList<TodoTask>& tasks) {
    QSet<QString> titles;
    for (const auto& t : tasks) titles.insert(t.title.trimmed());
    QStringList kept;
    QList<TodoDraft> drafts;
    for (const QString& line : reply.split(u'\n')) {
        // The update marker is tested first, so it decides when a line holds both.
        const bool update = line.contains(kUpdateMarker);
        if (!update && !line.contains(kCreateMarker)) {
            kept.append(line);
            continue;
        }
        const QString& marker = update ? kUpdateMarker : kCreateMarker;
        const QString rest = line.mid(line.indexOf(marker) + marker.size()).trimmed();
        // A reply may not flood the planner: lines past the cap give nothing.
        if (drafts.size() >= kMaxDrafts) continue;
        // A line that does not decode is still kept out of the chat text, and it does not count
        // towards the cap.
        if (auto d = _draftFromJson(_decodeObject(rest), update)) drafts.append(std::move(*d));
    }
    QString text = kept.join(u'\n').trimmed();
    // The receipt is built only when the reply had nothing but commands. Two creations and one
    // update of an unknown title mention just the two creations; if every draft is an unmatched
    // update, the text stays empty.
    if (text.isEmpty() && !drafts.isEmpty()) {
        qsizetype created = 0, updated = 0;
        for (const auto& d : drafts) {
            if (!d.update) ++created;
            else if (titles.contains(d.title)) ++updated;
        }
        QStringList parts;
        if (created > 0) parts.append(u"已为你创建 %1 条任务。"_s.arg(created));
        if (updated > 0) parts.append(u"已更新 %1 条任务。"_s.arg(updated));
        text = parts.join(u' ');
    }
    return {text, drafts};
}

QStringList TodoAi::writeDrafts(TodoStore& store, const QList<TodoDraft>& drafts) {
    QStringList written;
    for (const auto& d : drafts) {
        const QString title = d.title.trimmed();
        if (title.isEmpty()) continue;
        if (d.update) {
            // Holds a copy of the first match, so the edits below reach the store only through
            // updateTask. An update without a match is skipped and never creates a task.
            std::optional<TodoTask> match;
            for (const auto& t : store.tasks())
                if (t.title.trimmed() == title) {
                    match = t;
                    break;
                }
            if (!match) continue;
            TodoTask t = *match;
            // A new note is added after the old one, so "a" and "b" become "a；b"; a blank old note
            // is replaced. The draft's category, priority and subtasks are not applied to an
            // existing task.
            if (!d.note.isEmpty()) t.note = t.note.trimmed().isEmpty() ? d.note : t.note + u"；"_s + d.note;
            // The time goes to the field that belongs to the task's own kind, not the draft's.
            // Other kinds keep their times.
            if (d.at.isValid()) {
                if (t.kind == TodoKind::task) t.dueAt = d.at;
                else if (t.kind == TodoKind::reminder) t.remindAt = d.at;
            }
            store.updateTask(t);
            written.append(title);
            continue;
        }
        // This category stays when no category name equals the draft's exactly.
        QString categoryId = store.categoryOf(QString()).id;
        for (const auto& c : store.categories())
            if (c.name == d.category) {
                categoryId = c.id;
                break;
            }
        TodoTaskInput in;
        in.title = title;
        in.note = d.note;
        in.kind = d.kind;
        in.categoryId = categoryId;
        in.listId = store.lists().isEmpty() ? TodoList::defaultList().id : store.lists().first().id;
        // An invalid time leaves the reminder unset, while the due time below still gets a value.
        in.remindAt = d.at;
        // A task without a time is due this time tomorrow.
        in.dueAt = d.at.isValid() ? d.at : Clock::now().addDays(1);
        in.priority = d.priority;
        in.subtasks = d.subtasks;
        in.source = u"zuzu"_s;
        store.createTask(in);
        written.append(title);
    }
    return written;
}

// ---- daily review

QString TodoAi::reviewSystemPrompt() {
    // Sets tone and length only; the data and the order of the answer come from summaryPrompt, so
    // the two texts must agree.
    return u"你是一个客观的工作复盘记录员。只陈述事实与数据，不评价人格，不使用鼓励或奉承话术，不写"_s +
           u"\"你真棒\"\"太厉害了\"\"继续保持\""_s +
           u"这类句子。指出未完成时只描述事实与可能原因，原因只能来自用户自己写的内容，不要臆测。输出 3 到 5 句纯文本。"_s;
}

QString TodoAi::summaryPrompt(const QDate& day, int focusMinutes, const QList<MoodEntry>& moods, int streak,
                              const QList<TodoTask>& tasks) {
    QStringList done, open;
    // The conditional yields one of the two lists itself, not a copy, so the append lands in it.
    for (const auto& t : tasks) (t.done ? done : open).append(t.title);
    QString lines = u"日期："_s + Clock::dayKey(day) + u'\n';
    lines += u"任务总数：%1，已完成：%2，未完成：%3\n"_s.arg(tasks.size()).arg(done.size()).arg(open.size());
    if (!done.isEmpty()) lines += u"已完成："_s + done.join(u"、"_s) + u'\n';
    if (!open.isEmpty()) lines += u"未完成："_s + open.join(u"、"_s) + u'\n';
    QStringList notes;
    for (const auto& t : tasks)
        if (!t.note.trimmed().isEmpty()) notes.append(u"- "_s + t.title + u"："_s + t.note);
    if (!notes.isEmpty()) lines += u"任务备注：\n"_s + notes.join(u'\n') + u'\n';
    lines += u"专注时长：%1 分钟\n"_s.arg(focusMinutes);
    lines += u"连续完成天数：%1\n"_s.arg(streak);
    QStringList moodTexts;
    for (const auto& m : moods) {
        QString s = _hm(m.ts) + u' ' + MoodKindX::label(m.kind);
        if (!m.note.isEmpty()) s += u"（"_s + m.note + u"）"_s;
        moodTexts.append(s);
    }
    // Unlike the optional sections above, this line is written even without moods, so the model is
    // told that there are none.
    lines += u"心情记录："_s + (moodTexts.isEmpty() ? u"无"_s : moodTexts.join(u"；"_s)) + u'\n';
    return u"根据以下数据写今日复盘。先给一句结论，再说依据，最后指出一个具体的改进点。\n\n"_s + lines;
}

// The arguments are taken by value because a coroutine can outlive the caller's variables while it
// is suspended. An error raised by complete passes through to whoever awaits the summary.
QCoro::Task<QString> TodoAi::summary(QDate day, int focusMinutes, QList<MoodEntry> moods, int streak, QList<TodoTask> tasks,
                                     Complete complete) {
    const QString prompt = summaryPrompt(day, focusMinutes, moods, streak, tasks);
    const QString answer = co_await complete(prompt, 520, reviewSystemPrompt(), 0.3);
    co_return answer.trimmed();
}
