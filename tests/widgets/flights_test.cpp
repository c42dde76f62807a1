/*
 * Checks the flights that carry a card or cover from its place on screen to a page, a preview or a
 * target rectangle. Frame functions are tested by value at chosen progress points; whole flights
 * run inside a root navigator whose animation time is stepped by hand, so durations are hit to the
 * millisecond. Results are read as pixels of the grabbed navigator, as route options and as flags
 * written by small waiting coroutines. Those coroutines may need processEvents() to resume after
 * the clock has moved.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/card_flight.h"
#include "widgets/cover_flight.h"
#include "widgets/flight_paint.h"

using tovra::test::SteppingAnimationDriver;

namespace {

// Without autoFillBackground a plain child widget paints nothing of its own; with it, the
// palette's Window colour fills the widget. With no parent the widget is ownerless until a route
// or scroll area takes it.
QWidget* solid(QColor c, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return w;
}

// What a waiter writes lives as long as the waiter: a page a test leaves
// open releases its waiter on a later turn, after the test, when the
// navigator goes.
QCoro::Task<> flagWhenDone(QCoro::Task<> t, std::shared_ptr<bool> done) {
    // Parameters taken by value live in the coroutine frame, which keeps the shared flag alive
    // across the wait. The task cannot be copied, so it is moved into the await.
    co_await std::move(t);
    *done = true;
}
// The optional tells whether the wait is over at all, the QVariant inside it what the page was
// popped with, which may itself be null.
QCoro::Task<> resultInto(QCoro::Task<QVariant> t, std::shared_ptr<std::optional<QVariant>> out) {
    *out = co_await std::move(t);
}

// A shown root navigator with a grey home page holding one orange card.
struct Flights : tovra::test::AppFixture {
    void SetUp() override {
        AppFixture::SetUp();
        nav.resize(1000, 800);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav.push(new Route(o, [this](Route&) {
            QWidget* home = solid(QColor(200, 200, 200));
            card = solid(QColor(255, 128, 0), home);
            card->setGeometry(100, 120, 200, 150);
            return home;
        }));
        nav.show();
        Navigator::setRoot(&nav);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The root is set through a static call and points at a member of this fixture. Clearing
        // it here, before the members are destroyed, keeps it from dangling into the next test.
        Navigator::setRoot(nullptr);
        Motion::setReduced(false);
        AppFixture::TearDown();
    }
    // Maps into the navigator, the space of at(); TovraCardFlight::rectOf gives global positions
    // and would miss when the window is not at the origin.
    QRectF cardInNav() const { return {QPointF(card->mapTo(&nav, QPoint(0, 0))), QSizeF(card->size())}; }
    // Renders the whole navigator anew for one pixel, so a call can add paint events to the
    // widgets in it.
    QColor at(QPoint p) { return QColor(nav.grab().toImage().pixel(p)); }

    SteppingAnimationDriver clock;
    Navigator nav;
    QWidget* card = nullptr;
};

}  // namespace

// The flights' cheap shadow (slices of a template, or a scaled-down blur for
// small boxes) against the shadow painter's whole blur of the same box.
TEST(FlightShadow, MatchesTheWholeBlur) {
    struct Case {
        QRectF box;
        double radius, blur;
    };
    const Case cases[] = {
        {{60.3, 50.6, 200, 150}, 20, 18},    // card sized: too small for the slices
        {{80.5, 70.25, 700, 420}, 28, 24},   // preview sized: sliced
        {{40, 40, 900, 500}, 24, 6},         // a narrow blur
    };
    const QColor colour(0, 0, 0, 0x66);
    for (const Case& c : cases) {
        for (const bool hollow : {false, true}) {
            QImage fast(1100, 700, QImage::Format_ARGB32_Premultiplied), whole(fast.size(), fast.format());
            fast.fill(Qt::transparent);
            whole.fill(Qt::transparent);
            {
                QPainter p(&fast);
                paintFlightShadow(p, c.box, c.radius, colour, QPointF(0, 10), c.blur, hollow);
                QPainter q(&whole);
                // The reference gets its box moved down by 10 and no offset of its own, so it lies
                // where the 10 px offset above puts the fast shadow.
                TovraShadowPainter::paint(q, c.box.translated(0, 10), c.radius, {TovraShadow{colour, {}, c.blur, 0}});
            }
            int worst = 0;
            // A hollow shadow leaves out what the box covers (and its
            // anti-aliased rim).
            QPainterPath covered;
            covered.addRoundedRect(c.box.adjusted(-1.5, -1.5, 1.5, 1.5), c.radius + 1.5, c.radius + 1.5);
            for (int y = 0; y < fast.height(); ++y)
                for (int x = 0; x < fast.width(); ++x) {
                    // The pixel's centre is tested, and the path is grown by 1.5 px so the blended
                    // rim is skipped along with the inside.
                    if (hollow && covered.contains(QPointF(x + 0.5, y + 0.5))) continue;
                    // Black shadow pixels differ in alpha alone, so comparing alpha is enough. The
                    // colour's alpha is 0x66 = 102, which makes the limit of 6 about 6 percent of
                    // it.
                    worst = std::max(worst, std::abs(qAlpha(fast.pixel(x, y)) - qAlpha(whole.pixel(x, y))));
                }
            EXPECT_LE(worst, 6) << "box " << c.box.width() << "x" << c.box.height() << " blur " << c.blur
                                << (hollow ? " hollow" : "");
        }
    }
}

// A translucent box over a shadow whose middle it left out looks as it does
// over the whole shadow: the fill is laid over the middle's colour.
TEST(FlightShadow, ATranslucentFillTakesTheLeftOutMiddle) {
    const QRectF box(100, 80, 700, 400);
    // The fill's alpha 0xB0 is 176 of 255, so about 31 percent of what lies under it shows through
    // and a missing shadow would be noticed.
    const QColor shadow(0, 0, 0, 0x2E), fill(250, 248, 240, 0xB0);
    auto draw = [&](bool leaveOut) {
        QImage img(1000, 600, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(40, 120, 200));
        QPainter p(&img);
        // The return value is the shadow colour missing from the middle; the caller has to blend
        // it into the fill, or the box looks too light.
        const QColor under = paintFlightShadow(p, box, 24, shadow, QPointF(0, 10), 24, leaveOut);
        if (leaveOut) EXPECT_GT(under.alpha(), 0) << "the middle was left out";
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Blending the fill over the shadow colour first and then laying the result on the
        // background gives the same colour as laying down the two in turn.
        p.setBrush(leaveOut ? ColorMath::alphaBlend(fill, under) : fill);
        p.drawRoundedRect(box, 24, 24);
        return img;
    };
    const QImage whole = draw(false), once = draw(true);
    for (const QPoint at : {QPoint(450, 280), QPoint(300, 300), QPoint(50, 500), QPoint(450, 530)}) {
        const QColor a(whole.pixel(at)), b(once.pixel(at));
        EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 3)
            << at.x() << "," << at.y();
    }
}

TEST_F(Flights, RectOfAndSnapshotCrops) {
    const QRectF r = TovraCardFlight::rectOf(card);
    EXPECT_EQ(r.size(), QSizeF(200, 150));
    EXPECT_EQ(r.topLeft(), QPointF(card->mapToGlobal(QPoint(0, 0))));
    QWidget hidden;
    EXPECT_EQ(TovraCardFlight::rectOf(&hidden), QRectF()) << "not laid out: the empty rectangle at the origin";

    const QImage shot = TovraCardFlight::snapshotNow(card, r);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(400, 300)) << "twice the logical resolution";
    EXPECT_EQ(QColor(shot.pixel(200, 150)), QColor(255, 128, 0));
    EXPECT_TRUE(TovraCardFlight::snapshotNow(card, QRectF(r.topLeft(), QSizeF(0.8, 40))).isNull()) << "1.6 px crop";

    // In a scroll view: only the part the viewport shows.
    QScrollArea area;
    area.resize(300, 200);
    QWidget* content = solid(Qt::white);
    content->setFixedSize(280, 1000);
    QWidget* tile = solid(Qt::green, content);
    tile->setGeometry(10, 150, 100, 100);
    area.setWidget(content);
    area.show();
    QApplication::processEvents();
    const QRectF tr = TovraCardFlight::rectOf(tile);
    // The frame and scroll bars take part of the 200 px, so the viewport's real height is read.
    // The tile starts 150 px down: a 198 px viewport would show 48 of its 100 rows, and the
    // picture would be 96 px high.
    const int visible = area.viewport()->height() - 150;
    const QImage half = TovraCardFlight::snapshotNow(tile, tr);
    ASSERT_FALSE(half.isNull());
    EXPECT_EQ(half.height(), visible * 2);
    // Puts the tile's bottom edge at 250 - 600 = -350, far above the viewport.
    area.verticalScrollBar()->setValue(600);
    QApplication::processEvents();
    EXPECT_TRUE(TovraCardFlight::snapshotNow(tile, TovraCardFlight::rectOf(tile)).isNull()) << "entirely outside";
}

TEST_F(Flights, SoftFramesOpenAndClose) {
    const QRectF c(100, 120, 200, 150);
    // The arguments are the progress value, whether the page is closing, the card's rectangle and
    // a flag that darkens the shadow.
    const TovraSoftFrame start = TovraCardMorph::softFrameAt(0, false, c, false);
    EXPECT_EQ(start.snapshotRect, c);
    EXPECT_DOUBLE_EQ(start.snapshot, 1);
    EXPECT_DOUBLE_EQ(start.page, 0);
    EXPECT_DOUBLE_EQ(start.background, 0);
    EXPECT_NEAR(start.pageDy, 0.045, 1e-9);
    EXPECT_NEAR(start.pageScale, 0.984, 1e-9);
    EXPECT_DOUBLE_EQ(start.radius, AppRadii::card());
    EXPECT_EQ(start.shadowOffset, QPointF(0, 6));
    EXPECT_DOUBLE_EQ(start.shadowBlur, 18);
    // fromRgba reads alpha from the top byte; the QColor constructor taking the same number would
    // drop it.
    EXPECT_EQ(start.shadowColor, QColor::fromRgba(0x2E000000));
    EXPECT_EQ(TovraCardMorph::softFrameAt(0, false, c, true).shadowColor, QColor::fromRgba(0x66000000));
    // The picture has swollen by 6 px and gone after 34 % of the opening.
    const TovraSoftFrame swollen = TovraCardMorph::softFrameAt(0.34, false, c, false);
    EXPECT_DOUBLE_EQ(swollen.snapshot, 0);
    EXPECT_EQ(swollen.snapshotRect, c.adjusted(-6, -6, 6, 6));
    EXPECT_NEAR(swollen.radius, AppRadii::card() + 1.8, 1e-9);
    const TovraSoftFrame end = TovraCardMorph::softFrameAt(1, false, c, false);
    EXPECT_DOUBLE_EQ(end.page, 1);
    EXPECT_DOUBLE_EQ(end.background, 1);
    EXPECT_DOUBLE_EQ(end.pageDy, 0);
    EXPECT_DOUBLE_EQ(end.pageScale, 1);

    // Closing: opaque page for the first 40 % of 220 ms, background for 45 %.
    struct Case { double t; bool pageOpaque; bool backgroundOpaque; } cases[] = {
        {1.0, true, true}, {0.61, true, true}, {0.6, true, true}, {0.56, false, true}, {0.55, false, true}, {0.5, false, false}};
    // Closing runs the value from 1 down to 0, so 40 percent elapsed is 0.6 and 45 percent is
    // 0.55. Both bounds still count as opaque: the page is at 0.6 but not at 0.56, the background
    // at 0.55 but not at 0.5. The page thus begins to fade over an intact background.
    for (const auto& k : cases) {
        const TovraSoftFrame f = TovraCardMorph::softFrameAt(k.t, true, c, false);
        EXPECT_EQ(f.page >= 1, k.pageOpaque) << k.t;
        EXPECT_EQ(f.background >= 1, k.backgroundOpaque) << k.t;
    }
    // Below 0.6 the page's share is rescaled to 0..1 before easing: 0.3 / 0.6 = 0.5.
    EXPECT_NEAR(TovraCardMorph::softFrameAt(0.3, true, c, false).page, TovraCurves::easeIn().valueForProgress(0.5), 1e-6);
    // The picture settles back onto the card as the value falls to 0.45.
    EXPECT_DOUBLE_EQ(TovraCardMorph::softFrameAt(0.45, true, c, false).snapshot, 1);
    EXPECT_EQ(TovraCardMorph::softFrameAt(0.45, true, c, false).snapshotRect, c);
}

TEST_F(Flights, MorphFramesAndPreviewTarget) {
    // The target is centred: 60 + 880 + 60 = 1000 and 112 + 576 + 112 = 800.
    EXPECT_EQ(TovraCardMorph::previewTarget(QSizeF(1000, 800)), QRectF(60, 112, 880, 576));
    const QRectF c(100, 120, 200, 150), target(60, 112, 880, 576);
    const TovraMorphFrame a = TovraCardMorph::morphFrameAt(0, false, c, target);
    EXPECT_EQ(a.rect, c);
    EXPECT_DOUBLE_EQ(a.radius, AppRadii::card());
    EXPECT_DOUBLE_EQ(a.surface, 1);
    EXPECT_DOUBLE_EQ(a.content, 0);
    EXPECT_NEAR(a.contentScale, 0.988, 1e-9);
    EXPECT_DOUBLE_EQ(a.shadowBlur, 0);
    const TovraMorphFrame b = TovraCardMorph::morphFrameAt(1, false, c, target);
    EXPECT_EQ(b.rect, target);
    EXPECT_DOUBLE_EQ(b.radius, AppRadii::modal());
    // Near zero EXPECT_DOUBLE_EQ allows practically no error, and (1 - 0.78) / 0.22 need not round
    // to exactly 1, so this check has an absolute tolerance.
    EXPECT_NEAR(b.surface, 0, 1e-12);
    EXPECT_DOUBLE_EQ(b.shadowBlur, 24);
    // The surface covers the content until the curved value reaches 0.78.
    const double v = TovraCurves::easeInOutQuart().valueForProgress(0.6);
    const TovraMorphFrame m = TovraCardMorph::morphFrameAt(0.6, false, c, target);
    EXPECT_NEAR(m.rect.left(), 100 + (60 - 100) * v, 1e-6);
    // The surface fades over the last 0.22 of v; at v = 0.89 half of it is left.
    EXPECT_NEAR(m.surface, 1 - std::clamp((v - 0.78) / 0.22, 0.0, 1.0), 1e-9);
}

TEST_F(Flights, CardPageGrowsFromTheCardAndReleasesItsPicture) {
    const QRectF r = TovraCardFlight::rectOf(card);
    auto result = std::make_shared<std::optional<QVariant>>();
    // The waiter starts running at once, so the page is already pushed at the next check. Its own
    // task may be dropped, because the coroutine frame shares ownership of what it writes to.
    resultInto(TovraCardMorph::openCardPage(card, [](Route&) { return solid(QColor(40, 90, 200)); }, "/ledger",
                                            TovraCardFlight::snapshotOf(card, r), r),
               result);
    ASSERT_EQ(nav.routes().size(), 2);
    Route* page = nav.top();
    EXPECT_EQ(page->name(), QStringLiteral("/ledger"));
    // A page that is not opaque leaves the home page painted beneath it, which the grey pixel
    // checked below relies on.
    EXPECT_FALSE(page->options().opaque);
    EXPECT_EQ(page->options().forwardMs, 300);
    EXPECT_EQ(page->options().reverseMs, 220);
    EXPECT_EQ(TovraCardMorph::heldSnapshots(), 1);
    // First frame: the card's picture sits exactly on the card.
    const QRectF c = cardInNav();
    EXPECT_EQ(at(c.center().toPoint()), QColor(255, 128, 0));
    EXPECT_EQ(at(QPoint(600, 600)), QColor(200, 200, 200)) << "nothing else shows yet";
    clock.advance(150);
    tovra::test::saveShot(&nav, QStringLiteral("card-page-mid"));
    clock.advance(150);
    EXPECT_FALSE(nav.isAnimating());
    EXPECT_EQ(at(QPoint(600, 600)), QColor(40, 90, 200)) << "the page at rest";

    nav.pop(QStringLiteral("done"));
    // The waiter resumes from the event loop. It gets the result on the pop itself, before the 220
    // ms close has run.
    QApplication::processEvents();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->toString(), QStringLiteral("done"));
    clock.advance(220);
    EXPECT_FALSE(nav.isAnimating());
    EXPECT_EQ(TovraCardMorph::heldSnapshots(), 1) << "kept for 800 ms after closing";
    // The 800 ms count from the pop and include the close: 220 + 560 = 780 still holds the
    // picture, and 20 more reach 800 and release it.
    clock.advance(560);
    EXPECT_EQ(TovraCardMorph::heldSnapshots(), 1);
    clock.advance(20);
    EXPECT_EQ(TovraCardMorph::heldSnapshots(), 0);
}

TEST_F(Flights, ReducedMotionOpensCardPagesAtOnce) {
    Motion::setReduced(true);
    const QRectF r = TovraCardFlight::rectOf(card);
    auto result = std::make_shared<std::optional<QVariant>>();
    resultInto(TovraCardMorph::openCardPage(card, [](Route&) { return solid(Qt::blue); }, "/ledger",
                                            TovraCardFlight::snapshotOf(card, r), r),
               result);
    ASSERT_EQ(nav.routes().size(), 2);
    EXPECT_EQ(nav.top()->options().forwardMs, 0);
    EXPECT_FALSE(bool(nav.top()->options().paintPage)) << "no transition view";
    EXPECT_FALSE(nav.isAnimating());
    EXPECT_EQ(TovraCardMorph::heldSnapshots(), 0) << "the picture is not used";
}

TEST_F(Flights, PreviewMorphsOutOfTheCardAndCloses) {
    const QRectF r = TovraCardFlight::rectOf(card);
    auto closed = std::make_shared<bool>(false);
    flagWhenDone(TovraCardMorph::showPreview(card, QColor::fromRgba(0x66000000), [] { return solid(QColor(20, 160, 90)); }, r),
                 closed);
    ASSERT_EQ(nav.popupCount(), 1);
    EXPECT_EQ(nav.top()->options().forwardMs, 280);
    EXPECT_EQ(nav.top()->options().reverseMs, 200);
    const QRectF target = TovraCardMorph::previewTarget(QSizeF(nav.size()));
    // One millisecond in, the surface already hides the card; 1 + 139 = 140 is then half of the
    // 280 ms opening.
    clock.advance(1);
    EXPECT_NE(at(cardInNav().center().toPoint()), QColor(255, 128, 0)) << "the morph surface covers the card";
    clock.advance(139);
    tovra::test::saveShot(&nav, QStringLiteral("card-preview-mid"));
    clock.advance(140);
    EXPECT_FALSE(nav.isAnimating());
    EXPECT_EQ(at(target.center().toPoint()), QColor(20, 160, 90)) << "the preview at rest in the target box";
    // A tap on the preview closes it.
    QWidget* box = nav.findChild<QWidget*>(QStringLiteral("tovra-card-preview-box"));
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton);
    clock.advance(200);
    QApplication::processEvents();
    EXPECT_TRUE(*closed);
    EXPECT_EQ(nav.popupCount(), 0);
}

// Paints a small square in its middle, nothing elsewhere; counts its paints.
class FlightsCountingPreview : public QWidget {
public:
    int paints = 0;

protected:
    // Counting here also catches paints into a picture, not just those on screen. The 40 px square
    // is centred and the rest stays unpainted, as the widget fills no background.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(QRect(rect().center() - QPoint(20, 20), QSize(40, 40)), QColor(20, 160, 90));
    }
};

TEST_F(Flights, APreviewIsPicturedOnItsTapsNotInItsFrames) {
    const QRectF r = TovraCardFlight::rectOf(card);
    FlightsCountingPreview* preview = nullptr;
    auto closed = std::make_shared<bool>(false);
    flagWhenDone(TovraCardMorph::showPreview(card, QColor::fromRgba(0x66000000),
                                             [&preview] { return preview = new FlightsCountingPreview; }, r),
                 closed);
    QApplication::processEvents();
    ASSERT_TRUE(preview);
    const int opened = preview->paints;
    EXPECT_GE(opened, 1) << "pictured on the tap";
    // 27 steps of 10 ms stop at 270 of 280, still in the morph; the 20 ms after the checks carry
    // it past the end.
    for (int i = 0; i < 27; ++i) clock.advance(10);
    ASSERT_TRUE(nav.isAnimating());
    EXPECT_EQ(preview->paints, opened) << "no frame of the morph paints the preview";
    clock.advance(20);
    QApplication::processEvents();
    EXPECT_FALSE(nav.isAnimating());
    EXPECT_GT(preview->paints, opened) << "live at rest";

    const int before = preview->paints;
    QTest::mouseClick(nav.findChild<QWidget*>(QStringLiteral("tovra-card-preview-box")), Qt::LeftButton);
    EXPECT_EQ(preview->paints, before + 1) << "pictured on the closing tap";
    clock.advance(20);
    // Where the preview paints nothing its picture adds nothing (no window
    // background): inside the box, away from the square, the barrier over the
    // page looks as it does beside the box.
    const QRectF target = TovraCardMorph::previewTarget(QSizeF(nav.size()));
    // With the target at 60, 112 and 880 x 576 this is 880, 628, far from the 40 px square around
    // 500, 400. The other point, 992, 628, is at the same height but past the box's right edge at
    // 940.
    const QColor inside = at(QPoint(int(target.right()) - 60, int(target.bottom()) - 60));
    const QColor outside = at(QPoint(nav.width() - 8, int(target.bottom()) - 60));
    EXPECT_LE(std::abs(inside.red() - outside.red()), 12) << qPrintable(inside.name() + u' ' + outside.name());
    EXPECT_LE(std::abs(inside.green() - outside.green()), 12) << qPrintable(inside.name() + u' ' + outside.name());
    // Taken after the grabs above, so paints they cause are not charged to the closing frames.
    const int closing = preview->paints;
    // 20 + 160 = 180 of the 200 ms close, so it is still running when the count is checked.
    for (int i = 0; i < 16; ++i) clock.advance(10);
    ASSERT_TRUE(nav.isAnimating());
    EXPECT_EQ(preview->paints, closing) << "no frame of the close paints the preview";
    clock.advance(40);
    QApplication::processEvents();
    EXPECT_TRUE(*closed);
}

TEST_F(Flights, CoverFlightLooksAndLifetime) {
    const TovraCoverLook a = TovraCoverFlight::lookAt(0, QRectF(0, 0, 10, 10), QRectF(100, 100, 50, 50));
    EXPECT_DOUBLE_EQ(a.radius, AppRadii::card() - 4);
    EXPECT_EQ(a.shadowOffset, QPointF(0, 6));
    EXPECT_DOUBLE_EQ(a.shadowBlur, 16);
    const TovraCoverLook b = TovraCoverFlight::lookAt(1, QRectF(0, 0, 10, 10), QRectF(100, 100, 50, 50));
    EXPECT_DOUBLE_EQ(b.radius, AppRadii::card());
    EXPECT_EQ(b.shadowOffset, QPointF(0, 10));
    EXPECT_DOUBLE_EQ(b.shadowBlur, 28);
    EXPECT_EQ(b.rect, QRectF(100, 100, 50, 50));
    const TovraCoverLook m = TovraCoverFlight::lookAt(0.5, QRectF(0, 0, 10, 10), QRectF(100, 100, 50, 50));
    EXPECT_DOUBLE_EQ(m.radius, AppRadii::card() - 2);
    EXPECT_DOUBLE_EQ(m.shadowBlur, 22);

    QPixmap cover(60, 40);
    cover.fill(QColor(220, 40, 120));
    // fly() takes global rectangles, while firstLook() and at() use the navigator's own; g is the
    // shift between them.
    const QPointF g(nav.mapToGlobal(QPoint(0, 0)));
    const QRectF from = QRectF(100, 120, 200, 150).translated(g), to = QRectF(500, 80, 400, 260).translated(g);

    auto done = std::make_shared<bool>(false);
    flagWhenDone(TovraCoverFlight::fly(&nav, cover, 300, QRectF(from.topLeft(), QSizeF(0, 150)), to), done);
    // No events have run since the call: the flight's task is already finished, and the waiter
    // goes through without suspending.
    EXPECT_TRUE(*done) << "a zero-width rectangle flies nothing";
    EXPECT_EQ(TovraCoverFlight::activeCount(), 0);

    *done = false;
    flagWhenDone(TovraCoverFlight::fly(&nav, cover, 300, from, to), done);
    ASSERT_EQ(TovraCoverFlight::activeCount(), 1);
    EXPECT_EQ(TovraCoverFlight::firstLook()->rect, QRectF(100, 120, 200, 150));
    EXPECT_EQ(at(QPoint(200, 195)), QColor(220, 40, 120));
    auto* view = nav.findChild<QWidget*>(QStringLiteral("tovra-cover-flight"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(150);
    const double e = TovraCurves::easeOutQuint().valueForProgress(0.5);
    // Half of 300 ms is progress 0.5, eased to e; the left edge goes from 100 to 500, a way of
    // 400.
    EXPECT_NEAR(TovraCoverFlight::firstLook()->rect.left(), 100 + 400 * e, 1e-3);
    EXPECT_NEAR(TovraCoverFlight::firstLook()->radius, AppRadii::card() - 4 * (1 - e), 1e-3);
    clock.advance(150);
    QApplication::processEvents();
    EXPECT_TRUE(*done);
    EXPECT_EQ(TovraCoverFlight::activeCount(), 0);

    // resolveTo: none keeps the target; a rectangle replaces it.
    struct Case { std::optional<QRectF> resolved; QRectF landing; } cases[] = {
        {std::nullopt, QRectF(500, 80, 400, 260)},
        {QRectF(), QRectF(500, 80, 400, 260)},
        {QRectF(20, 600, 100, 80).translated(g), QRectF(20, 600, 100, 80)}};
    // A rectangle without area counts as no answer, so the second case lands on the original
    // target as the first does.
    for (const auto& k : cases) {
        *done = false;
        const auto resolved = k.resolved;
        flagWhenDone(TovraCoverFlight::fly(&nav, cover, 220, from, to, TovraCurves::easeInOutCubic(),
                                           [resolved] { return resolved; }),
                     done);
        EXPECT_EQ(TovraCoverFlight::firstLook()->rect, QRectF(100, 120, 200, 150)) << "waits a frame at `from`";
        // Ends the one-frame wait, so that the 220 ms are counted from here; 219 leaves the cover
        // within 1 px of its landing, and the last millisecond completes the flight.
        QApplication::processEvents();
        clock.advance(219);
        EXPECT_NEAR(TovraCoverFlight::firstLook()->rect.left(), k.landing.left(), 1.0);
        EXPECT_NEAR(TovraCoverFlight::firstLook()->rect.top(), k.landing.top(), 1.0);
        clock.advance(1);
        QApplication::processEvents();
        EXPECT_TRUE(*done);
    }

    Motion::setReduced(true);
    *done = false;
    flagWhenDone(TovraCoverFlight::fly(&nav, cover, 300, from, to), done);
    // Reduced motion has the same outcome as an empty start rectangle: finished at once, with no
    // flight left active.
    EXPECT_TRUE(*done);
    EXPECT_EQ(TovraCoverFlight::activeCount(), 0);
}
