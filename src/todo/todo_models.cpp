#include "todo/todo_models.h"

#include <QJsonArray>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <simdjson.h>
#include <cmath>
#include <ctime>

#include "services/models.h"
#include "toolkit/clock.h"
#include "toolkit/epoch_ms.h"

using namespace Qt::StringLiterals;

namespace {

// ±100,000,000 days around the epoch: what QDateTime can hold.
constexpr qint64 kMaxMs = 8'640'000'000'000'000;

struct ReadError {};

// An absent member and an explicit null are treated alike, so both lead to the default.
bool _missing(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

qint64 _checkedMs(double ms) {
    // The finite test has to be there for NaN, which compares false with both bounds and would
    // pass them. The range check comes before the cast because converting a double that does not
    // fit into qint64 is undefined. Fractions are cut toward zero: -1.5 becomes -1.
    if (!std::isfinite(ms) || ms < -double(kMaxMs) || ms > double(kMaxMs)) throw ReadError{};
    return qint64(std::trunc(ms));
}

// A kind must be a text when it is there at all.
QString _kindText(const QJsonValue& v) {
    // The empty text matches no name, so fromName() then gives its default kind. A number or list
    // instead of a text rejects the whole record.
    if (_missing(v)) return {};
    if (!v.isString()) throw ReadError{};
    return v.toString();
}
QString _kindText(const SimdJson::Field& f) { return f.string ? *f.string : _kindText(f.json); }

QJsonArray _listOrEmpty(const QJsonValue& v) {
    if (_missing(v)) return {};
    if (!v.isArray()) throw ReadError{};
    return v.toArray();
}
QJsonArray _listOrEmpty(const SimdJson::Field& f) {
    // A field with its string set holds a text, which is no list; its json part is not consulted
    // then.
    if (f.string) throw ReadError{};
    return _listOrEmpty(f.json);
}

template <typename V>
QDateTime _dateOrNow(const V& v) {
    // A missing or unreadable date becomes the present time, but a number beyond the allowed range
    // still throws.
    const QDateTime t = TodoJson::asDate(v);
    return t.isValid() ? t : Clock::now();
}

// Strict on purpose of the comparison: the number 1 and the text "true" both count as false.
bool _todoIsTrue(const SimdJson::Field& f) { return !f.string && f.json == QJsonValue(true); }

qint64 _todoIntOfText(const QString& text, qint64 fallback) {
    bool ok = false;
    // The whole trimmed text must be a decimal integer: " 42 " gives 42, "4.5" gives the fallback.
    const qint64 i = text.trimmed().toLongLong(&ok, 10);
    return ok ? i : fallback;
}

QDateTime _todoDateOfText(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty()) return {};
    bool ok = false;
    // Digits alone are tried first and mean milliseconds, so "20240105" is 5 h 37 min after the
    // epoch, not a date in 2024. Going through double loses nothing, since the range _checkedMs()
    // accepts lies below 2^53.
    const qint64 ms = s.toLongLong(&ok, 10);
    if (ok) return QDateTime::fromMSecsSinceEpoch(_checkedMs(double(ms)));
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid()) {
        // Text the date-time parser refuses gets a second try as a plain date, taken as the start
        // of that local day.
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid()) t = d.startOfDay();
    }
    if (!t.isValid()) return {};
    // Text with a zone is moved to local time, which can change the day: 2024-03-01T23:30:00Z is
    // 07:30 on 2 March at UTC+8.
    return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
}

const QStringList& _weekdayChars() {
    // Monday comes first to match Qt's day numbers, so day d is at index d - 1.
    static const QStringList c{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
    return c;
}

}  // namespace

// ---- enumerations

QString TodoKindX::name(TodoKind k) {
    // These names go into the stored JSON; changing one makes saved records with the old name read
    // as a task.
    switch (k) {
    case TodoKind::reminder: return u"reminder"_s;
    case TodoKind::task: return u"task"_s;
    case TodoKind::habit: return u"habit"_s;
    case TodoKind::quick: return u"quick"_s;
    }
    return u"task"_s;
}

TodoKind TodoKindX::fromName(const QString& name) {
    // Searches by calling name(), so the two directions cannot drift apart. A new kind must be
    // added to this list, or it is written correctly and read back as a task.
    for (TodoKind k : {TodoKind::reminder, TodoKind::task, TodoKind::habit, TodoKind::quick})
        if (TodoKindX::name(k) == name) return k;
    return TodoKind::task;
}

