#include "toolkit/stepping_driver.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

SteppingAnimationDriver::SteppingAnimationDriver() {
    install();
    // Installed while animations run, Qt starts this clock from the wall
    // time, so the first step would also carry the time since Qt's last
    // frame (Qt catches up only gaps over 50 ms when an animation starts).
    // One empty frame hands that time to what already runs; steps after it
    // are exact.
    if (isRunning()) QAnimationDriver::advance();
}

SteppingAnimationDriver::~SteppingAnimationDriver() { uninstall(); }

void SteppingAnimationDriver::start() {
    // Qt adds our elapsed time to the moment the driver started.
    m_elapsed = 0;
    QAnimationDriver::start();
}

void SteppingAnimationDriver::advance(int ms) {
    // A started animation registers through two queued calls (its group timer,
    // then the unified timer); both must run before time moves, or the first
    // step is lost on it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    m_elapsed += ms;
    QAnimationDriver::advance();
    // Callbacks queued by finished animations, and the snapshots and views
    // they leave to deleteLater.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SteppingAnimationDriver::advanceInFrames(int ms, int frameMs) {
    while (ms > 0) {
        const int step = std::min(ms, frameMs);
        advance(step);
        ms -= step;
    }
}
