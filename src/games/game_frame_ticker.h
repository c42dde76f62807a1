#pragma once
// The frame clock of the real-time games: it drives a page's frame callback
// from the motion layer's frames, turns the frame times into a bounded step
// in milliseconds, and carries the frame counter that the page bumps once a
// frame so its painter repaints without a rebuild.

#include <QPointer>
#include <chrono>
#include <memory>

#include "toolkit/frame_ticker.h"
#include "toolkit/notifier.h"

class GameFrameTicker {
public:
    GameFrameTicker();
    ~GameFrameTicker();
    GameFrameTicker(const GameFrameTicker&) = delete;
    GameFrameTicker& operator=(const GameFrameTicker&) = delete;

    // Makes the ticker, owned by the page, and starts it. Once per object:
    // a second call throws std::logic_error.
    void bind(QObject* page, FrameTicker::Callback onFrame);
    bool bound() const { return m_bound; }
    // Set by bind; the game stops it at game over.
    FrameTicker* ticker() const { return m_ticker; }

    // The step of the frame at `elapsed` in ms: 16 when not positive (the
    // first frame after a start or a reset), then clamped to 1 .. maxMs.
    double dtMs(std::chrono::microseconds elapsed, double maxMs);
    void resetElapsed() { m_lastElapsed = std::chrono::microseconds::zero(); }
    // When bound and stopped: resetElapsed, then start again.
    void restartIfNeeded();

    // The frame counter; the game adds 1 at the end of every frame.
    ValueNotifier<int>& frame() { return *m_frame; }
    void bumpFrame() { m_frame->setValue(m_frame->value() + 1); }

    // Releases the ticker, then the counter. Throws std::logic_error before
    // bind.
    void dispose();

private:
    // Owned by the page; the pointer clears itself if the page goes first.
    QPointer<FrameTicker> m_ticker;
    std::unique_ptr<ValueNotifier<int>> m_frame;
    bool m_bound = false;
    bool m_disposed = false;
    std::chrono::microseconds m_lastElapsed{0};
};
