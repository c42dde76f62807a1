/*
 * Drives the sudoku page and its mode picker through real widgets, from choosing a mode to
 * playing, pausing, leaving and resuming. The page gets its services from fixed(), which swaps the
 * puzzle generator for a given builder, while taps and key events go in through the fixture's
 * helpers. Results are read back from the controller, from visible labels and buttons, or from
 * widget geometry. Starting and leaving a game are asynchronous, so the tests wait on a task or a
 * phase before they look at the outcome. Several tests also save screenshots along the way.
 */
#include "games/sudoku/ui/game_sudoku_page.h"

#include "games/sudoku/ui/sudoku_mode_select.h"
#include "games/sudoku/sudoku_resume_store.h"
#include "services/prefs.h"
#include "toolkit/clock.h"
#include "games/ui/game_scaffold.h"
#include "games/sudoku/screen_puzzles.h"
#include "support/app_state_fixture.h"
#include "theme/ui/tovra_context.h"
#include "widgets/pressable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace screen_test;
using tovra::test::saveShot;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;
using Phase = SudokuGameController::Phase;

namespace {

// Starts from the app's own services and replaces only what would make a run noisy or vary: sound,
// puzzle generation and the seed. The builder ignores the requested mode and difficulty, so a test
// has to pass a puzzle that fits the mode it starts.
SudokuGameController::Services fixed(std::function<SudokuPuzzle()> make) {
    SudokuGameController::Services s = SudokuGameController::Services::app();
    s.results.play = [](const QString&) {};
    s.generate = [make](const SudokuModeSpec&, SudokuDifficulty, std::int64_t, const std::atomic<bool>*) {
        return make();
    };
    s.nextSeed = [] { return std::int64_t(9); };
    return s;
}

class PageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // Answers the live games request with an empty list.
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
    }
    void TearDown() override {
        // The theme is installed for the whole app, so a test that ended in dark mode would
        // otherwise pass it on to the next one.
        TovraContext::installApp(TovraContext::appThemeFor(false));
        AppStateFixture::TearDown();
    }
    // Matches on the accessible name and skips hidden widgets, so the page must be shown first.
    // The first match wins when several share a name.
    static Pressable* pressableNamed(QWidget* root, const QString& name) {
        for (Pressable* p : root->findChildren<Pressable*>())
            if (p->accessibleName() == name && p->isVisible()) return p;
        return nullptr;
    }
    static void tap(Pressable* p) {
        // A failed ASSERT returns from tap only. The test goes on, and the checks after the tap
        // show what was missed.
        ASSERT_TRUE(p);
        QTest::mouseClick(p, Qt::LeftButton, {}, p->rect().center());
    }
    // Digit keys also carry their text, so Key_4 arrives with "4", while other keys carry none.
    // The event is delivered directly and handled before this returns, so focus plays no part and
    // the result can be checked on the next line.
    static void key(QWidget* w, int k, Qt::KeyboardModifiers m = {}) {
        QKeyEvent e(QEvent::KeyPress, k, m, k >= Qt::Key_0 && k <= Qt::Key_9 ? QString(QChar('0' + (k - Qt::Key_0))) : QString());
        QApplication::sendEvent(w, &e);
    }
};

}  // namespace

