/*
 * Runs the community feed against a scripted server: likes, comments, deletes, reloads, the inbox
 * and its poll, and signing in and out. Most tests build a loaded feed over a timer they can step,
 * act on the feed or on its list of posts, then compare the posts, the messages and the requests
 * sent. A route is a path's standing answer, while a queued reply goes to a request that comes
 * next, so stray requests have to be over before one is queued. The short spins give late replies
 * and unwanted requests time to show up before a check.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include "community/community_feed.h"
#include "support/app_state_fixture.h"
#include "toolkit/clock.h"

using tovra::test::HttpReply;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// A post counts as mine when nick is "me", the name SetUp signs in with. A negative nComments
// means the length of comments; zero or more is taken as given, so a test can make the count and
// the array disagree.
QJsonObject feedPostJson(const QString& id, const QString& nick, int likes = 0, bool liked = false,
                         QJsonArray comments = {}, int nComments = -1) {
    return {{"id", id}, {"nick", nick}, {"text", "text of " + id}, {"likes", likes}, {"liked", liked},
            {"mine", nick == QLatin1String("me")}, {"imgs", QJsonArray()}, {"comments", comments},
            {"nComments", nComments < 0 ? int(comments.size()) : nComments}, {"ts", 1}};
}

// Keeps the order of posts, which the tests rely on when they look at the first one.
QByteArray feedBody(const QList<QJsonObject>& posts) {
    QJsonArray a;
    for (const QJsonObject& p : posts) a.append(p);
    return QJsonDocument(QJsonObject{{"posts", a}}).toJson(QJsonDocument::Compact);
}

QByteArray feedJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

class CommunityFeedTest : public tovra::test::AppStateFixture {
protected:
    // The notifications route is set before signing in, because signing in is what starts the
    // app's own polls.
    void SetUp() override {
        AppStateFixture::SetUp();
        server.route("GET", "/plenkapi/api/notifications", {.body = R"({"notifications":[],"unread":0})"});
        signInAs(QStringLiteral("me"));
        // The app state's own polls ask once at sign-in; their replies must
        // not take what a test queues.
        ASSERT_TRUE(waitUntil([&] {
            return !requestsTo("/plenkapi/api/notifications").isEmpty() && !requestsTo("/plenkapi/api/posts").isEmpty();
        }));
        // The wait above ends once the server has the requests; this gives the app time to take in
        // the replies. The requests are then cleared, so a test counts from zero.
        spin(50);
        server.clearRequests();
    }
    // A feed loaded with these posts.
    std::unique_ptr<CommunityFeed> loadedFeed(const QList<QJsonObject>& posts, SteppedCommunityPollTimer** timer = nullptr) {
        // The route stays after the feed is built, so a later reload gets the same posts unless
        // the test sets another one.
        server.route("GET", "/plenkapi/api/posts", {.body = feedBody(posts)});
        auto stepped = std::make_unique<SteppedCommunityPollTimer>();
        // Borrowed: the timer moves into the feed on the next line and lives as long as the feed
        // keeps it.
        if (timer) *timer = stepped.get();
        auto feed = std::make_unique<CommunityFeed>(std::move(stepped));
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return the feed.
        EXPECT_TRUE(waitUntil([&] { return feed->loaded() && !feed->loading(); }));
        // The feed loads its inbox too, and that request should be over before the test goes on.
        spin(20);
        return feed;
    }
    // In list order, so a comparison checks the order of the posts as well as which are there.
    static QStringList ids(const QList<Post>& posts) {
        QStringList out;
        for (const Post& p : posts) out.append(p.id);
        return out;
    }
};

}  // namespace

// Each case starts from 3 likes, not liked, and goes to 4 at once. The reply then decides: its
// count wins even when sent as text, a missing count leaves 4, a missing liked turns the like off,
// and a failure goes back to 3.
TEST_F(CommunityFeedTest, LikeFlipsAtOnceAndTheReplySettlesIt) {
    const struct {
        const char* name;
        HttpReply reply;
        bool liked;
        int likes;
        QString message;
    } cases[] = {
        {"settled", {.body = R"({"liked":true,"likes":9})"}, true, 9, {}},
        {"count as text", {.body = R"({"liked":true,"likes":"11"})"}, true, 11, {}},
        {"no count keeps the optimistic one", {.body = R"({"liked":true})"}, true, 4, {}},
        {"missing liked reads as not liked", {.body = R"({"likes":4})"}, false, 4, {}},
        {"failure rolls back", {.status = 429, .body = R"({"err":"操作太频繁"})"}, false, 3, QStringLiteral("操作太频繁")},
    };
    for (const auto& c : cases) {
        auto feed = loadedFeed({feedPostJson("p1", "Amy", 3)});
        QStringList messages;
        QObject::connect(feed.get(), &CommunityFeed::message, [&](const QString& m) { messages.append(m); });
        // On its own path: a poll's request on a loaded machine may come
        // first and would take a queued reply.
        server.route("POST", "/plenkapi/api/posts/p1/like", c.reply);
        // Not awaited, so the two checks that follow see the post before the event loop can
        // deliver a reply.
        feed->list()->like(QStringLiteral("p1"));
        // Before any reply: flipped and counted.
        EXPECT_TRUE(feed->posts().first().liked) << c.name;
        EXPECT_EQ(feed->posts().first().likes, 4) << c.name;
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/plenkapi/api/posts/p1/like").size() == 1; })) << c.name;
        // In the case without a count the wanted state is the optimistic one, so the wait below
        // would pass before the reply came. The pause gives a wrong change time to happen.
        spin(60);
        ASSERT_TRUE(waitUntil([&] { return feed->posts().first().likes == c.likes && feed->posts().first().liked == c.liked; }))
            << c.name << " likes " << feed->posts().first().likes;
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.name;
        // The next case waits for exactly one like request, so this one's must not be counted
        // again.
        server.clearRequests();
    }
}

// Both ways a like can end, settling and rolling back, must look the post up by id. After the
// removal p2 stands first, where p1 was, so going by position would change the wrong post.
TEST_F(CommunityFeedTest, LikeOnAPostThatAReloadRemovedChangesNothing) {
    auto feed = loadedFeed({feedPostJson("p1", "Amy", 3), feedPostJson("p2", "Bob")});
    QStringList messages;
    QObject::connect(feed.get(), &CommunityFeed::message, [&](const QString& m) { messages.append(m); });
    for (const HttpReply& reply : {HttpReply{.body = R"({"liked":true,"likes":8})"}, HttpReply{.status = 500}}) {
        // Puts p1 back, which the round before took out of the list.
        feed->list()->setPosts({Post::fromJson(feedPostJson("p1", "Amy", 3)), Post::fromJson(feedPostJson("p2", "Bob"))});
        // The delay holds the reply back until p1 has been removed two lines further down.
        server.enqueue({.status = reply.status, .body = reply.body, .delayMs = 150});
        feed->list()->like(QStringLiteral("p1"));
        feed->list()->setPosts({Post::fromJson(feedPostJson("p2", "Bob"))});
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/plenkapi/api/posts/p1/like").size() == 1; }));
        bool done = false;
        // Context of the connection below. Declared after done, it is destroyed first, so the
        // lambda cannot write to a flag that is gone.
        QObject guard;
        // Nothing in the feed is meant to change, so there is no state to wait for; the end of a
        // network request is used instead.
        QObject::connect(Api::network(), &QNetworkAccessManager::finished, &guard, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The finished signal may reach this test before the like's own code has gone on, so it
        // gets a moment more.
        spin(20);
        EXPECT_EQ(ids(feed->posts()), QStringList{"p2"});
        EXPECT_FALSE(feed->posts().first().liked);
        EXPECT_TRUE(messages.isEmpty());
        server.clearRequests();
    }
}

// The post holds one comment but says it has 2, as if the rest were not loaded. Without a count
// from the server the new total is 2 + 1 = 3; counting the array would give 2.
TEST_F(CommunityFeedTest, CommentIsAppendedWithTheServersCountOrOneMore) {
    const QJsonObject existing{{"id", "c0"}, {"nick", "Bob"}, {"text", "first"}, {"ts", 1}};
    const struct {
        const char* name;
        QByteArray reply;
        int count;
    } cases[] = {
        {"server count", feedJson({{"comment", QJsonObject{{"id", "c9"}, {"nick", "me"}, {"text", "hi"}}}, {"nComments", 7}}), 7},
        {"no count", feedJson({{"comment", QJsonObject{{"id", "c9"}, {"nick", "me"}, {"text", "hi"}}}}), 3},
    };
    for (const auto& c : cases) {
        auto feed = loadedFeed({feedPostJson("p1", "Amy", 0, false, QJsonArray{existing}, 2)});
        server.enqueue({.body = c.reply});
        const bool ok = waitTask(feed->list()->sendComment(QStringLiteral("p1"), {.text = QStringLiteral("hi")}));
        EXPECT_TRUE(ok) << c.name;
        const Post p = feed->posts().first();
        ASSERT_EQ(p.comments.size(), 2) << c.name;
        EXPECT_EQ(p.comments.last().id, QStringLiteral("c9")) << c.name;
        EXPECT_EQ(p.nComments, c.count) << c.name;
        const QJsonObject body = requestsTo("/plenkapi/api/posts/p1/comment").last().json().toObject();
        // What is not set is still sent for these keys: null for the reply, an empty array for the
        // pictures, false for anon. Just voice is left out.
        EXPECT_EQ(body.value("replyId"), QJsonValue(QJsonValue::Null));
        EXPECT_EQ(body.value("imgs"), QJsonValue(QJsonArray()));
        EXPECT_EQ(body.value("anon"), QJsonValue(false));
        EXPECT_FALSE(body.contains("voice"));
        server.clearRequests();
    }
    // A reply without a comment, or an error, keeps the post as it was.
    for (const HttpReply& reply : {HttpReply{.body = R"({"ok":true})"}, HttpReply{.status = 403, .body = R"({"err":"评论已关闭"})"}}) {
        auto feed = loadedFeed({feedPostJson("p1", "Amy", 0, false, QJsonArray{existing})});
        QStringList messages;
        QObject::connect(feed.get(), &CommunityFeed::message, [&](const QString& m) { messages.append(m); });
        server.enqueue(reply);
        EXPECT_FALSE(waitTask(feed->list()->sendComment(QStringLiteral("p1"), {.text = QStringLiteral("hi"),
                                                                                .replyId = QStringLiteral("c0"),
                                                                                .image = QStringLiteral("data:image/jpeg;base64,AA==")})));
        EXPECT_EQ(feed->posts().first().comments.size(), 1);
        EXPECT_EQ(messages.size(), 1);
        const QJsonObject body = requestsTo("/plenkapi/api/posts/p1/comment").last().json().toObject();
        EXPECT_EQ(body.value("replyId"), QJsonValue("c0"));
        // The single image of the draft travels as an array of one.
        EXPECT_EQ(body.value("imgs").toArray().size(), 1);
        server.clearRequests();
    }
}

// Each delete is made twice. The queued refusal goes to the first call, which must leave the list
// alone; the second has nothing queued and is accepted.
TEST_F(CommunityFeedTest, DeletesChangeTheListOnlyAfterTheServerAgrees) {
    const QJsonObject mineComment{{"id", "c1"}, {"nick", "me"}, {"text", "mine"}, {"mine", true}};
    // p1 holds a comment but has a count of 0, so taking one off would give -1 if the count were
    // not held at zero.
    auto feed = loadedFeed({feedPostJson("p1", "me", 0, false, QJsonArray{mineComment}, 0), feedPostJson("p2", "me")});
    QStringList messages;
    QObject::connect(feed.get(), &CommunityFeed::message, [&](const QString& m) { messages.append(m); });

    server.enqueue({.status = 404, .body = R"({"err":"评论不存在或已删除"})"});
    waitTask(feed->list()->deleteComment(QStringLiteral("p1"), QStringLiteral("c1")));
    EXPECT_EQ(feed->posts().first().comments.size(), 1);
    EXPECT_EQ(messages, QStringList{"评论不存在或已删除"});

    waitTask(feed->list()->deleteComment(QStringLiteral("p1"), QStringLiteral("c1")));
    EXPECT_TRUE(feed->posts().first().comments.isEmpty());
    EXPECT_EQ(feed->posts().first().nComments, 0) << "never below zero";
    // The refused call used the same path, so the last request is the one that was accepted.
    EXPECT_EQ(requestsTo("/plenkapi/api/posts/p1/comments/c1").last().method, "DELETE");

    server.enqueue({.status = 403, .body = R"({"err":"只能删除自己的动态"})"});
    waitTask(feed->list()->deletePost(QStringLiteral("p2")));
    EXPECT_EQ(ids(feed->posts()), (QStringList{"p1", "p2"}));
    waitTask(feed->list()->deletePost(QStringLiteral("p2")));
    EXPECT_EQ(ids(feed->posts()), QStringList{"p1"});
    // One message for each refusal; the two accepted deletes say nothing.
    EXPECT_EQ(messages.size(), 2);
}

// Two loads overlap, and the older reply arrives while the newer request is still under way. The
// feed must neither show the older posts nor take that reply as the end of loading.
TEST_F(CommunityFeedTest, AnOvertakenReloadIsDropped) {
    auto feed = loadedFeed({feedPostJson("old", "Amy")});
    QStringList messages;
    QObject::connect(feed.get(), &CommunityFeed::message, [&](const QString& m) { messages.append(m); });
    int finished = 0;
    // A dropped reply leaves no trace in the feed, so finished requests are counted at the network
    // instead.
    QObject::connect(Api::network(), &QNetworkAccessManager::finished, feed.get(), [&] { ++finished; });
    server.clearRequests();
    // The slow first reply, then a failing second: neither may show.
    server.enqueue({.body = feedBody({feedPostJson("stale", "Amy")}), .delayMs = 250});
    // Not awaited, because the second reload has to start while this one is waiting.
    feed->reload();
    // The second reply is queued after the first request has reached the server, so each request
    // gets the reply meant for it.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/plenkapi/api/posts").size() == 1; }));
    // 500 ms against 250 ms, counted from a later start, so the first reply is in well before this
    // one.
    server.enqueue({.body = feedBody({feedPostJson("fresh", "Bob")}), .delayMs = 500});
    feed->reload();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/plenkapi/api/posts").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return finished >= 1; }));
    spin(20);
    EXPECT_EQ(ids(feed->posts()), QStringList{"old"}) << "the overtaken reply is dropped";
    EXPECT_TRUE(feed->loading()) << "still loading until the newer one ends";
    ASSERT_TRUE(waitUntil([&] { return !feed->loading(); }));
    EXPECT_EQ(ids(feed->posts()), QStringList{"fresh"});
    EXPECT_TRUE(messages.isEmpty());

    // A failed load keeps the feed and says so.
    server.route("GET", "/plenkapi/api/posts", {.status = 500});
    waitTask(feed->reload());
    EXPECT_EQ(ids(feed->posts()), QStringList{"fresh"});
    EXPECT_EQ(messages, QStringList{"动态加载失败，请稍后重试"});
}

// Polling needs the tab shown, the app in front and a loaded feed together. The test takes these
// away in turn and checks that the 60 second period starts afresh on the return.
TEST_F(CommunityFeedTest, TheInboxPollsOnlyWhileShownInFrontAndLoaded) {
    // The delay leaves time to hide the tab before the first load ends.
    server.route("GET", "/plenkapi/api/posts", {.body = feedBody({feedPostJson("p1", "Amy")}), .delayMs = 100});
    auto stepped = std::make_unique<SteppedCommunityPollTimer>();
    SteppedCommunityPollTimer* timer = stepped.get();
    // Built in the background: the tab is not shown.
    CommunityFeed feed(std::move(stepped));
    feed.setTabShown(false);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded() && !feed.loading(); }));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/plenkapi/api/notifications").size() == 1; })) << "one inbox load with the feed";
    spin(20);
    auto count = [&] { return int(requestsTo("/plenkapi/api/notifications").size()); };
    // Requests are not cleared in this test; each step compares with the count taken before it.
    int base = count();
    EXPECT_FALSE(feed.polling()) << "loaded in the background: no poll";
    // Three full periods, so a poll running in the background would show up here.
    timer->advance(std::chrono::minutes(3));
    spin(20);
    EXPECT_EQ(count(), base);

    feed.setTabShown(true);
    EXPECT_TRUE(feed.polling());
    spin(20);
    EXPECT_EQ(count(), base) << "no load at once on return";
    // 59 seconds bring nothing and one more makes the full 60, which pins the period from both
    // sides.
    timer->advance(std::chrono::seconds(59));
    spin(20);
    EXPECT_EQ(count(), base);
    timer->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return count() == base + 1; }));

    // One condition missing, then the other, then both.
    const struct {
        bool tab, resumed;
    } hidden[] = {{false, true}, {true, false}, {false, false}};
    for (const auto& h : hidden) {
        // Lets the reply to the last poll arrive before the new base is taken.
        spin(20);
        base = count();
        feed.setTabShown(h.tab);
        feed.setResumed(h.resumed);
        EXPECT_FALSE(feed.polling());
        // Two minutes hidden in all, in two steps, which is twice the period of a timer left
        // running.
        timer->advance(std::chrono::seconds(30));
        timer->advance(std::chrono::seconds(90));
        spin(20);
        EXPECT_EQ(count(), base) << "nothing while hidden";
        // Both are set back whatever the case was; setting one that is already true must not bring
        // a load of its own.
        feed.setTabShown(true);
        feed.setResumed(true);
        timer->advance(std::chrono::seconds(30));
        spin(20);
        EXPECT_EQ(count(), base) << "the first tick comes a full period after the return";
        // 30 + 30 = 60 seconds since the return, so now the poll is due.
        timer->advance(std::chrono::seconds(30));
        ASSERT_TRUE(waitUntil([&] { return count() == base + 1; }));
    }
}

// The feed keeps what the server sent, the blocked name's item included, and the filter applies to
// what openInbox returns. So inbox() has 3 items while the opened list has 2. The count arrives as
// text and is still read as 2, and the bare 7 is skipped.
TEST_F(CommunityFeedTest, OpeningTheInboxMarksItReadAndHidesBlockedNames) {
    waitTask(app().blockUser(QStringLiteral("zed")));
    server.route("GET", "/plenkapi/api/notifications",
                 {.body = R"({"unread":"2","notifications":[
                    {"id":"n1","type":"like","nick":"Amy","unread":true,"ts":1},
                    {"id":"n2","type":"reply","nick":"zed","text":"hey","unread":true,"ts":2},
                    {"id":"n3","type":"comment","nick":"Bob","unread":false,"ts":3}, 7]})"});
    auto feed = loadedFeed({feedPostJson("p1", "me")});
    EXPECT_EQ(feed->unread(), 2);
    EXPECT_EQ(feed->inbox().size(), 3) << "objects only";
    // Loading the feed's inbox hands its count on to the app state, so both show the same number.
    EXPECT_EQ(app().unread(), 2);

    // A failed marking keeps the count and the unread rows.
    server.enqueue({.status = 500});
    // The inbox already has items and is not loaded first, so the queued failure meets the request
    // that marks them read.
    QList<InboxItem> items = waitTask(feed->openInbox());
    EXPECT_EQ(feed->unread(), 2);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items.first().unread);

    server.clearRequests();
    items = waitTask(feed->openInbox());
    EXPECT_EQ(requestsTo("/plenkapi/api/notifications").size(), 0) << "a non-empty inbox is not loaded first";
    EXPECT_EQ(requestsTo("/plenkapi/api/notifications/read").size(), 1);
    // The whole count goes to zero, the blocked name's item included, although that item is not in
    // the list shown.
    EXPECT_EQ(feed->unread(), 0);
    EXPECT_EQ(app().unread(), 0);
    QStringList shown;
    for (const InboxItem& i : items) {
        shown.append(i.id);
        // n1 was unread when the feed was loaded, so the returned items must carry the new state,
        // not the one the server first sent.
        EXPECT_FALSE(i.unread);
    }
    EXPECT_EQ(shown, (QStringList{"n1", "n3"}));
}

// The same feed object lives through the change of user: signing out empties it, and signing in as
// another user makes it load without a call to reload.
TEST_F(CommunityFeedTest, SignOutEmptiesTheFeedAndSignInLoadsIt) {
    auto feed = loadedFeed({feedPostJson("p1", "Amy")});
    ASSERT_EQ(feed->posts().size(), 1);
    waitTask(app().logout(false));
    spin(20);
    EXPECT_TRUE(feed->posts().isEmpty());
    EXPECT_FALSE(feed->loaded());
    EXPECT_EQ(feed->unread(), 0);
    server.clearRequests();
    signInAs(QStringLiteral("other"));
    ASSERT_TRUE(waitUntil([&] { return feed->loaded() && feed->posts().size() == 1; }));
    // At least one and not exactly one, because the app's own poll at sign-in asks the same path.
    EXPECT_GE(requestsTo("/plenkapi/api/posts").size(), 1);
    // Signed out, a like asks for a sign-in and sends nothing.
    waitTask(app().logout(false));
    bool asked = false;
    QObject::connect(feed->list(), &CommunityPosts::signInNeeded, [&] { asked = true; });
    // Signing out emptied the list, so a post is put back to have something to like.
    feed->list()->setPosts({Post::fromJson(feedPostJson("p1", "Amy"))});
    server.clearRequests();
    waitTask(feed->list()->like(QStringLiteral("p1")));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(requestsTo("/plenkapi/api/posts/p1/like").isEmpty());
    // The sign-in check comes before the optimistic flip, so there is nothing to roll back.
    EXPECT_FALSE(feed->posts().first().liked);
}

// The feed on screen loads again without being asked when its tab comes back
// after a minute or more, or after the app's poll saw posts of others; the
// inbox keeps to its own poll.
TEST_F(CommunityFeedTest, TheFeedLoadsAgainWhenShownAfterAWhileOrWhenThePollSawNewPosts) {
    SteppedCommunityPollTimer* timer = nullptr;
    auto feed = loadedFeed({feedPostJson("p1", "Amy")}, &timer);
    const QDateTime start = Clock::now();
    // Both counters start again with each clearRequests, so they tell what happened since the last
    // one.
    auto feedLoads = [&] { return int(requestsTo("/plenkapi/api/posts").size()); };
    auto inboxLoads = [&] { return int(requestsTo("/plenkapi/api/notifications").size()); };
    const struct {
        const char* what;
        int hiddenSeconds;
        bool pollSawPosts;
        // The minute is inclusive: 59 seconds do not load, 60 do. In the last case 10 seconds
        // would be too short, so the load comes from the poll's news, which has to be remembered
        // while the tab is hidden.
        bool loadsAgain;
    } cases[] = {
        {"back after 30 s", 30, false, false},
        {"back after 59 s", 59, false, false},
        {"back after a minute", 60, false, true},
        {"back after ten minutes", 600, false, true},
        {"back after 10 s, the poll saw new posts meanwhile", 10, true, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        // A new id for each round, such as n3 in the third, so the first post tells whether this
        // round's reply was taken.
        const QString fresh = QStringLiteral("n%1").arg(round);
        server.route("GET", "/plenkapi/api/posts", {.body = feedBody({feedPostJson(fresh, "Bo"), feedPostJson("p1", "Amy")})});
        // Set back before the load is noted. Loading and hiding then happen at the same instant,
        // and hiddenSeconds is the time since either of them.
        Clock::setFixed(start);
        // Loaded just now, then hidden.
        feed->applyLoaded(feed->posts());
        spin(20);
        server.clearRequests();
        feed->setTabShown(false);
        // The new value matters, not its size: a change of this tick is how the app's poll reports
        // posts of others.
        if (c.pollSawPosts) app().communityPostsTick.setValue(app().communityPostsTick.value() + 1);
        spin(20);
        EXPECT_EQ(feedLoads(), 0) << "nothing while hidden";
        Clock::setFixed(start.addSecs(c.hiddenSeconds));
        feed->setTabShown(true);
        if (c.loadsAgain) {
            ASSERT_TRUE(waitUntil([&] { return !feed->loading() && feed->posts().first().id == fresh; }));
        } else {
            // A load that should not happen cannot be waited for, so it gets 50 ms to show itself.
            spin(50);
            EXPECT_EQ(feed->posts().first().id, QStringLiteral("p1"));
        }
        EXPECT_EQ(feedLoads(), c.loadsAgain ? 1 : 0);
        EXPECT_EQ(inboxLoads(), 0) << "the inbox waits for its poll";
        // A feed just loaded is not loaded again by the next return.
        feed->list()->setPosts({Post::fromJson(feedPostJson("p1", "Amy"))});
    }

    // Shown, the poll's news loads the feed at once.
    server.route("GET", "/plenkapi/api/posts", {.body = feedBody({feedPostJson("live", "Cy"), feedPostJson("p1", "Amy")})});
    // The tab is still shown from the last round, so the same change of the tick now loads without
    // a return.
    server.clearRequests();
    app().communityPostsTick.setValue(app().communityPostsTick.value() + 1);
    ASSERT_TRUE(waitUntil([&] { return !feed->loading() && feed->posts().first().id == QStringLiteral("live"); }));
    EXPECT_EQ(feedLoads(), 1);
    // Every tick of the page's own poll tells the screen that time moved on.
    int ticks = 0;
    QObject::connect(feed.get(), &CommunityFeed::ticked, [&] { ++ticks; });
    timer->advance(CommunityFeed::kPollPeriod);
    EXPECT_EQ(ticks, 1);
}

// The app's 60 s poll and the feed's own inbox read the same count: when the
// app's comes first, the cover's badge shows it, and the inbox sheet reads
// the items that go with it.
TEST_F(CommunityFeedTest, TheBadgeFollowsTheAppsUnreadCount) {
    auto feed = loadedFeed({feedPostJson("p1", "Amy")});
    // The inbox was loaded empty through SetUp's route, and this is the state the rest depends on.
    ASSERT_EQ(feed->unread(), 0);
    server.route("GET", "/plenkapi/api/notifications",
                 {.body = R"({"notifications":[{"id":"a","type":"like","nick":"Bo","unread":true},)"
                          R"({"id":"b","type":"comment","nick":"Cy","unread":true}],"unread":2})"});
    // Plays the part of the app's poll. The feed takes over the count at once, without a request
    // of its own.
    app().setUnread(2);
    EXPECT_EQ(feed->unread(), 2);
    server.clearRequests();
    // A held inbox with items is opened as it is; this one is empty, so it is loaded first and the
    // sheet gets the two items behind the badge.
    const QList<InboxItem> shown = waitTask(feed->openInbox());
    EXPECT_EQ(requestsTo("/plenkapi/api/notifications").size(), 1) << "the held inbox had none of them";
    EXPECT_EQ(shown.size(), 2);
}
