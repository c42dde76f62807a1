#pragma once
// Takes over Qt's animation timer so time moves by exact amounts: install
// one, start an animation, advance(50) and read the value 50 ms in. Every
// animation of the process (motion values, QVariantAnimation) follows it
// while it lives; the destructor gives the clock back to Qt. Tests step with
// it; the gallery and the benchmarks use it to show and time frames
// mid-flight.

#include <QAnimationDriver>

class SteppingAnimationDriver : public QAnimationDriver {
public:
    SteppingAnimationDriver();
    ~SteppingAnimationDriver() override;

    // Lets animations started since the last step join, then moves time on by
    // ms in one frame.
    void advance(int ms);
    // Moves time on in frames of frameMs until ms have passed.
    void advanceInFrames(int ms, int frameMs = 16);
    qint64 elapsed() const override { return m_elapsed; }

protected:
    void start() override;

private:
    qint64 m_elapsed = 0;
};
