#pragma once
// The small step each sign kind proposes and how it completes itself.

#include <QString>
#include <optional>

#include "checkin/checkin_models.h"

struct CheckinActionPlan {
    QString actionType;
    QString buttonText;
    std::optional<QString> route;
    bool needsNote = false;
    int minutes = 0;  // focus and listen steps; 0: no duration
    QString hint;
};

// The plan of a sign kind (exact comparison); the manual plan for any other.
const CheckinActionPlan& checkinPlanForKind(const QString& kind);
// The step text and type may still change: not done, no reflection saved.
bool checkinActionTextEditable(const CheckinDayEntry& entry);
// Minutes that complete a focus or listen step of that kind.
int checkinThreshold(const QString& actionType, const QString& kind);
