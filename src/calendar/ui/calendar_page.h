#pragma once
// The calendar page ("/calendar"): header, the month card (month bar,
// weekday heads, the 6 x 7 day grid, the selected-day strip) and the card
// of every countdown and anniversary. Two scrolling columns from 900 wide,
// else one. Keys: arrows move the selected day, Page Up / Page Down change
// the month, Enter opens the mark sheet for the selected day. The rules
// live in CalendarPageController; marks change only through the mark sheet.

#include <QWidget>

#include "calendar/calendar_grid.h"
#include "calendar/calendar_page_controller.h"
#include "widgets/pressable.h"

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class TovraButton;
class TovraCard;
class TovraFieldScope;
class TovraGlassIconButton;
class TovraLabel;
class TovraTextButton;

// One day of the grid: number, mark dot and small label.
class CalendarDayCell : public Pressable {
    Q_OBJECT
public:
    explicit CalendarDayCell(QWidget* parent = nullptr);
    struct Look {
        CalDay day;
        bool today = false;
        bool selected = false;
        std::optional<CalendarMarkKind> dot;  // kind of the day's first mark
        CalendarDayLabel label;               // empty for outside days
        bool ring = false;                    // the grid has the keyboard on this day
    };
    void setLook(const Look& look);
    const Look& look() const { return m_look; }

protected:
    void paintContent(QPainter& p) override;
    bool event(QEvent* e) override;

private:
    Look m_look;
};

// The 42 cells; focusable, so the arrow keys reach the page from it.
class CalendarMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit CalendarMonthGrid(CalendarPageController* controller, QWidget* parent = nullptr);
    void refresh();
    CalendarDayCell* cell(int i) const { return m_cells.value(i); }
    CalendarDayCell* cellFor(const QDate& d) const;
    static constexpr int kRowHeight = 40;
    QSize sizeHint() const override { return QSize(7 * 44, 6 * kRowHeight); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    CalendarPageController* m_controller;
    QList<CalendarDayCell*> m_cells;
};

// About the selected day: date, weekday, "今天", lunar detail, marks.
class CalendarSelectedStrip : public QWidget {
    Q_OBJECT
public:
    explicit CalendarSelectedStrip(CalendarPageController* controller, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    CalendarPageController* m_controller;
};

// One mark of the list; a tap opens it in the mark sheet.
class CalendarMarkTile : public Pressable {
    Q_OBJECT
public:
    CalendarMarkTile(const CalendarMark& mark, const QDate& today, QWidget* parent = nullptr);
    const CalendarMark& mark() const { return m_mark; }
    // The figure on the right: the day count, or "今天".
    QString figureText() const;
    QString unitText() const;   // empty on the day itself
    QString yearText() const;   // "第 6 年", or empty
    QString dateLine() const;   // "2025年3月5日 · 每年"
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    bool event(QEvent* e) override;

private:
    CalendarMark m_mark;
    QDate m_today;
};

// Whether the marks follow an account: a dot and "已同步" or "仅本机";
// compact shows only the dot, with the text as its tool tip.
class CalendarSyncBadge : public QWidget {
    Q_OBJECT
public:
    explicit CalendarSyncBadge(QWidget* parent = nullptr);
    void setState(bool signedIn, bool compact);
    QString text() const;
    bool isCompact() const { return m_compact; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    bool m_signedIn = false;
    bool m_compact = false;
};

class CalendarPage : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPage(QWidget* parent = nullptr);

    CalendarPageController* controller() const { return m_controller; }
    CalendarMonthGrid* grid() const { return m_grid; }
    CalendarSelectedStrip* strip() const { return m_strip; }
    CalendarSyncBadge* syncBadge() const { return m_badge; }
    TovraButton* todayPill() const { return m_todayPill; }
    TovraGlassIconButton* addButton() const { return m_add; }
    TovraGlassIconButton* backButton() const { return m_back; }
    QList<CalendarMarkTile*> tiles() const { return m_tiles; }
    QWidget* emptyMarks() const { return m_empty; }
    bool isWide() const { return m_wide; }

    // Opens the mark sheet: a new mark (on `day` when given) or `mark`.
    void openSheet(std::optional<CalendarMark> mark, std::optional<QDate> day = std::nullopt);
    void back();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void refresh();
    void rebuildMarks();
    void relayout();
    QWidget* buildHeader();
    QWidget* buildMonthCard();
    QWidget* buildMarksCard();

    CalendarPageController* m_controller;
    QVBoxLayout* m_outer = nullptr;
    QWidget* m_header = nullptr;
    CalendarSyncBadge* m_badge = nullptr;
    TovraButton* m_todayPill = nullptr;
    TovraGlassIconButton* m_add = nullptr;
    TovraGlassIconButton* m_back = nullptr;
    TovraLabel* m_monthLabel = nullptr;
    TovraCard* m_monthCard = nullptr;
    TovraCard* m_marksCard = nullptr;
    TovraGlassIconButton* m_prev = nullptr;
    TovraGlassIconButton* m_next = nullptr;
    bool m_tight = false;
    CalendarMonthGrid* m_grid = nullptr;
    CalendarSelectedStrip* m_strip = nullptr;
    TovraFieldScope* m_monthScope = nullptr;
    TovraFieldScope* m_marksScope = nullptr;
    TovraLabel* m_count = nullptr;
    QVBoxLayout* m_marksColumn = nullptr;
    QList<CalendarMarkTile*> m_tiles;
    QWidget* m_empty = nullptr;
    QScrollArea* m_leftScroll = nullptr;
    QScrollArea* m_rightScroll = nullptr;
    QVBoxLayout* m_leftColumn = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    QHBoxLayout* m_body = nullptr;
    bool m_wide = false;
    bool m_laidOut = false;
};
