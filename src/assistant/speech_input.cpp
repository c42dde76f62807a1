/*
 * Runs dictation on one recogniser whose state sits in a single static SpeechState. start() first
 * gets the recogniser ready through ensureReady(), then arms the watchdog and calls listen; stop()
 * and cancel() disarm the watchdog before they reach the engine. Engine calls that may hang run as
 * detached coroutines that leave their outcome in shared objects and open a gate, so a caller can
 * give up waiting while the call goes on. Replacing the recogniser raises a generation number,
 * which makes answers meant for the old one fall away.
 */
#include "assistant/speech_input.h"

#include <exception>
#include <stdexcept>

#include "toolkit/clock.h"
#include "toolkit/motion_timer.h"
#include "utilities/async_gate.h"

using namespace Qt::StringLiterals;

const QString UnavailableSpeechRecognizer::kNoEngine = u"当前设备不支持语音识别"_s;
const QString SpeechInput::kNotSupported = u"麦克风初始化超时或当前设备不支持语音识别"_s;
const QString SpeechInput::kNoPermission = u"麦克风权限未开启"_s;
const QString SpeechInput::kNoSound = u"识别服务已启动，但没收到麦克风声音（权限或占用问题）"_s;
const QString SpeechInput::kNoResponse = u"识别服务没有响应（状态："_s;

namespace {

// One initialisation attempt, held jointly by its runner and its waiters. The result has to be
// written before the gate opens, because waiters read it as soon as they resume.
struct SpeechInit {
    AsyncGate gate;
    bool result = false;
};

struct SpeechState {
    std::unique_ptr<SpeechRecognizer> recognizer;
    bool ready = false;
    std::shared_ptr<SpeechInit> initialising;
    // When the last initialisation failed; ensureReady() measures the retry pause from here.
    // Success and a new recogniser clear it.
    std::optional<QDateTime> failedAt;
    std::optional<QString> lastError;
    std::optional<QString> lastStatus;
    std::unique_ptr<MotionTimer> watchdog;
    int generation = 0;  // a new recogniser: late answers of the old one change nothing
};

SpeechState& speechState() {
    static SpeechState s;
    return s;
}

// Uses the exception's own message, and the general "not supported" text for anything not derived
// from std::exception.
QString speechErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return SpeechInput::kNotSupported;
}

MotionTimer& speechWatchdog() {
    SpeechState& st = speechState();
    if (!st.watchdog) st.watchdog = std::make_unique<MotionTimer>();
    return *st.watchdog;
}

void stopSpeechWatchdog() {
    if (speechState().watchdog) speechState().watchdog->stop();
}

// Runs a task to its end, whoever still waits for it.
QCoro::Task<> speechRunBool(QCoro::Task<bool> task, std::shared_ptr<AsyncGate> gate,
                            std::shared_ptr<std::optional<bool>> value, std::shared_ptr<std::exception_ptr> error) {
    // The exception is caught and stored, so the gate opens on failure too; otherwise the waiter
    // would sit out its whole time limit and never learn the reason.
    try {
        const bool v = co_await std::move(task);
        *value = v;
    } catch (...) {
        *error = std::current_exception();
    }
    gate->open();
}

QCoro::Task<> speechRunVoid(QCoro::Task<> task, std::shared_ptr<AsyncGate> gate, std::shared_ptr<bool> finished,
                            std::shared_ptr<std::exception_ptr> error) {
    try {
        co_await std::move(task);
        *finished = true;
    } catch (...) {
        *error = std::current_exception();
    }
    gate->open();
}

QCoro::Task<> speechRunInit(std::shared_ptr<SpeechInit> init, QCoro::Task<bool> task) {
    bool ok = false;
    try {
        ok = co_await std::move(task);
    } catch (...) {
        ok = false;
    }
    init->result = ok;
    // Clears the slot only if it still holds this attempt, since setRecognizer() may have emptied
    // it and a newer attempt moved in. This comes before the gate opens, so a resumed caller that
    // asks again does not join an attempt that is already over.
    if (speechState().initialising == init) speechState().initialising.reset();
    init->gate.open();
}

}  // namespace

// ---------------------------------------------------------------- the unavailable recogniser

QCoro::Task<bool> UnavailableSpeechRecognizer::initialize(std::function<void(const QString&)> onError,
                                                          std::function<void(const QString&)>) {
    if (onError) onError(kNoEngine);
    co_return false;
}

QCoro::Task<bool> UnavailableSpeechRecognizer::hasPermission() { co_return false; }

