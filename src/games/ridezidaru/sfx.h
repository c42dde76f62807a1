#pragma once
// The ring-wave game's own sound effects: twelve short WAV assets (made by
// tools/ridezidaru_sounds.py), one audio player each, loaded once per run
// and kept. Sound is decoration: a file that fails to load stays silent and
// every playback error is swallowed. Nothing loads under the test harness
// unless a test lets it through to the recording audio layer.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class Sfx {
public:
    static constexpr double kStepVolume = 0.45;
    static constexpr double kKnockVolume = 0.62;
    static constexpr double kSettleVolume = 0.5;
    static constexpr double kStrandVolume = 0.55;
    static constexpr double kWinVolume = 0.6;
    static constexpr double kLoseVolume = 0.5;
    static constexpr double kUiVolume = 0.3;
    static constexpr double kChargeVolume = 0.3;

    // "ridezidaru/audio/step_0.wav" … "charge.wav", in loading order.
    static QStringList assetPaths();

    // Loads every sound once; a second call returns at once, also while the
    // first is still loading.
    static QCoro::Task<> init();
    // Plays step file `count` mod the number of step files that loaded.
    static void step(qint64 count);
    // Strength 0..1 sets the knock's volume to base × (0.75 + 0.25 × strength).
    static void knock(double strength);
    static void settle();
    static void strand();
    static void win();
    static void lose();
    static void ui();
    static void charge();
    // Stops the charge sound, also while muted.
    static void chargeStop();
    static QCoro::Task<> setMuted(bool muted);
    static bool muted();
    static bool loaded();

    static void resetForTests();
    static void setPlaysInTestsForTests(bool on);
};
