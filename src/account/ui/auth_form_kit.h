#pragma once
// The one sign-in form: phone or e-mail and password, registration, or QR
// sign-in. Hosts (the login page and the sign-in dialog) hand in what to do
// after a success, after a confirmed QR sign-in and when a legal document is
// asked for. The rules are AuthFormController's.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "account/auth_form_controller.h"
#include "account/qr_login_controller.h"
#include "account/ui/qr_login_view.h"

enum class AuthLegalDoc { terms, privacy };

class AccentButton;
class TovraField;
class TovraLabel;
class TovraSegmentedControl;
class QVBoxLayout;
class QrLoginView;

struct AuthFormArgs {
    QString initialMode = QStringLiteral("login");
    // Sign-in and registration; the app state's unless replaced.
    std::function<QCoro::Task<>(QString account, QString password)> onLogin;
    std::function<QCoro::Task<>(AppRegisterForm form)> onRegister;
    std::function<QCoro::Task<>(bool registered)> onSuccess;
    std::function<void()> onQrConfirmed;
    std::function<void(AuthLegalDoc)> onOpenLegal;
    bool busy = false;
    // Built afresh for every mode: a view at the top (a 14 px gap follows).
    std::function<QWidget*()> header;
    QString qrHint;
    // Appended below the password modes.
    std::function<QWidget*()> footer;
    // The QR view's operations (tests); the back end's unless given.
    QrLoginController::Ops qrOps;
};

class AuthFormKit : public QWidget {
    Q_OBJECT
public:
    // Horizontal room the form keeps inside its own edges; hosts pad this much less.
    static constexpr int kSideRoom = 6;
    explicit AuthFormKit(AuthFormArgs args, QWidget* parent = nullptr);
    ~AuthFormKit() override;
    AuthFormController* controller() const { return m_ctl; }
    void setBusy(bool on);
    // Rebuilds the footer (the host's state changed).
    void refreshFooter();
    QrLoginView* qrView() const { return m_qr; }
    bool switching() const { return m_switching; }

protected:
    bool event(QEvent* e) override;

private:
    void rebuild(bool animate);
    QWidget* buildPasswordMode();
    QWidget* buildQrMode();
    QWidget* legalLine(const QString& lead);
    QWidget* modeSwitch();
    void sync();
    void pickMethod();

    AuthFormArgs m_args;
    AuthFormController* m_ctl;
    QVBoxLayout* m_host = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_footerSlot;
    // Widgets of the current content (null when not shown).
    QPointer<TovraField> m_account, m_password, m_confirm;
    QPointer<QWidget> m_errorRow;
    QPointer<TovraLabel> m_errorText;
    QPointer<AccentButton> m_submit;
    QPointer<QWidget> m_agree;
    QPointer<QWidget> m_method;
    QPointer<TovraSegmentedControl> m_modes;
    QPointer<QrLoginView> m_qr;
    QString m_builtKey;
    QString m_builtMethod;
    bool m_switching = false;
};
