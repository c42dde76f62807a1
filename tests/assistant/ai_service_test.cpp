// The gateway client against a real loopback gateway: request shape, event
// streams read line by line as they arrive, every failure text and limit.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QJsonArray>
#include <QJsonDocument>

#include "assistant/ai_service.h"
#include "assistant/zuzu_persona.h"
#include "services/api.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

OrderedJson::Array oneUser(const QString& text) { return {AiService::message(u"user"_s, text)}; }

// Chunks and error are kept side by side because a stream can fail after part of its text was
// delivered; no error means it ended normally.
struct Streamed {
    QStringList chunks;
    std::optional<QString> error;  // the AiException's message
};

// Collects every chunk, then hands it to `extra`, whose result becomes the listener's answer: true
// goes on, false stops the stream. Only an AiException is turned into a result; any other
// exception escapes and fails the test.
Streamed runStream(OrderedJson::Array messages = oneUser(u"hi"_s), std::function<bool(const QString&)> extra = {}) {
    Streamed out;
    try {
        waitTask(AiService::stream(messages, std::nullopt, [&](const QString& c) {
            out.chunks.append(c);
            return extra ? extra(c) : true;
        }));
    } catch (const AiException& e) {
        out.error = e.message;
    }
    return out;
}

// Returns the failure text of a whole-reply call, or nullopt if it succeeded, in which case the
// answer itself is dropped.
std::optional<QString> completeError(OrderedJson content = OrderedJson(u"hi"_s)) {
    try {
        waitTask(AiService::completeContent(content, 100, std::nullopt, 0.5));
    } catch (const AiException& e) {
        return e.message;
    }
    return std::nullopt;
}

}  // namespace

TEST(AiRequest, BodyKeysInOrderAndNoTokenOrKey) {
    TestGateway gw;
    // A token is set on purpose, so that the missing headers below prove it is not passed on to
    // the gateway.
    Api::setToken(u"secret-token"_s);
    gw.stream({TestGateway::delta(u"好"_s)});
    const Streamed s = runStream({AiService::message(u"user"_s, u"问"_s), AiService::message(u"assistant"_s, u"答"_s)});
    // Cleared before the first assertion, since a failing ASSERT returns at once and would leave
    // the token set for later tests.
    Api::setToken({});
    ASSERT_FALSE(s.error);
    const HttpRequest req = gw.lastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path(), "/api/ai");
    EXPECT_EQ(req.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(req.header("Accept"), "text/event-stream");
    EXPECT_FALSE(req.hasHeader("X-Plenk-Token"));
    EXPECT_FALSE(req.hasHeader("Authorization"));
    EXPECT_FALSE(req.hasHeader("Cookie"));
    // Compared as raw bytes because the order of keys matters here, and a parsed QJsonObject would
    // lose it. The prompt goes through the JSON writer so that its escapes match.
    const QByteArray expected =
        "{\"model\":\"glm-5.3-flash\",\"messages\":[{\"role\":\"system\",\"content\":" +
        OrderedJson(ZuzuPersona::defaultSystemPrompt()).toJson() +
        "},{\"role\":\"user\",\"content\":\"问\"},{\"role\":\"assistant\",\"content\":\"答\"}],"
        "\"thinking\":{\"type\":\"enabled\"},\"reasoning_effort\":\"low\",\"temperature\":0.6,\"max_tokens\":1024,"
        "\"stream\":true}";
    EXPECT_EQ(req.body, expected);
}

TEST(AiRequest, SystemTextNullEmptyAndGiven) {
    // The conversation passed in is empty, so the message at index 0 can only be the system one.
    auto systemOf = [](const std::optional<QString>& system) {
        const QJsonObject o = QJsonDocument::fromJson(AiService::payload({}, 10, false, system, 1.0).toJson()).object();
        return o.value(u"messages").toArray().at(0).toObject().value(u"content").toString();
    };
    // Only an absent value selects the default prompt; a null QString inside the optional counts
    // as given.
    EXPECT_EQ(systemOf(std::nullopt), ZuzuPersona::defaultSystemPrompt());
    EXPECT_EQ(systemOf(QString()), QString());  // an empty system is sent as it is
    EXPECT_EQ(systemOf(u"审核员"_s), u"审核员"_s);
    // The ending also fixes the number format: a whole temperature is written as 1.0, not 1.
    EXPECT_TRUE(AiService::payload({}, 10, false, std::nullopt, 1.0).toJson().endsWith(
        "\"temperature\":1.0,\"max_tokens\":10,\"stream\":false}"));
}

