#include "toolkit/ui/navigator.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/crisp_page_route.h"
#include "toolkit/image_blur.h"
#include "toolkit/motion_value.h"
#include <cmath>
#include <exception>
#include <memory>

// ---------------------------------------------------------------- Route

Route::Route(Options options, Builder builder) : m_options(std::move(options)), m_builder(std::move(builder)) {
    m_done.start();
}

Route::~Route() {
    // A route destroyed without being popped still releases its waiter.
    if (!m_completed) complete({});
}

void Route::complete(const QVariant& result) {
    if (m_completed) return;
    m_completed = true;
    m_result = result;
    m_done.addResult(result);
    m_done.finish();
    emit completed(result);
}

QCoro::Task<QVariant> Route::waitForResult() {
    if (m_completed) co_return QVariant(m_result);  // a copy: QCoro moves a returned member
    // The route finishes its promise before it goes away, even when it is
    // destroyed without a pop, so the waiter always resumes (on a later turn).
    const QFuture<QVariant> done = m_done.future();
    co_await done;
    co_return done.resultCount() > 0 ? done.result() : QVariant();
}

// ---------------------------------------------------------------- layers

namespace {

Navigator*& rootNav() {
    static Navigator* n = nullptr;
    return n;
}

Navigator::ErrorViewBuilder& defaultErrorBuilder() {
    static Navigator::ErrorViewBuilder b;
    return b;
}

// Draws popup content as it enters and leaves: faded, scaled about its
// centre and moved, while the live widget keeps focus and input.
class PopupEffect : public QGraphicsEffect {
public:
    explicit PopupEffect(QObject* parent) : QGraphicsEffect(parent) {}
    void setLook(const PopupLook& l) {
        m_look = l;
        // An untouched look (at rest, or a content that animates itself)
        // paints in place: no picture of the whole content per frame.
        const bool plain = l.opacity >= 1 && l.scale == 1 && l.offset.isNull() && l.offsetFraction.isNull();
        if (isEnabled() == plain) setEnabled(!plain);
        update();
    }
    QRectF boundingRectFor(const QRectF& r) const override {
        const double dx = std::abs(m_look.offset.x() + m_look.offsetFraction.x() * r.width());
        const double dy = std::abs(m_look.offset.y() + m_look.offsetFraction.y() * r.height());
        const double grow = std::max(0.0, m_look.scale - 1) * std::max(r.width(), r.height());
        return r.adjusted(-dx - grow, -dy - grow, dx + grow, dy + grow);
    }

protected:
    void draw(QPainter* p) override {
        p->save();
        p->setOpacity(p->opacity() * std::clamp(m_look.opacity, 0.0, 1.0));
        // Always through a picture of the content: controls inside paint
        // through effects of their own, which must not share this device.
        {
            QPoint at;
            const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
            const QRectF box(at, pm.deviceIndependentSize());
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->translate(m_look.offset);
            p->translate(m_look.offsetFraction.x() * box.width(), m_look.offsetFraction.y() * box.height());
            p->translate(box.center());
            p->scale(m_look.scale, m_look.scale);
            p->translate(-box.center());
            p->drawPixmap(box, pm, QRectF(pm.rect()));
        }
        p->restore();
    }

private:
    PopupLook m_look;
};

// A still picture covering the navigator.
class PictureView : public QWidget {
public:
    PictureView(QWidget* parent, QPixmap pm) : QWidget(parent), m_pm(std::move(pm)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(rect(), m_pm, QRectF(m_pm.rect()));
    }

private:
    QPixmap m_pm;
};

// The barrier and content of one popup route.
class PopupLayer : public QWidget {
public:
    PopupLayer(Navigator* nav, Route* route) : QWidget(nav), m_nav(nav), m_route(route),
          progress(this, [this] {
              update();
              if (follow) follow();
          }, 1.0) {
        setAttribute(Qt::WA_NoSystemBackground);
        if (!route->options().barrierLabel.isEmpty()) setAccessibleName(route->options().barrierLabel);
    }
    QWidget* content = nullptr;
    // Moves the live content with the progress while it animates.
    std::function<void()> follow;
    QRect rest;        // where the content sits when the popup is in place
    QPixmap backdrop;  // the blurred picture of what lies behind
    // While the popup moves in or out, what lies behind it as one picture,
    // on an opaque view just under the layer: the pages below are then not
    // painted again on every frame. (The layer itself stays see-through: an
    // opaque layer would have Qt paint its moving children twice a frame.)
    QPointer<PictureView> behind;
    void setBehind(QPixmap pm) {
        delete behind;
        if (pm.isNull()) return;
        behind = new PictureView(parentWidget(), std::move(pm));
        behind->setGeometry(geometry());
        behind->stackUnder(this);
        behind->show();
    }

