#pragma once
// Short feedback in a pill near the top of the window, above every page,
// dialog and sheet. One look, one toast at a time: a new one replaces the
// old one at once.

#include <QPointer>
#include <QString>
#include <QWidget>

class MotionValue;
class QVariantAnimation;

class AppToast {
public:
    // context only finds the root overlay, so the toast outlives its page.
    // Does nothing when there is no navigator to show it on.
    static void show(const QWidget* context, const QString& message, int durationMs = 1800);
    // The toast on screen, if any (tests).
    static QWidget* current();
};

// The pill itself; private to the toast.
class ToastBubble : public QWidget {
    Q_OBJECT
public:
    ToastBubble(QWidget* overlay, QString message, int durationMs);
    QString message() const { return m_message; }
    double opacity() const;
    // The pill's rectangle inside the bubble.
    QRectF pillRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void relayout();
    void dismiss();

    QString m_message;
    MotionValue* m_controller = nullptr;  // 0..1, linear; opacity is it through ease-out-quint
    MotionValue* m_slide = nullptr;       // the same run as a movement: 0 at rest, 1 raised
    // The display time: not a motion (reduced motion keeps it), but on the
    // animation clock, so it runs with the frames a test steps. Not a pause
    // animation: Qt times those alone with a wall-clock timer.
    QVariantAnimation* m_hold = nullptr;
    QSizeF m_pill;
};
