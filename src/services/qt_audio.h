#pragma once
// The audio layer on Qt Multimedia: every source is read whole, decoded once
// to PCM (our WAV reader, else QAudioDecoder) and played by a voice of one
// AudioMixer, which a single QAudioSink pulls from. Decoded clips are shared
// between players of the same source.

#include <QAudio>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>

#include "services/audio.h"
#include "services/audio_mixer.h"

class QAudioSink;
class QIODevice;
class QTimer;

class QtAudioLayer final : public QObject, public AudioLayer {

public:
    // Device: the system's default output. None: the mixer is only pulled by
    // whoever calls mixer().mix() (benchmarks, tests). Under the test harness
    // the layer never opens a device, whatever is asked, except for
    // DeviceUnderTest: the default output, for tests of the output itself.
    enum class Output { Device, None, DeviceUnderTest };
    // After this long with nothing audible the output is suspended.
    static constexpr int kIdleMs = 2000;
    explicit QtAudioLayer(Output output = Output::Device);
    ~QtAudioLayer() override;

    std::shared_ptr<AudioPlayer> createPlayer() override;

    AudioMixer& mixer() { return m_mixer; }
    bool usesDevice() const { return m_output == Output::Device; }

    // The source read and decoded (or taken from the clips already decoded).
    QCoro::Task<std::shared_ptr<const PcmClip>> load(AudioSource source);
    // Decodes encoded bytes of any format the platform reads.
    static QCoro::Task<std::shared_ptr<const PcmClip>> decode(QByteArray bytes);

    // Starts the output when a voice plays; raises AudioException when the
    // machine has no output.
    void ensureOutput();

    // Run by the idle timer; tests run it after stepping the clock.
    void idleCheck();
    // The output's state (StoppedState before the first sound).
    QAudio::State outputState() const;

private:
    void openSink();

    Output m_output;
    AudioMixer m_mixer;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_device = nullptr;
    QTimer* m_idle = nullptr;
    qint64 m_lastAudibleMs = 0;
    std::map<QString, std::weak_ptr<const PcmClip>> m_clips;
};
