/*
 * Turns stored JSON into day entries and back, and derives volumes and the home card's state from
 * them. Reading is lenient: an entry is refused only for its date, while other bad fields fall
 * back to a default, a clamped value or none. A changed entry is a copy made through a patch, and
 * three payload builders each pick the fields for one kind of message. The functions keep no
 * state, but reading an entry takes the current time when its stamps are missing.
 */
#include "checkin/checkin_models.h"

#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

#include "toolkit/clock.h"
#include "toolkit/json_number.h"
#include "utils/lunar.h"

using namespace Qt::StringLiterals;

namespace {

// A name's position is its level number, 0 to 7, as checkinLevelIndex returns it. The clamps to 7
// here and in fromJson depend on there being eight names in this order.
const QStringList kLevels = {u"上上签"_s, u"上吉签"_s, u"中吉签"_s, u"小吉签"_s, u"中平签"_s, u"末吉签"_s, u"下签"_s, u"下下签"_s};
const QStringList kMoods = {u"same"_s, u"different"_s, u"unrated"_s};

// null gives "", anything else its text form, trimmed.
QString str(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString().trimmed();
    case QJsonValue::Bool: return v.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        // The integer reading comes first because QString::number on a double keeps six
        // significant digits: 1234567 would turn into 1.23457e+06 and spoil a numeric id.
        const auto i = readJsonInteger(v, {.fraction = JsonNumberRules::Fraction::refuse, .saturate = false});
        return i ? QString::number(*i) : QString::number(v.toDouble());
    }
    // Arrays and objects end here too, as does the undefined value of a missing key, so all of
    // them read as empty text.
    default: return {};
    }
}

std::optional<QString> nullableClamp(const QJsonValue& v, int n) {
    const QString s = checkinClampText(str(v), n);
    // Blank text counts as no value, so a cardId of spaces reads back as none rather than as an
    // empty id.
    if (s.isEmpty()) return std::nullopt;
    return s;
}

std::optional<qint64> nullableInt(const QJsonValue& v) {
    return readJsonInteger(v, {.fraction = JsonNumberRules::Fraction::round, .acceptText = true});
}

// The limits passed are those of int because the result is cast to int; a value that yields no
// integer becomes 0.
int intOf(const QJsonValue& v) {
    return int(readJsonInteger(v, {.fraction = JsonNumberRules::Fraction::round,
                                   .acceptText = true,
                                   .min = std::numeric_limits<int>::min(),
                                   .max = std::numeric_limits<int>::max()})
                   .value_or(0));
}

OrderedJson orNullJ(const std::optional<QString>& s) { return s ? OrderedJson(*s) : OrderedJson(nullptr); }
OrderedJson orNullJ(const std::optional<qint64>& i) { return i ? OrderedJson(*i) : OrderedJson(nullptr); }

// "3 月 9 日" of a day key; parts that are no number are used as they are.
QString shortDate(const QString& date) {
    const QStringList parts = date.split(u'-');
    if (parts.size() != 3) return date;
    auto num = [](const QString& p) {
        bool ok = false;
        const int n = p.toInt(&ok);
        return ok ? QString::number(n) : p;
    };
    return num(parts[1]) + u" 月 "_s + num(parts[2]) + u" 日"_s;
}

}  // namespace

// fromJson replaces a kind outside this list with "tiny", so a new kind must be added here as well
// as to the labels in checkinKindLabel, or it is lost on the next read.
const QStringList& checkinKinds() {
    static const QStringList k = {u"career"_s, u"study"_s, u"heart"_s, u"social"_s, u"body"_s,
                                  u"action"_s, u"money"_s, u"rest"_s,  u"idea"_s,   u"tiny"_s};
    return k;
}

const QStringList& checkinActionTypes() {
    static const QStringList t = {u"task"_s, u"focus"_s, u"listen"_s, u"ledger"_s, u"note"_s, u"community"_s, u"manual"_s};
    return t;
}

