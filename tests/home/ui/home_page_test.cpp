// The home page in the shell: layouts, header texts, the grid's cards and
// gestures, with pictures at the phone, tablet and wide sizes.
#include "home_background/ambient_background_state.h"
#include "home/ui/feathered_edges.h"
#include "home/ui/home_bento.h"
#include "home/ui/home_header.h"
#include "home/home_hero_gestures.h"
#include "home/ui/home_page.h"
#include "home/ui/weather_card.h"
#include "shell/root_shell.h"
#include "services/media.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "theme/ui/layout_scope.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "home_background/ui/home_background.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QTest>
#include <gtest/gtest.h>

using tovra::test::spin;
using tovra::test::waitUntil;

namespace {

// Tests the home page from its gesture recogniser up to the whole shell: double taps and long
// presses, layout at several sizes, the first paint, card entrances and arrow keys. Most page
// tests go through show(), which puts a shell on a navigator and hands back the owning root with
// pointers into it, and they unset the global navigator before that root dies. Tests that depend
// on timing install a stepping driver before the thing they time, then advance it by hand. Motion
// is reduced by the fixture, and the entrance test turns it on again.
struct Size {
    const char* name;
    int w, h;
};
const Size kSizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};

class HomePageTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        TovraMotion::setReduced(true);
    }
    void TearDown() override {
        TovraContext::applyAppTheme(false);
        TovraMotion::setReduced(false);
        AppFixture::TearDown();
    }
    // A shell on a navigator, the home tab shown.
    struct Shown {
        // Owns the whole widget tree; the two pointers below point into it and are valid only
        // while it lives.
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
        o.transition = Route::Transition::None;
        // The route's builder writes the shell through this pointer into the local s, so it has to
        // run before show() returns.
        RootShell** out = &s.shell;
        nav->push(new Route(o, [out](Route&) { return *out = new RootShell(0); }));
        s.root->show();
        spin(30);
        // Null when the shell built no home page, which is why callers assert on it before use.
        s.home = s.root->findChild<HomePage*>();
        return s;
    }
};

TEST_F(HomePageTest, ShotsAtEverySizeLightAndDarkAtTwoTimes) {
    for (const QDateTime& at : {QDateTime(QDate(2026, 12, 15), QTime(9, 30)), QDateTime(QDate(2026, 12, 15), QTime(21, 0))}) {
        Clock::setFixed(at);
        // The time-of-day picture of that hour (day, night), not a random one.
        AmbientBackgroundState::resetForTests();
        // The hour is captured by value because the function is kept beyond this statement: 9
        // gives picture 1, 21 gives picture 3.
        AmbientBackgroundState::randomIndex() = [h = at.time().hour()](int) { return h < 12 ? 1 : 3; };
        for (bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            for (const Size& sz : kSizes) {
                Shown s = show(QSize(sz.w, sz.h));
                ASSERT_NE(s.home, nullptr);
                tovra::test::waitUntil([&] {
                    auto* bg = s.home->pageBackground();
                    return bg && bg->current() && bg->current()->hasPicture() && bg->fade() >= 1;
                });
                spin(60);
                EXPECT_EQ(s.home->header()->greeting(), at.time().hour() < 12 ? QStringLiteral("早上好") : QStringLiteral("晚上好"));
                tovra::test::saveShot(s.root.get(), QStringLiteral("home-%1-%2-%3")
                                                         .arg(QString::fromLatin1(sz.name), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                              at.time().hour() < 12 ? QStringLiteral("morning") : QStringLiteral("night")));
                // Must come before s goes out of scope, as the navigator is destroyed together
                // with its root.
                Navigator::setRoot(nullptr);
            }
        }
    }
}

}  // namespace

