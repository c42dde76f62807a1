#include "app/splash_gate.h"

#include <QLabel>
#include <QVBoxLayout>

SplashGate::SplashGate(const QString& initialRoute, QWidget* parent) : QWidget(parent), m_initialRoute(initialRoute) {
    setObjectName(QStringLiteral("splashGate"));
    auto* col = new QVBoxLayout(this);
    col->addStretch();
    auto* title = new QLabel(QStringLiteral("Tovra"), this);
    title->setObjectName(QStringLiteral("splashTitle"));
    QFont f = title->font();
    f.setPixelSize(34);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* slogan = new QLabel(QStringLiteral("今天也要开心"), this);
    QFont sf = slogan->font();
    sf.setPixelSize(16);
    slogan->setFont(sf);
    slogan->setAlignment(Qt::AlignCenter);
    col->addSpacing(10);
    col->addWidget(slogan);
    auto* route = new QLabel(initialRoute, this);
    route->setObjectName(QStringLiteral("splashRoute"));
    route->setTextFormat(Qt::PlainText);
    route->setAlignment(Qt::AlignCenter);
    col->addSpacing(18);
    col->addWidget(route);
    col->addStretch();
}
