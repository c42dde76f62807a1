// The chat session: the request window, streaming into a message, error
// replacement, and a reply that outlives its sheet.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "assistant/zuzu_actions.h"
#include "assistant/zuzu_chat_session.h"
#include "assistant_test_support.h"
#include "support/test_gateway.h"
#include "toolkit/clock.h"

using namespace tovra::test;
using namespace assistant_test;
using namespace Qt::StringLiterals;

namespace {

// Comparing the serialised bytes pins the order of the keys as well as their values, for a whole
// request at once.
QByteArray jsonOf(const OrderedJson::Array& a) { return OrderedJson(a).toJson(); }

// A streamer that hands out scripted chunks, then optionally fails.
ZuzuChatSession::Streamer scripted(QStringList chunks, std::optional<QString> failWith = std::nullopt,
                                   OrderedJson::Array* seen = nullptr) {
    // The captures live in the closure and not in the coroutine frame, so the streamer must stay
    // alive until its task ends. `seen` is a plain pointer into the caller's scope. Nothing here
    // suspends, so the chunks reach the sink in one go, and a failure is thrown only after the
    // last of them.
    return [chunks, failWith, seen](OrderedJson::Array messages, AiChunkSink sink) -> QCoro::Task<> {
        if (seen) *seen = messages;
        for (const QString& c : chunks) sink(c);
        if (failWith) throw AiException(*failWith);
        co_return;
    };
}

}  // namespace

TEST(ZuzuChatSession, RequestWindowAndContent) {
    ZuzuChatSession session;
    ZuzuMessageList list;
    session.messages = &list;
    // Odd numbers come from the user and even ones from the assistant, so a number in the request
    // also tells which role it must have.
    for (int i = 1; i <= 20; ++i)
        list.append(i % 2 ? ZuzuChatSession::addUser(QString::number(i), std::nullopt)
                          : ZuzuChatSession::addAssistant(QString::number(i), false));
    // Left out: pending messages and empty ones without a picture.
    list.append(ZuzuChatSession::addAssistant());
    list.insert(3, ZuzuChatSession::addAssistant(QString(), false));
    // Unusable messages are dropped before the window is cut. The list holds 22 entries, and its
    // last 14 would run from "8" to the pending message, leaving 13 to send. Filtering first
    // leaves 20, of which "7" to "20" go out.
    const OrderedJson::Array req = session.buildRequestMessages();
    ASSERT_EQ(req.size(), 14u);
    EXPECT_EQ(OrderedJson(req.front()).toJson(), R"({"role":"user","content":"7"})");
    EXPECT_EQ(OrderedJson(req.back()).toJson(), R"({"role":"assistant","content":"20"})");

    // Copied out of the handle, so the text can be changed below without a list being involved.
    // With a picture the content is an array of parts, and an empty text adds no part of its own;
    // once there is text, it comes before the image.
    ZuzuChatMessage picture = *ZuzuChatSession::addUser(QString(), u"data:image/jpeg;base64,QQ=="_s);
    EXPECT_EQ(ZuzuChatSession::contentFor(picture).toJson(),
              R"([{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,QQ=="}}])");
    picture.text = u"看看"_s;
    EXPECT_EQ(ZuzuChatSession::contentFor(picture).toJson(),
              R"([{"type":"text","text":"看看"},{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,QQ=="}}])");
    // A message with neither text nor picture is left out, but a picture alone is enough to be
    // sent.
    list = {ZuzuChatSession::addUser(QString(), u"data:x"_s)};
    EXPECT_EQ(jsonOf(session.buildRequestMessages()),
              R"([{"role":"user","content":[{"type":"image_url","image_url":{"url":"data:x"}}]}])");
}

