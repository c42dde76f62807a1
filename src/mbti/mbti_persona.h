#pragma once
// The personal text block at the top of a sixteen-type report, composed
// from fixed fragments by the result's letters, bands and percentages.
// Pure and cheap: rebuilt with the report, so a confirmed type shows at once.

#include <QString>
#include <QStringList>
#include <optional>

#include "mbti/mbti_bank.h"
#include "mbti/mbti_result.h"
#include "mbti/type_library.h"

struct MbtiPersona {
    QString headline;
    QString portrait;
    QString focusLine;
    QString balanceNote;
    std::optional<QString> emotionNote;  // none without an AT score
    QStringList traits;                  // four, or five with AT
    QString tip;
    bool operator==(const MbtiPersona&) const = default;
};

// confirmedType: the record's confirmed four letters, when set.
MbtiPersona buildMbtiPersona(const MbtiBank& bank, const std::optional<QString>& confirmedType,
                             const TypeContent& content, const MbtiResult& result);
