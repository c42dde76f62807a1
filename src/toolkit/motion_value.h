#pragma once
// The motion layer: every animated thing in the app is a MotionValue, a
// number moving from one value to another over a duration on a curve. Its
// owner reads value() in paintEvent; each frame of Qt's one animation timer
// asks the owner to repaint. Reduced motion is one switch here: every value
// then jumps straight to its target (pure fades excepted, see setFade).

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "toolkit/spring.h"

class Notifier;
class QWidget;

class Motion {
public:
    static bool reduced();
    // Turning it on finishes every running value at once.
    static void setReduced(bool on);
    static Notifier& changes();
    // Values currently moving (tests, benchmarks).
    static int runningCount();
    // Jumps every running value (loops excepted) to its end: snapshots and
    // the gallery show states at rest.
    static void settleAll();
};

class MotionTicker;

class MotionValue : public QObject {
    Q_OBJECT
public:
    // Repaints `owner` on every frame; the value is a child of the owner
    // (defined with the widget code, toolkit/ui/motion_value_widget.cpp).
    explicit MotionValue(QWidget* owner, double initial = 0);
    // Calls onFrame on every frame instead (non-widget owners, snapshots).
    MotionValue(QObject* owner, std::function<void()> onFrame, double initial = 0);
    ~MotionValue() override;

    // The value now, on the curve.
    double value() const;
    // Raw progress 0..1 of the current run (1 when at rest).
    double progress() const;
    double target() const { return m_to; }
    bool isRunning() const;

    // Moves from the current value to `to`: a retarget halfway continues from
    // where the value is, never from an end. `done` runs once the value rests
    // at `to` (at once when the run is instant), unless another run replaces
    // this one first.
    void animateTo(double to, int ms, const QEasingCurve& curve = QEasingCurve(QEasingCurve::Linear),
                   std::function<void()> done = {});
    // Restarts from `from`.
    void animate(double from, double to, int ms, const QEasingCurve& curve = QEasingCurve(QEasingCurve::Linear),
                 std::function<void()> done = {});
    // A pure opacity fade that reduced motion keeps (toasts, hover colour
    // layers): nothing moves, so it still eases in and out.
    void setFade(bool on) { m_fade = on; }
    bool isFade() const { return m_fade; }

    // Moves from the current value to `to` as a spring that starts at rest;
    // the run lasts until the spring settles, then the value rests at `to`.
    void springTo(double to, const SpringDescription& spring, std::function<void()> done = {});
    bool isSpring() const { return m_spring.has_value(); }

    // Runs 0..1 over and over (spinners); reduced motion keeps it at rest.
    void loop(int periodMs, const QEasingCurve& curve = QEasingCurve(QEasingCurve::Linear));

    // Rests at v now, without a frame of motion.
    void jumpTo(double v);
    // Jumps to the target of the current run and reports it finished.
    void finish();

signals:
    void finished();

private:
    friend class MotionTicker;
    friend class Motion;
    void tick();
    void settle();

    MotionTicker* m_ticker = nullptr;
    std::function<void()> m_onFrame;
    std::function<void()> m_done;
    double m_from = 0;
    double m_to = 0;
    int m_ms = 0;
    bool m_fade = false;
    QEasingCurve m_curve;
    std::optional<SpringSimulation> m_spring;
};
