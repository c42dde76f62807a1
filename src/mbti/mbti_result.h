#pragma once
// One scored sixteen-type quiz: the dimension scores, the type letters, the
// answer-pattern flags and the validity audit.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "mbti/mbti_bank.h"

enum class DimBand { center, mild, clear };

// "center", "mild", "clear": the stored name of a band.
QString dimBandName(DimBand band);
std::optional<DimBand> dimBandFromName(const QString& name);

struct DimScore {
    QString dim;
    double value = 0;   // -1..1; negative leans left, zero or positive right
    QString letter;
    int pctLeft = 50;
    int pctRight = 50;
    DimBand band = DimBand::center;

    bool operator==(const DimScore&) const = default;
};

struct AnswerQuality {
    bool fastFinish = false;     // under 1.5 s per item over the whole quiz
    bool straightLine = false;   // a long run of one value, or one value dominating
    int inconsistentPairs = 0;   // mirror pairs answered far apart

    bool operator==(const AnswerQuality&) const = default;
};

struct MbtiAudit {
    int longstring = 0;          // longest run of identical consecutive answers
    double ars = 0;              // acquiescence, two decimals, -1..1
    int ersPct = 0;              // share of answers 1 or 7, percent
    int antonymScore = 100;      // agreement of mirror pairs, 0..100
    double medianSec = 0;        // median seconds per item, one decimal
    QString validityStatus;      // "高可靠", "可靠", "需留意" or "建议重测"
    bool validityWarn = false;
    QStringList warnings;

    bool operator==(const MbtiAudit&) const = default;
};

struct MbtiResult {
    MbtiMode mode = MbtiMode::full;
    QList<DimScore> scores;      // in the order the dimensions first occur in the quiz
    QString typeRaw;             // letters of EI, SN, TF, JP
    QString atSuffix;            // "-" + the AT letter, or empty
    AnswerQuality quality;
    std::optional<MbtiAudit> audit;  // absent in results stored before audits existed

    const DimScore* score(const QString& dim) const;
    // e.g. "INFP-T"
    QString displayType() const { return typeRaw + atSuffix; }

    bool operator==(const MbtiResult&) const = default;
};
