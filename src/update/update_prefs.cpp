#include "update/update_prefs.h"

#include "services/prefs.h"
#include "toolkit/clock.h"

qint64 UpdatePrefs::skippedVersion() { return Prefs::getInt(kSkippedKey, 0); }

QCoro::Task<> UpdatePrefs::skip(qint64 versionCode) { co_await Prefs::setInt(kSkippedKey, versionCode); }

QCoro::Task<> UpdatePrefs::markChecked() { co_await Prefs::setInt(kLastCheckKey, Clock::nowMs()); }

bool UpdatePrefs::shouldAutoCheck() {
    const qint64 last = Prefs::getInt(kLastCheckKey, 0);
    if (last <= 0) return true;
    return Clock::nowMs() - last >= kAutoCheckGapMs;
}
