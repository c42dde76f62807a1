/*
 * Keeps one day's play time in a single text preference: add() reads today's total through
 * secondsOn(), adds to it and writes it back, so the first addition of a new day replaces the old
 * one.
 */
#include "games/play_log.h"

#include <cmath>

#include "services/platform_native.h"
#include "services/prefs.h"
#include "toolkit/clock.h"

namespace {

const QString kKey = QStringLiteral("tovra_play_seconds_v1");
bool g_writeInTests = false;

QString _dayKey(const QDate& d) {
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace

int PlayLog::secondsOn(const QDateTime& day) {
    const std::optional<QString> value = Prefs::getString(kKey);
    if (!value || value->isEmpty()) return 0;
    const QStringList parts = value->split(QLatin1Char(':'));
    // Another day's value, or one without exactly two parts, counts as 0.
    if (parts.size() != 2 || parts[0] != _dayKey(day.date())) return 0;
    bool ok = false;
    const int seconds = parts[1].toInt(&ok);
    return ok ? seconds : 0;
}

int PlayLog::minutesOn(const QDateTime& day) { return int(std::lround(secondsOn(day) / 60.0)); }

void PlayLog::add(std::chrono::milliseconds played) {
    // The cast cuts off fractions: 1,999 ms adds 1 s and 999 ms adds nothing.
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(played).count();
    if (s <= 0) return;
    if (Platform::isTest() && !g_writeInTests) return;
    const QDateTime now = Clock::now();
    const qint64 total = qint64(secondsOn(now)) + s;
    Prefs::setString(kKey, _dayKey(now.date()) + QLatin1Char(':') + QString::number(total));
}

void PlayLog::setWritesInTestsForTests(bool on) { g_writeInTests = on; }