QString TodoKindX::label(TodoKind k) {
    switch (k) {
    case TodoKind::reminder: return u"提醒"_s;
    case TodoKind::task: return u"待办"_s;
    case TodoKind::habit: return u"习惯"_s;
    case TodoKind::quick: return u"随手做"_s;
    }
    return {};
}

QString MoodKindX::name(MoodKind k) {
    switch (k) {
    case MoodKind::happy: return u"happy"_s;
    case MoodKind::calm: return u"calm"_s;
    case MoodKind::neutral: return u"neutral"_s;
    case MoodKind::tired: return u"tired"_s;
    case MoodKind::low: return u"low"_s;
    case MoodKind::anxious: return u"anxious"_s;
    }
    return u"neutral"_s;
}

MoodKind MoodKindX::fromName(const QString& name) {
    // Works like the task kinds' look-up: an unknown or empty name gives neutral, and a new mood
    // must be added here as well.
    for (MoodKind k : {MoodKind::happy, MoodKind::calm, MoodKind::neutral, MoodKind::tired, MoodKind::low, MoodKind::anxious})
        if (MoodKindX::name(k) == name) return k;
    return MoodKind::neutral;
}

QString MoodKindX::label(MoodKind k) {
    switch (k) {
    case MoodKind::happy: return u"开心"_s;
    case MoodKind::calm: return u"平静"_s;
    case MoodKind::neutral: return u"一般"_s;
    case MoodKind::tired: return u"疲惫"_s;
    case MoodKind::low: return u"低落"_s;
    case MoodKind::anxious: return u"焦虑"_s;
    }
    return {};
}

quint32 MoodKindX::colorFor(MoodKind k, bool dark) {
    switch (k) {
    case MoodKind::happy: return dark ? 0xFFEBB554 : 0xFFE0A03E;
    case MoodKind::calm: return dark ? 0xFFA5BDD8 : 0xFF8FA6BE;
    case MoodKind::neutral: return dark ? 0xFFB8AE9C : 0xFFA79E8C;
    case MoodKind::tired: return dark ? 0xFFACA2B8 : 0xFF9A8FA6;
    case MoodKind::low: return dark ? 0xFF93A2B8 : 0xFF7C8AA0;
    case MoodKind::anxious: return dark ? 0xFFD09A72 : 0xFFC4855D;
    }
    // Reached for a value outside the enumeration; it is the light shade of neutral, whatever dark
    // says.
    return 0xFFA79E8C;
}

QString moodKindLabel(MoodKind k) { return MoodKindX::label(k); }

// The conversion comes before taking the date, so a time kept in UTC counts for the day the user
// sees.
QDate dayOf(const QDateTime& t) { return t.isValid() ? t.toLocalTime().date() : QDate(); }

// ---- lenient values

qint64 TodoJson::asInt(const QJsonValue& v, qint64 fallback) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        // Whole numbers leave here, keeping 64-bit integers exact that a double would round. For
        // 2.7 toInteger() gives 0, the comparison fails and the truncation below returns 2.
        if (double(i) == d) return i;
        // The limit lies just under 2^63, about 9.22e18, so the cast that follows cannot overflow.
        if (!std::isfinite(d) || std::abs(d) >= 9.2e18) return fallback;
        return qint64(std::trunc(d));
    }
    if (v.isString()) return _todoIntOfText(v.toString(), fallback);
    return fallback;
}

QDateTime TodoJson::asDate(const QJsonValue& v) {
    if (v.isDouble()) return QDateTime::fromMSecsSinceEpoch(_checkedMs(v.toDouble()));
    if (!v.isString()) return {};
    return _todoDateOfText(v.toString());
}

// A value of another type is turned into text by jsonTextForm() instead of rejecting the record.
QString TodoJson::text(const QJsonValue& v, const QString& fallback) { return _missing(v) ? fallback : jsonTextForm(v); }

namespace {

// Returns a pointer into a static array, valid for the rest of the program. Handing out these
// strings lets many tasks with the same category or source share one buffer, since QString copies
// are implicitly shared.
const QString* todoCommonText(qsizetype size, const auto& equals) {
    static const QString texts[] = {u"study"_s, u"work"_s,  u"sport"_s, u"health"_s,   u"default"_s, u"20:00"_s, u"manual"_s,
                                    u"zuzu"_s,  u"task"_s,  u"habit"_s, u"reminder"_s, u"quick"_s};
    for (const QString& t : texts)
        if (t.size() == size && equals(t)) return &t;
    return nullptr;
}

// Keeps a text that is one of the common ones as that one.
void todoShare(QString& s) {
    // Equal buffers mean the text is shared already, so the assignment is skipped.
    if (const QString* c = TodoJson::commonText(s); c && c->constData() != s.constData()) s = *c;
}

}  // namespace

