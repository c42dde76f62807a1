#pragma once
// TodoTaskTile: the card of one task wherever the planner lists tasks. A tap
// folds its steps open or opens the editor; the state chip changes its state;
// a right click, a long press or the menu key opens the task menu at the
// pointer. Every change goes through the task store.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPoint>
#include <QWidget>

#include "todo/todo_models.h"
#include "todo/todo_planner_rules.h"
#include "widgets/menu.h"
#include "widgets/pressable.h"

class MotionValue;
class TodoPill;
class QVBoxLayout;

// The card itself: title, time, note and chips painted in one piece, the
// state chip over its bottom right (a sibling in the tile, so the card has no
// child widgets to paint).
class TodoTileCard : public Pressable {
    Q_OBJECT
public:
    TodoTileCard(const TodoTask& task, bool compact, QWidget* parent = nullptr);
    void setTask(const TodoTask& task);
    void setExpanded(bool on);
    TodoTileLook look() const { return m_look; }
    TodoPill* stateChip() const { return m_chip; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    // The chip texts in the bottom row, in order (category, list, marks).
    QStringList chipTexts() const;

signals:
    void menuRequested(QPoint globalPos);

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Chip {
        QString text;
        enum class Kind { category, list, meta } kind;
        QColor color;  // category colour or meta dot
        QRectF rect;
    };
    struct Geometry {
        QRectF title, chevron, time, note;
        QList<Chip> chips;
        QRectF chipSlot;
        double height = 0;
    };
    Geometry layout(double width) const;
    // layout() for the width, kept until the task, the chip or the palette changes.
    const Geometry& geometryFor(double width) const;
    void invalidate();
    void placeChip();
    void syncChip();

    TodoTask m_task;
    bool m_compact;
    bool m_expanded = false;
    TodoTileLook m_look;
    TodoTileLook m_was;
    MotionValue* m_blend = nullptr;  // old look to new, 160 ms
    MotionValue* m_turn = nullptr;   // the chevron's half turn
    TodoPill* m_chip = nullptr;
    QPoint m_pressAt;
    mutable Geometry m_geo;
    mutable double m_geoWidth = -1;
    // Heights asked for at other widths (layouts try several in one pass).
    mutable QHash<int, int> m_heights;
};

class TodoSubtaskRow : public Pressable {
    Q_OBJECT
public:
    TodoSubtaskRow(const TodoSubtask& subtask, QWidget* parent = nullptr);
    void setSubtask(const TodoSubtask& subtask);
    const TodoSubtask& subtask() const { return m_subtask; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    TodoSubtask m_subtask;
    QWidget* m_check = nullptr;  // pops in when done
    class AppIcon* m_checkIcon = nullptr;
};

class TodoTaskTile : public QWidget {
    Q_OBJECT
public:
    TodoTaskTile(const TodoTask& task, bool compact = false, QWidget* parent = nullptr);
    void setTask(const TodoTask& task);
    const TodoTask& task() const { return m_task; }
    bool expanded() const { return m_expanded; }
    TodoTileCard* card() const { return m_card; }
    QList<TodoSubtaskRow*> subtaskRows() const { return m_rows; }

    // The task menu at a global point; the state chip's menu under the chip.
    QCoro::Task<> openMenu(QPoint globalPos);
    QCoro::Task<> openStateMenu();
    static QList<TovraMenuItem> menuItems(const TodoTask& task, const TovraColors& c);
    static QList<TovraMenuItem> stateItems(const TovraColors& c);

private:
    void tapped();
    void syncRows();

    TodoTask m_task;
    bool m_compact;
    bool m_expanded = false;
    TodoTileCard* m_card = nullptr;
    QWidget* m_steps = nullptr;
    QVBoxLayout* m_stepsBox = nullptr;
    QList<TodoSubtaskRow*> m_rows;
};
