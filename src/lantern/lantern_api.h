#pragma once
// The lantern event: its clock (one 27-hour window a year, from Mid-Autumn
// day 00:00 to the next night 03:00, always at UTC+8) and its back-end
// client. Every failure of the client is an ApiException ready to show.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "lantern/lantern_models.h"
#include "toolkit/ordered_json.h"

struct LanternWindow {
    QString dateKey;     // the festival day, "yyyy-MM-dd"
    QDateTime closesAt;  // the day after, 03:00 at UTC+8

    // "2025-10-07 03:00"
    QString closedAfter() const;
    // "10月7日 03:00"
    QString welcomeDeadline() const;
};

class LanternApi {
public:
    static constexpr int kTimeoutMs = 20000;

    // The window open at the clock's now, or none. Computed afresh each call.
    static std::optional<LanternWindow> currentWindow();
    static std::optional<LanternWindow> windowAt(const QDateTime& instant);
    // The UTC+8 calendar day of the instant (of now when none).
    static QString dayKey(std::optional<QDateTime> at = std::nullopt);

    static QCoro::Task<LanternSnapshot> state();
    static QCoro::Task<QJsonObject> answer(qint64 id, QString answer);
    static QCoro::Task<QJsonObject> drawEmoji();
    static QCoro::Task<QJsonObject> answerEmoji(QString answer);

    // "GET" or "POST" under the back end's base; the reply object. A reply
    // that is not a JSON object is an error, whatever its status.
    static QCoro::Task<QJsonObject> request(QString method, QString path, std::optional<OrderedJson> body = std::nullopt);
};