    // Where the content is at progress t, and how it looks.
    QPoint placeAt(double t) const {
        if (m_route->kind() == Route::Kind::Sheet)
            return QPoint(rest.x(), rest.y() + int(std::lround((1.0 - t) * rest.height())));
        if (m_route->kind() == Route::Kind::SidePanel)
            return QPoint(rest.x() + int(std::lround((1.0 - t) * rest.width())), rest.y());
        return rest.topLeft();
    }
    // The barrier's colour at the present progress.
    QColor barrierNow() const {
        QColor c = m_route->options().barrierColor;
        c.setAlphaF(c.alphaF() * std::clamp(progress.value(), 0.0, 1.0));
        return c;
    }
    PopupLook lookAt(double t) const {
        if (m_route->options().look) return m_route->options().look(t);
        if (m_route->kind() == Route::Kind::Sheet) return {};
        return {.opacity = t};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!backdrop.isNull()) p.drawPixmap(rect(), backdrop, QRectF(backdrop.rect()));
        const QColor c = barrierNow();
        if (c.alpha() == 0) return;
        p.fillRect(rect(), c);
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        const QPoint pos = e->position().toPoint();
        if (content && content->geometry().contains(pos)) {
            // A press the content left alone starts a drag of a sheet.
            if (m_route->kind() == Route::Kind::Sheet && m_route->options().enableDrag && e->button() == Qt::LeftButton &&
                m_route->isActive()) {
                if (progress.isRunning()) progress.finish();
                m_dragging = true;
                m_dragFrom = pos.y();
                m_lastY = pos.y();
                m_lastT = e->timestamp();
                m_speed = 0;
            }
            return;
        }
        if (m_route->options().barrierDismissible && m_route->isActive()) m_nav->removeRoute(m_route);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_dragging || !content) return;
        const int y = e->position().toPoint().y();
        const qint64 dt = qint64(e->timestamp()) - qint64(m_lastT);
        if (dt > 0) m_speed = (y - m_lastY) * 1000.0 / double(dt);
        m_lastY = y;
        m_lastT = e->timestamp();
        const double h = std::max(1, rest.height());
        const double t = std::clamp(1.0 - (y - m_dragFrom) / h, 0.0, 1.0);
        progress.jumpTo(t);
        content->move(placeAt(t));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_dragging) return;
        m_dragging = false;
        // A quick flick down, or a sheet dragged past half its height, closes.
        const double t = progress.value();
        if ((m_speed > 700 || t < 0.5) && m_route->isActive()) {
            m_nav->removeRoute(m_route);
            return;
        }
        QPointer<PopupLayer> self(this);
        follow = [self] {
            if (self && self->content) self->content->move(self->placeAt(std::clamp(self->progress.value(), 0.0, 1.0)));
        };
        progress.animateTo(1.0, int(m_route->options().forwardMs * (1.0 - t)), m_route->options().curve, [self] {
            if (self) self->follow = nullptr;
        });
    }
    // Tab and Shift+Tab stay among the popup's own controls.
    bool focusNextPrevChild(bool next) override {
        QList<QWidget*> chain;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
                chain.append(w);
        if (chain.isEmpty()) return true;
        QWidget* f = QApplication::focusWidget();
        qsizetype i = chain.indexOf(f);
        if (i < 0) i = next ? -1 : 0;
        const qsizetype n = chain.size();
        chain[((i + (next ? 1 : -1)) % n + n) % n]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    Navigator* m_nav;
    Route* m_route;
    bool m_dragging = false;
    int m_dragFrom = 0;
    int m_lastY = 0;
    quint64 m_lastT = 0;
    double m_speed = 0;  // px/s, positive downwards

public:
    // 0: gone, 1: in place. The barrier reads it in paint; the content
    // follows it through onFrame.
    MotionValue progress;
};

