#pragma once
// The planner's small shared views: its scope, the segment tabs over the
// kit's segmented control, the side rail over ModuleRail, the close button,
// the pill every chip and tap field is drawn with, and its stroke icons.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "theme/tokens.h"
#include "todo/todo_planner_rules.h"
#include "widgets/pressable.h"

class ModuleRail;
class TovraGlassIconButton;
class TovraSegmentedControl;

QColor todoRoleColor(const TovraColors& c, TodoColorRole role);

namespace TodoIcons {
QString back();
QString check();
QString board();
QString rings();
QString plus();
QString chevronDown();
QString chevronLeft();
QString chevronRight();
QString page();
QString flag();
QString bin();
QString cross();
QString bolt();
QString clock();
QString calendar();
QString bell();
QString list();
}  // namespace TodoIcons

// Holds one child; the palette and its skin already flow down through
// TovraContext::c, so every planner page, sheet and dialog sits in one.
class TodoScope : public QWidget {
    Q_OBJECT
public:
    explicit TodoScope(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

private:
    QWidget* m_child;
};

// Equal segments with int values; a tap reports its value, the selected one too.
class TodoSegTabs : public QWidget {
    Q_OBJECT
public:
    TodoSegTabs(const QList<std::pair<int, QString>>& items, int value, bool compact, QWidget* parent = nullptr);
    void setValue(int v);
    int value() const { return m_value; }
    TovraSegmentedControl* control() const { return m_control; }
    Pressable* segment(int value) const;

signals:
    void changed(int value);

protected:
    bool event(QEvent* e) override;

private:
    void restyle();
    QList<std::pair<int, QString>> m_items;
    int m_value;
    bool m_compact;
    TovraSegmentedControl* m_control;
};

// ModuleRail with the planner's three tabs by id.
ModuleRail* makeTodoRail(const QString& current, QWidget* parent = nullptr);
QString todoRailTitle(const QString& current);

TovraGlassIconButton* makeTodoCloseButton(int diameter = 32, QWidget* parent = nullptr);

// A transparent, frameless vertical scroll area around body, with the app's scrolling.
class QScrollArea* makeTodoScroll(QWidget* body);

// The small bar on top of a sheet.
class TodoDragHandle : public QWidget {
    Q_OBJECT
public:
    explicit TodoDragHandle(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// How a pill looks for a palette and its selected state.
struct TodoPillLook {
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    QColor text;
    int weight = 500;
    double size = 13;
    std::optional<QColor> dot;
    QString icon;
    QColor iconColor;
    enum class Trailing { none, chevron, chevronDown, checkCircle, emptyCircle } trailing = Trailing::none;
    QColor trailingColor;
    bool leftAligned = false;  // tap fields and rows; chips are centred
    double radius = 999;
    bool glow = false;
};
using TodoPillStyle = std::function<TodoPillLook(const TovraColors& c, bool selected)>;

// A chip, a tap field or a choice row: dot or icon, label, trailing mark.
class TodoPill : public Pressable {
    Q_OBJECT
public:
    TodoPill(const QString& label, TodoPillStyle style, int height = 32, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    void setStyleFn(TodoPillStyle style);
    TodoPillLook look() const;
    QSize sizeHint() const override;
    // Chips keep their label whole; tap fields and rows may narrow.
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    bool event(QEvent* e) override;

private:
    QString m_label;
    TodoPillStyle m_style;
    int m_height;
    bool m_selected = false;
};

// Common pill looks.
namespace TodoPills {
// Tinted and outlined with the accent when selected; the label in `selectedText` then.
TodoPillStyle choice(std::function<QColor(const TovraColors&)> selectedText = {}, std::optional<QColor> dot = std::nullopt,
                     QString icon = {});
// An icon, the text and a chevron, left-aligned on a quiet fill.
TodoPillStyle tapField(QString icon);
}  // namespace TodoPills

// A dot and a soft label, as narrow as its content.
class TodoMeta : public QWidget {
    Q_OBJECT
public:
    TodoMeta(std::function<QColor(const TovraColors&)> dot, const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    std::function<QColor(const TovraColors&)> m_dot;
    QString m_label;
};
