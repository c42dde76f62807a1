#pragma once
// Keys on their way into an embedded web document. Esc never reaches the
// document: it goes to the page that holds the view, which leaves as every
// page does. And a held key stays held: X11's auto-repeat sends a held key
// as release and press pairs a few ms apart, which a document takes for the
// key let go and pressed again (in the brake game a release brakes). A
// release therefore waits a moment for its press; with one, neither goes on.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QKeyEvent;
class QWidget;

class HeldKeyFilter : public QObject {
public:
    // How long a release waits for the press of an auto-repeat pair.
    static constexpr int kRepeatGapMs = 30;

    // Filters the keys `target` receives (it owns the filter); Esc goes to
    // `escTo`, and from there up to its page.
    HeldKeyFilter(QWidget* target, QWidget* escTo);
    ~HeldKeyFilter() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void sendHeldRelease();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_escTo;
    std::unique_ptr<QKeyEvent> m_heldRelease;
    QTimer m_wait;
    bool m_resending = false;
};