// Paints a page transition from pictures of the two pages.
class SnapshotView : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const PageTransitionFrame&)>;
    SnapshotView(QWidget* parent, QPixmap below, QPixmap moving, Painter painter, bool closing)
        : QWidget(parent), progress(this), m_painter(std::move(painter)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_frame.below = std::move(below);
        m_frame.page = std::move(moving);
        m_frame.closing = closing;
    }
    MotionValue progress;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_frame.area = QRectF(rect());
        m_frame.t = std::clamp(progress.value(), 0.0, 1.0);
        m_painter(p, m_frame);
    }

private:
    Painter m_painter;
    PageTransitionFrame m_frame;
};

// The theme's transition for a page route.
TovraPageTransition themeTransitionOf(const Route* r) {
    switch (r->options().transition) {
    case Route::Transition::None:
        return TovraPageTransition::none();
    case Route::Transition::Crisp:
        return TovraCrispPageRoute::transition();
    default:
        return tovraPageTransitionFor(tovraHostPlatform(), Motion::reduced());
    }
}

// Slides the pages as the theme's data says; offsets are whole pixels, so the
// pictures are copied rather than resampled.
SnapshotView::Painter themePainter(const TovraPageTransition& tr) {
    return [tr](QPainter& p, const PageTransitionFrame& f) {
        const TovraPageFrame fr = tr.frameAt(f.t, f.closing);
        const double w = f.area.width();
        if (!f.below.isNull()) {
            const QPointF at = f.area.topLeft() + QPointF(std::round(fr.belowDx * w), 0);
            p.drawPixmap(at, f.below);
        }
        if (f.page.isNull()) return;
        p.setOpacity(std::clamp(fr.opacity, 0.0, 1.0));
        p.drawPixmap(f.area.topLeft() + QPointF(std::round(fr.dx * w), 0), f.page);
    };
}

// How long a route's transition runs (0: none).
int transitionMs(const Route* r, bool opening) {
    const Route::Options& o = r->options();
    if (r->isPopup() || o.paintPage) {
        if (o.transition == Route::Transition::None || (o.paintPage && Motion::reduced())) return 0;
        return std::max(0, opening ? o.forwardMs : o.reverseMs);
    }
    const TovraPageTransition tr = themeTransitionOf(r);
    if (!tr.animates()) return 0;
    if (o.pageDurations) return std::max(0, opening ? o.forwardMs : o.reverseMs);
    return opening ? tr.forwardMs() : tr.reverseMs();
}

// A route's widget takes the keyboard back where it last was inside it (the
// board a game focused when it was shown, the field a form was in before a
// dialog covered it); only without one does the widget itself take it.
void focusRouteWidget(QWidget* w) {
    if (!w) return;
    QWidget* inner = w->focusWidget();
    if (inner && inner != w && w->isAncestorOf(inner) && inner->isVisibleTo(w) && inner->isEnabled())
        inner->setFocus(Qt::OtherFocusReason);
    else
        w->setFocus(Qt::OtherFocusReason);
}

QWidget* fallbackErrorView(const QString& details) {
    auto* w = new QLabel(details);
    w->setTextFormat(Qt::PlainText);
    w->setAlignment(Qt::AlignCenter);
    w->setWordWrap(true);
    return w;
}

}  // namespace

// ---------------------------------------------------------------- Navigator

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

Navigator::~Navigator() {
    if (rootNav() == this) rootNav() = nullptr;
    for (Route* r : std::as_const(m_routes)) {
        r->m_navigator = nullptr;
        r->complete({});
        delete r;
    }
    m_routes.clear();
}

double Route::animationValue() const {
    if (!isPopup() || !m_host) return 1.0;
    return static_cast<const PopupLayer*>(m_host)->progress.value();
}

bool Route::hasBackdrop() const {
    return isPopup() && m_host && !static_cast<const PopupLayer*>(m_host)->backdrop.isNull();
}

Route* Navigator::routeOf(const QWidget* w) const {
    for (const QWidget* p = w; p && p != this; p = p->parentWidget())
        for (Route* r : m_routes)
            if (r->m_widget == p) return r;
    return nullptr;
}

Navigator* Navigator::root() { return rootNav(); }
void Navigator::setRoot(Navigator* nav) { rootNav() = nav; }

