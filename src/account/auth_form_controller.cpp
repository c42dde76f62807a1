/*
 * Holds the sign-in form's input and turns user actions into state that a view repaints on
 * changed(), with contentChanged() added when contentKey() may have switched. submit() checks the
 * input with validateAuth, then awaits the matching operation from Ops and last onSuccess. While
 * busy() is true, another submit and changes of mode or method are ignored.
 */
#include "account/auth_form_controller.h"

#include <QPointer>

#include "toolkit/failure_text.h"

AuthFormController::AuthFormController(QString initialMode, Ops ops, QObject* parent)
    : QObject(parent), m_ops(std::move(ops)) {
    // Any text but "register" becomes "login", so the mode holds one of the two values that the
    // later comparisons expect.
    m_in.mode = initialMode == QLatin1String("register") ? QStringLiteral("register") : QStringLiteral("login");
}

AuthFormController::Ops AuthFormController::appOps(std::function<QCoro::Task<>(bool)> onSuccess) {
    Ops o;
    o.login = [](QString account, QString password) { return AppState::instance().login(account, password); };
    o.registerAccount = [](AppRegisterForm form) { return AppState::instance().registerAccount(form); };
    o.onSuccess = std::move(onSuccess);
    return o;
}

void AuthFormController::selectMode(const QString& mode) {
    if (busy() || mode == m_in.mode) return;
    // In QR mode the key stays "qr" whatever the mode, so a switch there emits changed() alone.
    const QString before = contentKey();
    m_in.mode = mode == QLatin1String("register") ? QStringLiteral("register") : QStringLiteral("login");
    m_error.reset();
    // Agreement given before does not carry over into a new visit to register mode.
    if (isRegister()) m_in.agreed = false;
    emit changed();
    if (contentKey() != before) emit contentChanged();
}

void AuthFormController::selectMethod(const QString& method) {
    if (busy() || method == m_in.method) return;
    m_in.method = method == QLatin1String("email") ? QStringLiteral("email") : QStringLiteral("phone");
    m_error.reset();
    emit changed();
}

void AuthFormController::setAccount(const QString& text) {
    m_in.account = text;
    // Typing emits changed() only when it removes an error line, so ordinary keystrokes cause no
    // repaint.
    if (m_error) {
        m_error.reset();
        emit changed();
    }
}

void AuthFormController::toggleAgreed() {
    m_in.agreed = !m_in.agreed;
    if (m_in.agreed) m_error.reset();
    emit changed();
}

void AuthFormController::setQrMode(bool on) {
    if (m_qr == on) return;
    m_qr = on;
    emit changed();
    emit contentChanged();
}

void AuthFormController::setOutsideBusy(bool on) {
    if (m_outsideBusy == on) return;
    m_outsideBusy = on;
    emit changed();
}

void AuthFormController::clearSecrets() {
    m_in.password.clear();
    m_in.confirm.clear();
}

QCoro::Task<> AuthFormController::submit() {
    if (busy()) co_return;
    if (const auto problem = validateAuth(m_in)) {
        m_error = problem;
        emit changed();
        co_return;
    }
    m_busy = true;
    m_error.reset();
    emit changed();
    // The form can be destroyed during an await; the pointer then reads null, and members must not
    // be touched.
    QPointer<AuthFormController> self(this);
    const bool reg = isRegister();
    const QString account = authAccount(m_in);
    const QString password = m_in.password;
    try {
        if (reg) {
            AppRegisterForm form;
            if (m_in.method == QLatin1String("email")) form.email = account;
            else form.phone = account;
            form.name = authTemporaryName();
            form.password = password;
            QCoro::Task<> run = m_ops.registerAccount(form);
            co_await std::move(run);
        } else {
            QCoro::Task<> run = m_ops.login(account, password);
            co_await std::move(run);
        }
        if (!self) co_return;
        emit toast(reg ? QStringLiteral("注册成功，欢迎加入") : QStringLiteral("登录成功，欢迎回来"));
        // The busy flag is still set here, and an exception from onSuccess becomes the error line
        // just like a failed sign-in.
        if (m_ops.onSuccess) {
            QCoro::Task<> after = m_ops.onSuccess(reg);
            co_await std::move(after);
        }
    } catch (const std::exception& e) {
        if (self) m_error = failureText(e);
    } catch (...) {
        // An exception outside std::exception has no text to show: the form is released and the
        // awaiting caller gets it.
        if (self) {
            m_busy = false;
            emit changed();
        }
        throw;
    }
    if (!self) co_return;
    m_busy = false;
    emit changed();
}
