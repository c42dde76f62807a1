/*
 * Checks the resource page on two levels: its layout rules as plain functions at their boundary
 * widths, and the page in a window, where taps and keys are followed to what they open. A target
 * ends up in one of three records: route names in the screen's list, system links and in-app pages
 * in the fixture's lists. The recording openers stand in for the real ones, so no browser or web
 * view starts. The grid test feeds measured widths back into the same rules to get the sizes it
 * expects.
 */
#include <QScrollArea>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/resource_open.h"
#include "data/resource_library.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "theme/ui/layout_scope.h"
#include "toolkit/ui/navigator.h"
#include "utilities/res_page_rules.h"
#include "utilities/ui/res_page.h"
#include "widgets/pressable.h"

using namespace Qt::StringLiterals;
using tovra::test::spin;

TEST(ResPageRules, WideColumnsAndDriverColumns) {
    // The wide form needs both a side navigation and 940 of width: 939 with it is too little, and
    // 1400 without it is still not wide.
    const struct {
        bool side;
        double width;
        bool wide;
    } forms[] = {{true, 940, true}, {true, 939, false}, {false, 1400, false}, {true, 1600, true}};
    for (const auto& f : forms) {
        EXPECT_EQ(ResPageRules::wide(f.side, f.width), f.wide) << f.width;
        EXPECT_EQ(ResPageRules::gridColumns(f.wide), f.wide ? 3 : 2);
        EXPECT_EQ(ResPageRules::maxContentWidth(f.wide), f.wide ? 1120 : 840);
    }
    // A column is added for every 260 of width: 519 gives 1, 520 gives 2, 780 gives 3 and 1040
    // gives 4. The count stays between 1 and 4, as 100 and 2000 show.
    const struct {
        double width;
        int columns;
    } drivers[] = {{519, 1}, {520, 2}, {779, 2}, {780, 3}, {1040, 4}, {2000, 4}, {100, 1}};
    for (const auto& d : drivers) EXPECT_EQ(ResPageRules::driverColumns(d.width), d.columns) << d.width;
    // Two rows of 248 take 496 of the 520, which leaves 24.
    EXPECT_DOUBLE_EQ(ResPageRules::driverRowWidth(520, 2), 248);
    // ((Wc − (C − 1) × 10) / C − 14) / 2 + 72
    EXPECT_DOUBLE_EQ(ResPageRules::modRowHeight(610, 2), 215);
    // By the formula above, 610 in 2 columns leaves (610 - 10) / 2 = 300 a tile, and (300 - 14) /
    // 2 + 72 = 215. With 3 columns, (920 - 20) / 3 is 300 again, hence the same height.
    EXPECT_DOUBLE_EQ(ResPageRules::modRowHeight(920, 3), 215);
    // The larger room of 110 needs the first flag set and the second clear; the other two
    // combinations here give 30.
    EXPECT_EQ(ResPageRules::bottomRoom(true, false), 110);
    EXPECT_EQ(ResPageRules::bottomRoom(true, true), 30);
    EXPECT_EQ(ResPageRules::bottomRoom(false, false), 30);
}

namespace {
// A click as the user makes it, in the middle of the control.
void resTap(QWidget* w) {
    // A failed ASSERT leaves this helper and not the test that called it, so the test goes on with
    // the failure noted.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
}  // namespace

namespace {

class ResPageTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        setExternalOpener([this](const QUrl& u) { external.append(u); });
        // Keeps the address and title and drops the parent widget and the flag.
        setInAppPageOpener([this](QWidget*, const QString& url, const QString& title, bool) { pages.append({url, title}); });
    }
    void TearDown() override {
        setExternalOpener({});
        setInAppPageOpener({});
        AppFixture::TearDown();
    }
    QList<QUrl> external;
    QList<std::pair<QString, QString>> pages;
};

// A window with a navigator and the page as its single starting route. Root is declared first and
// so destroyed last, and the navigator goes with it as its child.
struct Screen {
    QWidget root;
    Navigator* nav;
    ResPage* page = nullptr;
    QStringList pushed;
    Screen(int w, int h, bool side) {
        root.resize(w, h);
        nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        // Named routes get a blank widget: the tests care which name was asked for, not what would
        // be shown.
        nav->setRouteFactory([this](const QString& name, const QVariant&) {
            pushed.append(name);
            Route::Options o;
            o.name = name;
            o.transition = Route::Transition::None;
            return new Route(o, [](Route&) { return new QWidget; });
        });
        // The scope is installed before the page is pushed, so the page finds its layout when it
        // is built. The width is stated here, not measured.
        TovraLayoutScope::install(nav)->setLayout({.width = double(w), .hasSideNav = side});
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [this](Route&) { return page = new ResPage(true); }));
        root.show();
        spin(30);
    }
    // Returns null when there is no such tile, which lets the caller assert on it.
    Pressable* tap(const QString& name) {
        auto* p = root.findChild<Pressable*>(name);
        if (p) resTap(p);
        return p;
    }
};

}  // namespace

