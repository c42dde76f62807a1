/*
 * Drives the background polling of the unread count and the community posts against a local test
 * server, and checks which toasts come out. A test changes a route's reply, the next poll picks it
 * up, and the toast sink collects the texts in a list. Polls run every 60 ms here, so tests wait
 * for a condition when something should happen and let a fixed time pass when nothing should. The
 * first post poll after sign-in only records what is already there, so tests let it finish before
 * they publish a post that should count as new.
 */
#include <QJsonObject>
#include <gtest/gtest.h>

#include "services/notifications.h"
#include "support/app_state_fixture.h"

using tovra::test::HttpReply;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

class PollingTest : public tovra::test::AppStateFixture {
protected:
    // The poll interval is shared static state and some tests raise it to 60 s. Setting it here
    // keeps that from slowing the next test. The empty replies make the first polls after sign-in
    // find nothing.
    void SetUp() override {
        AppStateFixture::SetUp();
        Notifications::resetForTests();
        Notifications::setToastSink([this](const QString& text, int) { toasts << text; });
        AppState::notifyPollInterval() = std::chrono::milliseconds(60);
        setUnreadReply(0, "[]");
        setPosts("[]");
    }
    // The sink captures this fixture, so it has to be removed before the fixture is destroyed. The
    // base class shuts down first, while a late toast can still land in a living list.
    void TearDown() override {
        AppStateFixture::TearDown();
        Notifications::setToastSink(nullptr);
        Notifications::resetForTests();
    }
    // The items are raw JSON array text and go in last, so a percent marker inside them is not
    // replaced. For example, 2 and "[]" give {"unread":2,"notifications":[]}.
    void setUnreadReply(int unread, const char* items) {
        server.route("GET", "/plenkapi/api/notifications",
                     {.body = QStringLiteral(R"({"unread":%1,"notifications":%2})").arg(unread).arg(QString::fromUtf8(items)).toUtf8()});
    }
    void setPosts(const QByteArray& posts) {
        server.route("GET", "/plenkapi/api/posts", {.body = "{\"posts\":" + posts + "}"});
    }
    int postPolls() const { return int(requestsTo("/plenkapi/api/posts").size()); }
    void signIn() { signInAs("me"); }
    // Lets a few polls run.
    void settle() { spin(250); }

    QStringList toasts;
};

// The nick is fixed, so expected titles that name the sender start with it. The texts are copied
// into QStrings, so callers may pass bytes from a temporary.
InboxItem item(const char* type, const char* text, const char* postText) {
    InboxItem i;
    i.type = QString::fromUtf8(type);
    i.nick = QStringLiteral("小岚");
    i.text = QString::fromUtf8(text);
    i.postText = QString::fromUtf8(postText);
    i.unread = true;
    return i;
}

}  // namespace

TEST(InboxTexts, TitleAndBodyPerKind) {
    const QString long90 = QString(90, QLatin1Char('a'));
    const QString long70 = QString(70, QLatin1Char('b'));
    // The rows fix the fallbacks and cuts: runs of white space become one space, a comment without
    // text or post shows the count, and a like ignores its text. Post text is cut after 60
    // characters and message text after 80, each followed by an ellipsis. A mention gets the
    // general title.
    struct Case { InboxItem item; const char* title; QString body; } cases[] = {
        {item("reply", "  好的\n\t呀  ", ""), "小岚 回复了你", QStringLiteral("好的 呀")},
        {item("comment", "", "今天的晚霞"), "小岚 评论了你的动态", QStringLiteral("动态：今天的晚霞")},
        {item("comment", "", ""), "小岚 评论了你的动态", QStringLiteral("你有 3 条新消息")},
        {item("like", "ignored", ""), "小岚 赞了你的动态", QStringLiteral("送了你一个赞")},
        {item("like", "", long70.toUtf8().constData()), "小岚 赞了你的动态", QStringLiteral("动态：") + QString(60, QLatin1Char('b')) + QStringLiteral("…")},
        {item("mention", long90.toUtf8().constData(), ""), "Tovra 社区", QString(80, QLatin1Char('a')) + QStringLiteral("…")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppState::_inboxTitle(c.item), QString::fromUtf8(c.title));
        // The 3 is the unread count, which shows up only in the body that has nothing else to say.
        EXPECT_EQ(AppState::_inboxBody(c.item, 3), c.body) << c.title;
    }
    // Emoji count as one character each and are never split.
    InboxItem emoji = item("reply", "", "");
    emoji.text = QStringLiteral("😀").repeated(81);
    // Each emoji takes two UTF-16 units, so 81 of them are 162 units long. A cut at 80 units would
    // leave 40 emoji instead of the expected 80.
    EXPECT_EQ(AppState::_inboxBody(emoji, 1), QStringLiteral("😀").repeated(80) + QStringLiteral("…"));
}