const QString* TodoJson::commonText(QStringView s) {
    // The bounds are the shortest and longest common texts, "work" with 4 and "reminder" with 8.
    // Widen them here and in the UTF-8 overload when adding a text outside that range.
    if (s.size() < 4 || s.size() > 8) return nullptr;
    return todoCommonText(s.size(), [s](const QString& t) { return QStringView(t) == s; });
}

const QString* TodoJson::commonText(std::string_view utf8) {
    if (utf8.size() < 4 || utf8.size() > 8) return nullptr;
    // Comparing bytes with UTF-16 units works because the common texts are ASCII, where one byte
    // is one unit. Bytes from 0x80 up, as in encoded Chinese, match none of them.
    return todoCommonText(qsizetype(utf8.size()), [utf8](const QString& t) {
        for (qsizetype i = 0; i < t.size(); ++i)
            if (t[i].unicode() != static_cast<unsigned char>(utf8[size_t(i)])) return false;
        return true;
    });
}

OrderedJson TodoJson::msOrNull(const QDateTime& t) { return t.isValid() ? OrderedJson(EpochMsBatch::of(t)) : OrderedJson(); }

// ---- subtasks, lists, categories

OrderedJson TodoSubtask::toJson() const { return OrderedJson::object({{u"id"_s, id}, {u"title"_s, title}, {u"done"_s, done}}); }

TodoSubtask TodoSubtask::fromJson(const QJsonObject& o) {
    return {TodoJson::text(o.value(u"id")), TodoJson::text(o.value(u"title")), o.value(u"done") == QJsonValue(true)};
}

TodoList TodoList::defaultList() { return {u"default"_s, u"我的清单"_s, 0xFFE8935A, u"list"_s}; }

OrderedJson TodoList::toJson() const {
    // The colour is widened because opaque values exceed a signed 32-bit int: 0xFFE8935A is
    // 4293432154.
    return OrderedJson::object({{u"id"_s, id}, {u"name"_s, name}, {u"color"_s, qint64(color)}, {u"icon"_s, icon}});
}

TodoList TodoList::fromJson(const QJsonObject& o) {
    return {TodoJson::text(o.value(u"id")), TodoJson::text(o.value(u"name")), quint32(TodoJson::asInt(o.value(u"color"), 0xFFE8935A)),
            TodoJson::text(o.value(u"icon"), u"list"_s)};
}

QList<TodoCategory> TodoCategory::builtIns() {
    return {
        {u"study"_s, u"学习"_s, 0xFFC08A4A, u"book"_s, true},
        {u"work"_s, u"工作"_s, 0xFF6F8CA8, u"note"_s, true},
        {u"sport"_s, u"运动"_s, 0xFF6E9A78, u"target"_s, true},
        {u"health"_s, u"健康"_s, 0xFFB5717A, u"heart"_s, true},
    };
}

// Shares id, name and colour with the built-in study category, but has the flag icon and is not
// marked built in.
TodoCategory TodoCategory::standBy() { return {u"study"_s, u"学习"_s, 0xFFC08A4A, u"flag"_s, false}; }

OrderedJson TodoCategory::toJson() const {
    return OrderedJson::object(
        {{u"id"_s, id}, {u"name"_s, name}, {u"color"_s, qint64(color)}, {u"icon"_s, icon}, {u"builtIn"_s, builtIn}});
}

TodoCategory TodoCategory::fromJson(const QJsonObject& o) {
    return {TodoJson::text(o.value(u"id")), TodoJson::text(o.value(u"name")), quint32(TodoJson::asInt(o.value(u"color"), 0xFF8A7F6A)),
            TodoJson::text(o.value(u"icon"), u"flag"_s), o.value(u"builtIn") == QJsonValue(true)};
}

// ---- tasks

// A stored task's members as read straight from simdjson's tree.
qint64 TodoJson::asInt(const SimdJson::Field& f, qint64 fallback) { return f.string ? _todoIntOfText(*f.string, fallback) : asInt(f.json, fallback); }

