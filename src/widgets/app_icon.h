#pragma once
// Stroke icons from SVG text, tinted at draw time: every drawn pixel takes
// the colour and keeps its own alpha. Material outlined symbols live in
// assets/icons/ (copied by tools/fetch_icons.sh); our own glyphs are path
// elements on a 24-unit grid wrapped by strokeSvg.

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

// A whole SVG document for a 24 x 24 stroke icon around the path elements.
QString strokeSvg(const QString& paths, double width = 2);

// Puts the text on the clipboard as plain text, then confirms with a toast
// if `context` is still there.
void copyText(const QString& text, QWidget* context, const QString& message);

class AppIcon : public QWidget {
    Q_OBJECT
public:
    // svg: a whole document, path elements, or "name" of a shipped icon
    // (see named()).
    explicit AppIcon(const QString& svg, double size = 24, std::optional<QColor> color = std::nullopt,
                     QWidget* parent = nullptr);

    void setSvg(const QString& svg);
    void setColor(std::optional<QColor> c);
    QString svg() const { return m_svg; }
    QSize sizeHint() const override;

    // The document used for the text: a document as it stands (leading
    // white space trimmed), anything else wrapped by strokeSvg.
    static QString documentFor(const QString& svg);
    // A shipped icon by name ("close", "search", …), empty when none.
    static QString named(const QString& name);
    // Draws the icon tinted into rect; cached per document, size and colour.
    static void paint(QPainter& p, const QRectF& rect, const QString& svg, const QColor& color);
    // The colour without one given: the palette's ink2 at w.
    static QColor defaultColor(const QWidget* w);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_svg;
    double m_size;
    std::optional<QColor> m_color;
};
