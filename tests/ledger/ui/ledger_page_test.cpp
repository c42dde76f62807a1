/*
 * Exercises the ledger page as it is reached by route, waits for its data, is resized, switched
 * between tabs and left by its back button. Some cases build the page directly; the route and back
 * cases go through TovraRoutes or the fixture's navigator and take the page out with
 * TovraLazyPage::contentOf. The fixture has already loaded the store, so the skeleton case resets
 * it to see an unread ledger. Animations move on through settle, while loading is awaited with
 * waitUntil.
 */
#include <gtest/gtest.h>

#include "support/test_env.h"
#include "widgets/lazy_page.h"
#include "app/routes.h"
#include "ledger/ledger_page_rules.h"
#include "ledger_screen_support.h"
#include "ledger/ui/ledger_add_tab.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_home_tab.h"
#include "ledger/ui/ledger_page.h"
#include "services/prefs.h"
#include "support/wait_task.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/module_rail.h"
#include "widgets/stand_in.h"
#include "widgets/tab_bar.h"
#include "widgets/tovra_button.h"

namespace {

using ledger_screens::ScreenFixture;
using LedgerPageTest = ScreenFixture;

TEST_F(LedgerPageTest, RouteArgumentClamps) {
    // Only an integer variant selects a tab, clamped to 0..1: 5 gives 1 and -3 gives 0. The text
    // "1", an empty variant and the double 1.0 fall back to tab 0, although two of them would
    // convert to 1.
    const struct { QVariant arg; int tab; const char* title; } cases[] = {
        {QVariant(1), 1, "记一笔"}, {QVariant(5), 1, "记一笔"}, {QVariant(-3), 0, "账单"},
        {QVariant(QStringLiteral("1")), 0, "账单"}, {QVariant(), 0, "账单"}, {QVariant(1.0), 0, "账单"},
    };
    for (const auto& k : cases) {
        std::unique_ptr<QWidget> w(TovraRoutes::pageFor(QStringLiteral("/ledger"), k.arg));
        // The deferred page arrives through its lazy page.
        tovra::test::waitUntil([&] { return qobject_cast<LedgerPage*>(TovraLazyPage::contentOf(w.get())) != nullptr; });
        auto* page = qobject_cast<LedgerPage*>(TovraLazyPage::contentOf(w.get()));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->tab(), k.tab) << k.arg.toString().toStdString();
        EXPECT_EQ(page->titleLabel()->text(), QString::fromUtf8(k.title));
        EXPECT_EQ(LedgerPageRules::initialTab(k.arg), k.tab);
    }
}

TEST_F(LedgerPageTest, TheSkeletonStandsInUntilTheLedgerIsRead) {
    LedgerStore::instance().resetForTests();
    // The entry has to be stored before a page starts reading, so the write is waited for here. It
    // must survive the resets in the loop, since each round expects to find it.
    tovra::test::waitTask(Prefs::setString(
        LedgerStore::kPrefKey,
        QStringLiteral(R"({"entries":[{"id":"a","kind":"expense","amount":1250,"category":"food","note":"午饭","occurredAt":1700000000000}]})")));
    const QSize sizes[] = {{390, 844}, {1024, 768}, {1440, 900}};
    // Two shots per size, light then dark: shot 3 gives sizes[1], 1024x768, with dark true.
    for (int shot = 0; shot < 6; ++shot) {
        const QSize size = sizes[shot / 2];
        const bool dark = shot % 2;
        SCOPED_TRACE(shot);
        // A ledger loaded by the previous round would leave no skeleton to see, so each round
        // starts unread.
        LedgerStore::instance().resetForTests();
        TovraContext::applyAppTheme(dark);
        // The reading is held back as a slow disk would: the page is built meanwhile.
        struct Hold {
            // The destructor lifts the hold even when a failed ASSERT returns early, so later
            // tests can still load. On the normal path it has already been lifted by hand further
            // down, so lifting it twice must stay harmless.
            Hold() { SyncedDocumentCore::holdLoadsForTests(true); }
            ~Hold() { SyncedDocumentCore::holdLoadsForTests(false); }
        } hold;
        LedgerPage page(0);
        page.resize(size);
        page.show();
        // Built before the ledger is read: the skeleton shows, not an empty ledger,
        // and the way back is there.
        EXPECT_TRUE(page.showsSkeleton());
        EXPECT_TRUE(page.skeleton()->isVisible());
        EXPECT_FALSE(page.homeTab()->isVisible());
        EXPECT_TRUE(page.backButton()->isVisible() || page.rail()->isVisible());
        tovra::test::saveShot(&page, QStringLiteral("ledger-skeleton-%1x%2-%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light"));
        EXPECT_TRUE(page.showsSkeleton());
        SyncedDocumentCore::holdLoadsForTests(false);
        ASSERT_TRUE(tovra::test::waitUntil([&] { return !page.showsSkeleton(); }));
        EXPECT_FALSE(page.skeleton()->isVisible());
        EXPECT_TRUE(page.homeTab()->isVisible());
        // The entry read is what the overview shows, not the empty state.
        tovra::test::waitUntil([&] { return page.homeTab()->findChild<QWidget*>(QStringLiteral("ledger-recent-empty")) == nullptr; });
        // The wait above drops its result, so a timeout is reported by this lookup.
        EXPECT_EQ(page.homeTab()->findChild<QWidget*>(QStringLiteral("ledger-recent-empty")), nullptr);
    }
}

