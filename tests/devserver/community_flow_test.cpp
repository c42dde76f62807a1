// Two accounts through the community's own client state against the local
// back end: one posts, the other likes and comments, the first finds both
// in the inbox.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "community/community_composer.h"
#include "community/community_feed.h"
#include "community/voice_recorder.h"
#include "services/media.h"
#include "toolkit/clock.h"
#include "devserver_fixture.h"

using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Both accounts share the one AppState of this process, so they take turns: a test switches
// between them and then waits for the feed to follow.
class CommunityFlowTest : public devserver_test::DevServerFixture {
protected:
    // Signs out whoever is signed in, then signs in with the given phone. The account must already
    // exist with this password. A failed ASSERT here leaves only this helper, and the calling test
    // carries on.
    void as(const QString& phone) {
        if (AppState::instance().signedIn()) waitTask(AppState::instance().logout(false));
        waitTask(AppState::instance().login(phone, QStringLiteral("secret-1")));
        ASSERT_TRUE(AppState::instance().signedIn());
    }
    // Loaded alone is not enough, since a feed that has loaded once can be loading again. The
    // result is false on timeout, so callers assert it.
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

    // This one feed lives through every account switch below, so the waits also show that it
    // reloads for whoever is signed in.
    CommunityFeed feed(std::make_unique<SteppedCommunityPollTimer>());
    as(bobPhone);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded() && !feed.loading() && feed.posts().size() == 1; }));
    EXPECT_FALSE(feed.posts().first().mine);

    // A like toggled twice leaves one like and one notice.
    for (int i = 0; i < 3; ++i) {
        // Three toggles go on, off, on, so the odd count ends liked with the total at 1.
        waitTask(feed.list()->like(post.id));
        spin(10);
    }
    EXPECT_TRUE(feed.posts().first().liked);
    EXPECT_EQ(feed.posts().first().likes, 1);
    ASSERT_TRUE(waitTask(feed.list()->sendComment(post.id, {.text = QStringLiteral("好看")})));
    EXPECT_EQ(feed.posts().first().comments.size(), 1);
    EXPECT_EQ(feed.posts().first().nComments, 1);

    as(alicePhone);
    // The count can come from the app's own poll before the inbox itself is in.
    ASSERT_TRUE(waitUntil([&] {
        // The post was not Bob's own, so requiring mine rules out his old list. The two unread
        // items are his one like and his one comment.
        return feed.posts().size() == 1 && feed.posts().first().mine && feed.unread() == 2 && feed.inbox().size() == 2;
    })) << "unread " << feed.unread() << ", inbox " << feed.inbox().size();
    ASSERT_EQ(feed.inbox().size(), 2);
    QStringList types;
    for (const InboxItem& i : feed.inbox()) {
        types.append(i.type);
        EXPECT_EQ(i.nick, QStringLiteral("Bob"));
        EXPECT_EQ(i.postText, QStringLiteral("今天的晚霞"));
        EXPECT_TRUE(i.unread);
    }
    // Sorting leaves the inbox order out of the comparison.
    types.sort();
    EXPECT_EQ(types, (QStringList{"comment", "like"}));
    const QList<InboxItem> shown = waitTask(feed.openInbox());
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(feed.unread(), 0);
    // The zero above could be local state only; loading the inbox again asks the back end for it.
    waitTask(feed.loadInbox());
    EXPECT_EQ(feed.unread(), 0) << "the marking reached the back end";

    // Her reply reaches Bob as a reply; her deleting the post empties his inbox.
    const QString commentId = feed.posts().first().comments.first().id;
    // The id is that of Bob's comment, as read from Alice's feed, and it is what makes this
    // comment a reply to him.
    ASSERT_TRUE(waitTask(feed.list()->sendComment(post.id, {.text = QStringLiteral("谢谢"), .replyId = commentId})));
    EXPECT_EQ(feed.posts().first().comments.last().replyTo, QStringLiteral("Bob"));
    as(bobPhone);
    // One item only: Bob's own like and comment must not show up in his own inbox.
    ASSERT_TRUE(waitUntil([&] { return feed.loaded() && !feed.loading() && feed.unread() == 1 && feed.inbox().size() == 1; }));
    EXPECT_EQ(feed.inbox().first().type, QStringLiteral("reply"));
    as(alicePhone);
    ASSERT_TRUE(settled(feed));
    waitTask(feed.list()->deletePost(post.id));
    EXPECT_TRUE(feed.posts().isEmpty());
    as(bobPhone);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded() && !feed.loading() && feed.posts().isEmpty(); }));
    // His inbox last held the reply, so it is fetched again to see that the item went with the
    // post.
    waitTask(feed.loadInbox());
    EXPECT_TRUE(feed.inbox().isEmpty());
    EXPECT_EQ(feed.unread(), 0);
}

