/*
 * Pure functions that turn posts, comments and counts into what the community screens display. The
 * feed passes its posts through the blocked predicate and the search query, and the results keep
 * their input order. Counts become short labels, and a layout width becomes the numbers that the
 * page positions itself with. Nothing here keeps state, so only timeAgo, which reads the clock,
 * depends on anything but its arguments.
 */
#include "community/community_rules.h"

#include <QDateTime>

#include <algorithm>

#include "toolkit/clock.h"
#include "toolkit/json_number.h"

QString timeAgo(qint64 ms) { return timeAgoAt(ms, Clock::nowMs()); }

QString timeAgoAt(qint64 ms, qint64 nowMs) {
    const qint64 d = nowMs - ms;
    // A time in the future gives a negative difference, which also lands here. The later steps
    // divide whole numbers and so round down: 5,400,000 ms, or 90 minutes, reads as one hour.
    if (d < 60'000) return QStringLiteral("刚刚");
    if (d < 3'600'000) return QString::number(d / 60'000) + QStringLiteral("分钟前");
    if (d < 86'400'000) return QString::number(d / 3'600'000) + QStringLiteral("小时前");
    if (d < 604'800'000) return QString::number(d / 86'400'000) + QStringLiteral("天前");
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    return QStringLiteral("%1.%2.%3").arg(day.year()).arg(day.month()).arg(day.day());
}

QList<Post> communityVisiblePosts(const QList<Post>& posts, const QString& query, const CommunityBlocked& blocked) {
    const QString q = query.trimmed().toLower();
    QList<Post> out;
    for (const Post& p : posts) {
        if (blocked && blocked(p.nick)) continue;
        // Text and nickname are joined without a separator, so a query can also match across the
        // seam between them.
        if (!q.isEmpty() && !(p.text + p.nick).toLower().contains(q)) continue;
        out.append(p);
    }
    return out;
}

QList<PostComment> communityVisibleComments(const Post& post, const CommunityBlocked& blocked) {
    QList<PostComment> out;
    for (const PostComment& c : post.comments)
        if (!blocked || !blocked(c.nick)) out.append(c);
    return out;
}

QString communityLikeLabel(const Post& post) {
    // A liked post whose count is 0 still gets the number, so the label becomes "点赞 0".
    if (!post.liked && post.likes < 1) return QStringLiteral("点赞");
    return QStringLiteral("点赞 ") + QString::number(post.likes);
}

QString communityCommentLabel(int visibleComments) { return QStringLiteral("评论 ") + QString::number(visibleComments); }

QString communityBadgeText(int unread) {
    if (unread <= 0) return {};
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

int communityBadgeWidth(int unread) {
    if (unread <= 0) return 0;
    // The steps follow the text of communityBadgeText: one digit, two digits, then "99+" from 100
    // on.
    return unread < 10 ? 16 : unread < 100 ? 20 : 24;
}

CommunityCoverCounts communityCoverCounts(const QList<Post>& posts) {
    CommunityCoverCounts out;
    for (const Post& p : posts)
        if (p.mine) {
            ++out.posts;
            out.likes += p.likes;
        }
    return out;
}

QString communityReportPreview(const Post& post) {
    if (!post.text.trimmed().isEmpty()) return post.text;
    if (post.voice) return QStringLiteral("[语音动态]");
    if (!post.imgs.isEmpty()) return QStringLiteral("[图片动态]");
    return {};
}

QList<Post> communityUserPosts(const QList<Post>& posts, const std::optional<QString>& nick, bool mine,
                               const CommunityBlocked& blocked) {
    QList<Post> out;
    for (const Post& p : posts) {
        // For one's own posts neither nick nor blocked is consulted.
        if (mine) {
            if (p.mine) out.append(p);
            continue;
        }
        if (p.anon || !nick || p.nick != *nick) continue;
        if (blocked && blocked(p.nick)) continue;
        out.append(p);
    }
    return out;
}

std::optional<int> communityCount(const QJsonValue& v) {
    return readJsonInt(v, {.fraction = JsonNumberRules::Fraction::refuse, .acceptText = true, .saturate = false});
}

CommunityLayout communityLayoutFor(double width, bool sideNav, bool duo) {
    CommunityLayout l;
    l.wide = sideNav || duo || width >= 600;
    l.content = (sideNav || width >= 600) ? 1180 : 760;
    // The inset centres the content once there is room: width 1400 with content 1180 gives 110. On
    // narrow widths the difference is negative and the fixed 20 or 32 wins.
    l.side = std::max(width >= 700 ? 32.0 : 20.0, (width - l.content) / 2);
    l.top = width >= 700 ? 56 : 24;
    l.columns = l.wide && width >= 560 ? 2 : 1;
    return l;
}

// Keeps the button 18 inside the content's right edge: width 1400 and content 1180 give 128. When
// the content is wider than the page, the result stays at 18.
double communityComposeRight(double width, double content) { return std::max(18.0, 18 + (width - content) / 2); }

QString communityPostImageTag(const QString& postId, int index) {
    return QStringLiteral("post::") + postId + QLatin1Char(':') + QString::number(index);
}

QString communityCommentImageTag(const QString& commentId, int index) {
    return QStringLiteral("comment::") + commentId + QLatin1Char(':') + QString::number(index);
}
