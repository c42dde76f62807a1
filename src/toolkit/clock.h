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

    // At the start of the process, before any other thread runs: the C
    // library keeps the system's zone it reads once, instead of looking at
    // the zone file again on every local-time conversion (with TZ unset,
    // glibc checks /etc/localtime on each, and Qt converts every local
    // date-time through it: a 100,000-record document loaded and written
    // spent most of its time there). A zone TZ names stays as it is; the
    // zone of the run is the one it started in.
    static void keepStartZone();

    // Tests: pin the clock, or move a pinned clock forward.
    static void setFixed(const QDateTime& t);
    static void advance(qint64 ms);
    static void reset();
    static bool isFixed();

private:
    static std::optional<QDateTime>& fixed();
};