TEST(AiRequest, ImageOnlyContentIsSentAsAList) {
    TestGateway gw;
    gw.complete(u"ok"_s);
    OrderedJson parts = OrderedJson::array({AiService::imagePart(u"data:image/jpeg;base64,AAAA"_s)});
    EXPECT_EQ(waitTask(AiService::completeContent(parts, 420, u"s"_s, 0.15)), u"ok"_s);
    const QJsonArray messages = gw.lastBody().value(u"messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    // QJsonObject sorts its keys, so this line checks the content alone; the raw body is searched
    // next to check the order that was really sent.
    EXPECT_EQ(QJsonDocument(messages.at(1).toObject()).toJson(QJsonDocument::Compact),
              R"({"content":[{"image_url":{"url":"data:image/jpeg;base64,AAAA"},"type":"image_url"}],"role":"user"})");
    EXPECT_TRUE(gw.lastRequest().body.contains(R"({"role":"user","content":[{"type":"image_url","image_url":{"url")"));
    // The default of true makes a missing key fail, so "stream" has to be present and false.
    EXPECT_EQ(gw.lastBody().value(u"stream").toBool(true), false);
    EXPECT_EQ(gw.lastBody().value(u"max_tokens").toInt(), 420);
    EXPECT_FALSE(gw.lastRequest().hasHeader("Accept") && gw.lastRequest().header("Accept") == "text/event-stream");
}

TEST(AiGateway, NoAddressFailsAtOnceWithoutARequest) {
    TestGateway gw;
    AiService::setGatewayUrl({});
    // The variable is set to empty rather than removed: an empty value must count as no address.
    qputenv("TOVRA_AI_GATEWAY", "");
    const Streamed s = runStream();
    EXPECT_EQ(s.error, u"AI 服务暂不可用"_s);
    EXPECT_EQ(completeError(), u"AI 服务暂不可用"_s);
    // The gateway is up and listening, so a count of zero shows that both calls gave up before
    // sending anything.
    EXPECT_EQ(gw.requestCount(), 0);
    // The environment names a gateway when no test override does.
    qputenv("TOVRA_AI_GATEWAY", gw.url().toUtf8());
    EXPECT_EQ(AiService::gatewayUrl(), gw.url());
    // The environment outlives the test, so the variable is removed again.
    qunsetenv("TOVRA_AI_GATEWAY");
}

TEST(AiStream, ChunksArriveWhileTheBodyIsStillOpen) {
    TestGateway gw;
    // The 400 ms pauses make late delivery visible: a client that waited for the whole body would
    // hand on all three chunks at nearly the same moment. The checks ask for 350 ms, which leaves
    // 50 ms for timer jitter.
    gw.stream({TestGateway::delta(u"一"_s), TestGateway::delta(u"二"_s), TestGateway::delta(u"三"_s)},
              {.pausesMs = {0, 400, 400}});
    QElapsedTimer clock;
    clock.start();
    QList<qint64> at;
    const Streamed s = runStream(oneUser(u"hi"_s), [&](const QString&) {
        at.append(clock.elapsed());
        return true;
    });
    ASSERT_FALSE(s.error);
    EXPECT_EQ(s.chunks, (QStringList{u"一"_s, u"二"_s, u"三"_s}));
    ASSERT_EQ(at.size(), 3);
    // Each delta is handed on when its line arrives, not when the body ends.
    EXPECT_GE(at[1] - at[0], 350);
    EXPECT_GE(at[2] - at[1], 350);
}

TEST(AiStream, LinesThatCarryNothingAreSkipped) {
    TestGateway gw;
    // Fifteen lines yield four chunks. Skipped are other fields, comments, blanks, the early done
    // marker, bad JSON, and content that is empty or not a string. The four that count cover a
    // missing space after the colon, and lines ended by CRLF, by a lone CR and by the end of the
    // body.
    gw.stream({
        "event: message\n",
        ": a comment\n",
        "\n",
        "data:[DONE]\n",  // not the end: the body is
        "data:" + TestGateway::delta(u"紧贴"_s).mid(6),
        "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n",
        "data: {\"choices\":[{\"delta\":{\"content\":5}}]}\n",
        "data: {\"choices\":[{\"delta\":{\"content\":null}}]}\n",
        "data: {\"choices\":[]}\n",
        "data: not json\n",
        "data: [1,2]\n",
        "id: 7\r\n",
        "data: {\"choices\":[{\"delta\":{\"content\":\"回车\"}}]}\r\n",
        "data: {\"choices\":[{\"delta\":{\"content\":\"旧式\"}}]}\r",
        "data: {\"choices\":[{\"delta\":{\"content\":\"末行\"}}]}",
    }, {.done = false});
    const Streamed s = runStream();
    ASSERT_FALSE(s.error) << s.error->toStdString();
    EXPECT_EQ(s.chunks, (QStringList{u"紧贴"_s, u"回车"_s, u"旧式"_s, u"末行"_s}));
}

TEST(AiStream, LinesAndCharactersSplitAcrossChunks) {
    TestGateway gw;
    const QByteArray line = TestGateway::delta(u"汉字"_s);
    // "汉" takes three bytes in UTF-8, so one byte ends the first piece and two begin the next.
    // Decoding piece by piece would break the character; the bytes have to be joined into a line
    // first.
    const qsizetype cut = line.indexOf("汉") + 1;  // inside the first character
    // The CR closes this piece and the LF opens the next, so the pair must be treated as one line
    // end even when it arrives 60 ms apart.
    const QByteArray crlf = "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\r";
    gw.stream({line.left(cut), line.mid(cut), crlf, "\n" + TestGateway::delta(u"y"_s)}, {.pausesMs = {0, 60, 60, 60}});
    const Streamed s = runStream();
    ASSERT_FALSE(s.error);
    EXPECT_EQ(s.chunks, (QStringList{u"汉字"_s, u"x"_s, u"y"_s}));
}

TEST(AiStream, OnlyDoneEmitsNothing) {
    TestGateway gw;
    // The marker is not text, so it reaches the listener neither as a chunk nor as an error.
    gw.stream({"data: [DONE]\n"});
    const Streamed s = runStream();
    EXPECT_FALSE(s.error);
    EXPECT_TRUE(s.chunks.isEmpty());
}

TEST(AiStream, MalformedUtf8FailsAfterWhatArrived) {
    TestGateway gw;
    // The bytes FF and FE never occur in valid UTF-8. The line before them has already been
    // delivered and stays delivered, while the bad one ends the stream with the connection text.
    gw.stream({TestGateway::delta(u"前"_s), QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}\n")});
    const Streamed s = runStream();
    EXPECT_EQ(s.chunks, QStringList{u"前"_s});
    EXPECT_EQ(s.error, u"AI 连接失败，请检查网络"_s);
}

TEST(AiStream, StallPastTheLineLimitIsAnErrorNotAFinishedReply) {
    AiLimits l = TestGateway::testLimits();
    // The second line comes after 1500 ms against a limit of 250, so the stream ends in a timeout
    // with only the first chunk. The limits are handed to the gateway's constructor, so they are
    // set before it is made.
    l.streamLine = std::chrono::milliseconds(250);
    TestGateway gw(l);
    gw.stream({TestGateway::delta(u"半"_s), TestGateway::delta(u"句"_s)}, {.pausesMs = {0, 1500}});
    const Streamed s = runStream();
    EXPECT_EQ(s.chunks, QStringList{u"半"_s});
    EXPECT_EQ(s.error, u"AI 响应超时，请重试"_s);
}

TEST(AiStream, PausesUnderTheLineLimitAreFine) {
    AiLimits l = TestGateway::testLimits();
    l.streamLine = std::chrono::milliseconds(1500);
    TestGateway gw(l);
    // Each pause is 300 ms, well under the 1500 ms allowed for a line, so the waiting costs no
    // text.
    gw.stream({TestGateway::delta(u"a"_s), TestGateway::delta(u"b"_s), TestGateway::delta(u"c"_s)},
              {.pausesMs = {0, 300, 300, 300}});
    const Streamed s = runStream();
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.chunks.join(QString()), u"abc"_s);
}

TEST(AiStream, CutConnectionFailsAfterWhatArrived) {
    TestGateway gw;
    // The body stops halfway through its announced length: after the first line.
    gw.reply({.headers = {{"Content-Type", "text/event-stream"}},
              .body = TestGateway::delta(u"一"_s) + TestGateway::delta(u"二"_s),
              .closeMidReply = true});
    // "一" and "二" both take three bytes, so the two lines are equally long and half of the body is
    // exactly the first line.
    const Streamed s = runStream();
    EXPECT_EQ(s.chunks, (QStringList{u"一"_s}));
    EXPECT_EQ(s.error, u"AI 连接失败，请检查网络"_s);
}

TEST(AiStream, TheEndOfTheBodyEndsTheStream) {
    // Without "[DONE]" or a finish reason: the body's end is the reply's end.
    TestGateway gw;
    gw.stream({TestGateway::delta(u"一"_s), TestGateway::delta(u"二"_s)}, {.done = false});
    Streamed s = runStream();
    EXPECT_FALSE(s.error) << s.error->toStdString();
    EXPECT_EQ(s.chunks, (QStringList{u"一"_s, u"二"_s}));
    // A body sent whole with its length ends it too.
    gw.reply({.headers = {{"Content-Type", "text/event-stream"}}, .body = TestGateway::delta(u"整"_s)});
    s = runStream();
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.chunks, QStringList{u"整"_s});
}

