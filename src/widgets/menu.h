#pragma once
// A small drop-down menu on the root navigator: a floating glass list placed
// under an anchor (its top a gap below the anchor, right edges aligned) or at
// a point (a context menu), one row per item with its icon and a check on
// the current one. A row with a colour shows its icon (or a dot) on a small
// square tinted with it and its label bold in it. Up/Down move, Enter
// chooses, Esc or a tap outside closes without a choice.

#include <QColor>
#include <QPoint>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "widgets/pressable.h"

class QWidget;

struct TovraMenuItem {
    QString id;
    QString label;
    QString icon;        // shipped icon name or SVG path elements
    QString objectName;  // test and accessibility handle
    std::optional<QColor> color = std::nullopt;
    bool dot = false;  // a dot in place of the icon
};

struct TovraMenuArgs {
    int width = 120;
    int rowHeight = 38;
    int gap = 8;
};

class TovraMenuRow : public Pressable {
    Q_OBJECT
public:
    TovraMenuRow(const TovraMenuItem& item, bool checked, int height, QWidget* parent = nullptr);
    QString id() const { return m_item.id; }
    bool checked() const { return m_checked; }

protected:
    void paintContent(QPainter& p) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TovraMenuItem m_item;
    bool m_checked;
};

// The chosen id, or nothing when the menu closed without a choice.
QCoro::Task<std::optional<QString>> showTovraMenu(QWidget* anchor, QList<TovraMenuItem> items, QString current,
                                                  TovraMenuArgs args = {});
// The same list with its top left corner at a global point (moved inside the window).
QCoro::Task<std::optional<QString>> showTovraMenuAt(QWidget* context, QPoint globalPos, QList<TovraMenuItem> items,
                                                    QString current, TovraMenuArgs args = {});
