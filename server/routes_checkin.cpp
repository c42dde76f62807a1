// Daily check-in: the day records with their revisions, the daily-sign
// streak, the bootstrap of recent days and the stats.
#include <QDate>
#include <QJsonDocument>
#include <QSet>

#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// Keeps two kinds of check-in per account: bare dates in checkin_marks and full JSON records in
// checkin_days, with the streak counted over both. A record is created by the POST route, and the
// two PUT routes only change one that exists. Each write to a record follows the same path: load
// it, compare the device's revision with the stored one, edit the fields, raise the revision by
// one and save. A mismatch is answered with the stored record, so the device can catch up before
// it tries again.
const QStringList kKinds = {QStringLiteral("career"), QStringLiteral("study"), QStringLiteral("heart"),
                            QStringLiteral("social"), QStringLiteral("body"),  QStringLiteral("action"),
                            QStringLiteral("money"),  QStringLiteral("rest"),  QStringLiteral("idea"),
                            QStringLiteral("tiny")};
// A mood outside this list is refused, whereas an unknown kind is quietly stored as tiny.
const QStringList kMoods = {QStringLiteral("same"), QStringLiteral("different"), QStringLiteral("unrated")};

// Returns the text in the yyyy-MM-dd form that the tables use as key, which also sorts by time as
// plain text. On the 5th in UTC+8 the 6th is accepted and the 7th refused; past days have no
// limit.
QString checkedDate(const QJsonObject& body) {
    const QString date = text(body, "date", 10, true);
    const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) fail(400, QStringLiteral("日期格式有误"));
    // A day may be a little ahead: the device's day can start before ours.
    if (d > Clock::todayUtc8().addDays(1)) fail(400, QStringLiteral("日期不能在未来"));
    return date;
}

// Trims before cutting, so leading spaces do not use up the limit.
QString clamp(const QString& s, int n) { return s.trimmed().left(n); }

std::optional<QJsonObject> loadDay(Server& s, qint64 uid, const QString& date) {
    QSqlQuery q = s.sql(QStringLiteral("SELECT body FROM checkin_days WHERE user_id = ? AND date = ?"), {uid, date});
    if (!q.next()) return std::nullopt;
    return QJsonDocument::fromJson(q.value(0).toByteArray()).object();
}

// The key comes from the record's own date field, so a record must carry one. The upsert needs a
// unique key over user_id and date; a second save replaces the whole body.
void saveDay(Server& s, qint64 uid, const QJsonObject& day) {
    s.sql(QStringLiteral("INSERT INTO checkin_days (user_id, date, body) VALUES (?, ?, ?)"
                         " ON CONFLICT (user_id, date) DO UPDATE SET body = excluded.body"),
          {uid, day.value(QLatin1String("date")).toString(), QString::fromUtf8(QJsonDocument(day).toJson(QJsonDocument::Compact))});
}

// A day found in both tables counts once.
QSet<QString> checkedDays(Server& s, qint64 uid) {
    QSqlQuery q = s.sql(QStringLiteral("SELECT date FROM checkin_marks WHERE user_id = ? UNION"
                                       " SELECT date FROM checkin_days WHERE user_id = ?"),
                        {uid, uid});
    QSet<QString> days;
    while (q.next()) days.insert(q.value(0).toString());
    return days;
}

QJsonObject stats(Server& s, qint64 uid) {
    const QSet<QString> days = checkedDays(s, uid);
    const bool today = days.contains(todayKey());
    int streak = 0;
    // If today is still open, counting starts at yesterday, so the streak does not fall to 0
    // before the day's check-in. With the 3rd, 4th and 5th marked, the 6th shows 3, or 4 once
    // checked in; on the 7th, with the 6th missed, it shows 0. A record dated tomorrow is not
    // counted yet.
    for (int back = today ? 0 : -1; days.contains(dayKeyOffset(back)); --back) ++streak;
    return {{QStringLiteral("streak"), streak}, {QStringLiteral("checkedInToday"), today}};
}

void mark(Server& s, qint64 uid, const QString& date) {
    // Ignoring duplicates lets a device repeat its check-in on the same day without an error.
    s.sql(QStringLiteral("INSERT OR IGNORE INTO checkin_marks (user_id, date) VALUES (?, ?)"), {uid, date});
}

