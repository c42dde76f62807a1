/*
 * Turns a tone's parameters into a WAV image in memory and plays it. A tone passes the gate
 * checks, is looked up by key or synthesised and encoded, then goes to the next pooled player,
 * which is stopped, loaded and started in that order. One shared state object holds the gate, the
 * mute, the pool, the cache and the charge sound's own player. Presets drop the tasks they start,
 * so a playback failure shows only in the shared flag that turns later sound off.
 */
#include "games/game_sfx.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QLocale>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <deque>
#include <memory>
#include <numbers>

#include "services/audio.h"
#include "services/haptics.h"
#include "services/platform_native.h"
#include "services/prefs.h"

namespace {

const QString kMuteKey = QStringLiteral("tovra_game_mute");

// The cache, its order queue and cacheBytes change together: each cached key stands once in the
// queue, and cacheBytes is the sum of the cached image sizes.
struct SfxState {
    bool enabled = true;
    bool muted = false;
    bool soundOk = true;
    std::array<std::shared_ptr<AudioPlayer>, GameSfx::kPoolSize> pool;
    int next = 0;
    // Insertion order for eviction; a hit does not reorder.
    std::deque<QString> order;
    QHash<QString, QByteArray> cache;
    qint64 cacheBytes = 0;
    // Kept apart from the pool so that jumpChargeStop reaches the right player and no pooled tone
    // takes it over mid-charge.
    std::shared_ptr<AudioPlayer> chargePlayer;
    QByteArray chargeBytes;
    bool chargeWarmed = false;
};

SfxState& state() {
    static SfxState s;
    return s;
}

bool g_playInTests = false;

bool isTestRun() { return Platform::isTest() && !g_playInTests; }
bool supported() { return !isTestRun() && state().soundOk; }

// Hands out the slots in turn, so the seventh tone gets the first one's player back and cuts off
// whatever that still plays. Slots are filled on first use.
std::shared_ptr<AudioPlayer> nextPlayer() {
    SfxState& s = state();
    auto& slot = s.pool[size_t(s.next)];
    if (!slot) slot = AudioLayer::instance().createPlayer();
    s.next = (s.next + 1) % GameSfx::kPoolSize;
    return slot;
}

// A 0.16 s tone is 7056 samples or 14156 bytes, so 888 such images fit before the oldest is
// dropped.
QByteArray cached(const QString& key, const std::function<QByteArray()>& build) {
    SfxState& s = state();
    const auto hit = s.cache.constFind(key);
    if (hit != s.cache.cend()) return *hit;
    QByteArray image = build();
    s.cache.insert(key, image);
    s.order.push_back(key);
    s.cacheBytes += image.size();
    // The image just built stays even when it alone is over the limit.
    while (s.cacheBytes > GameSfx::kCacheLimitBytes && s.order.size() > 1) {
        const QString oldest = s.order.front();
        s.order.pop_front();
        s.cacheBytes -= s.cache.take(oldest).size();
    }
    return image;
}

// Shortest text that reads back to the same value, with a digit after the
// point for whole numbers ("523.0", "0.16").
QString number(double v) {
    QString t = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(v) && !t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

double roundHalfAway(double v) { return std::round(v); }

// The type is turned into an owned string that the timer's lambda copies. The checks in tone run
// when the timer fires, so a mute set in between silences the notes still to come.
void later(int ms, double seconds, double hz, double volume, const char* type) {
    const QString t = QString::fromLatin1(type);
    QTimer::singleShot(ms, [=] { GameSfx::tone(seconds, hz, volume, t); });
}

// Not tied to the tone: mute, the gate and soundOk are checked in tone, so a preset calls this
// even when its notes are held back.
void pulse(const char* kind) { Haptics::impact(QString::fromLatin1(kind)); }

}  // namespace

bool GameSfx::enabled() { return state().enabled; }
void GameSfx::setEnabled(bool on) { state().enabled = on; }

// Holds must end in reverse order of creation. From a closed gate, hold A saves closed and hold B
// saves open; if A ended first, B would leave the gate open.
GameSfx::ToneGateHold::ToneGateHold() : m_previous(enabled()) { setEnabled(true); }
GameSfx::ToneGateHold::~ToneGateHold() { setEnabled(m_previous); }

bool GameSfx::muted() { return state().muted; }

QCoro::Task<> GameSfx::loadMuted() {
    try {
        const std::optional<QString> v = Prefs::getString(kMuteKey);
        state().muted = v && *v == QLatin1String("1");
    } catch (...) {
        // An unreadable store leaves the flag as it was.
    }
    co_return;
}

// Every input of synth is part of the key, or two different tones would share an image. The first
// note of win gives t523.0|0.16|sine|0.2|null|false.
QString GameSfx::cacheKey(double seconds, double hz, double volume, const QString& type, std::optional<double> slide) {
    return QStringLiteral("t") + number(hz) + QLatin1Char('|') + number(seconds) + QLatin1Char('|') + type +
           QLatin1Char('|') + number(volume) + QLatin1Char('|') + (slide ? number(*slide) : QStringLiteral("null")) +
           QStringLiteral("|false");
}

std::vector<float> GameSfx::synth(double seconds, double hz, double volume, const QString& type,
                                  std::optional<double> slide) {
    enum class Wave { Square, Sine, Triangle, Sawtooth, Engine };
    Wave wave = Wave::Square;
    if (type == QLatin1String("sine")) wave = Wave::Sine;
    else if (type == QLatin1String("triangle")) wave = Wave::Triangle;
    else if (type == QLatin1String("sawtooth")) wave = Wave::Sawtooth;
    else if (type == QLatin1String("engine")) wave = Wave::Engine;

    const double count = roundHalfAway(seconds * kRate);
    // A zero or negative length yields an empty vector, so the divisions by seconds below are
    // never reached with it.
    const size_t n = count > 0 ? size_t(count) : 0;
    std::vector<float> out(n);
    constexpr double twoPi = 2 * std::numbers::pi;
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // The glide is even in pitch, not in hertz: 420 to 880 passes about 608 at half time. It
        // needs a positive hz as divisor and base; otherwise slide is ignored.
        const double f = slide && hz > 0 ? hz * std::pow(*slide / hz, t / seconds) : hz;
        // The phase moves before the sample, so the first one already uses f.
        phase = std::fmod(phase + f / kRate, 1.0);
        // fmod keeps the sign, so a negative frequency would leave the 0 to 1 range the wave
        // formulas expect.
        if (phase < 0) phase += 1.0;
        double w;
        switch (wave) {
            case Wave::Sine: w = std::sin(twoPi * phase); break;
            case Wave::Sawtooth: w = 2 * phase - 1; break;
            case Wave::Triangle: w = 1 - 4 * std::fabs(phase - 0.5); break;
            case Wave::Engine:
                w = 0.6 * (2 * phase - 1) + 0.25 * (2 * std::fmod(1.503 * phase, 1.0) - 1) +
                    0.12 * std::sin(3 * twoPi * phase);
                break;
            case Wave::Square:
            default: w = phase < 0.5 ? 1.0 : -1.0; break;
        }
        const double attack = std::min(t / 0.012, 1.0);
        // Runs from 1 down to about 0.0009 at the end, whatever the length.
        const double decay = 0.9992 * std::exp(-9 * t / seconds) + 0.0008;
        out[i] = float(w * volume * attack * decay);
    }
    return out;
}

