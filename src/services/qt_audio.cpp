/*
 * Loads sounds from files, assets, addresses or memory, decodes them to PCM clips and plays them
 * through one mixer and one audio sink. A player owns one voice of the layer's mixer: setting a
 * source loads a clip into that voice, and resuming wakes the output before the voice starts. The
 * sink then pulls mixed samples through a sequential device. A timer suspends the sink when no
 * voice has been active for a while, and the next resume wakes it. Players watch the layer through
 * a guarded pointer, since it may go before they do.
 */
#include "services/qt_audio.h"

#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "services/platform_native.h"
#include "services/public_http.h"
#include "toolkit/clock.h"
#include "toolkit/notifier.h"

namespace {

constexpr auto kDownloadLimit = std::chrono::seconds(30);
// 64 MiB of encoded source, checked for files, assets and downloads before anything is decoded.
constexpr qint64 kMaxSourceBytes = 64LL * 1024 * 1024;

// Pulled by the sink: mixes on demand into the sink's sample format.
class MixDevice final : public QIODevice {
public:
    MixDevice(AudioMixer& mixer, bool floatOutput) : m_mixer(mixer), m_float(floatOutput) {}
    bool isSequential() const override { return true; }
    // A fixed figure, because samples are made on demand and there is no real backlog to count.
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    // Hands out whole stereo frames only, 8 bytes each as Float or 4 as Int16. A request for 1003
    // bytes in Int16 gives 250 frames, so 1000 bytes; less than one frame gives 0. One call mixes
    // at most 65536 frames.
    qint64 readData(char* data, qint64 maxlen) override {
        const int frameBytes = m_float ? 8 : 4;
        const int frames = int(std::min<qint64>(maxlen / frameBytes, 1 << 16));
        if (frames <= 0) return 0;
        if (m_float) {
            m_mixer.mix(reinterpret_cast<float*>(data), frames);
        } else {
            // The mixer writes floats, so Int16 output goes through a scratch buffer with two
            // samples per frame.
            m_scratch.resize(size_t(frames) * 2);
            m_mixer.mix(m_scratch.data(), frames);
            auto* out = reinterpret_cast<int16_t*>(data);
            // Clamped before the cast: a mixed sample of 1.5 would scale to about 49150, which
            // does not fit 16 bits, and becomes 32767 instead.
            for (size_t i = 0; i < m_scratch.size(); ++i)
                out[i] = int16_t(std::clamp(m_scratch[i] * 32767.0f, -32768.0f, 32767.0f));
        }
        return qint64(frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioMixer& m_mixer;
    bool m_float;
    std::vector<float> m_scratch;
};

// Ends once, on the decoder's finish or its error.
class DecodeJob final : public QObject {
public:
    // The buffer reads m_bytes in place, so the bytes are moved in before it is opened and must
    // stay untouched while the decoder runs.
    explicit DecodeJob(QByteArray bytes) : m_buffer(&m_bytes) {
        m_bytes = std::move(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        QAudioFormat format;
        format.setSampleRate(PcmClip::kRate);
        format.setChannelCount(PcmClip::kChannels);
        format.setSampleFormat(QAudioFormat::Int16);
        m_decoder.setAudioFormat(format);
        m_decoder.setSourceDevice(&m_buffer);
        connect(&m_decoder, &QAudioDecoder::bufferReady, this, [this] {
            const QAudioBuffer b = m_decoder.read();
            if (!b.isValid()) return;
            const QAudioFormat f = b.format();
            // The requested format is checked on every buffer because the samples are appended as
            // they are; another rate or channel count would play at the wrong speed or pitch.
            if (f.sampleFormat() != QAudioFormat::Int16 || f.channelCount() != 2 || f.sampleRate() != PcmClip::kRate) {
                fail(QStringLiteral("decoder gave an unexpected format"));
                return;
            }
            const int16_t* p = b.constData<int16_t>();
            // sampleCount() counts both channels, so 1000 stereo frames append 2000 values.
            m_clip->samples.insert(m_clip->samples.end(), p, p + b.sampleCount());
        });
        connect(&m_decoder, &QAudioDecoder::finished, this, [this] { finish(); });
        connect(&m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
                [this](QAudioDecoder::Error) { fail(m_decoder.errorString()); });
    }
    void start() { m_decoder.start(); }
    std::shared_ptr<PcmClip> clip() const { return m_clip; }
    const QString& error() const { return m_error; }
    bool ended() const { return m_ended; }

    Notifier done;

private:
    // The flag is set before the notice, so a finish after an error, or the reverse, does not
    // notify twice.
    void finish() {
        if (m_ended) return;
        m_ended = true;
        done.notify();
    }
    // The error is stored before the decoder is stopped, so it is in place should stopping bring a
    // finish signal. It must not be empty, as decode() recognises a failure by its text.
    void fail(const QString& why) {
        if (m_ended) return;
        m_error = why.isEmpty() ? QStringLiteral("cannot decode") : why;
        m_decoder.stop();
        finish();
    }

    QByteArray m_bytes;
    QBuffer m_buffer;
    QAudioDecoder m_decoder;
    std::shared_ptr<PcmClip> m_clip = std::make_shared<PcmClip>();
    QString m_error;
    bool m_ended = false;
};

class QtAudioPlayer final : public AudioPlayer {
public:
    explicit QtAudioPlayer(QtAudioLayer* layer) : m_layer(layer), m_voice(layer->mixer().addVoice()) {}
    ~QtAudioPlayer() override { release(); }

    QCoro::Task<> setContext(AudioContext context) override {
        m_context = context;
        co_return;
    }
    QCoro::Task<> setLooping(bool loop) override {
        layer().mixer().setLooping(m_voice, loop);
        co_return;
    }
    QCoro::Task<> setSource(AudioSource source) override {
        // The layer can be destroyed or the player disposed while the clip loads. Both are checked
        // after the wait, before the voice is touched, because a disposed player has already given
        // its voice back.
        QPointer<QtAudioLayer> guard = &layer();
        auto clip = co_await guard->load(std::move(source));
        if (!guard || m_disposed) throw AudioException(QStringLiteral("player disposed"));
        m_clip = clip;
        guard->mixer().setClip(m_voice, std::move(clip));
    }
    QCoro::Task<> setVolume(double volume) override {
        layer().mixer().setVolume(m_voice, float(std::clamp(volume, 0.0, 1.0)));
        co_return;
    }
    QCoro::Task<> resume() override {
        if (!m_clip) throw AudioException(QStringLiteral("no source"));
        // Comes before play() so that a missing or refused output throws and leaves the voice as
        // it was.
        layer().ensureOutput();
        layer().mixer().play(m_voice);
        co_return;
    }
    QCoro::Task<> pause() override {
        layer().mixer().pause(m_voice);
        co_return;
    }
    QCoro::Task<> stop() override {
        layer().mixer().stop(m_voice);
        co_return;
    }
    QCoro::Task<std::optional<qint64>> duration() override {
        if (!m_clip) co_return std::nullopt;
        co_return m_clip->durationMs();
    }
    QCoro::Task<> dispose() override {
        release();
        co_return;
    }
    // Unlike the commands, which throw through layer(), the two queries answer 0 and false once
    // the player is disposed or the layer is gone.
    qint64 positionMs() const override {
        return m_layer && !m_disposed ? m_layer->mixer().progress(m_voice).positionMs : 0;
    }
    bool isPlaying() const override { return m_layer && !m_disposed && m_layer->mixer().progress(m_voice).playing; }

private:
    QtAudioLayer& layer() {
        if (!m_layer || m_disposed) throw AudioException(QStringLiteral("player disposed"));
        return *m_layer;
    }
    // Reached from both dispose() and the destructor; the flag keeps the voice from being removed
    // twice. When the layer is gone there is no mixer left to tell.
    void release() {
        if (m_disposed) return;
        m_disposed = true;
        if (m_layer) m_layer->mixer().removeVoice(m_voice);
        m_clip.reset();
    }

    QPointer<QtAudioLayer> m_layer;
    AudioMixer::VoiceRef m_voice;
    std::shared_ptr<const PcmClip> m_clip;
    AudioContext m_context;
    bool m_disposed = false;
};

}  // namespace

// Under test every output becomes None except DeviceUnderTest, which asks for the real device.
QtAudioLayer::QtAudioLayer(Output output)
    : m_output(output == Output::DeviceUnderTest ? Output::Device
               : Platform::isTest()              ? Output::None
                                                 : output) {
    m_idle = new QTimer(this);
    m_idle->setInterval(kIdleMs);
    connect(m_idle, &QTimer::timeout, this, &QtAudioLayer::idleCheck);
}

// The sink pulls from the device and the device reads the mixer, so they go in that order; the
// mixer, a member, is destroyed after this body.
QtAudioLayer::~QtAudioLayer() {
    if (m_sink) m_sink->stop();
    delete m_sink;
    delete m_device;
}

std::shared_ptr<AudioPlayer> QtAudioLayer::createPlayer() { return std::make_shared<QtAudioPlayer>(this); }

// Looks for a clip still in use under the source's key, and otherwise reads and decodes the
// source. Sources in memory have no key and are decoded each time.
QCoro::Task<std::shared_ptr<const PcmClip>> QtAudioLayer::load(AudioSource source) {
    QString key;
    QByteArray bytes;
    QPointer<QtAudioLayer> self = this;
    switch (source.kind) {
        case AudioSource::Kind::File: {
            const QFileInfo info(source.location);
            // Size and modification time are part of the key, so a file changed under the same
            // path is decoded again.
            key = QStringLiteral("file:%1:%2:%3")
                      .arg(info.absoluteFilePath())
                      .arg(info.size())
                      .arg(info.lastModified().toMSecsSinceEpoch());
            break;
        }
        case AudioSource::Kind::Asset: key = QStringLiteral("asset:") + source.location; break;
        case AudioSource::Kind::Url: key = QStringLiteral("url:") + source.location; break;
        case AudioSource::Kind::Memory: break;
    }
    if (!key.isEmpty()) {
        auto it = m_clips.find(key);
        if (it != m_clips.end()) {
            // The cache holds weak pointers: a clip is shared while someone still holds it, and an
            // expired entry is loaded afresh and overwritten.
            if (auto clip = it->second.lock()) co_return clip;
        }
    }
    switch (source.kind) {
        case AudioSource::Kind::File:
        case AudioSource::Kind::Asset: {
            QFile f(source.kind == AudioSource::Kind::Asset ? QStringLiteral(":/assets/") + source.location
                                                             : source.location);
            if (!f.open(QIODevice::ReadOnly)) throw AudioException(QStringLiteral("cannot open ") + source.describe());
            if (f.size() > kMaxSourceBytes) throw AudioException(QStringLiteral("source too large"));
            bytes = f.readAll();
            break;
        }
        case AudioSource::Kind::Url: {
            const PublicReply reply = co_await PublicHttp::get(QUrl(source.location), kDownloadLimit,
                                                               {.maxBytes = kMaxSourceBytes, .json = false});
            // Only a complete 200 within the size and time limits is ok(); everything else ends
            // here.
            if (!reply.ok()) throw AudioException(QStringLiteral("download failed: ") + source.location);
            bytes = reply.body;
            break;
        }
        case AudioSource::Kind::Memory: bytes = source.bytes; break;
    }
    if (bytes.isEmpty()) throw AudioException(QStringLiteral("empty source"));
    auto clip = co_await decode(std::move(bytes));
    // The layer may have gone during the waits. The clip is still returned then, just not
    // remembered.
    if (self && !key.isEmpty()) self->m_clips[key] = clip;
    co_return clip;
}

QCoro::Task<std::shared_ptr<const PcmClip>> QtAudioLayer::decode(QByteArray bytes) {
    if (auto wav = readPcmWav(bytes)) co_return wav;
    // Read before the bytes are moved into the job, which leaves nothing here to read.
    const std::optional<LoopPoints> loop = readLoopPoints(bytes);
    auto job = std::make_unique<DecodeJob>(std::move(bytes));
    job->start();
    // The job may already have ended inside start(). Its one notice would then be past, and
    // waiting for it would never end.
    if (!job->ended()) co_await qCoro(&job->done, &Notifier::changed);
    if (!job->error().isEmpty()) throw AudioException(job->error());
    auto clip = job->clip();
    if (clip->frames() == 0) throw AudioException(QStringLiteral("no audio in source"));
    // The decoder's tail is trimmed when the source has no loop points or when cutting to them did
    // not succeed.
    if (!loop || !cutToLoop(*clip, *loop)) trimDecoderTail(*clip);
    co_return std::shared_ptr<const PcmClip>(clip);
}

void QtAudioLayer::ensureOutput() {
    if (m_output == Output::None) return;
    // Set before the sink wakes: with an old time, an idle tick arriving before the voice starts
    // could suspend the output again at once.
    m_lastAudibleMs = Clock::nowMs();
    if (!m_sink) openSink();
    // One sink for the layer's whole life: a sink deleted while its backend
    // still works on it crashes, so between sounds it is only suspended.
    switch (m_sink->state()) {
        case QAudio::SuspendedState: m_sink->resume(); break;
        // A newly opened sink is in this state too, so the first play starts it here.
        case QAudio::StoppedState:
            m_sink->start(m_device);
            if (m_sink->error() != QAudio::NoError) throw AudioException(QStringLiteral("audio output did not start"));
            break;
        case QAudio::ActiveState:
        case QAudio::IdleState: break;
    }
    if (!m_idle->isActive()) m_idle->start();
}

// Prefers Float and falls back to Int16. The checks throw before anything is created, so after a
// failure m_sink is still null and the next play tries again.
void QtAudioLayer::openSink() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) throw AudioException(QStringLiteral("no audio output device"));
    QAudioFormat format;
    format.setSampleRate(PcmClip::kRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) throw AudioException(QStringLiteral("output refuses 44.1 kHz stereo"));
    m_device = new MixDevice(m_mixer, format.sampleFormat() == QAudioFormat::Float);
    m_device->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, format);
    // About 60 ms of buffer: short enough that volume steps follow at once.
    m_sink->setBufferSize(int(format.bytesForDuration(60000)));
}

QAudio::State QtAudioLayer::outputState() const { return m_sink ? m_sink->state() : QAudio::StoppedState; }

// The time compared is that of the last tick that found an active voice, or of the last
// ensureOutput() if later.
void QtAudioLayer::idleCheck() {
    if (!m_sink) return;
    const qint64 now = Clock::nowMs();
    if (m_mixer.activeVoices() > 0) {
        m_lastAudibleMs = now;
        return;
    }
    if (now - m_lastAudibleMs < kIdleMs) return;
    // Nothing audible for a while: the device rests until the next play.
    const QAudio::State state = m_sink->state();
    // Only a running sink is suspended. The timer then stops as well, and ensureOutput() starts it
    // again.
    if (state == QAudio::ActiveState || state == QAudio::IdleState) m_sink->suspend();
    m_idle->stop();
}