QDateTime TodoJson::asDate(const SimdJson::Field& f) { return f.string ? _todoDateOfText(*f.string) : asDate(f.json); }

QString TodoJson::text(const SimdJson::Field& f, const QString& fallback) { return f.string ? *f.string : text(f.json, fallback); }

TodoTaskState TodoTask::state() const {
    // done wins when both flags are set.
    if (done) return TodoTaskState::done;
    return doing ? TodoTaskState::doing : TodoTaskState::todo;
}

std::pair<int, int> TodoTask::habitHourMinute() const {
    const QStringList parts = habitTime.split(u':');
    // Hour and minute fall back separately: "ab:30" gives 20:30, "8" gives 8:00 and "x" gives
    // 20:00. Values are not range-checked here.
    bool ok = false;
    int hour = parts.value(0).trimmed().toInt(&ok);
    if (!ok) hour = 20;
    int minute = parts.size() > 1 ? parts[1].trimmed().toInt(&ok) : 0;
    if (!ok) minute = 0;
    return {hour, minute};
}

bool TodoTask::occursOn(const QDate& day) const {
    const QDate created = createdDay();
    switch (kind) {
    // A habit does not reach back before the day it was created; without a valid created day there
    // is no such limit.
    case TodoKind::habit: return habitDays.contains(day.dayOfWeek()) && !(created.isValid() && day < created);
    case TodoKind::quick: return day == created;
    case TodoKind::reminder:
    case TodoKind::task: {
        const QDateTime& at = kind == TodoKind::reminder ? remindAt : dueAt;
        if (at.isValid()) return dayOf(at) == day;
        // A reminder or task without a time shows for seven days from its creation: made on 1
        // March, it occurs from 1 to 7 March.
        return created.isValid() && day >= created && day < created.addDays(7);
    }
    }
    return false;
}

QDateTime TodoTask::scheduledAt(const QDate& day) const {
    switch (kind) {
    case TodoKind::habit: {
        // Out-of-range values roll over as the calendar does.
        const auto [hour, minute] = habitHourMinute();
        // For example "20:90" gives 21:30, and "25:00" gives 01:00 on the next day.
        return day.startOfDay().addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
    }
    case TodoKind::reminder: return remindAt;
    case TodoKind::task: return dueAt;
    case TodoKind::quick: return {};
    }
    return {};
}

bool TodoTask::overdue(const QDateTime& now) const {
    if (done) return false;
    // Habits and quick entries get an invalid time and so are not overdue. The comparison is
    // strict: a task due exactly now is still on time.
    const QDateTime& at = kind == TodoKind::task ? dueAt : kind == TodoKind::reminder ? remindAt : QDateTime();
    return at.isValid() && at < now;
}

bool TodoTask::overdue() const { return overdue(Clock::now()); }

namespace {

// The local zone as the C library last set it: a task's times are written
// as milliseconds of local date-times, which another zone makes other ones.
quint64 todoWrittenZone() {
    // Mixes offset, daylight flag and both zone names into one number, which toJson() hands to the
    // cached form as its key.
    quint64 h = quint64(::timezone) * 31 + quint64(::daylight);
    for (const char* name : {::tzname[0], ::tzname[1]})
        for (const char* c = name; c && *c; ++c) h = h * 131 + quint64(static_cast<unsigned char>(*c));
    return h;
}

}  // namespace

OrderedJson TodoTask::toJson() const {
    // Gives the cache two builders: one for the tree, one for the finished text with its hash. The
    // second prefers writtenJson() and, when that yields no written form, writes and hashes the
    // tree instead.
    return written.of(*this, &TodoTask::written, todoWrittenZone(), [this] { return treeJson(); }, [this] {
        OrderedJson made = writtenJson();
        if (made.writtenForm()) return made;
        const OrderedJson tree = treeJson();
        return OrderedJson::written(tree, SimdJson::hashOf(tree));
    });
}

namespace {

void todoAppendMs(QByteArray& out, const QDateTime& t) {
    if (!t.isValid()) {
        out += "null";
        return;
    }
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, EpochMsBatch::of(t));
    out.append(digits, res.ptr - digits);
}

void todoAppendInt(QByteArray& out, qint64 v) {
    // A 64-bit integer needs at most 20 characters with its sign, so to_chars() cannot run out of
    // room.
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, res.ptr - digits);
}

}  // namespace