QCoro::Task<> UnavailableSpeechRecognizer::listen(ResultSink, std::function<void(double)>, ListenOptions) {
    throw std::runtime_error(kNoEngine.toStdString());
    co_return;
}

QCoro::Task<> UnavailableSpeechRecognizer::stop() { co_return; }
QCoro::Task<> UnavailableSpeechRecognizer::cancel() { co_return; }

// ---------------------------------------------------------------- SpeechInput

SpeechRecognizer& SpeechInput::recognizer() {
    SpeechState& st = speechState();
    if (!st.recognizer) st.recognizer = std::make_unique<UnavailableSpeechRecognizer>();
    return *st.recognizer;
}

// The watchdog goes first, so silence from the old session is not reported against the new
// recogniser. Raising the generation then mutes callbacks and initialisation results still on
// their way.
void SpeechInput::setRecognizer(std::unique_ptr<SpeechRecognizer> recognizer) {
    SpeechState& st = speechState();
    stopSpeechWatchdog();
    st.recognizer = std::move(recognizer);
    ++st.generation;
    st.ready = false;
    st.initialising.reset();
    st.failedAt.reset();
    st.lastError.reset();
    st.lastStatus.reset();
}

bool SpeechInput::isReady() { return speechState().ready; }
std::optional<QString> SpeechInput::lastError() { return speechState().lastError; }
std::optional<QString> SpeechInput::lastStatus() { return speechState().lastStatus; }
bool SpeechInput::watchdogActive() { return speechState().watchdog && speechState().watchdog->isActive(); }

// The outcome lives in shared pointers because the runner may outlast this coroutine after a
// time-out. An exception raised in time is passed on to the caller; one raised later is stored and
// read by nobody.
QCoro::Task<std::optional<bool>> SpeechInput::within(QCoro::Task<bool> task, int ms) {
    auto gate = std::make_shared<AsyncGate>();
    auto value = std::make_shared<std::optional<bool>>();
    auto error = std::make_shared<std::exception_ptr>();
    speechRunBool(std::move(task), gate, value, error);  // not awaited: it runs on past a time-out
    // QCoro tasks start at once, so a task that never had to wait has opened the gate by now and
    // needs no timer.
    if (!gate->isOpen()) {
        MotionTimer timer;
        timer.start(ms, [gate] { gate->open(); });
        co_await AsyncGate::wait(gate);
    }
    if (*error) std::rethrow_exception(*error);
    // Still empty if the timer opened the gate, which lets callers tell a time-out from a false
    // result.
    co_return *value;
}

QCoro::Task<bool> SpeechInput::withinVoid(QCoro::Task<> task, int ms) {
    auto gate = std::make_shared<AsyncGate>();
    auto finished = std::make_shared<bool>(false);
    auto error = std::make_shared<std::exception_ptr>();
    speechRunVoid(std::move(task), gate, finished, error);  // not awaited: it runs on past a time-out
    if (!gate->isOpen()) {
        MotionTimer timer;
        timer.start(ms, [gate] { gate->open(); });
        co_await AsyncGate::wait(gate);
    }
    if (*error) std::rethrow_exception(*error);
    co_return *finished;
}

QCoro::Task<bool> SpeechInput::ensureReady(bool force) {
    SpeechState& st = speechState();
    if (st.ready) co_return true;
    std::shared_ptr<SpeechInit> init = st.initialising;
    if (!init) {
        // The pause applies only when no attempt is running, as joining one costs nothing. After a
        // failure at 0 ms, an unforced call at 1500 ms gets false at once, while one at 2000 ms
        // tries again.
        if (!force && st.failedAt && st.failedAt->msecsTo(Clock::now()) < kRetryPauseMs) co_return false;
        init = std::make_shared<SpeechInit>();
        // Must be stored before the runner starts: an attempt that ends without suspending clears
        // this slot itself, and storing it afterwards would leave a finished attempt in place.
        st.initialising = init;
        speechRunInit(init, initialize());  // shared by every caller until it ends
    }
    // The aliasing pointer refers to the gate but shares ownership of the whole SpeechInit, which
    // keeps it alive during the wait.
    co_await AsyncGate::wait(std::shared_ptr<AsyncGate>(init, &init->gate));
    co_return init->result;
}

