#pragma once
// The update dialog (version, notes, size and date, then the download, the
// install hand-over, skip and later) and the small "checking" dialog of a
// manual check. Both are PaperDialogs on the root navigator; the rules live
// in UpdateDialogController and the check flow.

#include <QCoro/QCoroTask>
#include <QWidget>

#include "update/update_check.h"
#include "update/update_dialog_controller.h"

class PaperDialog;
class QVBoxLayout;

class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    UpdateDialog(UpdateInfo info, InstalledVersion installed, QWidget* parent = nullptr);
    UpdateDialogController* controller() const { return m_controller; }
    void rebuild();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void syncClose();
    UpdateDialogController* m_controller;
    QVBoxLayout* m_actionsColumn = nullptr;
    QWidget* m_actions = nullptr;
    class Pressable* m_default = nullptr;
};

class UpdateCheckingDialog : public QWidget {
    Q_OBJECT
public:
    explicit UpdateCheckingDialog(QWidget* parent = nullptr);
};

QCoro::Task<UpdateDialogResult> showUpdateDialog(const QWidget* context, UpdateInfo info, InstalledVersion installed);
// Makes the check flow show these dialogs.
void installUpdateDialogs();
