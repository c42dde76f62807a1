// The word games on their pages, driven as a player would: the start action,
// typing into the answer row, Enter and the send button, the chain and the
// status row, the result panel; the menu's numerals; and shots of both
// games in every phase at the three sizes, light and dark.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "games/feihua_game.h"
#include "games/idiom_game.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_loader.h"
#include "games/ui/game_scaffold.h"
#include "games/ui/word_game_page.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;
using tovra::test::SteppingAnimationDriver;

namespace {

// These coroutines finish at once with the value they are given. It is passed as a parameter, so
// the coroutine frame keeps its own copy and does not depend on the lambda that made the call.
QCoro::Task<std::optional<bool>> pageVerdict(std::optional<bool> v) { co_return v; }
QCoro::Task<std::optional<QString>> pageIdiom(std::optional<QString> v) { co_return v; }
QCoro::Task<std::optional<AiService::PoemLine>> pagePoem(std::optional<AiService::PoemLine> v) { co_return v; }

// An AI without a network: it gives the same verdict on every line or idiom and never has a
// suggestion. An opponent's entry in the chain therefore does not come from it.
WordAi pageAi(std::optional<bool> verdict) {
    WordAi a;
    a.verifyPoem = [verdict](QString, QString) { return pageVerdict(verdict); };
    a.verifyIdiom = [verdict](QString) { return pageVerdict(verdict); };
    a.suggestPoem = [](QString, QStringList) { return pagePoem(std::nullopt); };
    a.suggestIdiom = [](QString, QString, QString, QStringList) { return pageIdiom(std::nullopt); };
    return a;
}

// Fixture for both games: pages get the results log and the scripted AI through their constructor,
// and the opponent's delay and the round's countdown pass only when a test advances the driver.
// Work that is queued on the event loop needs spin(0) as well.
class WordGamePageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    template <typename Page>
    std::unique_ptr<Page> open(QSize size = {390, 844}, std::optional<bool> verdict = true) {
        auto page = std::make_unique<Page>(log.results(), pageAi(verdict), 2026);
        page->resize(size);
        page->show();
        QApplication::processEvents();
        return page;
    }
    // setText() replaces what a refused line left in the field and bypasses the input method; only
    // the Return key goes through real key handling. spin(0) then lets queued work run before the
    // caller checks the page.
    static void type(WordGamePage& page, const QString& text) {
        page.input()->field()->setFocus();
        page.input()->field()->setText(text);
        QTest::keyClick(page.input()->field(), Qt::Key_Return);
        tovra::test::spin(0);
    }
    GameResultsLog log;
    SteppingAnimationDriver driver;
};

}  // namespace

TEST_F(WordGamePageTest, TheLoaderOpensBothGames) {
    for (const QString key : {u"gfeihua"_s, u"gidiom"_s}) {
        std::unique_ptr<QWidget> page(buildGamePage(key));
        ASSERT_NE(dynamic_cast<WordGamePage*>(page.get()), nullptr) << key.toStdString();
        EXPECT_EQ(page->objectName(), key + u"-page"_s);
    }
}

TEST_F(WordGamePageTest, APoemRoundPlayedOnThePage) {
    auto page = open<GameFeihuaPage>();
    EXPECT_EQ(page->shell()->phase(), 0);
    EXPECT_EQ(page->menu()->ruleTexts().first(), u"系统随机抽一个令字，你与 AI 轮流说出含这个字的诗句"_s);
    // The key is drawn at random otherwise, and the lines typed below are chosen for 月. It has to
    // be set before the start.
    page->feihua().setNextKeyForTests(u"月"_s);
    page->startButton()->trigger();
    EXPECT_EQ(page->shell()->phase(), 1);
    EXPECT_TRUE(page->input()->field()->hasFocus());
    EXPECT_EQ(page->status()->pillValue(), u"月"_s);
    EXPECT_EQ(page->status()->remaining(), 120);
    // Enter while the input method composes submits nothing.
    page->input()->field()->setComposingForTests(u"yue"_s);
    // The same line is typed twice: here the open composition holds it back, and after the
    // composition is cleared it is accepted.
    type(*page, u"举头望明月，低头思故乡"_s);
    EXPECT_EQ(page->chain()->feedback(), u"请先选好中文候选词，再回车提交"_s);
    page->input()->field()->setComposingForTests({});
    type(*page, u"举头望明月，低头思故乡"_s);
    EXPECT_EQ(page->chain()->itemCount(), 1);
    EXPECT_TRUE(page->input()->field()->text().isEmpty());
    // The row is closed while the opponent is to move, and opens again with the reply 650 ms
    // later.
    EXPECT_FALSE(page->input()->inputEnabled());
    driver.advance(650);
    EXPECT_EQ(page->chain()->itemCount(), 2);
    EXPECT_TRUE(page->input()->inputEnabled());
    // A refused line stays in the field with its feedback.
    type(*page, u"床前明光疑是地上霜"_s);
    EXPECT_EQ(page->input()->field()->text(), u"床前明光疑是地上霜"_s);
    EXPECT_EQ(page->chain()->feedback(), u"诗句里要有令字「月」"_s);
    driver.advance(2200);
    EXPECT_TRUE(page->chain()->feedback().isEmpty());
    // The send button submits as Enter does.
    page->input()->field()->setText(u"月亮弯弯照九州"_s);
    QTest::mouseClick(page->input()->sendButton(), Qt::LeftButton);
    tovra::test::spin(0);
    EXPECT_EQ(page->chain()->feedback(), u"AI 判定：「月亮弯弯照九州」通过 ✓"_s);
    EXPECT_EQ(page->feihua().score(), 30);
    // 130 seconds outlast the 120 second countdown, whatever part of it is already used.
    for (int i = 0; i < 130; ++i) driver.advance(1000);
    EXPECT_EQ(page->shell()->phase(), 2);
    EXPECT_EQ(page->resultPanel()->title(), u"时间到"_s);
    ASSERT_EQ(page->resultPanel()->stats().size(), 3);
    EXPECT_EQ(page->resultPanel()->stats()[0].label, u"本局对句"_s);
    // Only the player's two accepted lines count, not the refused one or the opponent's replies.
    EXPECT_EQ(page->resultPanel()->stats()[0].value, u"2"_s);
    page->resultPanel()->restartButton()->trigger();
    // A restart goes straight into play, without the start screen of phase 0.
    EXPECT_EQ(page->shell()->phase(), 1);
}