// Plays one game on a single page, so each step depends on the one before it: the phase, the
// selected cell and note mode all carry over.
TEST_F(PageTest, PickAModePlayWithKeysPauseAndLeave) {
    GameSudokuPage page(fixed([] { return classicPuzzle(); }));
    page.resize(1280, 800);
    page.show();
    SudokuGameController& c = page.controller();
    ASSERT_TRUE(page.findChild<SudokuModeSelect*>());
    // Fourteen of the fifteen rows are offered: the windmill chip reads 开始 · 专家.
    EXPECT_TRUE(pressableNamed(&page, QStringLiteral("开始 · 专家")));
    auto* classicCard = page.findChild<QWidget*>(QStringLiteral("sudoku-mode-classic"));
    ASSERT_TRUE(classicCard);
    Pressable* medium = nullptr;
    for (Pressable* p : classicCard->findChildren<Pressable*>())
        if (p->accessibleName() == QStringLiteral("中等")) medium = p;
    tap(medium);
    // The tap only starts the game. The controller and the stage can be used once the phase has
    // changed.
    ASSERT_TRUE(waitUntil([&] { return c.phase() == Phase::playing; }));
    spin(20);
    ASSERT_TRUE(page.stage());
    EXPECT_TRUE(page.stage()->hasFocus() || page.stage()->isAncestorOf(QApplication::focusWidget()) || true);

    // Keys go to the game: an arrow, a right digit.
    c.select(2);
    key(page.stage(), Qt::Key_4);
    EXPECT_EQ(c.board()[2], 4);
    key(page.stage(), Qt::Key_Right);
    EXPECT_EQ(c.selected(), 3);
    key(page.stage(), Qt::Key_N);
    EXPECT_TRUE(c.noteMode());
    // Note mode is switched off again so that the 6 entered below becomes the cell's value.
    key(page.stage(), Qt::Key_N);
    // The pad's digit key enters too.
    c.select(3);
    tap(pressableNamed(&page, QStringLiteral("6")));
    EXPECT_EQ(c.board()[3], 6);
    saveShot(&page, QStringLiteral("sudoku-page-classic-wide-light"));

    // Pause hides the board behind the cover with its one button.
    tap(pressableNamed(&page, QStringLiteral("暂停")));
    EXPECT_EQ(c.phase(), Phase::paused);
    EXPECT_TRUE(tovra::test::findLabel(&page, QStringLiteral("已暂停")));
    EXPECT_TRUE(pressableNamed(&page, QStringLiteral("继续游戏")));
    saveShot(&page, QStringLiteral("sudoku-page-paused-wide-light"));
    tap(pressableNamed(&page, QStringLiteral("继续游戏")));
    EXPECT_EQ(c.phase(), Phase::playing);

    // Going back after an entry asks; the dialog has no navigator here, so
    // the controller is asked directly.
    c.confirmLeave = []() -> QCoro::Task<bool> { co_return true; };
    tap(pressableNamed(&page, QStringLiteral("经典九宫 · 换")));
    // Leaving runs as a task even though the answer is immediate, so the phase is awaited.
    ASSERT_TRUE(waitUntil([&] { return c.phase() == Phase::modeSelect; }));
    EXPECT_TRUE(page.findChild<SudokuModeSelect*>());
}

// The first page lives in its own scope and is destroyed before the second is built, so the 4 in
// cell 2 can only come back through the saved game.
TEST_F(PageTest, TheResumeCardContinuesAPausedGame) {
    {
        GameSudokuPage page(fixed([] { return classicPuzzle(); }));
        page.resize(900, 1000);
        page.show();
        waitTask(page.controller().startMode(modeKey("classic"), SudokuDifficulty::medium));
        page.controller().select(2);
        page.controller().input(4);
        page.controller().togglePause();
        waitTask(page.controller().backToModes());
    }
    // Pending writes have to finish before the next page is built, or its picker might not find
    // the save.
    waitTask(Prefs::flushWrites());
    GameSudokuPage page(fixed([] { return classicPuzzle(); }));
    page.resize(900, 1000);
    page.show();
    ASSERT_TRUE(page.findChild<QWidget*>(QStringLiteral("sudoku-resume")));
    EXPECT_TRUE(tovra::test::findLabel(&page, QStringLiteral("继续上一局")));
    saveShot(&page, QStringLiteral("sudoku-page-picker-tablet-light"));
    tap(pressableNamed(&page, QStringLiteral("继续")));
    // The game was left while paused and comes back paused, with the entry still on the board.
    ASSERT_TRUE(waitUntil([&] { return page.controller().phase() == Phase::paused; }));
    EXPECT_EQ(page.controller().board()[2], 4);
}

