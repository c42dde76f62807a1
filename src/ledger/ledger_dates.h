#pragma once
// Month keys "yyyy-MM" and day keys "yyyy-MM-dd" of the ledger, in local time.

#include <QDate>
#include <QDateTime>
#include <QString>

class LedgerDates {
public:
    static QString monthKey(const QDate& d);
    static QString monthKey(const QDateTime& t) { return monthKey(t.date()); }
    static QString dayKey(const QDate& d);
    static QString dayKey(const QDateTime& t) { return dayKey(t.date()); }

    // 00:00 on day 1 of the key's month. An unreadable year is 2000, a
    // missing or unreadable month 1; months outside 1..12 carry into the year.
    static QDateTime monthStart(const QString& monthKey);
    // 23:59:59.999 on the last day of that month.
    static QDateTime monthEnd(const QString& monthKey);
    static int daysInMonth(const QString& monthKey);

    // "2026 年 11 月", "11 月", "08:05".
    static QString monthLabel(const QString& monthKey);
    static QString shortMonthLabel(const QString& monthKey);
    static QString timeLabel(const QDateTime& t);

    static QString monthKeyOfOffset(const QString& monthKey, int months);

    // The year and month a key names exactly (the form monthKey writes);
    // false for anything else, which then matches no entry's month.
    static bool parseExact(const QString& monthKey, int* year, int* month);
};
