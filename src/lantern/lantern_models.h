#pragma once
// The lantern event's state as the back end sends it. Parsing is lenient:
// a missing or ill-typed field takes its default, nothing throws. People
// are told apart by their user id ("uid"), never by display name.

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

struct LanternSolver {
    QString uid;
    QString name;
    qint64 ts = 0;
    static LanternSolver fromJson(const QJsonObject& j);
};

struct LanternRiddle {
    qint64 id = 0;
    QString q;
    QList<LanternSolver> solvers;
    static LanternRiddle fromJson(const QJsonObject& j);
};

struct LanternBoardEntry {
    QString uid;
    QString name;
    double score = 0;
    qint64 solvedCount = 0;
    qint64 bonus = 0;
    static LanternBoardEntry fromJson(const QJsonObject& j);
};

struct LanternEmojiCurrent {
    qint64 id = 0;
    QString emoji;
    static LanternEmojiCurrent fromJson(const QJsonObject& j);
};

struct LanternEmojiState {
    std::optional<LanternEmojiCurrent> current;
    QSet<qint64> solved;
    qint64 total = 30;
    double score = 0;
    static LanternEmojiState fromJson(const QJsonObject& j);
};

struct LanternSnapshot {
    QString date;
    bool open = false;
    bool midAutumn = false;
    QString closedAfter = QStringLiteral("次日 03:00");
    QList<LanternRiddle> riddles;
    QList<LanternBoardEntry> board;
    // From "me"; myName is absent when "me" is not an object.
    std::optional<QString> myName;
    QString myUid;
    QSet<qint64> mySolved;
    double myScore = 0;
    std::optional<LanternEmojiState> emoji;

    static LanternSnapshot fromJson(const QJsonObject& j);

    // True for the signed-in user: by user id where both sides have one,
    // else by the name (never for an empty one).
    bool isMe(const QString& uid, const QString& name = {}) const;
    // Solved when the riddle is in my solved list or I am among its solvers.
    bool solvedByMe(const LanternRiddle& riddle) const;
};

// The lenient number readers of the lantern replies.
namespace LanternJson {
// A number truncated; a text parsed as a decimal integer; else fallback.
qint64 asInt(const QJsonValue& v, qint64 fallback = 0);
// A number; a text parsed as a real; else 0.
double asDouble(const QJsonValue& v);
}  // namespace LanternJson