Navigator* Navigator::of(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* n = qobject_cast<Navigator*>(const_cast<QWidget*>(p))) return n;
    return root();
}

void Navigator::setDefaultErrorViewBuilder(ErrorViewBuilder b) { defaultErrorBuilder() = std::move(b); }

int Navigator::popupCount() const {
    int n = 0;
    for (Route* r : m_routes) n += r->isPopup() ? 1 : 0;
    return n;
}

void Navigator::refit(const QWidget* content) {
    Route* route = routeOf(content);
    if (!route || !route->isPopup() || !route->m_host) return;
    // The layouts between the widget and the route's content still hold the
    // old hints (Qt passes the change up one posted event per level).
    for (QWidget* w = const_cast<QWidget*>(content); w && w != route->widget(); w = w->parentWidget())
        w->updateGeometry();
    layoutRoute(route);
}

Route* Navigator::topPage() const {
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it)
        if (!(*it)->isPopup()) return *it;
    return nullptr;
}

QWidget* Navigator::buildHost(Route* route) {
    QWidget* content = nullptr;
    try {
        content = route->m_builder ? route->m_builder(*route) : new QWidget;
    } catch (const std::exception& e) {
        const QString details = QString::fromUtf8(e.what());
        auto& b = m_errorBuilder ? m_errorBuilder : defaultErrorBuilder();
        content = b ? b(details) : fallbackErrorView(details);
    } catch (...) {
        auto& b = m_errorBuilder ? m_errorBuilder : defaultErrorBuilder();
        content = b ? b(QStringLiteral("未知错误")) : fallbackErrorView(QStringLiteral("未知错误"));
    }
    if (!content) content = new QWidget;
    route->m_widget = content;
    if (!route->isPopup()) {
        content->setParent(this);
        content->setAutoFillBackground(route->options().opaque);
        route->m_host = content;
        return content;
    }
    auto* layer = new PopupLayer(this, route);
    content->setParent(layer);
    layer->content = content;
    route->m_host = layer;
    return layer;
}

void Navigator::layoutRoute(Route* route) {
    QWidget* host = route->m_host;
    if (!host) return;
    host->setGeometry(rect());
    if (!route->isPopup()) return;
    auto* layer = static_cast<PopupLayer*>(host);
    QWidget* c = layer->content;
    if (!c) return;
    const QSize hint = c->sizeHint().isValid() ? c->sizeHint() : QSize(320, 200);
    const QRect area = rect();
    const Qt::Alignment a = route->options().alignment;
    QRect g;
    switch (route->kind()) {
    case Route::Kind::GeneralDialog:
        g = area;
        break;
    case Route::Kind::Sheet: {
        const int w = route->options().maxWidth > 0 ? std::min(area.width(), route->options().maxWidth) : area.width();
        const int hfw = c->hasHeightForWidth() ? c->heightForWidth(w) : -1;
        const int want = std::max(hfw > 0 ? hfw : hint.height(), c->minimumHeight());
        const int h = std::min({want, int(area.height() * route->options().maxHeightFactor),
                                area.height() - route->options().topInset});
        g = QRect(area.left() + (area.width() - w) / 2, area.bottom() - h + 1, w, h);
        break;
    }
    case Route::Kind::SidePanel: {
        const int w = std::min(std::max(hint.width(), c->minimumWidth()), area.width());
        g = (a & Qt::AlignLeft) ? QRect(area.left(), area.top(), w, area.height())
                                : QRect(area.right() - w + 1, area.top(), w, area.height());
        break;
    }
    default: {
        if (route->options().fillArea) {
            g = area;
            break;
        }
        const QSize s(std::min(hint.width(), area.width() - 32), std::min(hint.height(), area.height() - 32));
        int x = area.left() + (area.width() - s.width()) / 2;
        int y = area.top() + (area.height() - s.height()) / 2;
        if (a & Qt::AlignTop) y = area.top() + 16;
        if (a & Qt::AlignBottom) y = area.bottom() - s.height() - 16;
        if (a & Qt::AlignLeft) x = area.left() + 16;
        if (a & Qt::AlignRight) x = area.right() - s.width() - 16;
        g = QRect(QPoint(x, y), s);
    }
    }
    layer->rest = g;
    // A popup on its way in or out keeps following its progress.
    if (layer->progress.isRunning() || layer->progress.value() < 1.0) {
        c->resize(g.size());
        c->move(layer->placeAt(std::clamp(layer->progress.value(), 0.0, 1.0)));
    } else {
        c->setGeometry(g);
    }
}

