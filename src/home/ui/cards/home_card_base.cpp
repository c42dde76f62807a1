/*
 * Decides when a home card's content is torn down and built again. A followed notifier, the first
 * show or a resize into another form leads to refresh, which asks the subclass for its model and
 * form and rebuilds if needed. A theme change queues a rebuild without asking. Each rebuild
 * empties the host widget before build fills it.
 */
#include "home/ui/cards/home_card_base.h"

#include <QLayout>
#include <QVBoxLayout>

#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"

HomeCardBase::HomeCardBase(const QString& objectName, const QMargins& padding, QWidget* parent)
    : TovraCard(nullptr, parent), m_host(new QWidget) {
    setObjectName(objectName);
    setPadding(padding);
    setChild(m_host);
    setTappable(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &Pressable::activated, this, [this] { open(); });
}

// Clamped at zero, so a card smaller than its padding never hands formFor a negative size.
QSizeF HomeCardBase::room() const {
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    return QSizeF(std::max(0, width() - m.left() - m.right()), std::max(0, height() - m.top() - m.bottom()));
}

void HomeCardBase::follow(Notifier& n) { connect(&n, &Notifier::changed, this, &HomeCardBase::refresh); }

void HomeCardBase::refresh() {
    // Runs before the test and unconditionally, so the model is current even when the form alone
    // forces the rebuild.
    const bool changed = reread();
    const int f = formFor(room());
    if (changed || f != m_form || !m_built) {
        m_form = f;
        rebuild();
    }
}

void HomeCardBase::rebuild() {
    // Kept children must leave the host before the loop below, which schedules each remaining
    // child for deletion.
    takeKept();
    for (QWidget* w : m_host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        // Deletion is deferred so that a child whose own handler led here can finish running.
        w->deleteLater();
        w->setParent(nullptr);
    }
    // Qt refuses a second layout on a widget that still has one, so the old one goes before build
    // installs its own.
    delete m_host->layout();
    m_built = true;
    ++m_builds;
    build();
    if (QLayout* l = m_host->layout()) l->activate();
    update();
}

bool HomeCardBase::event(QEvent* e) {
    // Colours handed to children at build time follow a theme change.
    if (e->type() == TovraContext::skinChangeEvent() && m_built && !m_pendingSkin) {
        // Until the queued call runs, further skin events are ignored, so a burst of them costs
        // one rebuild.
        m_pendingSkin = true;
        QMetaObject::invokeMethod(this, [this] {
            m_pendingSkin = false;
            rebuild();
        }, Qt::QueuedConnection);
    }
    return TovraCard::event(e);
}

void HomeCardBase::resizeEvent(QResizeEvent* e) {
    TovraCard::resizeEvent(e);
    if (formFor(room()) != m_form) refresh();
}

void HomeCardBase::showEvent(QShowEvent* e) {
    TovraCard::showEvent(e);
    if (!m_built) refresh();
}

void HomeCardBase::openByMorph(QWidget* card, const QString& route) {
    const QRectF r = TovraCardFlight::rectOf(card);
    if (r.width() > 0 && r.height() > 0) {
        const QString name = route;
        const QPointer<Navigator> nav = Navigator::of(card);
        // The pointer is guarded because the page is built through a callback; if the navigator is
        // gone by then, an empty widget stands in.
        TovraCardMorph::openCardPage(
            card, [nav, name](Route& morph) { return nav ? nav->buildNamedPage(morph, name) : new QWidget; }, name,
            TovraCardFlight::snapshotOf(card, r), r);
        return;
    }
    if (Navigator* nav = Navigator::of(card)) nav->pushNamed(route);
}
