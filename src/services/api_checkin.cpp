// Daily check-in, cards, the daily draw and the play-challenge draw.
#include "services/api.h"

using namespace Qt::StringLiterals;

// Builds the bodies and queries for check-in, card and draw calls and returns the pending task of
// the shared verb without waiting on it. Optional arguments that are not set are left out rather
// than sent as null. Each call keeps the default auth, so the token header goes along whenever a
// token is stored, also beside a device id.
QCoro::Task<QJsonObject> Api::checkinTake(CheckinTakeArgs args) {
    OrderedJson body = OrderedJson::object();
    if (args.deviceId) body.set("deviceId", *args.deviceId);
    if (args.last) body.set("last", *args.last);
    if (args.streak) body.set("streak", *args.streak);
    if (args.snapshot)
        for (const auto& [key, value] : args.snapshot->members()) body.set(key, value);
    return post(u"/api/checkin"_s, std::move(body));
}

QCoro::Task<QJsonObject> Api::checkinAction(CheckinActionArgs args) {
    OrderedJson body = OrderedJson::object({
        {"date", args.date},
        {"done", args.done},
        {"actionText", args.actionText},
        {"actionType", args.actionType},
    });
    // A missing linkedId drops the key, but rev is sent even at its default of 0.
    if (args.linkedId) body.set("linkedId", *args.linkedId);
    body.set("rev", args.rev);
    return put(u"/api/checkin/action"_s, std::move(body));
}

QCoro::Task<QJsonObject> Api::checkinReflection(QString date, QString mood, QString text, int rev) {
    return put(u"/api/checkin/reflection"_s,
               OrderedJson::object({{"date", date}, {"mood", mood}, {"text", text}, {"rev", rev}}));
}

QCoro::Task<QJsonObject> Api::checkinBootstrap() {
    // The span is fixed here and travels as text, giving "?days=84" after the path.
    return get(u"/api/checkin/bootstrap"_s, {{u"days"_s, u"84"_s}});
}

QCoro::Task<QJsonObject> Api::checkinStats(std::optional<QString> deviceId) {
    // Left empty, the query adds nothing, not even a "?"; an id that is set but empty still sends
    // "deviceId=".
    Query query;
    if (deviceId) query.append({u"deviceId"_s, *deviceId});
    return get(u"/api/checkin/stats"_s, query);
}

QCoro::Task<QJsonObject> Api::cardsSync(OrderedJson payload) {
    return post(u"/api/cards/sync"_s, std::move(payload));
}

QCoro::Task<QJsonObject> Api::cardsDraw(QStringList candidates) {
    return post(u"/api/cards/draw"_s, OrderedJson::object({{"candidates", candidates}}));
}

QCoro::Task<QJsonObject> Api::cardsGrant(QString source) {
    return post(u"/api/cards/grant"_s, OrderedJson::object({{"source", source}}));
}

QCoro::Task<QJsonObject> Api::cardsToday(QStringList candidates, bool reroll) {
    // reroll is sent when false too, so both cases have the same body shape.
    return post(u"/api/cards/today"_s,
                            OrderedJson::object({{"candidates", candidates}, {"reroll", reroll}}));
}

QCoro::Task<QJsonObject> Api::draw(QString deviceId) {
    // Shares its path with drawTake and differs by verb: here the id goes in the query,
    // form-encoded, so "a b" becomes "deviceId=a+b", while the POST carries it in the JSON body.
    return get(u"/api/draw"_s, {{u"deviceId"_s, deviceId}});
}

QCoro::Task<QJsonObject> Api::drawTake(QString deviceId) {
    return post(u"/api/draw"_s, OrderedJson::object({{"deviceId", deviceId}}));
}

QCoro::Task<QJsonObject> Api::drawReroll(QString deviceId) {
    return post(u"/api/draw/reroll"_s, OrderedJson::object({{"deviceId", deviceId}}));
}

QCoro::Task<QJsonObject> Api::playRecords(QString deviceId) {
    return get(u"/api/play"_s, {{u"deviceId"_s, deviceId}});
}

QCoro::Task<QJsonObject> Api::playDraw(QString deviceId, std::optional<QString> name) {
    OrderedJson body = OrderedJson::object({{"deviceId", deviceId}});
    // Only an unset name is left out; an empty one is still sent.
    if (name) body.set("name", *name);
    return post(u"/api/play"_s, std::move(body));
}
