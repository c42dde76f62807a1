#include "support/route_walk.h"

#include <QCoreApplication>

#include "app/routes.h"
#include "app/tovra_app.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "toolkit/ui/navigator.h"
#include "widgets/lazy_page.h"

namespace tovra::test {

QStringList everyRoute() {
    return TovraRoutes::tabRoutes() + TovraRoutes::moduleRoutes() + TovraRoutes::gameRoutes();
}

const QList<WalkSize>& walkSizes() {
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
    m_root->resize(walkSizes().first().size);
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

QString describeWidget(const QWidget* w) {
    if (!w) return QStringLiteral("(none)");
    QString name = w->objectName();
    if (name.isEmpty()) name = w->accessibleName();
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return QStringLiteral("%1%2 at (%3, %4) %5x%6")
        .arg(cls, name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name))
        .arg(at.x())
        .arg(at.y())
        .arg(w->width())
        .arg(w->height());
}

}  // namespace tovra::test
