// The home page in the shell: layouts, header texts, the grid's cards and
// gestures, with pictures at the phone, tablet and wide sizes.
#include "home_background/ambient_background_state.h"
#include "pages/home/feathered_edges.h"
#include "pages/home/home_bento.h"
#include "pages/home/home_header.h"
#include "pages/home/home_hero_gestures.h"
#include "pages/home/home_page.h"
#include "pages/home/weather_card.h"
#include "pages/root_shell.h"
#include "services/media.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "theme/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/navigator.h"
#include "widgets/home_background.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <gtest/gtest.h>

using tovra::test::spin;

namespace {

struct Size {
    const char* name;
    int w, h;
};
// The sizes cover the compact form and the wide form with and without much spare width; the name
// goes into the picture's file name.
const Size kSizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};

class HomePageTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Reduced motion lets pages settle at once, so the pictures do not catch an animation
        // halfway.
        TovraMotion::setReduced(true);
    }
    void TearDown() override {
        // Theme and motion are global settings and would leak into later tests if they were not
        // put back.
        TovraContext::applyAppTheme(false);
        TovraMotion::setReduced(false);
        AppFixture::TearDown();
    }
    // A shell on a navigator, the home tab shown.
    struct Shown {
        // Owns the navigator through Qt's parent relation, and with it the home page. The plain
        // pointers beside it are good for as long as this lives.
        std::unique_ptr<QWidget> root;
        RootShell* shell = nullptr;
        HomePage* home = nullptr;
    };
    Shown show(QSize size) {
        Shown s;
        s.root = std::make_unique<QWidget>();
        s.root->resize(size);
        auto* nav = new Navigator(s.root.get());
        nav->setGeometry(s.root->rect());
        Navigator::setRoot(nav);
        Route::Options o;
        // Without a transition the shell stands at its final place as soon as it is pushed.
        o.transition = Route::Transition::None;
        RootShell** out = &s.shell;
        nav->push(new Route(o, [out](Route&) { return *out = new RootShell(0); }));
        s.root->show();
        spin(30);
        // The page is looked up after the event loop has run; the pointer is null if no home page
        // was built, so callers check it first.
        s.home = s.root->findChild<HomePage*>();
        return s;
    }
};

TEST_F(HomePageTest, ShotsAtEverySizeLightAndDarkAtTwoTimes) {
    for (const QDateTime& at : {QDateTime(QDate(2026, 12, 15), QTime(9, 30)), QDateTime(QDate(2026, 12, 15), QTime(21, 0))}) {
        // The clock is set before the shell is built, because the header takes its greeting from
        // it. Two times, two themes and three sizes make twelve pictures.
        Clock::setFixed(at);
        for (bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            for (const Size& sz : kSizes) {
                Shown s = show(QSize(sz.w, sz.h));
                ASSERT_NE(s.home, nullptr);
                tovra::test::waitUntil([&] {
                    // The background, its current entry and the picture may arrive one after the
                    // other, so each is tested before the next is used.
                    auto* bg = s.home->pageBackground();
                    return bg && bg->current() && bg->current()->hasPicture();
                });
                spin(60);
                EXPECT_EQ(s.home->header()->greeting(), at.time().hour() < 12 ? QStringLiteral("早上好") : QStringLiteral("晚上好"));
                tovra::test::saveShot(s.root.get(), QStringLiteral("home-%1-%2-%3")
                                                         .arg(QString::fromLatin1(sz.name), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                              at.time().hour() < 12 ? QStringLiteral("morning") : QStringLiteral("night")));
                // The static root has to be cleared before the shown widgets are destroyed at the
                // end of this pass, or it would point to a deleted navigator.
                Navigator::setRoot(nullptr);
            }
        }
    }
}

}  // namespace
