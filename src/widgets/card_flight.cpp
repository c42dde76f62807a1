/*
 * Computes and paints two transitions that start from a card's rectangle: a page that fades in
 * over the card's picture, and a preview that a plain surface morphs into. Pure frame functions
 * turn raw progress into opacities, rectangles and shadows; the page route's paint callback and
 * the preview's host widget draw what they return. The caller measures the card and takes its
 * picture first, in global coordinates, and the push functions convert the rectangle to the
 * navigator's. The picture is shared by pointer and counted while held, and its lifetime hangs on
 * the route's completion, not on the page widget.
 */
#include "widgets/card_flight.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/flight_paint.h"
#include "widgets/modal.h"
#include "widgets/motion_views.h"

namespace {

int& heldCount() {
    static int n = 0;
    return n;
}

// A card picture; counted while it lives.
struct HeldSnapshot {
    // Keep this behind the shared pointer: a copied object would lower the count on its death
    // without having raised it.
    explicit HeldSnapshot(QImage i) : image(std::move(i)) { ++heldCount(); }
    ~HeldSnapshot() { --heldCount(); }
    QImage image;
};

// Interval(a, b, curve) of the raw value t.
double interval(double t, double a, double b, const QEasingCurve& c) {
    // Progress within the window, held to 0..1: t = 0.3 in the window 0 to 0.6 gives 0.5. The
    // window must not be empty, since b - a divides. Both ends return exact values, so tests such
    // as "surface opacity is 0" do not depend on the curve's rounding.
    const double u = std::clamp((t - a) / (b - a), 0.0, 1.0);
    if (u <= 0) return 0;
    if (u >= 1) return 1;
    return c.valueForProgress(u);
}

double curve(double t, const QEasingCurve& c) {
    t = std::clamp(t, 0.0, 1.0);
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return c.valueForProgress(t);
}

struct Curves {
    QEasingCurve quint = TovraCurves::easeOutQuint();
    QEasingCurve easeIn = TovraCurves::easeIn();
    QEasingCurve inOutQuart = TovraCurves::easeInOutQuart();
    QEasingCurve emphasized = TovraCurves::emphasizedDecelerate();
    QEasingCurve accelerate = TovraCurves::legacyAccelerate();
};
const Curves& curves() {
    // Built on the first call and reused, so a frame does not construct easing curves.
    static const Curves c;
    return c;
}

Navigator* navFor(const QWidget* context) {
    // The root navigator wins; the context is searched only when there is no root. The result can
    // still be null, which both push functions check.
    Navigator* nav = Navigator::root();
    if (!nav && context) nav = Navigator::of(context);
    return nav;
}

QRectF toNav(Navigator* nav, const QRectF& global) {
    if (!nav) return global;
    // Mapping the global origin gives the shift: with the navigator at (100, 50) it is (-100,
    // -50), so a card at (140, 90) lands at (40, 40). The fractional part of the rectangle
    // survives, which mapping whole points would lose.
    return global.translated(QPointF(nav->mapFromGlobal(QPoint(0, 0))));
}

// The card page at rest: the surface box behind the page, as the last frame
// of the transition leaves it.
class CardPageHost : public QWidget {
public:
    CardPageHost(QWidget* page, QColor surface) : m_page(page), m_surface(surface) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(page);
        // The keyboard goes to the page, never to the box around it.
        setFocusProxy(page);
    }
    QWidget* page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_surface);
    }

private:
    QPointer<QWidget> m_page;
    QColor m_surface;
};

