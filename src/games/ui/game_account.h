#pragma once
// The account buttons of the games area: a guest edits the guest nickname
// in a small dialog; a signed-in player gets the account side panel.

#include <QCoro/QCoroTask>
#include <QWidget>

class AccentButton;
class TovraField;

// Completes when the guest dialog has closed, or as soon as the side panel
// has been asked to open.
QCoro::Task<> showGameAccount(const QWidget* context);

// The guest dialog's content: title, hint, the field after the fixed
// "游客·" and "保存".
class GameGuestDialog : public QWidget {
    Q_OBJECT
public:
    explicit GameGuestDialog(const QString& nickname, QWidget* parent = nullptr);
    TovraField* field() const { return m_field; }
    AccentButton* saveButton() const { return m_save; }
    // What "保存" does: saves a valid nickname and closes, else the toast.
    QCoro::Task<> save();

private:
    TovraField* m_field;
    AccentButton* m_save;
};