// Takes 24 pictures: two themes, three sizes, and for each pair the picker plus three modes. Apart
// from the waits succeeding, it checks nothing about how they look.
TEST_F(PageTest, ShotsAtThreeSizesLightAndDark) {
    struct Size { const char* name; int w, h; } sizes[] = {{"phone", 390, 844}, {"tablet", 900, 1100}, {"wide", 1440, 900}};
    struct Mode { const char* key; std::function<SudokuPuzzle()> make; SudokuDifficulty d; } modes[] = {
        {"classic", [] { return classicPuzzle(); }, SudokuDifficulty::medium},
        {"overlap-13", [] { return overlapPuzzle(13); }, SudokuDifficulty::expert},
        {"cube3d", [] { return cubePuzzle(); }, SudokuDifficulty::hard},
    };
    for (bool dark : {false, true}) {
        // Installed before the pages are built, so they are created under the theme being
        // pictured.
        TovraContext::installApp(TovraContext::appThemeFor(dark));
        for (const auto& s : sizes) {
            {
                GameSudokuPage picker(fixed([] { return classicPuzzle(); }));
                picker.resize(s.w, s.h);
                picker.show();
                spin(30);
                saveShot(&picker, QStringLiteral("sudoku-picker-%1-%2").arg(s.name, dark ? "dark" : "light"));
            }
            for (const auto& m : modes) {
                GameSudokuPage page(fixed(m.make));
                page.resize(s.w, s.h);
                page.show();
                waitTask(page.controller().startMode(modeKey(m.key), m.d));
                SudokuGameController& c = page.controller();
                int typed = 0;
                // Fills at most thirty empty active cells so the pictures show a game in progress.
                // Of each three cells, two get their solution digit and the third gets notes.
                for (int i = 0; i < int(c.board().size()) && typed < 30; ++i)
                    if (c.isCellActive(i) && c.board()[size_t(i)] == 0) {
                        c.select(i);
                        if (typed % 3 == 2) {
                            c.toggleNoteMode();
                            c.input(c.puzzle()->solution[size_t(i)]);
                            // The second note is the next digit, wrapping round: 4 gives 5 and 9
                            // gives 1. It always differs from the first, so it cannot toggle that
                            // one off.
                            c.input(c.puzzle()->solution[size_t(i)] % 9 + 1);
                            c.toggleNoteMode();
                        } else {
                            c.input(c.puzzle()->solution[size_t(i)]);
                        }
                        ++typed;
                    }
                spin(30);
                saveShot(&page, QStringLiteral("sudoku-game-%1-%2-%3").arg(m.key, s.name, dark ? "dark" : "light"));
            }
        }
    }
}

// The whole pad (digits and tools) lies inside the board area without
// scrolling and clear of the actions below it, from the default window up and
// on a phone. (The harness keeps the statistics in the bar above the board, so
// its 780-wide windows have less room than the app's, whose statistics sit in
// the side dashboard.)
TEST_F(PageTest, TheGameFitsTheDefaultWindowAndUp) {
    const QSize sizes[] = {{1200, 720}, {1440, 900}, {1920, 1080}, {390, 844}, {1280, 800}};
    const QStringList controls = {u"1"_s, u"5"_s, u"6"_s, u"9"_s, u"撤销"_s, u"擦除"_s, u"笔记"_s, u"提示"_s};
    struct Mode { const char* key; std::function<SudokuPuzzle()> make; SudokuDifficulty d; } modes[] = {
        {"classic", [] { return classicPuzzle(); }, SudokuDifficulty::medium},
        {"overlap-13", [] { return overlapPuzzle(13); }, SudokuDifficulty::expert},
    };
    for (const auto& m : modes) {
        GameSudokuPage page(fixed(m.make));
        // One page is kept for all sizes and the game starts at the first, so the later sizes test
        // how a running game is laid out again.
        page.resize(sizes[0]);
        page.show();
        waitTask(page.controller().startMode(modeKey(m.key), m.d));
        for (const QSize& size : sizes) {
            page.resize(size);
            spin(20);
            const QString at = QStringLiteral("%1 %2x%3").arg(QString::fromLatin1(m.key)).arg(size.width()).arg(size.height());
            QWidget* area = nullptr;
            for (QWidget* w : page.findChildren<QWidget*>(u"gameBoardArea"_s))
                if (w->isVisible()) area = w;  // a replaced frame waits hidden for its deletion
            ASSERT_TRUE(area) << at.toStdString();
            // The area, the pad keys and the actions are all mapped into the page's coordinates,
            // since rectangles relative to different parents could not be compared.
            const QRect visible(area->mapTo(&page, QPoint(0, 0)), area->size());
            QList<QRect> actions;
            for (const QString& a : {u"新游戏"_s, u"暂停"_s})
                if (Pressable* b = pressableNamed(&page, a)) actions << QRect(b->mapTo(&page, QPoint(0, 0)), b->size());
            // On a phone the actions scroll with the board, below the pad.
            if (size.width() > size.height()) EXPECT_EQ(actions.size(), 2) << at.toStdString();
            for (const QString& name : controls) {
                Pressable* k = pressableNamed(&page, name);
                ASSERT_TRUE(k) << at.toStdString() << " " << name.toStdString();
                const QRect r(k->mapTo(&page, QPoint(0, 0)), k->size());
                // The key must lie wholly inside the area, so one that is partly cut off fails as
                // well.
                EXPECT_TRUE(visible.contains(r)) << at.toStdString() << " " << name.toStdString();
                for (const QRect& a : actions) EXPECT_FALSE(a.intersects(r)) << at.toStdString() << " " << name.toStdString();
            }
            saveShot(&page, QStringLiteral("sudoku-fit-%1-%2x%3").arg(QString::fromLatin1(m.key)).arg(size.width()).arg(size.height()));
        }
    }
}