// The preview's route content: the preview in the target box, and the morph
// surface above it until the surface fades out.
class PreviewHost : public QWidget {
public:
    PreviewHost(QWidget* preview, QRectF card, QColor surface, bool dark)
        : m_card(card), m_surface(surface), m_dark(dark) {
        setObjectName(QStringLiteral("tovra-card-preview"));
        m_box = new QWidget(this);
        m_box->setObjectName(QStringLiteral("tovra-card-preview-box"));
        auto* box = new QVBoxLayout(m_box);
        box->setContentsMargins(0, 0, 0, 0);
        if (preview) box->addWidget(preview);
        m_box->installEventFilter(this);
        // Created after the box, so it stacks above it; the box shows through only as the surface
        // fades.
        m_morph = new MorphSurface(this);
    }
    void setProgress(double t) {
        // Runs for each step of the route's progress, forward and back; the direction comes from
        // m_closing, not from comparing with the previous value.
        m_t = t;
        sync();
    }
    void setClosing(bool on) {
        // Only switches the curves; the picture kept here is handed over by the next sync.
        m_closing = on;
        // Closing starts on the tap: the preview at rest is pictured there
        // (no effect is on it yet), not in the first frame.
        if (on && !TovraMotion::reduced() && !m_box->graphicsEffect()) m_shot = motionPictureOf(m_box);
    }
    TovraMorphFrame frame() const {
        // Worked out from the current size each time, so a resize during the move shifts the
        // target with it.
        return TovraCardMorph::morphFrameAt(m_t, m_closing, m_card, TovraCardMorph::previewTarget(QSizeF(size())));
    }
    QWidget* box() const { return m_box; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Rounded outwards to whole pixels for the widget, while the morph surface uses the
        // fractional target.
        m_box->setGeometry(TovraCardMorph::previewTarget(QSizeF(size())).toAlignedRect());
        m_morph->setGeometry(rect());
        m_morph->raise();
        sync();
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        // A tap on the preview closes it.
        if (o == m_box && e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // The filter sees releases that reach the box, so a child of the preview that accepts
            // its own mouse events keeps them and does not close the route.
            tovraCloseRoute(this);
            return true;
        }
        // The press is consumed here; otherwise it would climb to the host, which passes presses
        // on to its parent.
        if (o == m_box && e->type() == QEvent::MouseButtonPress) return true;
        return QWidget::eventFilter(o, e);
    }
    // A press beside the preview is left unhandled and climbs to the parent, since this host
    // covers the area around the box as well.
    void mousePressEvent(QMouseEvent* e) override { e->ignore(); }

private:
    class MorphSurface : public QWidget {
    public:
        explicit MorphSurface(PreviewHost* host) : QWidget(host), m_host(host) {
            // The surface covers the whole host, so without this it would take the taps meant for
            // the box below.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            const TovraMorphFrame f = m_host->frame();
            if (f.surface <= 0) return;
            QPainter p(this);
            p.setOpacity(f.surface);
            // The shadow goes first because the surface is drawn over it, and the colour this call
            // returns is the backdrop blended into the fill below.
            const QColor under =
                paintFlightShadow(p, f.rect, f.radius, m_host->m_dark ? QColor(0, 0, 0, 0x66) : QColor(0, 0, 0, 0x2E),
                                  QPointF(0, 10), f.shadowBlur, true);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ColorMath::alphaBlend(m_host->m_surface, under));
            p.drawRoundedRect(f.rect, f.radius, f.radius);
        }

    private:
        PreviewHost* m_host;
    };

    void sync() {
        const TovraMorphFrame f = frame();
        // The preview is pictured once for the morph, not painted per frame.
        applyMotionLook(m_box, {.opacity = f.content, .scale = f.contentScale, .offset = {}}, true);
        // The picture is taken by the first step of the move, on the tap that
        // opens or closes the preview, not in a frame.
        if (auto* effect = dynamic_cast<TovraMotionEffect*>(m_box->graphicsEffect())) {
            // The exchange empties m_shot, so the closing picture is handed over once. It is given
            // before takePicture runs.
            if (!m_shot.isNull()) effect->setPicture(std::exchange(m_shot, QPixmap()));
            effect->takePicture(m_box);
        }
        m_morph->setVisible(f.surface > 0);
        m_morph->update();
    }

    QRectF m_card;
    QColor m_surface;
    bool m_dark;
    // Starts as open, so a host laid out before any progress arrives shows the preview at rest.
    double m_t = 1;
    bool m_closing = false;
    QPixmap m_shot;  // the preview pictured on the closing tap
    QWidget* m_box;
    MorphSurface* m_morph;
};

}  // namespace

// ---------------------------------------------------------------- flight

