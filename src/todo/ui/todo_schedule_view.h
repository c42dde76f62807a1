#pragma once
// The schedule view of the planner's todo tab: a week or month calendar
// (Monday first) whose cells show the day's marker and first task titles,
// and the selected day's timeline of all-day rows, timed rows and, on
// today, the now row (a long day's rows are built a screen at a time over the
// next turns of the loop). It only reads the store; its add pill asks the page
// to open the editor for the selected day.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QWidget>

#include "todo/todo_schedule_rules.h"
#include "widgets/pressable.h"
#include "widgets/tovra_button.h"

class QGridLayout;
class QScrollArea;
class QVBoxLayout;
class TodoPill;
class TodoSegTabs;
class TodoTaskTile;
class TovraGlassIconButton;
class TovraFitText;
class TovraLabel;

class TodoDayCell : public Pressable {
    Q_OBJECT
public:
    TodoDayCell(const QDate& day, QWidget* parent = nullptr);
    QDate day() const { return m_day; }
    void setContent(const QList<TodoTask>& tasks, int titles, bool selected, bool today, TodoScheduleRules::Marker marker);
    QStringList titles() const;
    int more() const { return m_more; }
    bool isSelected() const { return m_selected; }
    bool isToday() const { return m_today; }
    TodoScheduleRules::Marker marker() const { return m_marker; }

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    bool event(QEvent* e) override;

private:
    struct Line {
        QString title;
        QColor dot;
        bool done = false;
    };
    QDate m_day;
    QList<Line> m_lines;
    int m_more = 0;
    bool m_selected = false;
    bool m_today = false;
    TodoScheduleRules::Marker m_marker = TodoScheduleRules::Marker::none;
};

// One row of the timeline: the time or "全天", the rail, the tile; or the now row.
class TodoTimelineRow : public QWidget {
    Q_OBJECT
public:
    TodoTimelineRow(const TodoScheduleRules::Row& row, const TodoTask* task, QWidget* parent = nullptr);
    TodoScheduleRules::Row::Kind kind() const { return m_kind; }
    QString timeText() const { return m_time; }
    TodoTaskTile* tile() const { return m_tile; }
    QString taskId() const { return m_taskId; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    TodoScheduleRules::Row::Kind m_kind;
    QString m_time;
    QString m_taskId;
    bool m_done = false;
    TodoTaskTile* m_tile = nullptr;
};

class TodoScheduleView : public QWidget {
    Q_OBJECT
public:
    explicit TodoScheduleView(bool wide = false, QWidget* parent = nullptr);
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    void setBottomRoom(int px);
    TodoScheduleRules::View view() const { return m_view; }
    void page(int step);
    void setWeekMode(bool week);
    void select(const QDate& day);
    void refresh();
    int refreshCount() const { return m_refreshes; }

    QList<TodoDayCell*> cells() const { return m_cells; }
    TodoDayCell* cell(const QDate& day) const;
    int blankCells() const { return m_blanks; }
    QList<TodoTimelineRow*> timelineRows() const { return m_rows; }
    // Timeline rows still to be built: a long day is built a screen at a time.
    int pendingRows() const;
    QWidget* emptyState() const { return m_empty; }
    TovraFitText* titleLabel() const { return m_title; }
    TovraLabel* dayLabel() const { return m_dayLabel; }
    TovraLabel* countLabel() const { return m_count; }
    TodoPill* addPill() const { return m_add; }
    TodoSegTabs* modeToggle() const { return m_mode; }
    Pressable* previousButton() const { return m_prev; }
    Pressable* nextButton() const { return m_next; }

signals:
    void addRequested(QDate day);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // A store change while hidden is caught up when the view shows.
    void storeChanged();
    bool m_dirty = false;
    void arrange();
    void rebuildGrid();
    void rebuildTimeline();
    void appendRows();
    QList<TodoTask> m_dayTasks;
    QList<TodoScheduleRules::Row> m_plan;
    qsizetype m_planned = 0;
    QTimer m_moreRows;
    bool m_wide;
    int m_bottomRoom = 96;
    int m_refreshes = 0;
    TodoScheduleRules::View m_view;
    QWidget* m_calendar = nullptr;
    QWidget* m_dayColumn = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<TodoDayCell*> m_cells;
    QList<QWidget*> m_blankWidgets;
    int m_blanks = 0;
    QVBoxLayout* m_timeline = nullptr;
    QList<TodoTimelineRow*> m_rows;
    QWidget* m_empty = nullptr;
    TovraFitText* m_title = nullptr;
    TovraLabel* m_dayLabel = nullptr;
    TovraLabel* m_count = nullptr;
    TodoPill* m_add = nullptr;
    TodoSegTabs* m_mode = nullptr;
    TovraGlassIconButton* m_prev = nullptr;
    TovraGlassIconButton* m_next = nullptr;
};
