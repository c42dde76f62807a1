#pragma once
// The updater's preferences: when the last check succeeded and which
// version the user chose to skip.

#include <QCoro/QCoroTask>
#include <QString>

class UpdatePrefs {
public:
    static inline const QString kLastCheckKey = QStringLiteral("tovra_update_last_check");
    static inline const QString kSkippedKey = QStringLiteral("tovra_update_skipped_version");
    // The skipped version's text: the code alone is ambiguous (3.10.0 and
    // 4.0.0 both make 4000).
    static inline const QString kSkippedTextKey = QStringLiteral("tovra_update_skipped_text");
    static constexpr qint64 kAutoCheckGapMs = 30 * 60 * 1000;

    // 0 when none.
    static qint64 skippedVersion();
    static QCoro::Task<> skip(qint64 versionCode, QString version = {});
    // True when an automatic check should not offer this update. A code of
    // 0 is never skipped; a skip stored without its text matches by code.
    static bool isSkipped(qint64 versionCode, const QString& version);
    // Stores now (milliseconds since the epoch) as the last successful check.
    static QCoro::Task<> markChecked();
    // True when no check succeeded yet or the last one is 30 minutes old.
    static bool shouldAutoCheck();
};