std::optional<QDate> checkinParseDate(const QString& text) {
    const QStringList parts = text.split(u'-');
    if (parts.size() != 3) return std::nullopt;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    const QDate d(v[0], v[1], v[2]);
    // QDate does not roll over: 2025-02-30 gives an invalid date and ends here. Padding is not
    // checked, so 2025-2-3 passes; isCheckinDate is the strict test.
    if (!d.isValid() || d.month() != v[1] || d.day() != v[2]) return std::nullopt;
    return d;
}

bool isCheckinDate(const QString& text) {
    static const QRegularExpression pattern(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    if (!pattern.match(text).hasMatch()) return false;
    const auto d = checkinParseDate(text);
    // The `$` in the pattern also matches before a final line break. Comparing with the key
    // rebuilt from the date accepts only text that is exactly that key, which matters because
    // entries are sorted by this text.
    return d && Clock::dayKey(*d) == text;
}

QString checkinDateLabel(const QString& text) {
    const auto d = checkinParseDate(text);
    if (!d) return text;
    return QString::number(d->month()) + u" 月 "_s + QString::number(d->day()) + u" 日 · "_s + weekdayChinese(*d);
}

QString checkinClampText(const QString& text, int n) {
    const QString t = text.trimmed();
    if (n <= 0) return {};
    // Two counters run side by side: units is the UTF-16 position for the cut, points is what n
    // limits. For "a😀b" and n = 2 the loop ends with points 2 and units 3, so the letter and the
    // whole emoji stay.
    qsizetype units = 0;
    int points = 0;
    while (units < t.size() && points < n) {
        // A surrogate pair is one code point and is kept or dropped whole.
        if (t.at(units).isHighSurrogate() && units + 1 < t.size() && t.at(units + 1).isLowSurrogate()) units += 2;
        else units += 1;
        ++points;
    }
    return t.left(units);
}

int checkinLevelIndex(std::optional<int> levelIndex, const QString& levelName) {
    if (levelIndex) return std::clamp(*levelIndex, 0, 7);
    const qsizetype at = kLevels.indexOf(levelName);
    return at < 0 ? 0 : int(at);
}

QString checkinKindLabel(const QString& kind) {
    static const QHash<QString, QString> labels = {
        {u"career"_s, u"事业签"_s}, {u"study"_s, u"学业签"_s}, {u"heart"_s, u"心事签"_s}, {u"social"_s, u"人际签"_s},
        {u"body"_s, u"身体签"_s},   {u"action"_s, u"行动签"_s}, {u"money"_s, u"钱袋签"_s}, {u"rest"_s, u"收工签"_s},
        {u"idea"_s, u"灵感签"_s},   {u"tiny"_s, u"小事签"_s},
    };
    return labels.value(kind, u"随手签"_s);
}

// ---- the day entry

std::optional<CheckinDayEntry> CheckinDayEntry::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    CheckinDayEntry e;
    e.date = str(o.value(u"date"));
    // The date is the entry's identity and has no default, so a bad one drops the whole record.
    if (!isCheckinDate(e.date)) return std::nullopt;
    // Every clamp counts code points, as the store's own clamps do, so a
    // text the store wrote reads back unchanged.
    e.signId = checkinClampText(str(o.value(u"signId")), 40);
    e.signTitle = checkinClampText(str(o.value(u"signTitle")), 40);
    e.levelIndex = std::clamp(intOf(o.value(u"levelIndex")), 0, 7);
    const QString kind = str(o.value(u"kind"));
    e.kind = checkinKinds().contains(kind) ? kind : u"tiny"_s;
    e.cardId = nullableClamp(o.value(u"cardId"), 40);
    // Only a real JSON true counts; the text "true" or the number 1 reads as false. pendingSync
    // below follows the same rule.
    e.transferUsed = o.value(u"transferUsed") == QJsonValue(true);
    e.actionText = checkinClampText(str(o.value(u"actionText")), 60);
    const QString type = str(o.value(u"actionType"));
    e.actionType = checkinActionTypes().contains(type) ? type : u"manual"_s;
    e.actionStatus = o.value(u"actionStatus") == QJsonValue(u"done"_s) ? u"done"_s : u"pending"_s;
    e.linkedId = nullableClamp(o.value(u"linkedId"), 64);
    e.completedActionText = nullableClamp(o.value(u"completedActionText"), 60);
    e.completedAt = nullableInt(o.value(u"completedAt"));
    const QString mood = str(o.value(u"reflectionMood"));
    // An unknown mood stays none instead of becoming "unrated"; reflectionPayload fills that word
    // in only when sending.
    if (kMoods.contains(mood)) e.reflectionMood = mood;
    e.reflectionText = checkinClampText(str(o.value(u"reflectionText")), 120);
    e.reflectionUpdatedAt = nullableInt(o.value(u"reflectionUpdatedAt"));
    // Read once, so an entry missing both stamps gets the same time for each.
    const qint64 now = Clock::nowMs();
    e.createdAt = nullableInt(o.value(u"createdAt")).value_or(now);
    e.updatedAt = nullableInt(o.value(u"updatedAt")).value_or(now);
    e.rev = std::max(0, intOf(o.value(u"rev")));
    e.pendingSync = o.value(u"pendingSync") == QJsonValue(true);
    e.actionStartedAt = nullableInt(o.value(u"actionStartedAt"));
    return e;
}

