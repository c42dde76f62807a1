/*
 * Maps bands to their stored names and back, and finds a result's score by its dimension.
 */
#include "mbti/mbti_result.h"

QString dimBandName(DimBand band) {
    switch (band) {
    case DimBand::center: return QStringLiteral("center");
    case DimBand::mild: return QStringLiteral("mild");
    case DimBand::clear: return QStringLiteral("clear");
    }
    return QStringLiteral("center");
}

std::optional<DimBand> dimBandFromName(const QString& name) {
    for (DimBand b : {DimBand::center, DimBand::mild, DimBand::clear})
        if (dimBandName(b) == name) return b;
    return std::nullopt;
}

// The pointer aims into scores: null when no entry matches, and not to be kept once the list
// changes.
const DimScore* MbtiResult::score(const QString& dim) const {
    for (const DimScore& s : scores)
        if (s.dim == dim) return &s;
    return nullptr;
}
