#pragma once
// TovraSnackBar: a floating message at the bottom of the window with an
// optional action, on the ink colour with bg-coloured text. One at a time: a
// new one (or hide()) replaces the one shown at once. Without an action it
// leaves after its display time; a kept one stays until its action is used
// or another message replaces it.

#include <QPointer>
#include <QWidget>
#include <functional>

class TovraTextButton;
class QTimer;

class TovraSnackBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString text;
        QString actionLabel = {};  // empty: no action
        std::function<void()> action = {};
        int durationMs = 3000;
        // Stays after the display time until used or replaced.
        bool keep = false;
    };
    // Shows on the root navigator's overlay; does nothing without one.
    static TovraSnackBar* showMessage(const QWidget* context, Options options);
    static void hideCurrent();
    static TovraSnackBar* current();

    QString text() const { return m_options.text; }
    TovraTextButton* actionButton() const { return m_action; }
    // The display time ran out (a kept bar is still there).
    bool timedOut() const { return m_timedOut; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TovraSnackBar(QWidget* overlay, Options options);
    void relayout();
    Options m_options;
    TovraTextButton* m_action = nullptr;
    QTimer* m_timer = nullptr;
    bool m_timedOut = false;
};
