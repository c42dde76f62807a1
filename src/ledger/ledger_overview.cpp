/*
 * Turns a month's summary and plan into the figures and finished texts of the overview tab,
 * keeping no state between calls. card fills the balance and budget blocks and gets its daily
 * allowance from divRound over budgetDaysLeft; chartDays cuts the list of day totals; slices takes
 * the ranking of sortedExpense and folds its tail into one item. The time comes in as `now` and is
 * not read from a clock here.
 */
#include "ledger/ledger_overview.h"

#include <cmath>

#include <algorithm>

#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"

using namespace Qt::StringLiterals;

namespace LedgerOverview {

int budgetDaysLeft(const QString& month, const QDateTime& now) {
    const int days = LedgerDates::daysInMonth(month);
    if (month != LedgerDates::monthKey(now)) return days;
    // On the 10th of a 30-day month this gives 30 - 10 + 1 = 21. The lower bound of 1 also keeps
    // the result usable as the divisor in divRound.
    return std::clamp(days - now.date().day() + 1, 1, 31);
}

QString percentText(double fraction) { return QString::number(fraction * 100, 'f', 0) + u'%'; }

qint64 divRound(qint64 a, qint64 b) {
    // Half a divisor is added before the cut, with both sides doubled to stay in integers: 7 / 2
    // gives (14 + 2) / 4 = 4. Working on the magnitude makes -7 / 2 give -4.
    const qint64 q = (2 * (a < 0 ? -a : a) + b) / (2 * b);
    return a < 0 ? -q : q;
}

Card card(const LedgerSummary& s, const LedgerPlan& plan, const QString& month, const QDateTime& now) {
    Card c;
    const qint64 E = s.expense, I = s.income, B = s.budget;
    c.balance = I - E;
    c.negative = c.balance < 0;
    if (s.count > 0) c.countText = QString::number(s.count) + u" 笔"_s;
    c.balanceText = ledgerMoney(c.balance);
    c.expenseText = ledgerMoney(E, {.symbol = false});
    if (B >= 1 && E > B) c.expenseNote = u"已超预算"_s;
    c.incomeText = ledgerMoney(I, {.symbol = false});
    if (plan.income >= 1) c.incomeNote = u"目标完成 "_s + percentText(s.incomeProgress());
    c.savingText = I < 1 ? u"—"_s : percentText(s.savingRate());
    if (plan.income >= 1) c.savingNote = u"目标 "_s + ledgerMoney(plan.income, {.compact = true});
    c.planLabel = plan.budget < 1 ? u"设置预算"_s : u"调整预算"_s;
    c.hasBudget = plan.budget >= 1;
    // Without a budget the fields below keep their defaults: empty texts and a progress of 0.
    if (!c.hasBudget) return c;
    c.over = E > B;
    c.budgetLeftText = c.over ? u"超 "_s + ledgerMoney(E - B) : u"剩余 "_s + ledgerMoney(B - E);
    c.budgetProgress = s.budgetProgress();
    c.usedText = u"已用 "_s + percentText(c.budgetProgress);
    const bool current = month == LedgerDates::monthKey(now);
    if (current && !c.over) c.allowanceText = u"日均可用 "_s + ledgerMoney(divRound(B - E, budgetDaysLeft(month, now)));
    return c;
}

QList<LedgerDayTotal> chartDays(const QList<LedgerDayTotal>& days, int range, const QString& month, const QDateTime& now) {
    if (range != 0 || days.isEmpty()) return days;
    const bool current = QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0)) == LedgerDates::monthStart(month);
    const int n = int(days.size());
    // On the 3rd this keeps days 1 to 3; on the 20th it keeps 20 days, of which the cut below
    // leaves 14 to 20.
    const int end = std::clamp(current ? now.date().day() : n, 1, n);
    QList<LedgerDayTotal> kept = days.mid(0, end);
    if (kept.size() > 7) kept = kept.mid(kept.size() - 7);
    return kept;
}

QList<std::pair<QString, qint64>> sortedExpense(const LedgerSummary& s) {
    QList<std::pair<QString, qint64>> items(s.byCategory.keyValueBegin(), s.byCategory.keyValueEnd());
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    return items;
}

QList<Slice> slices(const LedgerSummary& s, const LedgerStore& store) {
    const auto items = sortedExpense(s);
    QList<Slice> out;
    qint64 rest = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i < 5) {
            const LedgerCategory c = store.categoryOf(items[i].first);
            out.append({c.color, c.name, items[i].second, false});
        } else {
            rest += items[i].second;
        }
    }
    if (rest > 0) out.append({0, u"其他分类"_s, rest, true});
    return out;
}

}  // namespace LedgerOverview