// Three chunks arrive before the error, so the failure meets a message that already shows text.
// This covers both the growth and the replacement in one run.
TEST(ZuzuChatSession, StreamGrowsTheMessageAndFailureReplacesIt) {
    ZuzuChatSession session;
    ZuzuMessageList list{ZuzuChatSession::addUser(u"你好"_s, std::nullopt)};
    session.messages = &list;
    // ZuzuMessage is a handle to a shared message: the run writes through its own copy, and the
    // change is seen through `target` here and through the entry in the list.
    ZuzuMessage target = ZuzuChatSession::addAssistant();
    list.append(target);
    // Set by the caller before the run. Starting from true is what lets the check below show that
    // the run clears it, even after a failure.
    session.busy = true;
    OrderedJson::Array seen;
    QStringList texts;
    int updates = 0;
    session.streamer = scripted({u"一"_s, u"二"_s, u"三"_s}, u"AI 连接失败，请检查网络"_s, &seen);
    session.errorText = ZuzuChatSession::classifyError;
    bool doneCalled = false;
    // Both callbacks capture locals by reference, so the task has to be finished before this scope
    // is left.
    waitTask(session.runAssistantStream(
        target,
        [&](ZuzuMessage) -> QCoro::Task<> {
            doneCalled = true;
            co_return;
        },
        [&] {
            ++updates;
            texts.append(target->text);
        }));
    // The request ended with the user's message; the pending target was not in it.
    EXPECT_EQ(jsonOf(seen), R"([{"role":"user","content":"你好"}])");
    // Only the first three updates are compared, since later ones already carry the error text.
    // Each chunk is appended and then reported, so the callback sees the running total and not the
    // single chunk.
    EXPECT_EQ(texts.mid(0, 3), (QStringList{u"一"_s, u"一二"_s, u"一二三"_s}));
    EXPECT_EQ(target->text, u"AI 连接失败，请检查网络"_s);  // the chunks are dropped
    EXPECT_FALSE(target->pending);
    EXPECT_FALSE(doneCalled);  // a reply that broke off is not read for actions
    EXPECT_FALSE(session.busy);
    // Three updates belong to the chunks and at least two more follow them, so the view also hears
    // of the end of the run. A lower bound leaves room for extra refreshes.
    EXPECT_GE(updates, 5);

    // Without an error text of the sheet, the error's own text form.
    ZuzuMessage second = ZuzuChatSession::addAssistant();
    // An empty function is allowed here, as are the two empty callbacks below. `second` is never
    // put into the list, which shows that the run fills the handle it is given.
    session.errorText = {};
    session.streamer = scripted({}, u"AI 响应超时，请重试"_s);
    waitTask(session.runAssistantStream(second, {}, {}));
    EXPECT_EQ(second->text, u"AiException: AI 响应超时，请重试"_s);

    // A reply with no chunk: empty until the reply handling fills it; a failing
    // handling counts like a failed stream.
    ZuzuMessage third = ZuzuChatSession::addAssistant();
    session.errorText = ZuzuChatSession::classifyError;
    session.streamer = scripted({});
    // Starts as a mark that no reply contains, so an empty value afterwards proves that the
    // handler ran and saw an empty text.
    QString atDone = u"?"_s;
    waitTask(session.runAssistantStream(
        third,
        [&](ZuzuMessage m) -> QCoro::Task<> {
            atDone = m->text;
            // Not an AiException, so classifyError answers with its general sentence and the text
            // of this exception is not shown to the user.
            throw std::runtime_error("写入失败");
            // Never reached, but it makes the lambda a coroutine. Without it the call itself would
            // throw, instead of the error coming out of the awaited task.
            co_return;
        },
        {}));
    EXPECT_EQ(atDone, QString());
    EXPECT_EQ(third->text, u"网络有点不稳，稍后再试。"_s);
}

// Runs the session with AiService against a local gateway, so that request building and stream
// parsing take part. A new fixture is built for each test, so no scripted reply carries over to
// the next one.
class ZuzuChatOverGateway : public StoresFixture {
protected:
    TestGateway gw;
};

