/*
 * Checks tab bars and a segmented control, along with the spring mathematics behind a moving
 * highlight. The spring is sampled directly at given times; the widgets are driven by a stepping
 * clock and by simulated clicks and keys. Taps on the strip and the segmented control only emit a
 * signal, and the test then sets the selection itself, as a caller would. Unread count and reduced
 * motion are state shared by the process, so the fixture resets both after each test.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "theme/motion.h"
#include "toolkit/motion_value.h"
#include "toolkit/notifier.h"
#include "toolkit/spring.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/tab_bar.h"

using tovra::test::SteppingAnimationDriver;

namespace {

class TabBarTest : public tovra::test::AppFixture {
protected:
    // The app state is a single instance, so an unread count left over would put a badge on the
    // bar of a later test. Both resets come before the base class takes its own part down.
    void TearDown() override {
        Motion::setReduced(false);
        AppState::instance().setUnread(0);
        AppFixture::TearDown();
    }
    SteppingAnimationDriver clock;
};

// Four tabs, the number the root bar's width arithmetic is based on too. The labels are UTF-8
// bytes and go through fromUtf8; the icon is the same for all, since no test tells them apart by
// it.
QList<TovraTabItem> four() {
    QList<TovraTabItem> items;
    for (const char* l : {"首页", "计划", "游戏", "社区"}) items.append({.label = QString::fromUtf8(l), .svg = QStringLiteral("<path d=\"M3 12h18\"/>")});
    return items;
}

}  // namespace

TEST(SpringTest, TheTabSpringOvershootsSlightlyAndSettles) {
    const SpringDescription s{.mass = 1, .stiffness = 289, .damping = 25.8};
    // Ratio = damping / (2 * sqrt(stiffness * mass)) = 25.8 / (2 * 17) = 0.7588. Being below 1, it
    // lets the spring pass its target.
    EXPECT_NEAR(s.dampingRatio(), 0.7588, 1e-3);
    const SpringSimulation sim(s, 0, 1);
    double peak = 0;
    for (int ms = 0; ms <= 1500; ++ms) peak = std::max(peak, sim.x(ms / 1000.0));
    // Theory agrees with the sampled peak: exp(-pi * 0.7588 / sqrt(1 - 0.7588^2)) is about 0.026.
    EXPECT_NEAR(peak - 1, 0.026, 0.002) << "about 2.6 % past the target";
    EXPECT_NEAR(sim.x(0), 0, 1e-12);
    EXPECT_NEAR(sim.dx(0), 0, 1e-9) << "starts at rest";
    const double settle = sim.settleTime();
    EXPECT_GT(settle, 0.3);
    EXPECT_LT(settle, 1.0);
    EXPECT_TRUE(sim.isDone(settle));
    // Together with the line above this pins the settle time to within 2 ms: done at it, not yet
    // done just before it.
    EXPECT_FALSE(sim.isDone(settle - 0.002));
    // Critically and over-damped springs reach their end without passing it.
    for (double damping : {34.0, 60.0}) {
        // Critical damping for this stiffness and mass is 2 * 17 = 34, so 34 is exactly critical
        // and 60 well over it. The tiny margin below allows for rounding only.
        const SpringSimulation slow({.mass = 1, .stiffness = 289, .damping = damping}, 0, 1);
        double top = 0;
        for (int ms = 0; ms <= 3000; ++ms) top = std::max(top, slow.x(ms / 1000.0));
        EXPECT_LE(top, 1.0 + 1e-9) << damping;
        EXPECT_NEAR(slow.x(3), 1.0, 1e-3) << damping;
    }
}

TEST_F(TabBarTest, StripHighlightSpringsThroughTheTabsAndSettles) {
    TovraTabStrip strip(four(), 0, 70);
    strip.show();
    // Four items of 70 px make 280. The highlight is inset 2 px at the sides and 5 px above and
    // below: 70 - 4 = 66 wide, 62 - 10 = 52 high.
    EXPECT_EQ(strip.size(), QSize(280, 62));
    EXPECT_EQ(strip.highlightRect(0), QRectF(2, 5, 66, 52));
    strip.setCurrentIndex(3);
    EXPECT_TRUE(strip.isSettling());
    double peak = 0;
    bool passedOne = false, passedTwo = false;
    // At most 120 steps of 16 ms, about 1.9 s, so a highlight that never settled would fail the
    // checks below instead of hanging the test.
    for (int i = 0; i < 120 && strip.isSettling(); ++i) {
        clock.advance(16);
        const double p = strip.position();
        peak = std::max(peak, p);
        // position() is in tabs, with fractions in between. The window is 0.7 of a tab wide so
        // that a 16 ms step does not jump over it.
        passedOne = passedOne || (p > 0.9 && p < 1.6);
        passedTwo = passedTwo || (p > 1.9 && p < 2.6);
    }
    EXPECT_TRUE(passedOne && passedTwo) << "the highlight travels over the tabs between";
    EXPECT_GT(peak, 3.03) << "a small overshoot";
    // An overshoot of 2.6 % on a move of three tabs is about 0.08, so the peak should be near
    // 3.08, between the two bounds.
    EXPECT_LT(peak, 3.12);
    EXPECT_FALSE(strip.isSettling());
    EXPECT_DOUBLE_EQ(strip.position(), 3.0) << "settles exactly on the tab";
    // Reduced motion: it jumps.
    Motion::setReduced(true);
    strip.setCurrentIndex(1);
    EXPECT_FALSE(strip.isSettling());
    EXPECT_DOUBLE_EQ(strip.position(), 1.0);
}

TEST_F(TabBarTest, StripSignalsTapsAndLeavesTheSelectionToTheCaller) {
    TovraTabStrip strip(four(), 0, 70);
    strip.show();
    QSignalSpy spy(&strip, &TovraTabStrip::changed);
    QTest::mouseClick(strip.item(2), Qt::LeftButton, {}, strip.item(2)->rect().center());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 2);
    // The click reported tab 2, but the strip stays on 0 until its owner calls setCurrentIndex().
    EXPECT_EQ(strip.currentIndex(), 0);
    // Keyboard: Enter on a focused tab.
    strip.item(1)->setFocus();
    QTest::keyClick(strip.item(1), Qt::Key_Return);
    EXPECT_EQ(spy.last()[0].toInt(), 1);
    // Screen readers hear which tab is selected.
    QAccessibleInterface* a0 = QAccessible::queryAccessibleInterface(strip.item(0));
    QAccessibleInterface* a1 = QAccessible::queryAccessibleInterface(strip.item(1));
    ASSERT_TRUE(a0 && a1);
    // Tab 0 is still the selected one here, after a click on 2 and Enter on 1, because nobody has
    // acted on the signals.
    EXPECT_TRUE(a0->state().selected);
    EXPECT_FALSE(a1->state().selected);
    EXPECT_EQ(a0->text(QAccessible::Name), QStringLiteral("首页"));
}

TEST_F(TabBarTest, RootBarSizesFollowTheWidth) {
    // Item width is (w - assistant - 10 - 10) / 4, held between 52 and 70. For 360: w = 344, and
    // (344 - 62 - 20) / 4 = 65.5. The assistant shrinks from 62 to 54 once w is below 340, which
    // is why 339 gives wider items than 340. For 200 the sum gives 27.5, raised to 52; for 1200 it
    // is cut to 70.
    struct Case { double window; int assistant; double item; } cases[] = {
        {360, 62, 65.5}, {320, 54, 57.5}, {340 + 16, 62, 64.5}, {339 + 16, 54, 66.25}, {1200, 62, 70}, {200, 54, 52},
    };
    for (const Case& c : cases) {
        const double w = c.window - 16;  // 8 px margins on each side
        EXPECT_EQ(TovraTabBar::assistantSizeFor(w), c.assistant) << c.window;
        EXPECT_DOUBLE_EQ(TovraTabBar::itemWidthFor(w), c.item) << c.window;
    }
    // The bar spans a 360 px window: its row 8 px in from each side.
    TovraTabBar bar;
    // Across 360 px: 8 margin, 272 dock, 10 gap, 62 button, 8 margin. That puts the button at 8 +
    // 272 + 10 = 290.
    bar.resize(360, TovraTabBar::kWidgetHeight);
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(bar.assistantButton()->width(), 62);
    EXPECT_EQ(bar.dock()->width(), 272);
    EXPECT_EQ(bar.dock()->x(), 8);
    EXPECT_EQ(bar.assistantButton()->x(), 290);
    // QRect::bottom() is the last row inside the rectangle, one less than y + height, hence the
    // extra 1.
    EXPECT_EQ(bar.dock()->geometry().bottom(), bar.height() - 1 - 8) << "8 px above the bottom";
    EXPECT_EQ(bar.assistantButton()->accessibleName(), QStringLiteral("ZUZU 智能助手"));
    QSignalSpy ask(&bar, &TovraTabBar::assistantRequested);
    QTest::mouseClick(bar.assistantButton(), Qt::LeftButton, {}, QPoint(31, 31));
    EXPECT_EQ(ask.size(), 1);
}

TEST_F(TabBarTest, UnreadBadgeTexts) {
    // The diameter follows the length of the text, 9 + 6 per character: 15, 21 and 27. Counts
    // above 99 all read "99+", so the badge grows no further.
    struct Case { int n; const char* text; int diameter; } cases[] = {
        {7, "7", 15}, {9, "9", 15}, {10, "10", 21}, {42, "42", 21}, {99, "99", 21}, {100, "99+", 27}, {120, "99+", 27},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TovraTabBar::badgeText(c.n), QString::fromLatin1(c.text)) << c.n;
        EXPECT_EQ(TovraTabBar::badgeDiameter(c.n), c.diameter) << c.n;
    }
    // The root bar's community tab follows the app state's unread count.
    TovraTabBar bar;
    bar.resize(360, TovraTabBar::kWidgetHeight);
    bar.show();
    // A picture of the tab without a badge, kept as the reference for both comparisons below.
    const QImage none = bar.strip()->item(3)->grab().toImage();
    AppState::instance().setUnread(120);
    clock.advance(200);
    const QImage badged = bar.strip()->item(3)->grab().toImage();
    EXPECT_NE(none, badged) << "a badge appears";
    AppState::instance().setUnread(0);
    clock.advance(200);
    // The comparison is pixel for pixel, so even a faint remainder of the badge would fail it.
    EXPECT_EQ(bar.strip()->item(3)->grab().toImage(), none) << "0 shows no badge";
}

TEST_F(TabBarTest, SegmentedControlSplitsItsTrackAndSlides) {
    TovraSegmentedControl seg({{.label = QStringLiteral("浅色")}, {.label = QStringLiteral("深色")}}, 0);
    seg.resize(150, 44);
    seg.show();
    QApplication::processEvents();
    // Of the 150 px, 6 go to the track's edges and the other 144 are shared by two segments.
    EXPECT_DOUBLE_EQ(seg.segmentWidth(), 72);
    EXPECT_DOUBLE_EQ(seg.indicatorLeft(), 0);
    QSignalSpy spy(&seg, &TovraSegmentedControl::changed);
    QTest::mouseClick(seg.segmentButton(1), Qt::LeftButton, {}, QPoint(30, 19));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_DOUBLE_EQ(seg.indicatorLeft(), 0) << "the caller decides";
    seg.setSelectedIndex(1);
    // Half of a 220 ms slide. The position is only bounded here, so the test does not depend on
    // the curve.
    clock.advance(110);
    EXPECT_GT(seg.indicatorLeft(), 0);
    EXPECT_LT(seg.indicatorLeft(), 72);
    clock.advance(110);
    EXPECT_DOUBLE_EQ(seg.indicatorLeft(), 72);
}

TEST_F(TabBarTest, GlassTabBarHidesAndIgnoresTaps) {
    // The notifier and the counter are declared before the bar and so are destroyed after it; the
    // bar holds a pointer to one and a builder that refers to the other.
    Notifier tabsChanged;
    int dots = 0;
    GlassTabBar bar({{.label = QStringLiteral("清单"), .svg = QStringLiteral("<path d=\"M4 6h16\"/>")},
                     {.label = QStringLiteral("日程")}},
                    0, true);
    bar.resize(400, 62);
    bar.show();
    EXPECT_EQ(bar.strip()->itemWidth(), 70);
    EXPECT_EQ(bar.strip()->count(), 2);
    // A builder and its listenable rebuild the tabs.
    bar.setTabsBuilder(
        [&dots] {
            // dots is captured by reference, so a changed count is seen the next time the builder
            // runs. Changing it alone rebuilds nothing: the notify() below does that.
            return QList<GlassTab>{{.label = QStringLiteral("清单"), .dot = dots > 0},
                                   {.label = QStringLiteral("日程")},
                                   {.label = QStringLiteral("统计"), .glyph = QStringLiteral("∑")}};
        },
        &tabsChanged);
    // Three tabs already, before any notification: setting the builder runs it at once.
    EXPECT_EQ(bar.strip()->count(), 3);
    const int before = bar.rebuildCount();
    ++dots;
    tabsChanged.notify();
    EXPECT_EQ(bar.rebuildCount(), before + 1);

    // Watches from before the bar is hidden, so the single signal expected at the end also shows
    // that hiding and showing emit none.
    QSignalSpy spy(&bar, &GlassTabBar::changed);
    bar.setShown(false);
    // Taps are let through from the moment of hiding, not from the end of the 180 ms fade.
    EXPECT_TRUE(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(90);
    EXPECT_GT(bar.slideOffset(), 0);
    EXPECT_NEAR(bar.fadeOpacity(), 0.5, 0.02) << "the fade is linear";
    clock.advance(90);
    // Hidden, the bar has moved by one and a half times its height, 93 px.
    EXPECT_DOUBLE_EQ(bar.slideOffset(), 1.5 * 62);
    EXPECT_DOUBLE_EQ(bar.fadeOpacity(), 0);
    bar.setShown(true);
    EXPECT_FALSE(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(180);
    EXPECT_DOUBLE_EQ(bar.slideOffset(), 0);
    QTest::mouseClick(bar.strip()->item(1), Qt::LeftButton, {}, QPoint(35, 31));
    EXPECT_EQ(spy.size(), 1);
}