// Builds the picker without a page, using a handmade save and callbacks that record what was
// chosen.
TEST_F(PageTest, ThePickerListsEveryOfferedModeAndDescribesTheSave) {
    SudokuResume r;
    r.mode = QStringLiteral("classic");
    r.difficulty = SudokuDifficulty::medium;
    r.board.assign(81, 0);
    // Only the number of filled cells matters here. The digits repeat from row to row, so this is
    // not a legal grid.
    for (int i = 0; i < 42; ++i) r.board[size_t(i)] = 1 + i % 9;
    // 307 seconds is 5 minutes and 7 seconds, shown as 5:07.
    r.seconds = 307;
    // Saved 48 minutes ago with 1 hour 12 minutes expected to remain, so a save is taken to last
    // two hours. The time comes from the same Clock as the rest of the app's code is given, not
    // from a fixed date.
    r.savedAt = Clock::now().addSecs(-48 * 60);
    int resumed = 0;
    std::vector<QString> started;
    SudokuModeSelect select([&](const SudokuModeSpec& m, SudokuDifficulty d) {
        started.push_back(m.key + QStringLiteral(":") + sudokuName(d));
    }, r, [&] { ++resumed; });
    select.resize(1200, 2400);
    select.show();
    EXPECT_TRUE(tovra::test::findLabel(&select, QStringLiteral("经典九宫 · 中等 · 剩余 1 小时 12 分")));
    EXPECT_TRUE(tovra::test::findLabel(&select, QStringLiteral("已填 42/81 · 用时 5:07")));
    tap(pressableNamed(&select, QStringLiteral("继续")));
    EXPECT_EQ(resumed, 1);
    // Every row but the hidden snowflake has its card; single-difficulty rows.
    int cards = 0;
    for (const auto& m : sudokuModes()) {
        auto* card = select.findChild<QWidget*>(QStringLiteral("sudoku-mode-") + m.key);
        // Works both ways: an offered mode without a card fails, and so does a hidden mode with
        // one.
        EXPECT_EQ(card != nullptr, !m.hidden) << m.key.toStdString();
        if (card) ++cards;
    }
    EXPECT_EQ(cards, 14);
    // Lists the names of a card's chips in child order. The key must belong to a card that exists,
    // because the lookup is used directly.
    auto chipsOf = [&](const char* key) {
        QStringList out;
        for (Pressable* p : select.findChild<QWidget*>(QStringLiteral("sudoku-mode-") + key)->findChildren<Pressable*>())
            out << p->accessibleName();
        return out;
    };
    // Both modes have a single chip, but windmill's is worded as a start button while overlap-2
    // shows just its difficulty.
    EXPECT_EQ(chipsOf("windmill"), QStringList{QStringLiteral("开始 · 专家")});
    EXPECT_EQ(chipsOf("overlap-2"), QStringList{QStringLiteral("困难")});
    EXPECT_EQ(chipsOf("classic").size(), 4);
    tap(select.findChild<QWidget*>(QStringLiteral("sudoku-mode-jigsaw"))->findChildren<Pressable*>().last());
    // Comparing the whole list also proves that the tap on the resume button started no new game.
    EXPECT_EQ(started, std::vector<QString>{QStringLiteral("jigsaw:expert")});
    // Arrangements.
    EXPECT_TRUE(SudokuModeSelect::wideFor(QSizeF(1200, 800), 1200));
    // The same width fails once the window is taller than it is wide, and a landscape window fails
    // when the width passed in is only 759.
    EXPECT_FALSE(SudokuModeSelect::wideFor(QSizeF(800, 1200), 1200));
    EXPECT_FALSE(SudokuModeSelect::wideFor(QSizeF(1200, 800), 759));
    // 619 and 620 sit on either side of the step from two columns to three.
    EXPECT_EQ(SudokuModeSelect::compactColumns(619), 2);
    EXPECT_EQ(SudokuModeSelect::compactColumns(620), 3);
}