QPixmap Navigator::renderBelow(const Route* route) {
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(palette().color(QPalette::Window));
    QPainter p(&pm);
    for (Route* r : std::as_const(m_routes)) {
        if (r == route) break;
        QWidget* h = r->m_host;
        if (!h || !h->isVisible()) continue;
        h->render(&p, h->pos(), QRegion(), QWidget::DrawChildren);
    }
    return pm;
}

void Navigator::refreshBackdrop(Route* route) {
    auto* layer = route->isPopup() ? static_cast<PopupLayer*>(route->m_host) : nullptr;
    if (!layer) return;
    const double sigma = route->options().backdropBlur;
    if (sigma <= 0 || Motion::reduced() || !isVisible()) {
        layer->backdrop = QPixmap();
        return;
    }
    const QPixmap below = renderBelow(route);
    layer->backdrop = QPixmap::fromImage(blurredImage(below.toImage(), sigma * below.devicePixelRatio()));
    layer->update();
}

void Navigator::dropPicturesBehind() {
    auto drop = [](QWidget* w) {
        if (auto* layer = dynamic_cast<PopupLayer*>(w)) layer->setBehind({});
    };
    for (Route* r : std::as_const(m_routes))
        if (r->isPopup()) drop(r->m_host);
    for (auto& w : m_leaving)
        if (w) drop(w);
}

void Navigator::pictureBehind(Route* route, QWidget* host, bool closing) {
    auto* layer = dynamic_cast<PopupLayer*>(host);
    if (!layer || !layer->backdrop.isNull() || !isVisible()) return;
    // Only while this popup is the one thing moving: a page transition or
    // another popup under it must stay live.
    if (m_animations != 1) return;
    for (auto& w : m_leaving)
        if (w && w != host) return;
    // Closing: the page below has answered the result already (its caller
    // resumed as the route completed); the layouts that answer asked for are
    // done first.
    if (closing) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    layer->setBehind(renderBelow(route));
}

void Navigator::restack() {
    // The stack changes: pictures of what lay behind popups are stale.
    dropPicturesBehind();
    // Pages below the top opaque page are hidden; everything above is shown.
    int firstVisible = 0;
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        Route* r = m_routes[i];
        if (!r->isPopup() && r->options().opaque) {
            firstVisible = i;
            break;
        }
    }
    for (int i = 0; i < m_routes.size(); ++i) {
        QWidget* h = m_routes[i]->m_host;
        if (!h) continue;
        h->setVisible(i >= firstVisible);
        h->raise();
    }
    for (auto& w : m_leaving)
        if (w) w->raise();
    for (int i = 0; i < m_overlays.size(); ++i) {
        if (!m_overlays[i]) continue;
        if (m_overlayFill[i]) m_overlays[i]->setGeometry(rect());
        m_overlays[i]->raise();
    }
    emit stackChanged();
}

Route* Navigator::push(Route* route) {
    Route* previous = top();
    Route* prevPage = topPage();
    route->m_navigator = this;
    route->setParent(this);
    m_routes.append(route);
    QWidget* host = buildHost(route);
    layoutRoute(route);
    host->show();
    const int ms = isVisible() ? transitionMs(route, true) : 0;
    const bool animate = ms > 0;
    if (route->isPopup()) {
        refreshBackdrop(route);
        restack();
        focusRouteWidget(route->widget());
        if (animate) {
            static_cast<PopupLayer*>(host)->progress.jumpTo(0.0);
            emit transitionStarting(route, true, ms);
            animatePopup(route, true, [] {});
        }
    } else {
        QWidget* below = prevPage ? prevPage->m_host : nullptr;
        restack();
        if (animate && below) {
            below->show();
            emit transitionStarting(route, true, ms);
            animatePage(below, host, route, true, ms, [this] { restack(); });
        }
        focusRouteWidget(route->widget());
    }
    emit didPush(route, previous);
    return route;
}

