#pragma once
// The community's pure rules: what the feed shows after the search and the
// blocked filter, the labels of a card and the cover, the relative time, the
// report preview and the page's layout numbers. No widgets, no requests.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/models.h"

// Whether a nickname is hidden on this device.
using CommunityBlocked = std::function<bool(const QString& nick)>;

// "刚刚", "N分钟前", "N小时前", "N天前", then the local date "2026.12.9".
QString timeAgo(qint64 ms);
QString timeAgoAt(qint64 ms, qint64 nowMs);

// The posts the feed shows, in order: not blocked and, for a query that is
// not blank, whose text followed by the nickname contains it (any case).
QList<Post> communityVisiblePosts(const QList<Post>& posts, const QString& query, const CommunityBlocked& blocked);
QList<PostComment> communityVisibleComments(const Post& post, const CommunityBlocked& blocked);

// "点赞" for an unliked post without likes, else "点赞 N".
QString communityLikeLabel(const Post& post);
QString communityCommentLabel(int visibleComments);

// The unread badge: "" for none, the count, or "99+"; its width 16 / 20 / 24.
QString communityBadgeText(int unread);
int communityBadgeWidth(int unread);

// The cover's figures: the user's own posts in the loaded feed and their likes.
struct CommunityCoverCounts {
    int posts = 0;
    int likes = 0;
};
CommunityCoverCounts communityCoverCounts(const QList<Post>& posts);

// The report sheet's preview of a post: its text, or a stand-in for a post
// of only a voice clip or pictures.
QString communityReportPreview(const Post& post);

// The posts a user-posts sheet opens with: one's own (anonymous and blocked
// ones too), or another nickname's that are neither anonymous nor blocked.
QList<Post> communityUserPosts(const QList<Post>& posts, const std::optional<QString>& nick, bool mine,
                               const CommunityBlocked& blocked);

// A loose count in a reply: the value as decimal text, nullopt when it is
// missing or no whole number.
std::optional<int> communityCount(const QJsonValue& v);

// The feed page's geometry for a layout width W.
struct CommunityLayout {
    bool wide = false;     // masonry grid in place of the phone list
    double content = 760;  // the content width C
    double side = 20;      // the side inset P
    double top = 24;       // the top inset T
    int columns = 1;
};
CommunityLayout communityLayoutFor(double width, bool sideNav, bool duo);
// The compose button's distance from the right edge.
double communityComposeRight(double width, double content);

// Shared-element tags of a post's and a comment's pictures.
QString communityPostImageTag(const QString& postId, int index);
QString communityCommentImageTag(const QString& commentId, int index);
