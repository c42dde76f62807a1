/*
 * Keeps handed-over pictures and error texts in two first-in, first-out queues, which consumers
 * empty through the take functions.
 */
#include "ledger/ledger_intake.h"

#include <QMetaObject>

LedgerIntake& LedgerIntake::instance() {
    static LedgerIntake i;
    return i;
}

std::optional<LedgerIntakeImage> LedgerIntake::takePending() {
    if (m_images.isEmpty()) return std::nullopt;
    return m_images.takeFirst();
}

std::optional<QString> LedgerIntake::takeError() {
    if (m_errors.isEmpty()) return std::nullopt;
    return m_errors.takeFirst();
}

void LedgerIntake::enqueue(const LedgerIntakeImage& image) {
    m_images.append(image);
    announce();
}

void LedgerIntake::enqueueError(const QString& text) {
    m_errors.append(text);
    announce();
}

// One signal is posted per addition, so a consumer that drains both queues at once may find later
// signals with nothing left.
void LedgerIntake::announce() { QMetaObject::invokeMethod(this, &LedgerIntake::pending, Qt::QueuedConnection); }
