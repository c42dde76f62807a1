/*
 * Records one voice clip at a time into a temporary file and returns it as a base64 data URL with
 * its length. One process-wide state holds the capture, the limit timer, the file path and the
 * start time; start fills it, and stop or cancel ends the recording. stop waits for the capture to
 * finish the file, reads it into memory and deletes it. The limit timer only posts the caller's
 * onLimit; recording goes on until stop or cancel is called.
 */
#include "community/voice_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoreApplication>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <algorithm>
#include <chrono>

#include "services/platform_native.h"
#include "toolkit/clock.h"

// ---------------------------------------------------------------- Qt capture

struct QtVoiceCapture::Parts {
    QMediaCaptureSession session;
    // Owned by the recorder as its QObject parent. Members are destroyed in reverse order, so the
    // recorder and this input go before the session.
    QAudioInput* input = nullptr;
    QMediaRecorder recorder;
};

// Defined here, like the destructor, because unique_ptr needs the complete Parts, which the header
// only declares.
QtVoiceCapture::QtVoiceCapture() = default;

QtVoiceCapture::~QtVoiceCapture() {
    if (m_parts) m_parts->recorder.stop();
}

QString QtVoiceCapture::unavailableReason() {
    if (QMediaDevices::audioInputs().isEmpty()) return QStringLiteral("没有可用的麦克风");
    return {};
}

bool QtVoiceCapture::start(const QString& path) {
    if (!unavailableReason().isEmpty()) return false;
    // Built on the first start and reused by later ones; until then stop and cancel have nothing
    // to do.
    if (!m_parts) {
        m_parts = std::make_unique<Parts>();
        m_parts->input = new QAudioInput(&m_parts->recorder);
        m_parts->session.setAudioInput(m_parts->input);
        m_parts->session.setRecorder(&m_parts->recorder);
    }
    // Set on each start, so a changed default microphone is picked up by the next recording.
    m_parts->input->setDevice(QMediaDevices::defaultAudioInput());
    QMediaRecorder& r = m_parts->recorder;
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    r.setMediaFormat(format);
    r.setAudioBitRate(96000);
    r.setAudioSampleRate(44100);
    r.setAudioChannelCount(2);
    // Constant bit rate makes the rate above the target: 96000 bit/s is 12000 bytes a second, so a
    // 60 s clip is about 720 KB before base64 adds a third.
    r.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    r.setOutputLocation(QUrl::fromLocalFile(path));
    r.record();
    // record() returns nothing, so the outcome is read back from the recorder's error and state.
    return r.error() == QMediaRecorder::NoError && r.recorderState() != QMediaRecorder::StoppedState;
}

QCoro::Task<std::optional<QString>> QtVoiceCapture::stop() {
    if (!m_parts) co_return std::nullopt;
    QMediaRecorder& r = m_parts->recorder;
    // A recorder that is already stopped must skip the wait: no state change would come, and it
    // would last the full 3 seconds.
    if (r.recorderState() != QMediaRecorder::StoppedState) {
        r.stop();
        // The file is complete only once the recorder reports it stopped.
        if (r.recorderState() != QMediaRecorder::StoppedState)
            co_await qCoro(&r, &QMediaRecorder::recorderStateChanged, std::chrono::milliseconds(3000));
    }
    // The recorder's own account of where it wrote. When it is empty, VoiceRecorder::stop falls
    // back to the path it asked for.
    const QUrl where = r.actualLocation();
    if (where.isEmpty()) co_return std::nullopt;
    co_return where.toLocalFile();
}

void QtVoiceCapture::cancel() {
    if (!m_parts) return;
    const QString path = m_parts->recorder.actualLocation().toLocalFile();
    m_parts->recorder.stop();
    if (!path.isEmpty()) QFile::remove(path);
}

// ---------------------------------------------------------------- scripted capture

bool ScriptedVoiceCapture::start(const QString& path) {
    // Logged before the refusal check, so a refused start shows up in calls too.
    calls.append(QStringLiteral("start ") + path);
    if (!reason.isEmpty()) return false;
    m_path = path;
    return true;
}

