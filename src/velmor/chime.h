#pragma once
// The short cues of the focus features: the finish chime (bell or wood
// block) and the breath cues. Each first plays its WAV file from the assets;
// when that cannot play it synthesises the tone instead. All cues share one
// player that mixes with other audio, so they sound over the ambient mix and
// never over one another. Nothing plays under the test harness unless a test
// lets it through to the recording audio layer.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

class Chime {
public:
    static constexpr int kRate = 22050;
    // The fallback's volume factor reaches its cap at volume 88.
    static constexpr double kMaxFactor = 1.6;

    // The finish chime at a volume of 0..100; completes once played.
    static QCoro::Task<> done(bool wood = false, int volume = 55);
    // The cue at the start of an inhale or an exhale.
    static QCoro::Task<> breath(bool inhaling);

    // The fallback's volume factor b: volume / 55, within 0..1.6.
    static double fallbackFactor(int volume);

    // The synthesis, exposed for tests and tools. Samples are limited to
    // -1..1 and stored as 16-bit mono at 22.05 kHz.
    static QByteArray render(const std::function<double(double t)>& sample, double seconds);
    static double bellSample(double t, double length, double frequency, double gain);
    static double woodSample(double t, double length, double frequency, double gain);
    static double softSample(double t, double frequency);
    static QByteArray bell(double length, double frequency, double gain);
    static QByteArray wood(double length, double frequency, double gain);
    static QByteArray soft(double frequency);

    // False once a synthesised tone failed to play; the files still try.
    static bool synthesisWorks();
    static QStringList cachedTones();
    static void resetForTests();
    static void setPlaysInTestsForTests(bool on);

private:
    static QCoro::Task<bool> playAsset(QString name, int stopAfterMs, double volume);
    static QCoro::Task<> playTone(QString name, double length, double frequency, double gain, double volume, bool soft,
                                  bool wood);
};
