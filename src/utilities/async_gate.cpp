/*
 * Lets coroutines wait for one shared event, either gate by gate or released together through a
 * list.
 */
#include "utilities/async_gate.h"

#include <QCoro/QCoroSignal>
#include <utility>

void AsyncGate::open() {
    if (m_open) return;
    m_open = true;
    m_opened.notify();
}

QCoro::Task<> AsyncGate::wait(std::shared_ptr<AsyncGate> gate) {
    if (!gate || gate->m_open) co_return;
    co_await qCoro(&gate->m_opened, &Notifier::changed);
}

void AsyncGateList::add(const std::shared_ptr<AsyncGate>& gate) {
    std::erase_if(m_gates, [](const std::weak_ptr<AsyncGate>& g) { return g.expired(); });
    m_gates.push_back(gate);
}

void AsyncGateList::openAll() {
    // The list is emptied before any gate opens, so a waiter that resumes and adds a gate cannot
    // disturb this loop.
    for (const std::weak_ptr<AsyncGate>& gate : std::exchange(m_gates, {}))
        if (auto open = gate.lock()) open->open();
}
