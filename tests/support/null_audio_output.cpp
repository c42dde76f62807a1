/*
 * Runs a private PulseAudio server with a null sink and points PULSE_SERVER at it, so that code
 * playing sound finds an output on a machine without one. The constructor marks the output
 * available only once the server's socket exists, and the destructor restores the variable and
 * stops the server.
 */
#include "support/null_audio_output.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace tovra::test {

namespace {
NullAudioOutput* g_shared = nullptr;
}

NullAudioOutput& NullAudioOutput::shared() {
    if (!g_shared) {
        g_shared = new NullAudioOutput;
        // Runs while the application object is being destroyed, so the server process does not
        // outlive it. Clearing the pointer lets a later call start a new server.
        qAddPostRoutine([] {
            delete g_shared;
            g_shared = nullptr;
        });
    }
    return *g_shared;
}

NullAudioOutput::NullAudioOutput() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !m_dir.isValid()) return;
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the server's files and settings in the temporary folder, away from the user's own.
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) env.insert(QString::fromLatin1(name), m_dir.path());
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=tovra_null"),
                             QStringLiteral("-L"),
                             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_server.waitForStarted(10000)) return;
    // The socket appears once both modules are loaded.
    const QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(socket)) {
        // The wait doubles as the 20 ms pause between checks, and returns true if the server has
        // already exited.
        if (deadline.hasExpired() || m_server.waitForFinished(20)) return;
    }
    // Saved before it is overwritten, for the destructor to put back.
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QByteArray("unix:") + socket.toUtf8());
    m_available = true;
}

NullAudioOutput::~NullAudioOutput() {
    if (m_available) {
        if (m_previousServer.isEmpty()) qunsetenv("PULSE_SERVER");
        else qputenv("PULSE_SERVER", m_previousServer);
    }
    if (m_server.state() == QProcess::NotRunning) return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

}  // namespace tovra::test