QRectF TovraCardFlight::rectOf(const QWidget* w) {
    // A widget under a hidden ancestor counts as not visible, and a pending resize means its size
    // has not been delivered yet. Either gives an empty rectangle, which callers test before
    // flying.
    if (!w || !w->isVisible() || w->testAttribute(Qt::WA_PendingResizeEvent)) return {};
    return {QPointF(w->mapToGlobal(QPoint(0, 0))), QSizeF(w->size())};
}

QImage TovraCardFlight::snapshotNow(const QWidget* w, const QRectF& rect) {
    if (!w || rect.isEmpty()) return {};
    // The nearest scroll viewport at or above the card, else its window.
    const QWidget* boundary = w->window();
    // Climbs from w itself, comparing each widget with the viewport of its parent scroll area.
    // Rendering that ancestor rather than the card includes the background behind the card and
    // leaves out what is scrolled away.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p) {
            boundary = p;
            break;
        }
    }
    const QRectF local = rect.translated(-QPointF(boundary->mapToGlobal(QPoint(0, 0))));
    // A card 200 wide with 50 scrolled out of view gives a crop, and so a picture, of 150.
    const QRectF crop = local.intersected(QRectF(boundary->rect()));
    const double ratio = 2;
    if (crop.isEmpty() || crop.width() * ratio < 2 || crop.height() * ratio < 2) return {};
    // Rounded to the nearest pixel: a crop of 160.25 x 90 becomes 321 x 180.
    const QSize px(int(std::lround(crop.width() * ratio)), int(std::lround(crop.height() * ratio)));
    if (px.width() < 2 || px.height() < 2) return {};
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    // Set before the painter opens, so painting is in logical units and the image holds twice the
    // detail.
    img.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents; areas that render() leaves untouched must be clear.
    img.fill(Qt::transparent);
    {
        // render() puts the region's top-left corner at the target offset;
        // a crop off the pixel grid keeps its fraction.
        const QRect aligned = crop.toAlignedRect();
        QPainter p(&img);
        // For a crop starting at 10.25 the aligned region starts at 10, so the drawing moves by
        // -0.25 and the crop's edge falls on the image's edge.
        p.translate(QPointF(aligned.topLeft()) - crop.topLeft());
        const_cast<QWidget*>(boundary)->render(&p, QPoint(), QRegion(aligned),
                                               QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return img;
}

QFuture<QImage> TovraCardFlight::snapshotOf(const QWidget* w, const QRectF& rect) {
    return QtFuture::makeReadyFuture(snapshotNow(w, rect));
}

// ---------------------------------------------------------------- frames

TovraSoftFrame TovraCardMorph::softFrameAt(double t, bool closing, const QRectF& card, bool dark) {
    // t is 0 closed and 1 open in both directions, so closing runs these windows backwards from 1.
    const Curves& c = curves();
    t = std::clamp(t, 0.0, 1.0);
    TovraSoftFrame f;
    const double curved = closing ? curve(t, c.accelerate) : curve(t, c.emphasized);
    // Opening holds the page back until 0.12; closing keeps it at full opacity until t has fallen
    // to 0.6, then fades it out.
    f.page = closing ? interval(t, 0.0, 0.6, c.easeIn) : interval(t, 0.12, 1.0, c.quint);
    f.background = closing ? interval(t, 0.0, 0.55, c.easeIn) : interval(t, 0.0, 0.5, c.quint);
    // s is how far the card picture has dissolved. Opening finishes that by t = 0.34; closing has
    // the picture fully back at 0.45, while the page is still fading, so the two overlap instead
    // of leaving a gap.
    const double s = closing ? interval(t, 0.45, 1.0, c.quint) : interval(t, 0.0, 0.34, c.quint);
    // At t = 0 a page 800 high sits 36 lower and at 0.984 of its size; both reach rest at t = 1.
    f.pageDy = 0.045 * (1 - curved);
    f.pageScale = 0.984 + 0.016 * curved;
    // The picture swells as it dissolves. At s = 0.5, b is 3: each side moves out by 3, the radius
    // grows by 0.9, and the shadow has offset 7.2 and blur 24.
    const double b = 6 * s;
    f.snapshot = std::clamp(1 - s, 0.0, 1.0);
    f.snapshotRect = card.adjusted(-b, -b, b, b);
    f.radius = AppRadii::card() + 0.3 * b;
    f.shadowColor = dark ? QColor(0, 0, 0, 0x66) : QColor(0, 0, 0, 0x2E);
    f.shadowOffset = QPointF(0, 6 + 0.4 * b);
    f.shadowBlur = 18 + 2 * b;
    return f;
}

TovraMorphFrame TovraCardMorph::morphFrameAt(double t, bool closing, const QRectF& card, const QRectF& target) {
    const Curves& c = curves();
    t = std::clamp(t, 0.0, 1.0);
    TovraMorphFrame f;
    const double v = closing ? curve(t, c.accelerate) : curve(t, c.inOutQuart);
    // Opening lets the surface travel first and starts the preview at 0.32; closing ties the
    // preview to the same curve as the rectangle.
    const double content = closing ? curve(t, c.accelerate) : interval(t, 0.32, 1.0, c.quint);
    auto lerp = [v](double a, double b) { return a + (b - a) * v; };
    // Without a card rectangle the surface stays at the target and only fades. Otherwise each edge
    // is interpolated on its own, so position and size move together.
    f.rect = card.isEmpty() && card.isNull() ? target
                                             : QRectF(QPointF(lerp(card.left(), target.left()), lerp(card.top(), target.top())),
                                                      QPointF(lerp(card.right(), target.right()),
                                                              lerp(card.bottom(), target.bottom())));
    f.radius = lerp(AppRadii::card(), AppRadii::modal());
    f.shadowBlur = 24 * v;
    // The surface stays solid until v = 0.78, is at half at 0.89 and gone at 1, so the preview is
    // uncovered only near the end of the growth.
    f.surface = std::clamp((1 - v) / 0.22, 0.0, 1.0);  // 1 - (v - 0.78) / 0.22
    f.content = content;
    f.contentScale = 0.988 + 0.012 * content;
    return f;
}

QRectF TovraCardMorph::previewTarget(const QSizeF& screen) {
    // A 1000 x 800 screen gives 880 x 576 at (60, 112).
    const QSizeF s(screen.width() * 0.88, screen.height() * 0.72);
    return {QPointF((screen.width() - s.width()) / 2, (screen.height() - s.height()) / 2), s};
}

int TovraCardMorph::heldSnapshots() { return heldCount(); }

// ---------------------------------------------------------------- card page

Route* TovraCardMorph::pushCardPage(const QWidget* context, PageBuilder page, const QString& name, QImage snapshot,
                                    QRectF cardRect) {
    Navigator* nav = navFor(context);
    if (!nav) return nullptr;
    const bool reduced = TovraMotion::reduced();
    const TovraColors colors = TovraContext::c(context ? context : nav);
    std::shared_ptr<HeldSnapshot> held;
    // With no picture the page still makes its transition; only the card layer is skipped.
    if (!reduced && !snapshot.isNull()) held = std::make_shared<HeldSnapshot>(std::move(snapshot));
    const QRectF card = toNav(nav, cardRect);

    Route::Options o;
    o.name = name;
    o.kind = Route::Kind::Page;
    o.opaque = false;
    o.forwardMs = reduced ? 0 : TovraMotion::cardPageForward;
    o.reverseMs = reduced ? 0 : TovraMotion::cardPageReverse;
    auto host = std::make_shared<QPointer<CardPageHost>>();
    if (!reduced) {
        // The callback holds the picture weakly, so the route's options do not prolong its life;
        // the completion handler further down owns it.
        std::weak_ptr<HeldSnapshot> weak = held;
        const QColor surface = colors.surface;
        const bool dark = colors.dark;
        o.paintPage = [weak, card, surface, dark](QPainter& p, const PageTransitionFrame& f) {
            const TovraSoftFrame fr = softFrameAt(f.t, f.closing, card, dark);
            // Share of the final pixel that the surface supplies: opacity 0.5 with a surface alpha
            // of 0.8 gives 0.4, so the page below is drawn at 0.6 over the solid colour. At a
            // cover of 1 that draw is skipped.
            const double cover = fr.background * surface.alphaF();
            if (!f.below.isNull() && !f.below.hasAlphaChannel() && fr.background > 0) {
                // The surface box over an opaque page below, in one blend: the
                // box's own colour, and the page below through what it lets by.
                QColor solid = surface;
                solid.setAlpha(255);
                p.fillRect(f.area, solid);
                if (cover < 1) {
                    p.setOpacity(1 - cover);
                    p.drawPixmap(f.area.topLeft(), f.below);
                }
            } else {
                // A page below with transparent pixels must be drawn plainly first: in the single
                // blend the solid colour would show through them at full strength.
                if (!f.below.isNull()) p.drawPixmap(f.area.topLeft(), f.below);
                if (fr.background > 0) {
                    p.setOpacity(fr.background);
                    p.fillRect(f.area, surface);
                }
            }
            const QPixmap& pm = f.page;
            if (fr.page > 0 && !pm.isNull()) {
                // The transform and render hint set for the page must not reach the card picture,
                // whose rectangle is already in the navigator's coordinates.
                p.save();
                p.setOpacity(fr.page);
                const QPointF centre = f.area.center();
                const double dy = fr.pageDy * f.area.height();
                // Within a quarter pixel of its full size the page is copied,
                // moved by whole pixels, rather than resampled.
                if ((1 - fr.pageScale) * std::max(f.area.width(), f.area.height()) / 2 < 0.25) {
                    // On a side of 1000, scale 0.9996 puts the edge 0.2 off and lands here; 0.999
                    // puts it 0.5 off and is resampled.
                    p.drawPixmap(f.area.topLeft() + QPointF(0, std::round(dy)), pm);
                } else {
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.translate(0, dy);
                    // Scales about the area's centre: points are first moved to the origin,
                    // scaled, then moved back.
                    p.translate(centre);
                    p.scale(fr.pageScale, fr.pageScale);
                    p.translate(-centre);
                    p.drawPixmap(f.area, pm, QRectF(pm.rect()));
                }
                p.restore();
            }
            const auto shot = weak.lock();
            // The lock keeps the picture alive until this frame is painted. It is drawn last,
            // above the page, and dissolves to reveal it.
            if (shot && fr.snapshot > 0) {
                p.setOpacity(fr.snapshot);
                paintFlightShadow(p, fr.snapshotRect, fr.radius, fr.shadowColor, fr.shadowOffset, fr.shadowBlur);
                paintCover(p, fr.snapshotRect, fr.radius, shot->image);
            }
            // setOpacity replaces the value rather than multiplying it, so the painter is handed
            // back at full opacity.
            p.setOpacity(1);
        };
    }
    const QColor surface = colors.surface;
    auto* route = new Route(o, [page = std::move(page), host, surface](Route& r) -> QWidget* {
        QWidget* w = page ? page(r) : nullptr;
        // A missing or null builder result becomes an empty widget, because the host's layout and
        // focus proxy need a page.
        if (!w) w = new QWidget;
        auto* h = new CardPageHost(w, surface);
        *host = h;
        return h;
    });
    if (held) {
        // The picture lives until 800 ms after the page has closed (on the
        // motion layer's clock, like the transition it belongs to).
        QObject::connect(route, &Route::completed, qApp, [held]() mutable {
            // Parented to the application, so the wait outlasts the page and its route. The
            // connection holds the picture until completion; being single shot, it then drops its
            // copy and leaves this wait's callback as the holder.
            auto* keeper = new QObject(qApp);
            auto* wait = new MotionValue(keeper, [] {}, 0.0);
            wait->animate(0, 1, 800, QEasingCurve(QEasingCurve::Linear), [keeper, held]() mutable {
                held.reset();
                // Deferred because this runs inside the callback of the keeper's own child, which
                // an immediate delete would destroy mid-call.
                keeper->deleteLater();
            });
        }, Qt::SingleShotConnection);
    }
    return nav->push(route);
}

QCoro::Task<QVariant> TovraCardMorph::openCardPage(const QWidget* context, PageBuilder page, QString name,
                                                   QFuture<QImage> snapshot, QRectF cardRect) {
    // The wait below returns to the event loop, where the context may be destroyed.
    QPointer<const QWidget> ctx(context);
    QImage shot;
    if (!TovraMotion::reduced()) {
        if (!snapshot.isFinished()) {
            // At most 24 ms for the picture; later it is not waited for.
            auto gate = std::make_shared<QPromise<void>>();
            // One promise serves as a gate for two events, the picture finishing and the timer
            // running out; the first to arrive resumes the coroutine.
            gate->start();
            QFuture<void> opened = gate->future();
            auto* watcher = new QFutureWatcher<QImage>;
            auto* timer = new QTimer;
            timer->setSingleShot(true);
            auto open = [gate]() {
                // The later event finds the gate already open and must not finish it again.
                if (!gate->future().isFinished()) gate->finish();
            };
            QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, open);
            QObject::connect(timer, &QTimer::timeout, timer, open);
            // Set after the connection, so a picture that finishes at once is still noticed.
            watcher->setFuture(snapshot);
            timer->start(24);
            co_await opened;
            watcher->deleteLater();
            timer->deleteLater();
        }
        // Checked again, since the timer may have opened the gate. A cancelled future is finished
        // but has no result to read, so the count is tested too.
        if (snapshot.isFinished() && snapshot.resultCount() > 0) shot = snapshot.result();
    }
    // A context that was null from the start ends here as well, although the push step itself
    // accepts one.
    if (!ctx) co_return QVariant();
    QPointer<Route> route = pushCardPage(ctx, std::move(page), name, std::move(shot), cardRect);
    if (!route) co_return QVariant();
    // Already complete, so the result is read directly instead of awaiting a completion that has
    // passed.
    if (route->isCompleted()) co_return QVariant(route->result());
    const QVariant v = co_await route->waitForResult();
    co_return v;
}