TEST_F(CommunityFlowTest, APostWithAPictureAndAClipReachesTheOtherAccountAndCanBeReported) {
    const QString alicePhone = QStringLiteral("13900000201"), bobPhone = QStringLiteral("13900000202");
    signUp(alicePhone, QStringLiteral("Alice"));
    signUp(bobPhone, QStringLiteral("Bob"));
    as(alicePhone);

    // Through the composer: a picture, a three-second clip from the harness's microphone, the text.
    auto mic = std::make_unique<ScriptedVoiceCapture>();
    // The length is given because the data starts with zero bytes, which would end a plain C
    // string: 4 + 8 = 12. The literal is split so that the f of ftyp is not read as another hex
    // digit of \x18.
    QByteArray clip("\x00\x00\x00\x18" "ftypM4A ", 12);
    clip.append(QByteArray(500, 'x'));
    mic->bytes = clip;
    // The recorder takes ownership of the microphone, so its bytes are set before the move.
    VoiceRecorder::setCapture(std::move(mic));
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor("#e0a060"));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // With the clock fixed, the recording's length depends only on the advance below, not on how
    // fast the test runs.
    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(21, 0)));
    std::optional<Post> made;
    {
        // The composer lives in its own block, so it is gone before the clock and the capture are
        // put back.
        CommunityComposer composer(std::make_unique<SteppedCommunityPollTimer>());
        composer.setText(QStringLiteral("山顶的风声"));
        composer.addImage(MediaService::dataUrl(png));
        waitTask(composer.toggleRecord());
        // The first toggle starts the recording and the second ends it. The 3400 ms between them
        // arrive as a voiceDur of 3, whole seconds without the rest.
        Clock::advance(3400);
        waitTask(composer.toggleRecord());
        ASSERT_TRUE(composer.clip().has_value());
        made = waitTask(composer.send());
        ASSERT_TRUE(made.has_value()) << composer.error().toStdString();
    }
    Clock::reset();
    VoiceRecorder::setCapture(nullptr);

    CommunityFeed feed(std::make_unique<SteppedCommunityPollTimer>());
    as(bobPhone);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded() && !feed.loading() && feed.posts().size() == 1; }));
    // A copy, so the checks below do not depend on what the feed does to its list later.
    const Post seen = feed.posts().first();
    EXPECT_EQ(seen.id, made->id);
    EXPECT_EQ(seen.text, QStringLiteral("山顶的风声"));
    EXPECT_FALSE(seen.mine);
    // These two checks stop the test here if a file is absent, since the lines below read the
    // first image and dereference the voice.
    ASSERT_EQ(seen.imgs.size(), 1);
    ASSERT_TRUE(seen.voice.has_value());
    EXPECT_EQ(seen.voiceDur, 3);
    // The back end serves both files as they were sent.
    EXPECT_EQ(raw("GET", seen.imgs.first()).body, png);
    EXPECT_EQ(raw("GET", *seen.voice).body, clip);

    // Bob reports it; the back end takes the report and refuses one without a reason.
    CommunityReportDraft report({.type = QStringLiteral("post"), .postId = seen.id, .targetNick = seen.nick});
    report.choose(QStringLiteral("垃圾广告"));
    EXPECT_TRUE(waitTask(report.submit())) << report.error().toStdString();
    // Sent raw, past the report draft, so that the back end's own check answers. The reason is a
    // single space: not empty, yet it must count as no reason.
    const RawReply bare = raw("POST", QStringLiteral("/api/report"),
                              QJsonDocument(QJsonObject{{"type", "post"}, {"postId", seen.id}, {"reason", " "}}).toJson(),
                              Api::token());
    EXPECT_EQ(bare.status, 400);
    EXPECT_EQ(bare.err(), QStringLiteral("请选择举报原因"));
}
