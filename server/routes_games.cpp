// Game leaderboards (best score per player) and live presence. Signed-in
// players are known by their token; guests by their guest id and name.
#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

constexpr qint64 kPresenceMs = 12'000;  // three missed 4 s reports
// Limits only the listed rows. The caller's own rank is counted separately, so it can be higher
// than 50.
constexpr int kBoardRows = 50;

// The key is "u:" plus the uid or "g:" plus the guest id, and identifies a player in both the
// scores table and the live list. Guests have uid 0 and no av.
struct Player {
    QString key;
    qint64 uid = 0;
    QString name;
    QString av;
};

Player player(Ctx& c, const std::optional<QString>& gid, const std::optional<QString>& name) {
    // For a signed-in caller the gid and name in the request are ignored, so a score always goes
    // to the account and not to the guest id the device used before.
    if (c.user) return {QStringLiteral("u:%1").arg(c.uid()), c.uid(), c.me().name, c.me().av};
    if (!gid || !isIdText(*gid)) fail(400, QStringLiteral("缺少游客标识"));
    QString n = name.value_or(QString()).trimmed().left(20);
    if (n.isEmpty()) n = QStringLiteral("游客");
    return {QStringLiteral("g:") + *gid, 0, n, QString()};
}

// A board key: a game's word, with a difficulty after one colon ("snake:hard").
QString gameOf(const QString& game) {
    // Splits at the first colon and checks each side by itself: "snake:hard" is tested as "snake"
    // and "hard", while "snake" is tested whole.
    const qsizetype colon = game.indexOf(QLatin1Char(':'));
    const bool ok = colon < 0 ? isIdText(game)
                              : isIdText(game.left(colon)) && isIdText(game.mid(colon + 1));
    if (!ok || game.size() > 32) fail(400, QStringLiteral("字段格式有误：game"));
    return game;
}

}  // namespace

