/*
 * Sits between Qt and a target widget and holds back each key release for a short time. A press of
 * the same key within that time cancels both; a timeout, another key or the loss of focus sends
 * the release on. At most one release is held.
 */
#include "games/ui/held_key_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

HeldKeyFilter::HeldKeyFilter(QWidget* target, QWidget* escTo) : QObject(target), m_target(target), m_escTo(escTo) {
    m_wait.setSingleShot(true);
    m_wait.setInterval(kRepeatGapMs);
    connect(&m_wait, &QTimer::timeout, this, [this] { sendHeldRelease(); });
    target->installEventFilter(this);
}

HeldKeyFilter::~HeldKeyFilter() = default;

bool HeldKeyFilter::eventFilter(QObject* o, QEvent* e) {
    // The filter's own resent release comes through here again; the flag lets it pass instead of
    // being held once more.
    if (o != m_target || m_resending) return false;
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Delivered before Esc, so the document does not keep a key down when the page leaves.
            sendHeldRelease();
            if (m_escTo) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, k->modifiers());
                QCoreApplication::sendEvent(m_escTo, &esc);
            }
            return true;
        }
        if (m_heldRelease && m_heldRelease->key() == k->key()) {
            // The release just before was the key's auto-repeat: still held.
            m_heldRelease.reset();
            m_wait.stop();
            return true;
        }
        sendHeldRelease();
        return false;
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) return true;
        sendHeldRelease();
        m_heldRelease.reset(static_cast<QKeyEvent*>(k->clone()));
        m_wait.start();
        return true;
    }
    case QEvent::FocusOut:
        sendHeldRelease();
        return false;
    default:
        return false;
    }
}

void HeldKeyFilter::sendHeldRelease() {
    m_wait.stop();
    if (!m_heldRelease) return;
    // Emptied before sending, so a nested call finds nothing to send twice.
    const std::unique_ptr<QKeyEvent> release = std::move(m_heldRelease);
    if (!m_target) return;
    m_resending = true;
    QCoreApplication::sendEvent(m_target, release.get());
    m_resending = false;
}
