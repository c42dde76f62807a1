/*
 * Softens a child's edges by catching its rendered picture in a graphics effect and scaling its
 * alpha by a blurred rounded rectangle. A resize asks regen() for that mask, adoptJob() takes the
 * finished job over, and the next draw() blends with it. The mask is stored with the size and
 * pixel ratio it was made for, and draw() compares both before using it. A null result sets
 * m_failed, which nothing here clears, so no further job is started.
 */
#include "home/ui/feathered_edges.h"

#include "theme/ui/tovra_context.h"
#include "toolkit/image_blur.h"
#include "toolkit/when_done.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

class FeatherEffect : public QGraphicsEffect {
public:
    explicit FeatherEffect(FeatheredEdges* owner) : QGraphicsEffect(owner), m_owner(owner) {}

protected:
    void draw(QPainter* p) override {
        FeatheredEdges* o = m_owner;
        // A settled child under a finished mask: the masked picture of the
        // last frame is still right.
        const std::optional<quint64> revision = o->m_childRevision ? o->m_childRevision() : std::nullopt;
        auto keyFor = [&](quint64 rev, QPoint offset) {
            return FeatheredEdges::Kept{rev, o->m_child ? o->m_child->geometry() : QRect(), offset,
                                        TovraContext::c(o).bg.rgba()};
        };
        // The key is compared with its own offset, so the offset never decides: it is known only
        // after sourcePixmap(), the call this shortcut avoids.
        if (revision && !o->m_kept.isNull() && !o->m_mask.isNull() && o->m_maskSize == QSizeF(o->size()) &&
            o->m_keptKey == keyFor(*revision, o->m_keptKey.offset)) {
            p->drawImage(o->m_keptKey.offset, o->m_kept);
            return;
        }
        // Dropped before the early return below, so a picture with an outdated key cannot stay
        // behind.
        o->m_kept = QImage();
        QPoint offset;
        const QPixmap pix = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pix.isNull()) return;
        const QSizeF size(pix.width() / pix.devicePixelRatio(), pix.height() / pix.devicePixelRatio());
        // A reference, since takeMask() may replace m_mask and the test after it has to see the
        // new one.
        const QImage& mask = o->m_mask;
        // The first picture waits for the mask under way, so the child
        // never shows hard corners first.
        if (!o->m_masked) o->takeMask(size, pix.devicePixelRatio());
        if (!mask.isNull() && o->m_maskSize == size && o->m_maskDpr == pix.devicePixelRatio() &&
            mask.size() == pix.size()) {
            o->m_masked = true;
            QImage img = pix.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            {
                QPainter ip(&img);
                ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                ip.drawImage(QPointF(0, 0), mask);
            }
            p->drawImage(offset, img);
            // Read after the child painted: its revision moves when it
            // draws a new picture.
            const std::optional<quint64> after = o->m_childRevision ? o->m_childRevision() : std::nullopt;
            // Kept only if the child gave a revision both before and after painting; otherwise
            // m_kept stays null and the next frame is blended anew.
            if (after && revision) {
                o->m_kept = img;
                o->m_keptKey = keyFor(*after, offset);
            }
            return;
        }
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(offset, size), m_owner->m_radius, m_owner->m_radius);
        p->setClipPath(clip, Qt::IntersectClip);
        p->drawPixmap(offset, pix);
        p->restore();
        // Cheap to ask on each clipped frame: regen() returns at once while a job runs or after a
        // failure.
        m_owner->regen();
    }

private:
    FeatheredEdges* m_owner;
};

FeatheredEdges::FeatheredEdges(QWidget* child, double radius, double feather, QWidget* parent)
    : QWidget(parent), m_child(child), m_radius(radius), m_feather(feather) {
    // Covers the child as well, so mouse events go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    child->setParent(this);
    m_effect = new FeatherEffect(this);
    setGraphicsEffect(m_effect);
}

std::function<bool()>& FeatheredEdges::failRenderForTests() {
    static std::function<bool()> f;
    return f;
}

void FeatheredEdges::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_child) m_child->setGeometry(rect());
    regen();
}

QImage FeatheredEdges::renderMask(const QSizeF& s, double r, double radius, double feather) {
    if (failRenderForTests() && failRenderForTests()()) return {};
    return featherMask(s, r, radius, feather);
}

QImage FeatheredEdges::featherMask(const QSizeF& s, double r, double radius, double feather) {
    // Works in device pixels, which is why radius and feather are scaled too: at ratio 2 a radius
    // of 20 becomes 40. A width of 100.4 at ratio 1.5 gives 150.6, rounded to 151.
    const int w = int(std::round(s.width() * r)), h = int(std::round(s.height() * r));
    if (w <= 0 || h <= 0) return {};
    QImage shape(w, h, QImage::Format_ARGB32_Premultiplied);
    if (shape.isNull()) return {};
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0, 0, w, h), radius * r, radius * r);
    }
    QImage out = blurredImage(shape, feather * r);
    // draw() rejects a mask whose pixel size differs from the picture's, so a blur that changed
    // the size is scaled back.
    if (out.size() != shape.size()) out = out.scaled(shape.size());
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void FeatheredEdges::regen() {
    if (m_failed || m_jobRunning) return;  // one mask at a time; its end looks again
    const QSizeF s = size();
    if (s.isEmpty() || !std::isfinite(s.width()) || !std::isfinite(s.height())) return;
    const double r = devicePixelRatioF();
    if (!m_mask.isNull() && m_maskSize == s && m_maskDpr == r) return;
    // Made on the thread pool while the rest of the page is built.
    if (failRenderForTests() && failRenderForTests()()) {
        m_failed = true;
        return;
    }
    m_jobSize = s;
    m_jobDpr = r;
    m_jobRunning = true;
    // The values are copied into the lambda, so the worker touches no member of the widget.
    QFuture<QImage> job =
        QtConcurrent::run([s, r, radius = m_radius, feather = m_feather] { return featherMask(s, r, radius, feather); });
    m_job = job;
    // takeMask() may adopt a job before its callback has run. If a resize has started job 2 by
    // then, the callback of job 1 sees 1 != 2 and returns; if no job followed, m_jobRunning is
    // false and it returns as well.
    const int generation = ++m_jobGeneration;
    WhenDone::call(job, this, [this, generation] {
        if (generation != m_jobGeneration || !m_jobRunning) return;
        adoptJob();
        update();
        regen();  // the size may have moved on meanwhile
    });
}

void FeatheredEdges::adoptJob() {
    // result() blocks until the job is done: no wait from the callback, but a real one from
    // takeMask().
    const QImage mask = m_job.result();
    m_job = QFuture<QImage>();
    m_jobRunning = false;
    if (mask.isNull()) {
        m_failed = true;
        return;
    }
    m_mask = mask;
    m_maskSize = m_jobSize;
    m_maskDpr = m_jobDpr;
}

void FeatheredEdges::takeMask(const QSizeF& size, double dpr) {
    if (m_jobRunning && m_jobSize == size && m_jobDpr == dpr) adoptJob();
}
