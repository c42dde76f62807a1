/*
 * Turns the back end's JSON replies into plain value structs and tells which people in them are
 * the signed-in user. Parsing starts at LanternSnapshot::fromJson and descends through the nested
 * fromJson calls; texts and numbers pass through the small readers at the top, so one bad field
 * costs only itself and not the whole reply. Nothing is shared between calls: isMe() and
 * solvedByMe() work from the parsed fields alone.
 */
#include "lantern/lantern_models.h"

#include <QJsonArray>
#include <cmath>

#include "services/models.h"

using namespace Qt::StringLiterals;

namespace {

// A missing key and an explicit null both give the fallback; an empty string is neither, so it
// does not.
QString _lanternText(const QJsonValue& v, const QString& fallback = {}) {
    if (v.isUndefined() || v.isNull()) return fallback;
    return jsonTextForm(v);
}

// Elements that are objects, each parsed; anything else is skipped.
template <typename T>
QList<T> _list(const QJsonValue& v) {
    QList<T> out;
    if (!v.isArray()) return out;
    for (const QJsonValue& item : v.toArray())
        if (item.isObject()) out.append(T::fromJson(item.toObject()));
    return out;
}

// Unlike _list, an unreadable item is not skipped but becomes 0, and duplicates merge: [3, "x", 3]
// gives {3, 0}.
QSet<qint64> _ids(const QJsonValue& v) {
    QSet<qint64> out;
    if (!v.isArray()) return out;
    for (const QJsonValue& item : v.toArray()) out.insert(LanternJson::asInt(item));
    return out;
}

}  // namespace

namespace LanternJson {

qint64 asInt(const QJsonValue& v, qint64 fallback) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The limit stays below 2^63, about 9.22e18, because casting a double beyond qint64's
        // range is undefined. Within it 2.9 becomes 2 and -2.9 becomes -2.
        if (!std::isfinite(d) || std::abs(d) > 9.0e18) return fallback;
        return qint64(d);
    }
    if (v.isUndefined() || v.isNull()) return fallback;
    bool ok = false;
    const qint64 n = jsonTextForm(v).toLongLong(&ok);
    // The whole text must be an integer: "12" gives 12, "2.5" gives the fallback.
    return ok ? n : fallback;
}

double asDouble(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    if (v.isUndefined() || v.isNull()) return 0;
    bool ok = false;
    const double d = jsonTextForm(v).toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

}  // namespace LanternJson

LanternSolver LanternSolver::fromJson(const QJsonObject& j) {
    return {_lanternText(j.value(u"uid")), _lanternText(j.value(u"name")), LanternJson::asInt(j.value(u"ts"))};
}

LanternRiddle LanternRiddle::fromJson(const QJsonObject& j) {
    return {LanternJson::asInt(j.value(u"id")), _lanternText(j.value(u"q")), _list<LanternSolver>(j.value(u"solvers"))};
}

LanternBoardEntry LanternBoardEntry::fromJson(const QJsonObject& j) {
    return {_lanternText(j.value(u"uid")), _lanternText(j.value(u"name")), LanternJson::asDouble(j.value(u"score")),
            LanternJson::asInt(j.value(u"solvedCount")), LanternJson::asInt(j.value(u"bonus"))};
}

LanternEmojiCurrent LanternEmojiCurrent::fromJson(const QJsonObject& j) {
    return {LanternJson::asInt(j.value(u"id")), _lanternText(j.value(u"emoji"))};
}

LanternEmojiState LanternEmojiState::fromJson(const QJsonObject& j) {
    LanternEmojiState s;
    const QJsonValue current = j.value(u"current");
    if (current.isObject()) s.current = LanternEmojiCurrent::fromJson(current.toObject());
    s.solved = _ids(j.value(u"solved"));
    s.total = LanternJson::asInt(j.value(u"total"), 30);
    s.score = LanternJson::asDouble(j.value(u"score"));
    return s;
}

LanternSnapshot LanternSnapshot::fromJson(const QJsonObject& j) {
    LanternSnapshot s;
    s.date = _lanternText(j.value(u"date"));
    // Only a JSON true counts; 1 or "true" leaves the event closed.
    s.open = j.value(u"open") == QJsonValue(true);
    s.midAutumn = j.value(u"midAutumn") == QJsonValue(true);
    // The member's own initial value is the fallback, so the default text lives in the struct
    // alone.
    s.closedAfter = _lanternText(j.value(u"closedAfter"), s.closedAfter);
    s.riddles = _list<LanternRiddle>(j.value(u"riddles"));
    s.board = _list<LanternBoardEntry>(j.value(u"board"));
    const QJsonValue me = j.value(u"me");
    // Without the object both myName and myUid stay unset, and isMe() is then false for everybody.
    if (me.isObject()) {
        const QJsonObject m = me.toObject();
        s.myName = _lanternText(m.value(u"name"));
        s.myUid = _lanternText(m.value(u"uid"));
        s.mySolved = _ids(m.value(u"solved"));
        s.myScore = LanternJson::asDouble(m.value(u"score"));
    }
    const QJsonValue emoji = j.value(u"emoji");
    if (emoji.isObject()) s.emoji = LanternEmojiState::fromJson(emoji.toObject());
    return s;
}

bool LanternSnapshot::isMe(const QString& uid, const QString& name) const {
    // Ids tell apart two people of one name; a reply without them is matched
    // by my name, and an empty name is nobody's.
    if (!myUid.isEmpty() && !uid.isEmpty()) return uid == myUid;
    return myName && !myName->isEmpty() && name == *myName;
}

bool LanternSnapshot::solvedByMe(const LanternRiddle& riddle) const {
    if (mySolved.contains(riddle.id)) return true;
    for (const LanternSolver& s : riddle.solvers)
        if (isMe(s.uid, s.name)) return true;
    return false;
}
