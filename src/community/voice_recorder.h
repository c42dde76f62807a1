#pragma once
// Voice clips for posts and comments: one recording at a time, at most 60 s,
// handed back as a data URL with its whole seconds. The microphone sits
// behind VoiceCapture: the app records with Qt Multimedia, tests script it.
// A machine without an input device cannot start, and the callers say so.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "community/community_feed.h"

struct VoiceResult {
    QString dataUrl;  // "data:audio/mp4;base64,…"
    int seconds = 0;  // 1 … 60
};

class VoiceCapture {
public:
    virtual ~VoiceCapture() = default;
    // Empty when a recording can start; otherwise why not (for the log).
    virtual QString unavailableReason() = 0;
    // AAC-LC in MPEG-4, 96 kbit/s, 44.1 kHz, stereo, to `path`.
    virtual bool start(const QString& path) = 0;
    // The file written, or nullopt when the platform does not say.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual void cancel() = 0;
};

// The microphone through Qt Multimedia.
class QtVoiceCapture : public VoiceCapture {
public:
    QtVoiceCapture();
    ~QtVoiceCapture() override;
    QString unavailableReason() override;
    bool start(const QString& path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void cancel() override;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Writes the scripted bytes on stop; the harness's stand-in.
class ScriptedVoiceCapture : public VoiceCapture {
public:
    QString reason;                      // non-empty: cannot start
    QByteArray bytes = QByteArray(2048, 'a');  // written on stop; empty: no file
    bool reportsPath = true;             // stop names the file
    QStringList calls;                   // "start <path>", "stop", "cancel"

    QString unavailableReason() override { return reason; }
    bool start(const QString& path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void cancel() override { calls.append(QStringLiteral("cancel")); }

private:
    QString m_path;
};

class VoiceRecorder {
public:
    static constexpr int kLimitSeconds = 60;
    static constexpr qint64 kMinBytes = 64;

    // False when the microphone cannot be used; onLimit runs when 60 s pass
    // without a stop. A second start replaces the first's file and timer.
    static bool start(std::function<void()> onLimit);
    // The clip, or nullopt when nothing usable was recorded.
    static QCoro::Task<std::optional<VoiceResult>> stop();
    // Ends a recording and throws it away.
    static void cancel();
    static bool recording();

    // Elapsed milliseconds as whole seconds, 1 … 60.
    static int clipSeconds(qint64 elapsedMs);
    // The temporary file of a recording started at `nowMs`.
    static QString clipPath(qint64 nowMs);

    static VoiceCapture& capture();
    // Tests: their own microphone and limit timer (nullptr: the defaults).
    static void setCapture(std::unique_ptr<VoiceCapture> capture);
    static void setLimitTimer(std::function<std::unique_ptr<CommunityPollTimer>()> make);
};
