#include "utilities/async_gate.h"

#include <QCoro/QCoroSignal>

void AsyncGate::open() {
    if (m_open) return;
    m_open = true;
    m_opened.notify();
}

QCoro::Task<> AsyncGate::wait(std::shared_ptr<AsyncGate> gate) {
    if (!gate || gate->m_open) co_return;
    co_await qCoro(&gate->m_opened, &Notifier::changed);
}
