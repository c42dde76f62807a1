/*
 * Plays the game's sound effects from preloaded players, one per wav file. Loading runs once, file
 * by file, and fills a shared static state that every play call reads; a file that fails to load
 * just leaves its sound silent. Play calls return without waiting: they start coroutines that
 * swallow audio errors, so sound trouble does not reach the caller. Muting blocks new plays and
 * also sets the loaded players' volume to zero, and unmuting restores each one's base volume.
 */
#include "games/ridezidaru/sfx.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "services/audio.h"
#include "services/platform_native.h"

using namespace Qt::StringLiterals;

namespace {

// The order matters: these values index kNamedFiles, kNamedVolumes and SfxState::named, so all of
// them must change together.
enum Sound { kKnock, kSettle, kStrand, kWin, kLose, kUi, kCharge, kNamedCount };

struct Entry {
    std::shared_ptr<AudioPlayer> player;
    double base = 0;
};

struct SfxState {
    bool muted = false;
    bool loaded = false;
    // Raised by a reset, so that a load still in flight can tell its state is gone.
    int generation = 0;
    // Every player that loaded, with its base volume, in loading order.
    std::vector<Entry> players;
    // Holds only the steps that loaded, without gaps, whereas named keeps a null slot for a failed
    // sound.
    std::vector<std::shared_ptr<AudioPlayer>> steps;
    std::shared_ptr<AudioPlayer> named[kNamedCount];
};

SfxState& state() {
    static SfxState s;
    return s;
}

bool g_playInTests = false;

const char* const kNamedFiles[kNamedCount] = {"knock", "settle", "strand", "win", "lose", "ui", "charge"};
const double kNamedVolumes[kNamedCount] = {Sfx::kKnockVolume, Sfx::kSettleVolume, Sfx::kStrandVolume, Sfx::kWinVolume,
                                           Sfx::kLoseVolume,  Sfx::kUiVolume,     Sfx::kChargeVolume};

// Takes the pointer by value so the coroutine keeps the player alive while suspended, even if the
// state is reset meanwhile.
QCoro::Task<> setVolumeQuietly(std::shared_ptr<AudioPlayer> p, double volume) {
    try {
        QCoro::Task<> setting = p->setVolume(volume);
        co_await setting;
    } catch (...) {
    }
}

QString assetPath(const char* name) { return u"ridezidaru/audio/"_s + QLatin1String(name) + u".wav"_s; }

// A player with the sound loaded, or nullptr when anything failed.
QCoro::Task<std::shared_ptr<AudioPlayer>> loadOne(QString asset, double base) {
    try {
        std::shared_ptr<AudioPlayer> p = AudioLayer::instance().createPlayer();
        if (!p) co_return std::shared_ptr<AudioPlayer>();
        QCoro::Task<> looping = p->setLooping(false);
        co_await looping;
        QCoro::Task<> volume = p->setVolume(state().muted ? 0.0 : base);
        co_await volume;
        QCoro::Task<> source = p->setSource(AudioSource::asset(asset));
        co_await source;
        co_return p;
    } catch (...) {
        co_return std::shared_ptr<AudioPlayer>();
    }
}

QCoro::Task<> loadAll() {
    const int generation = state().generation;
    const QStringList paths = Sfx::assetPaths();
    for (int i = 0; i < int(paths.size()); ++i) {
        const bool isStep = i < 5;
        // The paths list the five steps first, then the named sounds in enum order: i = 5 is
        // kKnock, i = 11 is kCharge.
        const double base = isStep ? Sfx::kStepVolume : kNamedVolumes[i - 5];
        QCoro::Task<std::shared_ptr<AudioPlayer>> loading = loadOne(paths[i], base);
        std::shared_ptr<AudioPlayer> p = co_await loading;
        // Checked after the wait and before storing, so a load begun before a reset adds nothing
        // to the new state.
        if (state().generation != generation) co_return;
        if (!p) continue;
        SfxState& s = state();
        s.players.push_back({p, base});
        if (isStep) s.steps.push_back(p);
        else s.named[i - 5] = p;
        // A mute that came while this file loaded.
        if (s.muted) setVolumeQuietly(p, 0.0);
    }
}

// Stops before resuming, so a repeated trigger cuts the sound still playing on this player.
QCoro::Task<> restart(std::shared_ptr<AudioPlayer> p) {
    try {
        QCoro::Task<> stopping = p->stop();
        co_await stopping;
        QCoro::Task<> playing = p->resume();
        co_await playing;
    } catch (...) {
    }
}

void play(const std::shared_ptr<AudioPlayer>& p) {
    if (!p || state().muted) return;
    restart(p);
}

QCoro::Task<> knockAt(std::shared_ptr<AudioPlayer> p, double volume) {
    QCoro::Task<> setting = setVolumeQuietly(p, volume);
    co_await setting;
    // Asked again here because a mute may arrive while the volume is being set.
    if (!state().muted) {
        QCoro::Task<> playing = restart(p);
        co_await playing;
    }
}

}  // namespace