Route* Navigator::routeNamed(const QString& name, const QVariant& arguments) {
    Route* r = m_factory ? m_factory(name, arguments) : nullptr;
    if (!r) {
        Route::Options o;
        o.name = name;
        o.arguments = arguments;
        r = new Route(o, [](Route&) { return new QWidget; });
    }
    return r;
}

QWidget* Navigator::buildNamedPage(Route& route, const QString& name, const QVariant& arguments) {
    const std::unique_ptr<Route> named(routeNamed(name, arguments));
    return named->m_builder ? named->m_builder(route) : new QWidget;
}

Route* Navigator::pushNamed(const QString& name, const QVariant& arguments) { return push(routeNamed(name, arguments)); }

QCoro::Task<QVariant> Navigator::pushAndWait(Route* route) {
    QPointer<Route> r = push(route);
    if (!r) co_return QVariant();
    if (r->isCompleted()) co_return QVariant(r->result());
    const QVariant v = co_await r->waitForResult();
    co_return v;
}

QCoro::Task<QVariant> Navigator::pushNamedAndWait(const QString& name, const QVariant& arguments) {
    Route* r = pushNamed(name, arguments);
    QPointer<Route> guard(r);
    if (r->isCompleted()) co_return QVariant(r->result());
    const QVariant v = co_await r->waitForResult();
    co_return v;
}

void Navigator::detach(Route* route, bool animate) {
    QWidget* host = route->m_host;
    route->m_navigator = nullptr;
    auto finish = [route, host]() {
        if (host) host->deleteLater();
        route->deleteLater();
    };
    if (!host || !animate) {
        if (host) host->hide();
        finish();
        return;
    }
    if (route->isPopup()) {
        m_leaving.append(host);
        host->raise();
        for (auto& o : m_overlays)
            if (o) o->raise();
        animatePopup(route, false, finish);
    } else {
        Route* below = topPage();
        QWidget* belowHost = below ? below->m_host : nullptr;
        if (belowHost) {
            belowHost->show();
            animatePage(belowHost, host, route, false, transitionMs(route, false), finish);
        } else {
            host->hide();
            finish();
        }
    }
}

bool Navigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    Route* r = m_routes.takeLast();
    const int ms = isVisible() ? transitionMs(r, false) : 0;
    const bool animate = ms > 0;
    r->complete(result);
    restack();
    if (animate) emit transitionStarting(r, false, ms);
    detach(r, animate);
    if (Route* t = top()) focusRouteWidget(t->widget());
    emit didPop(r, top());
    return true;
}

bool Navigator::maybePop(const QVariant& result) {
    Route* t = top();
    if (!t || !canPop()) return false;
    if (!t->allowsPop()) return false;
    return pop(result);
}

void Navigator::removeRoute(Route* route, const QVariant& result) {
    const int i = int(m_routes.indexOf(route));
    if (i < 0) return;
    if (i == m_routes.size() - 1) {
        if (canPop()) pop(result);
        return;
    }
    m_routes.removeAt(i);
    Route* previous = i > 0 ? m_routes[i - 1] : nullptr;
    route->complete(result);
    restack();
    detach(route, false);
    emit didRemove(route, previous);
}

void Navigator::replace(Route* oldRoute, Route* newRoute) {
    const int i = int(m_routes.indexOf(oldRoute));
    if (i < 0) return;
    newRoute->m_navigator = this;
    newRoute->setParent(this);
    m_routes[i] = newRoute;
    buildHost(newRoute);
    layoutRoute(newRoute);
    oldRoute->complete({});
    detach(oldRoute, false);
    restack();
    emit didReplace(newRoute, oldRoute);
}

Route* Navigator::pushReplacement(Route* route, const QVariant& result) {
    Route* old = top();
    if (!old) return push(route);
    old->m_result = result;
    replace(old, route);
    return route;
}

void Navigator::popUntil(const std::function<bool(Route*)>& keep) {
    while (top() && !keep(top()) && canPop()) pop();
}

void Navigator::addOverlay(QWidget* w, bool fill) {
    w->setParent(this);
    m_overlays.append(w);
    m_overlayFill.append(fill);
    if (fill) w->setGeometry(rect());
    w->show();
    w->raise();
}

bool Navigator::handleEscape() {
    Route* t = top();
    if (!t || !t->isPopup() || !t->options().barrierDismissible) return false;
    removeRoute(t);
    return true;
}