void addGameRoutes(Server& s) {
    s.add("GET", QStringLiteral("/plenkapi/api/games/board"), Access::Optional, [](Ctx& c) {
        const QString game = gameOf(c.query.queryItemValue(QStringLiteral("game"), QUrl::FullyDecoded));
        std::optional<QString> gid;
        if (c.query.hasQueryItem(QStringLiteral("gid"))) gid = c.query.queryItemValue(QStringLiteral("gid"), QUrl::FullyDecoded);
        // A missing or malformed gid leaves this empty and does not fail the request, so anyone
        // can read the board. It then marks no row as the caller's and adds no "me" part.
        const QString me = c.user ? QStringLiteral("u:%1").arg(c.uid()) : gid && isIdText(*gid) ? QStringLiteral("g:") + *gid : QString();
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT player, user_id, name, score, ts FROM scores WHERE game = ?"
                                                  " ORDER BY score DESC, ts ASC LIMIT ?"), {game, kBoardRows});
        QJsonArray board;
        int rank = 0;
        while (q.next()) {
            QString av;
            // The av comes from the account as it is now, while the name is the one stored with
            // the score. A guest's row has user_id 0 and skips the lookup.
            if (const qint64 uid = q.value(1).toLongLong(); uid != 0)
                if (const auto u = c.server.userById(uid)) av = u->av;
            board.append(QJsonObject{{QStringLiteral("rank"), ++rank},
                                     {QStringLiteral("name"), q.value(2).toString()},
                                     {QStringLiteral("av"), av.isEmpty() ? QJsonValue() : QJsonValue(av)},
                                     {QStringLiteral("score"), q.value(3).toLongLong()},
                                     {QStringLiteral("ts"), q.value(4).toLongLong()},
                                     {QStringLiteral("you"), !me.isEmpty() && q.value(0).toString() == me}});
        }
        QJsonObject reply{{QStringLiteral("board"), board}};
        if (!me.isEmpty()) {
            QSqlQuery mine = c.server.sql(QStringLiteral("SELECT score, ts FROM scores WHERE game = ? AND player = ?"), {game, me});
            if (mine.next()) {
                // Counts the rows that come before the caller's in the board's own order, where
                // the earlier of two equal scores leads. With 90, 80 and a later 80, the last has
                // two rows above it and gets rank 3.
                QSqlQuery above = c.server.sql(QStringLiteral("SELECT COUNT(*) FROM scores WHERE game = ? AND"
                                                              " (score > ? OR (score = ? AND ts < ?))"),
                                               {game, mine.value(0), mine.value(0), mine.value(1)});
                above.next();
                reply.insert(QStringLiteral("me"), QJsonObject{{QStringLiteral("rank"), above.value(0).toInt() + 1},
                                                               {QStringLiteral("score"), mine.value(0).toLongLong()}});
            }
        }
        return json(reply);
    });

    s.add("POST", QStringLiteral("/plenkapi/api/games/score"), Access::Optional, [](Ctx& c) {
        const QString game = gameOf(text(c.body, "game", 32, true));
        const qint64 score = integer(c.body, "score", 0, 1'000'000'000);
        const Player p = player(c, optionalText(c.body, "gid", 64), optionalText(c.body, "name", 40));
        QSqlQuery old = c.server.sql(QStringLiteral("SELECT score FROM scores WHERE game = ? AND player = ?"), {game, p.key});
        // The -1 stands for no score yet. It lies below the lowest score accepted, so even a first
        // score of 0 counts as a new best and gets a row.
        const qint64 previous = old.next() ? old.value(0).toLongLong() : -1;
        // An equal score is not an improvement: the old time is kept, and with it the player's
        // place among ties. The other branch still refreshes the name, so a renamed player shows
        // correctly without beating the old score.
        if (score > previous)
            c.server.sql(QStringLiteral("INSERT INTO scores (game, player, user_id, name, score, ts) VALUES (?, ?, ?, ?, ?, ?)"
                                        " ON CONFLICT (game, player) DO UPDATE SET score = excluded.score, ts = excluded.ts,"
                                        " name = excluded.name"),
                         {game, p.key, p.uid, p.name, score, Clock::nowMs()});
        else
            c.server.sql(QStringLiteral("UPDATE scores SET name = ? WHERE game = ? AND player = ?"), {p.name, game, p.key});
        // Sending 70 with 90 on record gives a best of 90, which is also the score the rank is
        // worked out from, and newBest is false.
        const qint64 best = std::max(score, previous);
        QSqlQuery above = c.server.sql(QStringLiteral("SELECT COUNT(*) FROM scores WHERE game = ? AND score > ?"), {game, best});
        above.next();
        return ok({{QStringLiteral("best"), best}, {QStringLiteral("rank"), above.value(0).toInt() + 1},
                   {QStringLiteral("newBest"), score > previous}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/games/live"), Access::Optional, [](Ctx& c) {
        const QString game = gameOf(text(c.body, "game", 32, true));
        const QString progress = text(c.body, "progress", 200).trimmed();
        const bool leave = flag(c.body, "leave");
        const Player p = player(c, optionalText(c.body, "gid", 64), optionalText(c.body, "name", 40));
        const qint64 now = Clock::nowMs();
        // A reference into the server's live table, so the changes below last beyond this request.
        // Presence is not written to the database.
        auto& players = c.server.live()[game];
        // A report replaces the player's earlier entry and renews its time. Leaving removes the
        // entry at once, without waiting for it to go stale.
        if (leave) players.remove(p.key);
        else players.insert(p.key, {p.name, p.av, progress, now});
        QJsonArray list;
        for (auto it = players.begin(); it != players.end();) {
            // Stale players are cleared out while the list is built, so a game's entries are only
            // tidied when somebody reports for that game. An entry exactly 12000 ms old still
            // counts as present.
            if (now - it->seen > kPresenceMs) {
                // erase returns the entry that follows, so the loop continues without a further
                // ++it, which would skip one player.
                it = players.erase(it);
                continue;
            }
            list.append(QJsonObject{{QStringLiteral("name"), it->name},
                                    {QStringLiteral("av"), it->av.isEmpty() ? QJsonValue() : QJsonValue(it->av)},
                                    {QStringLiteral("progress"), it->progress},
                                    {QStringLiteral("you"), it.key() == p.key}});
            ++it;
        }
        return json({{QStringLiteral("list"), list}});
    });
}

}  // namespace devserver
