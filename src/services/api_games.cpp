// Game leaderboards, scores and live presence.
#include "services/api.h"

using namespace Qt::StringLiterals;

QCoro::Task<QJsonObject> Api::gameBoard(QString game, std::optional<QString> gid, std::optional<QString> name) {
    // Absent options add no parameter, while one holding an empty string is still added. With both
    // given the order is game, name, gid.
    Query query{{u"game"_s, game}};
    if (name) query.append({u"name"_s, *name});
    if (gid) query.append({u"gid"_s, *gid});
    return get(u"/api/games/board"_s, query);
}

QCoro::Task<QJsonObject> Api::gameScore(QString game, int score, std::optional<QString> gid,
                                        std::optional<QString> name) {
    OrderedJson body = OrderedJson::object({{"game", game}, {"score", score}});
    // Tests presence, not content, so an empty name is still put in the body.
    if (name) body.set("name", *name);
    if (gid) body.set("gid", *gid);
    return post(u"/api/games/score"_s, std::move(body));
}

QCoro::Task<QJsonObject> Api::gameLive(QString game, std::optional<QString> gid, std::optional<QString> name,
                                       LiveArgs extra) {
    // Both progress and leave go into every request, so a leaving player's last message carries a
    // progress value too.
    OrderedJson body = OrderedJson::object({{"game", game}, {"progress", extra.progress}, {"leave", extra.leave}});
    if (name) body.set("name", *name);
    if (gid) body.set("gid", *gid);
    return post(u"/api/games/live"_s, std::move(body));
}
