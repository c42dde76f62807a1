#pragma once
// The two hosts of the sign-in form: TovraLoginPage, the full page the boot
// gate shows while nobody is signed in, and showAuthModal, the same form as
// a dialog over any screen (then the profile dialog when the new account's
// profile is not complete).

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "account/ui/auth_form_kit.h"

class TovraLoginPage : public QWidget {
    Q_OBJECT
public:
    TovraLoginPage(const QString& initialMode, std::function<void(bool needsProfile)> onAuthenticated,
                   QWidget* parent = nullptr);
    AuthFormKit* form() const { return m_form; }
    bool entering() const { return m_entering; }
    // Limit of the background preparation before the hand-over.
    static constexpr int kPrepareLimitMs = 5000;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QCoro::Task<> enter();
    QCoro::Task<> onQrConfirmed();

    std::function<void(bool)> m_onAuthenticated;
    AuthFormKit* m_form = nullptr;
    class QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    bool m_entering = false;
    bool m_warmed = false;
};

// Opens the legal page of a form's link.
void openAuthLegal(QWidget* context, AuthLegalDoc doc);

// Completes when the dialog, and the profile dialog after it, are closed.
QCoro::Task<> showAuthModal(QWidget* context, std::function<void()> onDone = {});

// Runs work and completes when it ends or the limit passes; never fails.
QCoro::Task<> awaitWithin(std::function<QCoro::Task<>()> work, int limitMs);
