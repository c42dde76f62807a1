#pragma once
// A one-shot gate that any number of coroutines can wait on. A QCoro task can
// be awaited only once, so work whose end several callers share (a shared
// refresh, the first of two replies) signals it through a gate instead.

#include <QCoro/QCoroTask>
#include <memory>
#include <vector>

#include "toolkit/notifier.h"

class AsyncGate {
public:
    bool isOpen() const { return m_open; }
    // Opens the gate once and wakes every waiter; later calls do nothing.
    void open();
    // Completes when the gate is open, at once when it already is. The waiter
    // keeps the gate alive while it waits.
    static QCoro::Task<> wait(std::shared_ptr<AsyncGate> gate);

private:
    bool m_open = false;
    Notifier m_opened;
};

// Gates still waited on, held weakly, so that one call can open them all (the
// end of the program answers every wait at once).
class AsyncGateList {
public:
    void add(const std::shared_ptr<AsyncGate>& gate);
    void openAll();

private:
    std::vector<std::weak_ptr<AsyncGate>> m_gates;
};
