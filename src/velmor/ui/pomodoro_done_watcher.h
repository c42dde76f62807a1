#pragma once
// The pomodoro's finish dialog and the watcher above every page that opens
// it. When a phase runs out the service publishes the phase that comes next;
// the watcher takes the notice and, while the app is in the foreground, opens
// the dialog on the root navigator a turn of the event loop later. In the
// background the end notification speaks for it and the dialog waits until
// the app is back. Whichever way the dialog closes, the phase then moves on.

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

class AccentButton;
class Route;
class TovraTextButton;

// The dialog's card content for the phase that comes next ("short", "long"
// or "focus").
class PomodoroDoneDialog : public QWidget {
    Q_OBJECT
public:
    explicit PomodoroDoneDialog(const QString& nextMode, QWidget* parent = nullptr);

    static QString badgeFor(const QString& nextMode);
    static QString titleFor(const QString& nextMode);
    static QString messageFor(const QString& nextMode);
    static QString actionFor(const QString& nextMode);
    static QString countText(int sessionsToday);

    const QString& nextMode() const { return m_next; }
    AccentButton* mainButton() const { return m_main; }
    TovraTextButton* laterButton() const { return m_later; }

    // Opens the dialog on the root navigator; nullptr when there is none.
    static Route* push(const QWidget* context, const QString& nextMode);

private:
    QString m_next;
    AccentButton* m_main = nullptr;
    TovraTextButton* m_later = nullptr;
};

class PomodoroDoneWatcher : public QWidget {
    Q_OBJECT
public:
    explicit PomodoroDoneWatcher(QWidget* parent = nullptr);
    ~PomodoroDoneWatcher() override;

    // Notices taken while the app was in the background, oldest first.
    const QStringList& waiting() const { return m_waiting; }

private:
    void onFinished();
    // The app became active or inactive.
    void onAppChanged();
    void presentLater(const QString& next);
    QCoro::Task<> present(QString next);

    QStringList m_waiting;
};