OrderedJson TodoTask::writtenJson() const {
    // What OrderedJson writes of treeJson's tree, member for member.
    QByteArray out;
    // One UTF-16 unit takes up to 3 bytes in UTF-8. A title of 10 and a note of 20 units reserve
    // 320 + 90 = 410 bytes; escapes may need more, and the array then grows.
    out.reserve(320 + 3 * (title.size() + note.size()));
    // Each member as `,"name":value` (the first without its comma).
    const auto text = [&out](const char* member, const QString& v) {
        out += member;
        appendJsonString(out, v);
    };
    const auto ms = [&out](const char* member, const QDateTime& t) {
        out += member;
        todoAppendMs(out, t);
    };
    const auto ints = [&out](const char* member, const QList<int>& v) {
        out += member;
        out += '[';
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            todoAppendInt(out, v[i]);
        }
        out += ']';
    };
    text("{\"id\":", id);
    text(",\"title\":", title);
    text(",\"note\":", note);
    text(",\"kind\":", TodoKindX::name(kind));
    text(",\"categoryId\":", categoryId);
    text(",\"listId\":", listId);
    ms(",\"remindAt\":", remindAt);
    ms(",\"dueAt\":", dueAt);
    ints(",\"leadMinutes\":", leadMinutes);
    // Sorted in a copy, as treeJson() does, so the order in which days were picked does not alter
    // the output.
    QList<int> sorted = habitDays;
    std::sort(sorted.begin(), sorted.end());
    ints(",\"habitDays\":", sorted);
    text(",\"habitTime\":", habitTime);
    out += done ? ",\"done\":true" : ",\"done\":false";
    out += doing ? ",\"doing\":true" : ",\"doing\":false";
    ms(",\"doneAt\":", doneAt);
    ms(",\"createdAt\":", createdAt);
    out += ",\"subtasks\":[";
    for (qsizetype i = 0; i < subtasks.size(); ++i) {
        if (i) out += ',';
        // The opening brace of the row is part of this first member name; the done member below
        // closes it.
        text("{\"id\":", subtasks[i].id);
        text(",\"title\":", subtasks[i].title);
        out += subtasks[i].done ? ",\"done\":true}" : ",\"done\":false}";
    }
    out += "],\"priority\":";
    todoAppendInt(out, priority);
    text(",\"source\":", source);
    out += '}';
    // Its hash as the tree's: what simdjson reads back of the text hashes alike.
    thread_local simdjson::dom::parser parser;
    // root points into the parser's memory, which the next parse on this thread reuses, so the
    // hash is taken at once. If parsing fails, the empty result sends toJson() to the tree.
    simdjson::dom::element root;
    if (parser.parse(out.constData(), size_t(out.size())).get(root)) return {};
    const quint64 hash = SimdJson::hashOf(root);
    return OrderedJson::writtenObject(std::move(out), hash, id);
}

// The reference for the stored shape. A new member belongs here, at the same place in
// writtenJson(), and in slot() and fromFields() for reading.
OrderedJson TodoTask::treeJson() const {
    OrderedJson leads = OrderedJson::array();
    for (int m : leadMinutes) leads.append(m);
    OrderedJson days = OrderedJson::array();
    QList<int> sorted = habitDays;
    std::sort(sorted.begin(), sorted.end());
    for (int d : sorted) days.append(d);
    OrderedJson steps = OrderedJson::array();
    for (const auto& s : subtasks) steps.append(s.toJson());
    return OrderedJson::object({
        {u"id"_s, id},
        {u"title"_s, title},
        {u"note"_s, note},
        {u"kind"_s, TodoKindX::name(kind)},
        {u"categoryId"_s, categoryId},
        {u"listId"_s, listId},
        {u"remindAt"_s, TodoJson::msOrNull(remindAt)},
        {u"dueAt"_s, TodoJson::msOrNull(dueAt)},
        {u"leadMinutes"_s, std::move(leads)},
        {u"habitDays"_s, std::move(days)},
        {u"habitTime"_s, habitTime},
        {u"done"_s, done},
        {u"doing"_s, doing},
        {u"doneAt"_s, TodoJson::msOrNull(doneAt)},
        {u"createdAt"_s, TodoJson::msOrNull(createdAt)},
        {u"subtasks"_s, std::move(steps)},
        {u"priority"_s, priority},
        {u"source"_s, source},
    });
}

