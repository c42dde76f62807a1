#pragma once
// The audio layer of the test harness: plays nothing and records what every
// player was asked to do. Sources can be made to fail and durations can be
// scripted.

#include <QStringList>
#include <functional>
#include <vector>

#include "services/audio.h"

class RecordingAudioLayer;

class RecordingAudioPlayer final : public AudioPlayer {
public:
    explicit RecordingAudioPlayer(RecordingAudioLayer* layer, int number) : m_layer(layer), m_number(number) {}

    QCoro::Task<> setContext(AudioContext context) override;
    QCoro::Task<> setLooping(bool loop) override;
    QCoro::Task<> setSource(AudioSource source) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> resume() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<std::optional<qint64>> duration() override;
    QCoro::Task<> dispose() override;

    qint64 positionMs() const override { return m_position; }
    bool isPlaying() const override { return m_playing; }
    // Tests: playback moved on, or played to its end.
    void setPositionMs(qint64 ms) { m_position = ms; }
    void finish() {
        m_playing = false;
        m_position = 0;
    }

    int number() const { return m_number; }
    // "" before any source.
    QString source() const { return m_source; }
    double volume() const { return m_volume; }
    bool playing() const { return m_playing; }
    bool looping() const { return m_looping; }
    bool disposed() const { return m_disposed; }
    bool hasContext() const { return m_hasContext; }
    // Every call in order: "context", "loop", "source asset:…", "volume 0.3516",
    // "resume", "pause", "stop", "duration", "dispose".
    const QStringList& calls() const { return m_calls; }

private:
    void record(const QString& call);

    RecordingAudioLayer* m_layer;
    int m_number;
    QString m_source;
    AudioSource m_sourceValue;
    double m_volume = 1.0;
    qint64 m_position = 0;
    bool m_playing = false;
    bool m_looping = false;
    bool m_disposed = false;
    bool m_hasContext = false;
    QStringList m_calls;
};

class RecordingAudioLayer final : public AudioLayer {
public:
    std::shared_ptr<AudioPlayer> createPlayer() override;

    // Every player made so far, in order of making.
    const std::vector<std::shared_ptr<RecordingAudioPlayer>>& players() const { return m_players; }
    // The players that are not disposed and whose source describes as `source`.
    std::vector<std::shared_ptr<RecordingAudioPlayer>> live(const QString& source) const;
    // The one live player of the source, or nullptr.
    std::shared_ptr<RecordingAudioPlayer> find(const QString& source) const;
    // Live players that are playing now.
    int playingCount() const;

    // A source for which this answers true fails to load.
    void setFailing(std::function<bool(const AudioSource&)> fails) { m_fails = std::move(fails); }
    // Duration of a loaded source in milliseconds; nullopt means "unknown"
    // (default: 30 s for every source).
    void setDurations(std::function<std::optional<qint64>(const AudioSource&)> d) { m_durations = std::move(d); }
    // Makes resume() fail for every player.
    void setResumeFails(bool fails) { m_resumeFails = fails; }

private:
    friend class RecordingAudioPlayer;
    std::vector<std::shared_ptr<RecordingAudioPlayer>> m_players;
    std::function<bool(const AudioSource&)> m_fails;
    std::function<std::optional<qint64>(const AudioSource&)> m_durations;
    bool m_resumeFails = false;
};
