/*
 * Turns icon text into tinted pixels and holds the clipboard helper. The static paint does the
 * work for the widget and for callers with their own painter: documentFor settles what the text
 * is, the SVG is rendered once per size and colour, and later draws reuse the pixmap. The two
 * function-local caches are shared by every icon and take no lock, so this code belongs on the GUI
 * thread.
 */
#include "widgets/app_icon.h"

#include "widgets/app_toast.h"
#include "theme/ui/tovra_context.h"

#include <QCache>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>
#include <cmath>

QString strokeSvg(const QString& paths, double width) {
    // 2 is written "2.0": a decimal number, always with a fraction.
    QString w = QString::number(width, 'g', 12);
    // An exponent form such as 1e-05 is left alone, since a trailing ".0" would make it an invalid
    // number.
    if (!w.contains(QLatin1Char('.')) && !w.contains(QLatin1Char('e'))) w += QStringLiteral(".0");
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#000000\" "
               "stroke-width=\"%1\" stroke-linecap=\"round\" stroke-linejoin=\"round\">%2</svg>")
        .arg(w, paths);
}

void copyText(const QString& text, QWidget* context, const QString& message) {
    // Setting the clipboard emits change signals at once, and a slot may delete the context before
    // the toast needs it.
    QPointer<QWidget> guard(context);
    auto* mime = new QMimeData;
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
    if (guard) AppToast::show(guard, message);
}

AppIcon::AppIcon(const QString& svg, double size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), m_svg(svg), m_size(size), m_color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void AppIcon::setSvg(const QString& svg) {
    m_svg = svg;
    update();
}

void AppIcon::setColor(std::optional<QColor> c) {
    m_color = c;
    update();
}

QSize AppIcon::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

QString AppIcon::named(const QString& name) {
    static QHash<QString, QString> loaded;
    auto it = loaded.find(name);
    if (it != loaded.end()) return *it;
    QFile f(QStringLiteral(":/assets/icons/%1.svg").arg(name));
    QString text;
    // A name that cannot be opened is stored as empty text, so the file is tried only once.
    if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
    loaded.insert(name, text);
    return text;
}

QString AppIcon::documentFor(const QString& svg) {
    const QString t = svg.trimmed();
    if (t.startsWith(QLatin1String("<svg"))) return t;
    // Text starting with "<" is never looked up as a name; a name with no shipped icon falls
    // through to strokeSvg.
    if (!t.startsWith(QLatin1Char('<'))) {
        const QString shipped = named(t);
        if (!shipped.isEmpty()) return shipped.trimmed();
    }
    return strokeSvg(t);
}

QColor AppIcon::defaultColor(const QWidget* w) { return TovraContext::c(w).ink2; }

void AppIcon::paint(QPainter& p, const QRectF& rect, const QString& svg, const QColor& color) {
    if (rect.isEmpty()) return;
    static QCache<QString, QPixmap> cache(400);
    // The square root of the determinant is the painter's scale: a 2x transform has determinant 4
    // and gives 2. On a 1.5 screen that makes 3, so a 24-unit icon is rendered at 72 pixels.
    // Neither factor goes below 1.
    const double dpr = std::max(1.0, p.device() ? p.device()->devicePixelRatioF() : 1.0) *
                       std::max(1.0, std::sqrt(std::abs(p.transform().determinant())));
    const QSize px(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr)));
    const QString key = QStringLiteral("%1|%2x%3|%4").arg(qHash(svg)).arg(px.width()).arg(px.height()).arg(color.rgba(), 8, 16);
    QPixmap* hit = cache.object(key);
    if (!hit) {
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner block ends the painter before img is converted to a pixmap.
            QSvgRenderer r(documentFor(svg).toUtf8());
            QPainter ip(&img);
            ip.setRenderHint(QPainter::Antialiasing);
            r.render(&ip, QRectF(QPointF(0, 0), QSizeF(px)));
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(img.rect(), color);
        }
        hit = new QPixmap(QPixmap::fromImage(img));
        hit->setDevicePixelRatio(dpr);
        // The cache owns the pixmap from here. Each entry costs 1 of 400, so the insert cannot
        // drop the new one and hit stays valid for the draw below.
        cache.insert(key, hit);
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect, *hit, QRectF(hit->rect()));
    p.restore();
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), m_svg, m_color.value_or(defaultColor(this)));
}

bool AppIcon::event(QEvent* e) {
    // An icon without its own colour looks it up while painting, so a repaint is enough to follow
    // the new palette.
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
