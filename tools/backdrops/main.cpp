// Renders the home backdrop for each time of day, light and dark, so the
// pictures can be judged where they are used: the stacked page background
// (sharp, dark veil and dim) at desktop and phone sizes, the split layout's
// soft page background with its readability wash, and the soft panel
// backdrop, each with sample text on top.
//   QT_QPA_PLATFORM=offscreen build/tools/backdrops --out DIR
#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include "cards/card_catalog.h"
#include "home_background/ambient_background_state.h"
#include "home_background/blend_image_state.h"
#include "services/cache_files.h"
#include "services/object_storage.h"
#include "services/prefs.h"
#include "theme/field_tone.h"
#include "theme/fonts.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "home_background/ui/home_background.h"

namespace {

// Drives the event loop by hand, since main never calls exec(). The time limit keeps a condition
// that is never met from hanging the tool, and the last done() counts one that came true in the
// final slice.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The events are processed between show and grab so that the new size has reached the widget
// before it is captured.
QImage shot(QWidget& w, const QSize& size) {
    w.resize(size);
    w.show();
    QCoreApplication::processEvents();
    return w.grab().toImage();
}

// Colours come from the app theme, as no widget is passed, but the text colour is the caller's.
// Text starts at the top left of r and takes two lines at most.
void caption(QPainter& p, const QRectF& r, const QString& text, const QColor& color, double size, int weight) {
    TovraText::paint(p, r, text, TovraContext::body(TovraContext::c(nullptr), {.color = color, .size = size, .weight = weight}),
                     {.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 2});
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installTovraFonts();
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNGs."), QStringLiteral("DIR"),
                   QStringLiteral("backdrops")});
    cli.process(app);
    const QString out = cli.value(QStringLiteral("out"));
    QDir().mkpath(out);

    // Caches and preferences of our own: the user's are never touched.
    QTemporaryDir tmp;
    CacheFiles::setRootsForTests(tmp.filePath("cache"), tmp.filePath("support"));
    // The base points at this machine, so requests built on it do not reach a real server.
    ObjectStorage::setBase(QStringLiteral("http://127.0.0.1:9"));
    // main is not a coroutine, so it blocks on each task here instead of awaiting it.
    QCoro::waitFor(Prefs::init(tmp.filePath("prefs.ini")));
    QCoro::waitFor(CardCatalog::ensureLoaded());

    const QStringList names{QStringLiteral("dawn"), QStringLiteral("day"), QStringLiteral("dusk"), QStringLiteral("night")};
    const QStringList greetings{QStringLiteral("早上好"), QStringLiteral("下午好"), QStringLiteral("傍晚好"),
                                QStringLiteral("晚上好")};
    // names, greetings and the picture index share i. The file name and greeting match the picture
    // only while the state's own list runs dawn, day, dusk, night.
    for (int i = 0; i < names.size(); ++i) {
        for (const bool dark : {false, true}) {
            AmbientBackgroundState::resetForTests();
            // Replaces the random pick with i, whatever the number of choices. It has to be in
            // place before prepare() runs.
            AmbientBackgroundState::randomIndex() = [i](int) { return i; };
            QCoro::waitFor(AmbientBackgroundState::prepare());
            // The app root re-themes on the palette's revision; do the same.
            TovraContext::applyAppTheme(dark);
            // A copy of the colours, taken after the theme switch because the wash, the sheet and
            // the captions below use it.
            const TovraColors c = TovraContext::c(nullptr);

            TovraAmbientBackground stacked({.veil = true, .darkVeil = true, .darkDim = 0.24, .cover = true});
            TovraAmbientBackground phone({.veil = true, .darkVeil = true, .darkDim = 0.24, .cover = true});
            const QColor wash = dark ? QColor(0xFF3A3A3A) : TovraFieldX::field(c, FieldTone::deep).fill;
            TovraAmbientBackground split({.cover = true, .soft = true, .tint = dark ? 0.2 : 0.4, .tintColor = wash});
            TovraAmbientBackground panel({.cover = true, .soft = true});
            for (TovraAmbientBackground* v : {&stacked, &phone, &split, &panel}) v->resize(10, 10);
            // A grab freezes whatever is shown at that moment, so all four views must hold a
            // picture and have finished fading in. After five seconds they are captured as they
            // stand.
            waitFor([&] {
                for (TovraAmbientBackground* v : {&stacked, &phone, &split, &panel})
                    if (!v->isReady() || !v->current() || !v->current()->hasPicture() || v->fade() < 1) return false;
                return true;
            });

            const QImage a = shot(stacked, QSize(1200, 720));
            const QImage b = shot(phone, QSize(390, 720));
            const QImage s = shot(split, QSize(420, 720));
            const QImage d = shot(panel, QSize(420, 720));
            // Four pictures and three 10 px gaps make 2460 px. x steps through 0, 1210, 1610 and
            // 2040, and 2040 + 420 ends at the right edge, so a changed width must be changed in
            // shot(), here and in the steps.
            QImage sheet(1200 + 390 + 420 + 420 + 30, 720, QImage::Format_RGB32);
            sheet.fill(c.bg);
            QPainter p(&sheet);
            p.setRenderHint(QPainter::Antialiasing);
            int x = 0;
            p.drawImage(x, 0, a);
            // The greetings on the two veiled views are white in both themes, while the soft views
            // below carry the theme's ink.
            caption(p, QRectF(x + 40, 300, 600, 80), greetings[i], Qt::white, 40, 700);
            caption(p, QRectF(x + 40, 360, 600, 40), QStringLiteral("今天也要开心 · 12月15日 周二"), QColor(255, 255, 255, 220), 16, 500);
            x += 1200 + 10;
            p.drawImage(x, 0, b);
            caption(p, QRectF(x + 20, 250, 350, 60), greetings[i], Qt::white, 30, 700);
            x += 390 + 10;
            p.drawImage(x, 0, s);
            caption(p, QRectF(x + 24, 40, 380, 60), QStringLiteral("分栏页背景"), c.ink, 24, 700);
            caption(p, QRectF(x + 24, 80, 380, 60), QStringLiteral("柔化底图上的文字要清楚可读"), c.ink2, 15, 400);
            x += 420 + 10;
            p.drawImage(x, 0, d);
            caption(p, QRectF(x + 24, 40, 380, 60), QStringLiteral("卡片面板背景"), c.ink, 24, 700);
            caption(p, QRectF(x + 24, 80, 380, 60), QStringLiteral("记账 · 待办 · 心情"), c.ink2, 15, 400);
            // The painter is ended before saving so that nothing still holds the image open for
            // drawing.
            p.end();
            const QString path = QStringLiteral("%1/backdrop-%2-%3.png").arg(out, names[i], dark ? QStringLiteral("dark") : QStringLiteral("light"));
            sheet.save(path);
            // The wash colour and strength repeat those given to split, so the logged alpha
            // matches the picture only if both are changed together. Without cached info a default
            // BgInfo supplies the accent.
            qInfo("%s (accent %s, split wash %.2f)", qPrintable(path),
                  qPrintable(BlendImageState::cachedInfo(AmbientBackgroundState::currentKey())
                                 .value_or(BgInfo{})
                                 .color.name()),
                  BlendImageState::washAlpha(AmbientBackgroundState::currentKey(), wash, dark, dark ? 0.2 : 0.4));
        }
    }
    return 0;
}
