#pragma once
// The games' short sound effects, made without sound files: each tone is
// synthesised into a 16-bit mono 44.1 kHz WAV image in memory (cached by its
// parameters, 12 MiB at most) and played on one of six pooled players of the
// audio layer. Presets pair tones with a haptic pulse. Nothing plays under
// the test harness, and any failure of the audio output switches sound off
// for the rest of the run; callers are never told.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class GameSfx {
public:
    static constexpr int kRate = 44100;
    static constexpr int kPoolSize = 6;
    static constexpr qint64 kCacheLimitBytes = 12LL * 1024 * 1024;

    // The tone gate. It starts open, so every game's tones play; the
    // charge-and-jump page holds it open while it is shown (ToneGateHold).
    static bool enabled();
    static void setEnabled(bool on);
    // Opens the gate for its lifetime and puts back what it found.
    class ToneGateHold {
    public:
        ToneGateHold();
        ~ToneGateHold();
        ToneGateHold(const ToneGateHold&) = delete;
        ToneGateHold& operator=(const ToneGateHold&) = delete;

    private:
        bool m_previous;
    };

    // The shared game mute, read from "tovra_game_mute" ("1" is muted).
    static bool muted();
    static QCoro::Task<> loadMuted();

    // Plays one tone when sound works, the gate is open and the games are
    // not muted; completes once playback has started. Types: "square"
    // (default and for any unknown name), "sine", "triangle", "sawtooth",
    // "engine". `slide` glides exponentially to that frequency.
    static QCoro::Task<> tone(double seconds, double hz, double volume, QString type = QStringLiteral("square"),
                              std::optional<double> slide = std::nullopt);

    // Fire and forget: the haptic pulse at once, the tones as scheduled.
    static void win();
    static void lose();
    static void move();
    static void merge();
    static void tap();
    static void eat();
    static void flip();
    static void miss();
    static void match();
    static void warn();
    static void bounce();

    // The rising charge of the charge-and-jump game (1.4 s, built once).
    static QCoro::Task<> jumpChargeStart();
    static QCoro::Task<> jumpChargeStop();
    // Makes the next pool player ahead of the first tone.
    static QCoro::Task<> warmup();
    // Once a run: makes the charge player and sound and plays it silently
    // for 40 ms, so the first real charge starts at once.
    static QCoro::Task<> warmupJumpCharge();

    // The synthesis, exposed for tests and tools.
    static std::vector<float> synth(double seconds, double hz, double volume, const QString& type,
                                    std::optional<double> slide);
    static std::vector<float> chargeRampSamples();
    // A mono 16-bit image; samples limited to -1..1 (NaN reads 1) and scaled
    // by 32760, rounded half away from zero.
    static QByteArray wav(const std::vector<float>& samples);
    static QString cacheKey(double seconds, double hz, double volume, const QString& type, std::optional<double> slide);

    static bool soundOk();
    static QStringList cacheKeys();
    static qint64 cacheBytes();
    // Fresh state: gate open, not muted, sound working, no players, empty cache.
    static void resetForTests();
    // Lets tests play through the audio layer in use (the recording one)
    // although the harness flag is set.
    static void setPlaysInTestsForTests(bool on);
};
