// The good-deed review: the reviewer prompt, reading its answer, and the
// chat flow: a pass grants the redraw at once, publishing is a separate step.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "assistant/ai_service.h"
#include "assistant/zuzu_good_deed.h"
#include "support/app_state_fixture.h"
#include "support/test_gateway.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

// The whole prompt is compared word for word, so any edit to it in the service has to be repeated
// here. The two JSON keys it asks for, pass and reply, are the ones parseDeedAnswer reads in the
// next test.
TEST(GoodDeedReview, ReviewerPromptGolden) {
    EXPECT_EQ(AiService::deedReviewerPrompt(),
              u"你是 Tovra 的好事审核员，只判断用户分享的「今天做的一件好事」是否真实、具体、利他。\n"
              u"通过条件（满足任意一条）：\n"
              u"1) 文字描述了具体帮助他人的行为：有明确帮助对象和实际帮助，如帮同学带饭、扶老人过马路、照顾生病家人、志愿服务、帮陌生人解决困难、捐款捐物等；\n"
              u"2) 用户提供的截图能辨认出公益/慈善捐赠记录（任意金额、任意平台），或能证明实际帮助了他人。\n"
              u"不通过：只有空泛表态、祝福、口号、计划或想象；只为自己做事（学习、健身、给自己买东西）；无法验证的夸张/虚构描述；图片模糊、与公益捐赠或助人无关；明显玩笑或复制内容。\n"
              u"只输出严格 JSON，不要代码块：{\"pass\":true 或 false,\"reply\":\"以 ZuZu 口吻的 1-2 句中文：通过时温柔肯定；不通过时具体说明还差什么，并鼓励分享真实的小事\"}"_s);
}

// An answer counts when a JSON object can be cut out of the surrounding chatter and its pass is a
// boolean or the word true or false in whatever case. So "TRUE" passes, while 1, "yes" and a
// missing pass give nullopt. A missing or empty reply is replaced by a stock sentence that depends
// on the verdict, and the number 42 is turned into text.
TEST(GoodDeedReview, AnswerParse) {
    using V = AiService::DeedVerdict;
    struct Case {
        QString answer;
        std::optional<V> verdict;
    } cases[] = {
        {uR"({"pass":true,"reply":"真暖"})"_s, V{true, u"真暖"_s}},
        {uR"(好的，结果如下：{"pass":false,"reply":" 再具体些 "} 以上)"_s, V{false, u"再具体些"_s}},
        {uR"({"pass":"TRUE","reply":"好"})"_s, V{true, u"好"_s}},
        {uR"({"pass":"False"})"_s, V{false, u"再想想有没有具体帮到别人的小事？"_s}},
        {uR"({"pass":true,"reply":""})"_s, V{true, u"这件事很暖，转运机会给你啦。"_s}},
        {uR"({"pass":true,"reply":42})"_s, V{true, u"42"_s}},
        {uR"({"pass":1,"reply":"好"})"_s, std::nullopt},
        {uR"({"pass":"yes"})"_s, std::nullopt},
        {uR"({"reply":"好"})"_s, std::nullopt},
        {uR"({"pass":true)"_s, std::nullopt},
        {uR"(}"pass":true{)"_s, std::nullopt},  // the first { must come before the last }
        {uR"([true])"_s, std::nullopt},
        {u"通过"_s, std::nullopt},
    };
    // One line checks all the cases, so the answer is printed to tell which one failed.
    for (const Case& c : cases) EXPECT_EQ(AiService::parseDeedAnswer(c.answer), c.verdict) << c.answer.toStdString();
}

