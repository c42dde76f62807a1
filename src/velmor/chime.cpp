/*
 * Plays short cues through one shared player, from a bundled WAV file if that works and otherwise
 * from a tone computed here. done() and breath() first await playAsset(); when it returns false
 * they call playTone(), which renders the wave once, caches it by name and plays it from memory.
 * Both set the context, stop the previous cue, load, set the volume and resume, in that order. The
 * state they share holds the player, the cache and a counter that tells cues apart.
 */
#include "velmor/chime.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "services/audio.h"
#include "services/platform_native.h"

namespace {

// The same context as the mixer's players: chimes sound over the mix.
const AudioContext kChimeContext{.mixWithOthers = true, .respectSilenceSwitch = false, .stayAwake = false};

struct ChimeState {
    std::shared_ptr<AudioPlayer> player;
    bool synthesisOk = true;
    QHash<QString, QByteArray> cache;
    // Raised by every cue, so a file's stop timer stops only its own cue.
    quint64 generation = 0;
};

ChimeState& state() {
    static ChimeState s;
    return s;
}

bool g_playInTests = false;

bool silenced() { return Platform::isTest() && !g_playInTests; }

std::shared_ptr<AudioPlayer> chimePlayer() {
    ChimeState& s = state();
    if (!s.player) s.player = AudioLayer::instance().createPlayer();
    return s.player;
}

constexpr double kTwoPi = 2 * std::numbers::pi;

}  // namespace

// Volume 55 gives 1.0 and 88 gives 1.6, where it stays up to 100.
double Chime::fallbackFactor(int volume) { return std::clamp(volume / 55.0, 0.0, kMaxFactor); }

QByteArray Chime::render(const std::function<double(double)>& sample, double seconds) {
    const qint64 n = std::max<qint64>(0, std::llround(seconds * kRate));
    // The buffer starts uninitialised, so the header writes must cover all 44 bytes. For 0.42 s
    // there are 9,261 samples, hence 18,566 bytes in all.
    QByteArray out(44 + 2 * n, Qt::Uninitialized);
    char* d = out.data();
    auto u32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, d + at); };
    auto u16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, d + at); };
    std::memcpy(d, "RIFF", 4);
    u32(4, quint32(36 + 2 * n));
    std::memcpy(d + 8, "WAVE", 4);
    std::memcpy(d + 12, "fmt ", 4);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, kRate);
    u32(28, kRate * 2);
    u16(32, 2);
    u16(34, 16);
    std::memcpy(d + 36, "data", 4);
    u32(40, quint32(2 * n));
    for (qint64 i = 0; i < n; ++i) {
        double v = sample(double(i) / kRate);
        // NaN is caught first because std::clamp would let it through to the integer conversion.
        v = std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0);
        qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), d + 44 + 2 * i);
    }
    return out;
}

double Chime::bellSample(double t, double length, double frequency, double gain) {
    const double w = kTwoPi * frequency;
    const double partials = std::sin(w * t) + 0.34 * std::sin(2.01 * w * t) + 0.14 * std::sin(3.02 * w * t);
    const double tremolo = 1 + 0.05 * std::sin(kTwoPi * 5.2 * t);
    // The ramp over the first 12 ms avoids a click, and the decay falls to about 3 % by the end.
    // At the largest gain used here, 0.544, the peak cannot pass 1.48 * 1.05 * 0.544 = 0.85, so
    // render() does not clip it.
    return partials * std::min(1.0, t / 0.012) * std::exp(-3.6 * t / length) * tremolo * gain;
}

double Chime::woodSample(double t, double length, double frequency, double gain) {
    const double w = kTwoPi * frequency;
    const double partials = std::sin(w * t) + 0.22 * std::sin(1.87 * w * t) + 0.06 * std::sin(3.3 * w * t);
    return partials * std::min(1.0, t / 0.004) * std::exp(-9 * t / length) * gain;
}

double Chime::softSample(double t, double frequency) {
    const double w = kTwoPi * frequency;
    // The decay is tied to 0.42 s, the length soft() renders, and the level of 0.1 is fixed here.
    return (std::sin(w * t) + 0.08 * std::sin(2 * w * t)) * std::min(1.0, t / 0.02) * std::exp(-8 * t / 0.42) * 0.1;
}

QByteArray Chime::bell(double length, double frequency, double gain) {
    return render([=](double t) { return bellSample(t, length, frequency, gain); }, length);
}

QByteArray Chime::wood(double length, double frequency, double gain) {
    return render([=](double t) { return woodSample(t, length, frequency, gain); }, length);
}

QByteArray Chime::soft(double frequency) {
    return render([=](double t) { return softSample(t, frequency); }, 0.42);
}