TEST_F(PollingTest, UnreadRisingNotifiesFallingDoesNot) {
    setUnreadReply(2, "[]");
    signIn();
    ASSERT_TRUE(waitUntil([&] { return app().unread() == 2; }));
    // Rising from 2 to 5 with no item flagged unread: the generic text with the new count.
    setUnreadReply(5, R"([{"type":"reply","nick":"a","text":"hi","unread":false}, 3])");
    ASSERT_TRUE(waitUntil([&] { return app().unread() == 5; }));
    // The rise from 0 to 2 after sign-in raised the first toast, so this is the second. The bare 3
    // in the list is not an object and must not upset the reading of the reply.
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts.last(), Notifications::toastText(QStringLiteral("Tovra 社区"), QStringLiteral("你有 5 条新消息")));

    int notes = 0;
    // The connection ends with ctx. Declared after notes, ctx is destroyed first, so the lambda
    // cannot touch a dead counter.
    QObject ctx;
    QObject::connect(&app(), &AppState::changed, &ctx, [&] { ++notes; });
    setUnreadReply(1, R"([{"type":"like","nick":"b","unread":true}])");
    ASSERT_TRUE(waitUntil([&] { return app().unread() == 1; }));
    EXPECT_GE(notes, 1);
    settle();
    // The count fell from 5 to 1, so even an item flagged unread raises no toast.
    EXPECT_EQ(toasts.size(), 2);

    // A flagged item gives its own title and body; unreadable counts read as 0.
    setUnreadReply(4, R"([{"type":"like","nick":"b","postText":"晚霞","unread":true}])");
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 3; }));
    EXPECT_EQ(toasts.last(), Notifications::toastText(QStringLiteral("b 赞了你的动态"), QStringLiteral("动态：晚霞")));
    server.route("GET", "/plenkapi/api/notifications", {.body = R"({"unread":"many"})"});
    ASSERT_TRUE(waitUntil([&] { return app().unread() == 0; }));
}

TEST_F(PollingTest, FirstPostPollOnlySeedsThenAnnouncesOthersOnce) {
    setPosts(R"([{"id":"1","nick":"x","text":"旧的","ts":1000}])");
    signIn();
    // The seeding poll must be over before the list changes. Otherwise the changed list would be
    // the first one seen and would be recorded silently.
    settle();
    EXPECT_TRUE(toasts.isEmpty());

    // The user's own post never raises anything.
    setPosts(R"([{"id":"2","nick":"me","mine":true,"text":"我的","ts":2000},{"id":"1","nick":"x","text":"旧的","ts":1000}])");
    settle();
    EXPECT_TRUE(toasts.isEmpty());

    // Two fresh posts by others: only the newest is announced, once.
    const QString longText = QString(80, QChar(u'字'));
    setPosts(QStringLiteral(R"([{"id":"4","nick":"y","text":"%1","ts":4000},{"id":"3","nick":"z","text":"早","ts":3000}])")
                 .arg(longText).toUtf8());
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    // Later polls return the same list, which must not be announced again.
    settle();
    ASSERT_EQ(toasts.size(), 1);
    // The post text is cut after 72 of its 80 characters; the nick in front is not part of that
    // limit.
    EXPECT_EQ(toasts[0], Notifications::toastText(QStringLiteral("Tovra 社区"), QStringLiteral("y：") + QString(72, QChar(u'字')) + QStringLiteral("…")));
}