TEST(AiStream, ListenerStopsTheStream) {
    TestGateway gw;
    gw.stream({TestGateway::delta(u"1"_s), TestGateway::delta(u"2"_s), TestGateway::delta(u"3"_s)},
              {.pausesMs = {0, 100, 100}});
    // Stopping is a normal end: the refused chunk is still recorded, no later one follows, and no
    // error is raised.
    const Streamed s = runStream(oneUser(u"hi"_s), [](const QString&) { return false; });
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.chunks, QStringList{u"1"_s});
    // The client must drop the connection itself instead of letting the rest of the body run on;
    // closing takes turns of the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gw.server().openConnectionCount() == 0; }, 3000));
}

TEST(AiStream, HeadLimit) {
    AiLimits l = TestGateway::testLimits();
    l.streamHead = std::chrono::milliseconds(200);
    TestGateway gw(l);
    HttpReply late;
    // The reply is held back 800 ms against a head limit of 200, so the call times out before any
    // line is read.
    late.delayMs = 800;
    late.chunks = {TestGateway::delta(u"迟"_s)};
    gw.reply(late);
    const Streamed s = runStream();
    EXPECT_TRUE(s.chunks.isEmpty());
    EXPECT_EQ(s.error, u"AI 响应超时，请重试"_s);
}