// ---------------------------------------------------------------- preview

Route* TovraCardMorph::pushPreview(const QWidget* context, QColor barrier, PreviewBuilder preview, QRectF cardRect) {
    Navigator* nav = navFor(context);
    if (!nav) return nullptr;
    const TovraColors colors = TovraContext::c(context ? context : nav);
    const QRectF card = toNav(nav, cardRect);
    // Links two callbacks: the content builder fills the slot and the transition reads it.
    // Progress that arrives before the build, or after the host is destroyed, is skipped.
    auto slot = std::make_shared<QPointer<PreviewHost>>();
    TovraGeneralDialogArgs args;
    args.barrierColor = barrier;
    args.barrierDismissible = true;
    args.transitionDuration = TovraMotion::cardMorphForward;
    const QColor surface = colors.surface;
    const bool dark = colors.dark;
    TovraContentBuilder build = [preview = std::move(preview), slot, card, surface, dark](Route& r) -> QWidget* {
        auto* host = new PreviewHost(preview ? preview() : nullptr, card, surface, dark);
        *slot = host;
        QPointer<PreviewHost> h(host);
        // Completion puts the host on the closing curves for the progress steps that follow. With
        // the host as context, the connection ends when it does.
        QObject::connect(&r, &Route::completed, host, [h]() {
            if (h) h->setClosing(true);
        });
        return host;
    };
    // The route's progress drives the morph; the content itself is drawn as
    // it stands (the host fades and scales the preview).
    TovraTransitionBuilder look = [slot](double t) {
        if (*slot) (*slot)->setProgress(t);
        return PopupLook{};
    };
    return pushTovraGeneralDialog(context ? context : nav, args, std::move(build), std::move(look));
}

QCoro::Task<> TovraCardMorph::showPreview(const QWidget* context, QColor barrier, PreviewBuilder preview,
                                          QRectF cardRect) {
    QPointer<Route> route = pushPreview(context, barrier, std::move(preview), cardRect);
    // Nothing to wait for when no navigator was found or the route has already completed.
    if (!route || route->isCompleted()) co_return;
    co_await route->waitForResult();
}
