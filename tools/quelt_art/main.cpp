// Paints the mixer's home picture: a soft watercolour of rain outside a
// window, with books and a cup of tea on the sill, and writes it as WebP.
//   QT_QPA_PLATFORM=offscreen build/tools/quelt_art --out assets/velmor/rain-quelt.webp
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

#include "games/game_random.h"

namespace QueltArt {

// Most positions below are plain pixel values chosen for this size, so changing it does not scale
// the scene.
constexpr int kW = 1800;
constexpr int kH = 1000;

// A blot of thin paint: many translucent ellipses around a centre.
void wash(QPainter& p, GameRandom& rnd, QPointF c, double rx, double ry, QColor color, int layers) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < layers; ++i) {
        QColor k = color;
        // With nextDouble running from 0 to 1, each layer has 5 to 12 percent of the colour's own
        // alpha. Ten layers of an opaque colour at the average 8.5 percent cover about 59 percent
        // where they all overlap, and less towards the edge, which makes the soft rim.
        k.setAlphaF(color.alphaF() * (0.05 + 0.07 * rnd.nextDouble()));
        p.setBrush(k);
        // The centre moves by up to a quarter of the radius and the radius varies from 0.6 to 1.1
        // of it, so paint can reach 1.35 times the given radius: 162 pixels for 120.
        const double dx = (rnd.nextDouble() - 0.5) * rx * 0.5, dy = (rnd.nextDouble() - 0.5) * ry * 0.5;
        const double sx = rx * (0.6 + 0.5 * rnd.nextDouble()), sy = ry * (0.6 + 0.5 * rnd.nextDouble());
        p.drawEllipse(QPointF(c.x() + dx, c.y() + dy), sx, sy);
    }
}

