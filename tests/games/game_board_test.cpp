/*
 * Checks the helpers around a game's results and players: durations and ages as text, the split of
 * the score board, rank keys, the reading of server replies, the live list and guest nicknames.
 * Most tests are tables of input and expected output, with the cases placed on either side of a
 * limit. Replies come in as JSON literals through obj and arr, board rows through row. The last
 * test leaves the plain functions and saves local bests through AppState, then reads them back
 * from it and from Prefs.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "games/game_board.h"
#include "games/game_guest.h"
#include "games/game_live.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "support/app_state_fixture.h"
#include "toolkit/clock.h"

namespace {

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
QJsonArray arr(const char* json) { return QJsonDocument::fromJson(json).array(); }

// The stamp is 1000 plus the original rank, so a row can still be traced to its source after the
// cut has given it a new rank.
BoardEntry row(int rank, const QString& name, int score) {
    BoardEntry e;
    e.rank = rank;
    e.name = name;
    e.score = score;
    e.ts = 1000 + rank;
    return e;
}

}  // namespace

// Minutes are not carried into hours: 3600 s reads 60:00, and 6001 s is 100 minutes and 1 second,
// 100:01.
TEST(GameBoard, FmtDuration) {
    const std::pair<int, const char*> cases[] = {{0, "0:00"},   {59, "0:59"},   {60, "1:00"},    {75, "1:15"},
                                                 {3600, "60:00"}, {3599, "59:59"}, {6001, "100:01"}};
    for (auto [s, text] : cases) EXPECT_EQ(fmtDuration(s), QString::fromLatin1(text)) << s;
}

TEST(GameBoard, RankTimeAgo) {
    // Ages depend on the current time, so it is pinned here and released at the end of the test.
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    const qint64 now = Clock::nowMs();
    struct Case {
        qint64 ts;
        std::optional<QString> label;
    };
    // Stamps may be in seconds or in milliseconds, and both forms of the same moment must read
    // alike. Zero and negative stamps give no label. Units are rounded down, so 23 h 59 min is
    // still 23 hours. From seven full days on the date is shown without padding zeros: 15 December
    // less seven days gives 2026.12.8.
    const Case cases[] = {
        {0, std::nullopt},
        {-5, std::nullopt},
        {(now - 59000) / 1000, QStringLiteral("刚刚")},
        {now - 59000, QStringLiteral("刚刚")},
        {now + 3600000, QStringLiteral("刚刚")},  // a stamp in the future
        {(now - 61000) / 1000, QStringLiteral("1分钟前")},
        {now - 61000, QStringLiteral("1分钟前")},
        {now - (23 * 60 + 59) * 60000LL, QStringLiteral("23小时前")},
        {now - 3600000, QStringLiteral("1小时前")},
        {now - (6 * 24 + 23) * 3600000LL, QStringLiteral("6天前")},
        {now - 7 * 86400000LL, QStringLiteral("2026.12.8")},
        {QDateTime(QDate(2025, 3, 7), QTime(12, 0)).toSecsSinceEpoch(), QStringLiteral("2025.3.7")},
        // The seconds/milliseconds line: 10^11 - 1 is seconds (far future), 10^11 is ms (1973).
        {99999999999LL, QStringLiteral("刚刚")},
        {100000000000LL, QStringLiteral("1973.3.3")},
    };
    for (const Case& c : cases) EXPECT_EQ(rankTimeAgo(c.ts), c.label) << c.ts;
    Clock::reset();
}

// A row counts as an AI record for either of two reasons: its score is above 100000, which itself
// still belongs to a player, or its name is one of the bots', matched with upper and lower case
// kept apart.
TEST(GameBoard, AiRecordsAndTheCutReRanks) {
    EXPECT_FALSE(g2048IsAiRecord("小明", 100000));
    EXPECT_TRUE(g2048IsAiRecord("小明", 100001));
    EXPECT_TRUE(g2048IsAiRecord("GLM-5.3", 0));
    EXPECT_FALSE(g2048IsAiRecord("glm-5.3", 0));
    EXPECT_EQ(aiBotNames().size(), 9);
    for (const QString& bot : aiBotNames()) EXPECT_TRUE(g2048IsAiRecord(bot, 1)) << bot.toStdString();

    // The first row is a bot by name despite its low score, the third has an ordinary name but too
    // high a score. That leaves the second and fourth for the player tab, where ranks 2 and 4
    // become 1 and 2.
    const QList<BoardEntry> rows = {row(1, "Kimi-K3", 3000), row(2, "阿雅", 2500), row(3, "豪哥", 120000),
                                    row(4, "小明", 900)};
    const QList<BoardEntry> players = shownBoardRows(rows, true, kBoardTabPlayer);
    ASSERT_EQ(players.size(), 2);
    EXPECT_EQ(players[0].name, "阿雅");
    EXPECT_EQ(players[0].rank, 1);
    // 1002 shows that this is the original rank 2 row; only the rank was rewritten.
    EXPECT_EQ(players[0].ts, 1002);
    EXPECT_EQ(players[1].name, "小明");
    EXPECT_EQ(players[1].rank, 2);
    const QList<BoardEntry> ai = shownBoardRows(rows, true, kBoardTabAi);
    ASSERT_EQ(ai.size(), 2);
    EXPECT_EQ(ai[0].name, "Kimi-K3");
    EXPECT_EQ(ai[0].rank, 1);
    EXPECT_EQ(ai[1].name, "豪哥");
    EXPECT_EQ(ai[1].rank, 2);
    EXPECT_EQ(shownBoardRows(rows, false, kBoardTabAi), rows);  // no split: the back end's ranks

    // The text about the AI board needs both the split and the AI tab; with either one missing the
    // general text is used.
    EXPECT_EQ(boardEmptyText(true, kBoardTabAi), "AI 榜还没有成绩 · 十万分以上自动归入");
    EXPECT_EQ(boardEmptyText(true, kBoardTabPlayer), "还没有人上榜，快来抢第一");
    EXPECT_EQ(boardEmptyText(false, kBoardTabAi), "还没有人上榜，快来抢第一");
}

// An empty initial falls back to the first chip, while a given one is taken as it is, even if no
// chip has it. The key joins board and difficulty with a colon, and a difficulty may hold a colon
// of its own, as in sudoku:classic:hard.
TEST(GameBoard, RankKeysAndTheStartingDifficulty) {
    const QList<GameDifficulty> two = {{"easy", "简单"}, {"std", "标准"}};
    struct Case {
        QString board;
        QList<GameDifficulty> diffs;
        QString initial;
        QString key;
    };
    const Case cases[] = {
        {"snake", two, "", "snake:easy"},
        {"snake", two, "hard", "snake:hard"},  // although no chip is selected
        {"2048", {}, "", "2048"},
        {"2048", {}, "hard", "2048"},  // without chips the initial plays no part
        {"sudoku", {{"classic:easy", "经典"}}, "classic:hard", "sudoku:classic:hard"},
    };
    for (const Case& c : cases) {
        const QString diff = startingDifficulty(c.diffs, c.initial);
        EXPECT_EQ(rankKey(c.board, c.diffs, diff), c.key) << c.key.toStdString();
    }
    // With neither chips nor an initial the result is an empty string; there is no first chip to
    // take.
    EXPECT_EQ(startingDifficulty({}, ""), "");
}

TEST(GameBoard, RepliesAreReadLeniently) {
    // Fields are converted where they can be: the rank "2" becomes 2, the score 12.7 loses its
    // fraction, the rank "x" becomes 0 and the numeric av 7 turns into text. A missing name reads
    // as empty, while a missing av stays unset.
    const auto r = readBoardReply(obj(R"({"board": [{"rank": "2", "name": "甲", "score": 12.7, "ts": 5, "you": true},
                                                  3, {"rank": "x", "av": 7, "you": 1}],
                                        "me": {"rank": 12, "score": 3400, "extra": 1}})"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->rows.size(), 2);  // the element 3 is skipped
    EXPECT_EQ(r->rows[0].rank, 2);
    EXPECT_EQ(r->rows[0].score, 12);
    EXPECT_TRUE(r->rows[0].you);
    EXPECT_FALSE(r->rows[0].av);
    EXPECT_EQ(r->rows[1].rank, 0);
    EXPECT_EQ(r->rows[1].name, "");
    EXPECT_EQ(r->rows[1].av, std::optional<QString>("7"));
    EXPECT_FALSE(r->rows[1].you);  // only the JSON value true
    ASSERT_TRUE(r->me);
    EXPECT_EQ(rankMeFooterText(*r->me), "我的排名：第 12 名 · 3400 分");
    // A missing or null rank is shown as a dash, a missing score as 0.
    EXPECT_EQ(rankMeFooterText(QJsonObject()), "我的排名：第 — 名 · 0 分");
    EXPECT_EQ(rankMeFooterText(obj(R"({"rank": null, "score": "99"})")), "我的排名：第 — 名 · 99 分");

    // A missing or null board means an empty list, and a me that is no object is dropped without
    // spoiling the reply.
    for (const char* empty : {"{}", R"({"board": null, "me": 5})", R"({"board": [], "me": [1]})"}) {
        const auto e = readBoardReply(obj(empty));
        ASSERT_TRUE(e) << empty;
        EXPECT_TRUE(e->rows.isEmpty());
        EXPECT_FALSE(e->me) << empty;
    }
    // A board of any other type makes the whole reply unreadable, which callers can tell apart
    // from an empty board.
    EXPECT_FALSE(readBoardReply(obj(R"({"board": {"rank": 1}})")));
    EXPECT_FALSE(readBoardReply(obj(R"({"board": "none"})")));
}

// Name, progress, av and you decide whether two lists are the same; unknown fields are ignored. A
// missing you equals false, but 1 does not equal true.
TEST(GameLive, SameLiveListComparesWhatTheBarShows) {
    const QJsonArray held = arr(R"([{"name": "甲", "progress": "第 3 关", "av": "/a.png", "you": true}, {"name": "乙"}])");
    EXPECT_TRUE(sameLiveList(held, held));
    struct Case {
        const char* other;
        bool same;
    };
    const Case cases[] = {
        {R"([{"name": "甲", "progress": "第 3 关", "av": "/a.png", "you": true}, {"name": "乙"}])", true},
        {R"([{"name": "甲", "progress": "第 3 关", "av": "/a.png", "you": true}, {"name": "乙", "you": false}])", true},
        {R"([{"name": "甲", "progress": "第 3 关", "av": "/a.png", "you": true}, {"name": "乙", "you": true}])", false},
        {R"([{"name": "甲", "progress": "第 3 关", "av": "/a.png"}, {"name": "乙"}])", false},
        {R"([{"name": "甲", "progress": "第 3 关", "av": "/a.png", "you": 1}, {"name": "乙"}])", false},
        {R"([{"name": "甲", "progress": "第 4 关", "av": "/a.png", "you": true}, {"name": "乙"}])", false},
        {R"([{"name": "甲", "progress": "第 3 关", "you": true}, {"name": "乙"}])", false},
        {R"([{"name": "甲", "progress": "第 3 关", "av": "/a.png", "you": true}, {"name": "乙", "extra": 1}])", true},
        {R"([{"name": "甲", "progress": "第 3 关", "av": "/a.png", "you": true}])", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sameLiveList(held, arr(c.other)), c.same) << c.other;
    // Values are compared as the text they give, so 3 equals "3" and a null name equals an absent
    // one.
    EXPECT_TRUE(sameLiveList(arr(R"([{"progress": 3}])"), arr(R"([{"progress": "3"}])")));
    EXPECT_TRUE(sameLiveList(arr(R"([{"name": null}])"), arr(R"([{}])")));
    // An element that is no object never matches, not even its own copy.
    EXPECT_FALSE(sameLiveList(arr(R"([5])"), arr(R"([5])")));
    EXPECT_TRUE(sameLiveList(QJsonArray(), QJsonArray()));
}

TEST(GameLive, PlayerRowsReadAsTheChipsShowThem) {
    // The initial is the last character of the name, here that of the default guest name.
    const LivePlayer absent = livePlayerOf(obj(R"({"progress": 12})"));
    EXPECT_EQ(absent.name, "游客");
    EXPECT_EQ(absent.initial, "客");
    EXPECT_EQ(absent.progress, "12");
    EXPECT_FALSE(absent.own);
    // An empty name is kept, unlike an absent one, and only its initial gets a stand-by character.
    // The 1 marks the own row here, whereas readBoardReply accepts nothing but true.
    const LivePlayer empty = livePlayerOf(obj(R"({"name": "", "av": "", "you": 1})"));
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.initial, "游");
    EXPECT_EQ(empty.avatar, "");
    EXPECT_TRUE(empty.own);
    const LivePlayer full = livePlayerOf(obj(R"({"name": "游客·山海", "av": "/u/1.png", "you": true})"));
    EXPECT_EQ(full.initial, "海");
    EXPECT_EQ(full.avatar, "/u/1.png");
    EXPECT_TRUE(full.own);
    // The emoji takes two UTF-16 units, and the initial must hold both rather than half of the
    // pair.
    EXPECT_EQ(livePlayerOf(obj(R"({"name": "A😀"})")).initial, QString::fromUtf8("😀"));
    EXPECT_EQ(livePlayerOf(QJsonValue(7)).name, "游客");
}

// Outer white space is trimmed first, the ideographic space and a newline included; then two to
// five Chinese characters must remain. Inner spaces, digits and Latin letters refuse the name. An
// accepted one is returned with the guest prefix in front.
TEST(GameGuest, NicknameCheck) {
    struct Case {
        const char* field;
        std::optional<QString> saved;
    };
    const Case cases[] = {
        {"山海", QStringLiteral("游客·山海")},
        {"一二三四五", QStringLiteral("游客·一二三四五")},
        {"  山海 ", QStringLiteral("游客·山海")},
        {"\u3000山海\u3000", QStringLiteral("游客·山海")},
        {"山", std::nullopt},
        {"一二三四五六", std::nullopt},
        {"abc", std::nullopt},
        {"山3海", std::nullopt},
        {"山 海", std::nullopt},
        {"", std::nullopt},
        {"山海\n", QStringLiteral("游客·山海")},
    };
    for (const Case& c : cases) EXPECT_EQ(guestNicknameFromField(QString::fromUtf8(c.field)), c.saved) << c.field;
    // The range is U+4E00 to U+9FA5, both ends included.
    const QString ends = QString(QChar(0x4E00)) + QChar(0x9FA5);
    EXPECT_EQ(guestNicknameFromField(ends), kGuestNicknamePrefix + ends);
    // One code point past either end is enough to refuse the name.
    EXPECT_FALSE(guestNicknameFromField(QString(QChar(0x4E00)) + QChar(0x9FA6)));
    EXPECT_FALSE(guestNicknameFromField(QString(QChar(0x4DFF)) + QChar(0x4E00)));
    EXPECT_EQ(guestNicknameFieldText("游客·山海"), "山海");
    EXPECT_EQ(guestNicknameFieldText("山海"), "山海");
    // One prefix is taken off, not each that follows.
    EXPECT_EQ(guestNicknameFieldText("游客·游客·山"), "游客·山");
    EXPECT_EQ(kGuestNicknameInvalidText, "请输入 2-5 个中文");
}

// Local bests are read and written within one turn of the event loop, so two
// results finishing together never lose one another.
struct GameBest : tovra::test::AppStateFixture {};

TEST_F(GameBest, WritesAreSerialised) {
    AppState& app = AppState::instance();
    // The four saves are started before the first is awaited, so they overlap. Two share a key,
    // and the lower 30 must not replace the 40.
    auto a = app.saveLocalBest("snake:easy", 40);
    auto b = app.saveLocalBest("slide:std", 77);
    auto c = app.saveLocalBest("snake:easy", 30);  // lower: kept out
    auto d = app.saveLocalBest("2048", 512);
    QCoro::waitFor(std::move(a));
    QCoro::waitFor(std::move(b));
    QCoro::waitFor(std::move(c));
    QCoro::waitFor(std::move(d));
    // The stored string is read directly below, so pending writes have to be out first.
    QCoro::waitFor(Prefs::flushWrites());
    EXPECT_EQ(app.localBest("snake:easy"), 40);
    EXPECT_EQ(app.localBest("slide:std"), 77);
    EXPECT_EQ(app.localBest("2048"), 512);
    const QJsonObject stored = QJsonDocument::fromJson(Prefs::getString("tovra_game_best")->toUtf8()).object();
    // Four saves, three keys: the rejected one adds no entry.
    EXPECT_EQ(stored.size(), 3);
}
