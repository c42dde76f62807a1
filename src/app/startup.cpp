/*
 * Holds separate start-up helpers that share no state of their own: locale and Qt translations,
 * the window's size and fade-in, an image decoded ahead, and the first-paint probe.
 */
#include "app/startup.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "app/startup_probe.h"

#include "toolkit/image_cache.h"
#include "toolkit/when_done.h"

void installLocale(QApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* base : {"qtbase", "qtmultimedia", "qtwebengine"}) {
        // A translator whose file does not load is deleted; the others belong to the application
        // and stay for its lifetime. Missing files just leave those texts untranslated.
        auto* t = new QTranslator(&app);
        if (t->load(QLocale(QLocale::Chinese, QLocale::China), QString::fromLatin1(base), QStringLiteral("_"), dir))
            app.installTranslator(t);
        else
            delete t;
    }
}

void prepareDesktopWindow(QWidget& window) {
    window.setMinimumSize(780, 560);
    window.resize(1200, 720);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        // (600, 360) is half of the 1200 x 720 set above; change them together or the window is
        // off centre.
        window.move(avail.center() - QPoint(600, 360));
    }
    // Offscreen (tests, snapshots) has no window opacity.
    const bool canFade = QGuiApplication::platformName() != QLatin1String("offscreen");
    // Must come before show(), or the window would flash at full opacity before the fade.
    if (canFade) window.setWindowOpacity(0.0);
    window.show();
    window.activateWindow();
    window.raise();
    if (!canFade) return;
    // The window owns the animation, so closing early cannot leave it running on a deleted target.
    auto* fade = new QPropertyAnimation(&window, "windowOpacity", &window);
    fade->setDuration(160);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void startWarmUps(QWidget& root) {
    // The ambient module's cover is decoded ahead, 2 s after start, 1200 px
    // wide, on a worker (the user may be typing by then); a missing file or
    // a slow decode is simply skipped.
    QPointer<QWidget> guard(&root);
    QTimer::singleShot(2000, &root, [guard] {
        if (!guard) return;
        const QString path = QStringLiteral(":/assets/velmor/rain-quelt.webp");
        const QFuture<QImage> job = QtConcurrent::run([path] {
            if (!QFile::exists(path)) return QImage();
            QImageReader reader(path);
            const QSize size = reader.size();
            // Only wider pictures are reduced while decoding: 2400 x 1350 becomes 1200 x 675. qMax
            // keeps a very flat picture at least 1 px high.
            if (size.isValid() && size.width() > 1200)
                reader.setScaledSize(QSize(1200, qMax(1, size.height() * 1200 / size.width())));
            return reader.read();
        });
        WhenDone::call(job, guard.data(), [job, path] {
            const QImage img = job.result();
            // The key carries the width suffix, so a lookup by the bare path will not find this
            // copy.
            if (!img.isNull()) ImageCache::instance().insert(path + QStringLiteral("@1200"), img);
        });
    });
}

void probeFirstFrame(QWidget& window) { StartupProbe::afterNextPaint(&window, "first-frame"); }