SimdJson::Field* TodoTaskFields::slot(std::string_view key) {
    // Sorting by length first leaves at most three comparisons per name. The result points into
    // this object, and an unknown name gives nullptr, so extra members are skipped.
    switch (key.size()) {
    case 2: return key == "id" ? &id : nullptr;
    case 4:
        if (key == "note") return &note;
        if (key == "kind") return &kind;
        if (key == "done") return &done;
        return nullptr;
    case 5:
        if (key == "title") return &title;
        if (key == "dueAt") return &dueAt;
        if (key == "doing") return &doing;
        return nullptr;
    case 6:
        if (key == "listId") return &listId;
        if (key == "doneAt") return &doneAt;
        if (key == "source") return &source;
        return nullptr;
    case 8:
        if (key == "remindAt") return &remindAt;
        if (key == "subtasks") return &subtasks;
        if (key == "priority") return &priority;
        return nullptr;
    case 9:
        if (key == "habitDays") return &habitDays;
        if (key == "habitTime") return &habitTime;
        if (key == "createdAt") return &createdAt;
        return nullptr;
    case 10: return key == "categoryId" ? &categoryId : nullptr;
    case 11: return key == "leadMinutes" ? &leadMinutes : nullptr;
    }
    return nullptr;
}

TodoTaskFields TodoTaskFields::of(const QJsonObject& o) {
    // One pass over the members (a look-up per name costs several key comparisons).
    TodoTaskFields out;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QString key = it.key();
        // A task's names are short and ASCII.
        char name[16];
        // The longest known name, "leadMinutes", has 11 characters. A key of exactly 16 still
        // fits, as the buffer needs no terminator.
        if (key.size() > qsizetype(sizeof name)) continue;
        bool ascii = true;
        for (qsizetype i = 0; i < key.size() && ascii; ++i) {
            // Without this test the cast would drop the high byte: U+0169 would turn into "i", and
            // a foreign key could pass for "id".
            ascii = key[i].unicode() < 0x80;
            name[i] = char(key[i].unicode());
        }
        SimdJson::Field* f = ascii ? out.slot(std::string_view(name, size_t(key.size()))) : nullptr;
        if (!f) continue;
        // A text member is taken as its text, without a Qt value of its own in between.
        const QJsonValueConstRef v = *it;
        if (!v.isString()) {
            *f = SimdJson::Field(QJsonValue(v));
            continue;
        }
        QString text = v.toString();
        // Takes the shared copy of a common text, so the string just made for this member can be
        // freed.
        if (const QString* common = TodoJson::commonText(text)) *f = SimdJson::Field::ofString(*common);
        else *f = SimdJson::Field::ofString(std::move(text));
    }
    return out;
}

std::optional<TodoTask> TodoTask::fromJson(const QJsonObject& o) { return fromFields(TodoTaskFields::of(o)); }