TEST(GoodDeedReview, SendsTheTrimmedTextAndThePicture) {
    TestGateway gw;
    gw.complete(uR"({"pass":true,"reply":"好"})"_s);
    const auto v = waitTask(AiService::reviewGoodDeed(u"data:image/jpeg;base64,QQ=="_s, u"  扶老人过马路 "_s));
    // The fatal check comes first because the next line dereferences the optional.
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->pass);
    const QJsonObject body = gw.lastBody();
    EXPECT_EQ(body.value(u"max_tokens").toInt(), 420);
    EXPECT_DOUBLE_EQ(body.value(u"temperature").toDouble(), 0.15);
    // The prompt travels as the plain string content of the first message. The user's message has
    // an array instead: the text part first, then the picture.
    const QJsonArray msgs = body.value(u"messages").toArray();
    EXPECT_EQ(msgs.at(0).toObject().value(u"content").toString(), AiService::deedReviewerPrompt());
    const QJsonArray parts = msgs.at(1).toObject().value(u"content").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).toObject().value(u"text").toString(), u"扶老人过马路"_s);
    EXPECT_EQ(parts.at(1).toObject().value(u"image_url").toObject().value(u"url").toString(), u"data:image/jpeg;base64,QQ=="_s);

    // Nothing to review: no request.
    const int before = gw.requestCount();
    // The null string arrives as a filled optional, yet it counts as no picture, and the two
    // spaces trim to no text. The result is nullopt, and the unchanged request count shows the
    // gateway was never asked.
    EXPECT_EQ(waitTask(AiService::reviewGoodDeed(QString(), u"  "_s)), std::nullopt);
    EXPECT_EQ(gw.requestCount(), before);
    // The gateway's failure passes through.
    gw.reply({.status = 429, .body = ""});
    // A refused request throws, while an unreadable answer gives nullopt. The chat relies on this
    // difference to pick its message.
    EXPECT_THROW(waitTask(AiService::reviewGoodDeed(std::nullopt, u"帮同学带饭"_s)), AiException);
}

// Runs the review as the chat does, with a session that writes into a list the test can inspect
// and a callback that counts the redraws granted.
class GoodDeedFlow : public AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        session = std::make_unique<ZuzuChatSession>();
        list.clear();
        // The session keeps a plain pointer to this list, so the list must outlive it. TearDown
        // drops the session first, before the app state goes.
        session->messages = &list;
    }
    void TearDown() override {
        session.reset();
        AppStateFixture::TearDown();
    }
    // The user's message as the chat sends it: appended, session busy.
    ZuzuMessage send(const QString& text, const std::optional<QString>& image = std::nullopt) {
        // addUser only builds the message. Appending it and marking the session busy are the
        // caller's part, and the review clears busy when it ends.
        ZuzuMessage m = ZuzuChatSession::addUser(text, image);
        list.append(m);
        session->busy = true;
        // The task is run to its end here, so the replies are already in the list when send
        // returns.
        waitTask(ZuzuGoodDeed::review(session.get(), m, [this] { ++granted; }));
        return m;
    }

    // Filters by method as well as path, so that a read of the same address is not taken for a
    // publication.
    QList<HttpRequest> postsMade() const {
        QList<HttpRequest> out;
        for (const HttpRequest& r : requestsTo("/plenkapi/api/posts"))
            if (r.method == "POST") out.append(r);
        return out;
    }

    TestGateway gw;
    ZuzuMessageList list;
    std::unique_ptr<ZuzuChatSession> session;
    int granted = 0;
};

