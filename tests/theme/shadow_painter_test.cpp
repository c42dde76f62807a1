#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "theme/shadow_painter.h"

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
