/*
 * Converts calendar marks to and from JSON and does the day arithmetic that says when a mark falls
 * and how far off it is. Marks hold plain dates, so counts are whole calendar days whatever the
 * time zone or clock change. daysFor is the centre: for countdowns it takes the date from
 * occurrence(), and unitFor and labelFor put its signed result into words. hits() answers the
 * separate question whether a mark falls on a given day. Both paths move a yearly date to another
 * year with _sameMonthDay, so they agree on 29 February.
 */
#include "calendar/calendar_models.h"

#include <QJsonObject>
#include <QTime>
#include <cmath>
#include <limits>

#include "toolkit/clock.h"
#include "toolkit/json_number.h"
#include "utils/lunar.h"

QString calendarMarkKindName(CalendarMarkKind kind) {
    return kind == CalendarMarkKind::anniversary ? QStringLiteral("anniversary") : QStringLiteral("countdown");
}

QString calendarMarkKindLabel(CalendarMarkKind kind) {
    return kind == CalendarMarkKind::anniversary ? QStringLiteral("纪念日") : QStringLiteral("倒数日");
}

// Anything unknown reads as a countdown, so an odd kind does not cost the user the mark. The names
// must stay as calendarMarkKindName writes them, or stored anniversaries would come back as
// countdowns.
CalendarMarkKind calendarMarkKindFromName(const QString& name) {
    return name == QLatin1String("anniversary") ? CalendarMarkKind::anniversary : CalendarMarkKind::countdown;
}

namespace {

// An ISO-8601 date or date-time; the day is the one written, the time dropped.
QDate _parseDay(const QString& text) {
    // No zone conversion takes place: 2026-12-15T23:30:00Z is 15 December everywhere.
    QDate d = QDate::fromString(text, Qt::ISODate);
    if (d.isValid()) return d;
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t.date() : QDate();
}

// Out of range reals saturate instead of overflowing the conversion.
qint64 _createdAt(const QJsonValue& v) { return readJsonInteger(v).value_or(0); }

// The day with d's month in year y, its day clamped to that month's length.
QDate _sameMonthDay(const QDate& d, int y) {
    // Clamping starts from the stored date each time, so a mark of 29 February 2024 falls on the
    // 28th in 2027 and on the 29th again in 2028. Without it the QDate would be invalid in common
    // years.
    const int last = QDate(y, d.month(), 1).daysInMonth();
    return QDate(y, d.month(), std::min(d.day(), last));
}

}  // namespace

OrderedJson CalendarMark::toJson() const {
    return OrderedJson::object({
        {"id", id},
        {"title", title},
        {"date", Clock::dayKey(date)},
        {"kind", calendarMarkKindName(kind)},
        {"yearly", yearly},
        {"note", note},
        {"createdAt", createdAt},
    });
}

// Id, title and date are required, and a bad value in one of them rejects the whole entry; the
// other fields fall back to defaults.
std::optional<CalendarMark> CalendarMark::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();

    const QJsonValue id = o.value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty()) return std::nullopt;

    const QJsonValue title = o.value(QLatin1String("title"));
    if (!title.isString()) return std::nullopt;
    const QString trimmed = title.toString().trimmed();
    if (trimmed.isEmpty()) return std::nullopt;

    const QJsonValue date = o.value(QLatin1String("date"));
    if (!date.isString()) return std::nullopt;
    const QDate day = _parseDay(date.toString());
    if (!day.isValid()) return std::nullopt;

    const QJsonValue kind = o.value(QLatin1String("kind"));
    const QJsonValue note = o.value(QLatin1String("note"));

    CalendarMark m;
    m.id = id.toString();
    m.title = trimmed;
    m.date = day;
    m.kind = calendarMarkKindFromName(kind.isString() ? kind.toString() : QString());
    // Only a JSON true counts: "true" or 1 reads as false, which is stricter than the reader of
    // assistant replies.
    m.yearly = o.value(QLatin1String("yearly")) == QJsonValue(true);
    m.note = note.isString() ? note.toString() : QString();
    m.createdAt = _createdAt(o.value(QLatin1String("createdAt")));
    return m;
}

QDateTime CalendarDates::dayOnly(const QDateTime& t) { return QDateTime(t.date(), QTime(0, 0)); }

// Positive when b is later than a, negative when it is earlier.
int CalendarDates::diffDays(const QDate& a, const QDate& b) { return int(a.daysTo(b)); }

QDate CalendarDates::occurrence(const CalendarMark& mark, const QDate& today) {
    const QDate base = mark.date;
    // An anniversary keeps its original date even when yearly, since daysFor counts the time since
    // then. A one-off countdown keeps its date too, so it can lie in the past.
    if (mark.kind == CalendarMarkKind::anniversary || !mark.yearly) return base;
    // On 15 December 2026 a yearly 1 March first gives 1 March 2026, 289 days back, and so moves
    // on to 1 March 2027. The stored year plays no part.
    const QDate c = _sameMonthDay(base, today.year());
    // A yearly countdown on today counts to today, not to next year.
    if (diffDays(today, c) < 0) return _sameMonthDay(base, today.year() + 1);
    return c;
}

int CalendarDates::daysFor(const CalendarMark& mark, const QDate& today) {
    // The sign turns with the kind: anniversaries count days gone by, countdowns days to go. For
    // 10 December seen from the 15th of the same year, an anniversary gives 5 (已经) and a one-off
    // countdown -5 (已过). A yearly countdown never goes below 0.
    if (mark.kind == CalendarMarkKind::anniversary) return diffDays(mark.date, today);
    return diffDays(today, occurrence(mark, today));
}

QString CalendarDates::unitFor(const CalendarMark& mark, const QDate& today) {
    const int n = daysFor(mark, today);
    if (n == 0) return QStringLiteral("今天");
    if (mark.kind == CalendarMarkKind::anniversary) return n < 0 ? QStringLiteral("还有") : QStringLiteral("已经");
    return n < 0 ? QStringLiteral("已过") : QStringLiteral("还有");
}

QString CalendarDates::labelFor(const CalendarMark& mark, const QDate& today) {
    const int n = daysFor(mark, today);
    if (n == 0) return QStringLiteral("就是今天");
    // The sign is dropped because unitFor has already put the direction into words.
    return unitFor(mark, today) + QLatin1Char(' ') + QString::number(std::abs(n)) + QStringLiteral(" 天");
}

// Both kinds repeat here when yearly, though occurrence() moves only countdowns. A yearly mark is
// matched by month and day, and the stored year is not compared.
bool CalendarDates::hits(const CalendarMark& mark, const QDate& day) {
    if (!mark.date.isValid() || !day.isValid()) return false;
    if (!mark.yearly) return mark.date == day;
    // Clamping to the month's length maps 29 February to the 28th in common years.
    return _sameMonthDay(mark.date, day.year()) == day;
}

// Only yearly anniversaries have a count, and there is none in the starting year or before it.
// Just the years are subtracted, so the month and day asked about make no difference.
std::optional<int> CalendarDates::yearCount(const CalendarMark& mark, const QDate& day) {
    if (mark.kind != CalendarMarkKind::anniversary || !mark.yearly) return std::nullopt;
    const int k = day.year() - mark.date.year();
    if (k <= 0) return std::nullopt;
    return k + 1;
}

QString CalendarDates::monthLabel(const QDate& d) {
    return QStringLiteral("%1年%2月").arg(d.year()).arg(d.month());
}

QString CalendarDates::fullDate(const QDate& d) {
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}

QString CalendarDates::weekday(const QDate& d) { return weekdayChinese(d); }
