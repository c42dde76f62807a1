#pragma once
// The rules of the first route: start-up with its limits, which view shows
// (splash, sign-in, entering, shell, start-up failure) and the reactions to
// sign-ins and sign-outs for the rest of the process. No widgets: SplashGate
// paints the view this names.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

enum class GateView { Splash, Login, Entering, Shell, BootError };
QString gateViewKey(GateView v);

struct BootGateHooks {
    // AppState::init unless replaced.
    std::function<QCoro::Task<>()> init;
    // The ambient home background's one preparation; never fails.
    std::function<QCoro::Task<>()> prepareBackground;
    // Waits ms, then calls done (the minimum splash time).
    std::function<void(int ms, std::function<void()> done)> delay;
    // Whether the view that owns the gate starts it at once.
    bool autoStart = true;
    // How long a stored sign-in without a readable user may take to answer.
    int sessionWaitMs = 500;
};

class BootGate : public QObject {
    Q_OBJECT
public:
    static constexpr int kInitLimitMs = 10000;
    static constexpr int kSessionWaitMs = 500;
    static constexpr int kMinSplashMs = 450;
    static constexpr int kPrepareLimitMs = 2000;

    explicit BootGate(BootGateHooks hooks = {}, QObject* parent = nullptr);
    bool autoStart() const { return m_hooks.autoStart; }

    GateView view() const;
    bool booted() const { return m_booted; }
    bool bootOk() const { return m_bootOk; }
    bool entered() const { return m_entered; }
    std::optional<QString> bootError() const { return m_bootError; }

    // Starts (or, from the retry button, repeats) the start-up.
    void boot();
    // The sign-in page's callback after a sign-in.
    void handleAuthenticated(bool needsProfile);

signals:
    // The view to show now (may repeat the current one).
    void viewChanged(GateView view);
    // The profile dialog is due (after the next frame, when still shown).
    void profilePromptDue();
    // A sign-out: close every page and dialog above the first route.
    void popToFirstRoute();
    // The background preparation ran with a view context (warm its image).
    void backgroundPrepared();

private:
    void setState(std::function<void()> change);
    void afterInit(int run, bool ok, std::optional<QString> error);
    void finishBoot(int run);
    void enterMainFlow();
    void maybePromptProfile();
    void onAuthChanged();

    BootGateHooks m_hooks;
    bool m_booted = false;
    bool m_bootOk = false;
    bool m_entered = false;
    bool m_promptProfile = false;
    bool m_wasSignedIn = false;
    bool m_entering = false;  // the enter step has started for this sign-in
    std::optional<QString> m_bootError;
    qint64 m_bootStart = 0;
    int m_run = 0;
    int m_enterRun = 0;
    std::function<void()> m_sessionWait;
};