QStringList Sfx::assetPaths() {
    QStringList out;
    for (int d = 0; d < 5; ++d) out.append(u"ridezidaru/audio/step_"_s + QString::number(d) + u".wav"_s);
    for (const char* name : kNamedFiles) out.append(assetPath(name));
    return out;
}

QCoro::Task<> Sfx::init() {
    SfxState& s = state();
    if (s.loaded) co_return;
    // Set before loading starts, so a second call during the load returns at once; it means begun,
    // not finished.
    s.loaded = true;
    if (Platform::isTest() && !g_playInTests) co_return;
    QCoro::Task<> loading = loadAll();
    co_await loading;
}

void Sfx::step(qint64 count) {
    const auto& steps = state().steps;
    if (steps.empty()) return;
    const qint64 n = qint64(steps.size());
    // Wraps any count, negative ones too, into the loaded steps: with n = 5, 7 gives 2 and -1
    // gives 4.
    play(steps[size_t(((count % n) + n) % n)]);
}

void Sfx::knock(double strength) {
    const std::shared_ptr<AudioPlayer>& p = state().named[kKnock];
    if (!p) return;
    const double s = std::clamp(strength, 0.0, 1.0);
    // Even the weakest knock stays audible: strength 0 gives 0.75 of kKnockVolume, 0.5 gives
    // 0.875, 1 the full volume.
    knockAt(p, state().muted ? 0.0 : kKnockVolume * (0.75 + 0.25 * s));
}

void Sfx::settle() { play(state().named[kSettle]); }
void Sfx::strand() { play(state().named[kStrand]); }
void Sfx::win() { play(state().named[kWin]); }
void Sfx::lose() { play(state().named[kLose]); }
void Sfx::ui() { play(state().named[kUi]); }
void Sfx::charge() { play(state().named[kCharge]); }

void Sfx::chargeStop() {
    const std::shared_ptr<AudioPlayer>& p = state().named[kCharge];
    if (!p) return;
    // The player is a parameter, not a capture: the coroutine copies parameters, but captures
    // would die with this temporary lambda.
    [](std::shared_ptr<AudioPlayer> player) -> QCoro::Task<> {
        try {
            QCoro::Task<> stopping = player->stop();
            co_await stopping;
        } catch (...) {
        }
    }(p);
}

QCoro::Task<> Sfx::setMuted(bool muted) {
    SfxState& s = state();
    s.muted = muted;
    // Iterates over a copy, since a load running during the waits may append to s.players and
    // invalidate iterators.
    const std::vector<Entry> players = s.players;
    for (const Entry& e : players) {
        QCoro::Task<> setting = setVolumeQuietly(e.player, muted ? 0.0 : e.base);
        co_await setting;
    }
}

bool Sfx::muted() { return state().muted; }
bool Sfx::loaded() { return state().loaded; }

void Sfx::resetForTests() {
    SfxState& s = state();
    // Carried over the wipe: back at 0, a load begun at generation 0 would still match.
    const int generation = s.generation + 1;
    s = SfxState();
    s.generation = generation;
}

void Sfx::setPlaysInTestsForTests(bool on) { g_playInTests = on; }
