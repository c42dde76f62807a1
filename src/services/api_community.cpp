// Community: posts, comments, likes, the inbox and reports.
#include "services/api.h"
#include "services/api_detail.h"

using namespace Qt::StringLiterals;

namespace {

// The trailing slash lets an id segment follow directly. The list and create calls spell out the
// path without it.
const QString _posts = u"/api/posts/"_s;

// Takes the request by value so that this coroutine owns it while it waits. The callers only hand
// on the returned task.
QCoro::Task<QList<Post>> _postsOf(QCoro::Task<QJsonObject> pending) {
    const QJsonObject reply = co_await std::move(pending);
    co_return listOf<Post>(reply.value(u"posts"));
}

// The caller shows a new post at once, so a reply without one is a failure.
QCoro::Task<Post> _postOf(QCoro::Task<QJsonObject> pending) {
    const QJsonObject reply = co_await std::move(pending);
    const QJsonValue created = reply.value(u"post");
    // A missing key reads as undefined, so this covers an absent post as well as null or any other
    // type.
    if (!created.isObject()) throw ApiException(u"服务未响应（0）"_s, 0);
    co_return Post::fromJson(created.toObject());
}

}  // namespace

QCoro::Task<QList<Post>> Api::posts() { return _postsOf(get(u"/api/posts"_s)); }

QCoro::Task<Post> Api::createPost(QStringList imgs, QString text, NewPost extra) {
    OrderedJson body = OrderedJson::object({{"text", text}, {"imgs", imgs}});
    // The duration travels only with a voice clip, so a voiceDur set without a voice is not sent.
    if (extra.voice) {
        body.set("voice", *extra.voice);
        body.set("voiceDur", extra.voiceDur);
    }
    body.set("anon", false);
    return _postOf(post(u"/api/posts"_s, std::move(body)));
}

QCoro::Task<QJsonObject> Api::comment(QString postId, NewComment args) {
    // The refusal is raised inside the returned task, so a caller meets it when awaiting, as with
    // a failed request.
    if (!apiIsPathId(postId)) return apiRejectId<QJsonObject>();
    // The replyId key is present even when the comment answers no other one. It then holds a
    // default-constructed value.
    OrderedJson body = OrderedJson::object({
        {"text", args.text},
        {"replyId", args.replyId ? OrderedJson(*args.replyId) : OrderedJson()},
        {"imgs", args.imgs},
    });
    if (args.voice) {
        body.set("voice", *args.voice);
        body.set("voiceDur", args.voiceDur);
    }
    body.set("anon", false);
    return post(_posts + pathSegment(postId) + u"/comment"_s, std::move(body));
}

QCoro::Task<QJsonObject> Api::deleteComment(QString postId, QString commentId) {
    // Both ids become segments. An empty commentId after post 7 would otherwise give
    // "/api/posts/7/comments/", which names no single comment.
    if (!apiIsPathId(postId) || !apiIsPathId(commentId)) return apiRejectId<QJsonObject>();
    return del(_posts + pathSegment(postId) + u"/comments/"_s + pathSegment(commentId));
}

QCoro::Task<QJsonObject> Api::deletePost(QString id) {
    if (!apiIsPathId(id)) return apiRejectId<QJsonObject>();
    return del(_posts + pathSegment(id));
}

QCoro::Task<QJsonObject> Api::toggleLike(QString id) {
    if (!apiIsPathId(id)) return apiRejectId<QJsonObject>();
    return post(_posts + pathSegment(id) + u"/like"_s);
}

QCoro::Task<QJsonObject> Api::notifications() { return get(u"/api/notifications"_s); }

QCoro::Task<QJsonObject> Api::readNotifications() {
    return post(u"/api/notifications/read"_s);
}

QCoro::Task<QJsonObject> Api::report(ReportArgs args) {
    // Ids travel in the body here, so the path check used by the other calls does not apply.
    OrderedJson body = OrderedJson::object({{"type", args.type}, {"postId", args.postId}});
    // For a report on the post itself the key is left out entirely, unlike replyId in comment().
    if (args.commentId) body.set("commentId", *args.commentId);
    body.set("targetNick", args.targetNick);
    body.set("reason", args.reason);
    body.set("detail", args.detail);
    return post(u"/api/report"_s, std::move(body));
}
