#pragma once
// The calendar date picker shown by showTovraDatePicker: a header with the
// picked day and the switch to typing a date, a month bar (year list
// toggle, previous and next month), the day grid or the year list, and
// "取消" / "确定". Days outside first..last
// cannot be picked and the months outside cannot be paged to. Keyboard:
// arrows move the day (a week up and down), Page Up / Page Down a month
// (with Shift a year), Home / End the month's first and last day, Enter
// confirms, Esc cancels (the navigator's).

#include <QDate>
#include <QWidget>

class Pressable;
class TovraTextButton;

class TovraCalendarGrid;

class TovraDatePicker : public QWidget {
    Q_OBJECT
public:
    TovraDatePicker(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);

    QDate selected() const;
    QDate first() const { return m_first; }
    QDate last() const { return m_last; }
    // The first day of the month on show.
    QDate shownMonth() const;
    bool yearMode() const;

    bool canPagePrevious() const;
    bool canPageNext() const;
    void pagePrevious();
    void pageNext();
    void setYearMode(bool on);
    // Typing the date instead of picking it ("2026/12/15").
    void setInputMode(bool on);
    bool inputMode() const { return m_inputMode; }
    class TovraField* inputField() const { return m_field; }
    Pressable* modeToggle() const { return m_modeToggle; }
    // The error under the typed date ("格式无效。", "超出范围。"), empty when none.
    QString inputError() const { return m_error; }
    // A typed date: invalid when it is not one.
    static QDate parseTyped(const QString& text);

    TovraCalendarGrid* grid() const { return m_grid; }
    Pressable* yearToggle() const { return m_yearToggle; }
    Pressable* previousButton() const { return m_prev; }
    Pressable* nextButton() const { return m_next; }
    TovraTextButton* cancelButton() const { return m_cancel; }
    TovraTextButton* okButton() const { return m_ok; }

    // "12月15日周二", "2026年12月".
    static QString headerText(QDate d);
    static QString monthText(QDate d);

    QSize sizeHint() const override;

signals:
    void picked(QDate day);
    void cancelled();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void sync();
    void accept();

    QDate m_first, m_last;
    TovraCalendarGrid* m_grid = nullptr;
    Pressable* m_yearToggle = nullptr;
    Pressable* m_prev = nullptr;
    Pressable* m_next = nullptr;
    TovraTextButton* m_cancel = nullptr;
    TovraTextButton* m_ok = nullptr;
    Pressable* m_modeToggle = nullptr;
    QWidget* m_calendar = nullptr;
    QWidget* m_inputBox = nullptr;
    class TovraField* m_field = nullptr;
    class QLabel* m_errorLabel = nullptr;
    QString m_error;
    bool m_inputMode = false;
};

// The day grid and the year list; focusable, painted in one piece.
class TovraCalendarGrid : public QWidget {
    Q_OBJECT
public:
    TovraCalendarGrid(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);

    QDate selected() const { return m_selected; }
    void setSelected(QDate d);  // clamped into first..last; shows its month
    QDate shownMonth() const { return m_month; }
    void setShownMonth(QDate month);  // clamped to the months of first..last
    bool yearMode() const { return m_yearMode; }
    void setYearMode(bool on);
    // Weeks from Monday (the weekday heads and the leading blanks follow).
    void setMondayFirst(bool on);
    bool mondayFirst() const { return m_mondayFirst; }
    // Months outside first..last can be shown too (their days stay inert).
    void setFreePaging(bool on) { m_freePaging = on; }

    // Where a day's cell is (day mode; empty when not on show), and the day
    // under a point (invalid when none).
    QRect cellRect(QDate d) const;
    QDate dayAt(QPoint p) const;
    QRect yearRect(int year) const;
    int yearAt(QPoint p) const;

    static constexpr int kCell = 40;
    static constexpr int kHeadRow = 32;
    static constexpr int kYearRowH = 34;
    static constexpr int kYearRows = 8;
    QSize sizeHint() const override { return QSize(7 * kCell, kHeadRow + 6 * kCell); }

signals:
    void changed();
    void activatedDay();  // Enter on the grid

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QDate clampDay(QDate d) const;
    void keepYearVisible();
    QDate m_first, m_last, m_selected, m_month;
    bool m_yearMode = false;
    bool m_mondayFirst = false;
    bool m_freePaging = false;
    int m_yearTop = 0;  // first year row on show
    QPoint m_hover{-1, -1};
};
