#pragma once
// A text style: font families, size, weight, colour, and the optional line
// height (a multiple of the size) and letter spacing in logical pixels; and
// the painting of text in a style, honouring both.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;

struct TovraTextStyle {
    QStringList families;
    double size = 14;
    int weight = 400;
    QColor color;
    std::optional<double> height;         // line height as a multiple of size
    std::optional<double> letterSpacing;  // logical pixels
    bool italic = false;

    QFont font() const;
    // The height of one line in logical pixels.
    double lineHeight() const;
    TovraTextStyle withColor(const QColor& c) const;

    bool operator==(const TovraTextStyle& o) const;
};

struct TovraTextOptions {
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    int maxLines = 0;  // 0: as many as the text needs
    bool wrap = true;
    bool ellipsis = true;  // the last allowed line ends in "…" when text is cut
};

namespace TovraText {

// The size the text takes when laid out at most maxWidth wide (unbounded
// when maxWidth <= 0).
QSizeF measure(const QString& text, const TovraTextStyle& style, double maxWidth,
               const TovraTextOptions& opts = {});
// Paints the text inside rect; returns the height used.
double paint(QPainter& p, const QRectF& rect, const QString& text, const TovraTextStyle& style,
             const TovraTextOptions& opts = {});

}  // namespace TovraText
