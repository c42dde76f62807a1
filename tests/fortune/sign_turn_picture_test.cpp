// The turning card's hand-filtered picture against QPainter's own
// smoothed drawing of the same picture through the same transform, and
// its light bands against the bands painted as gradients.
#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "fortune/sign_turn_picture.h"

namespace {

// The size is in logical units; multiplied by the device pixel ratio it gives the pixels, 240 by
// 180 at 2x. The sides differ, so swapping width and height would show.
constexpr QSize kTurnTestCard(120, 90);

// A rounded page with a wash, stripes and a dot: edges of every slant.
void turnTestFaces(SignTurnPicture& pic, qreal dpr) {
    pic.resetFaces(kTurnTestCard * dpr, dpr);
    // The painting below must reach the picture's own pixels, because the tests read it back
    // through pic.faces(). An ordinary shared QImage copy would detach as soon as a painter opened
    // on it.
    QImage area = pic.facesArea();
    QPainter p(&area);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kTurnTestCard)), 14, 14);
    // The clip leaves the corners clear and cuts off stripes that run past the page: the last one
    // starts at x = 114 and heads for 134, beyond the width of 120.
    p.setClipPath(outline);
    QLinearGradient wash(0, 0, kTurnTestCard.width(), kTurnTestCard.height());
    wash.setColorAt(0, QColor(250, 246, 236));
    wash.setColorAt(1, QColor(236, 214, 170));
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(kTurnTestCard)), wash);
    p.setPen(QPen(QColor(20, 90, 80), 1.5));
    for (int x = 10; x < kTurnTestCard.width(); x += 13) p.drawLine(QPointF(x, 8), QPointF(x + 20, 80));
    p.setBrush(QColor(200, 60, 40));
    p.drawEllipse(QPointF(60, 45), 12, 12);
}

// The card's transform for a device: QPainter draws the same picture there.
QImage turnTestByPainter(const SignTurnPicture& pic, qreal dpr, const QTransform& toDevice, const QSize& device) {
    QImage out(device, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const double m = SignTurnPicture::kMargin;
    // QTransform products apply from left to right. Pixel (m, m) of the picture, just inside the
    // margin, moves to the card's origin, pixels shrink to logical units, and only then does the
    // card's own transform apply.
    p.setTransform(QTransform::fromTranslate(-m, -m) * QTransform::fromScale(1 / dpr, 1 / dpr) * toDevice);
    QImage plain = pic.faces();
    // The scale by 1 / dpr is already in the transform; left on the image, the ratio would make
    // drawImage shrink it a second time.
    plain.setDevicePixelRatio(1);
    p.drawImage(QPointF(0, 0), plain);
    return out;
}

// turned returns only the piece it made and reports its place in at. Drawing that piece on a clear
// canvas of the full device size makes it comparable pixel by pixel with QPainter's version. The
// default null bounds set no limit.
QImage turnTestByHand(SignTurnPicture& pic, qreal dpr, const QTransform& toDevice, const QSize& device,
                      const std::optional<SignShine>& shine = std::nullopt, QRect bounds = QRect()) {
    QPoint at;
    const QImage turned = pic.turned(pic.faces(), dpr, toDevice, bounds, shine, QColor(255, 252, 245), &at);
    QImage out(device, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(at, turned);
    return out;
}

struct TurnTestDiff {
    int worst = 0;      // largest channel difference anywhere
    double mean = 0;    // mean channel difference where either is drawn
};

// The loops follow a's size, so b must be at least as large. Both images should be in the same
// format, which is why callers convert the turned picture first.
TurnTestDiff turnTestCompare(const QImage& a, const QImage& b) {
    TurnTestDiff d;
    double sum = 0;
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Background that is clear in both images is left out, or it would dilute the mean. A
            // pixel drawn in only one of them still counts, so a shifted outline shows up.
            if (qAlpha(p) == 0 && qAlpha(q) == 0) continue;
            const int c = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.worst = std::max(d.worst, c);
            sum += c;
            ++n;
        }
    d.mean = n ? sum / n : 0;
    return d;
}

// The turn's matrix about the card's centre, placed at (40, 30) on the device.
QTransform turnTestFlip(double angle, double scale, qreal dpr) {
    // The third value is the perspective: x and y are divided by 1 - 0.0014 * sin(angle) * x. At
    // angle 0.5 and scale 0.97 the right edge, 58.2 from the centre, lands about 53.2 away and the
    // left edge about 49.2, so the right side looks nearer.
    const QTransform turn(std::cos(angle), 0, -0.0014 * std::sin(angle), 0, 1, 0, 0, 0, 1);
    const QPointF c(kTurnTestCard.width() / 2.0, kTurnTestCard.height() / 2.0);
    // The order matters: the centre goes to the origin so that scaling and turning happen about
    // it, then the card is moved back and placed, and the device ratio comes last. At 2x the
    // centre (60, 45) ends at (200, 150).
    return QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(scale, scale) * turn *
           QTransform::fromTranslate(c.x() + 40, c.y() + 30) * QTransform::fromScale(dpr, dpr);
}

}  // namespace

