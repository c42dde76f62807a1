#pragma once
// What the relationship test's screens show, as pure functions: the answer
// buttons' size, dates, the archetype colour, percentages and bars, the
// report's breakpoints, the summary strip, the audit rows, the share card's
// dimension rows and chips.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "kei/kei_bank.h"
#include "kei/kei_result.h"

namespace KeiReport {

// The colour of an archetype without one.
constexpr QRgb kDefaultAccent = 0xFF7A6857;

// An answer button's diameter in a row of the given width.
double optionDiameter(double rowWidth);
// "2025.03.05" in local time.
QString dateText(qint64 epochMs);

// "#RRGGBB" read as an opaque colour (eight digits keep their own alpha);
// text that is no hexadecimal number gives the default colour.
QColor hexColor(const QString& text);
// The archetype's colour, the default without one.
QColor accentOf(const KeiPrototype* prototype);

// 12 -> "12%", 12.34 -> "12.3%".
QString pctText(double pct);
// A distribution bar's fill: never under 2 % of the track.
double pctFraction(double pct);
// A dimension bar's fill: −1 empty, 0 half, +1 full.
double dimFraction(double mean);

// The hero puts the radar beside the text from this inner width on.
constexpr double kHeroSideBySide = 560;
bool heroSideBySide(double innerWidth);
// The summary strip: 4 columns from 620 wide, else 2, 12 apart.
int telemetryColumns(double width);
double telemetryCellWidth(double width);

struct Cell {
    QString label;
    QString value;
    bool alarm = false;
};
QList<Cell> telemetry(const KeiResult& result);

struct AuditRow {
    QString label;
    QString hint;
    QString value;
    bool alarm = false;
};
QList<AuditRow> auditRows(const KeiAudit& audit);

// "效度审计提示：…；…。" when the audit has warnings.
std::optional<QString> warningsLine(const KeiResult& result);
// "误差模拟中另有 …" when the simulation drifted toward another archetype.
std::optional<QString> driftLine(const KeiResult& result);
// "95% CI -0.12 ~ 0.40".
QString ciLine(const KeiDimensionScore& dim);
// "(0.12, -0.40) · 虚线椭圆为 95% 置信误差域".
QString planeCaption(double x, double y);
// The compatibility entry's factors: "依恋安全 80 · 边界契合 72 · …".
QString factorLine(const KeiCompat& compat);

// The share card's dimension row: the percentage (never printed), the pole
// label and the bar's fill (never under 5 %).
struct ShareDim {
    int pct = 0;
    QString pole;
    double fraction = 0;
};
ShareDim shareDim(const KeiDimensionScore& dim);
QStringList shareChips(const KeiResult& result);

}  // namespace KeiReport