TEST(AiStream, RefusedConnection) {
    TestGateway gw;
    // The client still has an address, but nobody listens there, which gives the connection text
    // and not the one for a missing address.
    gw.server().stop();
    EXPECT_EQ(runStream().error, u"AI 连接失败，请检查网络"_s);
    EXPECT_EQ(completeError(), u"AI 连接失败，请检查网络"_s);
}

TEST(AiErrors, StatusAndBodyGiveTheText) {
    // The limit counts characters, not bytes: 121 of them are cut to 120 plus an ellipsis, while
    // exactly 120 (360 bytes) pass unchanged.
    const QByteArray body121 = QString(121, u'错').toUtf8();
    const QByteArray body120 = QString(120, u'错').toUtf8();
    // The table fixes the order of choice. A non-empty message in the body wins over the status
    // text, while an empty "err", an empty body or invalid UTF-8 falls back to it. An "err" that
    // is not a string leaves the raw body as the text.
    struct Case {
        int status;
        QByteArray body;
        QString text;
    } cases[] = {
        {401, R"({"err":""})", u"AI 服务鉴权失败，请稍后重试"_s},
        {401, R"({"err":"密钥失效"})", u"密钥失效"_s},
        {429, "", u"AI 请求太频繁，请稍后再试"_s},
        {503, "", u"AI 服务暂不可用（503）"_s},
        {500, body121, QString(120, u'错') + u"…"_s},
        {500, body120, QString(120, u'错')},
        {502, R"({"error":{"message":"上游忙"}})", u"上游忙"_s},
        {502, R"({"error":{"message":""}})", QString()},
        {400, R"({"err":5})", u"{\"err\":5}"_s},
        {404, "not here", u"not here"_s},
        {500, "\xff\xfe", u"AI 服务暂不可用（500）"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AiService::errorMessage(c.status, c.body), c.text) << c.status << ' ' << c.body.constData();
    }
    // The same texts reach both kinds of call.
    TestGateway gw;
    for (const Case& c : cases) {
        // The empty message is checked only through the direct call above.
        if (c.text.isEmpty()) continue;
        gw.reply({.status = c.status, .body = c.body});
        EXPECT_EQ(runStream().error, c.text) << c.status;
        // The reply is set up again so that the second kind of call meets the same status and body
        // as the first.
        gw.reply({.status = c.status, .body = c.body});
        EXPECT_EQ(completeError(), c.text) << c.status;
    }
}

