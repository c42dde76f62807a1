#pragma once
// The assistant's written reading of a relationship-test result, and the
// text that goes with a shared result card.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "kei/kei_bank.h"
#include "kei/kei_result.h"

class KeiAi {
public:
    static constexpr int kMaxTokens = 900;
    static constexpr double kTemperature = 0.7;
    static constexpr int kMinLength = 60;

    // The reading, or none on any failure or a reply under 60 characters.
    // prototype: the result's main archetype, when the bank knows it. Never raises.
    static QCoro::Task<std::optional<QString>> insight(std::optional<KeiPrototype> prototype, KeiResult result);
    static QString insightPrompt(const std::optional<KeiPrototype>& prototype, const KeiResult& result);
    static QString systemText();
};

QString keiShareText(const std::optional<KeiPrototype>& prototype, const KeiResult& result);
