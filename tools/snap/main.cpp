// Renders a route to PNG at the phone, tablet and wide window sizes:
//   snap [--route /home] [--out snaps] [--dark] [--size 420x800]
// Run offscreen: QT_QPA_PLATFORM=offscreen build/tools/snap/snap
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include "app/clean_quit.h"
#include "app/startup.h"
#include "app/tovra_app.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"

static void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vorel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovra-snap"));
    installLocale(app);
    installTovraFonts();
    TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });

    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("route"), QStringLiteral("Route to render (default: the boot gate)."), QStringLiteral("name")});
    cli.addOption({QStringLiteral("out"), QStringLiteral("Output folder."), QStringLiteral("dir"), QStringLiteral("snaps")});
    cli.addOption({QStringLiteral("dark"), QStringLiteral("Render in the dark theme.")});
    cli.addOption({QStringLiteral("size"), QStringLiteral("One window size instead of the three, e.g. 420x800."), QStringLiteral("WxH")});
    cli.process(app);
    const QString out = cli.value(QStringLiteral("out"));
    QDir().mkpath(out);

    struct Size { QString name; int w, h; };
    QList<Size> sizes{{QStringLiteral("phone"), 390, 844}, {QStringLiteral("tablet"), 1024, 768}, {QStringLiteral("wide"), 1440, 900}};
    if (cli.isSet(QStringLiteral("size"))) {
        const QStringList wh = cli.value(QStringLiteral("size")).split(QLatin1Char('x'));
        const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
        if (wh.size() != 2 || w < 200 || h < 200) {
            fprintf(stderr, "snap: --size wants WxH, each at least 200\n");
            return 2;
        }
        sizes = {{cli.value(QStringLiteral("size")), w, h}};
    }
    const bool dark = cli.isSet(QStringLiteral("dark"));
    TovraApp root;
    if (dark) TovraContext::applyAppTheme(true);
    root.show();
    if (cli.isSet(QStringLiteral("route"))) root.navigator()->pushNamed(cli.value(QStringLiteral("route")));
    const QString tag = cli.isSet(QStringLiteral("route")) ? cli.value(QStringLiteral("route")).mid(1).replace(QLatin1Char('/'), QLatin1Char('_'))
                                                          : QStringLiteral("gate");
    int failures = 0;
    for (const auto& s : sizes) {
        root.resize(s.w, s.h);
        // A slow first load can still be in its page transition after the
        // settle: wait it out, so the picture is of the page at rest.
        settle(400);
        for (int waited = 0; root.navigator()->isAnimating() && waited < 5000; waited += 50) settle(50);
        const QString path = QStringLiteral("%1/%2-%3%4.png")
                                 .arg(out, tag.isEmpty() ? QStringLiteral("home") : tag, s.name,
                                      dark ? QStringLiteral("-dark") : QString());
        if (!root.grab().save(path)) ++failures;
        else printf("%s\n", qPrintable(path));
    }
    // The app's own way out: pending document writes land and the
    // preferences close while Qt's database layer is still alive.
    return CleanQuit::finish(failures == 0 ? 0 : 1);
}
