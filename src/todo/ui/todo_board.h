#pragma once
// The planner's data tab: a day bar, the review panel with the day's
// highlights and review, the task panel with its figures and a seven-day
// chart, and the focus panel. Once after its first frame it writes the
// automatic review of today when the time has come and none is stored.
// Also here: the titled panel card, the seven-bar mini chart, the panel's
// small action button and the day detail sheet.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "todo/todo_board_rules.h"
#include "widgets/pressable.h"

class AccentButton;
class MotionValue;
class QScrollArea;
class QVBoxLayout;
class TodoPill;
class TovraGlassIconButton;
class TovraLabel;
class TovraProgressBar;
class TovraTextView;

// Keeps the target values and works out the moving heights on request, so values() gives the new
// numbers while the bars are still on their way.
class TodoMiniBars : public QWidget {
    Q_OBJECT
public:
    // height covers the bars and their labels; showValues adds room above them.
    TodoMiniBars(QList<int> values, QStringList labels, std::function<QColor(const TovraColors&)> color, int height,
                 bool showValues, QWidget* parent = nullptr);
    void setValues(const QList<int>& values, const QStringList& labels);
    QList<int> values() const { return m_values; }
    TodoMiniBarsGeometry geometry() const { return TodoMiniBarsGeometry::of(m_values, m_height); }
    // The bar rectangles as drawn now (animated heights), left to right.
    QList<QRectF> barRects() const;
    // Leaves out the room for figures; the fixed height set in the constructor decides.
    QSize sizeHint() const override { return QSize(200, m_height); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QList<int> m_values;
    QStringList m_labels;
    std::function<QColor(const TovraColors&)> m_color;
    int m_height;
    bool m_showValues;
    // Bar heights at the start of the latest change; empty until the values first change.
    QList<double> m_from;
    // Progress of a change from 0 to 1. It begins at 1, so the first values stand at their target
    // heights at once.
    MotionValue* m_grow;
};

class TodoMiniAction : public Pressable {
    Q_OBJECT
public:
    explicit TodoMiniAction(const QString& label, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;

private:
    QString m_label;
};

class TodoPanel : public QWidget {
    Q_OBJECT
public:
    // The panel takes over content and action; action may be null.
    TodoPanel(const QString& title, const QString& icon, QWidget* content, int minHeight, TodoMiniAction* action = nullptr,
              QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;

private:
    class AppIcon* m_glyph = nullptr;
};

class TodoDayDetailSheet : public QWidget {
    Q_OBJECT
public:
    // onEdit may be empty, in which case the caller can connect to editButton().
    TodoDayDetailSheet(const QDate& day, const QList<TodoHighlight>& highlights, std::optional<DailyReview> review,
                       const QString& autoLine, std::function<void()> onEdit, QWidget* parent = nullptr);
    QList<TovraTextView*> highlightTexts() const { return m_highlights; }
    TovraTextView* reviewText() const { return m_review; }
    AccentButton* editButton() const { return m_edit; }
    TovraGlassIconButton* closeButton() const { return m_close; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;

private:
    QList<TovraTextView*> m_highlights;
    TovraTextView* m_review = nullptr;
    AccentButton* m_edit = nullptr;
    TovraGlassIconButton* m_close = nullptr;
};

class TodoBoard : public QWidget {
    Q_OBJECT
public:
    explicit TodoBoard(bool wide = false, QWidget* parent = nullptr);
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    void setBottomRoom(int px);
    QDate day() const { return m_day; }
    void setDay(const QDate& day);
    void stepDay(int days);
    QCoro::Task<> pickDay();
    QCoro::Task<> openDayDetail();
    // The automatic review, tried once per board.
    QCoro::Task<> maybeAutoReview();
    bool autoReviewTried() const { return m_tried; }
    int rebuildCount() const { return m_rebuilds; }

    QList<TodoHighlight> highlights() const;
    TodoPill* dayChipButton() const { return m_chip; }
    TodoPill* todayChip() const { return m_todayChip; }
    Pressable* backArrow() const { return m_backArrow; }
    Pressable* forwardArrow() const { return m_forwardArrow; }
    TovraLabel* percentLabel() const { return m_percent; }
    TovraLabel* ratioLabel() const { return m_ratio; }
    // Cells 0 to 3 are done, not done, streak and number of tasks; another index gives null.
    TovraLabel* statValue(int i) const { return m_stats.value(i); }
    TovraLabel* weekSumLabel() const { return m_weekSum; }
    TovraLabel* focusBigLabel() const { return m_focusBig; }
    TovraLabel* focusWeekLabel() const { return m_focusWeek; }
    TodoMiniBars* taskBars() const { return m_taskBars; }
    TodoMiniBars* focusBars() const { return m_focusBars; }
    // Gives the text views, not the row widgets held in m_highlightRows.
    QList<TovraTextView*> highlightRows() const { return m_highlightTexts; }
    TovraLabel* noHighlightLabel() const { return m_noHighlights; }
    TovraTextView* reviewLine() const { return m_reviewLine; }
    TovraLabel* autoLine() const { return m_autoLine; }
    TovraLabel* footerLabel() const { return m_footer; }
    TodoMiniAction* detailAction() const { return m_detail; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // Hidden boards catch up when shown; a timer tick that ends no session changes nothing here.
    void requestRebuild();
    void focusChanged();
    void rebuild();
    void arrange();
    QWidget* dayBar();
    QWidget* reviewCard();
    QWidget* taskCard();
    QWidget* focusCard();
    bool m_wide;
    bool m_tried = false;
    bool m_dirty = false;
    // Length of the session list at the last rebuild; -1, which no list has, before the first.
    qsizetype m_sessionCount = -1;
    QDateTime m_lastSession;
    int m_bottomRoom = 96;
    int m_rebuilds = 0;
    QDate m_day;
    // These five parts move between layouts in arrange() and must outlive m_body, which is deleted
    // and made anew each time.
    QWidget* m_bar = nullptr;
    QWidget* m_review = nullptr;
    QWidget* m_tasks = nullptr;
    QWidget* m_focus = nullptr;
    // The same label as m_footer.
    QWidget* m_foot = nullptr;
    QWidget* m_body = nullptr;
    TodoPill* m_chip = nullptr;
    TodoPill* m_todayChip = nullptr;
    Pressable* m_backArrow = nullptr;
    Pressable* m_forwardArrow = nullptr;
    TovraLabel* m_percent = nullptr;
    TovraLabel* m_ratio = nullptr;
    TovraProgressBar* m_progress = nullptr;
    // Filled by taskCard() in the order in which rebuild() writes to it.
    QList<TovraLabel*> m_stats;
    TovraLabel* m_weekSum = nullptr;
    TodoMiniBars* m_taskBars = nullptr;
    TovraLabel* m_focusBig = nullptr;
    TovraLabel* m_focusWeek = nullptr;
    TodoMiniBars* m_focusBars = nullptr;
    QVBoxLayout* m_highlightBox = nullptr;
    // Runs parallel to m_highlightRows: entry i is the text inside row i, so both are cleared and
    // filled together.
    QList<TovraTextView*> m_highlightTexts;
    QList<QWidget*> m_highlightRows;
    TovraLabel* m_noHighlights = nullptr;
    TovraTextView* m_reviewLine = nullptr;
    TovraLabel* m_autoLine = nullptr;
    TovraLabel* m_footer = nullptr;
    TodoMiniAction* m_detail = nullptr;
};