TEST_F(ZuzuChatOverGateway, ReplyStreamsAndBecomesDrafts) {
    ZuzuChatSession session;
    ZuzuMessageList list{ZuzuChatSession::addUser(u"午饭 35 块，记一下"_s, std::nullopt)};
    session.messages = &list;
    ZuzuMessage target = ZuzuChatSession::addAssistant();
    list.append(target);
    // The fence opens in the first chunk and closes in the third, so the ledger block can be read
    // only from the finished text, not from single chunks.
    gw.stream({TestGateway::delta(u"记下午饭 35 元。\n```ledger\n"_s),
               TestGateway::delta(uR"({"entries":[{"kind":"expense","amount":35,"category":"餐饮","note":"午饭"}]})"_s),
               TestGateway::delta(u"\n```"_s)});
    // Kept in a variable because it is built from the current time: the comparison with the sent
    // system text further down needs the very same string.
    const QString extra = ZuzuActions::systemContext(false, Clock::now());
    session.streamer = [extra](OrderedJson::Array messages, AiChunkSink sink) {
        return AiService::streamChat(std::move(messages), extra, QString(), std::move(sink));
    };
    session.errorText = ZuzuChatSession::classifyError;
    waitTask(session.runAssistantStream(target, ZuzuActions::replyHandler(&session), {}));
    EXPECT_EQ(target->text, u"记下午饭 35 元。"_s);
    ASSERT_EQ(target->drafts.entries.size(), 1);
    // The reply gives 35 in yuan, the draft stores cents: 35 × 100 = 3500.
    EXPECT_EQ(target->drafts.entries[0].amountCents, 3500);
    // A finished reply only makes drafts. The ledger must stay empty until confirm() below writes
    // the entry.
    EXPECT_TRUE(ledger().entries().isEmpty());
    // The system message carried the actions' context after the persona.
    const QString system =
        gw.lastBody().value(u"messages").toArray().at(0).toObject().value(u"content").toString();
    EXPECT_EQ(system, *AiService::systemFor(extra, QString()));
    waitTask(ZuzuActions::confirm(target));
    EXPECT_EQ(ledger().entries().size(), 1);
}

// The first chunk holds a complete command line, so nothing but the broken connection keeps it
// from becoming a draft.
TEST_F(ZuzuChatOverGateway, TruncatedReplyIsNotReadForActions) {
    ZuzuChatSession session;
    ZuzuMessageList list{ZuzuChatSession::addUser(u"记一笔"_s, std::nullopt)};
    session.messages = &list;
    ZuzuMessage target = ZuzuChatSession::addAssistant();
    list.append(target);
    // The connection drops before the announced length has arrived.
    gw.reply({.headers = {{"Content-Type", "text/event-stream"}},
              .body = TestGateway::delta(u"[[TODO]]{\"title\":\"半条\"}\n"_s) + TestGateway::delta(u"还有"_s),
              .closeMidReply = true});
    session.streamer = [](OrderedJson::Array messages, AiChunkSink sink) {
        return AiService::stream(std::move(messages), std::nullopt, std::move(sink));
    };
    session.errorText = ZuzuChatSession::classifyError;
    waitTask(session.runAssistantStream(target, ZuzuActions::replyHandler(&session), {}));
    EXPECT_EQ(target->text, u"AI 连接失败，请检查网络"_s);
    EXPECT_TRUE(target->drafts.isEmpty());
}

TEST_F(ZuzuChatOverGateway, ReplyOutlivesItsSheetButOffersNothing) {
    // The history is reached by reference through a static call and lasts longer than this test,
    // so it is cleared at the start and again at the end.
    ZuzuMessageList& list = ZuzuChatSession::history();
    list.clear();
    auto session = std::make_unique<ZuzuChatSession>();
    session->messages = &list;
    list.append(ZuzuChatSession::addUser(u"帮我建个任务"_s, std::nullopt));
    ZuzuMessage target = ZuzuChatSession::addAssistant();
    list.append(target);
    // The 300 ms pause before the second chunk is the gap in which the session can be destroyed
    // while the command line has yet to arrive.
    gw.stream({TestGateway::delta(u"好的\n"_s), TestGateway::delta(u"[[TODO]]{\"title\":\"交报告\",\"kind\":\"task\"}"_s)},
              {.pausesMs = {0, 300}});
    session->streamer = [](OrderedJson::Array messages, AiChunkSink sink) {
        return AiService::stream(std::move(messages), std::nullopt, std::move(sink));
    };
    bool finished = false;
    // The closure holds the reference captures, so it is named and kept in scope until the
    // coroutine ends. After the await it touches only `finished`, never the session.
    auto run = [&]() -> QCoro::Task<> {
        co_await session->runAssistantStream(target, ZuzuActions::replyHandler(session.get()), {});
        finished = true;
    };
    auto task = run();
    // The line break is still there because the text is trimmed only when the reply completes.
    // Seeing it proves that the run is in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return target->text == u"好的\n"_s; }, 3000));
    // The sheet closes: its session goes away mid-reply.
    session->close();
    // The handler was given a raw pointer to this session, and from here on that pointer dangles.
    // The rest of the run has to complete the message without using it.
    session.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_EQ(target->text, u"好的"_s);  // completed, with no command line left
    EXPECT_TRUE(target->drafts.isEmpty());
    EXPECT_TRUE(todo().tasks().isEmpty());
    list.clear();
}
