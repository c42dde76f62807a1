#pragma once
// A private PulseAudio server whose only sink is a null sink, so the real Qt
// audio output can be tested on a machine without a sound card. The server
// lives in a temporary folder; PULSE_SERVER points the process at it. Qt
// connects to a sound server once per process, so there is one such server
// per test process, started by the first shared() (before anything asks Qt
// for audio devices) and ended with the application object.

#include <QProcess>
#include <QTemporaryDir>

namespace tovra::test {

class NullAudioOutput {
public:
    static NullAudioOutput& shared();
    ~NullAudioOutput();
    NullAudioOutput(const NullAudioOutput&) = delete;
    NullAudioOutput& operator=(const NullAudioOutput&) = delete;

    // False when the machine has no pulseaudio to run.
    bool available() const { return m_available; }

private:
    NullAudioOutput();

    QTemporaryDir m_dir{QStringLiteral("/tmp/tovra-pa.XXXXXX")};
    QProcess m_server;
    QByteArray m_previousServer;
    bool m_available = false;
};

}  // namespace tovra::test