// The keys match those fromJson reads. A new field has to be added in both places, or it
// disappears when the entry is stored and read again.
OrderedJson CheckinDayEntry::toJson() const {
    return OrderedJson::object({
        {"date", date},
        {"signId", signId},
        {"signTitle", signTitle},
        {"levelIndex", levelIndex},
        {"kind", kind},
        {"cardId", orNullJ(cardId)},
        {"transferUsed", transferUsed},
        {"actionText", actionText},
        {"actionType", actionType},
        {"actionStatus", actionStatus},
        {"linkedId", orNullJ(linkedId)},
        {"completedActionText", orNullJ(completedActionText)},
        {"completedAt", orNullJ(completedAt)},
        {"reflectionMood", orNullJ(reflectionMood)},
        {"reflectionText", reflectionText},
        {"reflectionUpdatedAt", orNullJ(reflectionUpdatedAt)},
        {"createdAt", createdAt},
        {"updatedAt", updatedAt},
        {"rev", rev},
        {"pendingSync", pendingSync},
        {"actionStartedAt", orNullJ(actionStartedAt)},
    });
}

// The patch has no date or createdAt, so a copy stays the same day's record. Values are taken as
// given, without the clamps of fromJson, and updatedAt moves only when the patch carries it.
CheckinDayEntry CheckinDayEntry::copyWith(const CheckinEntryPatch& p) const {
    CheckinDayEntry e = *this;
    if (p.signId) e.signId = *p.signId;
    if (p.signTitle) e.signTitle = *p.signTitle;
    if (p.levelIndex) e.levelIndex = *p.levelIndex;
    if (p.kind) e.kind = *p.kind;
    if (p.cardId) e.cardId = p.cardId;
    if (p.transferUsed) e.transferUsed = *p.transferUsed;
    if (p.actionText) e.actionText = *p.actionText;
    if (p.actionType) e.actionType = *p.actionType;
    if (p.actionStatus) e.actionStatus = *p.actionStatus;
    if (p.linkedId) e.linkedId = p.linkedId;
    // Comes after the assignment, so the flag wins when a patch holds both a new id and the clear;
    // clearActionStartedAt works the same way.
    if (p.clearLinkedId) e.linkedId.reset();
    if (p.completedActionText) e.completedActionText = p.completedActionText;
    if (p.completedAt) e.completedAt = p.completedAt;
    if (p.reflectionMood) e.reflectionMood = p.reflectionMood;
    if (p.reflectionText) e.reflectionText = *p.reflectionText;
    if (p.reflectionUpdatedAt) e.reflectionUpdatedAt = p.reflectionUpdatedAt;
    if (p.updatedAt) e.updatedAt = *p.updatedAt;
    if (p.rev) e.rev = *p.rev;
    if (p.pendingSync) e.pendingSync = *p.pendingSync;
    if (p.actionStartedAt) e.actionStartedAt = p.actionStartedAt;
    if (p.clearActionStartedAt) e.actionStartedAt.reset();
    return e;
}

