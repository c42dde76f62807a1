/*
 * Builds and pushes the popup routes for dialogs, general dialogs, sheets and the date picker, and
 * carries their results back. Each push function finds a navigator, reads palette and motion
 * settings at that moment, fills the route options and passes a builder that creates the content,
 * wraps it where needed and recolours it if the palette is translucent. Content ends its route
 * through tovraCloseRoute(), and a caller waiting in tovraAwaitRoute() gets the result.
 * TovraCentredPanel is a separate frame that closes its own route on a tap beside the panel.
 */
#include "widgets/modal.h"
#include "widgets/centred_panel.h"

#include "theme/app_theme.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "widgets/date_picker.h"
#include "widgets/paper.h"
#include "widgets/window_insets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

constexpr double kDialogBlurSigma = 18;
constexpr QRgb kSheetBarrier = 0x8A000000;    // black at 54 %
constexpr QRgb kPickerBarrier = 0x8A000000;

// The context's own navigator is only a fallback for when there is no root. If this gives null,
// the push functions return null and tovraAwaitRoute() turns that into an invalid result.
Navigator* rootFor(const QWidget* context) {
    if (Navigator* n = Navigator::root()) return n;
    return context ? Navigator::of(context) : nullptr;
}

// A dialog content that is not a PaperDialog: centred at its own size over
// the whole window; a tap outside it closes the dialog when it may be
// dismissed.
class DialogCentre : public QWidget {
public:
    explicit DialogCentre(QWidget* content) : m_content(content) {
        setAttribute(Qt::WA_NoSystemBackground);
        content->setParent(this);
        setFocusProxy(content);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Centred in what the window's title band leaves.
        const int band = TovraWindowInsets::top();
        // A plain QWidget has no valid size hint, so it gets 320 x 200. The width is fixed first
        // because the height may depend on it. In a 1000 x 700 window with a band of 40, a 1200 x
        // 500 hint without height-for-width becomes 968 x 500 at (16, 120).
        const QSize hint = m_content->sizeHint().isValid() ? m_content->sizeHint() : QSize(320, 200);
        const int w = std::min(hint.width(), width() - 32);
        const int h = std::min(m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : hint.height(),
                               height() - band - 32);
        m_content->setGeometry((width() - w) / 2, band + (height() - band - h) / 2, w, h);
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        m_down = e->position();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        const QPointF d = m_down;
        // Back to a far-off point, so that a release without a press of its own measures as a huge
        // drag and is dropped by the slop test.
        m_down = QPointF(-1e6, -1e6);
        if (std::hypot(e->position().x() - d.x(), e->position().y() - d.y()) > PaperDialog::kTapSlop) return;
        if (m_content->geometry().contains(e->position().toPoint())) return;
        Navigator* nav = Navigator::of(this);
        Route* r = nav ? nav->routeOf(this) : nullptr;
        // Removed without a result, so the waiting caller sees an invalid variant. allowsPop()
        // gives the route a chance to refuse.
        if (r && r->isActive() && r->options().barrierDismissible && r->allowsPop()) nav->removeRoute(r);
    }

private:
    QWidget* m_content;
    QPointF m_down{-1e6, -1e6};
};

// The sheet's own panel: the background with rounded top corners.
class SheetFrame : public QWidget {
public:
    SheetFrame(QWidget* content, QColor background, double topRadius)
        : m_background(background), m_radius(topRadius) {
        setAttribute(Qt::WA_NoSystemBackground);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
        setFocusProxy(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_background.alpha() == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // At most half the shorter side, so the two corner arcs cannot overlap: a radius of 28 on
        // a 300 x 40 sheet becomes 20.
        const double k = std::min(m_radius, std::min(r.width(), r.height()) / 2);
        QPainterPath path;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + k);
        // Qt counts angles anticlockwise from three o'clock, so the sweep of -90 runs clockwise,
        // from the left edge to the top. The bottom corners stay square.
        path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
        path.lineTo(r.right() + 1 - k, r.top());
        path.arcTo(QRectF(r.right() + 1 - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, m_background);
    }

private:
    QColor m_background;
    double m_radius;
};

}  // namespace

