// Renders the game frame (with the leaderboard rail in landscape) at the
// phone, tablet and wide sizes, light and dark, for looking at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "toolkit/motion_value.h"
#include "games/game_board_loader.h"
#include "theme/ui/tovra_context.h"

using tovra::test::waitUntil;
using namespace Qt::StringLiterals;

namespace {

// A stand-in board: a grid in the game's colours.
class DemoBoard : public QWidget {
public:
    // Built without a parent, so it belongs to no frame until the test passes it to one.
    DemoBoard() {
        setObjectName(u"board"_s);
        setFixedSize(320, 320);
    }

protected:
    // The identity is asked for on each paint, not kept from the constructor, because the board
    // has no parent when it is built and so nothing around it to take colours from.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const GameIdentity& id = GameIdentityScope::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(id.soft));
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        // Cells are 66 wide on a step of 74, which leaves gaps of 8. The last one starts at 14 + 3
        // * 74 = 236 and ends at 302, inside the 320 of the fixed size. Six of the 16 cells, those
        // where r + c is 0, 3 or 6, take the primary colour.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                p.setBrush((r + c) % 3 == 0 ? QColor(id.primary) : QColor(id.deep).lighter(170));
                p.drawRoundedRect(QRectF(14 + c * 74, 14 + r * 74, 66, 66), 12, 12);
            }
    }
};

// Four rows, the number the landscape wait below expects. The row marked as the player's own
// agrees with "me" (rank 2, score 7400), and the last row has no time, so that case is drawn too.
const char* kBoard =
    R"({"board":[{"rank":1,"name":"GLM-5.3","score":98000,"ts":1765700000},{"rank":2,"name":"游客·小鱼","score":7400,"ts":1765790000,"you":true},{"rank":3,"name":"阿青","score":5200,"ts":1765000000},{"rank":4,"name":"一叶","score":3100}],"me":{"rank":2,"score":7400}})";
// Three players, the number the test waits for. The last one has no progress text.
const char* kLive =
    R"({"list":[{"name":"游客·小鱼","progress":"12 分","you":true},{"name":"阿青","progress":"第 3 关"},{"name":"一叶"}]})";

class GameShotsTest : public tovra::test::AppStateFixture {
protected:
    // The base fixture is set up first, since the routes are added to its server. Both must be in
    // place before a frame is shown and asks for its lists.
    void SetUp() override {
        AppStateFixture::SetUp();
        Motion::setReduced(true);
        server.route("GET", "/plenkapi/api/games/board", {.body = kBoard});
        server.route("POST", "/plenkapi/api/games/live", {.body = kLive});
    }
    // These settings are static and outlive the test, so they are put back here. TearDown also
    // runs when an ASSERT has ended the test body early.
    void TearDown() override {
        GameScaffold::setDesktopChromeForTests(false);
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        AppStateFixture::TearDown();
    }
};

}  // namespace

TEST_F(GameShotsTest, FrameAtThreeSizesLightAndDark) {
    GameScaffold::setDesktopChromeForTests(true);
    const std::tuple<const char*, int, int> sizes[] = {{"phone", 390, 844}, {"tablet", 820, 1180}, {"wide", 1440, 900}};
    // The theme is set before the frames of a pass are built. Each frame lives for one inner pass,
    // so none is carried over from light to dark.
    for (const bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const auto& [name, w, h] : sizes) {
            GameScaffoldArgs a;
            a.game = u"gsnake"_s;
            a.title = u"贪吃蛇"_s;
            a.rankDifficulties = {{u"easy"_s, u"简单"_s}, {u"std"_s, u"标准"_s}, {u"hard"_s, u"困难"_s}};
            a.rankInitial = u"std"_s;
            auto frame = std::make_unique<GameScaffold>(a, new DemoBoard);
            frame->setTabs({new GameSegTabs({{u"easy"_s, u"简单"_s}, {u"std"_s, u"标准"_s}, {u"hard"_s, u"困难"_s}},
                                            u"std"_s, [](const QVariant&) {})});
            frame->setStats({new GameScorePill(u"分数"_s, u"12"_s), new GameScorePill(u"最高分"_s, u"40"_s, true),
                             new GameScorePill(u"用时"_s, u"1:05"_s)});
            frame->setActions({new GameActionButton({.label = u"新游戏"_s, .primary = true}),
                               new GameActionButton({.label = u"暂停"_s}),
                               new GameRankAction(new GameActionButton({.label = u"排行榜"_s}))});
            frame->resize(w, h);
            frame->show();
            // The picture is taken only after the lists have arrived, otherwise it could show them
            // empty. A failed wait ends the test, and the remaining sizes are not drawn.
            ASSERT_TRUE(waitUntil([&] { return frame->liveList().size() == 3; }));
            // The rail is touched only in the landscape arrangement. Its rows come from a separate
            // request, so the live list being full says nothing about them.
            if (frame->arrangement() == GameArrangement::Landscape)
                ASSERT_TRUE(waitUntil([&] { return frame->rankRail()->loader()->rows().size() == 4; }));
            QApplication::processEvents();
            tovra::test::saveShot(frame.get(), u"game-frame-%1-%2"_s.arg(QString::fromUtf8(name), dark ? "dark" : "light"));
        }
    }
}

