/*
 * Drives the tab shell as a user would, by switching tabs, resizing the window, going back and
 * waiting, and checks which page shows and which navigation surrounds it. The side bars and rails,
 * the badges and the page metrics are also checked on their own. Animations move only when a test
 * steps the clock, while the pre-build, update and card prompt timers run in real time and are
 * waited for. Reduced motion, the theme, the hooks and the app state are shared by the whole
 * process, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QTimer>

#include "app/routes.h"
#include "app/shell_hooks.h"
#include "fortune/sign_faces.h"
#include "shell/plan_page.h"
#include "shell/root_shell.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/module_rail.h"
#include "widgets/tab_bar.h"
#include "shell/tablet_shell.h"

using tovra::test::SteppingAnimationDriver;
using tovra::test::waitTask;

namespace {

// Adds a stepped animation clock and a shell that the fixture owns to the common app fixture.
class RootShellTest : public tovra::test::AppFixture {
protected:
    // The shell is still alive here, because owned goes only with the fixture itself; the shared
    // state is reset under it and the base fixture is torn down last.
    void TearDown() override {
        Motion::setReduced(false);
        ShellHooks::reset();
        AppState::instance().setUnread(0);
        AppState::instance().setPopupActive(false);
        TovraContext::applyAppTheme(false);
        AppFixture::TearDown();
    }
    // Builds, shows and lays out a shell. The default size gives the sidebar layout. A second call
    // destroys the shell of the first, so pointers from the earlier call must not be used
    // afterwards.
    RootShell* shown(int tab = 0, QSize size = QSize(1440, 900)) {
        auto* shell = new RootShell(tab);
        shell->resize(size);
        shell->show();
        QApplication::processEvents();
        owned.reset(shell);
        return shell;
    }
    std::unique_ptr<RootShell> owned;
    SteppingAnimationDriver clock;
};

// True if no built tab other than the given one is visible and the given one is not hidden. A tab
// not built yet has no layer and is skipped.
bool shownOnly(RootShell* s, int tab) {
    for (int i = 0; i < 5; ++i)
        if (s->layer(i) && s->layer(i)->isVisible() != (i == tab)) return false;
    return true;
}

}  // namespace

// Follows a switch from Home to tab 1, back, and to tab 1 again. Direction is 1 towards a higher
// index and -1 towards a lower one.
TEST_F(RootShellTest, SwitchSlidesAndKeepsEveryVisitedPage) {
    RootShell* s = shown();
    QWidget* plan = nullptr;
    s->switchTo(1);
    EXPECT_EQ(s->currentIndex(), 1);
    ASSERT_TRUE(s->previousIndex().has_value());
    EXPECT_EQ(*s->previousIndex(), 0);
    EXPECT_EQ(s->direction(), 1);
    EXPECT_TRUE(s->slidesVertically()) << "a landscape window slides vertically";
    // At 110 ms the slide is still running but its eased position is past the middle. Another 200
    // ms take it beyond its end.
    clock.advanceInFrames(110);
    EXPECT_TRUE(s->isSwitching());
    EXPECT_GT(RootShell::settle(s->switchProgress()), 0.5) << "the curve is fast at first";
    clock.advanceInFrames(200);
    EXPECT_FALSE(s->isSwitching());
    EXPECT_TRUE(shownOnly(s, 1));
    plan = s->page(1);
    ASSERT_NE(s->page(1)->findChild<PlanPage*>(), nullptr);
    // The marker lives on the widget itself, so a page that had been rebuilt, even at the same
    // address, would come back without it.
    plan->setProperty("marker", 7);

    // Round trip: the same page comes back, its state intact.
    s->switchTo(0);
    EXPECT_EQ(s->direction(), -1);
    clock.advanceInFrames(300);
    s->switchTo(1);
    clock.advanceInFrames(300);
    EXPECT_EQ(s->page(1), plan);
    EXPECT_EQ(plan->property("marker").toInt(), 7);
    EXPECT_TRUE(shownOnly(s, 1));

    // The current index and indices out of range change nothing.
    for (int bad : {1, 5, -1}) {
        // Tab 1 is already current, and 5 and -1 lie outside the five tabs 0 to 4. In each case
        // neither the index nor a slide may start to move.
        s->switchTo(bad);
        EXPECT_EQ(s->currentIndex(), 1) << bad;
        EXPECT_FALSE(s->isSwitching()) << bad;
    }
}

// A switch that starts during another must not leave three pages on screen. The running slide is
// finished at once, and the new one starts from the tab that slide was going to.
TEST_F(RootShellTest, SecondSwitchCompletesTheFirstAndReducedMotionIsInstant) {
    RootShell* s = shown();
    s->switchTo(1);
    // At 50 ms the first slide is still on its way, so the next switch really interrupts it.
    clock.advanceInFrames(50);
    s->switchTo(2);
    EXPECT_EQ(*s->previousIndex(), 1) << "the first slide jumped to its end";
    EXPECT_LT(s->switchProgress(), 0.2) << "the second runs from the start";
    clock.advanceInFrames(300);
    EXPECT_TRUE(shownOnly(s, 2));
    EXPECT_TRUE(s->isVisited(1)) << "the first target stays built, offstage";

    Motion::setReduced(true);
    s->switchTo(3);
    // With reduced motion there is no slide and so no page to slide from; the new tab is the only
    // one visible as soon as switchTo() returns.
    EXPECT_FALSE(s->previousIndex().has_value());
    EXPECT_TRUE(shownOnly(s, 3));
}

// The other tabs are built one at a time after the start, 800 ms apart, and the update check waits
// until after the last of them, at 3000 ms.
TEST_F(RootShellTest, PrebuildsThreeTabsAndChecksForUpdatesLater) {
    RootShell* s = shown();
    const QList<QTimer*> timers = s->prebuildTimers();
    ASSERT_EQ(timers.size(), 3);
    const int want[] = {1200, 2000, 2800};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(timers[i]->interval(), want[i]);
        EXPECT_TRUE(timers[i]->isSingleShot());
        EXPECT_TRUE(timers[i]->isActive());
    }
    EXPECT_EQ(s->updateTimer()->interval(), 3000);
    EXPECT_TRUE(s->updateTimer()->isActive());
    // Only the opening tab is built at first. This is checked before the event loop runs long
    // enough for the first timer.
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(s->isVisited(i)) << i;
    // These timers run in real time, so the wait allows 6 seconds for the last one, due at 2.8.
    // Tab 3 comes last, which is why tabs 1 and 2 can be checked without waiting.
    EXPECT_TRUE(tovra::test::waitUntil([&] { return s->isVisited(3); }, 6000));
    EXPECT_TRUE(s->isVisited(1));
    EXPECT_TRUE(s->isVisited(2));
    EXPECT_FALSE(s->isVisited(4)) << "Resources waits for its first visit";
    EXPECT_TRUE(shownOnly(s, 0)) << "pre-built pages stay offstage";
}

TEST_F(RootShellTest, TheWarmUpDecodesPicturesThatShipUnderTheNamesTheirViewsRead) {
    const auto images = RootShell::warmedImages();
    // The list holds one other picture first and then the sign cats in order, which is why cat i
    // is found at i + 1 below.
    ASSERT_EQ(images.size(), 1 + kSignCatCount);
    for (const auto& [name, width] : images) {
        // canRead() opens the picture under the exact name the warm-up uses, so a renamed or
        // absent file fails here by name.
        QImageReader reader(name);
        EXPECT_TRUE(reader.canRead()) << name.toStdString();
        EXPECT_GT(width, 0);
    }
    // The sign's sticker looks its picture up under the same name.
    for (int i = 0; i < kSignCatCount; ++i) EXPECT_EQ(images[i + 1], std::pair(signCatAsset(i), kSignCatWidth));
}

// Inside the shell, back has two stages: from another tab it goes to Home, and only from Home does
// it leave the shell.
TEST_F(RootShellTest, BackGoesHomeFirst) {
    Navigator nav;
    nav.resize(1200, 720);
    // pushNamed() below needs this factory to turn /plan into a shell route, the same way the app
    // does.
    nav.setRouteFactory([](const QString& n, const QVariant& a) { return TovraRoutes::onGenerateRoute(n, a); });
    Route::Options base;
    base.transition = Route::Transition::None;
    nav.push(new Route(base, [](Route&) { return new QLabel(QStringLiteral("gate")); }));
    nav.show();
    // Makes the push and the tab change take effect at once, so the checks need no steps of the
    // clock.
    Motion::setReduced(true);
    nav.pushNamed(QStringLiteral("/plan"));
    QApplication::processEvents();
    auto* shell = qobject_cast<RootShell*>(nav.top()->widget());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->currentIndex(), 1);
    // False means the route was not popped: the shell used the back press itself to change tabs.
    EXPECT_FALSE(nav.maybePop());
    EXPECT_EQ(shell->currentIndex(), 0) << "back on Plan goes to Home";
    EXPECT_TRUE(nav.maybePop()) << "back on Home leaves the shell";
    // Only the gate pushed first is left, so the second back removed the shell and nothing else.
    EXPECT_EQ(nav.routes().size(), 1);
}

TEST_F(RootShellTest, UnknownTabOpensHomeAndResOpensResources) {
    EXPECT_EQ(RootShell(TovraRoutes::tabIndexOf(QStringLiteral("/res"))).currentIndex(), 4);
    // A name that is no tab falls back to index 0 instead of failing.
    EXPECT_EQ(RootShell(TovraRoutes::tabIndexOf(QStringLiteral("/nowhere"))).currentIndex(), 0);
}

// The page area gets what the navigation leaves. The sidebar takes 208, so 1440 leaves 1232; the
// duo rail takes 84, so 800 leaves 716; the phone layout puts its bar elsewhere and keeps the full
// width.
TEST_F(RootShellTest, LayoutFollowsTheSize) {
    struct Case {
        QSize size;
        RootShell::Layout layout;
        double width;
        bool sideNav, duo, sidebar;
    } cases[] = {
        {{1200, 720}, RootShell::Layout::sidebar, 1200 - 208, true, false, true},
        {{1440, 900}, RootShell::Layout::sidebar, 1440 - 208, true, false, true},
        {{800, 600}, RootShell::Layout::duo, 800 - 84, true, true, false},
        {{780, 560}, RootShell::Layout::phone, 780, false, false, false},
        {{390, 844}, RootShell::Layout::phone, 390, false, false, false},
    };
    RootShell* s = shown();
    for (const Case& c : cases) {
        s->resize(c.size);
        QApplication::processEvents();
        EXPECT_EQ(s->layoutKind(), c.layout) << c.size.width();
        const TovraLayout& l = TovraLayoutScope::maybeOf(s->pageArea())->layout();
        EXPECT_EQ(l.width, c.width) << c.size.width();
        EXPECT_EQ(l.hasSideNav, c.sideNav);
        EXPECT_EQ(l.isDuo, c.duo);
        EXPECT_EQ(l.hasSidebar, c.sidebar);
        EXPECT_EQ(s->pageArea()->width(), int(c.width));
        // The pointer is tested first because a navigation may be null when its layout is not in
        // use. Whatever exists must be visible in its own layout only.
        EXPECT_EQ(s->tabBar() && s->tabBar()->isVisible(), c.layout == RootShell::Layout::phone);
        EXPECT_EQ(s->sidebar() && s->sidebar()->isVisible(), c.layout == RootShell::Layout::sidebar);
        EXPECT_EQ(s->rail() && s->rail()->isVisible(), c.layout == RootShell::Layout::duo);
    }
    // Every navigation switches the tabs.
    s->resize(390, 844);
    QApplication::processEvents();
    Motion::setReduced(true);
    // Emitting the signal stands for a press. It checks the wiring from the item to the shell and
    // leaves out the item's own mouse handling.
    emit s->tabBar()->strip()->item(2)->activated();
    EXPECT_EQ(s->currentIndex(), 2);
    s->resize(800, 600);
    QApplication::processEvents();
    // The tab chosen on the phone bar must carry over to the rail, since the size changes the
    // navigation but not the current tab.
    EXPECT_TRUE(s->rail()->item(2)->isSelected());
    emit s->rail()->item(3)->activated();
    EXPECT_EQ(s->currentIndex(), 3);
    s->resize(1440, 900);
    QApplication::processEvents();
    emit s->sidebar()->item(4)->activated();
    EXPECT_EQ(s->currentIndex(), 4);
    emit s->sidebar()->brand()->activated();
    EXPECT_EQ(s->currentIndex(), 0);
}

// Rows are 56 high, so the highlight for tab 2 rests at 112, for tab 3 at 168 and for tab 1 at 56.
// Resources, tab 4, is outside that list, so there the highlight fades out.
TEST_F(RootShellTest, SidebarHighlightSlidesByStepsAndHidesOnResources) {
    TovraTabletSidebar bar(0);
    bar.resize(208, 800);
    bar.show();
    clock.advanceInFrames(250);
    EXPECT_EQ(bar.nav()->highlightTop(), 0);
    EXPECT_EQ(bar.nav()->highlightOpacity(), 1);
    for (int i : {2, 3, 1}) {
        bar.setCurrentIndex(i);
        clock.advanceInFrames(100);
        // Half of the 200 ms has passed, so the highlight must not be at its target yet; the next
        // 150 ms take it past the end.
        EXPECT_NE(bar.nav()->highlightTop(), i * 56.0) << "moves over 200 ms";
        clock.advanceInFrames(150);
        EXPECT_EQ(bar.nav()->highlightTop(), i * 56.0) << i;
        EXPECT_TRUE(bar.item(i)->isSelected());
    }
    bar.setCurrentIndex(4);
    clock.advanceInFrames(250);
    EXPECT_EQ(bar.nav()->highlightOpacity(), 0) << "no nav row is highlighted on Resources";
    EXPECT_TRUE(bar.item(4)->isSelected());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(bar.item(i)->isSelected());
    Motion::setReduced(true);
    bar.setCurrentIndex(3);
    // The clock is not stepped here, so 3 × 56 = 168 is reached only if the highlight jumps.
    EXPECT_EQ(bar.nav()->highlightTop(), 168) << "reduced motion jumps";
}

// The badge grows by 6 for each character: 20, 26 and 32 in the sidebar, 14, 20 and 26 on the
// rail. Counts of 120 and 150 both show 99+, so both get the three-character size.
TEST_F(RootShellTest, BadgesAndAccountCard) {
    struct Case {
        int count;
        const char* text;
        int sidebar, rail;
    } cases[] = {{7, "7", 20, 14}, {42, "42", 26, 20}, {120, "99+", 32, 26}, {150, "99+", 32, 26}};
    for (const Case& c : cases) {
        EXPECT_EQ(tovraBadgeText(c.count), QString::fromUtf8(c.text));
        EXPECT_EQ(sidebarBadgeDiameter(c.count), c.sidebar);
        EXPECT_EQ(railBadgeDiameter(c.count), c.rail);
    }
    TovraTabletSidebar bar(0);
    TovraDuoRightRail rail(0, 112);
    EXPECT_EQ(bar.item(3)->badgeDiameter(), 0) << "no count at 0";
    // Both bars exist before the count changes, so they have to follow the app state and not just
    // read it when they are built.
    AppState::instance().setUnread(120);
    EXPECT_EQ(bar.item(3)->badgeDiameter(), 32);
    EXPECT_EQ(rail.item(3)->badgeDiameter(), 26);
    EXPECT_EQ(bar.accountName(), QStringLiteral("游客漫游中"));
    EXPECT_EQ(bar.accountStatus(), QStringLiteral("登录后同步社区与排行"));
    EXPECT_EQ(ModuleRail::dateLine(QDate(2026, 12, 14)), QStringLiteral("12 月 14 日 · 周一"));
    EXPECT_EQ(ModuleRail::dateLine(QDate(2026, 12, 20)), QStringLiteral("12 月 20 日 · 周日"));
    // A width that is given is used as it is; 0 stands for none and gives the default of 84.
    EXPECT_EQ(tovraRailWidth(120), 120);
    EXPECT_EQ(tovraRailWidth(0), 84);
}

TEST_F(RootShellTest, BackRailRuleAndCookRail) {
    EXPECT_FALSE(TovraDuoBackRailOverlay::railShown(1, 0, QStringLiteral("/home")));
    EXPECT_TRUE(TovraDuoBackRailOverlay::railShown(2, 0, QStringLiteral("/ledger")));
    // Starting from the case above that shows the rail, changing only the second argument to 1
    // hides it, and so does changing only the name to cook.
    EXPECT_FALSE(TovraDuoBackRailOverlay::railShown(2, 1, QStringLiteral("/ledger")));
    EXPECT_FALSE(TovraDuoBackRailOverlay::railShown(2, 0, QStringLiteral("cook")));
    QString picked;
    // Two entries are selected at once: recipes by the key passed in, and food by the flag after
    // it.
    TovraDuoCookRail rail(TovraDuoCookRail::diaryEntries(), QStringLiteral("recipes"), true,
                          [&](const QString& k) { picked = k; }, [] {}, 112);
    EXPECT_TRUE(rail.item(QStringLiteral("food"))->isSelected()) << "the food sheet is open";
    EXPECT_TRUE(rail.item(QStringLiteral("recipes"))->isSelected());
    EXPECT_FALSE(rail.item(QStringLiteral("find"))->isSelected());
    emit rail.item(QStringLiteral("shopping"))->activated();
    EXPECT_EQ(picked, QStringLiteral("shopping"));
}

TEST_F(RootShellTest, CardPromptIsDebouncedAndWaitsForCreditsAndNoPopup) {
    int prompts = 0, last = 0;
    // The hook keeps references to the two counters of this test, which is one reason TearDown
    // resets the hooks.
    ShellHooks::cardDrawPrompt() = [&](QWidget*, int credits) {
        ++prompts;
        last = credits;
    };
    RootShell* s = shown();
    auto& tick = AppState::instance().cardPromptTick;
    tick.setValue(tick.value() + 1);  // no credits stored
    // Once the timer has stopped, the delay is over and the decision made, so a count of 0 means
    // the prompt was held back and not merely late.
    EXPECT_TRUE(tovra::test::waitUntil([&] { return !s->cardPromptTimer()->isActive(); }));
    EXPECT_EQ(prompts, 0);
    waitTask(Prefs::setInt(QStringLiteral("tovra_card_credits"), 2));
    // The second tick comes at once and starts the delay again, so both lead to the same single
    // prompt.
    tick.setValue(tick.value() + 1);
    tick.setValue(tick.value() + 1);
    EXPECT_TRUE(tovra::test::waitUntil([&] { return prompts > 0; }));
    // Leaves a moment for a second prompt to appear before the count is checked.
    tovra::test::spin(50);
    EXPECT_EQ(prompts, 1) << "two ticks within 900 ms give one prompt";
    EXPECT_EQ(last, 2);
    AppState::instance().setPopupActive(true);
    tick.setValue(tick.value() + 1);
    EXPECT_TRUE(tovra::test::waitUntil([&] { return !s->cardPromptTimer()->isActive(); }));
    EXPECT_EQ(prompts, 1) << "never over an open popup";
}

// The last two widths are what the sidebar and duo layouts leave of their windows, 1440 - 208 =
// 1232 and 800 - 84 = 716. With side navigation only the side margin depends on the width; without
// it the bottom margin is much larger and the cards are lower.
TEST_F(RootShellTest, PlanPageMetrics) {
    struct Case {
        double width;
        bool sideNav;
        double side, top, bottom, cards;
    } cases[] = {
        {390, false, 20, 24, 128, 300},
        {1232, true, 56, 56, 56, 360},
        {716, true, 32, 56, 56, 360},
    };
    for (const Case& c : cases) {
        const PlanPage::Metrics m = PlanPage::metricsFor(c.width, c.sideNav);
        EXPECT_EQ(m.side, c.side) << c.width;
        EXPECT_EQ(m.top, c.top) << c.width;
        EXPECT_EQ(m.bottom, c.bottom) << c.width;
        EXPECT_EQ(m.cardsHeight, c.cards) << c.width;
    }
}

// Saves a picture of the shell for each layout and theme to be looked at; apart from running
// without a crash, nothing is asserted.
TEST_F(RootShellTest, RendersInEveryLayoutLightAndDark) {
    RootShell* s = shown();
    Motion::setReduced(true);
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (auto [name, size] : {std::pair{"phone", QSize(390, 844)}, std::pair{"tablet", QSize(1024, 768)},
                                  std::pair{"duo", QSize(800, 600)}, std::pair{"wide", QSize(1440, 900)}}) {
            s->resize(size);
            // The name is a plain C string, so one side is made a std::string to compare the text
            // and not the pointers. The wide picture shows tab 1, the others Home.
            s->switchTo(name == std::string("wide") ? 1 : 0);
            QApplication::processEvents();
            tovra::test::saveShot(s, QStringLiteral("shell-%1-%2").arg(QString::fromUtf8(name), dark ? "dark" : "light"));
        }
    }
}

// A window dragged across every layout breakpoint and back, on the home and
// games tabs, with the tab switch and page entrances still moving: each size
// lays out (the page fills the page area in the layout of that size), with
// and without a turn of the event loop between sizes.
TEST_F(RootShellTest, ResizingAcrossEveryBreakpointBackAndForthKeepsTheLayout) {
    // The widths 901 and 899 lie just on either side of 900, and 780 comes with two heights, so
    // the walk also covers small steps near a change of layout.
    const QSize walk[] = {{1440, 900}, {901, 700}, {899, 700}, {800, 600}, {780, 560}, {700, 900},
                          {390, 844},  {600, 1000}, {1024, 768}, {1200, 720}, {1920, 1080}, {780, 600}};
    for (int tab : {0, 2}) {
        // The second turn of this loop replaces the shell of the first, so each starting tab gets
        // a fresh one.
        RootShell* s = shown(tab, walk[0]);
        for (int round = 0; round < 3; ++round) {
            for (int forward = 0; forward < 2; ++forward) {
                for (int i = 0; i < int(std::size(walk)); ++i) {
                    // The first walk of each round runs from the last size to the first, the
                    // second the other way.
                    const QSize size = walk[forward ? i : int(std::size(walk)) - 1 - i];
                    s->resize(size);
                    // Sizes follow each other faster than frames on odd rounds.
                    if (round % 2 == 0 || i % 3 == 0) {
                        // Rounds 0 and 2 check every size. In round 1 only i = 0, 3, 6 and 9 get
                        // here, and the sizes between them are set with no turn of the event loop.
                        QApplication::processEvents();
                        // Moves the animations by only 3 ms, so a running slide or entrance is
                        // still under way when the sizes are checked.
                        clock.advanceInFrames(3);
                        // The expected layout is worked out from the size alone, so the result
                        // must not depend on which sizes came before.
                        const RootShell::Layout want = RootShell::layoutFor(QSizeF(size));
                        ASSERT_EQ(s->layoutKind(), want) << tab << " " << size.width() << "x" << size.height();
                        const TovraLayout expect = TovraLayout::forSize(QSizeF(size));
                        ASSERT_EQ(s->pageArea()->width(), int(expect.width)) << size.width();
                        // Read from the shell because the switch in round 1 changes the tab, so it
                        // may no longer be the one the shell opened with.
                        const int cur = s->currentIndex();
                        ASSERT_TRUE(s->page(cur));
                        EXPECT_EQ(s->page(cur)->size(), s->pageArea()->size()) << cur << " " << size.width();
                    }
                }
                // Both walks of round 1 end here with the same target, so the first call starts
                // the slide and the second finds the tab already current and changes nothing.
                if (round == 1) s->switchTo(tab == 0 ? 2 : 0);  // a switch slides during the next walk
            }
        }
        QApplication::processEvents();
        // Lets the remaining animations run out before this shell is replaced or the test ends.
        clock.advanceInFrames(400);
    }
}
