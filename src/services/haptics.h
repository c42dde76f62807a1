#pragma once
// Haptic pulses through the host's timer channel, with a system fallback.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class Haptics {
public:
    static QCoro::Task<> done();
    static QCoro::Task<> breath();
    // A pulse of the system's own feedback: "selection", "light", "medium"
    // or "heavy" (the games' pulses; no host channel involved).
    static void impact(const QString& kind);

    // The system feedback used when the host does not make the pulse itself.
    // The desktop has no vibration motor, so by default it does nothing.
    static void setFallbackForTests(std::function<void(const QString& impact)> f);
    static bool channelMissing();
    static void resetForTests();
    // Lets tests see pulses although the harness flag is set.
    static void setIgnoreTestFlagForTests(bool ignore);

private:
    static QCoro::Task<> trigger(const QString& kind, const QString& fallbackImpact);
};
