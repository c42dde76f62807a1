/*
 * Animates a picture between two rectangles as a coroutine. fly() turns the global rectangles into
 * navigator coordinates, puts a view in the overlay and adds it to a shared static list. The
 * view's progress value runs linearly from 0 to 1; each paint bends it by the curve and asks
 * lookAt() for the rectangle, radius and shadow. A local guard object takes the view out of the
 * list and deletes it on whichever path the coroutine ends.
 */
#include "widgets/cover_flight.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <memory>

#include "theme/motion.h"
#include "theme/tokens.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/flight_paint.h"

namespace {

class CoverFlightView : public QWidget {
public:
    CoverFlightView(QPixmap cover, QRectF from, QRectF to, QEasingCurve curve)
        : progress(this), m_cover(std::move(cover)), m_from(from), m_to(to), m_curve(std::move(curve)) {
        setObjectName(QStringLiteral("tovra-cover-flight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setTarget(const QRectF& to) {
        m_to = to;
        update();
    }
    TovraCoverLook look() const {
        const double t = std::clamp(progress.value(), 0.0, 1.0);
        // The ends are pinned to 0 and 1, so the flight starts and lands exactly on its rectangles
        // whatever the curve returns there.
        const double e = t <= 0 ? 0 : t >= 1 ? 1 : m_curve.valueForProgress(t);
        return TovraCoverFlight::lookAt(e, m_from, m_to);
    }
    MotionValue progress;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setClipRect(rect());
        const TovraCoverLook l = look();
        paintFlightShadow(p, l.rect, l.radius, QColor::fromRgba(TovraCoverFlight::shadowColor), l.shadowOffset,
                          l.shadowBlur);
        // Drawn stretched to the flying rectangle, as the cover view is.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(l.rect, l.radius, l.radius);
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawPixmap(l.rect, m_cover, QRectF(m_cover.rect()));
        p.restore();
    }

private:
    QPixmap m_cover;
    QRectF m_from, m_to;
    QEasingCurve m_curve;
};

// Weak pointers: an entry turns null when its view is destroyed elsewhere, so readers test each
// one.
QList<QPointer<CoverFlightView>>& flights() {
    static QList<QPointer<CoverFlightView>> list;
    return list;
}

// left >= right or top >= bottom
bool emptyRect(const QRectF& r) { return !(r.left() < r.right() && r.top() < r.bottom()); }

}  // namespace

QEasingCurve TovraCoverFlight::defaultCurve() { return TovraCurves::easeOutQuint(); }

TovraCoverLook TovraCoverFlight::lookAt(double e, const QRectF& from, const QRectF& to) {
    TovraCoverLook l;
    auto lerp = [e](double a, double b) { return a + (b - a) * e; };
    // Each edge moves on its own, so the size changes along the way: a span of 0 to 100 flying to
    // 50 to 250 is 25 to 175 at e = 0.5.
    l.rect = QRectF(QPointF(lerp(from.left(), to.left()), lerp(from.top(), to.top())),
                    QPointF(lerp(from.right(), to.right()), lerp(from.bottom(), to.bottom())));
    l.radius = AppRadii::card() - 4 * (1 - e);
    l.shadowOffset = QPointF(0, 6 + 4 * e);
    l.shadowBlur = 16 + 12 * e;
    return l;
}

int TovraCoverFlight::activeCount() {
    int n = 0;
    for (const auto& f : flights()) n += f ? 1 : 0;
    return n;
}

std::optional<TovraCoverLook> TovraCoverFlight::firstLook() {
    for (const auto& f : flights())
        if (f) return f->look();
    return std::nullopt;
}

QCoro::Task<> TovraCoverFlight::fly(const QWidget* context, QPixmap cover, int ms, QRectF from, QRectF to,
                                    QEasingCurve curve, Resolver resolveTo) {
    if (emptyRect(from) || emptyRect(to) || TovraMotion::reduced()) co_return;
    Navigator* nav = Navigator::root();
    if (!nav && context) nav = Navigator::of(context);
    if (!nav) co_return;
    // The offset from global to navigator coordinates, taken once and used again for the resolved
    // target.
    const QPointF shift(nav->mapFromGlobal(QPoint(0, 0)));
    auto* view = new CoverFlightView(std::move(cover), from.translated(shift), to.translated(shift), std::move(curve));
    QPointer<CoverFlightView> v(view);
    nav->addOverlay(view, true);
    flights().append(view);
    // Whatever happens below, the overlay goes when the flight ends.
    struct Cleanup {
        QPointer<CoverFlightView> v;
        ~Cleanup() {
            flights().removeAll(v);
            if (v) {
                v->hide();
                v->deleteLater();
            }
        }
    } cleanup{v};
    view->progress.jumpTo(0);

    if (resolveTo) {
        // After this frame (the cover shows at `from` meanwhile).
        QTimer frame;
        frame.setSingleShot(true);
        frame.start(0);
        co_await frame;
        // The view may have been destroyed during the wait; only v shows that, the raw pointer
        // would dangle.
        if (!v) co_return;
        const std::optional<QRectF> r = resolveTo();
        if (r && !emptyRect(*r)) v->setTarget(r->translated(shift));
    }

    // Shared by the animation's end and the view's destruction, whichever comes first. The check
    // on done below skips the wait when the animation has already finished inside animateTo().
    auto landed = std::make_shared<QPromise<void>>();
    landed->start();
    QFuture<void> done = landed->future();
    v->progress.animateTo(1.0, ms, QEasingCurve(QEasingCurve::Linear), [landed]() { landed->finish(); });
    if (!done.isFinished()) {
        // A flight whose view is destroyed early still lands.
        QObject::connect(v, &QObject::destroyed, [landed]() {
            // The cleanup's own deletion also lands here after a normal flight, when the promise
            // is already finished.
            if (!landed->future().isFinished()) landed->finish();
        });
        co_await done;
    }
}
