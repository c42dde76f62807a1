/*
 * Opens a full-screen picture viewer on a navigator and steps its animations by hand, so paging,
 * zooming and the opening flight can be checked at exact moments. The fixture fills the image
 * cache, shows a base page holding one thumbnail, and lets a test push the viewer above it. Input
 * then goes in as key, mouse or wheel events or direct page calls, the stepped clock moves on by a
 * known time, and the viewer's state is read back. The root navigator, the reduced-motion flag and
 * the image cache are shared by the whole process, so teardown resets them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_image.h"
#include "widgets/image_viewer.h"
#include "widgets/motion_views.h"
#include "widgets/pressable.h"

using tovra::test::SteppingAnimationDriver;

namespace {

// seed() and urls() both build their strings here, so index i names the same picture in the cache
// and in the viewer.
QString url(int i) { return QStringLiteral("http://127.0.0.1:9/pic/%1.png").arg(i); }

// Pictures already decoded, so pages show at once without a network.
void seed(int n) {
    const QColor colours[] = {QColor(230, 80, 60), QColor(60, 160, 90), QColor(70, 110, 220), QColor(240, 190, 40)};
    for (int i = 0; i < n; ++i) {
        // At 4:3 in a 1000 x 700 page the height is the limit: 700 / 600 scales the width to about
        // 933, which still fits.
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(colours[i % 4]);
        // The 900 in the key has to match the 900 handed to TovraImageViewer::push(), or the
        // viewer would look for a different entry.
        ImageCache::instance().insert(AppImage::cacheKey(url(i), 900), img);
    }
}

QStringList urls(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out.append(url(i));
    return out;
}

// The thumbnail and the viewer's pages take their tags from this one function, and an equal tag is
// what pairs them for a flight.
QString tagOf(int i) { return TovraHero::tagOf(QStringLiteral("post"), QStringLiteral("p1:%1").arg(i)); }

// Goes straight to the widget, so no focus is needed, and returns once the press is handled. No
// release follows.
void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Members are destroyed in reverse order, so the clock outlives the navigator whose animations it
// steps.
struct Viewer : tovra::test::AppFixture {
    void SetUp() override {
        AppFixture::SetUp();
        seed(4);
        // Wide enough for the arrow buttons, which need 720 px.
        nav.resize(1000, 700);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav.push(new Route(o, [this](Route&) {
            auto* page = new QWidget;
            auto* pic = new QLabel(QStringLiteral("缩略图"));
            // Only index 1 has a partner on the base page, so a viewer opened at 1 can fly from
            // this rectangle.
            thumb = new TovraHero(tagOf(1), pic, page);
            thumb->setGeometry(40, 60, 120, 120);
            return page;
        }));
        nav.show();
        Navigator::setRoot(&nav);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The navigator is a member and dies after this method, so the root pointer is cleared
        // while it is still valid.
        Navigator::setRoot(nullptr);
        Motion::setReduced(false);
        ImageCache::instance().clearLiveImages();
        AppFixture::TearDown();
    }
    // Returns with the opening finished: 280 ms is its full length. A test that wants to see the
    // flight itself has to push the viewer directly.
    TovraImageViewer* open(int n, int initial) {
        Route* r = TovraImageViewer::push(&nav, urls(n), initial, tagOf, 900);
        route = r;
        clock.advance(280);
        return qobject_cast<TovraImageViewer*>(r->widget());
    }
    SteppingAnimationDriver clock;
    Navigator nav;
    TovraHero* thumb = nullptr;
    // Becomes null when the route is deleted, so tests accept either a null or a completed route
    // as closed.
    QPointer<Route> route;
};

}  // namespace

TEST_F(Viewer, OneImageHasNoPagingChrome) {
    TovraImageViewer* v = open(1, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->countPill(), nullptr);
    EXPECT_EQ(v->previousButton(), nullptr);
    EXPECT_EQ(v->dots(), nullptr);
    ASSERT_TRUE(v->closeButton());
    EXPECT_EQ(v->closeButton()->accessibleName(), QStringLiteral("关闭"));
    key(v, Qt::Key_Right);
    clock.advance(300);
    EXPECT_EQ(v->current(), 0);
    key(v, Qt::Key_Escape);
    EXPECT_TRUE(!route || route->isCompleted()) << "Esc closes";
    clock.advance(200);
    EXPECT_EQ(nav.popupCount(), 0);
}

TEST_F(Viewer, InitialIndexIsClampedAndKeysPage) {
    // With three pages 7 falls back to the last index and -3 to the first. The label counts from
    // one, so index 2 reads "3 / 3".
    struct Case { int initial; int shown; } cases[] = {{7, 2}, {-3, 0}, {1, 1}};
    for (const auto& c : cases) {
        TovraImageViewer* v = open(3, c.initial);
        EXPECT_EQ(v->current(), c.shown) << c.initial;
        EXPECT_EQ(v->countPill()->accessibleName(), QStringLiteral("%1 / 3").arg(c.shown + 1));
        // Each case closes its viewer and runs out the 200 ms exit, so the next starts above the
        // base page alone.
        nav.pop();
        clock.advance(200);
    }
    TovraImageViewer* v = open(3, 0);
    key(v, Qt::Key_Right);
    // Half of the 260 ms slide, so the position is the curve's value at 0.5 while current() still
    // names the old page.
    clock.advance(130);
    EXPECT_NEAR(v->pagerPosition(), TovraCurves::easeInOutQuart().valueForProgress(0.5), 1e-3);
    EXPECT_EQ(v->current(), 0) << "the page changes once the pager settles";
    clock.advance(130);
    EXPECT_EQ(v->current(), 1);
    EXPECT_EQ(v->countPill()->accessibleName(), QStringLiteral("2 / 3"));
    // The dots swap over 120 ms.
    EXPECT_DOUBLE_EQ(v->dotWidth(0), 16);
    clock.advance(60);
    EXPECT_GT(v->dotWidth(1), 6);
    EXPECT_LT(v->dotWidth(1), 16);
    clock.advance(60);
    EXPECT_DOUBLE_EQ(v->dotWidth(1), 16);
    EXPECT_DOUBLE_EQ(v->dotWidth(0), 6);
    key(v, Qt::Key_Left);
    clock.advance(260);
    EXPECT_EQ(v->current(), 0);
    key(v, Qt::Key_Left);
    clock.advance(260);
    EXPECT_EQ(v->current(), 0) << "nothing before the first page";
}

TEST_F(Viewer, ArrowsOnlyOnWideWindowsAndDisabledAtTheEnds) {
    TovraImageViewer* v = open(3, 0);
    ASSERT_TRUE(v->previousButton());
    EXPECT_TRUE(v->previousButton()->isVisible());
    EXPECT_TRUE(v->nextButton()->isVisible());
    EXPECT_FALSE(v->previousButton()->isActive()) << "on the first page";
    EXPECT_TRUE(v->previousButton()->accessibleName().isEmpty());
    EXPECT_EQ(v->nextButton()->accessibleName(), QStringLiteral("下一张"));
    QTest::mouseClick(v->previousButton(), Qt::LeftButton);
    // A full slide's time passes, so a click wrongly accepted by the inactive button would show up
    // as a page change.
    clock.advance(260);
    EXPECT_EQ(v->current(), 0);
    QTest::mouseClick(v->nextButton(), Qt::LeftButton);
    clock.advance(260);
    EXPECT_EQ(v->current(), 1);
    EXPECT_TRUE(v->previousButton()->isActive());
    tovra::test::saveShot(&nav, QStringLiteral("image-viewer-wide"));

    nav.resize(600, 700);
    QApplication::processEvents();
    EXPECT_FALSE(v->previousButton()->isVisible()) << "narrower than 720 px";
    EXPECT_FALSE(v->nextButton()->isVisible());
    key(v, Qt::Key_Right);
    clock.advance(260);
    EXPECT_EQ(v->current(), 2) << "the keys still page";
}

TEST_F(Viewer, DoubleTapZoomsAboutThePointAndClamps) {
    TovraImageViewer* v = open(3, 0);
    TovraPhotoPage* page = v->page(0);
    const QPoint p(300, 200);
    QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_TRUE(page->zoomed());
    EXPECT_TRUE(v->zoomed());
    // Scaling by 2.4 about (300, 200) needs an offset of (-420, -280): 300 * 2.4 - 420 is 300
    // again.
    EXPECT_DOUBLE_EQ(page->matrix().m11(), 2.4);
    EXPECT_EQ(page->matrix().map(QPointF(p)), QPointF(p)) << "the tapped pixel stays under the pointer";
    tovra::test::saveShot(&nav, QStringLiteral("image-viewer-zoomed"));

    // The wheel zooms about the pointer, within 1..4.
    const QPointF q(500, 350);
    // The picture point now below q, about (383.3, 262.5). It must still map to q after the next
    // zoom.
    const QPointF under = page->matrix().inverted().map(q);
    page->zoomBy(1.3, q);
    EXPECT_NEAR(page->matrix().m11(), 2.4 * 1.3, 1e-9);
    EXPECT_NEAR(page->matrix().map(under).x(), q.x(), 1e-6);
    EXPECT_NEAR(page->matrix().map(under).y(), q.y(), 1e-6);
    // 3.12 * 10 would be 31.2, so the upper limit of 4 decides.
    page->zoomBy(10, q);
    EXPECT_DOUBLE_EQ(page->matrix().m11(), 4);
    // Twenty notches down in one event, far more than needed to get from 4 to the lower limit of
    // 1.
    QWheelEvent wheel(q, nav.mapToGlobal(q.toPoint()), {}, QPoint(0, -120 * 20), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &wheel);
    EXPECT_TRUE(page->matrix().isIdentity()) << "zoomed out to 1";
    EXPECT_FALSE(page->zoomed());
    EXPECT_FALSE(v->zoomed()) << "swiping is back";

    // A second double tap returns to 1.
    QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_TRUE(page->zoomed());
    QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_TRUE(page->matrix().isIdentity());

    // Zoomed pages pan instead of paging, clamped to the picture's edges.
    QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, p);
    // From an offset of (-420, -280) this would end far right and below. The offset stops at 0,
    // where the picture's left and top edges meet the page's.
    page->panBy(QPointF(5000, 5000));
    EXPECT_DOUBLE_EQ(page->matrix().dx(), 0);
    EXPECT_DOUBLE_EQ(page->matrix().dy(), 0);
    // A step by key still works and clears the zoom once the page is left.
    key(v, Qt::Key_Right);
    // The viewer's flag drops at the key press, before the clock moves. The page's own matrix is
    // checked only after the slide.
    EXPECT_FALSE(v->zoomed());
    clock.advance(260);
    EXPECT_EQ(v->current(), 1);
    EXPECT_TRUE(page->matrix().isIdentity());
}

TEST_F(Viewer, DragPagesAndSingleTapCloses) {
    TovraImageViewer* v = open(3, 0);
    TovraPhotoPage* page = v->page(0);
    QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(800, 300));
    // Fourteen moves end 540 px left of the press, about half of the 1000 px page, so 0.3 leaves
    // room for a drag threshold.
    for (int x = 780; x >= 260; x -= 40) QTest::mouseMove(page, QPoint(x, 300), 10);
    EXPECT_GT(v->pagerPosition(), 0.3);
    QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, QPoint(260, 300));
    clock.advance(300);
    EXPECT_EQ(v->current(), 1);

    QTest::mouseClick(v->page(1), Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
    EXPECT_FALSE(route->isCompleted()) << "a tap waits out the double-tap window";
    // Waits for the tap to be acted on instead of stepping the animation clock.
    EXPECT_TRUE(tovra::test::waitUntil([&] { return !route || route->isCompleted(); }, 3000));
}

TEST_F(Viewer, PictureFliesInFromItsThumbnail) {
    TovraImageViewer::push(&nav, urls(3), 1, tagOf, 900);
    ASSERT_EQ(TovraHero::flightCount(), 1) << "only the page on show flies";
    EXPECT_EQ(TovraHero::currentFlightRect(), QRectF(40, 60, 120, 120));
    clock.advance(140);
    tovra::test::saveShot(&nav, QStringLiteral("image-viewer-hero-mid"));
    clock.advance(140);
    EXPECT_EQ(TovraHero::flightCount(), 0);
    auto* v = qobject_cast<TovraImageViewer*>(nav.top()->widget());
    ASSERT_TRUE(v);
    // The page's hero holds the picture fitted into the page.
    EXPECT_EQ(v->page(1)->hero()->geometry(), v->page(1)->pictureRect().toAlignedRect());
    EXPECT_EQ(v->page(1)->pictureRect().height(), 700);
}

TEST_F(Viewer, ReducedMotionIsInstant) {
    // Set before the push, since the opening is affected too. The clock is never stepped here, so
    // every check proves an immediate change.
    Motion::setReduced(true);
    Route* r = TovraImageViewer::push(&nav, urls(3), 0, tagOf, 900);
    EXPECT_EQ(TovraHero::flightCount(), 0);
    auto* v = qobject_cast<TovraImageViewer*>(r->widget());
    key(v, Qt::Key_Right);
    EXPECT_EQ(v->current(), 1) << "the pager jumps";
    EXPECT_DOUBLE_EQ(v->dotWidth(1), 16) << "the dots change at once";
    EXPECT_DOUBLE_EQ(v->dotWidth(0), 6);
}
