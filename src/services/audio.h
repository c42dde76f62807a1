#pragma once
// Our audio layer: any number of players at once, each looping or playing
// one clip, with its own volume. The app uses the Qt implementation
// (qt_audio.h); under the test harness the recording one (recording_audio.h)
// stands in, so nothing reaches a sound card while tests run.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

// Where a player's sound comes from.
struct AudioSource {
    enum class Kind { File, Asset, Url, Memory };
    Kind kind = Kind::File;
    // File: a path on disk. Asset: a path under the app's assets folder
    // ("velmor/audio/white.wav"). Url: an http(s) address. Memory: unused.
    QString location;
    QByteArray bytes;

    static AudioSource file(const QString& path) { return {Kind::File, path, {}}; }
    static AudioSource asset(const QString& path) { return {Kind::Asset, path, {}}; }
    static AudioSource url(const QString& address) { return {Kind::Url, address, {}}; }
    static AudioSource memory(const QByteArray& data) { return {Kind::Memory, QString(), data}; }
    // "file:/x.wav", "asset:velmor/audio/white.wav", "url:http://…", "memory:<n> bytes".
    QString describe() const;
};

// How players share the output with other apps. The desktop outputs have no
// audio focus or silence switch, so the Qt layer only keeps it for the
// record; phones would honour it.
struct AudioContext {
    bool mixWithOthers = true;
    bool respectSilenceSwitch = false;
    bool stayAwake = false;
};

// A failure of the audio layer: unreadable or undecodable source, a download
// that did not arrive, no output device. The text is for logs; screens show
// their own words for it.
class AudioException : public std::exception {
public:
    explicit AudioException(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual QCoro::Task<> setContext(AudioContext context) = 0;
    // Looping players wrap from the clip's last sample to its first without
    // a gap; others stop at the end.
    virtual QCoro::Task<> setLooping(bool loop) = 0;
    // Reads and decodes the whole source once; raises AudioException.
    virtual QCoro::Task<> setSource(AudioSource source) = 0;
    // 0..1, changed smoothly so steps never click.
    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<> pause() = 0;
    // Pauses and goes back to the start.
    virtual QCoro::Task<> stop() = 0;
    // Length of the source in milliseconds; nullopt before a source is set.
    virtual QCoro::Task<std::optional<qint64>> duration() = 0;
    // Releases the sound; the player does nothing afterwards.
    virtual QCoro::Task<> dispose() = 0;
    // Where playback is, in milliseconds, and whether it still advances: a
    // clip that is not looping stops by itself at its end.
    virtual qint64 positionMs() const { return 0; }
    virtual bool isPlaying() const { return false; }
};

class AudioLayer {
public:
    virtual ~AudioLayer() = default;
    virtual std::shared_ptr<AudioPlayer> createPlayer() = 0;

    // The layer in use: the Qt one in the app, a recording one under the
    // test harness unless a test put in another.
    static AudioLayer& instance();
    static void setInstance(std::unique_ptr<AudioLayer> layer);
};
