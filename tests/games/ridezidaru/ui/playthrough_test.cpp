// Every level chosen from the level select and won on the page, with the
// keys, the pond drags and the knock button, under the stepping clock.
//
// The routes come from tools/ringwave_routes, which searched them with the
// engine tick by tick: the first action once 150 ticks have run and the pond
// is settled, each later one as soon as it is settled again (or after the
// few ticks an "@n" gives), a knock held for exactly its ticks. Frames of
// 16 ms run at most one engine tick each, so waiting here frame by frame
// sees the same ticks and replays the searched play exactly.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "games/game_sfx.h"
#include "games/ridezidaru/levels.h"
#include "games/ridezidaru/ridezidaru_controller.h"
#include "games/ridezidaru/sfx.h"
#include "games/ridezidaru/ui/ridezidaru_page.h"
#include "services/audio.h"
#include "services/prefs.h"
#include "services/recording_audio.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/wait_task.h"

using namespace ridezidaru;
using tovra::test::waitTask;

namespace {

struct Route {
    int level;
    const char* actions;
};

// "E", "NW", ... walk one cell; "K30" holds the heavy knock for 30 ticks;
// "@12" after an action waits 12 ticks instead of for a settled pond.
constexpr Route kRoutes[] = {
        {1, "K48 K30"},
        {2, "SW NW NW K48 NW"},
        {3, "NE NE NE K48 K48 K48"},
        {4, "NE K48 K48 K48"},
        {5, "NE K48 K48 K30"},
        {6, "NE E K48 K48 K48 K30"},
        {7, "NE NE NE K48 K48"},
        {8, "NW K14 K48 NW NW K48"},
        {9, "SE SW K48 K14"},
        {10, "SE SE SE SE NE NE NE N K48 K14"},
        {11, "SE SE SE NE NE NE K48 NW"},
        {12, "NW NE K48 NW NW NE N NE K48 K14"},
        {13, "NE NE NE K48 K14"},
        {14, "NW NW K48 K48 K48"},
        {15, "SE K48 E"},
        {16, "NE N K48 NW N N N K48 K14"},
        {17, "NW NW N K48 K30"},
        {18, "SE K48 K48 K14"},
        {19, "SE E SE NE NE K48 SW K48"},
        {20, "NE NE NE K48 K48 K14"},
        {21, "K48 K48 K48 K48 K30"},
        {22, "K48 NE K48 K30 NW NW NW NW NW NW K48 K14"},
        {23, "NW K48 K48 K30"},
        {24, "K48 K48"},
        {25, "SW W W K48 NW NW K48"},
        {26, "E K48 K48"},
        {27, "E E NE NE K48"},
        {28, "SW NW K48 K30"},
        {29, "K30 K48 K48 K48 K30"},
        {30, "NE K48 K48 K48"},
        {31, "SW K48 K48 W K48 K30"},
        {32, "NE NE E K48 K30"},
        {33, "NE NE K48 K48"},
        {34, "NE NE NE NE K48 K14"},
        {35, "E NE NE E K48 NW K48 K14"},
        {36, "SE@40 NE@12 NE@12 K48 NW"},
        {37, "K48 NW K30"},
        {38, "NE NE NE K48 N K48 NE K48 K14"},
        {39, "NE K48 K48 K48"},
        {40, "NE K48 K48 K48"},
        {41, "NE K48 NW K48 K48 NW NW K30"},
        {42, "SW W NW K48 K48 K48"},
        {43, "NW@12 K30@12 K48@40 K30 K48 K30"},
        {44, "NW K48 K48 K48 NE NE NE K48 NE NE NE NE K30"},
        {45, "K48 K48 K48 K30"},
        {46, "W NW K48 K30"},
        {47, "NW K48 K48 K14"},
        {48, "K48 NE K48 K48 K48"},
        {49, "NE NE K48 K48"},
        {50, "NW NW NW K48 NW K48 NW"},
        {51, "NW NW N NW K48 K48 K48 NW"},
        {52, "NW K48 K48 K48 K48 K48"},
        {53, "NE K48 NE K48 NE K48 K30"},
        {54, "K48 K48 K14"},
        {55, "SW SW SW K48 K30 K48 K48"},
        {56, "K48 K48 K48 K48"},
        {57, "E NE K48 NE E K48 K48"},
        {58, "SW SW NW K48"},
        {59, "NW K30 K48 K48"},
        {60, "K30 K48 K48 K30"},
        {61, "NW N K48 N NE NE K48"},
        {62, "K48 NW NW K48 N K48 K48 K48"},
        {63, "K48 K48 K30"},
        {64, "NE K48 K48"},
        {65, "SW SW W NW NW K30 NW K48 NW"},
        {66, "NE NE NW K30 K48 K48"},
        {67, "K48 NW K48 K48"},
        {68, "K48 K48 K48 K30"},
        {69, "K48 K48"},
        {70, "SE SE SE E NE NE K48 NE K48 K48"},
        {71, "K48 K48 K48 K48"},
        {72, "NE NW K48 K48 K48 SE NE N NE NE NE K48 NE NE K48 K48"},
        {73, "E E E E SE S S S SW W"},
        {74, "E E E E E SE S S S SW W"},
        {75, "E E E E E E SE S S SE SW W"},
        {76, "E E E E E SE S S S SE SW W"},
        {77, "E E E E SE S S S S SE SW W"},
        {78, "N N NE E E E SE SE SE SE SW W"},
};
static_assert(std::size(kRoutes) == kLevelCount);

constexpr int kFirstActionTick = 150;
constexpr int kSettleLimit = 900;

class PlayThrough : public tovra::test::AppFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Sfx::resetForTests();
        auto layer = std::make_unique<RecordingAudioLayer>();
        audio = layer.get();
        AudioLayer::setInstance(std::move(layer));
        Sfx::setPlaysInTestsForTests(true);
    }
    void TearDown() override {
        page.reset();
        Sfx::resetForTests();
        GameSfx::resetForTests();
        AudioLayer::setInstance(nullptr);
        AppFixture::TearDown();
    }
    const Engine& engine() { return page->controller().engine(); }
    RidezidaruController& c() { return page->controller(); }
    QWidget* find(const QString& key) { return page->findChild<QWidget*>(key); }
    bool shown(const QString& key) {
        QWidget* w = find(key);
        return w && w->isVisible();
    }
    void press(const QString& key) {
        QWidget* w = find(key);
        ASSERT_TRUE(w && w->isVisible()) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    int plays(const char* name) {
        const auto p = audio->find(QStringLiteral("asset:ridezidaru/audio/") + QLatin1String(name) + QStringLiteral(".wav"));
        return p ? int(p->calls().count(QStringLiteral("resume"))) : 0;
    }

    // One 16 ms frame; false when it ran no engine tick.
    bool frame() {
        const qint64 before = engine().tickCount();
        clock.advance(16);
        const qint64 ran = engine().tickCount() - before;
        EXPECT_LE(ran, 1);
        return ran > 0;
    }
    bool settled(int quiet) {
        const Engine& e = engine();
        if (e.moving || e.charging || !e.waves.empty() || !e.pendingWaves.empty()) return false;
        if (quiet >= 60) return true;
        for (const Petal& p : e.petals)
            if (!p.settled && !p.stranded && std::hypot(p.vx, p.vy) > 0.03) return false;
        return true;
    }
    // The waits between inputs run their frames with the page's painting
    // held (a run paints the page once per input, not once per frame: the
    // frames cost most of the test's time and the pictures are looked at in
    // the shot tests); everything else about the page is live.
    struct HeldPainting {
        explicit HeldPainting(QWidget* w) : w(w) { w->setUpdatesEnabled(false); }
        ~HeldPainting() { w->setUpdatesEnabled(true); }
        QWidget* w;
    };
    // Frames until `minTicks` more ticks have run and the pond is settled.
    void settle(int minTicks) {
        const HeldPainting held(page.get());
        int quiet = 0;
        for (int k = 0; k < minTicks + kSettleLimit && engine().status == GameStatus::playing;) {
            if (!frame()) continue;
            const Engine& e = engine();
            quiet = (e.moving || !e.waves.empty() || !e.pendingWaves.empty()) ? 0 : quiet + 1;
            if (++k >= minTicks && settled(quiet)) break;
        }
    }
    void ticks(int n) {
        const HeldPainting held(page.get());
        for (int k = 0; k < n && engine().status == GameStatus::playing;)
            if (frame()) ++k;
    }

    // A walk: a straight one as a 60 px drag on the pond, a diagonal one with
    // its key (Q, E, C or V).
    void walk(int dx, int dy) {
        if (dx != 0 && dy != 0) {
            const int key = dy < 0 ? (dx < 0 ? Qt::Key_Q : Qt::Key_E) : (dx < 0 ? Qt::Key_C : Qt::Key_V);
            QTest::keyClick(page.get(), Qt::Key(key));
            return;
        }
        // The drag goes to whatever lies over the pond at that point, as a
        // real press would.
        QWidget* pond = find(QStringLiteral("kw-pond"));
        ASSERT_TRUE(pond);
        const QPoint at = pond->mapTo(pond->window(), pond->rect().center() + QPoint(0, pond->height() / 5));
        QWidget* target = pond->window()->childAt(at);
        ASSERT_TRUE(target);
        const QPoint from = target->mapFrom(pond->window(), at);
        const QPoint to = from + QPoint(60 * dx, 60 * dy);
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), target->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
    }
    // A heavy knock held for `hold` ticks: the knock button with the mouse on
    // odd levels, Space on even ones.
    void knock(int hold, bool withMouse) {
        QWidget* button = find(QStringLiteral("kw-knock"));
        ASSERT_TRUE(button && button->isVisible());
        if (withMouse) QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        else QTest::keyPress(page.get(), Qt::Key_Space);
        ASSERT_TRUE(engine().charging);
        ticks(hold);
        if (withMouse) QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        else QTest::keyRelease(page.get(), Qt::Key_Space);
    }

    void chooseFromLevelSelect(int index) {
        if (shown(QStringLiteral("kw-end"))) press(QStringLiteral("kw-end-select"));
        else press(QStringLiteral("kw-title-select"));
        clock.advance(16);
        ASSERT_TRUE(shown(QStringLiteral("kw-select")));
        const QString chapter = levelAt(index).chapter;
        if (!c().isChapterExpanded(chapter)) {
            press(QStringLiteral("kw-chapter-") + chapter);
            clock.advance(16);
        }
        press(QStringLiteral("kw-level-%1").arg(index + 1));
        ASSERT_EQ(c().levelIndex(), index);
        ASSERT_EQ(engine().tickCount(), 0);
        ASSERT_FALSE(c().showSelect());
    }

    void play(const Route& route) {
        const int index = route.level - 1;
        chooseFromLevelSelect(index);
        if (HasFatalFailure()) return;
        clock.advance(16);
        EXPECT_TRUE(shown(QStringLiteral("kw-intro")));
        EXPECT_EQ(find(QStringLiteral("kw-intro"))->accessibleName(),
                  levelAt(index).chapter + QLatin1Char(' ') + levelAt(index).name + QLatin1Char(' ') + levelAt(index).intro);
        settle(kFirstActionTick);
        // The level's hint (the tutorial on the first) is up once the banner goes.
        EXPECT_FALSE(shown(QStringLiteral("kw-intro")));
        ASSERT_TRUE(shown(QStringLiteral("kw-hint")));
        if (index > 0) EXPECT_EQ(find(QStringLiteral("kw-hint"))->accessibleName(), levelAt(index).hint);
        const int wins = plays("win");
        const QStringList actions = QString::fromLatin1(route.actions).split(u' ');
        for (int i = 0; i < actions.size(); ++i) {
            SCOPED_TRACE("action " + std::to_string(i) + " " + actions[i].toStdString());
            ASSERT_EQ(engine().status, GameStatus::playing);
            const QStringList parts = actions[i].split(u'@');
            const QString a = parts[0];
            const qint64 charges = engine().charges;
            if (a.startsWith(u'K')) {
                knock(a.mid(1).toInt(), route.level % 2 == 1);
                ASSERT_EQ(engine().charges, charges - 3);
            } else {
                walk(a.contains(u'E') ? 1 : a.contains(u'W') ? -1 : 0, a.contains(u'S') ? 1 : a.contains(u'N') ? -1 : 0);
                ASSERT_EQ(engine().charges, charges - 1);
            }
            if (HasFatalFailure()) return;
            if (parts.size() > 1) ticks(parts[1].toInt());
            else settle(0);
        }
        {
            const HeldPainting held(page.get());
            for (int k = 0; k < 900 && !c().showEnd(); ++k) clock.advance(16);
        }
        clock.advance(16);
        ASSERT_EQ(engine().status, GameStatus::won);
        ASSERT_TRUE(shown(QStringLiteral("kw-end")));
        EXPECT_EQ(static_cast<QLabel*>(find(QStringLiteral("kw-end-overline")))->text(),
                  QStringLiteral("第 %1 关 · 完成").arg(route.level));
        EXPECT_TRUE(shown(QStringLiteral("kw-end-stars")));
        EXPECT_EQ(plays("win"), wins + 1);
        EXPECT_TRUE(c().progress().isCompleted(index));
    }

    tovra::test::SteppingAnimationDriver clock;
    RecordingAudioLayer* audio = nullptr;
    std::unique_ptr<RidezidaruPage> page;
};

}  // namespace

// Six levels a run (the runs go side by side): each chosen from the level
// select (its chapter unfolded when folded) and played to the win end card.
constexpr int kLevelsPerRun = 6;

TEST_P(PlayThrough, EveryLevelIsChosenAndWonOnScreen) {
    waitTask(Prefs::setInt(ProgressStore::kUnlockedKey, kLevelCount));
    page = std::make_unique<RidezidaruPage>(new RidezidaruController(GameResults{}));
    page->resize(360, 640);
    page->show();
    clock.advanceInFrames(700, 16);
    ASSERT_TRUE(shown(QStringLiteral("kw-title")));
    for (int index = GetParam() * kLevelsPerRun; index < std::min(kLevelCount, (GetParam() + 1) * kLevelsPerRun); ++index) {
        SCOPED_TRACE("level " + std::to_string(index + 1));
        play(kRoutes[index]);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PlayThrough, ::testing::Range(0, (kLevelCount + kLevelsPerRun - 1) / kLevelsPerRun));
