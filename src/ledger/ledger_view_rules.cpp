/*
 * Works out the numbers and texts that the ledger's widgets draw, keeping no state between calls.
 * The chart functions take the data and a size, fill a value struct and return it without bars or
 * arcs when there is nothing to draw. The calendar grid is built from one date and then answers
 * which day a cell holds.
 */
#include "ledger/ledger_view_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"

LedgerBarGeometry ledgerBarGeometry(const QList<LedgerDayTotal>& days, double width, double height, const QDateTime& now) {
    LedgerBarGeometry g;
    if (days.isEmpty() || !(width > 0)) return g;
    const int n = int(days.size());
    // Spending and income share one scale, so an income's mark stands at its
    // own height beside the day's spending.
    qint64 most = 0;
    for (const LedgerDayTotal& d : days) most = std::max({most, d.expense, d.income});
    // An all-zero run would otherwise divide by zero further down.
    const double divisor = most == 0 ? 1.0 : double(most);
    g.gap = n <= 10 ? 5 : n <= 20 ? 3 : 2;
    // A short run keeps the width of a week's bars, ending at the right edge.
    const int slotCount = std::max(n, kLedgerBarMinSlots);
    g.slot = width / slotCount;
    // Three days over a width of 350 get 7 slots of 50, so the first day's slot starts at x = 200.
    g.offset = (slotCount - n) * g.slot;
    g.bar = std::max(2.0, g.slot - g.gap);
    g.plot = std::max(0.0, height - 18);
    const double top = std::min(kLedgerBarHeadroom, g.plot / 2);
    // At height 118 the plot is 100 and the reach 92: the largest amount stands 92 high, half of
    // it 46.
    const double reach = g.plot - top;
    for (int k = 1; k <= 3; ++k) g.gridLines.append(g.plot - k * g.plot / 3);
    const QDate today = now.date();
    for (int i = 0; i < n; ++i) {
        const LedgerDayTotal& d = days[i];
        LedgerBarDay b;
        b.index = i;
        b.dayOfMonth = d.day.date().day();
        b.today = d.day.date() == today;
        const double x = g.offset + i * g.slot + (g.slot - g.bar) / 2;
        if (d.expense > 0) {
            const double e = std::clamp(double(d.expense) * reach / divisor, 2.0, reach);
            b.expense = QRectF(QPointF(x, g.plot - e), QPointF(x + g.bar, g.plot));
        }
        if (d.income > 0) {
            const double lv = std::clamp(double(d.income) * reach / divisor, 2.0, reach);
            b.income = QRectF(QPointF(x, g.plot - lv), QPointF(x + g.bar, g.plot - lv + std::min(lv, 3.0)));
        }
        // A 30-day run labels positions 1, 5, 10, 15, 20, 25 and 30, plus today.
        b.labelled = n <= 12 || i == 0 || i == n - 1 || b.today || (i + 1) % 5 == 0;
        g.days.append(b);
    }
    return g;
}

LedgerDonutGeometry ledgerDonutGeometry(const QList<qint64>& values, double side) {
    LedgerDonutGeometry g;
    g.stroke = std::max(10.0, 0.12 * side);
    g.radius = side / 2 - 9;
    double total = 0;
    for (qint64 v : values) total += double(v);
    if (total <= 0) return g;
    double start = -std::numbers::pi / 2;
    for (qint64 v : values) {
        const double share = 2 * std::numbers::pi * double(v) / total;
        // Half of the 0.045 gap comes off each end: two equal values sweep about 3.097 of their
        // 3.142 share. A tiny share still gets 0.04, and start moves on by the full share, so
        // later arcs keep their place.
        g.arcs.append({start + 0.0225, std::max(share - 0.045, 0.04)});
        start += share;
    }
    return g;
}

int ledgerPickerColumns(double width) { return width >= 520 ? 6 : width >= 360 ? 4 : 3; }

double ledgerPickerCellWidth(double width, bool compact) {
    const int n = ledgerPickerColumns(width);
    const double s = compact ? 6 : 8;
    return (width - (n - 1) * s) / n;
}

QString ledgerEntryTitle(const LedgerEntry& e, const LedgerCategory& c) {
    const QString note = e.note().trimmed();
    return note.isEmpty() ? c.name : note;
}

QString ledgerEntryMeta(const LedgerEntry& e, const LedgerCategory& c) {
    const QDateTime at = e.occurredAt();
    QString meta = c.name + QStringLiteral(" · ") + QString::number(at.date().month()) + QStringLiteral("月") +
                   QString::number(at.date().day()) + QStringLiteral("日 ") + LedgerDates::timeLabel(at);
    if (e.source() == LedgerSource::scan) meta += QStringLiteral(" · 截图");
    else if (e.source() == LedgerSource::zuzu) meta += QStringLiteral(" · zuzu");
    return meta;
}

QString ledgerEntryAmount(const LedgerEntry& e) {
    return (e.kind() == LedgerKind::expense ? QStringLiteral("-") : QStringLiteral("+")) + ledgerMoney(e.amountCents());
}

int LedgerMonthGrid::dayAt(int cell) const {
    const int d = cell - lead + 1;
    return d >= 1 && d <= days ? d : 0;
}

LedgerMonthGrid ledgerMonthGrid(const QDate& anyDayOfMonth) {
    LedgerMonthGrid g;
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    g.lead = first.dayOfWeek() - 1;
    g.days = first.daysInMonth();
    // Rounds up to whole weeks: a 31-day month starting on a Wednesday has lead 2, so 39 / 7 * 7
    // gives 35 cells, with the 1st in cell 2.
    g.cells = (g.lead + g.days + 6) / 7 * 7;
    return g;
}
