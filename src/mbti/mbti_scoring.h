#pragma once
// Scores a completed sixteen-type quiz. Pure and deterministic.

#include <QHash>
#include <QList>
#include <QString>

#include "mbti/mbti_bank.h"
#include "mbti/mbti_result.h"

class MbtiScoring {
public:
    // answers: item id -> 1..7; seconds: whole seconds of the quiz;
    // itemTimes: milliseconds per item in the order of the full item set
    // (0 where none was recorded).
    // Throws std::invalid_argument ("题目 X 未作答", "题目 X 作答值越界: 9")
    // for a missing or out-of-range answer, and for a broken bank.
    static MbtiResult score(const QHash<QString, int>& answers, const MbtiBank& bank, int seconds,
                            const QList<int>& itemTimes);

    // The answer-pattern flags over the quiz items; every answer present and in range.
    static AnswerQuality quality(const QList<MbtiQuestion>& items, const QHash<QString, int>& answers, int seconds);
    // The validity audit over the same items.
    static MbtiAudit audit(const QList<MbtiQuestion>& items, const QHash<QString, int>& answers, int seconds,
                           const QList<int>& itemTimes, const AnswerQuality& quality);
};
