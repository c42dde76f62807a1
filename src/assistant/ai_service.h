#pragma once
// The one client of the AI gateway. Every feature that asks the language
// model goes through here: streamed chat replies (server-sent events read
// line by line as they arrive) and one-shot completions. Every failure is an
// AiException whose message screens show unchanged.
//
// The gateway request carries no sign-in token: guests and signed-in users
// are sent the same way. No key of ours is built in.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "toolkit/failure_text.h"
#include "toolkit/ordered_json.h"

class AiException : public UserFacingError {
public:
    explicit AiException(QString message) : message(std::move(message)) {}
    QString message;
    // "AiException: " and the message.
    QString toString() const { return QStringLiteral("AiException: ") + message; }
    QString userMessage() const override { return message; }
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// The texts of the gateway's failures.
namespace AiTexts {
inline constexpr const char16_t* timeout = u"AI 响应超时，请重试";
inline constexpr const char16_t* connection = u"AI 连接失败，请检查网络";
inline constexpr const char16_t* empty = u"AI 暂时没有给出内容，请重试";
inline constexpr const char16_t* unavailable = u"AI 服务暂不可用";
}  // namespace AiTexts

// Time limits of one call. Tests scale them down.
struct AiLimits {
    std::chrono::milliseconds streamHead{45000};
    // Longest silence between two lines of a streamed reply.
    std::chrono::milliseconds streamLine{40000};
    std::chrono::milliseconds completeHead{60000};
    std::chrono::milliseconds completeBody{30000};
};

// One chunk of a streamed reply; false stops reading and closes the
// connection (the stream then ends without an error).
using AiChunkSink = std::function<bool(const QString& chunk)>;

class AiService {
public:
    static constexpr const char* kModel = "glm-5.3-flash";

    // The gateway's address. setGatewayUrl (tests) wins, then TOVRA_AI_GATEWAY
    // in the environment, then the build setting of the same name. Empty:
    // every call fails at once with the unavailable text.
    static QString gatewayUrl();
    static void setGatewayUrl(const QString& url);

    static AiLimits limits();
    static void setLimits(const AiLimits& limits);

    // ---- messages
    // {"role": role, "content": content}; content is a text or a list of parts.
    static OrderedJson message(const QString& role, OrderedJson content);
    static OrderedJson textPart(const QString& text);
    static OrderedJson imagePart(const QString& dataUrl);

    // The request body, keys in their fixed order. A null system selects the
    // default system prompt; an empty one is sent as it is.
    static OrderedJson payload(const OrderedJson::Array& messages, int maxTokens, bool stream,
                               const std::optional<QString>& system, double temperature);
    // The user text for a reply whose status is not 200.
    static QString errorMessage(int status, const QByteArray& body);

    // ---- calls
    // Streams the reply; each text delta goes to onChunk in arrival order.
    // Completes when the body ends or onChunk refused a chunk. Raises
    // AiException, also when the reply stalls past the line limit or the body
    // ends without the reply's end ("[DONE]", a finish reason, or the whole
    // announced length): a stalled or cut reply is never passed off as finished.
    static QCoro::Task<> stream(OrderedJson::Array messages, std::optional<QString> system, AiChunkSink onChunk,
                                int maxTokens = 1024, double temperature = 0.6);
    // stream with the system text that systemFor builds.
    static QCoro::Task<> streamChat(OrderedJson::Array messages, std::optional<QString> extra, QString persona,
                                    AiChunkSink onChunk);
    // One user message with this content (a text or a list of parts); the
    // reply text, trimmed, never empty.
    static QCoro::Task<QString> completeContent(OrderedJson content, int maxTokens, std::optional<QString> system,
                                                double temperature);

    // ---- persona (zuzu_persona.cpp)
    static std::optional<QString> systemFor(const std::optional<QString>& extra, const QString& persona);

    // ---- good-deed review (good_deed_review.cpp)
    struct DeedVerdict {
        bool pass = false;
        QString reply;
        bool operator==(const DeedVerdict&) const = default;
    };
    // Nothing when there is nothing to review or the answer is unusable;
    // an AiException of the completion passes through.
    static QCoro::Task<std::optional<DeedVerdict>> reviewGoodDeed(std::optional<QString> image, QString text);
    static std::optional<DeedVerdict> parseDeedAnswer(const QString& answer);
    static QString deedReviewerPrompt();

    // ---- word games (word_games.cpp); none of them ever fails
    struct PoemLine {
        QString author;
        QString line;
        QString title;
        bool operator==(const PoemLine&) const = default;
    };
    static QCoro::Task<std::optional<PoemLine>> suggestPoem(QString character, QStringList used);
    static QCoro::Task<std::optional<bool>> verifyPoem(QString line, QString character);
    static QCoro::Task<std::optional<QString>> suggestIdiom(QString character, QString previous, QString readings,
                                                            QStringList used);
    static QCoro::Task<std::optional<bool>> verifyIdiom(QString text);

    static QString suggestPoemPrompt(const QString& character, const QStringList& used);
    static QString verifyPoemPrompt(const QString& line, const QString& character);
    static QString suggestIdiomPrompt(const QString& character, const QString& previous, const QString& readings,
                                      const QStringList& used);
    static QString verifyIdiomPrompt(const QString& text);
    static std::optional<PoemLine> parsePoemAnswer(const QString& answer, const QString& character);
    static std::optional<bool> parseVerdict(const QString& answer);
    static std::optional<QString> parseIdiomAnswer(const QString& answer);
};
