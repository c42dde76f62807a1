/*
 * Drives the game's page, painter and layout helpers through their public surfaces and checks what
 * a player would see. Page tests share one fixture: saved progress is seeded first, then the page
 * is built, and a stepped clock moves animations and the engine on by fixed amounts, so nothing
 * waits on real time for them. Widgets are looked up by object name, and input goes in as
 * synthetic mouse and key events or as direct controller calls. Some tests write straight into the
 * engine to reach an ending or a low charge count quickly. The painter and measure tests need no
 * page: they draw into images or call static functions.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "games/game_sfx.h"
#include "games/ridezidaru/levels.h"
#include "games/ridezidaru/pond_painter.h"
#include "games/ridezidaru/ridezidaru_controller.h"
#include "games/ridezidaru/sfx.h"
#include "games/ridezidaru/ui/ridezidaru_board.h"
#include "games/ridezidaru/ui/ridezidaru_page.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/wait_task.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "games/ridezidaru/ui/ringwave_controls.h"
#include "games/ui/game_controls.h"
#include "widgets/tovra_label.h"

using namespace ridezidaru;
using tovra::test::waitTask;

namespace {

class Screens : public tovra::test::AppFixture {
protected:
    // The Sfx state is static and outlives a test, so it is reset on both sides: here against what
    // ran before, in TearDown for what follows.
    void SetUp() override {
        AppFixture::SetUp();
        Sfx::resetForTests();
    }
    // The page goes first, while the stepping clock and the app fixture it runs on still exist.
    // The sound resets follow, so no living page can touch the fresh state.
    void TearDown() override {
        page.reset();
        Sfx::resetForTests();
        GameSfx::resetForTests();
        AppFixture::TearDown();
    }
    // Level numbers here count from 1, while levelAt() and startLevel() count from 0: progress(10)
    // makes index 9 the furthest level and also the one to resume. Stars are stored as
    // "level:stars" pairs joined by commas. An empty list or string is not written at all, so it
    // does not clear a value stored earlier. Callers seed before make().
    void progress(int unlocked, const QStringList& completed = {}, const QString& stars = {}) {
        waitTask(Prefs::setInt(ProgressStore::kUnlockedKey, unlocked));
        waitTask(Prefs::setInt(ProgressStore::kLastPlayedKey, unlocked));
        if (!completed.isEmpty()) waitTask(Prefs::setStringList(ProgressStore::kCompletedKey, completed));
        if (!stars.isEmpty()) waitTask(Prefs::setString(ProgressStore::kStarsKey, stars));
    }
    // Shows the page and plays 700 ms so that opening animations are over before a test looks at
    // it. A second call builds the new page before the assignment destroys the old one; a test
    // that wants one page at a time must reset page first.
    void make(QSize size = {390, 844}) {
        page = std::make_unique<RidezidaruPage>(new RidezidaruController(GameResults{}));
        page->resize(size);
        page->show();
        clock.advance(16);
        run(700);
    }
    RidezidaruController& c() { return page->controller(); }
    // The controller hands out its engine as const. The cast lets tests set status or charges
    // directly, past the rules of play, so a test using it must leave the engine in a state the
    // page can show.
    Engine& engine() { return const_cast<Engine&>(c().engine()); }
    void run(int ms) { clock.advanceInFrames(ms, 16); }
    // Matches by object name and by type below the page, giving null both when the name is absent
    // and when the widget is of another type. Controls that come and go, such as the end card, are
    // tested for absence through that null.
    template <typename T = QWidget>
    T* find(const QString& key) {
        return page->findChild<T*>(key);
    }
    // isVisible() also needs every ancestor to be visible, so a control inside a hidden panel
    // counts as not shown even though find() still returns it.
    bool shown(const QString& key) {
        QWidget* w = find(key);
        return w && w->isVisible();
    }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on and reports its
    // own failures too. The widget is not touched after the click because the click may remove it,
    // as a level tile does when it closes the select.
    void click(const QString& key) {
        QWidget* w = find(key);
        ASSERT_TRUE(w) << key.toStdString();
        ASSERT_TRUE(w->isVisible()) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QRect(QPoint(0, 0), w->size()).center());
        run(50);
    }
    // The accessible name wins over the visible text when both are set. A missing label gives a
    // null string, which compares equal to an empty one, so an expectation of empty text would not
    // notice that the label is gone.
    QString labelText(const QString& key) {
        auto* l = find<QLabel>(key);
        return l ? (l->accessibleName().isEmpty() ? l->text() : l->accessibleName()) : QString();
    }
    // isVisibleTo(root) asks whether a label would show if root were shown. Labels hidden on their
    // own account are left out, whatever the state of the page around root.
    QStringList labels(QWidget* root) {
        QStringList out;
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root)) out << l->text();
        return out;
    }
    // Ends the level in play as the engine would, then lets the end pause run.
    void endLevel(GameStatus status, LoseReason reason) {
        engine().status = status;
        engine().loseReason = reason;
        engine().winTime = engine().time;
        engine().endDelay = 0;
        run(100);
    }
    // Saves a picture and compares it with nothing; a changed look does not fail a test here.
    void shot(const QString& name) { tovra::test::saveShot(page.get(), name); }

    // Members are destroyed in reverse order, so the clock must be declared before the page for
    // the page's animations to lose their driver last.
    tovra::test::SteppingAnimationDriver clock;
    std::unique_ptr<RidezidaruPage> page;
};

}  // namespace

TEST_F(Screens, TitleStartsTheFirstLevelWithItsBannerThenTheTutorial) {
    make();
    ASSERT_TRUE(shown(QStringLiteral("kw-title")));
    auto* start = find<RingPrimaryButton>(QStringLiteral("kw-start"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->label(), QStringLiteral("入 水"));
    EXPECT_TRUE(start->hasHandler());
    const QStringList title = labels(find(QStringLiteral("kw-title")));
    EXPECT_TRUE(title.contains(QStringLiteral("铃渡")));
    EXPECT_TRUE(title.contains(QStringLiteral("你走过的路，就是你的手。")));
    EXPECT_FALSE(shown(QStringLiteral("kw-hud-stars")));  // the HUD waits under the title
    shot(QStringLiteral("ringwave_title_phone"));

    click(QStringLiteral("kw-start"));
    // The controller's flag drops at once, but the title widget is checked for absence only after
    // the longer run below, which leaves it time to go.
    EXPECT_FALSE(c().showTitle());
    EXPECT_TRUE(shown(QStringLiteral("kw-intro")));
    EXPECT_EQ(find(QStringLiteral("kw-intro"))->accessibleName(), levelAt(0).chapter + QLatin1Char(' ') +
                                                                     levelAt(0).name + QLatin1Char(' ') + levelAt(0).intro);
    // 2600 ms outlasts the banner; the tutorial hint is expected only once that has passed.
    run(2600);
    EXPECT_FALSE(shown(QStringLiteral("kw-title")));
    EXPECT_TRUE(shown(QStringLiteral("kw-hint")));
    EXPECT_EQ(find(QStringLiteral("kw-hint"))->accessibleName(), QStringLiteral("教学 · 三步 0/3"));
    EXPECT_EQ(labelText(QStringLiteral("kw-hud-name")), levelAt(0).name);
    EXPECT_EQ(labelText(QStringLiteral("kw-hud-petals")), QStringLiteral("0/1"));
    // 234 is three stars for each of the 78 levels.
    EXPECT_EQ(labelText(QStringLiteral("kw-hud-stars")), QStringLiteral("星数 0/234"));
    shot(QStringLiteral("ringwave_level1_phone"));

    // A step with the keyboard ticks the first tutorial line and spends a charge.
    QTest::keyPress(page.get(), Qt::Key_Right);
    // The key is held for about four frames, long enough for the engine to take the step but short
    // enough that holding does not add a second one; steps must end at exactly 1.
    run(60);
    QTest::keyRelease(page.get(), Qt::Key_Right);
    run(400);
    EXPECT_EQ(engine().steps, 1);
    EXPECT_EQ(find(QStringLiteral("kw-hint"))->accessibleName(), QStringLiteral("教学 · 三步 1/3"));
}

TEST_F(Screens, EveryControlIsFoundByItsKey) {
    progress(3, {QStringLiteral("1")}, QStringLiteral("1:2"));
    make();
    // Only existence is asked for here, since the title is still up and the play controls exist
    // under it without being visible. The later loops use shown() because their panels have been
    // opened.
    for (const char* k : {"kw-rank", "kw-board", "kw-title", "kw-start", "kw-title-select", "kw-hint", "kw-sound", "kw-hud-stars",
                          "kw-undo", "kw-restart", "kw-open-select", "kw-knock"})
        EXPECT_TRUE(find(QString::fromLatin1(k))) << k;
    click(QStringLiteral("kw-title-select"));
    for (const char* k : {"kw-select", "kw-select-close", "kw-select-continue", "kw-level-1", "kw-level-3"})
        EXPECT_TRUE(shown(QString::fromLatin1(k))) << k;
    EXPECT_TRUE(shown(QStringLiteral("kw-chapter-") + levelAt(0).chapter));
    click(QStringLiteral("kw-level-2"));
    // Keys carry the level number and the controller the index, so kw-level-2 starts index 1.
    EXPECT_EQ(c().levelIndex(), 1);
    EXPECT_FALSE(find(QStringLiteral("kw-select")));
    endLevel(GameStatus::won, LoseReason::none);
    for (const char* k : {"kw-end", "kw-next", "kw-end-restart", "kw-end-select"})
        EXPECT_TRUE(shown(QString::fromLatin1(k))) << k;
}

TEST_F(Screens, TheEndCardInItsFourVariants) {
    progress(kLevelCount);
    make();
    // One row per ending. An empty firstKey means the card has no button ahead of restart, and
    // then restart itself must be the primary one.
    struct Case {
        int index;
        GameStatus status;
        LoseReason reason;
        // Set for the stranded case, whose card offers an undo: a step has to be taken first so
        // that there is something to go back to.
        bool stepFirst;
        QString overline, title, firstKey, firstLabel;
        bool restartPrimary;
        QString restartLabel;
        QString shotName;
    };
    const Case cases[] = {
        {4, GameStatus::won, LoseReason::none, false, QStringLiteral("第 5 关 · 完成"), QStringLiteral("湾心已满"),
         QStringLiteral("kw-next"), QStringLiteral("下一关"), false, QStringLiteral("再走一次"), QStringLiteral("won")},
        {77, GameStatus::won, LoseReason::none, false, QStringLiteral("第 78 关 · 完成"), QStringLiteral("全池已醒"),
         QStringLiteral("kw-next"), QStringLiteral("回到第一关"), false, QStringLiteral("再走一次"), QStringLiteral("won_last")},
        {9, GameStatus::lost, LoseReason::stranded, true, QStringLiteral("水 面"), QStringLiteral("花瓣搁浅"),
         QStringLiteral("kw-end-undo"), QStringLiteral("回溯一步"), false, QStringLiteral("重开"), QStringLiteral("stranded")},
        {20, GameStatus::lost, LoseReason::empty, false, QStringLiteral("水 面"), QStringLiteral("铃息已尽"), {}, {}, true,
         QStringLiteral("重开"), QStringLiteral("empty")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shotName.toStdString());
        c().startLevel(k.index);
        run(2000);
        if (k.stepFirst) {
            // The chain stops at the first direction that succeeds, so just one step is taken
            // whatever the level's layout allows. The test fails here if the start cell is closed
            // on all four sides.
            ASSERT_TRUE(c().tryStep(1, 0) || c().tryStep(-1, 0) || c().tryStep(0, 1) || c().tryStep(0, -1));
            run(600);
        }
        endLevel(k.status, k.reason);
        ASSERT_TRUE(shown(QStringLiteral("kw-end")));
        EXPECT_EQ(labelText(QStringLiteral("kw-end-overline")), k.overline);
        EXPECT_EQ(labelText(QStringLiteral("kw-end-title")), k.title);
        // The star row must be absent from a lost card, not merely hidden, so find() is used
        // instead of shown().
        EXPECT_EQ(bool(find(QStringLiteral("kw-end-stars"))), k.status == GameStatus::won);
        if (!k.firstKey.isEmpty()) {
            auto* first = find<GameActionButton>(k.firstKey);
            ASSERT_TRUE(first);
            EXPECT_EQ(first->label(), k.firstLabel);
            EXPECT_TRUE(first->args().primary);
        } else {
            EXPECT_FALSE(find(QStringLiteral("kw-end-undo")));
            EXPECT_FALSE(find(QStringLiteral("kw-next")));
        }
        auto* again = find<GameActionButton>(QStringLiteral("kw-end-restart"));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->label(), k.restartLabel);
        EXPECT_EQ(again->args().primary, k.restartPrimary);
        run(1000);
        EXPECT_FALSE(shown(QStringLiteral("kw-hud-stars")));  // faded out under the card
        shot(QStringLiteral("ringwave_end_") + k.shotName);
    }
    // "回溯一步" returns to play one step earlier; "回到第一关" leads to level 1.
    c().startLevel(9);
    run(2000);
    ASSERT_TRUE(c().tryStep(1, 0) || c().tryStep(-1, 0) || c().tryStep(0, 1) || c().tryStep(0, -1));
    run(600);
    endLevel(GameStatus::lost, LoseReason::stranded);
    click(QStringLiteral("kw-end-undo"));
    EXPECT_FALSE(find(QStringLiteral("kw-end")));
    EXPECT_EQ(engine().steps, 0);
    c().startLevel(77);
    run(100);
    endLevel(GameStatus::won, LoseReason::none);
    // Going on from index 77 wraps round to index 0 instead of running past the last level.
    click(QStringLiteral("kw-next"));
    EXPECT_EQ(c().levelIndex(), 0);
}

TEST_F(Screens, LevelSelectFoldsChaptersAndLocksTiles) {
    // Levels 1 and 2 done (3 stars and no stored stars), level 10 the furthest.
    progress(10, {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("1:3"));
    make();
    click(QStringLiteral("kw-title-select"));
    ASSERT_TRUE(shown(QStringLiteral("kw-select")));
    EXPECT_EQ(labelText(QStringLiteral("kw-select-done")), QStringLiteral("已通关 2/78"));
    auto* cont = find<GameActionButton>(QStringLiteral("kw-select-continue"));
    ASSERT_TRUE(cont);
    EXPECT_EQ(cont->label(), QStringLiteral("继续 · 第 10 关"));

    const QList<LevelChapter>& chapters = levelChapters();
    ASSERT_EQ(chapters.size(), 7);
    // Only the chapter of the resume level is open.
    const QString resumeChapter = levelAt(9).chapter;
    for (const LevelChapter& ch : chapters) {
        auto* row = find<RingChapterRow>(QStringLiteral("kw-chapter-") + ch.title);
        ASSERT_TRUE(row) << ch.title.toStdString();
        EXPECT_EQ(row->isOpen(), ch.title == resumeChapter) << ch.title.toStdString();
        // A folded chapter has no tiles at all: the tile of its first level is looked up and must
        // be null. Chapter indexes count from 0, hence the + 1 for the key.
        EXPECT_EQ(bool(find(QStringLiteral("kw-level-%1").arg(ch.indexes.first() + 1))), ch.title == resumeChapter);
    }
    auto* first = find<RingChapterRow>(QStringLiteral("kw-chapter-") + chapters[0].title);
    EXPECT_EQ(first->doneText(), QStringLiteral("2/%1").arg(chapters[0].indexes.size()));
    click(QStringLiteral("kw-chapter-") + chapters[0].title);
    ASSERT_TRUE(find(QStringLiteral("kw-level-1")));
    auto* t1 = find<RingLevelTile>(QStringLiteral("kw-level-1"));
    auto* t2 = find<RingLevelTile>(QStringLiteral("kw-level-2"));
    auto* t3 = find<RingLevelTile>(QStringLiteral("kw-level-3"));
    // Three states of an open level: stored stars are drawn as stars, a completed level without a
    // star entry gets a tick, and an unlocked level not yet completed has no mark.
    EXPECT_EQ(t1->markText(), QStringLiteral("★★★"));
    EXPECT_EQ(t2->markText(), QStringLiteral("✓"));
    EXPECT_EQ(t3->mark(), RingLevelTile::Mark::none);
    auto* locked = find<RingLevelTile>(QStringLiteral("kw-level-11"));
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->unlocked());
    EXPECT_EQ(locked->mark(), RingLevelTile::Mark::lock);
    // Tiles of a tile row keep one width, also in a short last row.
    EXPECT_EQ(t1->width(), find(QStringLiteral("kw-level-%1").arg(chapters[1].indexes.last() + 1))->width());
    shot(QStringLiteral("ringwave_select_phone"));
    click(QStringLiteral("kw-level-11"));
    EXPECT_TRUE(c().showSelect());  // locked: nothing
    // The choice lasts: closing and reopening keeps the first chapter open.
    click(QStringLiteral("kw-select-close"));
    EXPECT_FALSE(find(QStringLiteral("kw-select")));
    click(QStringLiteral("kw-title-select"));
    EXPECT_TRUE(find<RingChapterRow>(QStringLiteral("kw-chapter-") + chapters[0].title)->isOpen());
    // A second click on the same row folds the chapter again, which removes its tiles; level 10
    // stays reachable because its own chapter is still open.
    click(QStringLiteral("kw-chapter-") + chapters[0].title);
    EXPECT_FALSE(find(QStringLiteral("kw-level-1")));
    click(QStringLiteral("kw-level-10"));
    EXPECT_EQ(c().levelIndex(), 9);
    EXPECT_FALSE(c().showSelect());
}

TEST_F(Screens, KnockButtonDragAndSpaceDrivePlay) {
    progress(kLevelCount);
    make();
    c().startLevel(3);
    run(2200);
    const qint64 charges = engine().charges;
    // The knock button reports raw presses: held charges, release knocks.
    QWidget* knock = find(QStringLiteral("kw-knock"));
    ASSERT_TRUE(knock && knock->isVisible());
    QTest::mousePress(knock, Qt::LeftButton, {}, knock->rect().center());
    run(300);
    EXPECT_TRUE(engine().charging);
    QTest::mouseRelease(knock, Qt::LeftButton, {}, knock->rect().center());
    run(50);
    EXPECT_FALSE(engine().charging);
    // A full press and release costs three charges, taken by the time of the release; the toast
    // test below uses a count of 2 to fall just short.
    EXPECT_EQ(engine().charges, charges - 3);
    // Lets the knock play out before the drag, so that the cell read next is a settled starting
    // point.
    run(3000);
    // A mouse drag of 60 px to the right on the pond walks one cell east.
    QWidget* pond = find(QStringLiteral("kw-pond"));
    const qint64 x = engine().cellX;
    const QPoint from = pond->rect().center();
    QTest::mousePress(pond, Qt::LeftButton, {}, from);
    // Built by hand to carry the held button: in a move event button() is NoButton, and the
    // pressed one is reported in buttons(). Without it the pond could not tell a drag from a plain
    // hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(60, 0)), pond->mapToGlobal(QPointF(from + QPoint(60, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pond, &move);
    QTest::mouseRelease(pond, Qt::LeftButton, {}, from + QPoint(60, 0));
    run(600);
    EXPECT_EQ(engine().cellX, x + 1);
    // Space on a focused bottom-bar button is the knock, not the button.
    QWidget* restart = find(QStringLiteral("kw-restart"));
    // Focus is put on the restart button because a focused button would normally take Space as its
    // own click. The page has to claim the key first for charging to begin.
    restart->setFocus();
    QTest::keyPress(restart, Qt::Key_Space);
    run(100);
    EXPECT_TRUE(engine().charging);
    QTest::keyRelease(restart, Qt::Key_Space);
    run(50);
    EXPECT_FALSE(engine().charging);
    EXPECT_EQ(c().levelIndex(), 3);
    // Esc closes the level select.
    click(QStringLiteral("kw-open-select"));
    EXPECT_TRUE(c().showSelect());
    // The key is sent to the page itself, not to the open select panel.
    QTest::keyClick(page.get(), Qt::Key_Escape);
    run(50);
    EXPECT_FALSE(c().showSelect());
}

TEST_F(Screens, ToastAndShakeWhenTheKnockCannotStart) {
    progress(kLevelCount);
    make();
    c().startLevel(3);
    run(2200);
    // One charge short of the three a knock needs, so the press must be refused.
    engine().charges = 2;
    auto* knock = find<RingKnockButton>(QStringLiteral("kw-knock"));
    QTest::mousePress(knock, Qt::LeftButton, {}, knock->rect().center());
    QTest::mouseRelease(knock, Qt::LeftButton, {}, knock->rect().center());
    // Two frames in, the shake is still under way and its offset is away from zero. Waiting longer
    // here would find it at rest and fail the check below.
    run(32);
    EXPECT_EQ(find(QStringLiteral("kw-toast"))->accessibleName(), QStringLiteral("重叩需要 3 点铃息"));
    EXPECT_TRUE(shown(QStringLiteral("kw-toast")));
    EXPECT_NE(knock->shakeOffset(), 0.0);
    run(500);
    // An exact zero is expected, since any remainder would leave the button drawn off its place.
    EXPECT_EQ(knock->shakeOffset(), 0.0);
    run(2000);
    EXPECT_FALSE(shown(QStringLiteral("kw-toast")));
}

// Every chapter's palette paints: the pond is drawn, and differs from shape to shape.
TEST(RingPainter, EveryChapterPaintsItsPond) {
    QList<QRgb> centres;
    for (const LevelChapter& ch : levelChapters()) {
        // Takes the level in the middle of the chapter; for a chapter of six levels that is entry
        // 3.
        const int index = ch.indexes[ch.indexes.size() / 2];
        Engine e(index);
        for (int i = 0; i < 30; ++i) e.update(Engine::kTickSeconds);
        QImage img(362, 600, QImage::Format_ARGB32_Premultiplied);
        // Opaque black makes a missing pond fail: an unpainted pixel has green and red both 0, so
        // neither comparison below would hold.
        img.fill(0xFF000000);
        QPainter p(&img);
        PondPainter(e, QRectF(4, 4, 354, 592), true).paint(p);
        p.end();
        // Somewhere off the centre (the bell or a petal may sit on it) the water is teal.
        const QColor water = img.pixelColor(181, 80);
        EXPECT_GT(water.green(), water.red()) << ch.title.toStdString();
        EXPECT_GT(water.green(), 20) << ch.title.toStdString();
        centres << water.rgb();
    }
    QSet<QRgb> distinct(centres.begin(), centres.end());
    // Chapters may share a water colour, so only three different ones are asked for among the
    // sampled pixels.
    EXPECT_GE(distinct.size(), 3);
}

TEST(RingPainter, EchoStonesAreDrawnAndTheTitleShowsOnlyWater) {
    int index = -1;
    for (int i = 0; i < kLevelCount && index < 0; ++i)
        if (!levelAt(i).echoes.isEmpty()) index = i;
    ASSERT_GE(index, 0);
    Engine e(index);
    auto paint = [](const Engine& eng, bool play) {
        QImage img(362, 600, QImage::Format_ARGB32_Premultiplied);
        img.fill(0xFF000000);
        QPainter p(&img);
        PondPainter(eng, QRectF(4, 4, 354, 592), play).paint(p);
        return img;
    };
    // A copy of the same engine keeps time, bell and bay identical, so a pixel that differs
    // between the two pictures can come only from the echo stones.
    Engine bare = e;
    bare.echoes.clear();
    const QImage with = paint(e, true), without = paint(bare, true);
    const double s = PondPainter::cellSize(QRectF(4, 4, 354, 592));
    // Level coordinates start 6 cells left of and 10 cells above the board's centre, which is
    // (181, 300) for this rectangle. A stone at x = 6, y = 10 would land exactly on that centre.
    const QPointF c(181 - 6 * s + e.echoes[0].x * s, 300 - 10 * s + e.echoes[0].y * s);
    EXPECT_NE(with.pixel(c.toPoint()), without.pixel(c.toPoint()));
    // Under the title neither the bell nor the bay is drawn.
    const QImage title = paint(e, false);
    const QPointF bell(181 - 6 * s + e.bellX * s, 300 - 10 * s + e.bellY * s);
    EXPECT_NE(with.pixel(bell.toPoint()), title.pixel(bell.toPoint()));
}

TEST(RingPainter, BackdropIsPaintedOncePerSize) {
    BackdropCache cache;
    cache.pixmapFor(QSize(300, 500), 1);
    cache.pixmapFor(QSize(300, 500), 1);
    EXPECT_EQ(cache.renders(), 1);
    // A change of width alone must make the cache paint again, while the repeated size before it
    // must not.
    cache.pixmapFor(QSize(320, 500), 1);
    EXPECT_EQ(cache.renders(), 2);
}

TEST(RingBoard, MeasuresFollowTheWidth) {
    EXPECT_DOUBLE_EQ(RidezidaruBoard::uiScale(362), 1.0);
    EXPECT_DOUBLE_EQ(RidezidaruBoard::knockDiameter(RidezidaruBoard::uiScale(362)), 84);
    // The scale is the width divided by 362: 260 / 362 is about 0.718. At 200 the quotient would
    // be 0.552, so the lower limit of 0.66 applies.
    EXPECT_NEAR(RidezidaruBoard::uiScale(260), 0.718, 0.001);
    // 84 * 0.718 would be about 60, so the button is held at its minimum of 72 to stay large
    // enough to press.
    EXPECT_DOUBLE_EQ(RidezidaruBoard::knockDiameter(RidezidaruBoard::uiScale(260)), 72);
    EXPECT_DOUBLE_EQ(RidezidaruBoard::uiScale(200), 0.66);
    // Either measure is enough for the compact title: 400 is wider than the roomy 362 case, so the
    // height of 420 decides, and 300 by 600 is just as tall as that case, so the width decides.
    EXPECT_TRUE(RidezidaruBoard::compactTitle(QSize(400, 420)));
    EXPECT_TRUE(RidezidaruBoard::compactTitle(QSize(300, 600)));
    EXPECT_FALSE(RidezidaruBoard::compactTitle(QSize(362, 600)));
    // 700 px of board area in a window 1000 px tall.
    EXPECT_EQ(RidezidaruPage::boardSize(QSize(1000, 1000), QSize(700, 0), false), QSize(621, 828));
}

TEST_F(Screens, ShotsAtThreeSizesLightAndDark) {
    progress(kLevelCount, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("1:3,2:2,3:1"));
    const struct {
        QString name;
        QSize size;
    } sizes[] = {{QStringLiteral("phone"), {390, 844}}, {QStringLiteral("tablet"), {820, 1180}}, {QStringLiteral("wide"), {1440, 900}}};
    for (bool dark : {false, true}) {
        // Set before the page is made, so that each page is built under the theme it is shot in.
        TovraContext::applyAppTheme(dark);
        for (const auto& sz : sizes) {
            make(sz.size);
            const QString suffix = sz.name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
            shot(QStringLiteral("ringwave_title_") + suffix);
            // A mid-level pond of every chapter, at phone size in the dark only.
            if (dark && sz.name == QStringLiteral("phone")) {
                for (const LevelChapter& ch : levelChapters()) {
                    const int index = ch.indexes[ch.indexes.size() / 2];
                    c().startLevel(index);
                    run(2200);
                    // Tries a step to one side, then to the other. The result is dropped on
                    // purpose of the picture alone: if both are blocked, the shot is still taken.
                    c().tryStep(1, 0) || c().tryStep(-1, 0);
                    run(250);
                    shot(QStringLiteral("ringwave_pond_%1").arg(index + 1));
                }
            }
            c().startLevel(5);
            run(2200);
            shot(QStringLiteral("ringwave_play_") + suffix);
            c().openSelect();
            run(400);
            shot(QStringLiteral("ringwave_select_") + suffix);
            // Drops this page before the next make(), so two pages of different sizes never exist
            // together.
            page.reset();
        }
    }
    // The theme belongs to the whole application, so it is put back to light for the tests that
    // follow.
    TovraContext::applyAppTheme(false);
}

// The board painted inside a parent at an offset (as in the window): the
// bell's gold stands where the engine puts it, not shifted by the offset again.
TEST_F(Screens, TheBellIsDrawnWhereItStandsInsideAnOffsetParent) {
    QWidget window;
    window.resize(900, 1100);
    page = std::make_unique<RidezidaruPage>(new RidezidaruController(GameResults{}), &window);
    page->setGeometry(230, 140, 390, 844);
    window.show();
    clock.advance(16);
    run(700);
    c().startLevel(0);
    run(2600);
    QWidget* pond = find(QStringLiteral("kw-pond"));
    ASSERT_TRUE(pond);
    // Makes sure the pond really is far from the window's corner; with a small offset the right
    // and the doubly shifted positions would overlap and the test would prove nothing.
    ASSERT_GT(pond->mapTo(&window, QPoint(0, 0)).x(), 100);
    const QImage img = window.grab().toImage();
    // The same 4 px margin as in the painter tests. It has to match the rectangle the board paints
    // into, or the computed bell position drifts away from the drawn one.
    const QRectF board(4, 4, pond->width() - 8, pond->height() - 8);
    const double s = PondPainter::cellSize(board);
    auto toWindow = [&](double x, double y) {
        return QPointF(pond->mapTo(&window, QPoint(0, 0))) +
               QPointF(board.center().x() - 6 * s + x * s, board.center().y() - 10 * s + y * s);
    };
    // Gold: warm and bright, never the pond's teal or its dark shore.
    auto goldAround = [&](QPointF at, double r) {
        int n = 0;
        for (int y = int(at.y() - r); y <= int(at.y() + r); ++y)
            for (int x = int(at.x() - r); x <= int(at.x() + r); ++x) {
                if (!img.rect().contains(x, y) || QLineF(at, QPointF(x, y)).length() > r) continue;
                const QColor px = img.pixelColor(x, y);
                if (px.red() > 150 && px.red() - px.blue() > 70 && px.red() >= px.green()) ++n;
            }
        return n;
    };
    const Engine& e = c().engine();
    const QPointF bell = toWindow(e.bellX, e.bellY - 0.12);
    // At least about 30 percent of the disc must be gold, which leaves room for shading and
    // outlines. With s = 30 the radius is 6.6, the area about 137 pixels, and the count must
    // exceed 41.
    EXPECT_GT(goldAround(bell, 0.22 * s), int(0.3 * 3.14 * 0.22 * s * 0.22 * s)) << bell.x() << "," << bell.y();
    // Nothing gold one board offset further right and down, where it was drawn before.
    const QPointF twice = bell + QPointF(pond->mapTo(&window, QPoint(0, 0)));
    EXPECT_EQ(goldAround(twice, 0.22 * s), 0);
    tovra::test::saveShot(&window, QStringLiteral("ringwave_bell_in_window"));
    // The page has two owners here, the unique_ptr and its parent window. It must go before the
    // window leaves scope, because the window's destructor deletes its children and the pointer
    // would then delete the page again.
    page.reset();
}

// The still screens cost nothing: under the title and under an end card
// that has come in, the frame clock rests and the pond is not repainted;
// play and an undo from the card start it again.
TEST_F(Screens, TheFrameClockRestsOnTheTitleAndASettledEndCard) {
    make();
    QWidget* pond = find(QStringLiteral("kw-pond"));
    ASSERT_TRUE(pond);
    int paints = 0;
    struct PaintCounter : QObject {
        int* n;
        explicit PaintCounter(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*n;
            // Returning false passes the event on, so the pond still paints as usual while being
            // counted.
            return false;
        }
    } counter(&paints);
    pond->installEventFilter(&counter);
    // Paints already queued are flushed before the count is cleared, so they are not charged to
    // the measured span. Events are then handled after every 16 ms step, because update() only
    // queues a paint and several requests would otherwise merge into one. A span of 500 ms gives
    // 32 steps, of which more than 10 must paint.
    auto repaintsOver = [&](int ms) {
        QApplication::processEvents();
        paints = 0;
        for (int t = 0; t < ms; t += 16) {
            clock.advance(16);
            QApplication::processEvents();
        }
        return paints;
    };
    EXPECT_FALSE(c().frameClockRunning());
    EXPECT_EQ(repaintsOver(1000), 0) << "the title is still";

    click(QStringLiteral("kw-start"));
    EXPECT_TRUE(c().frameClockRunning());
    EXPECT_GT(repaintsOver(500), 10) << "the pond runs in play";
    ASSERT_TRUE(c().tryStep(1, 0) || c().tryStep(-1, 0) || c().tryStep(0, 1) || c().tryStep(0, -1));
    run(600);
    endLevel(GameStatus::lost, LoseReason::stranded);
    ASSERT_TRUE(shown(QStringLiteral("kw-end")));
    // The card's entrance still needs frames, so the clock may rest only after it has come in.
    run(1000);
    EXPECT_FALSE(c().frameClockRunning());
    EXPECT_EQ(repaintsOver(1000), 0) << "the end card is still";

    // Undo by keyboard, with no frames run before the checks: the card's flag and the frame clock
    // must change within the key event itself.
    QTest::keyClick(page.get(), Qt::Key_Z);
    EXPECT_FALSE(c().showEnd());
    EXPECT_TRUE(c().frameClockRunning());
    EXPECT_GT(repaintsOver(500), 10);
    // The pond lives until TearDown, longer than the counter and the number it points to, which
    // are on this test's stack.
    pond->removeEventFilter(&counter);
}

// The level select opened from the title covers it: the title's words and
// buttons step back behind it and come again when it closes.
TEST_F(Screens, TheLevelSelectOverTheTitleIsNotSeeThrough) {
    progress(6, {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("1:3,2:2"));
    make();
    ASSERT_TRUE(shown(QStringLiteral("kw-title")));
    click(QStringLiteral("kw-title-select"));
    run(800);
    ASSERT_TRUE(shown(QStringLiteral("kw-select")));
    // Asks for real hiding: a title that was only faded to transparent but still visible to Qt
    // would fail, and its buttons could still be reached.
    EXPECT_FALSE(shown(QStringLiteral("kw-title")));
    EXPECT_FALSE(shown(QStringLiteral("kw-start")));
    shot(QStringLiteral("ringwave_select_over_title_phone"));
    click(QStringLiteral("kw-select-close"));
    run(800);
    // The title flag must survive the visit to the select, since closing it returns to the title
    // and not to a level.
    EXPECT_TRUE(c().showTitle());
    EXPECT_TRUE(shown(QStringLiteral("kw-title")));
}
