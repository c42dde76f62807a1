// Whole-document stores (planner, ledger, calendar) and the two test
// histories. The server keeps each account's latest copy with its stamp.
#include "raw_json.h"
#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// A document is kept as the text it came in; the reply is written around
// the stored text, in the key order Qt's writer gives ("at" first).
void addDocument(Server& s, const QString& field) {
    const QString path = QStringLiteral("/plenkapi/api/") + field;
    const QByteArray key = field.toLatin1();
    s.add("GET", path, Access::Required, [key](Ctx& c) {
        qint64 at = 0;
        const QByteArray stored = c.server.docText(c.uid(), QString::fromLatin1(key), &at);
        Reply r;
        r.body.reserve(stored.size() + key.size() + 32);
        r.body += "{\"at\":" + QByteArray::number(at) + ",\"" + key + "\":";
        r.body += stored.isEmpty() ? QByteArray("null") : stored;
        r.body += '}';
        return r;
    });
    s.add("POST", path, Access::Required, [key](Ctx& c) {
        const QByteArray& body = c.request.body();
        const auto document = body.trimmed().isEmpty() ? std::nullopt : jsonMember(body, wholeJson(body), key);
        const auto is = [&](const JsonSpan& span, const char* literal) {
            return QByteArrayView(body.constData() + span.first, span.second - span.first) == QByteArrayView(literal);
        };
        if (!document || is(*document, "null")) fail(400, QStringLiteral("缺少字段：%1").arg(QLatin1String(key)));
        if (body[document->first] != '{') fail(400, QStringLiteral("字段格式有误：%1").arg(QLatin1String(key)));
        // The document's own stamp is the one devices compare; a document
        // without one gets the time it arrived.
        double stamp = 0;
        bool stamped = false;
        if (const auto member = jsonMember(body, *document, "updatedAt")) {
            const char first = body[member->first];
            if (first == '-' || (first >= '0' && first <= '9')) {
                stamped = true;
                stamp = body.mid(member->first, member->second - member->first).toDouble();
            }
        }
        // A stamp is milliseconds that a double holds exactly; anything past
        // that (or below zero) would be stored as nonsense, so it is refused.
        constexpr double kLatestStamp = 9007199254740991.0;
        if (stamped && !(stamp >= 0 && stamp <= kLatestStamp)) fail(400, QStringLiteral("字段格式有误：updatedAt"));
        const qint64 at = stamped && stamp > 0 ? qint64(stamp) : Clock::nowMs();
        c.server.setDocText(c.uid(), QString::fromLatin1(key), body.mid(document->first, document->second - document->first), at);
        return ok({{QStringLiteral("at"), at}});
    }, kStoreBody).textBody = true;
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