TovraCentredPanel::TovraCentredPanel(QWidget* panel, QSize largest, int margin, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_largest(largest), m_margin(margin) {
    panel->setParent(this);
}

void TovraCentredPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Takes the room inside the margins up to m_largest, without asking the panel for a size hint.
    // Width 1000, margin 24 and a limit of 1200 give 952 at x = 24. The outer max keeps the size
    // from going negative in a window smaller than its margins.
    const int w = std::max(0, std::min(width() - 2 * m_margin, m_largest.width()));
    const int h = std::max(0, std::min(height() - 2 * m_margin, m_largest.height()));
    m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void TovraCentredPanel::mousePressEvent(QMouseEvent* e) {
    e->accept();
    m_down = e->position();
}

void TovraCentredPanel::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // Takes the press position and resets it in one step, so each press serves for one release at
    // most.
    const QPointF d = std::exchange(m_down, QPointF(-1e6, -1e6));
    if (std::hypot(e->position().x() - d.x(), e->position().y() - d.y()) > PaperDialog::kTapSlop) return;
    if (m_panel->geometry().contains(e->position().toPoint())) return;
    tovraCloseRoute(this);
}

TovraColors tovraOpaqueColors(const TovraColors& c) {
    // Only the surface's alpha decides. An 8-bit alpha of 254 is about 0.996 and still counts as
    // translucent; 255 passes. The callers below use the same limit to skip recolouring, so change
    // them together.
    if (c.surface.alphaF() >= 0.999) return c;
    const QColor sheet = c.sheet();
    auto over = [&sheet](const QColor& t) { return ColorMath::alphaBlend(t, sheet); };
    return c.copyWith({.bg = sheet,
                       .surface = sheet,
                       .tintYellow = over(c.tintYellow),
                       .tintPink = over(c.tintPink),
                       .tintBlue = over(c.tintBlue),
                       .tintGreen = over(c.tintGreen),
                       .tintNeutral = over(c.tintNeutral)});
}

QWidget* tovraOpaqueSurface(const QWidget* context, QWidget* child) {
    if (!child) return child;
    // Without a context the theme's own colours decide. The same child pointer comes back in each
    // case, so the call can wrap an expression.
    const TovraColors c = context ? TovraContext::c(context) : TovraContext::theme().colors();
    if (c.surface.alphaF() >= 0.999) return child;
    TovraContext::recolor(child, tovraOpaqueColors(c));
    return child;
}

QCoro::Task<QVariant> tovraAwaitRoute(Route* route) {
    if (!route) co_return QVariant();
    QPointer<Route> guard(route);
    // A route that has already finished is answered from its stored result instead of being waited
    // for.
    if (route->isCompleted()) co_return QVariant(route->result());
    const QVariant v = co_await route->waitForResult();
    co_return v;
}

// Does nothing when w has no navigator or route, or when the route is not active, so callers need
// no check of their own. Unlike the tap in DialogCentre, this asks neither barrierDismissible nor
// allowsPop().
void tovraCloseRoute(const QWidget* w, const QVariant& result) {
    Navigator* nav = Navigator::of(w);
    Route* r = nav ? nav->routeOf(w) : nullptr;
    if (r && r->isActive()) nav->removeRoute(r, result);
}

