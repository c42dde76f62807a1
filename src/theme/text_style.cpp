#include "theme/text_style.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QThread>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <cstring>
#include <limits>

QFont TovraTextStyle::font() const {
    QFont f;
    f.setFamilies(families);
    // Sizes are logical pixels. QFont takes whole pixels only, so a
    // fractional size (10.5) goes through points at the 96 dpi that Qt
    // reports for logical coordinates.
    if (std::abs(size - std::round(size)) < 1e-9)
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    else
        f.setPointSizeF(size * 72.0 / 96.0);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

double TovraTextStyle::lineHeight() const {
    if (height) return *height * size;
    return QFontMetricsF(font()).height();
}

TovraTextStyle TovraTextStyle::withColor(const QColor& c) const {
    TovraTextStyle s = *this;
    s.color = c;
    return s;
}

bool TovraTextStyle::operator==(const TovraTextStyle& o) const {
    return families == o.families && size == o.size && weight == o.weight && color.rgba() == o.color.rgba() &&
           height == o.height && letterSpacing == o.letterSpacing && italic == o.italic;
}

namespace {

struct _Line {
    QString text;       // the text when elided, else empty
    int start = 0;
    int length = 0;
    double width = 0;   // natural width
    double top = 0;     // top of the line box
    double baseline = 0;
};

struct _Laid {
    std::vector<_Line> lines;
    double height = 0;
    double width = 0;
};

_Laid _layout(const QString& text, const TovraTextStyle& style, double maxWidth, const TovraTextOptions& opts,
              QTextLayout& layout) {
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    const double lineBox = style.height ? *style.height * style.size : fm.height();
    // Extra line height is shared above and below in the ratio of ascent to
    // descent, so the glyphs stay where a reader expects them.
    const double baseline = fm.ascent() * lineBox / (fm.ascent() + fm.descent());
    const bool bounded = maxWidth > 0 && opts.wrap;
    const double lineWidth = bounded ? maxWidth : std::numeric_limits<float>::max() / 4;

    // QTextLayout breaks only at the Unicode line separator.
    QString laidText = text;
    laidText.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(laidText);
    layout.setFont(font);
    QTextOption to;
    to.setWrapMode(bounded ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(to);
    layout.beginLayout();
    _Laid out;
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        _Line l;
        l.start = line.textStart();
        l.length = line.textLength();
        l.width = line.naturalTextWidth();
        l.top = y;
        l.baseline = y + baseline;
        line.setPosition(QPointF(0, l.baseline - line.ascent()));
        const bool last = opts.maxLines > 0 && static_cast<int>(out.lines.size()) + 1 == opts.maxLines;
        if (last && l.start + l.length < text.size()) {
            QString rest = text.mid(l.start);
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            l.text = opts.ellipsis && maxWidth > 0 ? fm.elidedText(rest, Qt::ElideRight, maxWidth)
                                                   : text.mid(l.start, l.length);
            if (l.text.isEmpty()) l.text = QStringLiteral("…");
            l.width = fm.horizontalAdvance(l.text);
            out.lines.push_back(l);
            y += lineBox;
            break;
        }
        // A line that may not wrap is cut at the width like a wrapped one.
        if (!opts.wrap && opts.ellipsis && maxWidth > 0 && l.width > maxWidth + 0.5) {
            l.text = fm.elidedText(text.mid(l.start, l.length), Qt::ElideRight, maxWidth);
            if (l.text.isEmpty()) l.text = QStringLiteral("…");
            l.width = fm.horizontalAdvance(l.text);
        }
        out.lines.push_back(l);
        y += lineBox;
    }
    layout.endLayout();
    out.height = y;
    for (const _Line& l : out.lines) out.width = std::max(out.width, l.width);
    if (bounded) out.width = std::min(out.width, maxWidth);
    return out;
}

// A laid-out text, kept: shaping and font lookup cost far more than
// drawing, and a view repaints the same texts on every frame of a scroll.
struct _Kept {
    QTextLayout layout;
    _Laid laid;
    QFont font;
};

QByteArray _keyOf(const QString& text, const TovraTextStyle& s, double maxWidth, const TovraTextOptions& o) {
    // The colour and the alignment do not change the layout.
    struct Numbers {
        double size, height, letterSpacing, maxWidth;
        int weight, maxLines;
        bool italic, hasHeight, hasSpacing, wrap, ellipsis;
    } n;
    std::memset(&n, 0, sizeof n);  // the padding is part of the key
    n.size = s.size;
    n.height = s.height.value_or(0);
    n.letterSpacing = s.letterSpacing.value_or(0);
    n.maxWidth = maxWidth;
    n.weight = s.weight;
    n.maxLines = o.maxLines;
    n.italic = s.italic;
    n.hasHeight = bool(s.height);
    n.hasSpacing = bool(s.letterSpacing);
    n.wrap = o.wrap;
    n.ellipsis = o.ellipsis;
    QByteArray key(reinterpret_cast<const char*>(&n), sizeof n);
    key.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    for (const QString& f : s.families) {
        key.append('\0');
        key.append(reinterpret_cast<const char*>(f.constData()), f.size() * qsizetype(sizeof(QChar)));
    }
    return key;
}

// Laid out once per text, style, width and options (on the GUI thread;
// elsewhere every call lays out afresh into `scratch`).
const _Kept& _laidOut(const QString& text, const TovraTextStyle& style, double maxWidth, const TovraTextOptions& opts,
                      _Kept& scratch) {
    const bool gui = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!gui) {
        scratch.laid = _layout(text, style, maxWidth, opts, scratch.layout);
        scratch.font = style.font();
        return scratch;
    }
    static QCache<QByteArray, _Kept> cache(600);
    const QByteArray key = _keyOf(text, style, maxWidth, opts);
    if (_Kept* hit = cache.object(key)) return *hit;
    auto* kept = new _Kept;
    kept->laid = _layout(text, style, maxWidth, opts, kept->layout);
    kept->font = style.font();
    cache.insert(key, kept);
    return *kept;
}

}  // namespace