// Paints from back to front. Washes and rain run past the edges of the glass, and the frame and
// sill painted after them cover much of that, so the order of the steps matters.
QImage paint() {
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(QColor(0xEE, 0xEA, 0xE2));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The fixed seed makes each run give the same picture. All steps draw from this one sequence,
    // so adding or removing a random call changes everything painted after it.
    GameRandom rnd(20261217);
    // Paper tone and the grey-blue sky beyond the glass.
    QLinearGradient sky(0, 0, 0, kH);
    sky.setColorAt(0, QColor(0x9F, 0xB0, 0xBD));
    sky.setColorAt(0.6, QColor(0xC9, 0xD2, 0xD6));
    sky.setColorAt(1, QColor(0xDD, 0xDE, 0xD8));
    // Covers x 260 to 1540 and y 70 to 710; the sill below starts at the same 710.
    const QRectF glass(260, 70, 1280, 640);
    p.fillRect(glass, sky);
    // Distant trees and roofs as soft washes.
    for (int i = 0; i < 26; ++i)
        wash(p, rnd, QPointF(glass.left() + rnd.nextDouble() * glass.width(), 470 + rnd.nextDouble() * 120), 120, 70,
             QColor(0x6F, 0x86, 0x78, 255), 10);
    for (int i = 0; i < 9; ++i)
        wash(p, rnd, QPointF(glass.left() + 80 + i * 140, 560), 110, 40, QColor(0x7D, 0x85, 0x8A, 255), 8);
    // Rain: fine slanted strokes and drops running down the pane.
    for (int i = 0; i < 900; ++i) {
        const double x = glass.left() + rnd.nextDouble() * glass.width();
        const double y = glass.top() + rnd.nextDouble() * glass.height();
        const double len = 18 + rnd.nextDouble() * 40;
        p.setPen(QPen(QColor(255, 255, 255, 40 + rnd.nextInt(70)), 1.2 + rnd.nextDouble()));
        // Each stroke leans left by 18 percent of its length: one of 50 pixels goes 50 down and 9
        // to the left.
        p.drawLine(QPointF(x, y), QPointF(x - len * 0.18, y + len));
    }
    for (int i = 0; i < 70; ++i) {
        const double x = glass.left() + rnd.nextDouble() * glass.width();
        const double y = glass.top() + rnd.nextDouble() * glass.height();
        const double r = 3 + rnd.nextDouble() * 6;
        // The bright centre sits a third of the radius up and to the left, so each drop looks lit
        // from that side.
        QRadialGradient g(QPointF(x - r / 3, y - r / 3), r * 1.4);
        g.setColorAt(0, QColor(255, 255, 255, 150));
        g.setColorAt(1, QColor(120, 140, 150, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(x, y), r * 0.8, r);
    }
    // The window frame and its cross bars, in warm wood washes.
    const QColor wood(0x8A, 0x6E, 0x55);
    // The solid fill hides what lies behind the bar; the washes on top give it grain and spill a
    // little over its edges.
    auto bar = [&](QRectF r) {
        p.fillRect(r, QColor(0x9C, 0x80, 0x66));
        for (int i = 0; i < 6; ++i) wash(p, rnd, r.center(), r.width() / 2, r.height() / 2, wood, 6);
    };
    bar(QRectF(glass.left() - 40, glass.top() - 40, glass.width() + 80, 40));
    bar(QRectF(glass.left() - 40, glass.top(), 40, glass.height()));
    bar(QRectF(glass.right(), glass.top(), 40, glass.height()));
    bar(QRectF(glass.center().x() - 14, glass.top(), 28, glass.height()));
    // The cross bar lies 45 percent of the way down: 70 + 288 puts its top at y 358.
    bar(QRectF(glass.left(), glass.top() + glass.height() * 0.45, glass.width(), 22));
    // The sill.
    QLinearGradient sill(0, 710, 0, kH);
    sill.setColorAt(0, QColor(0xD9, 0xC8, 0xB0));
    sill.setColorAt(1, QColor(0xC4, 0xAE, 0x92));
    // Opaque, so it covers rain and washes that ran below the glass.
    p.fillRect(QRectF(0, 710, kW, kH - 710), sill);
    for (int i = 0; i < 14; ++i) wash(p, rnd, QPointF(rnd.nextDouble() * kW, 760 + rnd.nextDouble() * 200), 260, 60, QColor(0xA8, 0x8C, 0x6E), 6);
    // A stack of books on the left.
    const QColor books[] = {QColor(0x70, 0x89, 0x6A), QColor(0xB8, 0x7A, 0x55), QColor(0x6D, 0x80, 0x90), QColor(0xD8, 0xC5, 0x8F)};
    // Holds the bottom edge of the next book, so the stack is built upwards from just above the
    // sill line at 710.
    double y = 700;
    for (int i = 0; i < 4; ++i) {
        const double h = 34 + rnd.nextDouble() * 12;
        // Each book is 22 pixels narrower than the one below before the random part: 330, 308, 286
        // and 264.
        const double w = 330 - i * 22 + rnd.nextDouble() * 20;
        const double x = 430 + rnd.nextDouble() * 24 - i * 6;
        QPainterPath book;
        book.addRoundedRect(QRectF(x, y - h, w, h), 6, 6);
        QColor c = books[i];
        c.setAlphaF(0.85);
        p.fillPath(book, c);
        p.fillRect(QRectF(x + 8, y - h + 6, w - 16, 4), QColor(255, 255, 255, 70));
        // Leaves a gap of 2 pixels: a first book 40 high puts the next one's bottom at 658.
        y -= h + 2;
    }
    // The cup of tea with its saucer and a wisp of steam.
    const QPointF cup(1180, 650);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xF1, 0xEA, 235));
    // The saucer comes before the cup, so the cup's base stands in front of it.
    p.drawEllipse(QPointF(cup.x(), cup.y() + 58), 150, 24);
    QPainterPath body;
    body.moveTo(cup.x() - 90, cup.y() - 40);
    // Such a curve goes only three quarters of the way to its control points: from the rim at y
    // 610 towards 710, the bottom of the cup lies at 685.
    body.cubicTo(cup.x() - 90, cup.y() + 60, cup.x() + 90, cup.y() + 60, cup.x() + 90, cup.y() - 40);
    body.closeSubpath();
    p.fillPath(body, QColor(0xF7, 0xF4, 0xEE));
    p.setPen(QPen(QColor(0xF7, 0xF4, 0xEE), 16));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counted anticlockwise from the right. The arc runs
    // from -70 to 90 degrees, so the handle is open towards the cup.
    p.drawArc(QRectF(cup.x() + 70, cup.y() - 22, 60, 52), -70 * 16, 160 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB8, 0x8A, 0x55, 220));
    // The tea is 88 wide to each side and the cup 90, which leaves a thin rim showing.
    p.drawEllipse(QPointF(cup.x(), cup.y() - 40), 88, 14);
    p.setPen(QPen(QColor(255, 255, 255, 110), 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        QPainterPath steam;
        const double sx = cup.x() - 30 + i * 30;
        steam.moveTo(sx, cup.y() - 70);
        steam.cubicTo(sx - 24, cup.y() - 120, sx + 24, cup.y() - 150, sx, cup.y() - 200);
        p.drawPath(steam);
    }
    // Paper grain over everything.
    for (int i = 0; i < 14000; ++i) {
        // Very faint light or dark specks of 2 by 2 pixels. All 14000 together cover at most about
        // 3 percent of the picture.
        const QColor g = rnd.nextBool() ? QColor(255, 255, 255, 18) : QColor(60, 50, 40, 12);
        p.fillRect(QRectF(rnd.nextDouble() * kW, rnd.nextDouble() * kH, 2, 2), g);
    }
    return img;
}

}  // namespace QueltArt

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addOption({QStringLiteral("out"), QStringLiteral("The WebP file to write."), QStringLiteral("path")});
    cli.process(app);
    const QString out = cli.value(QStringLiteral("out"));
    // There is no default path. A missing one ends with code 2, a failed write with code 1.
    if (out.isEmpty()) {
        fprintf(stderr, "quelt_art: --out is required\n");
        return 2;
    }
    // The format is named outright, so the file's ending does not decide it. Writing needs Qt's
    // WebP image plugin; without it, write fails and the reason is printed.
    QImageWriter writer(out, "webp");
    writer.setQuality(82);
    if (!writer.write(QueltArt::paint())) {
        fprintf(stderr, "quelt_art: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
