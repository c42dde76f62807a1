#pragma once
// The rules of the sign-in form: mode, registration method, agreement, QR
// mode, the one error line, and the submit with its busy state. The host
// hands in the sign-in and registration operations and what to do after a
// success. No widgets: AuthFormKit paints this and forwards input.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "account/auth_rules.h"
#include "state/app_state.h"

class AuthFormController : public QObject {
    Q_OBJECT
public:
    struct Ops {
        std::function<QCoro::Task<>(QString account, QString password)> login;
        std::function<QCoro::Task<>(AppRegisterForm form)> registerAccount;
        std::function<QCoro::Task<>(bool registered)> onSuccess;
    };
    explicit AuthFormController(QString initialMode, Ops ops, QObject* parent = nullptr);
    // The app state's sign-in and registration.
    static Ops appOps(std::function<QCoro::Task<>(bool registered)> onSuccess);

    QString mode() const { return m_in.mode; }
    QString method() const { return m_in.method; }
    bool isRegister() const { return m_in.mode == QLatin1String("register"); }
    bool isEmail() const { return authIsEmail(m_in); }
    bool agreed() const { return m_in.agreed; }
    bool qrMode() const { return m_qr; }
    // The form's own busy flag or the host's.
    bool busy() const { return m_busy || m_outsideBusy; }
    std::optional<QString> error() const { return m_error; }
    const AuthInput& input() const { return m_in; }
    // "qr" in QR mode, else the mode: every change of it switches the content.
    QString contentKey() const { return m_qr ? QStringLiteral("qr") : m_in.mode; }

    // A mode chip: ignored while busy or when already selected.
    void selectMode(const QString& mode);
    // A method of the selector: ignored while busy; another one clears the error.
    void selectMethod(const QString& method);
    void setAccount(const QString& text);
    void setPassword(const QString& text) { m_in.password = text; }
    void setConfirm(const QString& text) { m_in.confirm = text; }
    void toggleAgreed();
    void setQrMode(bool on);
    void setOutsideBusy(bool on);
    // Forgets the typed passwords (the form is closing).
    void clearSecrets();

    QCoro::Task<> submit();

signals:
    void changed();
    void contentChanged();
    void toast(const QString& text);

private:
    AuthInput m_in;
    Ops m_ops;
    bool m_busy = false;
    bool m_outsideBusy = false;
    bool m_qr = false;
    std::optional<QString> m_error;
};