namespace TovraText {

QSizeF measure(const QString& text, const TovraTextStyle& style, double maxWidth, const TovraTextOptions& opts) {
    _Kept scratch;
    const _Laid& laid = _laidOut(text, style, maxWidth, opts, scratch).laid;
    return {std::ceil(laid.width), laid.height};
}

double paint(QPainter& p, const QRectF& rect, const QString& text, const TovraTextStyle& style,
             const TovraTextOptions& opts) {
    _Kept scratch;
    const _Kept& kept = _laidOut(text, style, rect.width(), opts, scratch);
    const _Laid& laid = kept.laid;
    const QTextLayout& layout = kept.layout;
    double dy = 0;
    if (opts.alignment & Qt::AlignVCenter) dy = (rect.height() - laid.height) / 2;
    else if (opts.alignment & Qt::AlignBottom) dy = rect.height() - laid.height;

    p.save();
    p.setPen(style.color);
    p.setFont(kept.font);
    for (size_t i = 0; i < laid.lines.size(); ++i) {
        const _Line& l = laid.lines[i];
        double dx = 0;
        if (opts.alignment & Qt::AlignHCenter) dx = (rect.width() - l.width) / 2;
        else if (opts.alignment & Qt::AlignRight) dx = rect.width() - l.width;
        const QPointF origin(rect.left() + dx, rect.top() + dy);
        if (!l.text.isEmpty()) {
            p.drawText(QPointF(origin.x(), origin.y() + l.baseline), l.text);
        } else {
            QTextLine line = layout.lineAt(static_cast<int>(i));
            line.draw(&p, origin);
        }
    }
    p.restore();
    return laid.height;
}

}  // namespace TovraText