QCoro::Task<> Chime::done(bool wood, int volume) {
    if (silenced()) co_return;
    const QString name = wood ? QStringLiteral("chime_wood") : QStringLiteral("chime_bell");
    const int stopAfter = wood ? 1100 : 2800;
    auto asset = playAsset(name, stopAfter, std::clamp(volume / 100.0, 0.0, 1.0));
    if (co_await asset) co_return;
    // The tones are made once at the factor's cap and played at b of it, so
    // a later volume still takes effect.
    const double level = fallbackFactor(volume) / kMaxFactor;
    // At volume 55 the level is 1 / 1.6 = 0.625, so the first bell tone, made at 0.544, sounds at
    // its nominal 0.34.
    const QString first = wood ? QStringLiteral("done-wood-a") : QStringLiteral("done-a");
    const QString second = wood ? QStringLiteral("done-wood-b") : QStringLiteral("done-b");
    auto a = wood ? playTone(first, 0.5, 392, 0.3 * kMaxFactor, level, false, true)
                  : playTone(first, 0.8, 659.25, 0.34 * kMaxFactor, level, false, false);
    co_await a;
    // The tones share one player, so the second replaces whatever is left of the first after this
    // gap.
    auto gap = QCoro::sleepFor(std::chrono::milliseconds(wood ? 210 : 190));
    co_await gap;
    auto b = wood ? playTone(second, 0.9, 587.33, 0.26 * kMaxFactor, level, false, true)
                  : playTone(second, 1.25, 987.77, 0.3 * kMaxFactor, level, false, false);
    co_await b;
}

QCoro::Task<> Chime::breath(bool inhaling) {
    if (silenced()) co_return;
    const QString name = inhaling ? QStringLiteral("breath_in") : QStringLiteral("breath_out");
    auto asset = playAsset(name, inhaling ? 950 : 1100, 0.24);
    if (co_await asset) co_return;
    const QString tone = inhaling ? QStringLiteral("breath-in") : QStringLiteral("breath-out");
    auto t = playTone(tone, 0.42, inhaling ? 392 : 329.63, 0.1, 1.0, true, false);
    co_await t;
}

QCoro::Task<bool> Chime::playAsset(QString name, int stopAfterMs, double volume) {
    if (silenced()) co_return false;
    ChimeState& s = state();
    // Taken before the first wait, so a later cue gets a higher number even while this one is
    // loading.
    const quint64 mine = ++s.generation;
    try {
        std::shared_ptr<AudioPlayer> p = chimePlayer();
        co_await p->setContext(kChimeContext);
        co_await p->stop();
        const AudioSource source = AudioSource::asset(QStringLiteral("velmor/audio/") + name + QStringLiteral(".wav"));
        auto load = p->setSource(source);
        co_await load;
        co_await p->setVolume(volume);
        co_await p->resume();
        QTimer::singleShot(stopAfterMs, [mine, p] {
            // The player is compared too, because resetForTests() sets the counter back to zero
            // and a new cue could reach the same number.
            if (state().generation != mine || state().player != p) return;
            // The lambda captures nothing and takes the player as a parameter: parameters live in
            // the coroutine frame, while captures would go with the lambda object.
            [](std::shared_ptr<AudioPlayer> player) -> QCoro::Task<> {
                try {
                    co_await player->stop();
                } catch (...) {
                }
            }(p);
        });
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> Chime::playTone(QString name, double length, double frequency, double gain, double volume, bool soft,
                              bool wood) {
    ChimeState& s = state();
    if (!s.synthesisOk || silenced()) co_return;
    // Keeps the stop timer of an earlier file from cutting off this tone.
    ++s.generation;
    // The name alone is the key, so one name has to stand for one set of tone parameters; the
    // volume is applied by the player instead.
    QByteArray bytes = s.cache.value(name);
    if (bytes.isEmpty()) {
        // The soft tone has its own length and level, so those arguments do not affect it.
        bytes = wood ? Chime::wood(length, frequency, gain) : soft ? Chime::soft(frequency) : bell(length, frequency, gain);
        s.cache.insert(name, bytes);
    }
    try {
        std::shared_ptr<AudioPlayer> p = chimePlayer();
        co_await p->setContext(kChimeContext);
        co_await p->stop();
        const AudioSource source = AudioSource::memory(bytes);
        auto load = p->setSource(source);
        co_await load;
        co_await p->setVolume(volume);
        co_await p->resume();
    } catch (...) {
        // The tone cannot sound here; stop trying for the rest of the run.
        state().synthesisOk = false;
    }
}

bool Chime::synthesisWorks() { return state().synthesisOk; }

QStringList Chime::cachedTones() {
    QStringList names = state().cache.keys();
    names.sort();
    return names;
}

void Chime::resetForTests() { state() = ChimeState{}; }
void Chime::setPlaysInTestsForTests(bool on) { g_playInTests = on; }
