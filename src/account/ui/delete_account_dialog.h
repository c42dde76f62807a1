#pragma once
// Account deletion: tick the confirmation, type the password, then the back
// end deletes the account and this device signs out. The dialog closes only
// through its buttons, never by a tap outside.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AccentButton;
class TovraField;
class TovraTickBox;
class TovraTextView;

class DeleteAccountDialog : public QWidget {
    Q_OBJECT
public:
    explicit DeleteAccountDialog(QWidget* parent = nullptr);
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }
    TovraTickBox* tick() const { return m_tick; }
    TovraField* password() const { return m_password; }
    AccentButton* submitButton() const { return m_submit; }
    AccentButton* cancelButton() const { return m_cancel; }
    QCoro::Task<> submit();

private:
    void setError(const QString& e);
    void setBusy(bool on);
    void toggleTick();
    TovraTickBox* m_tick = nullptr;
    class TickText* m_tickText = nullptr;
    TovraField* m_password = nullptr;
    TovraTextView* m_errorLabel = nullptr;
    AccentButton* m_submit = nullptr;
    AccentButton* m_cancel = nullptr;
    bool m_busy = false;
    QString m_error;
};

// True only when the account was deleted. The success toast is shown here,
// so it appears even when the page that opened the dialog is gone.
QCoro::Task<bool> showDeleteAccountDialog(const QWidget* context);