TEST_F(PollingTest, PostsWithoutTextUseTheirSubstitute) {
    signIn();
    // An empty first list also counts as the seeding poll, so the first post below is already
    // news.
    settle();
    // Images win over voice when a post has both, and text of spaces alone counts as no text.
    struct Case { const char* post; const char* body; } cases[] = {
        {R"("imgs":["a.jpg"],"voice":"v.m4a")", "y 发布了新图片"},
        {R"("voice":"v.m4a")", "y 发布了语音动态"},
        {R"("text":"   ")", "y 发布了新动态"},
    };
    int ts = 5000;
    for (const auto& c : cases) {
        toasts.clear();
        // The counter fills both id and time, giving 5001, 5002 and 5003, so each post is newer
        // than the one before.
        setPosts(QStringLiteral(R"([{"id":"%1","nick":"y",%2,"ts":%1}])").arg(++ts).arg(QString::fromUtf8(c.post)).toUtf8());
        ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); })) << c.body;
        EXPECT_EQ(toasts[0], Notifications::toastText(QStringLiteral("Tovra 社区"), QString::fromUtf8(c.body)));
    }
}

TEST_F(PollingTest, SwitchOffStillCountsButShowsNothing) {
    signIn();
    settle();
    waitTask(app().setNotificationsEnabled(false));
    setUnreadReply(3, R"([{"type":"reply","nick":"a","text":"hi","unread":true}])");
    setPosts(R"([{"id":"9","nick":"y","text":"新","ts":9000}])");
    ASSERT_TRUE(waitUntil([&] { return app().unread() == 3; }));
    settle();
    EXPECT_TRUE(toasts.isEmpty());
    // The newest time was still recorded: switching on later does not announce it.
    waitTask(app().setNotificationsEnabled(true));
    // The replies have not changed: a count going from 3 to 3 is no rise, and a post at 9000 is no
    // longer newer than the recorded time.
    settle();
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(PollingTest, BackgroundPausesAndSignOutStops) {
    signIn();
    settle();
    app().setForeground(false);
    // Polls sent before the switch may still be on their way on a loaded
    // machine: every one is answered before counting starts.
    ASSERT_TRUE(tovra::test::waitUntilQuiet());
    const int before = server.requestCount();
    spin(250);
    EXPECT_EQ(server.requestCount(), before);

    // Back in the foreground both polls run at once.
    AppState::notifyPollInterval() = std::chrono::milliseconds(60000);
    server.clearRequests();
    app().setForeground(true);
    // The next timed poll is 60 s away, so these two requests come from the return to the
    // foreground.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(postPolls(), 1);

    AppState::notifyPollInterval() = std::chrono::milliseconds(60);
    setUnreadReply(7, "[]");
    // Leaving and returning triggers a poll at once, instead of waiting out the 60 s interval.
    app().setForeground(false);
    app().setForeground(true);
    ASSERT_TRUE(waitUntil([&] { return app().unread() == 7; }));
    waitTask(app().logout());
    EXPECT_EQ(app().unread(), 0);
    // Requests sent just before the sign-out get time to arrive, so that clearing the list removes
    // them too.
    spin(50);
    server.clearRequests();
    spin(250);
    for (const auto& r : server.requests()) {
        EXPECT_NE(r.path(), QByteArray("/plenkapi/api/notifications"));
        EXPECT_NE(r.path(), QByteArray("/plenkapi/api/posts"));
    }
}

TEST_F(PollingTest, ReplyAfterSignOutIsDropped) {
    signIn();
    settle();
    server.route("GET", "/plenkapi/api/notifications", {.body = R"({"unread":9})", .delayMs = 150});
    AppState::notifyPollInterval() = std::chrono::milliseconds(60000);
    app().setForeground(false);
    server.clearRequests();
    app().setForeground(true);  // starts a slow unread poll
    // The sign-out must come after the server has the request but before its reply, which is held
    // back for 150 ms.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/plenkapi/api/notifications").isEmpty(); }));
    waitTask(app().logout());
    // By now the reply with 9 has arrived; if it were applied, the count would no longer be 0.
    spin(300);
    EXPECT_EQ(app().unread(), 0);
}