OrderedJson CheckinDayEntry::creationPayload() const {
    return OrderedJson::object({
        {"date", date},
        {"signId", signId},
        {"signTitle", signTitle},
        {"levelIndex", levelIndex},
        {"kind", kind},
        {"cardId", orNullJ(cardId)},
        {"transferUsed", transferUsed},
        {"actionText", actionText},
        {"actionType", actionType},
    });
}

// "done" is a constant and actionStatus is not consulted, so the caller decides when the step
// counts as done. The revision goes out as stored, without being raised.
OrderedJson CheckinDayEntry::actionPayload() const {
    return OrderedJson::object({
        {"date", date},
        {"done", true},
        {"actionText", actionText},
        {"actionType", actionType},
        {"linkedId", orNullJ(linkedId)},
        {"rev", rev},
    });
}

OrderedJson CheckinDayEntry::reflectionPayload() const {
    return OrderedJson::object({
        {"date", date},
        {"mood", reflectionMood.value_or(u"unrated"_s)},
        {"text", reflectionText},
        {"rev", rev},
    });
}

// ---- volumes

QString CheckinVolume::title() const { return u"第 "_s + QString::number(number) + u" 卷"_s; }

QString CheckinVolume::rangeLabel() const {
    if (entries.isEmpty()) return u"这一卷还没有开始"_s;
    const QString first = shortDate(entries.first().date);
    const QString last = shortDate(entries.last().date);
    // A volume of one day has equal ends and shows that date once instead of a range.
    return first == last ? first : first + u" — "_s + last;
}

std::optional<QString> CheckinVolume::startDate() const {
    if (entries.isEmpty()) return std::nullopt;
    return entries.first().date;
}

QList<CheckinVolume> buildCheckinVolumes(QList<CheckinDayEntry> entries) {
    // Zero-padded day keys sort as text in calendar order. The list was passed by value, so the
    // caller's order is untouched; entries with the same date are both kept, in the order they
    // came.
    std::stable_sort(entries.begin(), entries.end(), [](const CheckinDayEntry& a, const CheckinDayEntry& b) { return a.date < b.date; });
    QList<CheckinVolume> out;
    // 16 entries give volumes 1, 2 and 3 with 7, 7 and 2 days, as mid() stops at the end of the
    // list. Numbers run from 1 without gaps, which checkinVolumeNumbered relies on. An earlier day
    // added later shifts the entries after it and can move them to another volume.
    for (qsizetype i = 0; i < entries.size(); i += 7) out.append(CheckinVolume{int(i / 7) + 1, entries.mid(i, 7)});
    return out;
}

// ---- home card

CheckinHomeView checkinHomeView(const QDateTime& now, int streak, bool syncProblem, bool syncing,
                                const std::optional<CheckinDayEntry>& today, bool reflectionEnabled) {
    using P = CheckinHomePhase;
    // Without an entry both sync flags are reported as false, whatever was passed in.
    if (!today) return {P::notChecked, u"待打卡"_s, u"翻开今天的签"_s, false, false};
    if (!today->reflected()) {
        // Tested before done(), so from 18:00 a finished step no longer shows as such and the card
        // asks for the reflection: a done day is actionDone at 17:59 and pendingReflection a
        // minute later. With reflections off the hour plays no part.
        if (reflectionEnabled && now.time().hour() >= 18) return {P::pendingReflection, u"待回签"_s, u"给今天收个尾"_s, syncing, syncProblem};
        if (today->done()) return {P::actionDone, u"已打卡"_s, u"今天已经留下了脚印"_s, syncing, syncProblem};
        return {P::actionPending, u"已打卡"_s, u"今日一小步还等着你"_s, syncing, syncProblem};
    }
    // A streak below 1 leaves the day count out of the hint.
    const QString hint = streak < 1 ? u"今天收好了"_s : u"今天收好了 · 连续 "_s + QString::number(streak) + u" 天"_s;
    return {P::reflected, u"已收好"_s, hint, syncing, syncProblem};
}
