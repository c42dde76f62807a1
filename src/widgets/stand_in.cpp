#include "widgets/stand_in.h"

#include <QLabel>
#include <QVBoxLayout>

#include "toolkit/ui/navigator.h"

QWidget* makeStandInPage(const QString& title, const QString& detail) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("placeholder:") + title);
    auto* box = new QVBoxLayout(page);
    box->addStretch();
    auto* heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 1.6);
    else f.setPixelSize(int(f.pixelSize() * 1.6));
    f.setBold(true);
    heading->setFont(f);
    box->addWidget(heading);
    if (!detail.isEmpty()) {
        auto* sub = new QLabel(detail, page);
        sub->setTextFormat(Qt::PlainText);
        sub->setAlignment(Qt::AlignCenter);
        box->addWidget(sub);
    }
    box->addStretch();
    return page;
}

void pushStandInPage(Navigator& nav, const QString& routeName, const QString& title, const QString& detail,
                     const QVariant& arguments) {
    Route::Options o;
    o.name = routeName;
    o.arguments = arguments;
    nav.push(new Route(o, [title, detail](Route&) { return makeStandInPage(title, detail); }));
}
