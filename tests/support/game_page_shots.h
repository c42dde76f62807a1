#pragma once
// Renders a game page at the phone, tablet and wide sizes, light and dark,
// into <build>/test-shots/<name>-<size>-<theme>.png, for looking at. The
// page is made anew for each shot and brought to the state to show.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <tuple>

#include "games/ui/game_scaffold.h"
#include "support/app_fixture.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"

namespace tovra::test {

inline void shootGamePage(const QString& name, const std::function<QWidget*()>& make,
                          const std::function<void(QWidget*)>& prepare = {}) {
    GameScaffold::setDesktopChromeForTests(true);
    const bool reduced = Motion::reduced();
    Motion::setReduced(true);
    const std::tuple<const char*, int, int> sizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
    // All six on one sheet too: light above, dark below.
    QImage sheet(390 + 1024 + 1440 + 40, 2 * 900 + 30, QImage::Format_RGB32);
    sheet.fill(Qt::gray);
    QPainter sheetPainter(&sheet);
    for (const bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const auto& [size, w, h] : sizes) {
            std::unique_ptr<QWidget> page(make());
            page->resize(w, h);
            page->show();
            QApplication::processEvents();
            if (prepare) prepare(page.get());
            QApplication::processEvents();
            saveShot(page.get(), QStringLiteral("%1-%2-%3").arg(name, QString::fromLatin1(size), dark ? "dark" : "light"));
            const int x = w == 390 ? 10 : w == 1024 ? 410 : 1444;
            sheetPainter.drawPixmap(x, dark ? 920 : 10, page->grab().scaled(w, h));
        }
    }
    sheetPainter.end();
    QDir().mkpath(QDir::currentPath() + QStringLiteral("/test-shots"));
    sheet.scaled(sheet.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .save(QDir::currentPath() + QStringLiteral("/test-shots/") + name + QStringLiteral("-sheet.png"));
    TovraContext::applyAppTheme(false);
    Motion::setReduced(reduced);
    GameScaffold::setDesktopChromeForTests(false);
}

}  // namespace tovra::test
