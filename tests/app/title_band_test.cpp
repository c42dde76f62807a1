// The window's top 36 px belong to the drag strip and the window buttons:
// no route, at any window size, puts a control a mouse can use there.
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "account/ui/login_page.h"
#include "account/ui/me_page.h"
#include "account/ui/profile_dialog.h"
#include "app/tovra_app.h"
#include "assistant/ui/zuzu_chat_sheet.h"
#include "cards/card_catalog.h"
#include "cards/ui/card_collection.h"
#include "cards/ui/card_draw_dialog.h"
#include "fortune/ui/sign_dialog.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/route_walk.h"
#include "support/wait_task.h"
#include "toolkit/ui/navigator.h"
#include "utilities/ui/weather_dialog.h"
#include "velmor/ui/breathing_page.h"
#include "velmor/ui/pomodoro_card.h"
#include "widgets/image_viewer.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;
using namespace tovra::test;

namespace {

class TitleBandTest : public AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // The override is held outside the fixture, so it has to be withdrawn in TearDown or it
        // would carry over into later tests.
        TovraWindowInsets::overrideForTests(true);
    }
    void TearDown() override {
        TovraWindowInsets::overrideForTests(std::nullopt);
        AppStateFixture::TearDown();
    }

    // Every control of `root` in the band, one line each.
    static QStringList faultsOf(const QString& where, const QWidget* root) {
        // An empty list means no control was found in the band; otherwise each line joins the
        // place, given by the caller, with the control's description.
        QStringList out;
        for (const QWidget* w : TovraWindowInsets::controlsInBand(root)) out.append(where + u": "_s + describe(w));
        return out;
    }
};

}  // namespace

TEST_F(TitleBandTest, NoRouteTakesClicksInTheBand) {
    RouteWalk walk;
    // Faults are gathered over all routes and sizes and checked once at the end, so a single run
    // names every one of them.
    QStringList faults;
    for (const QString& name : allRoutes()) {
        SCOPED_TRACE(name.toStdString());
        // The previous route left the window at the last size of the list, so each route is opened
        // from the same first size.
        walk.resize(windowSizes().first().size);
        QWidget* page = walk.open(name);
        ASSERT_NE(page, nullptr);
        // The page is opened once and then resized in place, which also covers controls that move
        // into the band when the layout changes.
        for (const WalkSize& s : windowSizes()) {
            walk.resize(s.size);
            faults += faultsOf(name + u" "_s + s.name, walk.top()->widget());
        }
        walk.back();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The full-window overlays and the kit's own dialog and sheet hosts, each at
// every size: the card draw's cross, the collection, the daily sign, the Me
// panel, the picture viewer, breathing, the focus timer, and a dialog and a
// sheet taller than the window.
TEST_F(TitleBandTest, NoOverlayTakesClicksInTheBand) {
    waitTask(CardCatalog::ensureLoaded());
    RouteWalk walk;
    // This page stays underneath for the whole test and is what every overlay is opened from, so
    // only the overlay's own route may be removed in the loop.
    QWidget* home = walk.open(u"/home"_s);
    ASSERT_NE(home, nullptr);
    // A tall content: a column of buttons longer than any window.
    auto tall = [] {
        // Each call builds a new column, because a dialog or sheet is opened again at every size
        // and needs its own content.
        auto* w = new QWidget;
        auto* col = new QVBoxLayout(w);
        for (int i = 0; i < 30; ++i) col->addWidget(new TovraButton(u"按钮 %1"_s.arg(i), TovraButtonStyle::outline));
        return w;
    };
    const struct {
        const char* what;
        std::function<void(QWidget*)> open;
    } overlays[] = {
        {"card draw", [](QWidget* at) {
             // The entry runs once per window size, so the credit is stored again before each
             // opening.
             waitTask(Prefs::setInt(u"tovra_card_credits"_s, 1));
             showCardDrawOverlay(at);
         }},
        {"card collection", [](QWidget* at) { showCardCollection(at); }},
        {"daily sign", [](QWidget* at) { showSignDialog(at); }},
        {"me panel", [](QWidget* at) { pushMeSidebar(at); }},
        {"picture viewer", [](QWidget* at) { TovraImageViewer::push(at, {u":/assets/images/logo.webp"_s}, 0, {}, 900); }},
        {"breathing", [](QWidget* at) { showBreathingDialog(at); }},
        {"focus timer", [](QWidget* at) { showPomodoroOverlay(at); }},
        {"assistant", [](QWidget* at) { showZuzuChat(at); }},
        {"weather", [](QWidget* at) { showWeatherDialog(at); }},
        {"profile", [this](QWidget* at) {
             // Signing in is needed only the first time; later sizes find the user already there,
             // and the entries that follow run signed in too.
             if (!app().signedIn()) signInAs(u"小满"_s);
             showProfileModal(at);
         }},
        {"tall dialog", [tall](QWidget* at) {
             // The column maker is captured by value, so the builder carries its own copy and does
             // not depend on this function's locals when it runs.
             TovraContentBuilder b = [tall](Route&) -> QWidget* { return new PaperDialog(tall()); };
             pushTovraDialog(at, b);
         }},
        {"tall plain dialog", [tall](QWidget* at) {
             TovraContentBuilder b = [tall](Route&) -> QWidget* { return tall(); };
             pushTovraDialog(at, b);
         }},
        {"tall sheet", [tall](QWidget* at) {
             TovraContentBuilder b = [tall](Route&) -> QWidget* { return tall(); };
             pushTovraSheet(at, {.isScrollControlled = true}, b);
         }},
    };
    QStringList faults;
    for (const auto& o : overlays) {
        SCOPED_TRACE(o.what);
        for (const WalkSize& s : windowSizes()) {
            walk.resize(s.size);
            // Remembered so that the wait can tell the new overlay from the route that was on top
            // before.
            Route* below = walk.top();
            o.open(home);
            // An overlay may take some turns of the event loop to appear, so each poll settles the
            // walk first. A changed top route is not enough; it must also be a popup.
            ASSERT_TRUE(waitUntil([&] {
                walk.settle();
                return walk.top() != below && walk.top()->isPopup();
            })) << "it opens";
            walk.settle();
            faults += faultsOf(QString::fromUtf8(o.what) + u" "_s + s.name, walk.top()->widget());
            // The overlay is removed rather than resized, so each size tests a fresh opening, and
            // the next pass finds the old route on top again.
            walk.navigator()->removeRoute(walk.top());
            walk.settle();
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}
