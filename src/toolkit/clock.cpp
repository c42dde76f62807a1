/*
 * Reads time from one optional pinned instant, else from the system clock; dates, milliseconds and
 * UTC+8 readings all derive from now(), so a pin moves them together.
 */
#include "toolkit/clock.h"

#include <QFileInfo>
#include <QTimeZone>
#include <ctime>

std::optional<QDateTime>& Clock::fixed() {
    static std::optional<QDateTime> f;
    return f;
}

QDateTime Clock::now() {
    if (fixed()) return fixed()->toLocalTime();
    return QDateTime::currentDateTime();
}

QDate Clock::today() { return now().date(); }

qint64 Clock::nowMs() { return now().toMSecsSinceEpoch(); }

// The offset is in seconds, so 20:00 UTC reads as 04:00 on the next day.
QDateTime Clock::nowUtc8() { return now().toTimeZone(QTimeZone(8 * 3600)); }

QDate Clock::todayUtc8() { return nowUtc8().date(); }

QString Clock::dayKey(const QDate& d) {
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString Clock::monthKey(const QDate& d) {
    return QStringLiteral("%1-%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'));
}

void Clock::setFixed(const QDateTime& t) { fixed() = t; }

// Without a pin nothing moves, as only the stored instant is shifted.
void Clock::advance(qint64 ms) {
    if (fixed()) fixed() = fixed()->addMSecs(ms);
}

void Clock::reset() { fixed().reset(); }

bool Clock::isFixed() { return fixed().has_value(); }

void Clock::keepStartZone() {
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    // ":/etc/localtime" is the system's zone to glibc and to Qt alike; set, glibc reads it once.
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime"))) return;
    // Must precede tzset(), which takes the zone from TZ.
    qputenv("TZ", ":/etc/localtime");
    tzset();
#endif
}
