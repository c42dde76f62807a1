#pragma once
// The daily check-in's records: one day entry per day (the drawn sign, its
// small step and the evening reflection), volumes of seven recorded days and
// the home card's view of today. Plain data and pure functions.

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "toolkit/ordered_json.h"

// "yyyy-MM-dd" with a real calendar day behind it (2025-02-30 and 2025-2-3 are not).
bool isCheckinDate(const QString& text);
// Three integer parts at "-", a day that exists; no roll-over into the next month.
std::optional<QDate> checkinParseDate(const QString& text);
// "3 月 9 日 · 周日"; text that is no date comes back unchanged.
QString checkinDateLabel(const QString& text);
// Trimmed, at most n code points; a surrogate pair is never split.
QString checkinClampText(const QString& text, int n);
// A sign's level 0..7: its own index clamped, else its level name's place
// among the eight levels, else 0.
int checkinLevelIndex(std::optional<int> levelIndex, const QString& levelName);
// "事业签" … "小事签"; "随手签" for anything else.
QString checkinKindLabel(const QString& kind);

const QStringList& checkinKinds();
const QStringList& checkinActionTypes();

struct CheckinDayEntry;

// Optional fields for CheckinDayEntry::copyWith: an unset field keeps the
// current value; only the two clear flags can reset a field to none.
struct CheckinEntryPatch {
    std::optional<QString> signId{};
    std::optional<QString> signTitle{};
    std::optional<int> levelIndex{};
    std::optional<QString> kind{};
    std::optional<QString> cardId{};
    std::optional<bool> transferUsed{};
    std::optional<QString> actionText{};
    std::optional<QString> actionType{};
    std::optional<QString> actionStatus{};
    std::optional<QString> linkedId{};
    std::optional<QString> completedActionText{};
    std::optional<qint64> completedAt{};
    std::optional<QString> reflectionMood{};
    std::optional<QString> reflectionText{};
    std::optional<qint64> reflectionUpdatedAt{};
    std::optional<qint64> updatedAt{};
    std::optional<int> rev{};
    std::optional<bool> pendingSync{};
    std::optional<qint64> actionStartedAt{};
    bool clearLinkedId = false;
    bool clearActionStartedAt = false;
};

struct CheckinDayEntry {
    QString date;  // day key
    QString signId;
    QString signTitle;
    int levelIndex = 0;
    QString kind = QStringLiteral("tiny");
    std::optional<QString> cardId;
    bool transferUsed = false;
    QString actionText;
    QString actionType = QStringLiteral("manual");
    QString actionStatus = QStringLiteral("pending");
    std::optional<QString> linkedId;
    std::optional<QString> completedActionText;
    std::optional<qint64> completedAt;
    std::optional<QString> reflectionMood;  // same / different / unrated
    QString reflectionText;
    std::optional<qint64> reflectionUpdatedAt;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    int rev = 0;  // the back end's revision of the day; never raised here
    bool pendingSync = false;
    std::optional<qint64> actionStartedAt;  // local knowledge, never sent

    bool done() const { return actionStatus == QLatin1String("done"); }
    bool reflected() const { return reflectionUpdatedAt.has_value(); }
    bool hasText() const { return !reflectionText.trimmed().isEmpty(); }
    QString kindLabel() const { return checkinKindLabel(kind); }

    // None unless the value is an object with a day key under "date".
    static std::optional<CheckinDayEntry> fromJson(const QJsonValue& value);
    // Every key, local ones included, nulls as JSON null.
    OrderedJson toJson() const;
    CheckinDayEntry copyWith(const CheckinEntryPatch& p) const;

    OrderedJson creationPayload() const;
    OrderedJson actionPayload() const;
    OrderedJson reflectionPayload() const;

    bool operator==(const CheckinDayEntry&) const = default;
};

// Seven consecutive recorded days (consecutive in the record, not the calendar).
struct CheckinVolume {
    int number = 1;
    QList<CheckinDayEntry> entries;  // date order

    QString title() const;       // "第 2 卷"
    QString rangeLabel() const;  // "3 月 1 日 — 3 月 9 日"
    std::optional<QString> startDate() const;
    int filled() const { return int(entries.size()); }
};

QList<CheckinVolume> buildCheckinVolumes(QList<CheckinDayEntry> entries);

enum class CheckinHomePhase { notChecked, actionPending, actionDone, pendingReflection, reflected };

struct CheckinHomeView {
    CheckinHomePhase phase = CheckinHomePhase::notChecked;
    QString title;
    QString hint;
    bool syncing = false;
    bool syncProblem = false;
    bool operator==(const CheckinHomeView&) const = default;
};

// The home card's view of today (reflection feature on).
CheckinHomeView checkinHomeView(const QDateTime& now, int streak, bool syncProblem, bool syncing,
                                const std::optional<CheckinDayEntry>& today, bool reflectionEnabled = true);
