/*
 * Converts between dates and the ledger's text keys. Reading a month key goes through
 * _firstOfMonth, which answers a usable date for whatever text it gets, so the labels, bounds and
 * offsets need no error path. parseExact is the strict way in: it writes the date back as a key
 * and compares.
 */
#include "ledger/ledger_dates.h"

#include <QStringList>
#include <optional>

namespace {

std::optional<qint64> _int(const QString& raw) {
    bool ok = false;
    const qint64 v = raw.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

QDate _firstOfMonth(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('-'));
    qint64 year = _int(parts.value(0)).value_or(2000);
    qint64 month = parts.size() > 1 ? _int(parts[1]).value_or(1) : 1;
    // Carry months outside 1..12 into the year; keep far-out values away from overflow.
    constexpr qint64 kLimit = 1'000'000;
    if (year < -kLimit || year > kLimit || month < -kLimit * 12 || month > kLimit * 12) return QDate(2000, 1, 1);
    // Counting months from year 0 makes the carry plain division: "2026-14" gives 24325, which is
    // year 2027, month 2.
    qint64 index = year * 12 + (month - 1);
    // C++ division rounds toward zero, so negative indexes are rounded down by hand: -1 gives year
    // -1, month 12, where plain division would give month 0.
    qint64 y = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const qint64 m = index - y * 12 + 1;
    // QDate has no year 0.
    if (y == 0) y = -1;
    return QDate(int(y), int(m), 1);
}

}  // namespace

QString LedgerDates::monthKey(const QDate& d) {
    return QStringLiteral("%1-%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'));
}

QString LedgerDates::dayKey(const QDate& d) {
    return monthKey(d) + QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

QDateTime LedgerDates::monthStart(const QString& key) { return QDateTime(_firstOfMonth(key), QTime(0, 0)); }

QDateTime LedgerDates::monthEnd(const QString& key) {
    const QDate first = _firstOfMonth(key);
    return QDateTime(first.addDays(first.daysInMonth() - 1), QTime(23, 59, 59, 999));
}

int LedgerDates::daysInMonth(const QString& key) { return _firstOfMonth(key).daysInMonth(); }

QString LedgerDates::monthLabel(const QString& key) {
    const QDate d = _firstOfMonth(key);
    return QStringLiteral("%1 年 %2 月").arg(d.year()).arg(d.month());
}

QString LedgerDates::shortMonthLabel(const QString& key) { return QStringLiteral("%1 月").arg(_firstOfMonth(key).month()); }

QString LedgerDates::timeLabel(const QDateTime& t) {
    return QStringLiteral("%1:%2").arg(t.time().hour(), 2, 10, QLatin1Char('0')).arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

// Starting from day 1 means addMonths has no day to shorten; "2026-01" with -1 gives "2025-12".
QString LedgerDates::monthKeyOfOffset(const QString& key, int months) { return monthKey(_firstOfMonth(key).addMonths(months)); }

bool LedgerDates::parseExact(const QString& key, int* year, int* month) {
    const QDate d = _firstOfMonth(key);
    // "2026-3" comes back as "2026-03" and "2026-13" as "2027-01", so both are refused, and year
    // and month stay unwritten.
    if (monthKey(d) != key) return false;
    *year = d.year();
    *month = d.month();
    return true;
}
