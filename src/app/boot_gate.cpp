#include "app/boot_gate.h"

#include <QPointer>
#include <QTimer>
#include <memory>

#include "toolkit/failure_text.h"
#include "home_background/ambient_background_state.h"
#include "shell/root_shell.h"
#include "services/api.h"
#include "state/app_state.h"
#include "toolkit/clock.h"

QString gateViewKey(GateView v) {
    switch (v) {
    case GateView::Splash: return QStringLiteral("splash");
    case GateView::Login: return QStringLiteral("login");
    case GateView::Entering: return QStringLiteral("entering");
    case GateView::Shell: return QStringLiteral("shell");
    case GateView::BootError: return QStringLiteral("boot-error");
    }
    return {};
}

namespace {

using Done = std::function<void(bool ok, std::optional<QString> error)>;

QCoro::Task<> runAndReport(std::function<QCoro::Task<>()> work, std::shared_ptr<Done> finish) {
    try {
        QCoro::Task<> task = work();
        co_await std::move(task);
        (*finish)(true, std::nullopt);
    } catch (...) {
        (*finish)(false, failureText(std::current_exception()));
    }
}

// Runs work and reports once: when it ends or when the limit passes first.
void runLimited(QObject* context, std::function<QCoro::Task<>()> work, int limitMs, const QString& timeoutText,
                Done done) {
    auto fired = std::make_shared<bool>(false);
    QPointer<QObject> ctx(context);
    auto finish = std::make_shared<Done>([fired, ctx, done](bool ok, std::optional<QString> error) {
        if (*fired || !ctx) return;
        *fired = true;
        done(ok, std::move(error));
    });
    QTimer::singleShot(limitMs, context, [finish, timeoutText] { (*finish)(false, timeoutText); });
    if (!work) {
        (*finish)(true, std::nullopt);
        return;
    }
    runAndReport(std::move(work), finish);
}

bool signedIn() { return AppState::instance().signedIn(); }

}  // namespace

BootGate::BootGate(BootGateHooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {
    if (!m_hooks.init) m_hooks.init = [] { return AppState::instance().init(); };
    if (!m_hooks.prepareBackground) m_hooks.prepareBackground = [] { return AmbientBackgroundState::prepare(); };
    if (!m_hooks.delay)
        m_hooks.delay = [this](int ms, std::function<void()> done) { QTimer::singleShot(ms, this, std::move(done)); };
    m_wasSignedIn = signedIn();
    connect(&AppState::instance(), &AppState::changed, this, &BootGate::onAuthChanged);
}

GateView BootGate::view() const {
    if (!m_booted) return GateView::Splash;
    if (!m_bootOk) return GateView::BootError;
    if (m_entered) return GateView::Shell;
    return signedIn() ? GateView::Entering : GateView::Login;
}

// Like a rebuild: the view is read again only when the gate's own state
// changes, so a sign-in on the sign-in page keeps that page until the shell
// is ready.
void BootGate::setState(std::function<void()> change) {
    change();
    emit viewChanged(view());
}

void BootGate::boot() {
    const int run = ++m_run;
    m_bootStart = Clock::nowMs();
    setState([this] {
        m_booted = false;
        m_bootError.reset();
    });
    runLimited(this, m_hooks.init, kInitLimitMs, QStringLiteral("启动超时（10 秒内未完成）"),
               [this, run](bool ok, std::optional<QString> error) { afterInit(run, ok, std::move(error)); });
}

void BootGate::afterInit(int run, bool ok, std::optional<QString> error) {
    if (run != m_run) return;
    m_bootOk = ok;
    m_bootError = ok ? std::nullopt : error;
    // The home background is prepared ahead, never awaited.
    runLimited(this, m_hooks.prepareBackground, 60000, QString(), [this](bool, std::optional<QString>) {
        emit backgroundPrepared();
    });

    auto pending = std::make_shared<int>(2);
    QPointer<BootGate> self(this);
    auto step = [self, pending, run] {
        if (--*pending == 0 && self) self->finishBoot(run);
    };
    // A stored token without a readable stored user: give the background
    // confirmation a moment to deliver the user.
    if (ok && !Api::token().isEmpty() && !signedIn()) {
        auto once = std::make_shared<bool>(false);
        auto complete = [once, step] {
            if (*once) return;
            *once = true;
            step();
        };
        m_sessionWait = complete;
        QTimer::singleShot(m_hooks.sessionWaitMs, this, complete);
    } else {
        step();
    }
    const qint64 elapsed = Clock::nowMs() - m_bootStart;
    if (elapsed < kMinSplashMs) m_hooks.delay(int(kMinSplashMs - elapsed), step);
    else step();
}

void BootGate::finishBoot(int run) {
    if (run != m_run) return;
    m_sessionWait = nullptr;
    setState([this] {
        m_wasSignedIn = signedIn();
        m_booted = true;
    });
    if (signedIn() && m_bootOk) enterMainFlow();
}

void BootGate::enterMainFlow() {
    if (m_entering) return;
    m_entering = true;
    const int run = ++m_enterRun;
    runLimited(this, m_hooks.prepareBackground, kPrepareLimitMs, QString(), [this, run](bool, std::optional<QString>) {
        if (run != m_enterRun || !signedIn()) return;
        setState([this] { m_entered = true; });
        maybePromptProfile();
    });
}

void BootGate::handleAuthenticated(bool needsProfile) {
    m_promptProfile = needsProfile;
    if (m_entered) maybePromptProfile();
    else enterMainFlow();
}

void BootGate::maybePromptProfile() {
    if (!m_promptProfile) return;
    m_promptProfile = false;
    const auto& user = AppState::instance().user();
    if (user && !user->profileDone) emit profilePromptDue();
}

void BootGate::onAuthChanged() {
    // The wait is for the stored sign-in's answer: a user, or the token gone.
    if (m_sessionWait && (signedIn() || Api::token().isEmpty())) {
        auto complete = std::move(m_sessionWait);
        m_sessionWait = nullptr;
        complete();
    }
    const bool now = signedIn();
    if (m_booted) {
        if (now && !m_wasSignedIn) {
            RootShell::pendingAccountSync() = true;
            m_wasSignedIn = now;
            enterMainFlow();
        } else if (!now && m_wasSignedIn) {
            m_entering = false;
            ++m_enterRun;
            m_promptProfile = false;
            m_wasSignedIn = now;
            emit popToFirstRoute();
            setState([this] { m_entered = false; });
        }
    }
    m_wasSignedIn = now;
}
