// Paints the tipping card into assets/images/appreciation.png: a QR code of
// the maker's thank-you page address on white with the app mark in its
// middle and a small caption.
//   brand_images [--out assets/images]
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <qrencode.h>

namespace {

// Nearly all measures are fractions of size. At 720 the code spans 532.8 px from y = 57.6 to
// 590.4, and the caption band starts at 619.2, clear of it.
QImage appreciation(int size, const QImage& logo) {
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Level M can restore roughly 15% of the code, which leaves room for the mark: with its 6 px
    // margin it hides about 6% of the area. On failure the result is null and only the caption is
    // drawn.
    QRcode* code = QRcode_encodeString("https://tovra.app/thanks", 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (code) {
        const int n = code->width;
        const double area = size * 0.74;
        const double cell = area / n;
        const double x0 = (size - area) / 2, y0 = size * 0.08;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2B, 0x2B, 0x33));
        // The low bit of each byte says whether the module is dark. The extra 0.3 px makes
        // neighbours overlap, hiding seams from antialiasing.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (code->data[y * n + x] & 1) p.drawRect(QRectF(x0 + x * cell, y0 + y * cell, cell + 0.3, cell + 0.3));
        QRcode_free(code);
        const double m = size * 0.16;
        const QRectF mark((size - m) / 2, y0 + (area - m) / 2, m, m);
        p.setBrush(Qt::white);
        p.drawRoundedRect(mark.adjusted(-6, -6, 6, 6), 14, 14);
        if (!logo.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(mark, logo);
        }
    }
    QFont f;
    f.setPixelSize(int(size * 0.045));
    p.setFont(f);
    p.setPen(QColor(0x6B, 0x6B, 0x75));
    p.drawText(QRectF(0, size * 0.86, size, size * 0.1), Qt::AlignCenter, QStringLiteral("谢谢你让 Tovra 走得更远"));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // Must run before QGuiApplication picks its platform. A value already set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("out"), QStringLiteral("Output folder."), QStringLiteral("dir"), QStringLiteral("assets/images")});
    cli.process(app);
    // This folder is read as well as written: the logo is loaded from it. Without one the white
    // patch stays empty.
    const QString out = cli.value(QStringLiteral("out"));
    QDir().mkpath(out);
    // The app mark (tools/logo.py) sits in the code's middle.
    const QImage logo(out + QStringLiteral("/logo.webp"));
    const bool ok = appreciation(720, logo).save(out + QStringLiteral("/appreciation.png"), "PNG");
    return ok ? 0 : 1;
}
