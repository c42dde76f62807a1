#pragma once
// The rules of the ledger's date and time dialog: the month on show, the
// picked day, hour and minute, the quick choices and the result.

#include <QDate>
#include <QDateTime>
#include <QString>

enum class LedgerPickerMode { date, time, dateTime };

class LedgerPickerState {
public:
    LedgerPickerState(const QDateTime& initial, LedgerPickerMode mode);

    LedgerPickerMode mode() const { return m_mode; }
    bool showDate() const { return m_mode != LedgerPickerMode::time; }
    bool showTime() const { return m_mode != LedgerPickerMode::date; }
    bool showQuickChips() const { return m_mode == LedgerPickerMode::dateTime; }
    QString title() const;

    QDate month() const { return m_month; }  // the 1st of the month on show
    QDate pick() const { return m_pick; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    // "2026 年 12 月"
    QString monthTitle() const;

    void previousMonth() { m_month = m_month.addMonths(-1); }
    void nextMonth() { m_month = m_month.addMonths(1); }
    // A day of the month on show; days outside it are ignored.
    void selectDay(int day);
    void setHour(int h);
    void setMinute(int m);

    // The three quick choices, against the local now.
    void quickNow(const QDateTime& now);
    void quickYesterday(const QDateTime& now);
    void quickMorning();

    // The picked day at the picked hour and minute, seconds 0.
    QDateTime result() const;

private:
    LedgerPickerMode m_mode;
    QDate m_month, m_pick;
    int m_hour = 0, m_minute = 0;
};
