#pragma once
// Small pieces the home cards are built from: text styles by palette role,
// a stroke icon and a dot in a role, the stat tile and the arrow badge. All
// read the palette at paint time, so light, dark and the field tone follow.

#include <QColor>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>

#include "home/home_card_rules.h"
#include "widgets/fit_text.h"
#include "widgets/pressable.h"

namespace HomeCardParts {

using Role = HomeCardRules::ColorRole;
using StyleFn = TovraFitText::StyleFn;
using ColorFn = std::function<QColor(const TovraColors&)>;

ColorFn role(Role r);
ColorFn alphaOf(Role r, int alpha);

StyleFn ui(double size, ColorFn color, int weight = 400, std::optional<double> height = std::nullopt);
StyleFn body(double size, ColorFn color, int weight = 400, std::optional<double> height = std::nullopt);
StyleFn heading(double size, ColorFn color, double letterSpacing = 0, std::optional<double> height = std::nullopt);
StyleFn hand(double size, ColorFn color, int weight = 500, std::optional<double> height = std::nullopt);
StyleFn lui(double size, ColorFn color, int weight = 400);
StyleFn lheading(double size, ColorFn color);
StyleFn ldisplay(double size, ColorFn color);

TovraFitText* text(const QString& t, StyleFn style, QWidget* parent = nullptr);
TovraFitText* fitText(const QString& t, StyleFn style, Qt::Alignment a = Qt::AlignLeft | Qt::AlignBottom,
                      QWidget* parent = nullptr);

QHBoxLayout* hbox(int spacing = 0);
QVBoxLayout* vbox(int spacing = 0);

// A stroke icon (path elements) at a size, in a colour.
class RoleIcon : public QWidget {
    Q_OBJECT
public:
    RoleIcon(const QString& paths, double size, ColorFn color, double stroke = 2.0, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_svg;
    double m_size;
    ColorFn m_color;
};

// A filled circle (or rounded box) of a fixed size.
class Dot : public QWidget {
    Q_OBJECT
public:
    Dot(double size, ColorFn color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    double m_size;
    ColorFn m_color;
};

// Label over value in a tinted tile taking an equal share of its row.
class StatTile : public QWidget {
    Q_OBJECT
public:
    StatTile(const QString& label, const QString& value, StyleFn labelStyle, StyleFn valueStyle, double padV,
             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
};

// A round badge with the up-right arrow.
class ArrowBadge : public QWidget {
    Q_OBJECT
public:
    ArrowBadge(double size, double iconSize, ColorFn fill, ColorFn icon, ColorFn border = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    double m_size, m_icon;
    ColorFn m_fill, m_iconColor, m_border;
};

// A Pressable that paints a rounded fill, border and a content painter.
class PaintedPress : public Pressable {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const TovraColors&)>;
    PaintedPress(QSize size, Painter painter, const PressableStyle& style, QWidget* parent = nullptr);
    void setPainter(Painter p);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintContent(QPainter& p) override;
    bool event(QEvent* e) override;

private:
    QSize m_size;
    Painter m_painter;
};

extern const QString kArrowUpRight;

}  // namespace HomeCardParts

namespace HomeCardParts {

// A fixed-size view drawn by a painter function (tiles, pills, faces).
class PaintedView : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const TovraColors&)>;
    PaintedView(QSize size, Painter painter, QWidget* parent = nullptr);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QSize m_size;
    Painter m_painter;
};

// A rounded tile filled in a colour with a stroke icon centred in it.
PaintedView* iconTile(double size, double radius, ColorFn fill, const QString& icon, double iconSize, ColorFn ink,
                      double stroke = 2.0);

}  // namespace HomeCardParts
