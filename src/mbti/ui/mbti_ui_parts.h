#pragma once
// Small pieces both tests' screens and the tests centre share: our stroke
// glyphs, labels by palette role, the card column, the icon tile, the history
// row, the page frame with its round close button, the quit question and the
// share card's export steps.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "theme/tokens.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_label.h"

class QScrollArea;
class QScrollBar;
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
// A square tile with a rounded corner of 14, a fill role and a centred glyph in accentInk.
QWidget* tile(const QString& glyph, double side, double iconSize, QColor TovraColors::*fill);
// A tappable history entry: the label over the date line, a chevron at the right.
TovraCard* historyCard(const QString& label, const QString& date, double labelHeight = 0);

// A page: the background, a scroll view over a centred column at most
// maxWidth wide, and the round glass close button at 8, 8.
class MbtiFrame : public QWidget {
    Q_OBJECT
public:
    explicit MbtiFrame(int maxWidth = 640, QWidget* parent = nullptr);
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

// "退出测试？": true only for "退出"; "继续作答", Esc and a tap outside give false.
// Object names start with prefix ("mbti" gives mbti-quit-dialog, -stay, -leave).
QCoro::Task<bool> askQuitTest(QWidget* context, const QString& prefix);

// Waits ms on the motion layer's clock (stepped in tests; at once under
// reduced motion).
QCoro::Task<> motionWait(QObject* owner, int ms);
// Brings a share card into view, its top at 8 % of the free height, over
// 240 ms easing out; then the end of the frame and a further 160 ms.
QCoro::Task<> bringCardIntoView(QObject* owner, QScrollArea* scroll, QWidget* card);
// The widget drawn at the pixel ratio as PNG bytes (empty when encoding failed).
QByteArray renderPng(QWidget* w, qreal ratio = 3);

}  // namespace MbtiUi