Route* pushTovraDialog(const QWidget* context, TovraContentBuilder build, bool dismissible) {
    Navigator* nav = rootFor(context);
    if (!nav) return nullptr;
    // Captured now: a dialog opened with reduced motion never moves.
    const bool reduced = TovraMotion::reduced();
    const TovraColors c = context ? TovraContext::c(context) : TovraContext::c(nav);
    Route::Options o;
    o.name = QStringLiteral("dialog");
    o.kind = Route::Kind::Dialog;
    o.barrierColor = ColorMath::argb(c.dark ? 0x99000000 : 0x66000000);
    o.barrierDismissible = dismissible;
    o.barrierLabel = QStringLiteral("关闭");
    o.forwardMs = reduced ? 0 : TovraMotion::dialogForward;
    o.reverseMs = reduced ? 0 : TovraMotion::dialogReverse;
    // Linear, because o.look applies the easing itself; a curve here would ease the motion twice.
    o.curve = TovraCurves::linear();
    o.reverseCurve = TovraCurves::linear();
    o.fillArea = true;
    o.backdropBlur = reduced ? 0 : kDialogBlurSigma;
    o.look = [reduced](double t) {
        if (reduced) return PopupLook{.opacity = t};
        const double e = TovraCurves::easeOutQuint().valueForProgress(std::clamp(t, 0.0, 1.0));
        // From 0.965 and 2.2 % of offset at e = 0 to full size in place at e = 1; halfway, at e =
        // 0.5, the scale is 0.9825 and the offset 1.1 %.
        return PopupLook{.opacity = 1, .scale = 0.965 + 0.035 * e, .offsetFraction = QPointF(0, 0.022 * (1 - e))};
    };
    const TovraColors opaque = tovraOpaqueColors(c);
    const bool recolour = c.surface.alphaF() < 0.999;
    auto* route = new Route(o, [build = std::move(build), opaque, recolour](Route& r) -> QWidget* {
        QWidget* w = build ? build(r) : nullptr;
        // A missing builder or a null content still yields a widget, which DialogCentre then shows
        // at its fallback size. A PaperDialog is left unwrapped. Recolouring comes last so that it
        // starts from the outermost widget.
        if (!w) w = new QWidget;
        if (!qobject_cast<PaperDialog*>(w)) w = new DialogCentre(w);
        if (recolour) TovraContext::recolor(w, opaque);
        return w;
    });
    return nav->push(route);
}

Route* pushTovraGeneralDialog(const QWidget* context, const TovraGeneralDialogArgs& args, TovraContentBuilder page,
                              TovraTransitionBuilder transition) {
    Navigator* nav = rootFor(context);
    if (!nav) return nullptr;
    const bool reduced = TovraMotion::reduced();
    const TovraColors c = context ? TovraContext::c(context) : TovraContext::c(nav);
    Route::Options o;
    o.name = QStringLiteral("generalDialog");
    o.kind = Route::Kind::GeneralDialog;
    o.barrierColor = args.barrierColor;
    o.barrierDismissible = args.barrierDismissible;
    o.barrierLabel = QString::fromUtf8(args.barrierLabel ? args.barrierLabel : "");
    // A negative duration counts as 0. Reduced motion sets both times to 0 but leaves the caller's
    // transition in place.
    o.forwardMs = reduced ? 0 : std::max(0, args.transitionDuration);
    o.reverseMs = reduced ? 0 : TovraMotion::generalDialogReverse;
    o.curve = TovraCurves::linear();
    o.reverseCurve = TovraCurves::linear();
    o.fillArea = true;
    o.look = std::move(transition);
    const TovraColors opaque = tovraOpaqueColors(c);
    const bool recolour = c.surface.alphaF() < 0.999;
    // The page is not wrapped in a DialogCentre, so a page smaller than the area must place its
    // own panel and handle taps beside it.
    auto* route = new Route(o, [page = std::move(page), opaque, recolour](Route& r) -> QWidget* {
        QWidget* w = page ? page(r) : nullptr;
        if (!w) w = new QWidget;
        if (recolour) TovraContext::recolor(w, opaque);
        return w;
    });
    return nav->push(route);
}

