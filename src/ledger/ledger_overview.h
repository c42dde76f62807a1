#pragma once
// The overview tab's figures and texts for one month, worked out without a
// window: the balance card, the budget block, the chart's days, the
// category share and the days a budget is spread over.

#include <QDateTime>
#include <QList>
#include <QString>

#include "ledger/ledger_models.h"
#include "ledger/ledger_store.h"

namespace LedgerOverview {

// The days the rest of a month's budget is spread over: the whole month for
// any month but the one of `now`; for that one the days left, today included.
int budgetDaysLeft(const QString& month, const QDateTime& now);
// A fraction as a whole percent: 0.333 → "33%".
QString percentText(double fraction);
// a / b to the nearest whole number, halves away from zero (b > 0).
qint64 divRound(qint64 a, qint64 b);

struct Card {
    qint64 balance = 0;
    bool negative = false;  // the balance (and the saving rate) in danger
    QString countText;      // "12 笔"; empty for a month without entries
    QString balanceText;
    QString expenseText, expenseNote;
    QString incomeText, incomeNote;
    QString savingText, savingNote;
    bool hasBudget = false;  // the budget block, else the hint box
    bool over = false;
    QString budgetLeftText;  // "剩余 ¥x" or "超 ¥x"
    double budgetProgress = 0;
    QString usedText;        // "已用 40%"
    QString allowanceText;   // "日均可用 ¥x"; empty when there is none
    QString planLabel;       // the plan button's "设置预算" / "调整预算"
};
Card card(const LedgerSummary& summary, const LedgerPlan& plan, const QString& month, const QDateTime& now);

// Range 0: the days up to today for the current month, else the month's last
// ones, at most 7; range 1: every day.
QList<LedgerDayTotal> chartDays(const QList<LedgerDayTotal>& days, int range, const QString& month, const QDateTime& now);

// byCategory, largest first (equal amounts by id, so the order is fixed).
QList<std::pair<QString, qint64>> sortedExpense(const LedgerSummary& summary);

struct Slice {
    quint32 color = 0;  // unused for the rest slice
    QString label;
    qint64 amount = 0;
    bool rest = false;  // "其他分类", painted in soft ink
};
// The five largest categories and, when more spent anything, "其他分类".
QList<Slice> slices(const LedgerSummary& summary, const LedgerStore& store);

}  // namespace LedgerOverview
