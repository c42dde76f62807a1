#pragma once
// Small pieces the sixteen-type screens and the tests centre share: our
// stroke glyphs, labels by palette role, the card column and the page frame
// with its round close button.

#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "theme/tokens.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_label.h"

class QScrollArea;
class TovraCard;
class TovraGlassIconButton;

namespace MbtiUi {

using ColorFn = std::function<QColor(const TovraColors&)>;
ColorFn role(QColor TovraColors::*r);

// Path elements on a 24-unit grid, drawn with strokeSvg.
namespace Glyph {
extern const QString psychology, heart, fingerprint, star, warning, place, leaf, shield, shieldFilled, calendar,
    sparkle, chevron, arrow, cross;
}

TovraLabel* text(const QString& t, double size, ColorFn color, int weight = 400, double height = 0);
TovraLabel* heading(const QString& t, double size, ColorFn color = {});
// A stroke glyph in a palette role, following the skin live.
class RoleIcon : public AppIcon {
    Q_OBJECT
public:
    RoleIcon(const QString& glyph, double size, QColor TovraColors::*color, double stroke = 1.8,
             QWidget* parent = nullptr);
    void setRole(QColor TovraColors::*color);

protected:
    bool event(QEvent* e) override;

private:
    QColor TovraColors::*m_role;
};

// A chip whose fill and text are palette roles; no visible border.
class RolePill : public TovraChip {
    Q_OBJECT
public:
    RolePill(const QString& label, QColor TovraColors::*fill, QColor TovraColors::*ink, QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;

private:
    void apply();
    QColor TovraColors::*m_fill;
    QColor TovraColors::*m_ink;
};

// A column of widgets inside a glass card.
TovraCard* card(QVBoxLayout** column, int spacing = 10, const QMargins& padding = QMargins(20, 18, 20, 18));

// A page: the background, a scroll view over a centred column at most 640
// wide, and the round glass close button at 8, 8.
class MbtiFrame : public QWidget {
    Q_OBJECT
public:
    explicit MbtiFrame(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    QWidget* body() const { return m_body; }
    QScrollArea* scroll() const { return m_scroll; }
    TovraGlassIconButton* closeButton() const { return m_close; }
    // Deletes everything in the column.
    void clear();

signals:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_column;
    TovraGlassIconButton* m_close;
};

}  // namespace MbtiUi
