#pragma once
// The rules of the ledger's screens that need no window: chart geometry,
// the category grid, entry-row texts and the calendar grid.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include "ledger/ledger_models.h"
#include "ledger/ledger_store.h"

// ---- bar chart
struct LedgerBarDay {
    int index = 0;
    QRectF expense;        // empty when the day has no expense
    QRectF income;         // the income cap; empty when none
    bool today = false;
    bool labelled = false;
    int dayOfMonth = 0;
};

// A run shorter than this is drawn at this many slots' width.
inline constexpr int kLedgerBarMinSlots = 7;
// Free space above the tallest bar, so nothing touches what sits over the chart.
inline constexpr double kLedgerBarHeadroom = 8;

struct LedgerBarGeometry {
    double gap = 0;
    double slot = 0;
    double offset = 0;  // x of the first slot
    double bar = 0;
    double plot = 0;          // height above the label band
    QList<double> gridLines;  // y of the three grid lines, bottom one first
    QList<LedgerBarDay> days;
};

// Empty (no days) when there is nothing to draw. Every rectangle lies inside
// the width and above the label band, for any number of days.
LedgerBarGeometry ledgerBarGeometry(const QList<LedgerDayTotal>& days, double width, double height, const QDateTime& now);

// ---- donut
struct LedgerDonutArc {
    double start = 0;  // radians, clockwise from +x
    double sweep = 0;
};

struct LedgerDonutGeometry {
    double stroke = 0;
    double radius = 0;
    QList<LedgerDonutArc> arcs;  // empty when the values sum to 0 or less
};

LedgerDonutGeometry ledgerDonutGeometry(const QList<qint64>& values, double side);

// ---- category picker
int ledgerPickerColumns(double width);
double ledgerPickerCellWidth(double width, bool compact);

// ---- entry row
QString ledgerEntryTitle(const LedgerEntry& e, const LedgerCategory& c);
QString ledgerEntryMeta(const LedgerEntry& e, const LedgerCategory& c);
QString ledgerEntryAmount(const LedgerEntry& e);

// ---- calendar grid (Monday first)
struct LedgerMonthGrid {
    int lead = 0;   // blank cells before the 1st
    int days = 0;
    int cells = 0;  // a multiple of 7
    int rows() const { return cells / 7; }
    // The day a cell holds; 0 for a blank one.
    int dayAt(int cell) const;
};
LedgerMonthGrid ledgerMonthGrid(const QDate& anyDayOfMonth);