QCoro::Task<std::optional<QString>> ScriptedVoiceCapture::stop() {
    calls.append(QStringLiteral("stop"));
    if (!bytes.isEmpty()) {
        QFile f(m_path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    if (!reportsPath) co_return std::nullopt;
    co_return std::optional<QString>(m_path);  // a copy: GCC 12 moves from a member here
}

// ---------------------------------------------------------------- recorder

namespace {

struct VoiceRecorderState {
    std::unique_ptr<VoiceCapture> capture;
    std::function<std::unique_ptr<CommunityPollTimer>()> makeTimer;
    std::unique_ptr<CommunityPollTimer> limit;
    // Kept after stop and cancel; the next start overwrites it.
    std::optional<QString> path;
    // Has a value only while a recording runs; recording() reads nothing else.
    std::optional<qint64> startedMs;
};

VoiceRecorderState& voiceRecorderState() {
    static VoiceRecorderState s;
    return s;
}

void voiceRecorderStopLimit() {
    VoiceRecorderState& s = voiceRecorderState();
    // The timer object is kept, so the next start can use it again.
    if (s.limit) s.limit->stop();
}

}  // namespace

VoiceCapture& VoiceRecorder::capture() {
    VoiceRecorderState& s = voiceRecorderState();
    // Created on first use and kept until setCapture replaces it; a null capture set there brings
    // the default back here.
    if (!s.capture) {
        if (Platform::isTest()) s.capture = std::make_unique<ScriptedVoiceCapture>();
        else s.capture = std::make_unique<QtVoiceCapture>();
    }
    return *s.capture;
}

void VoiceRecorder::setCapture(std::unique_ptr<VoiceCapture> capture) {
    VoiceRecorderState& s = voiceRecorderState();
    // The limit is stopped and the path and start time are forgotten, so nothing of the old
    // capture's recording carries over to the new one.
    voiceRecorderStopLimit();
    s.capture = std::move(capture);
    s.path.reset();
    s.startedMs.reset();
}

void VoiceRecorder::setLimitTimer(std::function<std::unique_ptr<CommunityPollTimer>()> make) {
    VoiceRecorderState& s = voiceRecorderState();
    // Dropping the old timer makes the next start build one from the new factory, or the Qt timer
    // when the factory is empty.
    s.limit.reset();
    s.makeTimer = std::move(make);
}

int VoiceRecorder::clipSeconds(qint64 elapsedMs) {
    // The division drops the remainder before the clamp: 400 ms gives 0 and becomes 1, 12999 ms
    // gives 12, 61200 ms gives 61 and becomes 60.
    return int(std::clamp<qint64>(elapsedMs / 1000, 1, kLimitSeconds));
}

QString VoiceRecorder::clipPath(qint64 nowMs) {
    return QDir::tempPath() + QStringLiteral("/tovra_voice_") + QString::number(nowMs) + QStringLiteral(".m4a");
}

bool VoiceRecorder::recording() { return voiceRecorderState().startedMs.has_value(); }

bool VoiceRecorder::start(std::function<void()> onLimit) {
    VoiceRecorderState& s = voiceRecorderState();
    VoiceCapture& mic = capture();
    if (const QString why = mic.unavailableReason(); !why.isEmpty()) {
        qInfo("voice: cannot record: %s", qPrintable(why));
        return false;
    }
    // Stored before the microphone starts, so stop knows the file even when the capture does not
    // name it.
    s.path = clipPath(Clock::nowMs());
    if (!mic.start(*s.path)) return false;
    s.startedMs = Clock::nowMs();
    if (!s.limit) s.limit = s.makeTimer ? s.makeTimer() : std::make_unique<QtCommunityPollTimer>();
    // The callback stops this very timer, so it runs after the tick has returned.
    s.limit->start(std::chrono::seconds(kLimitSeconds), [onLimit = std::move(onLimit)] {
        if (onLimit) QTimer::singleShot(0, QCoreApplication::instance(), onLimit);
    });
    return true;
}

QCoro::Task<std::optional<VoiceResult>> VoiceRecorder::stop() {
    VoiceRecorderState& s = voiceRecorderState();
    // Stopped before the wait below, so the limit cannot fire while the file is being finished.
    voiceRecorderStopLimit();
    // Copied before the wait, during which another start could overwrite the shared path.
    const std::optional<QString> remembered = s.path;
    std::optional<QString> path;
    try {
        path = co_await capture().stop();
    } catch (...) {
    }
    // Also reached when the capture threw: the file may still have been written where start asked
    // for it.
    if (!path || path->isEmpty()) path = remembered;
    int seconds = 0;
    if (s.startedMs) seconds = clipSeconds(Clock::nowMs() - *s.startedMs);
    // Cleared before the file checks, so recording() is false whichever way the rest returns.
    s.startedMs.reset();
    if (!path) co_return std::nullopt;
    const QFileInfo info(*path);
    // A header without sound: left where it is.
    if (!info.exists() || info.size() < kMinBytes) co_return std::nullopt;
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly)) co_return std::nullopt;
    const QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(*path);
    // Checked again on the bytes really read, which can be fewer than the size reported above.
    if (bytes.size() < kMinBytes) co_return std::nullopt;
    co_return VoiceResult{QStringLiteral("data:audio/mp4;base64,") + QString::fromLatin1(bytes.toBase64()), seconds};
}

void VoiceRecorder::cancel() {
    VoiceRecorderState& s = voiceRecorderState();
    voiceRecorderStopLimit();
    try {
        // An exception here is swallowed so that the start time is still cleared and recording()
        // turns false.
        capture().cancel();
    } catch (...) {
    }
    s.startedMs.reset();
}
