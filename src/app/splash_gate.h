#pragma once
// The page of the navigator's first route: the splash while the app state
// starts, then the sign-in page, the short entering view or the page of its
// initial route, or the start-up failure with retry. The rules are BootGate's;
// this view builds the page it names and switches with a 420 ms cross-fade
// (the splash grows away, other views rise and settle).

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/boot_gate.h"

class MotionValue;

class SplashGate : public QWidget {
    Q_OBJECT
public:
    explicit SplashGate(const QString& initialRoute, BootGateHooks hooks = {}, QWidget* parent = nullptr);
    QString initialRoute() const { return m_initialRoute; }
    BootGate* gate() const { return m_gate; }
    // "splash", "login", "entering", "shell" or "boot-error".
    QString currentKey() const { return m_key; }
    QWidget* currentView() const { return m_view; }
    bool switching() const;

    static constexpr int kSwitchMs = 420;

    // How a view looks at switch value v (0 hidden, 1 shown), for tests.
    struct Look {
        double opacity = 1;
        double scale = 1;
        double dy = 0;  // as a fraction of the height
    };
    static Look lookOf(const QString& key, double v);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void showView(GateView view);
    QWidget* build(GateView view);
    void promptProfile();
    void popToFirstRoute();

    QString m_initialRoute;
    BootGate* m_gate;
    QString m_key;
    QPointer<QWidget> m_view;
    class GateSwitch* m_switch = nullptr;
};
