/*
 * Draws rounded boxes either as paths or by copying a picture from one process-wide cache. paint()
 * picks the route: a copyable box is looked up by size, radius, look and pixel ratio, rendered
 * through paintDirect() on a miss, then drawn as an image. Position is not part of the key, so
 * equal boxes in different places share one picture.
 */
#include "theme/box_painter.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> c(12 * 1024);  // cost in KiB
    return c;
}

bool onGrid(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

void TovraBoxPainter::paintDirect(QPainter& p, const QRectF& box, double radius, const TovraBoxLook& look) {
    if (box.isEmpty()) return;
    // Keeps the radius between 0 and half the shorter side: a 40 x 20 box asked for radius 999
    // gets 10.
    const double r = std::max(0.0, std::min(radius, std::min(box.width(), box.height()) / 2));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (look.fill.alpha() > 0 || (look.gradient != TovraBoxLook::Gradient::None && look.fillEnd.alpha() > 0)) {
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        if (look.gradient == TovraBoxLook::Gradient::None) {
            p.fillPath(path, look.fill);
        } else {
            QLinearGradient g(box.topLeft(), look.gradient == TovraBoxLook::Gradient::Across ? box.topRight() : box.bottomRight());
            g.setColorAt(0, look.fill);
            g.setColorAt(1, look.fillEnd);
            p.fillPath(path, g);
        }
    }
    if (look.border.alpha() > 0 && look.borderWidth > 0) {
        const double w = look.borderWidth;
        p.setPen(QPen(look.border, w));
        p.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the path moves in by half the width to keep the stroke
        // inside the box. The radius shrinks equally: radius 12 with width 2 gives 11, and the
        // outer edge is 12 again.
        const double er = std::max(0.0, r - w / 2);
        p.drawRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), er, er);
    }
    p.restore();
}

void TovraBoxPainter::paint(QPainter& p, const QRectF& box, double radius, const TovraBoxLook& look) {
    if (box.isEmpty()) return;
    const QTransform t = p.transform();
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QPointF at = t.map(box.topLeft()) * dpr;
    const QSizeF px = box.size() * dpr;
    // Only a translated box whose corner sits on a device pixel looks the
    // same copied; a big one would cost more memory than it saves.
    if (t.type() > QTransform::TxTranslate || !onGrid(at.x()) || !onGrid(at.y()) || px.width() * px.height() > 1024 * 768) {
        paintDirect(p, box, radius, look);
        return;
    }
    // Whatever changes the pixels must be in this key, or boxes that differ in it would share a
    // picture.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6/%7/%8/%9")
                            .arg(box.width(), 0, 'f', 2)
                            .arg(box.height(), 0, 'f', 2)
                            .arg(radius, 0, 'f', 2)
                            .arg(look.fill.rgba(), 0, 16)
                            .arg(look.fillEnd.rgba(), 0, 16)
                            .arg(int(look.gradient))
                            .arg(look.border.rgba(), 0, 16)
                            .arg(look.borderWidth, 0, 'f', 2)
                            .arg(dpr, 0, 'f', 2);
    const QImage* hit = cache().object(key);
    if (!hit) {
        // The 1e-6 stops rounding noise from adding a pixel: 125.0000001 stays 125, while 49.95
        // becomes 50.
        auto* img = new QImage(int(std::ceil(px.width() - 1e-6)), int(std::ceil(px.height() - 1e-6)),
                               QImage::Format_ARGB32_Premultiplied);
        img->setDevicePixelRatio(dpr);
        img->fill(Qt::transparent);
        {
            // This painter must end before the insertion below, which may delete the image.
            QPainter ip(img);
            paintDirect(ip, QRectF(QPointF(0, 0), box.size()), radius, look);
        }
        // insert() takes ownership and deletes an image costlier than the whole budget, so the
        // picture is looked up again instead of using img.
        cache().insert(key, img, int(img->sizeInBytes() / 1024 + 1));
        hit = cache().object(key);
        if (!hit) {
            paintDirect(p, box, radius, look);
            return;
        }
    }
    p.drawImage(box.topLeft(), *hit);
}

int TovraBoxPainter::cachedForTests() { return cache().count(); }
