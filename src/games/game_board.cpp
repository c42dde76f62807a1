/*
 * Turns raw leaderboard values into what a view shows: labels, rank keys, filtered rows and footer
 * text. A reply passes through readBoardReply into BoardEntry rows; shownBoardRows later cuts
 * those by g2048IsAiRecord and leaves the list it was given unchanged, so another tab can be shown
 * from the same rows without a new request.
 */
#include "games/game_board.h"

#include <QJsonArray>

#include "toolkit/clock.h"

QString fmtDuration(int seconds) {
    const int minutes = seconds / 60;
    int rest = seconds % 60;
    // The remainder takes the sign of the dividend (-5 % 60 is -5), so 60 is added to keep rest
    // within 0..59 for the two-digit padding.
    if (rest < 0) rest += 60;
    return QString::number(minutes) + QLatin1Char(':') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

std::optional<QString> rankTimeAgo(qint64 ts) {
    if (ts < 1) return std::nullopt;
    // A stamp of 1700000000 counts as seconds and becomes 1700000000000 ms; a value of 10^11 or
    // more is used unchanged.
    const qint64 ms = ts < 100000000000LL ? ts * 1000 : ts;
    const qint64 d = Clock::nowMs() - ms;
    // A stamp ahead of the local clock gives a negative age and lands here too. The later steps
    // truncate, so 119999 ms reads as 1 minute.
    if (d < 60000) return QStringLiteral("刚刚");
    if (d < 3600000) return QString::number(d / 60000) + QStringLiteral("分钟前");
    if (d < 86400000) return QString::number(d / 3600000) + QStringLiteral("小时前");
    if (d < 604800000) return QString::number(d / 86400000) + QStringLiteral("天前");
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms).date();
    return QStringLiteral("%1.%2.%3").arg(day.year()).arg(day.month()).arg(day.day());
}

const QStringList& aiBotNames() {
    static const QStringList names = {
        QStringLiteral("Kimi-K3（变态版）"), QStringLiteral("Kimi-K3"),      QStringLiteral("GLM-5.3"),
        QStringLiteral("Seed-2.1 Pro"),     QStringLiteral("Deepseek-V4.1-Flash"), QStringLiteral("Seed-Evolving"),
        QStringLiteral("豆包2.0"),          QStringLiteral("月之暗面"),       QStringLiteral("Tovra 陪练"),
    };
    return names;
}

// With an ordinary name, a score of 100000 stays with the players and 100001 moves to the AI side.
bool g2048IsAiRecord(const QString& name, int score) { return aiBotNames().contains(name) || score > 100000; }

QString startingDifficulty(const QList<GameDifficulty>& difficulties, const QString& initial) {
    if (!initial.isEmpty()) return initial;
    if (!difficulties.isEmpty()) return difficulties.first().first;
    return QString();
}

QString rankKey(const QString& boardKey, const QList<GameDifficulty>& difficulties, const QString& difficulty) {
    if (difficulties.isEmpty()) return boardKey;
    return boardKey + QLatin1Char(':') + difficulty;
}

QList<BoardEntry> shownBoardRows(const QList<BoardEntry>& rows, bool aiSplit, const QString& boardTab) {
    if (!aiSplit) return rows;
    const bool wantAi = boardTab == kBoardTabAi;
    QList<BoardEntry> cut;
    for (const BoardEntry& row : rows) {
        if (g2048IsAiRecord(row.name, row.score) != wantAi) continue;
        // The copy leaves the caller's rows with the ranks they came with: if the rows ranked 2
        // and 5 survive the cut, they are shown as 1 and 2.
        BoardEntry copy = row;
        copy.rank = int(cut.size()) + 1;
        cut.append(copy);
    }
    return cut;
}

QString boardEmptyText(bool aiSplit, const QString& boardTab) {
    if (aiSplit && boardTab == kBoardTabAi) return QStringLiteral("AI 榜还没有成绩 · 十万分以上自动归入");
    return QStringLiteral("还没有人上榜，快来抢第一");
}

std::optional<BoardReply> readBoardReply(const QJsonObject& reply) {
    BoardReply out;
    const QJsonValue board = reply.value(u"board");
    if (board.isArray()) {
        for (const QJsonValue& row : board.toArray())
            if (row.isObject()) out.rows.append(BoardEntry::fromJson(row.toObject()));
    } else if (!board.isUndefined() && !board.isNull()) {
        // Rejects the whole reply before "me" is read, so a caller never gets an own rank without
        // a usable board.
        return std::nullopt;
    }
    const QJsonValue me = reply.value(u"me");
    if (me.isObject()) out.me = me.toObject();
    return out;
}

QString rankMeFooterText(const QJsonObject& me) {
    const QJsonValue rank = me.value(u"rank");
    const QJsonValue score = me.value(u"score");
    const QString r = rank.isUndefined() || rank.isNull() ? QStringLiteral("—") : jsonTextForm(rank);
    const QString s = score.isUndefined() || score.isNull() ? QStringLiteral("0") : jsonTextForm(score);
    return QStringLiteral("我的排名：第 ") + r + QStringLiteral(" 名 · ") + s + QStringLiteral(" 分");
}