// An op on an existing day at the revision the device last saw.
QJsonObject dayForChange(Server& s, qint64 uid, const QJsonObject& body, QString* date) {
    *date = checkedDate(body);
    const auto day = loadDay(s, uid, *date);
    if (!day) fail(404, QStringLiteral("记录不存在"));
    const qint64 rev = integer(body, "rev", 0, 1'000'000'000);
    // The stored record goes along with the refusal, so the device sees the change it missed.
    if (rev != day->value(QLatin1String("rev")).toInteger())
        fail(409, QStringLiteral("另一台设备也修改过这条记录"), {{QStringLiteral("day"), *day}});
    return *day;
}

}  // namespace

void addCheckinRoutes(Server& s) {
    s.add("POST", QStringLiteral("/plenkapi/api/checkin"), Access::Required, [](Ctx& c) {
        const qint64 uid = c.uid();
        if (!c.body.contains(QLatin1String("date"))) {
            // The daily sign's check-in. A first check-in of an account
            // brings the device's streak along, if it is still running.
            const auto last = optionalText(c.body, "last", 10);
            const qint64 claimed = integer(c.body, "streak", 0, 100000, 0);
            // Has to run before today's mark below, after which the account would no longer be
            // empty. With last on yesterday and a streak of 5, five days are marked and today
            // makes 6; with last on today, the later mark is a duplicate and the streak stays 5.
            // An older last day means the streak has already broken. At most 366 days are written.
            if (checkedDays(c.server, uid).isEmpty() && last && claimed > 0) {
                const QDate lastDay = QDate::fromString(*last, QStringLiteral("yyyy-MM-dd"));
                const QDate today = Clock::todayUtc8();
                if (lastDay.isValid() && (lastDay == today || lastDay == today.addDays(-1)))
                    for (qint64 i = 0; i < std::min<qint64>(claimed, 366); ++i)
                        mark(c.server, uid, lastDay.addDays(-i).toString(QStringLiteral("yyyy-MM-dd")));
            }
            mark(c.server, uid, todayKey());
            return json(stats(c.server, uid));
        }
        // The check-in outbox's "create": the day's sign and step.
        const QString date = checkedDate(c.body);
        const qint64 now = Clock::nowMs();
        const std::optional<QJsonObject> stored = loadDay(c.server, uid, date);
        // A device names the revision its day came from: one that has not
        // seen the day's latest change is refused, so another device's step
        // is never written over unseen. A body without one is taken as before.
        if (stored && c.body.contains(QLatin1String("rev")) &&
            integer(c.body, "rev", 0, 1'000'000'000) != stored->value(QLatin1String("rev")).toInteger())
            fail(409, QStringLiteral("另一台设备也修改过这条记录"), {{QStringLiteral("day"), *stored}});
        // The defaults apply only to a new day. Sending an existing day again replaces its sign
        // and step but keeps the completion, the reflection and createdAt.
        QJsonObject day = stored.value_or(QJsonObject{
            {QStringLiteral("date"), date},
            {QStringLiteral("actionStatus"), QStringLiteral("pending")},
            {QStringLiteral("linkedId"), QJsonValue()},
            {QStringLiteral("completedActionText"), QJsonValue()},
            {QStringLiteral("completedAt"), QJsonValue()},
            {QStringLiteral("reflectionMood"), QJsonValue()},
            {QStringLiteral("reflectionText"), QString()},
            {QStringLiteral("reflectionUpdatedAt"), QJsonValue()},
            {QStringLiteral("createdAt"), now},
            {QStringLiteral("rev"), 0},
        });
        const QString kind = text(c.body, "kind", 20);
        const QString cardId = clamp(text(c.body, "cardId", 200), 40);
        day.insert(QStringLiteral("signId"), clamp(text(c.body, "signId", 200), 40));
        day.insert(QStringLiteral("signTitle"), clamp(text(c.body, "signTitle", 200), 40));
        day.insert(QStringLiteral("levelIndex"), int(integer(c.body, "levelIndex", 0, 7, 0)));
        day.insert(QStringLiteral("kind"), kKinds.contains(kind) ? kind : QStringLiteral("tiny"));
        day.insert(QStringLiteral("cardId"), cardId.isEmpty() ? QJsonValue() : QJsonValue(cardId));
        day.insert(QStringLiteral("transferUsed"), flag(c.body, "transferUsed"));
        day.insert(QStringLiteral("actionText"), clamp(text(c.body, "actionText", 400), 60));
        day.insert(QStringLiteral("actionType"), clamp(text(c.body, "actionType", 40), 20));
        day.insert(QStringLiteral("updatedAt"), now);
        // A new record starts at 0 and is stored as 1. After a change from 3 to 4, a device that
        // still names 3 gets the conflict reply, so a write that skipped this step would go
        // unnoticed by other devices.
        day.insert(QStringLiteral("rev"), day.value(QLatin1String("rev")).toInteger() + 1);
        saveDay(c.server, uid, day);
        // Taken after the save, so the streak already includes this day.
        QJsonObject reply = stats(c.server, uid);
        reply.insert(QStringLiteral("day"), day);
        return json(reply);
    });

    s.add("PUT", QStringLiteral("/plenkapi/api/checkin/action"), Access::Required, [](Ctx& c) {
        QString date;
        QJsonObject day = dayForChange(c.server, c.uid(), c.body, &date);
        const bool done = flag(c.body, "done");
        const QString actionText = clamp(text(c.body, "actionText", 400), 60);
        day.insert(QStringLiteral("actionText"), actionText);
        day.insert(QStringLiteral("actionType"), clamp(text(c.body, "actionType", 40), 20));
        // Completion is recorded once, on the step to done. A later request can still edit
        // actionText, but completedAt, completedActionText and linkedId keep their first values,
        // and done = false does not reopen the step.
        if (done && day.value(QLatin1String("actionStatus")).toString() != QLatin1String("done")) {
            const auto linked = optionalText(c.body, "linkedId", 200);
            day.insert(QStringLiteral("actionStatus"), QStringLiteral("done"));
            day.insert(QStringLiteral("completedAt"), Clock::nowMs());
            day.insert(QStringLiteral("completedActionText"), actionText);
            day.insert(QStringLiteral("linkedId"), linked ? QJsonValue(clamp(*linked, 64)) : QJsonValue());
        }
        day.insert(QStringLiteral("updatedAt"), Clock::nowMs());
        day.insert(QStringLiteral("rev"), day.value(QLatin1String("rev")).toInteger() + 1);
        saveDay(c.server, c.uid(), day);
        return json({{QStringLiteral("day"), day}});
    });

    s.add("PUT", QStringLiteral("/plenkapi/api/checkin/reflection"), Access::Required, [](Ctx& c) {
        QString date;
        QJsonObject day = dayForChange(c.server, c.uid(), c.body, &date);
        const QString mood = text(c.body, "mood", 20, true);
        // Checked before any field changes; a valid request then replaces the earlier mood and
        // text as a pair.
        if (!kMoods.contains(mood)) fail(400, QStringLiteral("字段格式有误：mood"));
        day.insert(QStringLiteral("reflectionMood"), mood);
        day.insert(QStringLiteral("reflectionText"), clamp(text(c.body, "text", 1000), 120));
        day.insert(QStringLiteral("reflectionUpdatedAt"), Clock::nowMs());
        day.insert(QStringLiteral("updatedAt"), Clock::nowMs());
        day.insert(QStringLiteral("rev"), day.value(QLatin1String("rev")).toInteger() + 1);
        saveDay(c.server, c.uid(), day);
        return json({{QStringLiteral("day"), day}});
    });

    s.add("GET", QStringLiteral("/plenkapi/api/checkin/bootstrap"), Access::Required, [](Ctx& c) {
        bool okDays = false;
        int days = c.query.queryItemValue(QStringLiteral("days")).toInt(&okDays);
        // A missing or unreadable number falls back to 84, while a readable one is forced into
        // range: 0 becomes 1 and 1000 becomes 366.
        if (!okDays) days = 84;
        days = std::clamp(days, 1, 366);
        // The range includes today, hence days - 1: 1 starts at today and 84 starts 83 days back.
        // There is no upper bound, so a record dated tomorrow is included. Days that exist only as
        // marks are not listed.
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT body FROM checkin_days WHERE user_id = ? AND date >= ? ORDER BY date"),
                                   {c.uid(), dayKeyOffset(-(days - 1))});
        QJsonArray list;
        while (q.next()) list.append(QJsonDocument::fromJson(q.value(0).toByteArray()).object());
        return json({{QStringLiteral("date"), todayKey()}, {QStringLiteral("days"), list}});
    });

    // Only reads, so asking for the streak does not check the account in.
    s.add("GET", QStringLiteral("/plenkapi/api/checkin/stats"), Access::Required,
          [](Ctx& c) { return json(stats(c.server, c.uid())); });
}

}  // namespace devserver
