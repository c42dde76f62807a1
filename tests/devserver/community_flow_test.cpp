// Two accounts through the community's own client state against the local
// back end: one posts, the other likes and comments, the first finds both
// in the inbox.
#include <gtest/gtest.h>

#include "community/community_feed.h"
#include "devserver_fixture.h"

using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

class CommunityFlowTest : public devserver_test::DevServerFixture {
protected:
    void as(const QString& phone) {
        if (AppState::instance().signedIn()) waitTask(AppState::instance().logout(false));
        waitTask(AppState::instance().login(phone, QStringLiteral("secret-1")));
        ASSERT_TRUE(AppState::instance().signedIn());
    }
    static bool settled(CommunityFeed& feed) {
        return waitUntil([&] { return feed.loaded() && !feed.loading(); });
    }
};

}  // namespace

TEST_F(CommunityFlowTest, OnePostsTheOtherLikesAndCommentsTheFirstSeesItInTheInbox) {
    const QString alicePhone = QStringLiteral("13900000101"), bobPhone = QStringLiteral("13900000102");
    signUp(alicePhone, QStringLiteral("Alice"));
    signUp(bobPhone, QStringLiteral("Bob"));
    as(alicePhone);
    const Post post = waitTask(Api::createPost({}, QStringLiteral("今天的晚霞")));

    CommunityFeed feed(std::make_unique<SteppedCommunityPollTimer>());
    as(bobPhone);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded() && !feed.loading() && feed.posts().size() == 1; }));
    EXPECT_FALSE(feed.posts().first().mine);

    // A like toggled twice leaves one like and one notice.
    for (int i = 0; i < 3; ++i) {
        waitTask(feed.list()->like(post.id));
        spin(10);
    }
    EXPECT_TRUE(feed.posts().first().liked);
    EXPECT_EQ(feed.posts().first().likes, 1);
    ASSERT_TRUE(waitTask(feed.list()->sendComment(post.id, {.text = QStringLiteral("好看")})));
    EXPECT_EQ(feed.posts().first().comments.size(), 1);
    EXPECT_EQ(feed.posts().first().nComments, 1);

    as(alicePhone);
    ASSERT_TRUE(waitUntil([&] { return feed.posts().size() == 1 && feed.posts().first().mine && feed.unread() == 2; }))
        << "unread " << feed.unread();
    ASSERT_EQ(feed.inbox().size(), 2);
    QStringList types;
    for (const InboxItem& i : feed.inbox()) {
        types.append(i.type);
        EXPECT_EQ(i.nick, QStringLiteral("Bob"));
        EXPECT_EQ(i.postText, QStringLiteral("今天的晚霞"));
        EXPECT_TRUE(i.unread);
    }
    types.sort();
    EXPECT_EQ(types, (QStringList{"comment", "like"}));
    const QList<InboxItem> shown = waitTask(feed.openInbox());
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(feed.unread(), 0);
    waitTask(feed.loadInbox());
    EXPECT_EQ(feed.unread(), 0) << "the marking reached the back end";

    // Her reply reaches Bob as a reply; her deleting the post empties his inbox.
    const QString commentId = feed.posts().first().comments.first().id;
    ASSERT_TRUE(waitTask(feed.list()->sendComment(post.id, {.text = QStringLiteral("谢谢"), .replyId = commentId})));
    EXPECT_EQ(feed.posts().first().comments.last().replyTo, QStringLiteral("Bob"));
    as(bobPhone);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded() && !feed.loading() && feed.unread() == 1; }));
    EXPECT_EQ(feed.inbox().first().type, QStringLiteral("reply"));
    as(alicePhone);
    ASSERT_TRUE(settled(feed));
    waitTask(feed.list()->deletePost(post.id));
    EXPECT_TRUE(feed.posts().isEmpty());
    as(bobPhone);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded() && !feed.loading() && feed.posts().isEmpty(); }));
    waitTask(feed.loadInbox());
    EXPECT_TRUE(feed.inbox().isEmpty());
    EXPECT_EQ(feed.unread(), 0);
}
