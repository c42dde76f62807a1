/*
 * Keeps the picked day, the hour and minute, and the month on show as separate values, which
 * result joins at the end. Paging moves the month alone, so the pick may lie outside it until
 * selectDay or a quick choice brings the two together.
 */
#include "ledger/ledger_picker_state.h"

#include <algorithm>

LedgerPickerState::LedgerPickerState(const QDateTime& initial, LedgerPickerMode mode)
    : m_mode(mode),
      m_month(initial.date().year(), initial.date().month(), 1),
      m_pick(initial.date()),
      m_hour(initial.time().hour()),
      m_minute(initial.time().minute()) {}

QString LedgerPickerState::title() const {
    return m_mode == LedgerPickerMode::date ? QStringLiteral("选择日期") : QStringLiteral("选择时间");
}

QString LedgerPickerState::monthTitle() const {
    return QStringLiteral("%1 年 %2 月").arg(m_month.year()).arg(m_month.month());
}

void LedgerPickerState::selectDay(int day) {
    // Checked against the month on show, not the picked one: 30 is ignored in February, so m_pick
    // cannot become an invalid date here.
    if (day < 1 || day > m_month.daysInMonth()) return;
    m_pick = QDate(m_month.year(), m_month.month(), day);
}

void LedgerPickerState::setHour(int h) { m_hour = std::clamp(h, 0, 23); }
void LedgerPickerState::setMinute(int m) { m_minute = std::clamp(m, 0, 59); }

void LedgerPickerState::quickNow(const QDateTime& now) {
    m_pick = now.date();
    m_month = QDate(m_pick.year(), m_pick.month(), 1);
    m_hour = now.time().hour();
    m_minute = now.time().minute();
}

void LedgerPickerState::quickYesterday(const QDateTime& now) {
    // The hour and minute stay as they were.
    m_pick = now.addSecs(-86'400).date();
    m_month = QDate(m_pick.year(), m_pick.month(), 1);
}

void LedgerPickerState::quickMorning() {
    m_hour = 9;
    m_minute = 0;
}

QDateTime LedgerPickerState::result() const { return QDateTime(m_pick, QTime(m_hour, m_minute, 0)); }