TEST_F(GoodDeedFlow, FailsThenPassesOnceAndNeverPublishesByItself) {
    signInAs(u"小周"_s);
    gw.complete(uR"({"pass":false,"reply":"说说具体帮了谁？"})"_s);
    send(u"我是好人"_s);
    // This answer has no JSON object in it, so the verdict is nullopt: the user is asked to send
    // the deed again and nothing is granted.
    gw.complete(u"不是 JSON"_s);
    send(u"我帮了人"_s);
    gw.complete(uR"({"pass":true,"reply":"真暖心"})"_s);
    ZuzuMessage deed = send(u" 帮邻居奶奶提菜上楼 "_s, u"data:image/jpeg;base64,QQ=="_s);

    EXPECT_EQ(granted, 1);
    EXPECT_TRUE(session->deedPassed);
    EXPECT_FALSE(session->busy);
    // The two failed rounds add a user message and a reply each, and the pass adds a third
    // message, the confirmation: 2 + 2 + 3 = 7. Replies therefore sit at 1, 3 and 5 and the
    // confirmation at 6.
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list[1]->text, u"说说具体帮了谁？"_s);
    EXPECT_EQ(list[3]->text, u"审核暂时没连上，等会儿再把这件事发我一次吧。"_s);
    EXPECT_EQ(list[5]->text, u"真暖心"_s);
    // This is a handle to the message in the list, so the text and state that publish changes
    // later are seen through it.
    ZuzuMessage confirmation = list[6];
    EXPECT_EQ(confirmation->text, ZuzuGoodDeed::kConfirmation);
    ASSERT_TRUE(confirmation->deedPost);
    EXPECT_EQ(confirmation->deedPost->text, u"今日好事：帮邻居奶奶提菜上楼"_s);
    EXPECT_EQ(confirmation->deedPost->images, QStringList{u"data:image/jpeg;base64,QQ=="_s});
    // Nothing went to the community without the user's word.
    EXPECT_TRUE(postsMade().isEmpty());

    server.route("POST", "/plenkapi/api/posts", {.body = R"({"post":{"id":"p1","text":"x"}})"});
    waitTask(ZuzuGoodDeed::publish(confirmation));
    const auto posts = postsMade();
    ASSERT_EQ(posts.size(), 1);
    // The body is compared as raw text, so key order and compact spacing matter too.
    EXPECT_EQ(posts[0].body,
              R"({"text":"今日好事：帮邻居奶奶提菜上楼","imgs":["data:image/jpeg;base64,QQ=="],"anon":false})");
    EXPECT_EQ(confirmation->text, ZuzuGoodDeed::kConfirmation + u"\n已同步到社区动态"_s);
    EXPECT_EQ(confirmation->deedPost->state, ZuzuDeedPost::State::published);
    // Publishing twice does not post twice.
    waitTask(ZuzuGoodDeed::publish(confirmation));
    // The state is already published, so the second call sends nothing and the count stays at one.
    EXPECT_EQ(postsMade().size(), 1);
}

TEST_F(GoodDeedFlow, PictureAlonePostFailuresAndGuests) {
    signInAs(u"小周"_s);
    gw.complete(uR"({"pass":true,"reply":""})"_s);
    send(QString(), u"data:image/jpeg;base64,QQ=="_s);
    EXPECT_EQ(list[1]->text, u"这件事很暖，转运机会给你啦。"_s);
    ZuzuMessage confirmation = list[2];
    // With no words from the user, a fixed phrase about the screenshot takes the place of the
    // deed's text.
    EXPECT_EQ(confirmation->deedPost->text, u"今日好事：分享了公益捐赠截图"_s);

    server.route("POST", "/plenkapi/api/posts", {.status = 403, .body = R"({"err":"发帖太频繁"})"});
    waitTask(ZuzuGoodDeed::publish(confirmation));
    // The server's own err text is shown after the colon, and the deed stays attached to the
    // message with its state set to failed.
    EXPECT_EQ(confirmation->text, ZuzuGoodDeed::kConfirmation + u"\n同步社区失败：发帖太频繁"_s);
    EXPECT_EQ(confirmation->deedPost->state, ZuzuDeedPost::State::failed);

    // A gateway failure shows in the bubble and frees the chat.
    gw.reply({.status = 401, .body = ""});
    // The pass above left this flag set, so it is cleared to let the next deed start from an
    // unpassed session.
    session->deedPassed = false;
    send(u"帮同学带饭"_s);
    EXPECT_EQ(list.last()->text, u"AI 服务鉴权失败，请稍后重试"_s);
    EXPECT_FALSE(session->busy);

    // A guest still gets the redraw; nothing can be published.
    waitTask(app().logout());
    list.clear();
    gw.complete(uR"({"pass":true,"reply":"好"})"_s);
    send(u"帮同学带饭"_s);
    // One grant came from the picture and one from the guest; the review that failed at the
    // gateway added none.
    EXPECT_EQ(granted, 2);
    EXPECT_EQ(list.last()->text, ZuzuGoodDeed::kConfirmation + u"\n登录后才能把这条好事同步到社区。"_s);
    // Without an attached post there is nothing for publish to send.
    EXPECT_FALSE(list.last()->deedPost);
}