QCoro::Task<bool> SpeechInput::initialize() {
    SpeechState& st = speechState();
    SpeechRecognizer& r = recognizer();
    const int generation = st.generation;
    bool ok = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> pending = r.initialize(
            [generation](const QString& e) {
                if (speechState().generation == generation) speechState().lastError = e;
            },
            [generation](const QString& s) {
                if (speechState().generation == generation) speechState().lastStatus = s;
            });
        ok = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before anything else is touched: if the recogniser was replaced during the wait, r
    // refers to a destroyed object and the state belongs to its successor.
    if (st.generation != generation) co_return false;
    if (failure) {
        st.ready = false;
        st.failedAt = Clock::now();
        st.lastError = speechErrorText(failure);
        co_return false;
    }
    st.ready = ok;
    if (!ok) {
        st.failedAt = Clock::now();
        // A text already reported through the error callback wins. The unavailable recogniser, for
        // example, reports kNoEngine and then returns false, so kNoEngine stays.
        if (!st.lastError || st.lastError->isEmpty()) st.lastError = kNoPermission;
        co_return false;
    }
    st.failedAt.reset();
    try {
        // The answer is not used and a failure is swallowed, so readiness rests on initialize()
        // alone.
        QCoro::Task<bool> asking = r.hasPermission();
        co_await std::move(asking);
    } catch (...) {
    }
    co_return true;
}

QCoro::Task<bool> SpeechInput::start(std::function<void()> onDone, std::function<void(const QString&)> onError,
                                     SpeechRecognizer::ResultSink onResult) {
    SpeechState& st = speechState();
    QCoro::Task<std::optional<bool>> first = within(ensureReady(false), kReadyWaitMs);
    bool ready = (co_await std::move(first)).value_or(false);
    if (!ready) {
        // The forced second try gets past the retry pause after a quick failure. If the first
        // attempt is still running, this joins it and simply waits longer, so onError may come
        // only after about 10 seconds.
        QCoro::Task<std::optional<bool>> forced = within(ensureReady(true), kReadyWaitMs);
        ready = (co_await std::move(forced)).value_or(false);
    }
    if (!ready) {
        if (onError) onError(st.lastError && !st.lastError->isEmpty() ? *st.lastError : kNotSupported);
        co_return false;
    }
    SpeechRecognizer& r = recognizer();
    if (r.isListening()) {
        try {
            QCoro::Task<> cancelling = r.cancel();
            co_await std::move(cancelling);
        } catch (...) {
        }
    }
    st.lastError.reset();
    auto heard = std::make_shared<bool>(false);
    // Armed before listen is called, and shorter than the limit on that call (4000 against 6000
    // ms), so a listen that hangs is reported while it is still pending. Any result or sound level
    // sets the shared flag and keeps it quiet.
    speechWatchdog().start(kWatchdogMs, [heard, onError] {
        if (*heard) return;
        const std::optional<QString> status = speechState().lastStatus;
        // An engine that says it is listening points to the microphone; any other status is
        // quoted. A status of "done" gives "识别服务没有响应（状态：done）", and no status gives "无" in its
        // place.
        const QString text = status == u"listening"_s || status == u"speech"_s
                                 ? kNoSound
                                 : kNoResponse + (status && !status->isEmpty() ? *status : u"无"_s) + u"）"_s;
        speechState().lastError = text;
        if (onError) onError(text);
    });
    const SpeechRecognizer::ResultSink results = [heard, onResult, onDone](const QString& words, bool final) {
        *heard = true;
        if (onResult) onResult(words, final);
        if (final && onDone) onDone();
    };
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> listening =
            withinVoid(r.listen(results, [heard](double) { *heard = true; }, SpeechRecognizer::ListenOptions{}),
                       kListenCallMs);
        // The result is ignored on purpose of control flow: a listen call that merely takes too
        // long still counts as started, and only an exception makes start() fail.
        co_await std::move(listening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Without this the watchdog could call onError a second time for the same failed start.
        stopSpeechWatchdog();
        const QString text = speechErrorText(failure);
        st.lastError = text;
        if (onError) onError(text);
        co_return false;
    }
    co_return true;
}

// Errors from the engine are swallowed, so awaiting this does not throw for a failed stop. The
// watchdog is off first, as silence after the end of a dictation is no error.
QCoro::Task<> SpeechInput::stop() {
    stopSpeechWatchdog();
    try {
        QCoro::Task<> stopping = recognizer().stop();
        co_await std::move(stopping);
    } catch (...) {
    }
}

QCoro::Task<> SpeechInput::cancel() {
    stopSpeechWatchdog();
    try {
        QCoro::Task<> cancelling = recognizer().cancel();
        co_await std::move(cancelling);
    } catch (...) {
    }
}
