#pragma once
// The assistant's written reading of a sixteen-type result, and the text
// that goes with a shared result picture.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "mbti/mbti_bank.h"
#include "mbti/mbti_result.h"
#include "mbti/type_library.h"

class MbtiAi {
public:
    static constexpr int kMaxTokens = 900;
    static constexpr double kTemperature = 0.7;
    static constexpr int kMinLength = 60;

    // The reading, or none on any failure or a reply under 60 characters.
    // content is the type shown on the report; never raises.
    static QCoro::Task<std::optional<QString>> insight(MbtiBank bank, TypeContent content, MbtiResult result,
                                                       std::optional<QString> confirmedType);
    static QString insightPrompt(const MbtiBank& bank, const TypeContent& content, const MbtiResult& result,
                                 const std::optional<QString>& confirmedType);
    static QString systemText();
};

// lines: one per scored dimension, as the share card writes them.
QString mbtiShareText(const QStringList& lines, const QString& name, const QString& tagline,
                      const QString& displayType);
