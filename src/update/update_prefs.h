#pragma once
// The updater's two preferences: when the last check succeeded and which
// version code the user chose to skip.

#include <QCoro/QCoroTask>
#include <QString>

class UpdatePrefs {
public:
    static inline const QString kLastCheckKey = QStringLiteral("tovra_update_last_check");
    static inline const QString kSkippedKey = QStringLiteral("tovra_update_skipped_version");
    static constexpr qint64 kAutoCheckGapMs = 30 * 60 * 1000;

    // 0 when none.
    static qint64 skippedVersion();
    static QCoro::Task<> skip(qint64 versionCode);
    // Stores now (milliseconds since the epoch) as the last successful check.
    static QCoro::Task<> markChecked();
    // True when no check succeeded yet or the last one is 30 minutes old.
    static bool shouldAutoCheck();
};
