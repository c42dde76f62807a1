#pragma once
// The today view of the planner's todo tab: the progress summary, the three
// state panels (to do, doing, done) with keyed animated columns of task
// tiles, and the foot. It rebuilds from the task store and the focus timer
// on every notification; tiles are kept by task id, and a long day's are
// built a screen at a time over the next turns of the loop.

#include <QDate>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QWidget>

#include "todo/todo_models.h"

class QScrollArea;
class QVBoxLayout;
class TodoMeta;
class TodoTaskTile;
class TovraAnimatedColumn;
class TovraCountUp;
class TovraLabel;
class TovraProgressBar;

class TodoSummaryCard : public QWidget {
    Q_OBJECT
public:
    explicit TodoSummaryCard(QWidget* parent = nullptr);
    void setFigures(const QList<TodoTask>& today, int focusMinutes, int streak);
    void setWide(bool wide);
    TovraLabel* progressLabel() const { return m_progress; }
    TovraProgressBar* bar() const { return m_bar; }
    TovraCountUp* bigNumber() const { return m_big; }
    TovraLabel* focusLabel() const { return m_focus; }
    QList<TodoMeta*> counts() const { return m_counts; }

private:
    void arrange();
    bool m_wide = false;
    TovraLabel* m_title = nullptr;
    TovraLabel* m_progress = nullptr;
    TovraProgressBar* m_bar = nullptr;
    TovraCountUp* m_big = nullptr;
    QWidget* m_bigRow = nullptr;
    QList<TodoMeta*> m_counts;
    QWidget* m_countRow = nullptr;
    TovraLabel* m_focus = nullptr;
    QWidget* m_inner = nullptr;
};

class TodoStatePanel : public QWidget {
    Q_OBJECT
public:
    TodoStatePanel(TodoTaskState state, QWidget* parent = nullptr);
    // instant: the tiles stand at once, with no entrance (the first fill).
    void setTasks(const QList<TodoTask>& tasks, bool instant = false);
    void setWide(bool wide);
    TodoTaskState state() const { return m_state; }
    int count() const { return m_count; }
    TovraAnimatedColumn* column() const { return m_column; }
    TovraLabel* countLabel() const { return m_countLabel; }
    TodoTaskTile* tileOf(const QString& taskId) const { return m_tiles.value(taskId); }
    QStringList keys() const;
    // Tiles still to be built: a long list is built a screen at a time.
    int pendingTiles() const;

private:
    void fill(bool instant, bool refresh);
    QList<TodoTask> m_tasks;
    QTimer m_more;
    TodoTaskState m_state;
    int m_count = 0;
    bool m_wide = false;
    TovraLabel* m_countLabel = nullptr;
    TovraAnimatedColumn* m_column = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_box = nullptr;
    QHash<QString, TodoTaskTile*> m_tiles;
    QStringList m_order;  // task ids on show
    QWidget* m_empty = nullptr;
};

class TodoTodayView : public QWidget {
    Q_OBJECT
public:
    explicit TodoTodayView(bool wide = false, QWidget* parent = nullptr);
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    // Reads the store and the focus timer again (also on their notifications).
    void rebuild();
    TodoSummaryCard* summary() const { return m_summary; }
    TodoStatePanel* panel(TodoTaskState s) const { return m_panels.value(int(s)); }
    int rebuildCount() const { return m_rebuilds; }
    // Room kept free under the narrow list for the floating tab bar.
    void setBottomRoom(int px);
    // Tiles of the three panels still to be built.
    int pendingTiles() const;

private:
    void arrange();
    bool m_wide;
    int m_rebuilds = 0;
    // Today's tasks as last read; read again after a store change or at a new day.
    QList<TodoTask> m_today;
    QDate m_todayDate;
    bool m_storeChanged = true;
    int m_bottomRoom = 96;
    TodoSummaryCard* m_summary = nullptr;
    QList<TodoStatePanel*> m_panels;
    QWidget* m_foot = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_narrowBody = nullptr;
    QWidget* m_wideBody = nullptr;
};
