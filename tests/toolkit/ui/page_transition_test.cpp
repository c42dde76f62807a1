/*
 * Moves a Navigator through page, dialog and sheet transitions with a clock the tests step by
 * hand, and judges them by grabbed pixels, paint counts and widget geometry. Both fixtures first
 * push a blue page without a transition, so whatever a test pushes next has a still page beneath
 * it to slide over or darken. A test then pushes or pops a route, advances the clock by a share of
 * the route's duration and compares the picture with the value expected at that moment. Fixed
 * window sizes turn fractions of the width or height into exact pixel positions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "theme/crisp_page_route.h"
#include "theme/motion.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"

using tovra::test::SteppingAnimationDriver;

namespace {

// The palette alone would not show on a child widget: a plain QWidget fills itself with its Window
// colour only when autoFillBackground is on. The widget has no parent yet when it is returned.
QWidget* solid(QColor c) {
    auto* w = new QWidget;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return w;
}

// The first column (from the left, on the middle row) painted in `c`.
int firstColumnOf(QWidget* w, QColor c) {
    // The match is exact, so it works for flat, opaque colours only; a blended pixel is passed
    // over. Columns are image pixels, which equal widget units at a device pixel ratio of 1.
    const QImage img = w->grab().toImage();
    const int y = img.height() / 2;
    for (int x = 0; x < img.width(); ++x)
        if (QColor(img.pixel(x, y)) == c) return x;
    // A colour that is nowhere on the row gives -1, so a missing page cannot pass for one resting
    // at column 0.
    return -1;
}

struct PageTransitions : tovra::test::AppFixture {
    void SetUp() override {
        AppFixture::SetUp();
        nav.resize(1000, 600);
        Route::Options o;
        // Without a transition the base page is in place at once, and the first animation a test
        // sees is its own.
        o.transition = Route::Transition::None;
        nav.push(new Route(o, [](Route&) { return solid(Qt::blue); }));
        nav.show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The flag is set through a static call and would outlast the test that turned it on,
        // leaving later tests without animations.
        Motion::setReduced(false);
        AppFixture::TearDown();
    }
    // Declared before the navigator, so it is built first and destroyed last, after the routes it
    // drives.
    SteppingAnimationDriver clock;
    Navigator nav;
};

}  // namespace

TEST_F(PageTransitions, StandardPagesSlideAsTheThemeSays) {
    const TovraPageTransition tr = tovraPageTransitionFor(tovraHostPlatform(), false);
    ASSERT_TRUE(tr.animates());
    nav.push(new Route(Route::Options{}, [](Route&) { return solid(Qt::red); }));
    // No time has passed yet, so the page stands at its full start offset: an offset of 0.25 would
    // put its left edge at column 250 of 1000.
    EXPECT_EQ(firstColumnOf(&nav, Qt::red), int(std::round(tr.startOffset() * 1000)));
    clock.advance(tr.forwardMs() / 10);
    const double v = tr.forwardCurve().valueForProgress(0.1);
    // What is left of the way is 1 - v of the start offset. One pixel of slack covers rounding to
    // whole columns.
    EXPECT_NEAR(firstColumnOf(&nav, Qt::red), (1 - v) * tr.startOffset() * 1000, 1.0);
    EXPECT_EQ(QColor(nav.grab().toImage().pixel(2, 300)), QColor(Qt::blue)) << "the page below stays in place";
    // Advances the rest rather than nine more tenths, because the division drops the remainder:
    // 225 ms would be split into 22 and 203, which still add up to 225.
    clock.advance(tr.forwardMs() - tr.forwardMs() / 10);
    EXPECT_FALSE(nav.isAnimating());
    EXPECT_EQ(firstColumnOf(&nav, Qt::red), 0);
}

TEST_F(PageTransitions, CrispRouteClosesIn120MsMovingRight) {
    Route::Options o;
    o.transition = Route::Transition::Crisp;
    nav.push(new Route(o, [](Route&) { return solid(Qt::red); }));
    clock.advance(TovraMotion::crispForward);
    EXPECT_FALSE(nav.isAnimating());
    nav.pop();
    EXPECT_TRUE(nav.isAnimating());
    // Half of the 120 ms, hence progress 0.5 below. The page leaves from column 0 towards 55,
    // which is 0.055 of the width, and 1 - v is the share of that way already covered.
    clock.advance(60);
    const double v = TovraCurves::legacyAccelerate().valueForProgress(0.5);
    EXPECT_NEAR(firstColumnOf(&nav, Qt::red), (1 - v) * 0.055 * 1000, 1.0);
    clock.advance(60);
    EXPECT_FALSE(nav.isAnimating());
}

TEST_F(PageTransitions, ACustomPainterDrawsEveryFrame) {
    QList<std::pair<double, bool>> seen;
    Route::Options o;
    o.forwardMs = 100;
    o.reverseMs = 50;
    // The painter writes into a local list that the navigator outlives, so the route is popped and
    // run to its end before the test returns.
    o.paintPage = [&seen](QPainter& p, const PageTransitionFrame& f) {
        seen.append({f.t, f.closing});
        p.drawPixmap(f.area.topLeft(), f.page);
    };
    nav.push(new Route(o, [](Route&) { return solid(Qt::red); }));
    // A grab renders synchronously, so each one calls the painter at least once. Other paints may
    // come in between, which is why the count below is a lower bound.
    nav.grab();
    clock.advance(50);
    nav.grab();
    ASSERT_GE(seen.size(), 2);
    EXPECT_NEAR(seen.last().first, 0.5, 1e-6) << "raw, linear progress";
    EXPECT_FALSE(seen.last().second);
    clock.advance(50);
    EXPECT_FALSE(nav.isAnimating());
    nav.pop();
    // Half of the 50 ms reverse time. At 0.5 progress reads the same whether it counts up or down,
    // so it is the closing flag that tells the two directions apart.
    clock.advance(25);
    nav.grab();
    EXPECT_NEAR(seen.last().first, 0.5, 1e-6);
    EXPECT_TRUE(seen.last().second);
    clock.advance(25);
    EXPECT_FALSE(nav.isAnimating());
}

TEST_F(PageTransitions, ReducedMotionShowsPagesAtOnce) {
    Motion::setReduced(true);
    nav.push(new Route(Route::Options{}, [](Route&) { return solid(Qt::red); }));
    EXPECT_FALSE(nav.isAnimating());
    EXPECT_EQ(firstColumnOf(&nav, Qt::red), 0);
    Route::Options o;
    // A painter that draws nothing and a duration of its own: neither may bring the animation back
    // while motion is reduced.
    o.paintPage = [](QPainter&, const PageTransitionFrame&) {};
    o.forwardMs = 300;
    nav.push(new Route(o, [](Route&) { return solid(Qt::green); }));
    EXPECT_FALSE(nav.isAnimating());
}

namespace {

// A blue page that counts its paints.
class CountingPage : public QWidget {
public:
    // Rises with each paintEvent, so two equal readings show that the page was not painted in
    // between.
    int paints = 0;
    QColor colour = Qt::blue;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

struct PopupsOverAPage : tovra::test::AppFixture {
    void SetUp() override {
        AppFixture::SetUp();
        nav.resize(800, 600);
        Route::Options o;
        o.transition = Route::Transition::None;
        // The builder keeps a pointer to the page it makes; until the navigator has run it, page
        // is null.
        nav.push(new Route(o, [this](Route&) { return page = new CountingPage; }));
        nav.show();
        QApplication::processEvents();
    }
    Route* pushDialog() {
        Route::Options o;
        o.kind = Route::Kind::Dialog;
        // Alpha 0x80 is 128 of 255, so at full strength the barrier leaves about half of the
        // colour beneath: blue 255 becomes about 127.
        o.barrierColor = QColor(0, 0, 0, 0x80);
        return nav.push(new Route(o, [](Route&) {
            QWidget* w = solid(Qt::red);
            w->setFixedSize(200, 100);
            return w;
        }));
    }
    // Far from the 200 by 100 dialog, so this pixel shows only the page and the barrier over it.
    QColor corner() { return QColor(nav.grab().toImage().pixel(10, 10)); }
    SteppingAnimationDriver clock;
    Navigator nav;
    CountingPage* page = nullptr;
};

}  // namespace

TEST_F(PopupsOverAPage, TheMovingPopupShowsAPictureOfThePage) {
    Route* dialog = pushDialog();
    const int before = page->paints;
    std::vector<int> blues;
    // Nine tenths of the duration, so the popup is still moving at every grab and each one could
    // have repainted the page.
    for (int i = 0; i < 9; ++i) {
        clock.advance(dialog->options().forwardMs / 10);
        blues.push_back(corner().blue());
    }
    EXPECT_EQ(page->paints, before) << "pictured as the popup opened, not painted on every frame";
    clock.advance(dialog->options().forwardMs);
    blues.push_back(corner().blue());
    EXPECT_FALSE(nav.isAnimating());
    // The barrier darkens the page frame by frame, and rests on the live page.
    // (The picture and the live page may round a level apart.)
    for (size_t i = 1; i < blues.size(); ++i) EXPECT_LE(blues[i], blues[i - 1] + 1) << ::testing::PrintToString(blues);
    // The resting value is about 127, from 255 under the half-transparent barrier.
    EXPECT_LT(blues.back(), 140);
    EXPECT_GT(blues.front(), blues.back());
    page->colour = Qt::green;
    page->update();
    QApplication::processEvents();
    EXPECT_GT(corner().green(), 60) << "at rest the page is live again";
}

TEST_F(PopupsOverAPage, AClosingPopupShowsThePagesAnswer) {
    Route* dialog = pushDialog();
    clock.advance(dialog->options().forwardMs);
    // The page answers the result as its awaiting caller resumes.
    QObject::connect(dialog, &Route::completed, page, [this] {
        page->colour = Qt::green;
        page->update();
    });
    nav.pop(QStringLiteral("ok"));
    clock.advance(dialog->options().reverseMs / 4);
    ASSERT_TRUE(nav.isAnimating());
    const QColor mid = corner();
    // The picture taken at opening would still be blue, with no green in it. Green without blue
    // therefore means the page was pictured anew after its answer.
    EXPECT_GT(mid.green(), 20);
    EXPECT_EQ(mid.blue(), 0) << "the page as it answered, under the fading barrier";
}

namespace {

// A popup content whose wanted height the test sets.
class RefitContent : public QWidget {
public:
    // Changing this does not call updateGeometry, so a layout around the widget goes on using the
    // hint it has cached until someone invalidates it.
    int wanted = 200;
    QSize sizeHint() const override { return QSize(400, wanted); }
};

}  // namespace

TEST_F(PopupsOverAPage, RefitPlacesASheetAtItsNewHeightEvenWhileItOpens) {
    auto* inner = new RefitContent;
    Route::Options o;
    o.kind = Route::Kind::Sheet;
    o.forwardMs = 200;
    // A linear curve makes half of the 200 ms exactly half of the way, so the geometry below can
    // be worked out by hand.
    o.curve = QEasingCurve(QEasingCurve::Linear);
    o.maxWidth = 400;
    Route* sheet = nav.push(new Route(o, [inner](Route&) {
        // Wrapped: the wrapper's layout still holds the old hint when asked.
        auto* wrap = new QWidget;
        auto* l = new QVBoxLayout(wrap);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(inner);
        return wrap;
    }));
    QWidget* content = sheet->widget();
    clock.advance(100);
    // The sheet is centred, (800 - 400) / 2 = 200, and would rest at 600 - 200 = 400. Half of its
    // height of 200 is still to climb, which puts its top at 500.
    EXPECT_EQ(content->geometry(), QRect(200, 400 + 100, 400, 200)) << "half-way up";

    // Taller while it opens: still half-way, now of the new height.
    inner->wanted = 300;
    nav.refit(inner);
    // The resting top is now 600 - 300 = 300, plus half of the new height, 150.
    EXPECT_EQ(content->geometry(), QRect(200, 300 + 150, 400, 300));
    clock.advance(100);
    QApplication::processEvents();
    EXPECT_EQ(content->geometry(), QRect(200, 300, 400, 300)) << "in place on the bottom edge";

    // At rest the change is placed at once, within the height limit.
    inner->wanted = 120;
    nav.refit(inner);
    EXPECT_EQ(content->geometry(), QRect(200, 480, 400, 120));
    inner->wanted = 5000;
    nav.refit(inner);
    EXPECT_EQ(content->height(), int(600 * o.maxHeightFactor));
    // QRect::bottom() is top + height - 1, so 599 is the last row of the 600.
    EXPECT_EQ(content->geometry().bottom(), 599);

    // A page is no popup: left where it is.
    const QRect pageAt = page->geometry();
    nav.refit(page);
    EXPECT_EQ(page->geometry(), pageAt);
}
