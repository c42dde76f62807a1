#pragma once
// The QR sign-in view: the code of the current session in a white square,
// the status line, the scan hint with the countdown while waiting, and the
// refresh button after a failure or expiry. The rules are QrLoginController's.

#include <QWidget>
#include <functional>

#include "account/qr_login_controller.h"

class TovraLabel;
class TovraButton;
class TovraSpinner;
class AppIcon;

class QrLoginView : public QWidget {
    Q_OBJECT
public:
    // The view starts a session at once and stops its timers when it goes.
    explicit QrLoginView(std::function<void()> onConfirmed, QrLoginController::Ops ops = {}, bool driveTimers = true,
                         QWidget* parent = nullptr);
    ~QrLoginView() override;
    QrLoginController* controller() const { return m_ctl; }
    // The drawn code, or a null image when there is none.
    QImage codeImage() const { return m_code; }

protected:
    bool event(QEvent* e) override;

private:
    void refresh();

    QrLoginController* m_ctl;
    class QrBox* m_box;
    TovraLabel* m_status;
    QWidget* m_hint;
    TovraLabel* m_countdown;
    TovraButton* m_refresh;
    QImage m_code;
    QString m_codeFor;
};