Route* pushTovraSheet(const QWidget* context, const TovraSheetArgs& args, TovraContentBuilder build) {
    Navigator* nav = rootFor(context);
    if (!nav) return nullptr;
    const TovraSheetStyle style = TovraMotion::sheetStyle();
    const TovraColors c = context ? TovraContext::c(context) : TovraContext::c(nav);
    const TovraTheme& theme = TovraContext::theme();
    Route::Options o;
    o.name = QStringLiteral("sheet");
    o.kind = Route::Kind::Sheet;
    o.barrierColor = args.barrierColor.value_or(ColorMath::argb(kSheetBarrier));
    o.barrierDismissible = args.isDismissible;
    o.barrierLabel = QStringLiteral("关闭");
    o.forwardMs = style.animated ? style.forwardMs : 0;
    o.reverseMs = style.animated ? style.reverseMs : 0;
    o.curve = style.forward;
    o.reverseCurve = style.reverse;
    o.enableDrag = args.enableDrag;
    o.maxWidth = args.maxWidth > 0 ? args.maxWidth : int(theme.bottomSheet.maxWidth);
    // Without scroll control, a height of 800 allows a sheet of 450.
    o.maxHeightFactor = args.isScrollControlled ? 1.0 : 9.0 / 16.0;
    o.topInset = TovraWindowInsets::top();
    const TovraColors opaque = tovraOpaqueColors(c);
    const bool recolour = c.surface.alphaF() < 0.999;
    // Taken from the opaque palette before the route is built. SheetFrame keeps this colour and
    // does not look it up again, so recolouring the frame leaves its background as it is.
    const QColor background = args.backgroundColor.value_or(opaque.sheet());
    const double radius = theme.bottomSheet.topRadius;
    auto* route = new Route(o, [build = std::move(build), opaque, recolour, background, radius](Route& r) -> QWidget* {
        QWidget* w = build ? build(r) : nullptr;
        if (!w) w = new QWidget;
        auto* frame = new SheetFrame(w, background, radius);
        if (recolour) TovraContext::recolor(frame, opaque);
        return frame;
    });
    return nav->push(route);
}

Route* pushTovraDatePicker(const QWidget* context, QDate initial, QDate first, QDate last) {
    Navigator* nav = rootFor(context);
    if (!nav) return nullptr;
    const bool reduced = TovraMotion::reduced();
    const TovraColors c = context ? TovraContext::c(context) : TovraContext::c(nav);
    Route::Options o;
    o.name = QStringLiteral("datePicker");
    o.kind = Route::Kind::Dialog;
    o.barrierColor = ColorMath::argb(kPickerBarrier);
    o.barrierDismissible = true;
    o.barrierLabel = QStringLiteral("关闭");
    o.forwardMs = reduced ? 0 : 150;
    o.reverseMs = reduced ? 0 : 150;
    o.curve = TovraCurves::easeOut();
    o.reverseCurve = TovraCurves::easeOut();
    const TovraColors opaque = tovraOpaqueColors(c);
    const bool recolour = c.surface.alphaF() < 0.999;
    auto* route = new Route(o, [initial, first, last, opaque, recolour](Route&) -> QWidget* {
        auto* picker = new TovraDatePicker(initial, first, last);
        if (recolour) TovraContext::recolor(picker, opaque);
        // The picker is also the context object, so both connections end with it. A picked day
        // travels as the route's result; cancelling closes without one, which
        // showTovraDatePicker() reports as nullopt.
        QObject::connect(picker, &TovraDatePicker::picked, picker,
                         [picker](QDate d) { tovraCloseRoute(picker, QVariant(d)); });
        QObject::connect(picker, &TovraDatePicker::cancelled, picker, [picker] { tovraCloseRoute(picker); });
        return picker;
    });
    return nav->push(route);
}

QCoro::Task<std::optional<QDate>> showTovraDatePicker(const QWidget* context, QDate initial, QDate first, QDate last) {
    const QVariant v = co_await tovraAwaitRoute(pushTovraDatePicker(context, initial, first, last));
    // Covers a cancelled picker, a route closed from elsewhere without a result, and a push that
    // found no navigator. The second test rejects a result that is not a date.
    if (!v.isValid() || !v.canConvert<QDate>()) co_return std::nullopt;
    co_return v.toDate();
}
