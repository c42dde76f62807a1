#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include "theme/shadow_painter.h"
#include "theme/tokens.h"

namespace {

QImage shadowOf(const TovraShadows& s) {
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    TovraShadowPainter::paint(p, QRectF(50, 50, 100, 60), 22, s);
    return img;
}

}  // namespace

TEST(TovraShadowPainter, SoftShadowFallsOffBelowTheBox) {
    const TovraShadow s{QColor(0, 0, 0, 200), QPointF(0, 10), 24, 0};
    const QImage img = shadowOf({s});
    const int under = qAlpha(img.pixel(100, 112));  // just below the box, inside the offset
    const int further = qAlpha(img.pixel(100, 130));
    const int far = qAlpha(img.pixel(100, 190));
    EXPECT_GT(under, further);
    EXPECT_GT(further, 0);
    EXPECT_EQ(far, 0);
    // Offset down: more shadow below the box than above it.
    EXPECT_GT(qAlpha(img.pixel(100, 115)), qAlpha(img.pixel(100, 45)));
    // The blur spreads sideways as well.
    EXPECT_GT(qAlpha(img.pixel(45, 80)), 0);
}

TEST(TovraShadowPainter, SpreadGrowsAndZeroBlurIsSharp) {
    const QImage wide = shadowOf({{QColor(0, 0, 0, 255), QPointF(0, 0), 0, 10}});
    EXPECT_EQ(qAlpha(wide.pixel(100, 45)), 255);  // 5 px above the box, inside the spread
    EXPECT_EQ(qAlpha(wide.pixel(100, 35)), 0);
    const QImage shrunk = shadowOf({{QColor(0, 0, 0, 255), QPointF(0, 0), 0, -10}});
    EXPECT_EQ(qAlpha(shrunk.pixel(100, 55)), 0);
    EXPECT_EQ(qAlpha(shrunk.pixel(100, 80)), 255);
    EXPECT_EQ(qAlpha(shadowOf({{QColor(0, 0, 0, 0), QPointF(0, 4), 16, 0}}).pixel(100, 112)), 0);
}

// A box large enough is drawn from nine pieces of a small template; they
// must land exactly where one blurred picture of the whole shadow would:
// no seam, no pixel moved, whatever the fraction of the box's size and
// position and the painter's offset, on a screen of one or two pixels per point.
TEST(TovraShadowPainter, PiecesMatchTheWholePicture) {
    const TovraShadows card = AppShadows::card(TovraColors::lightPalette());
    const TovraShadows cardDark = AppShadows::card(TovraColors::darkPalette());
    const TovraShadows large = AppShadows::lg(TovraColors::lightPalette());
    const TovraShadows tinted{{QColor(200, 40, 90, 160), QPointF(3, -6), 16, 4}};
    struct Case {
        const char* name;
        QRectF box;
        double radius;
        TovraShadows shadows;
        QPointF shift;
        double opacity;
        double dpr = 1;
    };
    const Case cases[] = {
        {"card", {40, 40, 320, 200}, 22, card, {}, 1},
        {"dark card", {40, 40, 320, 200}, 22, cardDark, {}, 1},
        {"half pixels", {40.5, 39.5, 300.5, 180.5}, 18, card, {}, 1},
        {"quarter pixels", {61.25, 50.75, 255.25, 301.75}, 12, cardDark, {}, 1},
        {"moved painter", {33.2, 41.6, 250, 260}, 22, card, {0.3, 0.7}, 1},
        {"square corners", {60, 60, 400, 240}, 0, tinted, {}, 1},
        {"large blur", {120, 110, 420, 380}, 28, large, {}, 1},
        {"faded", {40, 40, 320, 200}, 22, cardDark, {}, 0.45},
        {"too small for pieces", {80, 80, 90, 70}, 22, card, {}, 1},
        {"double density", {40, 40, 220, 180}, 22, card, {}, 1, 2},
    };
    for (const Case& c : cases) {
        QImage pieces(QSize(700, 640) * c.dpr, QImage::Format_ARGB32_Premultiplied), whole(pieces.size(), pieces.format());
        pieces.setDevicePixelRatio(c.dpr);
        whole.setDevicePixelRatio(c.dpr);
        pieces.fill(Qt::transparent);
        whole.fill(Qt::transparent);
        for (auto [img, split] : {std::pair{&pieces, true}, std::pair{&whole, false}}) {
            QPainter p(img);
            p.translate(c.shift);
            p.setOpacity(c.opacity);
            if (split) TovraShadowPainter::paint(p, c.box, c.radius, c.shadows);
            else TovraShadowPainter::paintWhole(p, c.box, c.radius, c.shadows);
        }
        int differing = 0, worst = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < pieces.height(); ++y)
            for (int x = 0; x < pieces.width(); ++x)
                if (pieces.pixel(x, y) != whole.pixel(x, y)) {
                    if (differing++ == 0) first = QPoint(x, y);
                    const QRgb a = pieces.pixel(x, y), b = whole.pixel(x, y);
                    worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                      std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
        // Faded or scaled, a picture and a stretch of it round apart by a level.
        EXPECT_LE(worst, c.opacity < 1 || c.dpr != 1 ? 1 : 0)
            << c.name << ": " << differing << " pixels differ, the first at " << first.x() << "," << first.y();
        EXPECT_GT(qAlpha(whole.pixel(int(c.box.center().x() * c.dpr), int((c.box.bottom() + 6) * c.dpr))), 0) << c.name;
    }
}