TEST(AiComplete, TextIsTrimmedAndEmptyIsAnError) {
    TestGateway gw;
    gw.complete(u"  答案 \n"_s);
    EXPECT_EQ(waitTask(AiService::completeContent(OrderedJson(u"q"_s), 10, std::nullopt, 0.1)), u"答案"_s);
    // Nothing is left of this text after trimming, so it counts as no content, just like the empty
    // choices and the numeric content below.
    gw.complete(u" \n\t"_s);
    EXPECT_EQ(completeError(), u"AI 暂时没有给出内容，请重试"_s);
    gw.reply({.body = R"({"choices":[]})"});
    EXPECT_EQ(completeError(), u"AI 暂时没有给出内容，请重试"_s);
    gw.reply({.body = R"({"choices":[{"message":{"content":7}}]})"});
    EXPECT_EQ(completeError(), u"AI 暂时没有给出内容，请重试"_s);
    // A body that cannot be read as JSON or as UTF-8 gives the connection text, unlike a readable
    // one that merely holds no answer.
    gw.reply({.body = "not json"});
    EXPECT_EQ(completeError(), u"AI 连接失败，请检查网络"_s);
    gw.reply({.body = "{\"choices\":[{\"message\":{\"content\":\"\xff\"}}]}"});
    EXPECT_EQ(completeError(), u"AI 连接失败，请检查网络"_s);
}

TEST(AiComplete, HeadAndBodyLimits) {
    AiLimits l = TestGateway::testLimits();
    l.completeHead = std::chrono::milliseconds(200);
    l.completeBody = std::chrono::milliseconds(250);
    TestGateway gw(l);
    // The head comes after 700 ms, past its limit of 200, so the body limit plays no part here.
    gw.reply({.body = TestGateway::completion(u"迟"_s), .delayMs = 700});
    EXPECT_EQ(completeError(), u"AI 响应超时，请重试"_s);
    // The head comes at once, the body dribbles past its limit.
    const QByteArray body = TestGateway::completion(u"慢"_s);
    HttpReply slow;
    slow.chunks = {body.left(5), body.mid(5)};
    // The first five bytes go out without delay and the rest after 800 ms, past the body limit of
    // 250.
    slow.chunkDelaysMs = {0, 800};
    gw.reply(slow);
    EXPECT_EQ(completeError(), u"AI 响应超时，请重试"_s);
    // A body that breaks off.
    gw.reply({.body = body, .closeMidReply = true});
    EXPECT_EQ(completeError(), u"AI 连接失败，请检查网络"_s);
}

TEST(AiException, TextForm) {
    // The plain text is what `message` holds and the other tests compare; toString() and what()
    // put the type name in front of it.
    const AiException e(u"AI 响应超时，请重试"_s);
    EXPECT_EQ(e.toString(), u"AiException: AI 响应超时，请重试"_s);
    EXPECT_STREQ(e.what(), "AiException: AI 响应超时，请重试");
}
