#pragma once
// Before the window closes while changes are still only in memory: the
// question of UnsavedQuit as a dialog ("等待保存", "仍然退出", "取消"; Esc
// and a tap outside stay). Answers true when the quit goes ahead, at once
// when nothing would be lost.

#include <QCoro/QCoroTask>
#include <QWidget>

class AccentButton;
class TovraTextView;
class UnsavedQuit;

class UnsavedQuitDialog : public QWidget {
    Q_OBJECT
public:
    explicit UnsavedQuitDialog(QWidget* parent = nullptr);
    UnsavedQuit* controller() const { return m_quit; }
    AccentButton* waitButton() const { return m_wait; }
    AccentButton* quitButton() const { return m_quitNow; }
    AccentButton* cancelButton() const { return m_cancel; }
    QString title() const;
    QString text() const;

private:
    void refresh();
    UnsavedQuit* m_quit;
    TovraTextView* m_title;
    TovraTextView* m_text;
    AccentButton* m_wait;
    AccentButton* m_quitNow;
    AccentButton* m_cancel;
};

QCoro::Task<bool> confirmQuitWithUnsaved(const QWidget* context);
