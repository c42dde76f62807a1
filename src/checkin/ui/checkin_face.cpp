/*
 * Loads, caches and paints card pictures. load() decodes a picture at a requested width and files
 * it in the shared ImageCache under the face id and that width. paintCheckinFace() starts no load:
 * it looks up the same key and draws a placeholder when nothing is there. A caller therefore loads
 * first, with preloadCheckinFaces() or by showing a CheckinFaceView, uses the same width for both,
 * and repaints afterwards.
 */
#include "checkin/ui/checkin_face.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QFuture>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <memory>

#include "services/image_store.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_timer.h"

using namespace Qt::StringLiterals;

namespace CheckinFaceDetail {

QString cacheKey(const CardFace& face, int width) { return u"checkin-face:"_s + face.id + u"@"_s + QString::number(width); }

// Shrinks but never enlarges, keeping the proportions: a 600 × 800 source at width 90 becomes 90 ×
// 120, while one 60 wide keeps its size. Bytes that do not decode give a null image.
QImage decodeAt(const QByteArray& bytes, int width) {
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) return {};
    if (image.width() > width) image = image.scaledToWidth(width, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QCoro::Task<QImage> load(CardFace face, int width) {
    const QString key = cacheKey(face, width);
    QImage cached = ImageCache::instance().find(key);
    if (!cached.isNull()) co_return cached;
    QImage image;
    if (face.isAsset()) {
        QFile f(u":/"_s + face.asset());
        if (f.open(QIODevice::ReadOnly)) image = decodeAt(f.readAll(), width);
    } else {
        const std::optional<QByteArray> bytes = co_await ImageStore::load(face.url());
        if (bytes) image = decodeAt(*bytes, width);
    }
    // A failed load leaves no cache entry, so a later call tries again.
    if (!image.isNull()) ImageCache::instance().insert(key, image);
    co_return image;
}

// The timer and the last load can both get here, in either order; the check lets the first one
// finish the promise.
void release(QPromise<void>& p) {
    if (!p.future().isFinished()) p.finish();
}

}  // namespace CheckinFaceDetail

using namespace CheckinFaceDetail;

QImage checkinMutedImage(const QImage& source) {
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = row[x];
            const double r = qRed(px), g = qGreen(px), b = qBlue(px);
            auto ch = [](double v) { return int(std::clamp(v, 0.0, 255.0) + 0.5); };
            // Pure red (255, 0, 0) becomes (232, 26, 21) and black becomes (8, 8, 8). White would
            // reach 263 in red, which the clamp holds at 255.
            row[x] = qRgba(ch(0.88 * r + 0.07 * g + 0.05 * b + 8), ch(0.07 * r + 0.88 * g + 0.05 * b + 8),
                           ch(0.05 * r + 0.05 * g + 0.88 * b + 8), qAlpha(px));
        }
    }
    return out;
}

void paintCheckinFace(QPainter& p, const QRectF& box, const CardFace& face, int decodeWidth, double radius, bool muted) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip, Qt::IntersectClip);
    QImage image = ImageCache::instance().find(cacheKey(face, decodeWidth));
    if (image.isNull()) {
        // Paper placeholder: a warm card with the face's number.
        p.fillRect(box, QColor(0xF3, 0xE6, 0xD2));
        p.setPen(QPen(QColor(0xD9, 0xC4, 0xA6), 1));
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), std::max(0.0, radius - 2), std::max(0.0, radius - 2));
    } else {
        if (muted) {
            // The muted copy has its own cache entry, so repaints reuse it instead of running the
            // matrix again.
            const QString key = cacheKey(face, decodeWidth) + u":muted"_s;
            QImage m = ImageCache::instance().find(key);
            if (m.isNull()) {
                m = checkinMutedImage(image);
                ImageCache::instance().insert(key, m);
            }
            image = m;
        }
        // Cropped to fill.
        const double scale = std::max(box.width() / image.width(), box.height() / image.height());
        // A 90 × 160 picture in a 90 × 120 box gets scale max(1, 0.75) = 1, and the clip cuts 20
        // from its top and bottom.
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
    }
    p.restore();
}

QCoro::Task<> preloadCheckinFaces(QList<CardFace> faces, int decodeWidth, std::chrono::milliseconds limit) {
    if (faces.isEmpty()) co_return;
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    // Holds the full count before any load starts, because a cached face finishes at once and
    // counts down inside the loop.
    auto left = std::make_shared<int>(int(faces.size()));
    auto timer = std::make_shared<MotionTimer>();
    timer->start(int(limit.count()), [gate] { release(*gate); });
    for (const CardFace& f : faces) {
        // The values are parameters because those are copied into the coroutine's frame; captures
        // would die with the temporary lambda.
        [](CardFace face, int w, std::shared_ptr<QPromise<void>> g, std::shared_ptr<int> n) -> QCoro::Task<> {
            co_await load(face, w);
            if (--*n == 0) release(*g);
        }(f, decodeWidth, gate, left);
    }
    QFuture<void> done = gate->future();
    co_await done;
    timer->stop();
}

CheckinFaceView::CheckinFaceView(CardFace face, int decodeWidth, double radius, QWidget* parent)
    : QWidget(parent), m_face(std::move(face)), m_width(decodeWidth), m_radius(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CheckinFaceView::setMuted(bool on) {
    m_muted = on;
    update();
}

void CheckinFaceView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!ImageCache::instance().find(cacheKey(m_face, m_width)).isNull()) return;
    QPointer<CheckinFaceView> self(this);
    // The view may be destroyed while the picture loads, hence the guarded pointer.
    [](QPointer<CheckinFaceView> v, CardFace face, int w) -> QCoro::Task<> {
        co_await load(face, w);
        if (v) v->update();
    }(self, m_face, m_width);
}

void CheckinFaceView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCheckinFace(p, QRectF(rect()), m_face, m_width, m_radius, m_muted);
}
