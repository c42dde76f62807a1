#pragma once
// Dictation for the chat's microphone button. SpeechInput wraps the one
// speech recogniser of the process with what a flaky platform engine needs:
// readiness remembered once reached, one initialisation shared by every
// caller, a 2-second pause after a failed one, a bounded wait for each call
// and a watchdog for a microphone that delivers nothing.
//
// The recogniser is an interface of ours. The desktop has no speech engine,
// so the default one honestly reports that it cannot start; tests install a
// scripted one. Every wait runs on the motion layer's clock, so the stepping
// animation driver moves it exactly.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SpeechRecognizer {
public:
    struct ListenOptions {
        bool partialResults = true;
        QString listenMode = QStringLiteral("confirmation");
        bool onDeviceOnly = false;
        int sampleRate = 0;  // the engine's default
        bool autoPunctuation = false;
        bool haptics = false;
        bool cancelOnError = false;
        int pauseForMs = 10000;    // stop after this long without speech
        int listenForMs = 120000;  // and after this long in all
    };
    using ResultSink = std::function<void(const QString& words, bool final)>;

    virtual ~SpeechRecognizer() = default;
    // Whether the engine can be used; errors and status texts arrive through
    // the two callbacks for as long as the engine lives.
    virtual QCoro::Task<bool> initialize(std::function<void(const QString& error)> onError,
                                         std::function<void(const QString& status)> onStatus) = 0;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<> listen(ResultSink onResult, std::function<void(double level)> onSoundLevel,
                                 ListenOptions options) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> cancel() = 0;
    virtual bool isListening() const = 0;
};

// This machine's recogniser: there is none, and it says so.
class UnavailableSpeechRecognizer : public SpeechRecognizer {
public:
    static const QString kNoEngine;  // "当前设备不支持语音识别"
    QCoro::Task<bool> initialize(std::function<void(const QString&)> onError,
                                 std::function<void(const QString&)> onStatus) override;
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> listen(ResultSink onResult, std::function<void(double)> onSoundLevel, ListenOptions options) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;
    bool isListening() const override { return false; }
};

class SpeechInput {
public:
    static constexpr int kReadyWaitMs = 5000;
    static constexpr int kRetryPauseMs = 2000;
    static constexpr int kWatchdogMs = 4000;
    static constexpr int kListenCallMs = 6000;

    static const QString kNotSupported;   // "麦克风初始化超时或当前设备不支持语音识别"
    static const QString kNoPermission;   // "麦克风权限未开启"
    static const QString kNoSound;        // the watchdog while the engine says it listens
    static const QString kNoResponse;     // "识别服务没有响应（状态：" … "）"

    // True once the recogniser is ready. Callers that ask while an
    // initialisation runs share it; a failed one blocks new non-forced
    // attempts for two seconds.
    static QCoro::Task<bool> ensureReady(bool force = false);
    // Starts a dictation; false (after onError) when the recogniser cannot be
    // made ready or refuses to listen.
    static QCoro::Task<bool> start(std::function<void()> onDone, std::function<void(const QString&)> onError,
                                   SpeechRecognizer::ResultSink onResult);
    static QCoro::Task<> stop();
    static QCoro::Task<> cancel();

    static bool isReady();
    static std::optional<QString> lastError();
    static std::optional<QString> lastStatus();
    static bool watchdogActive();

    // The recogniser in use (the unavailable one unless one was installed).
    static SpeechRecognizer& recognizer();
    // Installs a recogniser and forgets all state (tests; nullptr restores
    // the unavailable one).
    static void setRecognizer(std::unique_ptr<SpeechRecognizer> recognizer);

    // The task's result, or nothing once ms have passed on the motion clock.
    // The task itself runs on to its end.
    static QCoro::Task<std::optional<bool>> within(QCoro::Task<bool> task, int ms);
    static QCoro::Task<bool> withinVoid(QCoro::Task<> task, int ms);

private:
    static QCoro::Task<bool> initialize();
};
