/*
 * Checks the community feed's plain rules without a window or a server: relative times, search and
 * block filtering, labels and badge sizes, report previews, per-user lists, number parsing and
 * page layout. Posts are built by hand, and most rules run as a table of inputs and expected
 * results through one loop, where the value streamed after the check names the failing row. The
 * reference time is passed in, so no result depends on the day the tests run.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonValue>

#include "community/community_rules.h"

namespace {

// Fields without a parameter here, such as liked, anon, imgs and voice, keep their defaults; tests
// that need them set them on the returned post.
Post rulesPost(QString id, QString nick, QString text, bool mine = false, int likes = 0) {
    Post p;
    p.id = std::move(id);
    p.nick = std::move(nick);
    p.text = std::move(text);
    p.mine = mine;
    p.likes = likes;
    return p;
}

// Keeps the order of the posts, so comparing the result with a list checks sequence as well as
// membership.
QStringList rulesIds(const QList<Post>& posts) {
    QStringList out;
    for (const Post& p : posts) out.append(p.id);
    return out;
}

}  // namespace

TEST(CommunityRules, TimeAgoThresholds) {
    // Local time, 10:00 on 15 December 2026. Seven days earlier is 8 December and forty days
    // earlier is 5 November, which gives the two dates in the table.
    const qint64 now = QDateTime(QDate(2026, 12, 15), QTime(10, 0)).toMSecsSinceEpoch();
    const qint64 day = 86'400'000;
    // Rows sit in pairs on each side of a limit: 59,999 ms is still "刚刚" and 60,000 ms is one
    // minute. A negative age is a post stamped later than now, and it reads as just posted.
    const struct {
        qint64 age;
        const char* label;
    } cases[] = {
        {-5000, "刚刚"},           {0, "刚刚"},
        {59'999, "刚刚"},          {60'000, "1分钟前"},
        {3'599'999, "59分钟前"},   {3'600'000, "1小时前"},
        {day - 1, "23小时前"},     {day, "1天前"},
        {7 * day - 1, "6天前"},    {7 * day, "2026.12.8"},
        {40 * day, "2026.11.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeAgoAt(now - c.age, now), QString::fromUtf8(c.label)) << c.age;
    // A date far back keeps no leading zeros.
    EXPECT_EQ(timeAgoAt(QDateTime(QDate(2025, 3, 4), QTime(8, 0)).toMSecsSinceEpoch(), now), QStringLiteral("2025.3.4"));
}

TEST(CommunityRules, SearchAndBlockFilters) {
    const QList<Post> feed = {rulesPost("1", "Amy", "今天跑步五公里"), rulesPost("2", "小鱼", "Coffee TIME"),
                              rulesPost("3", "zed", "晚安"), rulesPost("4", "Bob", "")};
    const CommunityBlocked none;
    const CommunityBlocked zedBlocked = [](const QString& n) { return n == QLatin1String("zed"); };
    // The text and the nickname are searched as one joined string, ignoring case. Post 1 ends in
    // "五公里" and its nick is "Amy", so "公里am" matches across the seam.
    const struct {
        const char* query;
        CommunityBlocked blocked;
        QStringList ids;
    } cases[] = {
        {"", none, {"1", "2", "3", "4"}},
        {"   ", none, {"1", "2", "3", "4"}},         // blank filters nothing
        {"coffee", none, {"2"}},                     // any case
        {"  TIME ", none, {"2"}},                    // trimmed
        {"公里am", none, {"1"}},                     // across text end and nick start
        {"bob", none, {"4"}},                        // the nickname alone
        {"", zedBlocked, {"1", "2", "4"}},
        {"晚安", zedBlocked, {}},                    // the search and the block leave nothing
        {"nothing", none, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rulesIds(communityVisiblePosts(feed, QString::fromUtf8(c.query), c.blocked)), c.ids) << c.query;
}

TEST(CommunityRules, CardAndCoverLabels) {
    Post p = rulesPost("1", "Amy", "x");
    // Zero likes drops the number unless the user liked the post: not liked with 0 gives "点赞",
    // liked with 0 gives "点赞 0".
    const struct {
        bool liked;
        int likes;
        const char* label;
    } likes[] = {{false, 0, "点赞"}, {true, 0, "点赞 0"}, {false, 3, "点赞 3"}, {true, 12, "点赞 12"}};
    for (const auto& c : likes) {
        p.liked = c.liked;
        p.likes = c.likes;
        EXPECT_EQ(communityLikeLabel(p), QString::fromUtf8(c.label)) << c.likes;
    }
    EXPECT_EQ(communityCommentLabel(3), QStringLiteral("评论 3"));

    // The width follows the length of the text: 16 for one digit, 20 for two, 24 for "99+". Zero
    // and negative counts give no text and no width.
    const struct {
        int unread;
        const char* text;
        int width;
    } badges[] = {{0, "", 0}, {-2, "", 0}, {1, "1", 16}, {9, "9", 16}, {10, "10", 20}, {99, "99", 20}, {100, "99+", 24}, {4321, "99+", 24}};
    for (const auto& b : badges) {
        EXPECT_EQ(communityBadgeText(b.unread), QString::fromUtf8(b.text)) << b.unread;
        EXPECT_EQ(communityBadgeWidth(b.unread), b.width) << b.unread;
    }

    // Two of the three posts are the user's own, so the likes are 3 + 4 = 7; Amy's 9 stay out.
    const QList<Post> feed = {rulesPost("1", "me", "a", true, 3), rulesPost("2", "Amy", "b", false, 9),
                              rulesPost("3", "me", "c", true, 4)};
    const CommunityCoverCounts counts = communityCoverCounts(feed);
    EXPECT_EQ(counts.posts, 2);
    EXPECT_EQ(counts.likes, 7);
}

TEST(CommunityRules, ReportPreviewAndUserPosts) {
    // Text of spaces counts as none, and with both a clip and a picture the clip decides the
    // preview.
    Post voiceAndPics = rulesPost("1", "Amy", "  ");
    voiceAndPics.voice = QStringLiteral("/media/v1");
    voiceAndPics.imgs = {QStringLiteral("/media/a")};
    Post pics = rulesPost("2", "Amy", "");
    pics.imgs = {QStringLiteral("/media/a")};
    const struct {
        Post post;
        const char* preview;
    } previews[] = {{rulesPost("3", "Amy", "你好"), "你好"}, {voiceAndPics, "[语音动态]"}, {pics, "[图片动态]"},
                    {rulesPost("4", "Amy", " \n"), ""}};
    for (const auto& c : previews) EXPECT_EQ(communityReportPreview(c.post), QString::fromUtf8(c.preview)) << qPrintable(c.post.id);

    // An anonymous post must not show up under its author's name, or the list would reveal who
    // wrote it. The user's own list does include their anonymous posts.
    Post anonAmy = rulesPost("a", "Amy", "secret");
    anonAmy.anon = true;
    Post anonMine = rulesPost("m2", "me", "anon of mine", true);
    anonMine.anon = true;
    const QList<Post> feed = {rulesPost("m1", "me", "x", true), rulesPost("b1", "Amy", "y"), anonAmy, anonMine,
                              rulesPost("z1", "zed", "z")};
    const CommunityBlocked zedBlocked = [](const QString& n) { return n == QLatin1String("zed"); };
    EXPECT_EQ(rulesIds(communityUserPosts(feed, std::nullopt, true, zedBlocked)), (QStringList{"m1", "m2"}));
    EXPECT_EQ(rulesIds(communityUserPosts(feed, QStringLiteral("Amy"), false, zedBlocked)), (QStringList{"b1"}));
    EXPECT_TRUE(communityUserPosts(feed, QStringLiteral("zed"), false, zedBlocked).isEmpty());
    // Neither a nick nor the own-posts flag selects nobody, so the list is empty instead of
    // holding the whole feed.
    EXPECT_TRUE(communityUserPosts(feed, std::nullopt, false, zedBlocked).isEmpty());
}

TEST(CommunityRules, CountsAndLayout) {
    // Whole numbers and numeric strings with spaces around them are accepted. A fraction is
    // refused, not rounded, and refusal is nullopt, which stays distinct from a count of 0.
    EXPECT_EQ(communityCount(QJsonValue(5)), 5);
    EXPECT_EQ(communityCount(QJsonValue(QStringLiteral(" 7 "))), 7);
    EXPECT_EQ(communityCount(QJsonValue(2.5)), std::nullopt);
    EXPECT_EQ(communityCount(QJsonValue(QStringLiteral("many"))), std::nullopt);
    EXPECT_EQ(communityCount(QJsonValue()), std::nullopt);

    // The inset is the margin beside the centred content with a lower bound: at 1600 it is (1600 -
    // 1180) / 2 = 210, while 1440 - 208 = 1232 would leave 26 and gets 32.
    const struct {
        double width;
        bool side, duo, wide;
        double content, inset, top;
        int columns;
    } layouts[] = {
        {390, false, false, false, 760, 20, 24, 1},
        {560, false, true, true, 760, 20, 24, 2},
        {1024 - 208, true, false, true, 1180, 32, 56, 2},
        {1440 - 208, true, false, true, 1180, 32, 56, 2},
        {1600, false, false, true, 1180, 210, 56, 2},
    };
    // l.side is the inset in the result, whereas c.side is the flag passed in; the two are
    // unrelated despite the name.
    for (const auto& c : layouts) {
        const CommunityLayout l = communityLayoutFor(c.width, c.side, c.duo);
        EXPECT_EQ(l.wide, c.wide) << c.width;
        EXPECT_DOUBLE_EQ(l.content, c.content) << c.width;
        EXPECT_DOUBLE_EQ(l.side, c.inset) << c.width;
        EXPECT_DOUBLE_EQ(l.top, c.top) << c.width;
        EXPECT_EQ(l.columns, c.columns) << c.width;
    }
    // The button sits 18 inside the content's edge: no spare width gives 18, and a spare 210 on
    // each side gives 228.
    EXPECT_DOUBLE_EQ(communityComposeRight(390, 760), 18);
    EXPECT_DOUBLE_EQ(communityComposeRight(1600, 1180), 228);
    EXPECT_EQ(communityPostImageTag(QStringLiteral("p1"), 2), QStringLiteral("post::p1:2"));
}
