#pragma once
// The assistant's reading of the day's sign: a fixed system prompt and a
// per-day user prompt, a reply streamed in seven marked sections and parsed
// as it grows, a small step checked for being doable at once (else a
// built-in one), and one cached reading per day, level and user.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "fortune/fortune_tables.h"
#include "toolkit/ordered_json.h"

struct FortuneAiSign {
    QString title;     // at most 14 characters
    QStringList poem;  // 2 lines from the stream, up to 3 from JSON
    QString read;      // at most 260 characters
    QStringList keywords;  // up to 5
    QString do_;       // the small step for today ("do")
    QString dont;
    QString note;      // the closing note
    bool finished = false;  // true only on the last reading a stream delivers; never stored

    // {title, poem, read, keywords, do, dont, note} in that order.
    OrderedJson toJson() const;
    // Null unless the title is non-empty and the read has 30 characters or more.
    static std::optional<FortuneAiSign> fromJson(const QJsonObject& json);
    FortuneAiSign withDo(const QString& step) const;
    FortuneAiSign withFinished() const;
    bool operator==(const FortuneAiSign&) const = default;
};

// What the user prompt is built from.
struct FortunePromptInput {
    QString angle;
    QString title;  // the sign's own title, text, yi and ji
    QString text;
    QString yi;
    QString ji;
    std::optional<QString> cardName;
    QDate date;
    std::optional<QString> festival;
    QString kindLabel;
    QString levelName;
    std::optional<QString> lunar;
    int streak = 0;
    std::optional<QString> term;
    QString weekday;  // "周一" … "周日"
};

QString buildFortunePrompt(const FortunePromptInput& in);
// One of the nine angles, by user, day and level.
QString fortuneAngleFor(const QDate& date, int level, const QString& userKey);
std::optional<FortuneAiSign> parseSegmentedSign(const QString& reply, bool partial = false);
std::optional<FortuneAiSign> parseAiSign(const QString& reply);
// A short concrete action on a thing at hand or the body: nobody else, no
// contact, no going out, no buying, nothing vague.
bool isReasonableStep(const QString& step);
QString fallbackStepFor(const Fortune& sign, const QDate& date);

// Called with each reading; false cancels the stream at that delivery.
using FortuneSignSink = std::function<bool(const FortuneAiSign& sign)>;

struct FortuneAiRequest {
    std::optional<QString> cardName;  // today's reward card
    QDateTime now;
    std::optional<QString> festival;  // festival name
    Fortune fortune;
    std::optional<QString> lunar;  // lunar date label
    QString userKey;               // account name or "guest"
    int streak = 0;
    std::optional<QString> term;  // a solar term that falls today
    QString weekday;
};

class FortuneAi {
public:
    static constexpr int kMaxTokens = 820;
    static constexpr double kTemperature = 0.8;
    static constexpr int kThrottleMs = 90;
    static constexpr int kRetryMs = 600;

    // Zero or more partial readings, then on success exactly one finished
    // reading. Never raises: without a reading it simply returns.
    static QCoro::Task<> streamOrGenerate(FortuneAiRequest request, FortuneSignSink onSign);
    // How many readings are being fetched (one waits out a retry's pause
    // after its dialog is gone): what a test lets end before it does.
    static int running();
    static QString cacheKey(const Fortune& sign, const QDate& date, const QString& userKey);
    static QString systemPrompt();
    static const QStringList& angles();
    static const QStringList& fallbackSteps();
};
