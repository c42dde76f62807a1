// The root view's dual-screen wrappers: the corner guard and the back rail
// act only on dual-screen sizes, and a pushed page keeps clear of the rail.
#include <gtest/gtest.h>

#include "app/tovra_app.h"
#include "shell/tablet_shell.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "toolkit/ui/navigator.h"
#include "widgets/corner_guard.h"
#include "widgets/lazy_page.h"

using namespace Qt::StringLiterals;
using tovra::test::waitUntil;

class DuoWrappersTest : public tovra::test::AppFixture {};

TEST_F(DuoWrappersTest, GuardAndBackRailOnlyOnDualScreens) {
    TovraApp root;
    root.show();
    auto* overlay = qobject_cast<TovraDuoBackRailOverlay*>(root.duoOverlay());
    ASSERT_NE(overlay, nullptr);
    auto* guard = root.findChild<TovraDuoCornerGuard*>();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(root.navigator()->parentWidget(), guard);

    const struct {
        int w, h;
        bool duo;
    } sizes[] = {{900, 650, true}, {1440, 900, false}, {390, 844, false}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.w);
        root.resize(s.w, s.h);
        // The new size reaches the wrappers through the event loop.
        ASSERT_TRUE(waitUntil([&] { return guard->width() == s.w; }));
        EXPECT_EQ(guard->guardMargins(), s.duo ? QMargins(16, 16, 0, 16) : QMargins());
        // Only the gate: no rail.
        EXPECT_FALSE(overlay->rail()->isVisible());
        EXPECT_EQ(guard->width(), s.w);

        root.navigator()->pushNamed(u"/ledger"_s);
        ASSERT_TRUE(waitUntil([&] { return !root.navigator()->isAnimating(); }));
        EXPECT_NE(qobject_cast<TovraLazyPage*>(root.navigator()->top()->widget()), nullptr) << "a deferred page";
        EXPECT_EQ(overlay->rail()->isVisible(), s.duo);
        EXPECT_EQ(guard->width(), s.duo ? s.w - overlay->rail()->width() : s.w);
        if (s.duo) tovra::test::saveShot(&root, u"duo-back-rail"_s);
        root.navigator()->pop();
        ASSERT_TRUE(waitUntil([&] { return !root.navigator()->isAnimating(); }));
        EXPECT_FALSE(overlay->rail()->isVisible());
    }
}