std::optional<TodoTask> TodoTask::fromFields(const TodoTaskFields& f) {
    // A kind that is no text, a list member of another type or a number out of the date range
    // drops the whole task; other bad values fall back one by one.
    try {
        TodoTask t;
        t.id = TodoJson::text(f.id);
        t.title = TodoJson::text(f.title);
        t.note = TodoJson::text(f.note);
        t.kind = TodoKindX::fromName(_kindText(f.kind));
        t.categoryId = TodoJson::text(f.categoryId, u"study"_s);
        t.listId = TodoJson::text(f.listId, u"default"_s);
        t.remindAt = TodoJson::asDate(f.remindAt);
        t.dueAt = TodoJson::asDate(f.dueAt);

        if (!f.leadMinutes.missing()) {
            t.leadMinutes.clear();
            for (const auto& item : _listOrEmpty(f.leadMinutes)) {
                const qint64 m = TodoJson::asInt(item, 15);
                // The range test runs before the casts to int, so a huge number cannot wrap into a
                // valid one. [15, "30", 15, 20000] becomes 15, 30; an unreadable item counts as
                // 15.
                if (m < 0 || m > 10080 || t.leadMinutes.contains(int(m))) continue;
                t.leadMinutes.append(int(m));
            }
        }
        for (const auto& item : _listOrEmpty(f.habitDays)) {
            const qint64 d = TodoJson::asInt(item, 1);
            // [3, 9, 1, 3] leaves 3 and 1, sorted below to 1, 3. An item that is no number counts
            // as 1, Monday.
            if (d < 1 || d > 7 || t.habitDays.contains(int(d))) continue;
            t.habitDays.append(int(d));
        }
        std::sort(t.habitDays.begin(), t.habitDays.end());

        t.habitTime = TodoJson::text(f.habitTime, u"20:00"_s);
        t.done = _todoIsTrue(f.done);
        t.doing = _todoIsTrue(f.doing);
        t.doneAt = TodoJson::asDate(f.doneAt);
        // Falling back to now gives occursOn() a created day to count from.
        t.createdAt = _dateOrNow(f.createdAt);
        for (const auto& item : _listOrEmpty(f.subtasks))
            if (item.isObject()) t.subtasks.append(TodoSubtask::fromJson(item.toObject()));
        // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a
        // negative number.
        t.priority = int(std::clamp<qint64>(TodoJson::asInt(f.priority, 0), INT_MIN, INT_MAX));
        t.source = TodoJson::text(f.source, u"manual"_s);
        // These four tend to repeat across tasks. Texts from a Qt object may be shared already;
        // this also covers the defaults and the fields that came another way.
        for (QString* text : {&t.categoryId, &t.listId, &t.habitTime, &t.source}) todoShare(*text);
        return t;
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

// ---- moods and reviews

OrderedJson MoodEntry::toJson() const {
    return OrderedJson::object({{u"id"_s, id},
                                {u"date"_s, date},
                                {u"kind"_s, MoodKindX::name(kind)},
                                {u"note"_s, note},
                                {u"ts"_s, TodoJson::msOrNull(ts)}});
}

std::optional<MoodEntry> MoodEntry::fromJson(const QJsonObject& o) {
    try {
        MoodEntry m;
        m.id = TodoJson::text(o.value(u"id"));
        m.date = TodoJson::text(o.value(u"date"));
        m.kind = MoodKindX::fromName(_kindText(o.value(u"kind")));
        m.note = TodoJson::text(o.value(u"note"));
        // An entry without a readable time is kept and stamped with the present one; a kind that
        // is no text or a number out of range refuses it.
        m.ts = _dateOrNow(o.value(u"ts"));
        return m;
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

OrderedJson DailyReview::toJson() const {
    return OrderedJson::object(
        {{u"text"_s, text}, {u"ai"_s, ai}, {u"auto"_s, autoMade}, {u"updatedAt"_s, TodoJson::msOrNull(updatedAt)}});
}

std::optional<DailyReview> DailyReview::fromJson(const QJsonObject& o) {
    try {
        // Both flags need a real JSON true; a missing flag reads as false.
        return DailyReview{TodoJson::text(o.value(u"text")), o.value(u"ai") == QJsonValue(true), o.value(u"auto") == QJsonValue(true),
                           _dateOrNow(o.value(u"updatedAt"))};
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

// ---- labels

QString hourMinute(const QDateTime& t) {
    // Pads both parts to two digits, as in 07:05, and uses the time as given, so callers convert
    // to local time first.
    return u"%1:%2"_s.arg(t.time().hour(), 2, 10, QLatin1Char('0')).arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

QString taskTimeText(const TodoTask& task) {
    if (task.kind == TodoKind::habit) {
        QList<int> days = task.habitDays;
        std::sort(days.begin(), days.end());
        // A habit without weekdays never occurs; it must not claim every day.
        if (days.isEmpty()) return u"未选重复日 "_s + task.habitTime;
        QStringList names;
        // value() gives an empty text for a day outside 1 to 7 instead of reading past the list.
        for (int d : days) names.append(_weekdayChars().value(d - 1));
        // Seven entries stand for the whole week, which relies on the days being distinct. Days 1
        // and 3 at 20:00 give "周一、三 20:00".
        const QString label = days.size() == 7 ? u"每天"_s : u"周"_s + names.join(u"、"_s);
        return label + u' ' + task.habitTime;
    }
    // Quick entries take the dueAt branch as well and have no text while that is unset.
    const QDateTime& at = task.kind == TodoKind::reminder ? task.remindAt : task.dueAt;
    if (!at.isValid()) return {};
    const QDateTime local = at.toLocalTime();
    if (local.date() == Clock::today()) return hourMinute(local);
    // Other days show month and day without padding or year, such as "3/9 08:05"; today's show the
    // time alone.
    return u"%1/%2 %3"_s.arg(local.date().month()).arg(local.date().day()).arg(hourMinute(local));
}