// Twenty pulses of 70 ms climb from 300 to 920 Hz and from 0.055 to 0.1 in volume; at 700 ms p is
// 0.5, giving 610 Hz and 0.0775.
std::vector<float> GameSfx::chargeRampSamples() {
    const size_t n = size_t(roundHalfAway(1.4 * kRate));
    std::vector<float> out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate * 1000;
        const double p = std::clamp(t / 1400, 0.0, 1.0);
        const double c = std::fmod(t, 70.0);
        phase = std::fmod(phase + (300 + 620 * p) / kRate, 1.0);
        const double q = phase < 0.5 ? 1.0 : -1.0;
        // A 4 ms rise, an exponential fall, and the pulse's last 24 ms silent.
        const double v = c >= 46 ? 0.0 : q * std::min(c / 4, 1.0) * std::exp(-4.5 * c / 46);
        out[i] = float(v * (0.055 + 0.045 * p));
    }
    return out;
}

QByteArray GameSfx::wav(const std::vector<float>& samples) {
    const quint32 n = quint32(samples.size());
    QByteArray out(qsizetype(44 + 2 * qint64(n)), Qt::Uninitialized);
    char* d = out.data();
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, d + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, d + at); };
    std::memcpy(d, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: one sample makes a 46-byte image and 38 here.
    put32(4, 36 + 2 * n);
    std::memcpy(d + 8, "WAVE", 4);
    std::memcpy(d + 12, "fmt ", 4);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, kRate);
    put32(28, kRate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(d + 36, "data", 4);
    put32(40, 2 * n);
    for (quint32 i = 0; i < n; ++i) {
        double s = samples[i];
        // Must come before the clamp, which lets NaN through to a cast with no defined result.
        if (std::isnan(s)) s = 1;
        s = std::clamp(s, -1.0, 1.0);
        qToLittleEndian<qint16>(qint16(roundHalfAway(s * 32760)), d + 44 + 2 * qint64(i));
    }
    return out;
}

QCoro::Task<> GameSfx::tone(double seconds, double hz, double volume, QString type, std::optional<double> slide) {
    SfxState& s = state();
    if (!supported() || s.muted || !s.enabled) co_return;
    try {
        const QString key = cacheKey(seconds, hz, volume, type, slide);
        const QByteArray image = cached(key, [&] { return wav(synth(seconds, hz, volume, type, slide)); });
        std::shared_ptr<AudioPlayer> player = nextPlayer();
        co_await player->stop();
        AudioSource source = AudioSource::memory(image);
        co_await player->setSource(source);
        co_await player->resume();
    } catch (...) {
        state().soundOk = false;
    }
}

