#pragma once
// The ledger's own date and time dialog: a month calendar, hour and minute
// wheels and, for a full date and time, three quick choices. Opened in one
// of three modes; every way out but "确定" gives no result.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QTime>
#include <QWidget>
#include <optional>

#include "ledger/ledger_picker_state.h"
#include "widgets/pressable.h"

class MotionValue;
class AccentButton;

// A drum of two-digit numbers 0..count-1 that snaps to whole items and does
// not wrap. Reports every item that reaches the centre, also mid-motion.
class LedgerNumberWheel : public QWidget {
    Q_OBJECT
public:
    LedgerNumberWheel(int count, int initial, const QString& name, QWidget* parent = nullptr);
    int selected() const { return m_selected; }
    int count() const { return m_count; }
    // Without animation (the quick choices).
    void jumpTo(int index);
    // One item up or down with the snap animation.
    void step(int delta);
    static constexpr double kItemHeight = 26;

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    double offset() const;
    void setOffset(double items);
    void report();

    int m_count;
    int m_selected;
    double m_dragOffset = 0;
    std::optional<double> m_dragStartY;
    double m_dragStartOffset = 0;
    MotionValue* m_motion;
    bool m_dragging = false;
};

class LedgerDateTimeDialog : public QWidget {
    Q_OBJECT
public:
    LedgerDateTimeDialog(const QDateTime& initial, LedgerPickerMode mode, QWidget* parent = nullptr);
    const LedgerPickerState& state() const { return m_state; }
    // Day cells of the month on show, blank ones included.
    QList<Pressable*> dayCells() const { return m_cells; }
    int rows() const;
    Pressable* previousArrow() const { return m_prev; }
    Pressable* nextArrow() const { return m_next; }
    LedgerNumberWheel* hourWheel() const { return m_hourWheel; }
    LedgerNumberWheel* minuteWheel() const { return m_minuteWheel; }
    Pressable* quickChip(int index) const { return index >= 0 && index < m_chips.size() ? m_chips[index] : nullptr; }
    AccentButton* cancelButton() const { return m_cancel; }
    AccentButton* okButton() const { return m_ok; }

signals:
    void confirmed(const QDateTime& result);
    void cancelled();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void rebuildGrid();
    void sync();

    LedgerPickerState m_state;
    class LedgerText* m_monthTitle = nullptr;
    Pressable* m_prev = nullptr;
    Pressable* m_next = nullptr;
    QWidget* m_grid = nullptr;
    QList<Pressable*> m_cells;
    LedgerNumberWheel* m_hourWheel = nullptr;
    LedgerNumberWheel* m_minuteWheel = nullptr;
    QList<Pressable*> m_chips;
    AccentButton* m_cancel = nullptr;
    AccentButton* m_ok = nullptr;
};

// The picked day at 00:00, or nullopt.
QCoro::Task<std::optional<QDateTime>> showLedgerDatePicker(const QWidget* context, QDateTime initial);
// Only the hour and minute; the caller keeps its own date.
QCoro::Task<std::optional<QTime>> showLedgerTimePicker(const QWidget* context, QDateTime initial);
QCoro::Task<std::optional<QDateTime>> showLedgerDateTimePicker(const QWidget* context, QDateTime initial);
