/*
 * Turns scores into the texts, colours and sizes that the screens draw. The functions keep no
 * state and work only from their arguments, so they can be called in any order. Optional parts of
 * a result, such as the audit or the drift, are checked here, so a caller gets a dash, a default
 * or nullopt.
 */
#include "kei/kei_report_rules.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "utils/number_format.h"

using namespace Qt::StringLiterals;

namespace KeiReport {

// Takes 48 off the row and splits the rest over seven buttons: a row of 300 gives 252 / 7 = 36.
double optionDiameter(double rowWidth) { return std::clamp((rowWidth - 48) / 7, 30.0, 46.0); }

QString dateText(qint64 epochMs) {
    return QDateTime::fromMSecsSinceEpoch(epochMs).toLocalTime().date().toString(u"yyyy.MM.dd"_s);
}

QColor hexColor(const QString& text) {
    QString digits = text;
    digits.remove(u'#');
    bool ok = false;
    // The FF prefix makes six digits opaque: "#7A6857" is parsed as FF7A6857. Eight digits become
    // ten with it, and the mask below cuts the prefix off again.
    const qulonglong v = (u"FF"_s + digits).toULongLong(&ok, 16);
    if (!ok || digits.isEmpty()) return QColor::fromRgba(kDefaultAccent);
    return QColor::fromRgba(QRgb(v & 0xFFFFFFFFull));
}

QColor accentOf(const KeiPrototype* prototype) {
    return prototype ? hexColor(prototype->accent) : QColor::fromRgba(kDefaultAccent);
}

QString pctText(double pct) {
    if (pct == std::floor(pct)) return NumberFormat::fixed(pct, 0) + u'%';
    return NumberFormat::fixed(pct, 1) + u'%';
}

double pctFraction(double pct) { return std::clamp(pct / 100, 0.02, 1.0); }

double dimFraction(double mean) { return std::clamp((1 + mean) / 2, 0.0, 1.0); }

bool heroSideBySide(double innerWidth) { return innerWidth >= kHeroSideBySide; }

int telemetryColumns(double width) { return width >= 620 ? 4 : 2; }

double telemetryCellWidth(double width) {
    const int cols = telemetryColumns(width);
    // The gaps come off before the division: 620 gives (620 − 36) / 4 = 146.
    return (width - (cols - 1) * 12) / cols;
}

QList<Cell> telemetry(const KeiResult& result) {
    return {
        {u"依恋象限"_s, result.attachment, false},
        {u"主型稳定率"_s, QString::number(result.stabilityPct) + u'%', false},
        {u"轮廓集中度"_s, QString::number(result.sharpness) + u" / 100"_s, false},
        {u"作答效度审计"_s, result.audit ? result.audit->validityStatus : u"—"_s,
         result.audit && result.audit->validityWarn},
    };
}

QList<AuditRow> auditRows(const KeiAudit& a) {
    // The limits 62, 8 and 1.2 are the ones at which KeiScoring::_audit adds its warnings, so
    // change both together. A strong ARS adds a warning there too, but its row here does not
    // alarm.
    return {
        {u"反义镜像一致性"_s, u"5 组跨距反义题极性一致度"_s, QString::number(a.antonymScore) + u" / 100"_s,
         a.antonymScore < 62},
        {u"Longstring 连续同选"_s, u"Curran 粗心作答指标（≥8 预警）"_s, QString::number(a.longstring) + u" 题"_s,
         a.longstring >= 8},
        {u"默认赞同偏差 (ARS)"_s, u"对称题项结构已自动抵消其影响"_s,
         (a.ars > 0 ? u"+"_s : QString()) + NumberFormat::fixed(a.ars, 2), false},
        {u"极端作答率 (ERS)"_s, u"选择端点 1 分或 7 分的比例"_s, QString::number(a.ersPct) + u'%', false},
        {u"中位单题耗时"_s, u"低于 1.2s 提示未充分阅读"_s, NumberFormat::shortest(a.medianSec) + u's',
         a.medianSec < 1.2},
    };
}

std::optional<QString> warningsLine(const KeiResult& result) {
    if (!result.audit || result.audit->warnings.isEmpty()) return std::nullopt;
    return u"效度审计提示："_s + result.audit->warnings.join(u"；"_s) + u"。"_s;
}

std::optional<QString> driftLine(const KeiResult& result) {
    // The name alone decides; a stored result may have a name without a percentage, which then
    // shows as 0.
    if (!result.driftName) return std::nullopt;
    return u"误差模拟中另有 "_s + QString::number(result.driftPct.value_or(0)) + u"% 概率向「"_s + *result.driftName +
           u"」偏移。"_s;
}

QString ciLine(const KeiDimensionScore& dim) {
    return u"95% CI "_s + NumberFormat::fixed(dim.ciLow, 2) + u" ~ "_s + NumberFormat::fixed(dim.ciHigh, 2);
}

QString planeCaption(double x, double y) {
    return u"("_s + NumberFormat::fixed(x, 2) + u", "_s + NumberFormat::fixed(y, 2) + u") · 虚线椭圆为 95% 置信误差域"_s;
}

QString factorLine(const KeiCompat& compat) {
    QStringList parts;
    for (const auto& [name, score] : compat.sub) parts << name + u' ' + QString::number(score);
    return parts.join(u" · "_s);
}

ShareDim shareDim(const KeiDimensionScore& dim) {
    ShareDim d;
    d.pct = int(std::clamp<qint64>(NumberFormat::roundHalfAway((1 + dim.mean) / 2 * 100), 0, 100));
    d.pole = dim.mean >= 0 ? dim.high : dim.low;
    // Taken from the rounded pct, so the bar moves in whole percents: a mean of −0.4 gives 30, the
    // low pole and 0.3.
    d.fraction = std::clamp(d.pct / 100.0, 0.05, 1.0);
    return d;
}

QStringList shareChips(const KeiResult& result) {
    QStringList chips = {result.profileMode, u"稳定率 "_s + QString::number(result.stabilityPct) + u'%',
                         u"集中度 "_s + QString::number(result.sharpness) + u"/100"_s};
    if (result.ranked.size() >= 2) chips << u"次核 "_s + result.ranked[1].name;
    return chips;
}

}  // namespace KeiReport