void Navigator::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    dropPicturesBehind();
    for (Route* r : std::as_const(m_routes)) layoutRoute(r);
    for (int i = 0; i < m_overlays.size(); ++i)
        if (m_overlays[i] && m_overlayFill[i]) m_overlays[i]->setGeometry(rect());
    for (Route* r : std::as_const(m_routes))
        if (r->isPopup() && r->options().backdropBlur > 0) refreshBackdrop(r);
}

void Navigator::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && handleEscape()) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Navigator::animatePage(QWidget* below, QWidget* moving, Route* route, bool forward, int ms,
                            std::function<void()> done) {
    const QPixmap belowShot = below->grab();
    const QPixmap movingShot = moving->grab();
    const bool custom = bool(route->options().paintPage);
    const TovraPageTransition theme = themeTransitionOf(route);
    auto* view = new SnapshotView(this, belowShot, movingShot, custom ? route->options().paintPage : themePainter(theme),
                                  !forward);
    // Every painter draws the page below over the whole area (the sideways
    // parallax opens a strip only the moving page covers), so with opaque
    // pictures the live pages under the view are never seen and are not
    // painted on each frame.
    auto opaqueFill = [](const QWidget* w) {
        return w->testAttribute(Qt::WA_OpaquePaintEvent) ||
               (w->autoFillBackground() && w->palette().brush(w->backgroundRole()).isOpaque());
    };
    const bool gapless = custom || theme.kind() != TovraPageTransitionKind::cupertino || opaqueFill(moving);
    view->setAttribute(Qt::WA_OpaquePaintEvent, opaqueFill(below) && gapless);
    m_leaving.append(view);
    view->setGeometry(rect());
    view->show();
    view->raise();
    for (auto& o : m_overlays)
        if (o) o->raise();
    ++m_animations;
    QPointer<Navigator> self(this);
    QPointer<SnapshotView> v(view);
    // Raw progress: the painter applies the curves (a closing route reads
    // its reverse curve at the same value).
    view->progress.jumpTo(forward ? 0.0 : 1.0);
    view->progress.animateTo(forward ? 1.0 : 0.0, ms, QEasingCurve(QEasingCurve::Linear), [self, v, done]() {
        if (v) v->deleteLater();
        if (self) --self->m_animations;
        done();
    });
}

void Navigator::animatePopup(Route* route, bool forward, std::function<void()> done) {
    auto* layer = static_cast<PopupLayer*>(route->m_host);
    if (!layer) {
        done();
        return;
    }
    QWidget* content = layer->content;
    // A close during the entry retargets the same value from where it is;
    // a close after a drag starts from where the drag left it.
    if (!layer->progress.isRunning()) {
        ++m_animations;
        const bool plainSheet = route->kind() == Route::Kind::Sheet && !route->options().look;
        if (content && !plainSheet) content->setGraphicsEffect(new PopupEffect(content));
    }
    QPointer<QWidget> c(content);
    QPointer<PopupLayer> l(layer);
    // The content is a live widget (it keeps focus and input while it moves);
    // the barrier paints from the value.
    layer->follow = [l, c]() {
        if (!l || !c) return;
        const qreal t = std::clamp(l->progress.value(), 0.0, 1.0);
        if (auto* effect = dynamic_cast<PopupEffect*>(c->graphicsEffect())) effect->setLook(l->lookAt(t));
        c->move(l->placeAt(t));
    };
    layer->follow();
    // Taken now, on the tap, so no frame pays for it.
    pictureBehind(route, layer, !forward);
    QPointer<Navigator> self(this);
    layer->progress.animateTo(forward ? 1.0 : 0.0, forward ? route->options().forwardMs : route->options().reverseMs,
                              forward ? route->options().curve : route->options().reverseCurve, [self, c, l, done]() {
                                  if (l && l->follow) l->follow();
                                  if (l) l->follow = nullptr;
                                  if (l) l->setBehind({});
                                  if (c) c->setGraphicsEffect(nullptr);
                                  if (self) --self->m_animations;
                                  done();
                              });
}

void popOrHome(QWidget* context) {
    Navigator* nav = Navigator::of(context);
    if (!nav) return;
    if (nav->canPop()) nav->pop();
    else nav->pushNamed(QStringLiteral("/home"));
}
