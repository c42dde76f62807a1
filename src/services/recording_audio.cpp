/*
 * Each player call appends its text to the player's own call list and then changes a few plain
 * fields, with no real audio behind it. Loading, resuming and duration also consult the failure
 * and duration settings on the layer, reached through a raw pointer, so the layer must outlive
 * calls to its players. No coroutine here awaits anything, so each finishes within the call, and
 * an exception reaches whoever awaits the task.
 */
#include "services/recording_audio.h"

void RecordingAudioPlayer::record(const QString& call) { m_calls << call; }

QCoro::Task<> RecordingAudioPlayer::setContext(AudioContext) {
    m_hasContext = true;
    record(QStringLiteral("context"));
    co_return;
}

QCoro::Task<> RecordingAudioPlayer::setLooping(bool loop) {
    m_looping = loop;
    record(loop ? QStringLiteral("loop") : QStringLiteral("once"));
    co_return;
}

QCoro::Task<> RecordingAudioPlayer::setSource(AudioSource source) {
    const QString text = source.describe();
    // Logged before the checks, so a refused load still shows among the calls.
    record(QStringLiteral("source ") + text);
    if (m_disposed) throw AudioException(QStringLiteral("player disposed"));
    if (m_layer->m_fails && m_layer->m_fails(source)) throw AudioException(QStringLiteral("cannot load ") + text);
    // Reached only on success: a failed load keeps the previous source, and with it the duration
    // and lookups.
    m_source = text;
    m_sourceValue = source;
    co_return;
}

QCoro::Task<> RecordingAudioPlayer::setVolume(double volume) {
    // Clamped before logging: 1.7 is recorded as "volume 1.0000".
    m_volume = std::clamp(volume, 0.0, 1.0);
    record(QStringLiteral("volume ") + QString::number(m_volume, 'f', 4));
    co_return;
}

QCoro::Task<> RecordingAudioPlayer::resume() {
    record(QStringLiteral("resume"));
    if (m_disposed || m_source.isEmpty()) throw AudioException(QStringLiteral("nothing to play"));
    if (m_layer->m_resumeFails) throw AudioException(QStringLiteral("no output"));
    m_playing = true;
    co_return;
}

QCoro::Task<> RecordingAudioPlayer::pause() {
    record(QStringLiteral("pause"));
    m_playing = false;
    co_return;
}

QCoro::Task<> RecordingAudioPlayer::stop() {
    record(QStringLiteral("stop"));
    m_playing = false;
    // Unlike a pause, which keeps the position.
    m_position = 0;
    co_return;
}

QCoro::Task<std::optional<qint64>> RecordingAudioPlayer::duration() {
    record(QStringLiteral("duration"));
    if (m_source.isEmpty()) co_return std::nullopt;
    if (m_layer->m_durations) co_return m_layer->m_durations(m_sourceValue);
    co_return qint64(30000);
}

QCoro::Task<> RecordingAudioPlayer::dispose() {
    record(QStringLiteral("dispose"));
    m_playing = false;
    m_disposed = true;
    co_return;
}

std::shared_ptr<AudioPlayer> RecordingAudioLayer::createPlayer() {
    auto p = std::make_shared<RecordingAudioPlayer>(this, int(m_players.size()));
    // The layer shares ownership, so disposed players stay listed and numbers, taken from the list
    // size, never repeat.
    m_players.push_back(p);
    return p;
}

std::vector<std::shared_ptr<RecordingAudioPlayer>> RecordingAudioLayer::live(const QString& source) const {
    std::vector<std::shared_ptr<RecordingAudioPlayer>> out;
    for (const auto& p : m_players)
        if (!p->disposed() && p->source() == source) out.push_back(p);
    return out;
}

std::shared_ptr<RecordingAudioPlayer> RecordingAudioLayer::find(const QString& source) const {
    const auto all = live(source);
    // Two live players of one source give nullptr, as none does.
    return all.size() == 1 ? all.front() : nullptr;
}

int RecordingAudioLayer::playingCount() const {
    int n = 0;
    for (const auto& p : m_players)
        if (!p->disposed() && p->playing()) ++n;
    return n;
}