TEST_F(WordGamePageTest, AnIdiomRoundPlayedOnThePage) {
    auto page = open<GameIdiomPage>({1024, 768}, true);
    page->idiom().setSeedForTests(u"守株待兔"_s);
    page->startButton()->trigger();
    // The seed idiom is the first entry of the chain, and its last character becomes the one to
    // continue from.
    EXPECT_EQ(page->chain()->itemCount(), 1);
    EXPECT_EQ(page->status()->pillValue(), u"兔"_s);
    type(*page, u"兔死狗烹"_s);
    EXPECT_EQ(page->chain()->itemCount(), 2);
    driver.advance(650);
    tovra::test::spin(0);
    // No idiom of the bank sounds like 烹 and the AI has none: a win.
    EXPECT_EQ(page->shell()->phase(), 2);
    EXPECT_EQ(page->resultPanel()->title(), u"AI 接不上了！"_s);
    EXPECT_EQ(page->resultPanel()->stats()[2].value, u"20"_s);
    // The score is logged under "idiom", not under the loader's key "gidiom".
    EXPECT_EQ(log.submitted.last(), (std::pair<QString, int>{u"idiom"_s, 20}));
}

TEST_F(WordGamePageTest, Shots) {
    // Brings a fresh page to the wanted phase: 0 stays on the start screen, 1 is mid-round, 2 is
    // the result. It calls the game directly, so the shots do not depend on focus or key events.
    auto prepare = [this](QWidget* w, int phase) {
        auto* page = static_cast<WordGamePage*>(w);
        if (phase == 0) return;
        const bool poem = dynamic_cast<GameFeihuaPage*>(page) != nullptr;
        if (poem) static_cast<GameFeihuaPage*>(page)->feihua().setNextKeyForTests(u"月"_s);
        else static_cast<GameIdiomPage*>(page)->idiom().setSeedForTests(u"来日方长"_s);
        page->game().start();
        page->game().submitFromEnter(true, poem ? u"举头望明月，低头思故乡"_s : u"长风破浪"_s);
        driver.advance(650);
        tovra::test::spin(0);
        page->game().submitFromEnter(true, u"明月"_s);  // a feedback chip
        // Runs for phase 2 alone, and stops early once the game has ended.
        for (int s = 0; phase == 2 && s < 130 && page->game().playing(); ++s) driver.advance(1000);
        QApplication::processEvents();
    };
    for (int phase = 0; phase < 3; ++phase) {
        tovra::test::shootGamePage(
            u"word-feihua-%1"_s.arg(phase), [this] { return new GameFeihuaPage(log.results(), pageAi(true), 4); },
            [&](QWidget* w) { prepare(w, phase); });
        tovra::test::shootGamePage(
            u"word-idiom-%1"_s.arg(phase), [this] { return new GameIdiomPage(log.results(), pageAi(true), 4); },
            [&](QWidget* w) { prepare(w, phase); });
    }
}

TEST_F(WordGamePageTest, TheChainScrollsBackToItsNewestEntry) {
    WordChainPanel panel;
    panel.resize(320, 200);
    panel.set(
        12, [](int i) { return WordChainRowData{Qt::red, u"你"_s, {}, {{u"第 %1 句"_s.arg(i)}}, false, Qt::black, Qt::red}; },
        {});
    panel.show();
    // Makes sure there is enough to scroll, or the Page Up check below could not pass 100.
    ASSERT_GT(panel.maxOffset(), 100);
    panel.scrollLatest();  // already there: nothing moves
    EXPECT_FALSE(panel.animating());
    QTest::keyClick(&panel, Qt::Key_PageUp);
    // The offset counts from the newest entry, which is at 0, so scrolling back raises it.
    EXPECT_GT(panel.offset(), 100);
    scrollWordChainLatest(&panel);
    EXPECT_FALSE(panel.animating());  // after the frame, not at once
    ASSERT_TRUE(tovra::test::waitUntil([&] { return panel.animating(); }));
    // Halfway through 220 ms the panel is still moving; the second step has to bring it to rest at
    // exactly 0.
    driver.advance(110);
    EXPECT_GT(panel.offset(), 0);
    driver.advance(110);
    EXPECT_EQ(panel.offset(), 0);
}
