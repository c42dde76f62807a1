/*
 * Wraps one page-owned FrameTicker and the step arithmetic of its frames. bind comes first;
 * dispose also frees the frame counter, so frame and bumpFrame must not be called after it.
 */
#include "games/game_frame_ticker.h"

#include <algorithm>
#include <stdexcept>

GameFrameTicker::GameFrameTicker() : m_frame(std::make_unique<ValueNotifier<int>>(0)) {}

GameFrameTicker::~GameFrameTicker() {
    if (m_bound && !m_disposed) delete m_ticker.data();
}

void GameFrameTicker::bind(QObject* page, FrameTicker::Callback onFrame) {
    if (m_bound) throw std::logic_error("GameFrameTicker::bind called twice");
    m_ticker = new FrameTicker(page, std::move(onFrame));
    m_bound = true;
    m_ticker->start();
}

double GameFrameTicker::dtMs(std::chrono::microseconds elapsed, double maxMs) {
    // Frames at 16000 and 33500 microseconds give a step of 17.5 ms.
    double step = double((elapsed - m_lastElapsed).count()) / 1000.0;
    m_lastElapsed = elapsed;
    if (step <= 0) step = 16;
    // std::clamp needs its lower bound not to exceed the upper one, hence the floor of 1 on maxMs.
    return std::clamp(step, 1.0, std::max(1.0, maxMs));
}

void GameFrameTicker::restartIfNeeded() {
    if (!m_bound || m_disposed || !m_ticker || m_ticker->isRunning()) return;
    resetElapsed();
    m_ticker->start();
}

void GameFrameTicker::dispose() {
    if (!m_bound) throw std::logic_error("GameFrameTicker::dispose before bind");
    if (m_disposed) return;
    m_disposed = true;
    delete m_ticker.data();
    m_frame.reset();
}
