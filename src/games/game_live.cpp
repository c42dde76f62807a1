/*
 * Compares presence lists by what they display and reads loosely typed JSON rows into LivePlayer
 * values. Fields go through jsonTextForm, so values with equal text forms match whatever their
 * JSON types.
 */
#include "games/game_live.h"

#include <QJsonObject>

#include "games/game_board.h"

namespace {

bool isTrue(const QJsonValue& v) { return v.isBool() && v.toBool(); }

QString lastCharacter(const QString& s) {
    if (s.isEmpty()) return QString();
    const qsizetype n = s.size();
    // A character beyond the 16-bit range takes two UTF-16 units; taking only the last would leave
    // half a pair.
    if (n >= 2 && s.at(n - 1).isLowSurrogate() && s.at(n - 2).isHighSurrogate()) return s.right(2);
    return s.right(1);
}

}  // namespace

bool sameLiveList(const QJsonArray& a, const QJsonArray& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonValue x = a.at(i), y = b.at(i);
        // A row that is not an object makes the lists differ even when both sides hold the same
        // value.
        if (!x.isObject() || !y.isObject()) return false;
        const QJsonObject p = x.toObject(), q = y.toObject();
        for (const char16_t* field : {u"name", u"progress", u"av"})
            if (jsonTextForm(p.value(field)) != jsonTextForm(q.value(field))) return false;
        if (isTrue(p.value(u"you")) != isTrue(q.value(u"you"))) return false;
    }
    return true;
}

LivePlayer livePlayerOf(const QJsonValue& row) {
    const QJsonObject o = row.toObject();
    auto present = [&](const char16_t* key) {
        const QJsonValue v = o.value(key);
        return !v.isUndefined() && !v.isNull();
    };
    LivePlayer p;
    p.name = present(u"name") ? jsonTextForm(o.value(u"name")) : QStringLiteral("游客");
    p.progress = present(u"progress") ? jsonTextForm(o.value(u"progress")) : QString();
    // An absent name is "游客" by now and gives "客"; "游" serves a name sent as empty text.
    p.initial = p.name.isEmpty() ? QStringLiteral("游") : lastCharacter(p.name);
    p.avatar = present(u"av") ? jsonTextForm(o.value(u"av")) : QString();
    const QJsonValue you = o.value(u"you");
    p.own = isTrue(you) || (you.isDouble() && you.toDouble() == 1);
    return p;
}