TEST(SignTurnPicture, UnturnedItIsThePictureItself) {
    SignTurnPicture pic;
    turnTestFaces(pic, 1);
    QPoint at;
    const QImage turned = pic.turned(pic.faces(), 1, QTransform::fromTranslate(7, 5), QRect(), std::nullopt, Qt::white, &at);
    // The shift of (7, 5) less a border of 2 pixels on each side gives (5, 3).
    EXPECT_EQ(at, QPoint(5, 3));  // the clear border sits around the card
    QImage faces = pic.faces();
    faces.setDevicePixelRatio(1);
    // A shift by whole pixels must not blur anything, so the match is exact. QImage equality also
    // compares formats, hence the conversion.
    EXPECT_EQ(turned.convertToFormat(QImage::Format_ARGB32_Premultiplied), faces);
}

TEST(SignTurnPicture, TurnedItLooksAsQPainterDrawsIt) {
    struct Case {
        const char* name;
        qreal dpr;
        QTransform toDevice;
    };
    QTransform rotated;
    rotated.translate(70, 20);
    // Calls on a QTransform apply to points in reverse, so the card is rotated first and then
    // shifted.
    rotated.rotate(17);
    // The cases cover different sampling problems. Near edge-on the card is only about 25 pixels
    // wide, so many source columns fall on one pixel; past half-way the cosine is negative and the
    // picture is mirrored. The flips alone keep card columns upright, while the last case mixes x
    // and y.
    const Case cases[] = {
        {"shrunk, between pixels", 1, QTransform::fromScale(0.93, 0.93) * QTransform::fromTranslate(30.5, 20.25)},
        {"early in the turn", 1, turnTestFlip(0.5, 0.97, 1)},
        {"nearly edge-on", 1, turnTestFlip(1.35, 0.94, 1)},
        {"the back, past half-way", 1, turnTestFlip(M_PI + 0.7, 0.95, 1)},
        {"on a 2x screen", 2, turnTestFlip(0.8, 0.96, 2)},
        {"turned on the device too", 1, QTransform(turnTestFlip(0.6, 1, 1)) * rotated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignTurnPicture pic;
        turnTestFaces(pic, c.dpr);
        const QSize device = QSize(260, 200) * c.dpr;
        const TurnTestDiff d = turnTestCompare(turnTestByPainter(pic, c.dpr, c.toDevice, device),
                                               turnTestByHand(pic, c.dpr, c.toDevice, device));
        // The filters round differently and smooth the outline their own way.
        EXPECT_LT(d.mean, 0.5);
        EXPECT_LE(d.worst, 16);
    }
}

TEST(SignTurnPicture, TheLightBandsAreTheSlantedGradientsOverTheFaces) {
    SignTurnPicture pic;
    turnTestFaces(pic, 1);
    // Each band is left edge, width and peak alpha, the first two as shares of the card's width.
    // On 120 units the wide band runs from 12 to 81.6 and the narrow one from 36 to 76.8.
    const SignShine shine{0.8, {0.1, 0.58, 58.0 / 255}, {0.3, 0.34, 150.0 / 255}};
    const QColor light(255, 252, 245);
    // The bands painted on the picture as gradient strips, leaning 0.3 rad,
    // kept to where the faces are.
    QImage painted = pic.faces();
    {
        QPainter p(&painted);
        // SourceAtop keeps the alpha already in the picture, so the bands stay off the clear
        // corners and margin.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.translate(SignTurnPicture::kMargin, SignTurnPicture::kMargin);
        p.setOpacity(shine.strength);
        const double w = kTurnTestCard.width(), h = kTurnTestCard.height();
        for (const SignShineBand& band : {shine.wide, shine.narrow}) {
            QColor peak = light;
            peak.setAlphaF(band.peakAlpha);
            QColor clear = peak;
            clear.setAlpha(0);
            // The strip reaches from -0.45 to 1.45 of the height, so it still covers the card from
            // top to bottom once it leans. Its middle is at half height, the point the rotation
            // below turns about.
            const QRectF r(band.left * w, -0.45 * h, band.width * w, h * 1.9);
            QLinearGradient g(r.left(), 0, r.right(), 0);
            g.setColorAt(0, clear);
            g.setColorAt(0.5, peak);
            g.setColorAt(1, clear);
            // Each band needs the unrotated painter; without save and restore the second would
            // lean twice.
            p.save();
            p.translate(r.center());
            p.rotate(qRadiansToDegrees(-0.3));
            p.translate(-r.center());
            p.fillRect(r, g);
            p.restore();
        }
    }
    QPoint at;
    const QImage byHand = pic.turned(pic.faces(), 1, QTransform(), QRect(), shine, light, &at);
    const TurnTestDiff d = turnTestCompare(painted, byHand.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_LE(d.worst, 3);
    // And the light shows: the bands brighten the wash.
    const TurnTestDiff dark = turnTestCompare(pic.faces(), byHand.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_GT(dark.worst, 20);
}

TEST(SignTurnPicture, OnlyThePixelsInsideTheBoundsAreMade) {
    SignTurnPicture pic;
    turnTestFaces(pic, 1);
    const QTransform t = turnTestFlip(0.7, 0.96, 1);
    const QRect bounds(60, 50, 40, 30);
    QPoint at;
    // copy() gives part its own pixels before the same picture is turned again for whole.
    const QImage part = pic.turned(pic.faces(), 1, t, bounds, std::nullopt, Qt::white, &at).copy();
    // The bounds lie entirely within the turned card, so the result fills them exactly.
    EXPECT_EQ(QRect(at, part.size()), bounds);
    const QImage whole = turnTestByHand(pic, 1, t, QSize(260, 200));
    // The match is exact, so limiting the area must not change how a pixel inside it is sampled.
    EXPECT_EQ(part.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              whole.copy(bounds).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}
