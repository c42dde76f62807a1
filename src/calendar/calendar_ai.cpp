/*
 * Joins the assistant to the calendar in both directions. Going out, contextFor writes the current
 * date and the nearest marks as text; coming back, parseReply takes the [[CAL]] lines out of a
 * reply and turns the valid ones into drafts. Reading is lenient about key names, value types and
 * surrounding words, but a line without a title or a real date gives no draft. Parsing saves
 * nothing: here a mark goes to CalendarStore through saveMark. StoreAssistantCalendar holds no
 * state and passes its calls on to the store or to CalendarAi.
 */
#include "calendar/calendar_ai.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "calendar/calendar_store.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

const QString kMarker = u"[[CAL]]"_s;

// Any JSON value as text: strings as they are, numbers and booleans in their
// JSON form, null and missing as "".
QString textOf(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)) && std::abs(d) < 9e15) return QString::number(qint64(d));
        // Seventeen significant digits are enough to read the same double back. Whole numbers take
        // the branch above, so 1.0 becomes "1" and yearlyOf can compare it as text.
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array:
    case QJsonValue::Object: {
        const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
        return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    }
    default: return {};
    }
}

// The value under key, or under fallback when key is missing or null.
QJsonValue withFallback(const QJsonObject& o, const char* key, const char* fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Only a missing or null key falls back. An empty string counts as given, so
    // {"title":"","name":"x"} has a blank title and yields no draft.
    if (!v.isUndefined() && !v.isNull()) return v;
    return o.value(QLatin1String(fallback));
}

// Accepts several ways of writing yes: true, 1, "1", "true" or "yes" under yearly, or "yearly" or
// "year" under repeat, the words in any letter case. A false yearly does not end the search, so a
// repeat of "yearly" still wins.
bool yearlyOf(const QJsonObject& o) {
    const QJsonValue y = o.value(u"yearly");
    if (y.isBool() && y.toBool()) return true;
    if (y.isString() || y.isDouble()) {
        const QString t = textOf(y).trimmed().toLower();
        if (t == u"true" || t == u"1" || t == u"yes") return true;
    }
    const QJsonValue r = o.value(u"repeat");
    if (r.isString()) {
        const QString t = r.toString().trimmed().toLower();
        if (t == u"yearly" || t == u"year") return true;
    }
    return false;
}

std::optional<CalendarMarkDraft> draftOf(const QString& payload) {
    // Cutting from the first { to the last } drops words around the object. Two objects on one
    // line are cut out as one piece, which fails to parse, so that line gives nothing.
    const qsizetype open = payload.indexOf(u'{');
    const qsizetype close = payload.lastIndexOf(u'}');
    if (open < 0 || close <= open) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload.mid(open, close - open + 1).toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();

    const QString title = textOf(withFallback(o, "title", "name")).trimmed();
    if (title.isEmpty()) return std::nullopt;
    const auto day = CalendarAi::parseDate(textOf(withFallback(o, "date", "at")));
    if (!day) return std::nullopt;

    CalendarMarkDraft d;
    d.title = title;
    d.date = QDateTime(*day, QTime(0, 0));
    const QJsonValue kind = o.value(u"kind");
    // The match is exact; any other kind, or none, becomes a countdown.
    d.kind = kind.isString() && kind.toString() == u"anniversary" ? CalendarMarkKind::anniversary : CalendarMarkKind::countdown;
    d.yearly = yearlyOf(o);
    d.note = textOf(o.value(u"note")).trimmed();
    return d;
}

}  // namespace

std::optional<QDate> CalendarAi::parseDate(const QString& text) {
    static const QRegularExpression head(u"^(\\d{4})-(\\d{1,2})-(\\d{1,2})"_s);
    QString t = text.trimmed();
    // Slashes become dashes first, so one pattern serves both forms: "2026/3/5 18:00" matches as
    // 2026-3-5 and the time is left out.
    t.replace(u'/', u'-');
    const auto m = head.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const int y = m.captured(1).toInt();
    const int mo = m.captured(2).toInt();
    const int d = m.captured(3).toInt();
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    const QDate date(y, mo, d);
    // QDate refuses a day the month lacks, so 30 February never rolls over.
    if (!date.isValid()) return std::nullopt;
    return date;
}

QString CalendarAi::contextFor(const QList<CalendarMark>& marks, const QDateTime& now) {
    QString out = u"当前日期："_s + Clock::dayKey(now.date()) + u' ' + CalendarDates::weekday(now) + u'\n';
    if (marks.isEmpty()) return out + u"还没有记录任何倒数日或纪念日。\n"_s;
    // The count covers all the marks, though the list below stops at kMaxContextMarks.
    out += u"已有 "_s + QString::number(marks.size()) + u" 个倒数日 / 纪念日：\n"_s;
    QList<CalendarMark> near = marks;
    const QDate today = now.date();
    // Distance from today decides, past or future: marks at 5, -2 and 1 days are listed as 1, -2,
    // 5. The stable sort keeps equal distances in the given order, and sorting a copy leaves the
    // caller's list alone.
    std::stable_sort(near.begin(), near.end(), [&](const CalendarMark& a, const CalendarMark& b) {
        return std::abs(CalendarDates::daysFor(a, today)) < std::abs(CalendarDates::daysFor(b, today));
    });
    for (const auto& m : near.mid(0, kMaxContextMarks)) {
        out += u"- "_s + m.title + u"（"_s + calendarMarkKindLabel(m.kind) + (m.yearly ? u"，每年重复"_s : QString()) + u"，"_s +
               Clock::dayKey(m.date) + u"，"_s + CalendarDates::labelFor(m, today) + u"）\n"_s;
    }
    return out;
}

CalendarParsedReply CalendarAi::parseReply(const QString& reply) {
    CalendarParsedReply out;
    QStringList kept;
    for (const QString& line : reply.split(u'\n')) {
        // The marker may stand anywhere in the line. A marked line is left out of the text even
        // when it yields no draft, so a malformed command does not show up as raw JSON.
        const qsizetype at = line.indexOf(kMarker);
        if (at < 0) {
            kept.append(line);
            continue;
        }
        // The whole line goes, words before the marker too.
        if (auto d = draftOf(line.mid(at + kMarker.size()).trimmed())) out.drafts.append(std::move(*d));
    }
    out.text = kept.join(u'\n').trimmed();
    // The cap comes after the loop, so command lines beyond the fifth draft are removed from the
    // text too.
    out.drafts = out.drafts.mid(0, kMaxDrafts);
    return out;
}

void CalendarAi::install() {
    // The static object lives until the program ends, so the pointer handed over stays valid;
    // another call hands over the same one.
    static StoreAssistantCalendar calendar;
    AssistantCalendar::install(&calendar);
}

void StoreAssistantCalendar::ensureInit() { CalendarStore::instance().ensureInit(); }

QList<CalendarMark> StoreAssistantCalendar::marks() const { return CalendarStore::instance().marks(); }

// Works on the marks passed in and does not read the store, so the text matches the caller's list.
QString StoreAssistantCalendar::contextFor(const QList<CalendarMark>& marks, const QDateTime& now) const {
    return CalendarAi::contextFor(marks, now);
}

CalendarParsedReply StoreAssistantCalendar::parseReply(const QString& reply) const { return CalendarAi::parseReply(reply); }

QCoro::Task<> StoreAssistantCalendar::saveMark(CalendarMark mark) { return CalendarStore::instance().saveMark(std::move(mark)); }