// Pictures made ahead on the thread pool are the ones a paint would make,
// whether the paint takes them from their job or a later prepare has put
// them in the cache: the pieces still match one blurred picture of the whole
// shadow, and a box too small for pieces still gets its shadow.
TEST(TovraShadowPainter, PreparedPicturesPaintWhatAPaintMakes) {
    struct Case {
        const char* name;
        QRectF box;
        double radius;
        QColor colour;  // one per case, so no case finds another's picture
        bool inCache;
        bool pieces;
    };
    const Case cases[] = {
        {"pieces taken from their job", {40, 40, 320, 200}, 22, QColor(10, 20, 30, 101), false, true},
        {"pieces from the cache", {40.5, 39.5, 300.5, 180.5}, 18, QColor(10, 20, 30, 102), true, true},
        {"whole picture taken from its job", {80, 80, 90, 70}, 22, QColor(10, 20, 30, 103), false, false},
        {"whole picture from the cache", {80, 80, 91, 72}, 22, QColor(10, 20, 30, 104), true, false},
    };
    int other = 0;
    for (const Case& c : cases) {
        const TovraShadows shadows{TovraShadow{c.colour, QPointF(0, 10), 24, 0}};
        TovraShadowPainter::prepare(c.box, c.radius, shadows);
        if (c.inCache) {
            // Done, then swept into the cache by the next prepare.
            QThreadPool::globalInstance()->waitForDone();
            TovraShadowPainter::prepare(QRectF(0, 0, 20, 20), 4, {TovraShadow{QColor(1, 2, 3, 10 + other++), {}, 6, 0}});
        }
        QImage prepared(500, 400, QImage::Format_ARGB32_Premultiplied), whole(prepared.size(), prepared.format());
        prepared.fill(Qt::transparent);
        whole.fill(Qt::transparent);
        {
            QPainter p(&prepared);
            TovraShadowPainter::paint(p, c.box, c.radius, shadows);
        }
        EXPECT_GT(qAlpha(prepared.pixel(int(c.box.center().x()), int(c.box.bottom() + 6))), 0) << c.name;
        if (!c.pieces) continue;
        {
            QPainter p(&whole);
            TovraShadowPainter::paintWhole(p, c.box, c.radius, shadows);
        }
        EXPECT_EQ(prepared, whole) << c.name;
    }
}
