#pragma once
// The page of the navigator's first route. Until the boot sequence is built
// it shows the brand splash and then the page of its initial route.

#include <QWidget>

class QStackedLayout;

class SplashGate : public QWidget {
    Q_OBJECT
public:
    explicit SplashGate(const QString& initialRoute, QWidget* parent = nullptr);
    QString initialRoute() const { return m_initialRoute; }

private:
    QString m_initialRoute;
};