namespace {

TEST(HomeHeroGestures, DoubleTapNeedsCloseAndQuickPresses) {
    struct Case {
        qint64 dtUs;
        double dx;
        bool doubleTap;
    };
    // Both limits are exclusive: 319 ms and 39 px still pair, while exactly 320 ms or exactly 40
    // px does not. Two presses with the same timestamp count as a pair.
    const Case cases[] = {{319000, 39, true}, {320000, 0, false}, {100000, 40, false}, {0, 0, true}};
    for (const Case& c : cases) {
        // A new recogniser for each case, so the last press of one case cannot pair with the first
        // of the next.
        HomeHeroGestures g;
        int taps = 0;
        QObject::connect(&g, &HomeHeroGestures::doubleTapped, [&] { ++taps; });
        g.pointerDown({100, 100}, 1000000);
        g.pointerUp();
        g.pointerDown({100 + c.dx, 100}, 1000000 + c.dtUs);
        g.pointerUp();
        EXPECT_EQ(taps, c.doubleTap ? 1 : 0) << c.dtUs << " " << c.dx;
    }
    // A third press right after a double tap starts anew.
    HomeHeroGestures g;
    int taps = 0;
    QObject::connect(&g, &HomeHeroGestures::doubleTapped, [&] { ++taps; });
    // Presses at 1000, 2000 and 3000 µs: the first two make the double tap. The third is only 1 ms
    // after the second, yet must not pair with it, or the count would be 2.
    for (int i = 0; i < 3; ++i) g.pointerDown({10, 10}, 1000 + i * 1000);
    EXPECT_EQ(taps, 1);
}

TEST(HomeHeroGestures, LongPressHeldStillAndCancelledByAMove) {
    tovra::test::SteppingAnimationDriver clock;
    HomeHeroGestures g;
    int presses = 0;
    QObject::connect(&g, &HomeHeroGestures::longPressed, [&] { ++presses; });
    g.pointerDown({50, 50}, 0);
    // 599 ms is just short of the 600 ms hold, and the next 2 ms carry it to 601.
    clock.advance(599);
    EXPECT_EQ(presses, 0);
    clock.advance(2);
    EXPECT_EQ(presses, 1) << "fires while the finger is still down";
    g.pointerUp();
    // Five seconds after the first press, far too late to be taken as a double tap.
    g.pointerDown({50, 50}, 5000000);
    // The finger drifts 12 px, then 13 px from where it went down. The clock moves 300 + 400 = 700
    // ms in all, longer than the hold, so an unchanged count shows that the movement ended the
    // press.
    g.pointerMove({50, 62});
    clock.advance(300);
    g.pointerMove({50, 63});
    clock.advance(400);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(g.longPressPending());
}

// A picker that counts how often it is asked and always answers with no picture. The counter
// belongs to the test and must outlive the picker.
class OnePicture : public MediaPicker {
public:
    explicit OnePicture(int* asked) : m_asked(asked) {}
    QCoro::Task<std::optional<QString>> pickImageFile() override {
        ++*m_asked;
        co_return std::nullopt;
    }

private:
    int* m_asked;
};

class HomeGestureTest : public HomePageTest {};

TEST_F(HomeGestureTest, LongPressOpensThePickerAndDoubleTapCyclesTheSource) {
    tovra::test::SteppingAnimationDriver clock;
    int asked = 0;
    MediaService::setPickerForTests(std::make_unique<OnePicture>(&asked));
    AmbientBackgroundState::resetForTests();
    Shown s = show(QSize(390, 844));
    ASSERT_NE(s.home, nullptr);
    QWidget* hero = s.home->heroArea();
    const QPoint at = hero->rect().center();
    auto send = [&](QEvent::Type type, QPoint pos, ulong ts) {
        // A release reports no button as still held, as a real mouse event does. The timestamp is
        // given explicitly in milliseconds, so tap spacing depends on these numbers and not on how
        // fast the test runs.
        QMouseEvent e(type, QPointF(pos), hero->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        e.setTimestamp(ts);
        QApplication::sendEvent(hero, &e);
    };
    send(QEvent::MouseButtonPress, at, 1000);
    // Moves past the 600 ms hold while the button is still down; the spin after it lets the work
    // this starts run.
    clock.advance(610);
    tovra::test::spin(20);
    EXPECT_EQ(asked, 1) << "a press held 600 ms asks for a picture";
    send(QEvent::MouseButtonRelease, at, 1700);

    const int before = AmbientBackgroundState::revision().value();
    send(QEvent::MouseButtonPress, at, 5000);
    send(QEvent::MouseButtonRelease, at, 5080);
    // 200 ms after the previous press and 10 px to the side, inside the 320 ms and 40 px limits.
    send(QEvent::MouseButtonPress, at + QPoint(10, 0), 5200);
    send(QEvent::MouseButtonRelease, at, 5260);
    tovra::test::spin(20);
    EXPECT_GT(AmbientBackgroundState::revision().value(), before) << "a double tap changes the picture";
    // Longer than a full hold, so a long press left pending by either tap would fire now and raise
    // the count to 2.
    clock.advance(700);
    EXPECT_EQ(asked, 1) << "a double tap cancels the long press";
    // The picker holds a pointer to the local counter, so it is removed before the test returns.
    MediaService::setPickerForTests(nullptr);
    Navigator::setRoot(nullptr);
}

TEST_F(HomePageTest, LayoutsHeroAndHeaderFollowTheWindow) {
    Shown s = show(QSize(390, 844));
    ASSERT_NE(s.home, nullptr);
    EXPECT_FALSE(s.home->isSplit());
    EXPECT_EQ(s.home->gridForm(), HomeForm::compact);
    const double hero = s.home->heroHeight();
    EXPECT_GE(hero, 120);
    s.home->relayout();
    EXPECT_EQ(s.home->heroHeight(), hero) << "a second layout at the same size keeps the hero";
    EXPECT_EQ(s.home->bento()->entrances().size(), 10);
    EXPECT_NE(s.root->findChild<WeatherCard*>(), nullptr);
    EXPECT_EQ(s.home->topBar()->profileChip()->nameText(), QStringLiteral("点击进入我的"));
    EXPECT_EQ(s.home->topBar()->profileChip()->circleContent(), QStringLiteral("icon"));
    EXPECT_EQ(s.home->topBar()->dateText(), QStringLiteral("12 月 15 日 · 星期二"));
    // The backdrop's clip follows the scroll.
    const double top = s.home->panelClipTop();
    s.home->scrollArea()->verticalScrollBar()->setValue(100);
    // The clip moves up one pixel for each pixel scrolled and stops at 0: a top of 150 would
    // become 50, a top of 80 would become 0.
    EXPECT_DOUBLE_EQ(s.home->panelClipTop(), std::max(0.0, top - 100));
    // The scroller pulling past the top zooms the background about its top.
    QScrollEvent pulled(QPointF(0, 0), QPointF(0, -180), QScrollEvent::ScrollUpdated);
    QApplication::sendEvent(s.home->scrollArea(), &pulled);
    EXPECT_DOUBLE_EQ(s.home->overscroll(), 180);
    // That pull scales the width by 1.06, from 390 to 413.4, and the tolerance of 1 allows for
    // whole-pixel geometry. y stays 0 because the zoom is anchored at the top edge.
    EXPECT_NEAR(s.home->pageBackground()->width(), 390 * 1.06, 1);
    EXPECT_EQ(s.home->pageBackground()->y(), 0);
    Navigator::setRoot(nullptr);

    Shown wide = show(QSize(1440, 900));
    EXPECT_TRUE(wide.home->isSplit());
    // 1232 of layout width: a 642.5 hero column leaves 573.5 for the cards, too
    // narrow for 12 columns.
    EXPECT_EQ(wide.home->decision().form, HomeForm::wide);
    EXPECT_EQ(wide.home->gridForm(), HomeForm::compact);
    EXPECT_FALSE(wide.home->topBar()->profileChip()->isVisible()) << "the split top bar is an empty band";
    EXPECT_EQ(wide.home->topBar()->height(), 54);
    // The mask is made off the main thread, so it may arrive after the layout is done.
    EXPECT_TRUE(waitUntil([&] { return wide.home->heroFeather()->hasMask(); }));
    Navigator::setRoot(nullptr);
}

// A page built and painted at once, before the loop has turned (as a fresh
// process shows its first home page): the hero already fades at its edges
// and the header already has its text, both made on the thread pool while
// the page was built.
TEST_F(HomePageTest, TheFirstPictureIsTheFinishedLook) {
    QWidget area;
    area.resize(1440, 900);
    // No shell is built here, so the test supplies the layout itself, and does so before the page
    // is constructed.
    auto* scope = TovraLayoutScope::install(&area);
    const TovraLayout layout = TovraLayout::forSize(QSizeF(1440, 900));
    scope->setLayout(layout);
    auto* page = new HomePage(&area);
    page->resize(int(layout.width), 900);
    area.show();
    // Called directly, with no spin or wait up to the checks; turning the event loop here would
    // hide a page that is only complete later.
    page->relayout();
    QImage frame(area.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
        QPainter p(&frame);
        // Rendering forces the first paint synchronously. The frame itself is not examined; the
        // checks below ask the page and grab the header.
        area.render(&p);
    }
    ASSERT_TRUE(page->isSplit());
    EXPECT_TRUE(page->heroFeather()->hasMask()) << "the first picture waited for the mask";
    const QImage header = page->header()->grab().toImage();
    // Counts bright, nearly opaque pixels. The text is light, so a header painted without it would
    // stay under the threshold.
    int lit = 0;
    for (int y = 0; y < header.height(); ++y)
        for (int x = 0; x < header.width(); ++x)
            if (const QRgb px = header.pixel(x, y); qAlpha(px) > 200 && qRed(px) > 200) ++lit;
    EXPECT_GT(lit, 200) << "the greeting and the phrase are drawn on the first paint";
}

TEST_F(HomePageTest, CardsEnterOneAfterAnother) {
    // Undoes the fixture's reduced motion before the page is built, so that the entrances really
    // play.
    TovraMotion::setReduced(false);
    tovra::test::SteppingAnimationDriver clock;
    Shown s = show(QSize(390, 844));
    HomeBento* grid = s.home->bento();
    BentoEntrance* first = nullptr;
    BentoEntrance* last = nullptr;
    for (BentoEntrance* e : grid->entrances()) {
        // The ten entrances are numbered from 0, so 9 is the last; a missing index leaves its
        // pointer null for the assert below.
        if (e->entranceIndex() == 0) first = e;
        if (e->entranceIndex() == 9) last = e;
    }
    ASSERT_TRUE(first && last);
    EXPECT_EQ(last->progress(), 0);
    clock.advanceInFrames(100);
    EXPECT_GT(first->progress(), 0);
    EXPECT_EQ(last->progress(), 0);
    clock.advanceInFrames(260);  // 360 ms: index 9 started at 320 like index 8
    EXPECT_GT(last->progress(), 0);
    EXPECT_LT(last->progress(), 1);
    // 660 ms in all, which is 340 ms after the last entrance began at 320, enough for it to
    // finish.
    clock.advanceInFrames(300);
    EXPECT_EQ(last->progress(), 1);
    Navigator::setRoot(nullptr);
}

}  // namespace

namespace {

// A bare pressable in place of a real card, so the key test depends on the grid alone and not on
// card content.
class Tap : public Pressable {
public:
    explicit Tap(QWidget* parent) : Pressable(parent) { setActive(true); }
};

TEST_F(HomePageTest, ArrowKeysMoveBetweenCards) {
    QWidget host;
    host.resize(700, 1000);
    auto* grid = new HomeBento(HomeForm::compact, [](const HomeSlot& slot, QWidget* parent) -> QWidget* {
        auto* t = new Tap(parent);
        // Named after its slot, which is how the test finds each card below.
        t->setObjectName(homeCardName(slot.id));
        return t;
    }, &host);
    grid->setGeometry(0, 0, 700, int(grid->gridHeight()));
    host.show();
    spin(10);
    auto* checkin = host.findChild<Pressable*>(QStringLiteral("checkin"));
    auto* weather = host.findChild<Pressable*>(QStringLiteral("weather"));
    auto* mood = host.findChild<Pressable*>(QStringLiteral("mood"));
    ASSERT_TRUE(checkin && weather && mood);
    checkin->setFocus(Qt::TabFocusReason);
    // The key steps below start from this card, so they would mean nothing if it had not taken
    // focus.
    ASSERT_TRUE(checkin->hasFocus());
    QTest::keyClick(checkin, Qt::Key_Right);
    EXPECT_TRUE(weather->hasFocus());
    QTest::keyClick(weather, Qt::Key_Down);
    EXPECT_TRUE(host.findChild<Pressable*>(QStringLiteral("velmor"))->hasFocus());
    // Sent to whichever widget has focus, which is the velmor card after the step down; going left
    // from there lands on mood.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(mood->hasFocus());
    QTest::keyClick(mood, Qt::Key_Left);  // nothing further left
    EXPECT_TRUE(mood->hasFocus());
}

}  // namespace