TEST_F(LedgerPageTest, LayoutByWidth) {
    LedgerPage page(1);
    // The widths sit on both sides of two breakpoints: 700 doubles the top gap from 24 to 48, and
    // 900 swaps the back button and tab bar for the rail.
    const struct { int width; bool wide; double gap; } cases[] = {{699, false, 24}, {700, false, 48}, {899, false, 48}, {900, true, 48}};
    page.show();
    for (const auto& k : cases) {
        page.resize(k.width, 800);
        QApplication::processEvents();
        EXPECT_EQ(page.isWide(), k.wide) << k.width;
        EXPECT_EQ(page.rail()->isVisible(), k.wide);
        EXPECT_EQ(page.backButton()->isVisible(), !k.wide);
        EXPECT_EQ(page.tabBar()->isVisible(), !k.wide);
        EXPECT_EQ(page.topGap(), k.gap);
    }
}

TEST_F(LedgerPageTest, TabSwitchesEntranceAndMonth) {
    LedgerPage page(0);
    page.resize(390, 800);
    page.show();
    QApplication::processEvents();
    EXPECT_TRUE(page.homeTab()->isVisible());
    EXPECT_FALSE(page.addTab()->isVisible());
    page.setMonthKey(QStringLiteral("2026-10"));

    page.switchTab(0);  // already current: nothing
    EXPECT_EQ(page.switchCount(), 0);
    EXPECT_FALSE(page.entranceRunning());

    // The overview's empty state leads to the add tab.
    auto* empty = page.homeTab()->findChild<LedgerEmptyState*>();
    ASSERT_NE(empty, nullptr);
    tap(empty->actionButton());
    EXPECT_EQ(page.tab(), 1);
    EXPECT_TRUE(page.entranceRunning());
    EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("记一笔"));
    EXPECT_TRUE(page.addTab()->isVisible());
    settle(400);
    EXPECT_FALSE(page.entranceRunning());

    // With reduced motion the tab changes without an entrance. The fixture's TearDown turns the
    // setting off again for later tests.
    Motion::setReduced(true);
    // The index is set and the signal emitted by hand, so this checks how the page reacts to
    // changed(0), not how the bar handles a click.
    page.tabBar()->strip()->setCurrentIndex(0);
    emit page.tabBar()->changed(0);
    EXPECT_EQ(page.tab(), 0);
    EXPECT_FALSE(page.entranceRunning());
    EXPECT_EQ(page.monthKey(), QStringLiteral("2026-10"));

    // The saved banner's link goes back to the overview.
    page.switchTab(1);
    page.addTab()->form().setAmountText(QStringLiteral("5"));
    page.addTab()->form().save();
    tap(page.addTab()->bannerLink());
    EXPECT_EQ(page.tab(), 0);
}

TEST_F(LedgerPageTest, BackLeavesForHomeWhenAlone) {
    Route::Options o;
    o.name = QStringLiteral("/ledger");
    o.transition = Route::Transition::None;
    nav->setRouteFactory([](const QString& name, const QVariant&) {
        Route::Options r;
        r.name = name;
        r.transition = Route::Transition::None;
        return new Route(r, [name](Route&) { return makeStandInPage(name); });
    });
    // Fetched before the push, because the ledger route is the top afterwards. Removing this one
    // from beneath leaves the ledger alone, which canPop() confirms below.
    Route* first = nav->top();
    nav->push(new Route(o, [](Route&) { return new LedgerPage(0); }));
    settle();
    nav->removeRoute(first);
    settle();
    ASSERT_FALSE(nav->canPop());
    auto* page = qobject_cast<LedgerPage*>(TovraLazyPage::contentOf(nav->top()->widget()));
    ASSERT_NE(page, nullptr);
    tap(page->backButton());
    settle();
    EXPECT_EQ(nav->top()->name(), QStringLiteral("/home"));
    // /home has taken the ledger's place rather than being stacked on it.
    EXPECT_FALSE(nav->canPop());
}

TEST_F(LedgerPageTest, Snapshots) {
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (int tab : {1, 0}) {
            for (const auto& [w, h, name] : {std::tuple{390, 844, "phone"}, {1024, 768, "tablet"}, {1440, 900, "wide"}}) {
                LedgerPage page(tab);
                page.resize(w, h);
                page.show();
                QApplication::processEvents();
                settle(100);
                // Two themes, two tabs and three sizes make twelve pictures, named like
                // ledger-page-add-phone-light. The case has no expectations of its own.
                tovra::test::saveShot(&page, QStringLiteral("ledger-page-%1-%2-%3").arg(tab == 1 ? "add" : "home", QLatin1String(name),
                                                                                        dark ? "dark" : "light"));
            }
        }
    }
}

}  // namespace