// Notes start 110 ms apart and last 160 ms or more, so neighbours overlap and need separate
// players; the last ends at about 650 ms.
void GameSfx::win() {
    tone(0.16, 523, 0.2, QStringLiteral("sine"));
    later(110, 0.16, 659, 0.18, "sine");
    later(220, 0.16, 784, 0.18, "sine");
    later(330, 0.32, 1047, 0.18, "sine");
    pulse("medium");
}

void GameSfx::lose() {
    later(200, 0.2, 392, 0.2, "triangle");
    later(420, 0.2, 311, 0.18, "triangle");
    later(640, 0.36, 233, 0.18, "triangle");
    pulse("heavy");
}

void GameSfx::move() {
    tone(0.06, 340, 0.12);
    pulse("selection");
}

void GameSfx::merge() {
    tone(0.1, 420, 0.16, QStringLiteral("square"), 880);
    pulse("light");
}

void GameSfx::tap() {
    tone(0.05, 720, 0.1);
    pulse("selection");
}

void GameSfx::eat() {
    tone(0.08, 600, 0.16, QStringLiteral("square"), 980);
    pulse("selection");
}

void GameSfx::flip() {
    tone(0.06, 520, 0.14, QStringLiteral("triangle"));
    pulse("selection");
}

void GameSfx::miss() {
    tone(0.12, 240, 0.13);
    pulse("medium");
}

void GameSfx::match() {
    tone(0.1, 523, 0.18, QStringLiteral("sine"));
    later(90, 0.12, 784, 0.16, "sine");
    pulse("light");
}

void GameSfx::warn() {
    tone(0.12, 980, 0.14);
    pulse("selection");
}

void GameSfx::bounce() {
    tone(0.05, 300, 0.13, QStringLiteral("triangle"), 240);
    pulse("selection");
}

namespace {

void ensureCharge() {
    SfxState& s = state();
    if (!s.chargePlayer) s.chargePlayer = AudioLayer::instance().createPlayer();
    if (s.chargeBytes.isEmpty()) s.chargeBytes = GameSfx::wav(GameSfx::chargeRampSamples());
}

}  // namespace

QCoro::Task<> GameSfx::jumpChargeStart() {
    SfxState& s = state();
    if (isTestRun() || !s.soundOk || s.muted || !s.enabled) co_return;
    try {
        ensureCharge();
        std::shared_ptr<AudioPlayer> player = s.chargePlayer;
        co_await player->stop();
        // The warm-up turns this same player down to 0, so full volume is set before each charge.
        co_await player->setVolume(1.0);
        AudioSource source = AudioSource::memory(s.chargeBytes);
        co_await player->setSource(source);
        co_await player->resume();
    } catch (...) {
        state().soundOk = false;
    }
}

// Leaves out the mute and gate checks, so a charge already sounding can be stopped after either
// has changed.
QCoro::Task<> GameSfx::jumpChargeStop() {
    std::shared_ptr<AudioPlayer> player = state().chargePlayer;
    if (!player) co_return;
    try {
        co_await player->stop();
    } catch (...) {
    }
}

QCoro::Task<> GameSfx::warmup() {
    if (isTestRun() || !state().soundOk) co_return;
    // The desktop mixer plays every voice at the same low latency, so there
    // is no per-player mode to set: making the player ahead is the work.
    try {
        nextPlayer();
    } catch (...) {
    }
    co_return;
}

QCoro::Task<> GameSfx::warmupJumpCharge() {
    SfxState& s = state();
    if (isTestRun() || !s.soundOk) co_return;
    try {
        ensureCharge();
        if (s.chargeWarmed) co_return;
        // Set before the first await, so a second call during the 40 ms returns early; set after
        // ensureCharge, so a failure there can be tried again.
        s.chargeWarmed = true;
        std::shared_ptr<AudioPlayer> player = s.chargePlayer;
        co_await player->setVolume(0.0);
        AudioSource source = AudioSource::memory(s.chargeBytes);
        co_await player->setSource(source);
        co_await player->resume();
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        co_await player->stop();
        co_await player->setVolume(1.0);
    } catch (...) {
    }
}

bool GameSfx::soundOk() { return state().soundOk; }

QStringList GameSfx::cacheKeys() {
    QStringList keys;
    for (const QString& k : state().order) keys.append(k);
    return keys;
}

qint64 GameSfx::cacheBytes() { return state().cacheBytes; }

void GameSfx::resetForTests() {
    // Assigns into the same static object, so references held by suspended coroutines stay valid.
    state() = SfxState{};
    g_playInTests = false;
}

void GameSfx::setPlaysInTestsForTests(bool on) { g_playInTests = on; }
