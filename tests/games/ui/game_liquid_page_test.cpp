// The jelly page in the common frame under the test harness: the board
// holds its placeholder, the pills follow the live state and the leaderboard
// action sits in the header.
#include <gtest/gtest.h>

#include "games/liquid_board_metrics.h"
#include "games/liquid_web.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_liquid_page.h"
#include "games/ui/game_loader.h"
#include "games/ui/game_scaffold.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"

using namespace Qt::StringLiterals;

namespace {

class LiquidPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        server.setDefaultReply({.body = R"({"list":[]})"});
    }
};

QStringList liquidPillValues(const GameLiquidPage& p) {
    QStringList out;
    for (GameScorePill* pill : p.pills()) out << pill->label() + u"="_s + pill->value();
    return out;
}

}  // namespace

TEST_F(LiquidPageTest, TheFrameShowsPillsActionsAndThePlaceholderBoard) {
    std::unique_ptr<QWidget> built(buildGamePage(u"gliquid"_s));
    auto* page = qobject_cast<GameLiquidPage*>(built.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), u"gliquid-page"_s);
    page->resize(1024, 768);
    page->show();
    EXPECT_EQ(page->webView(), nullptr);  // the harness gets the placeholder
    EXPECT_EQ(page->frame()->args().title, u"rezar"_s);
    EXPECT_EQ(page->frame()->rankBoardKey(), u"liquid"_s);
    EXPECT_EQ(liquidPillValues(*page), (QStringList{u"分数=0"_s, u"最高分=0"_s, u"接下来=—"_s}));
    ASSERT_EQ(page->frame()->visibleActions().size(), 1);
    EXPECT_EQ(static_cast<GameActionButton*>(page->frame()->visibleActions()[0])->label(), u"重开"_s);
    ASSERT_NE(page->frame()->rankAction(), nullptr);
    EXPECT_EQ(page->frame()->rankAction()->label(), u"排行榜"_s);

    // A live report moves the pills; the progress line goes to presence.
    page->live()->applyLiveState(QJsonObject{{u"progress"_s, u" 最大果冻 64 "_s}, {u"score"_s, 120}, {u"best"_s, 90},
                                             {u"next"_s, QJsonArray{2, 4}}});
    EXPECT_EQ(liquidPillValues(*page), (QStringList{u"分数=120"_s, u"最高分=120"_s, u"接下来=2·4"_s}));
    EXPECT_EQ(page->live()->liveProgress().value(), u"最大果冻 64"_s);
    // The box: the metrics' size for the offered width.
    const QSizeF box = LiquidBoardMetrics::boardSizeFor(page->board()->width());
    EXPECT_EQ(page->board()->boxRect().width(), int(box.width()));
}

TEST_F(LiquidPageTest, FrameShots) {
    tovra::test::shootGamePage(u"liquid"_s, [] { return new GameLiquidPage; });
}
