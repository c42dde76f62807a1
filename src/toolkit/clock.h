#pragma once
// The one clock of the app. Every "now" and "today" goes through it so tests
// can fix the date and time.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

class Clock {
public:
    // Local wall-clock time.
    static QDateTime now();
    static QDate today();
    static qint64 nowMs();
    // The current instant in UTC+8 (card day, lantern days).
    static QDateTime nowUtc8();
    static QDate todayUtc8();
    // "yyyy-MM-dd" and "yyyy-MM" of a local date.
    static QString dayKey(const QDate& d);
    static QString monthKey(const QDate& d);

    // Tests: pin the clock, or move a pinned clock forward.
    static void setFixed(const QDateTime& t);
    static void advance(qint64 ms);
    static void reset();
    static bool isFixed();

private:
    static std::optional<QDateTime>& fixed();
};
