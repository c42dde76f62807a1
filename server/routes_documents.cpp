// Whole-document stores (planner, ledger, calendar) and the two test
// histories. The server keeps each account's latest copy with its stamp.
#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

void addDocument(Server& s, const QString& field) {
    const QString path = QStringLiteral("/plenkapi/api/") + field;
    s.add("GET", path, Access::Required, [field](Ctx& c) {
        qint64 at = 0;
        const auto stored = c.server.doc(c.uid(), field, &at);
        return json({{field, stored ? *stored : QJsonValue()}, {QStringLiteral("at"), at}});
    });
    s.add("POST", path, Access::Required, [field](Ctx& c) {
        const QJsonObject document = object(c.body, field.toLatin1().constData(), true);
        // The document's own stamp is the one devices compare; a document
        // without one gets the time it arrived.
        const QJsonValue stamp = document.value(QLatin1String("updatedAt"));
        // A stamp is milliseconds that a double holds exactly; anything past
        // that (or below zero) would be stored as nonsense, so it is refused.
        constexpr double kLatestStamp = 9007199254740991.0;
        if (stamp.isDouble() && !(stamp.toDouble() >= 0 && stamp.toDouble() <= kLatestStamp))
            fail(400, QStringLiteral("字段格式有误：updatedAt"));
        const qint64 at = stamp.isDouble() && stamp.toDouble() > 0 ? qint64(stamp.toDouble()) : Clock::nowMs();
        c.server.setDoc(c.uid(), field, document, at);
        return ok({{QStringLiteral("at"), at}});
    }, kDocumentBody);
}

void addHistory(Server& s, const QString& kind) {
    const QString path = QStringLiteral("/plenkapi/api/") + kind;
    s.add("GET", path, Access::Required, [kind](Ctx& c) {
        const auto stored = c.server.doc(c.uid(), kind);
        return json({{QStringLiteral("history"), stored && stored->isArray() ? *stored : QJsonValue(QJsonArray())}});
    });
    s.add("POST", path, Access::Required, [kind](Ctx& c) {
        const QJsonArray history = array(c.body, "history", 1000, true);
        for (const QJsonValue& v : history)
            if (!v.isObject()) fail(400, QStringLiteral("字段格式有误：history"));
        c.server.setDoc(c.uid(), kind, history, Clock::nowMs());
        return ok();
    }, kDocumentBody);
}

}  // namespace

void addDocumentRoutes(Server& s) {
    addDocument(s, QStringLiteral("todo"));
    addDocument(s, QStringLiteral("ledger"));
    addDocument(s, QStringLiteral("calendar"));
    addHistory(s, QStringLiteral("mbti"));
    addHistory(s, QStringLiteral("kei"));
}

}  // namespace devserver
