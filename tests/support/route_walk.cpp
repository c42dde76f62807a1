#include "support/route_walk.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "app/routes.h"
#include "app/tovra_app.h"
#include "games/game_registry.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "toolkit/ui/navigator.h"
#include "widgets/lazy_page.h"
#include "widgets/pressable.h"

namespace tovra::test {

QStringList everyRoute() {
    QStringList all = TovraRoutes::tabRoutes() + TovraRoutes::moduleRoutes();
    for (const QString& r : TovraRoutes::gameRoutes())
        if (gamePageFor(r.mid(1)) != GamePage::BrakeWeb) all << r;
    all.removeDuplicates();
    return all;
}

QList<QSize> walkSizes() { return {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}; }

QWidget* openRoute(TovraApp& root, const QString& route, QSize size) {
    root.resize(size);
    if (!root.isVisible()) root.show();
    QApplication::setActiveWindow(&root);
    Navigator* nav = root.navigator();
    Route* r = nav->pushNamed(route);
    if (!r) return nullptr;
    // A deferred page arrives through the event loop, then settles.
    const bool ready = waitUntil([&] {
        QWidget* w = r->widget();
        if (!w || nav->isAnimating()) return false;
        auto* lazy = qobject_cast<TovraLazyPage*>(w);
        if (!lazy) lazy = w->findChild<TovraLazyPage*>();
        return !lazy || lazy->state() != TovraLazyPage::State::loading;
    });
    if (!ready) return nullptr;
    spin(50);
    QWidget* w = r->widget();
    auto* lazy = w->findChild<TovraLazyPage*>();
    return lazy && lazy->page() ? lazy->page() : TovraLazyPage::contentOf(w);
}

void closeRoutes(TovraApp& root) {
    Navigator* nav = root.navigator();
    nav->popToFirst();
    waitUntil([nav] { return !nav->isAnimating(); });
    spin(20);
}

namespace {

// A part of a control that is one stop itself, or a scroll bar (the area
// scrolls by keys and follows the focus).
bool isPartOfAControl(const QWidget* w) {
    if (qobject_cast<const QScrollBar*>(w)) return true;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p)) return true;
    return false;
}

bool takesClicks(const QWidget* w) {
    if (auto* p = qobject_cast<const Pressable*>(w)) return p->isActive();
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w))
        return true;
    // A label takes clicks only when it shows a link (links are its default
    // interaction, with or without one).
    if (auto* l = qobject_cast<const QLabel*>(w))
        if (l->textFormat() != Qt::PlainText && (l->textInteractionFlags() & Qt::LinksAccessibleByMouse) &&
            l->text().contains(QLatin1String("href"), Qt::CaseInsensitive))
            return true;
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

}  // namespace

QList<QWidget*> mouseControls(QWidget* scope) {
    QList<QWidget*> out;
    QWidget* window = scope->window();
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || w->width() < 2 || w->height() < 2) continue;
        if (!takesClicks(w) || isPartOfAControl(w)) continue;
        // A read-only text shows; it takes no input.
        if (auto* e = qobject_cast<QTextEdit*>(w); e && e->isReadOnly()) continue;
        if (auto* e = qobject_cast<QPlainTextEdit*>(w); e && e->isReadOnly()) continue;
        out << w;
    }
    return out;
}

QList<QWidget*> tabChain(QWidget* start, int limit) {
    QList<QWidget*> chain;
    QApplication::setActiveWindow(start->window());
    start->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Round the window once. A page that takes the focus back while it
    // settles (a game starting its level) only costs more presses: the walk
    // ends when the first stop comes round again or nothing new has come
    // for a while.
    int sinceNew = 0;
    for (int i = 0; i < limit && sinceNew < 40; ++i) {
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f ? f : start->window(), Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (!now) break;
        // Round once: from the last new stop back to the first (from
        // anywhere else the focus was taken back meanwhile).
        if (!chain.isEmpty() && now == chain.first() && f == chain.last()) break;
        if (chain.contains(now)) {
            ++sinceNew;
            continue;
        }
        sinceNew = 0;
        chain << now;
    }
    return chain;
}