TEST_F(ResPageTest, RowsOpenByTheirKindOfTarget) {
    Screen s(900, 900, false);
    ASSERT_NE(s.page, nullptr);
    EXPECT_EQ(s.page->columns(), 2);

    ASSERT_NE(s.tap(u"res-tool:测试"_s), nullptr);
    EXPECT_EQ(s.pushed, QStringList{u"/tests"_s});

    ASSERT_NE(s.tap(u"res-mod:REPO"_s), nullptr);
    ASSERT_EQ(external.size(), 1);
    EXPECT_TRUE(external.last().path().endsWith(u".zip"_s));

    // Steam opens its preferred edition, a download.
    const ToolItem* steam = toolNamed(u"Steam"_s);
    ASSERT_NE(steam, nullptr);
    s.tap(u"res-tool:Steam"_s);
    ASSERT_EQ(external.size(), 2);
    // The expected address is read from the library, so a changed download link does not break the
    // test.
    EXPECT_EQ(external.last().toString(), steam->versions.first().url);

    // A web driver opens the in-app page; a client driver is a download.
    s.tap(u"res-driver:VIA"_s);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.last().second, u"VIA"_s);
    s.tap(u"res-driver:罗技G-HUB"_s);
    // The mod, the first edition and the client driver make three; the page count stays at one.
    EXPECT_EQ(external.size(), 3);
    EXPECT_EQ(pages.size(), 1);

    tovra::test::saveShot(&s.root, u"res-page-900"_s);
}

TEST_F(ResPageTest, GridColumnsFollowTheLayout) {
    const struct {
        int width;
        bool side;
        int columns;
    } cases[] = {{940, true, 3}, {939, true, 2}, {1400, false, 2}, {390, false, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        Screen s(k.width, 800, k.side);
        EXPECT_EQ(s.page->columns(), k.columns);
        auto* mods = s.root.findChild<QWidget*>(u"res-mods"_s);
        ASSERT_NE(mods, nullptr);
        auto* first = s.root.findChild<QWidget*>(u"res-mod:REPO"_s);
        auto* second = s.root.findChild<QWidget*>(u"res-mod:雨中冒险2"_s);
        EXPECT_EQ(first->y(), second->y()) << "the first two mods share a row";
        // Uses the grid's own width, which need not be the window's. The formula can give
        // fractions while widgets have whole pixels, hence the tolerance of 1 below.
        const double rh = ResPageRules::modRowHeight(mods->width(), k.columns);
        EXPECT_NEAR(first->height(), rh, 1.0);
        auto* drivers = s.root.findChild<QWidget*>(u"res-web-drivers"_s);
        const int n = ResPageRules::driverColumns(drivers->width());
        auto* a = s.root.findChild<QWidget*>(u"res-driver:奥创中心"_s);
        auto* b = s.root.findChild<QWidget*>(u"res-driver:雷云"_s);
        // Compares two truths: the first two drivers share a row exactly when there is more than
        // one column.
        EXPECT_EQ(a->y() == b->y(), n > 1);
    }
}

TEST_F(ResPageTest, ArrowsWalkTheGrid) {
    Screen s(900, 900, false);
    s.root.activateWindow();
    // Keyboard focus needs an active window; without it hasFocus() stays false.
    QApplication::setActiveWindow(&s.root);
    auto* first = s.root.findChild<QWidget*>(u"res-tool:测试"_s);
    first->setFocus(Qt::TabFocusReason);
    spin(10);
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_TRUE(s.root.findChild<QWidget*>(u"res-tool:玩法抽签"_s)->hasFocus());
    // The focus has moved, so the key goes to the widget that holds it now and not to the first
    // tile.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(s.root.findChild<QWidget*>(u"res-tool:视野live"_s)->hasFocus()) << "two columns: down is two on";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(pages.size(), 1) << "Enter opens the focused tile";
}
