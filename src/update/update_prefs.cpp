/*
 * Keeps the skipped version and the time of the last check in Prefs. A skip is stored as code and
 * text, and isSkipped needs both to agree when a text is there.
 */
#include "update/update_prefs.h"

#include "services/prefs.h"
#include "update/update_info.h"
#include "toolkit/clock.h"

qint64 UpdatePrefs::skippedVersion() { return Prefs::getInt(kSkippedKey, 0); }

QCoro::Task<> UpdatePrefs::skip(qint64 versionCode, QString version) {
    auto storing = Prefs::setInt(kSkippedKey, versionCode);
    co_await std::move(storing);
    version = version.trimmed();
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    std::optional<QString> text;
    // An empty text would later compare as 0.0.0 and match no real version, so nothing is passed
    // instead.
    if (!version.isEmpty()) text = version;
    auto saving = Prefs::setString(kSkippedTextKey, std::move(text));
    co_await std::move(saving);
}

bool UpdatePrefs::isSkipped(qint64 versionCode, const QString& version) {
    if (versionCode < 1 || versionCode != skippedVersion()) return false;
    const auto text = Prefs::getString(kSkippedTextKey);
    // After skipping 3.10.0 (code 4000), 4.0.0 has the same code but another text, so it is still
    // offered.
    return !text || UpdateInfo::compareVersions(*text, version) == 0;
}

QCoro::Task<> UpdatePrefs::markChecked() {
    auto storing = Prefs::setInt(kLastCheckKey, Clock::nowMs());
    co_await std::move(storing);
}

bool UpdatePrefs::shouldAutoCheck() {
    const qint64 last = Prefs::getInt(kLastCheckKey, 0);
    if (last <= 0) return true;
    return Clock::nowMs() - last >= kAutoCheckGapMs;
}