namespace {

// The control a part belongs to when the part itself takes no focus: the
// nearest ancestor that takes it (a grid whose arrows move among its
// cells). Scroll areas, pressables and windows hold controls of their own.
QWidget* compositeOf(QWidget* w) {
    if (w->focusPolicy() & Qt::TabFocus) return nullptr;
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<Pressable*>(p)) return nullptr;
        if (p->focusPolicy() & Qt::TabFocus) return p;
    }
    return nullptr;
}

}  // namespace

QList<QWidget*> missedByTab(const QList<QWidget*>& controls, const QList<QWidget*>& chain) {
    QList<QWidget*> missed;
    for (QWidget* w : controls) {
        bool reached = chain.contains(w);
        for (QWidget* p = w->focusProxy(); p && !reached; p = p->focusProxy()) reached = chain.contains(p);
        if (!reached)
            if (QWidget* whole = compositeOf(w)) reached = chain.contains(whole);
        if (!reached) missed << w;
    }
    return missed;
}

QString describe(const QWidget* w) {
    QString name = w->accessibleName();
    if (name.isEmpty())
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w)))
            name = a->text(QAccessible::Name);
    if (name.isEmpty())
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) name = b->text();
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return QStringLiteral("%1 \"%2\" #%3 at %4,%5 %6x%7")
        .arg(QString::fromLatin1(w->metaObject()->className()), name, w->objectName())
        .arg(at.x())
        .arg(at.y())
        .arg(w->width())
        .arg(w->height());
}



QStringList allRoutes() {
    return TovraRoutes::tabRoutes() + TovraRoutes::moduleRoutes() + TovraRoutes::gameRoutes();
}

const QList<WalkSize>& windowSizes() {
    static const QList<WalkSize> sizes = {{QStringLiteral("phone"), QSize(390, 844)},
                                          {QStringLiteral("small"), QSize(780, 560)},
                                          {QStringLiteral("tablet"), QSize(1024, 768)},
                                          {QStringLiteral("default"), QSize(1200, 720)},
                                          {QStringLiteral("wide"), QSize(1440, 900)}};
    return sizes;
}

RouteWalk::RouteWalk() : m_wasReduced(TovraMotion::reduced()) {
    TovraMotion::setReduced(true);
    m_root = std::make_unique<TovraApp>();
    m_root->resize(windowSizes().first().size);
    m_root->show();
    settle();
}

RouteWalk::~RouteWalk() {
    m_root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TovraMotion::setReduced(m_wasReduced);
}

Navigator* RouteWalk::navigator() const { return m_root->navigator(); }

void RouteWalk::settle() {
    waitUntil([this] { return !navigator()->isAnimating(); });
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RouteWalk::resize(QSize size) {
    m_root->resize(size);
    // The new size reaches the navigator's pages through the event loop.
    waitUntil([&] { return navigator()->size() == size || navigator()->width() < size.width(); });
    settle();
}

QWidget* RouteWalk::open(const QString& name) {
    navigator()->pushNamed(name);
    settle();
    return topContent();
}

Route* RouteWalk::top() const { return navigator()->top(); }

QWidget* RouteWalk::topContent() const {
    Route* r = top();
    QWidget* w = r ? r->widget() : nullptr;
    if (auto* lazy = qobject_cast<TovraLazyPage*>(w)) {
        waitUntil([lazy] { return TovraLazyPage::contentOf(lazy) != nullptr; });
        if (QWidget* inner = TovraLazyPage::contentOf(lazy)) return inner;
    }
    return w;
}

void RouteWalk::back() {
    navigator()->popToFirst();
    settle();
}

}  // namespace tovra::test
