// Community: posts, comments, likes, the inbox with its unread count and
// reports. Names and avatars are read at reply time, so a renamed user shows
// the new name everywhere.
#include <QHash>
#include <QJsonDocument>

#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// Bounds the text of posts and of comments alike, since both are read through content().
constexpr int kMaxText = 2000;
constexpr int kMaxImages = 9;

struct Author {
    QString name;
    // Empty means no avatar; nullable() turns that into JSON null in the replies.
    QString av;
};

// Looks up authors with a cache that never refreshes, so make a new one inside each handler.
// Keeping one across requests would go on showing old names after a rename. It holds only a
// reference to the server and must not outlive it.
class Authors {
public:
    explicit Authors(Server& s) : m_s(s) {}
    // An account that is not found gets a placeholder name and an empty avatar, and that result is
    // cached too. A post with 50 comments by 3 people therefore costs at most 3 user lookups for
    // the comments.
    Author of(qint64 uid) {
        if (auto it = m_cache.find(uid); it != m_cache.end()) return *it;
        const auto u = m_s.userById(uid);
        const Author a = u ? Author{u->name, u->av} : Author{QStringLiteral("已注销用户"), QString()};
        m_cache.insert(uid, a);
        return a;
    }

private:
    Server& m_s;
    QHash<qint64, Author> m_cache;
};

// An empty string becomes JSON null, so clients get either a usable value or null, never "".
QJsonValue nullable(const QString& s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); }

struct PostRow {
    QString id;
    qint64 uid = 0;
    qint64 ts = 0;
    // The object content() builds (text, imgs, voice, voiceDur) plus "comments", an array that
    // holds the post's comments in full. Comments have no table of their own here, so changing one
    // means rewriting this object.
    QJsonObject body;
};

// Gives nullopt when there is no such row. A body that does not parse as a JSON object comes back
// as an empty object, which reads as a post without text or comments.
std::optional<PostRow> loadPost(Server& s, const QString& id) {
    QSqlQuery q = s.sql(QStringLiteral("SELECT user_id, ts, body FROM posts WHERE id = ?"), {id});
    if (!q.next()) return std::nullopt;
    return PostRow{id, q.value(0).toLongLong(), q.value(1).toLongLong(), QJsonDocument::fromJson(q.value(2).toByteArray()).object()};
}

// Writes the whole body back and leaves user_id and ts as they are. Pass a row whose body was
// fully loaded, because whatever is absent from it, comments included, is gone from the post
// afterwards.
void savePost(Server& s, const PostRow& p) {
    s.sql(QStringLiteral("UPDATE posts SET body = ? WHERE id = ?"),
          {QString::fromUtf8(QJsonDocument(p.body).toJson(QJsonDocument::Compact)), p.id});
}

// The shared entry check of the handlers that take a post id: a malformed id gives 400 before any
// query runs, an unknown one gives 404. It relies on fail() not returning, since the optional is
// dereferenced right after it.
PostRow postOrFail(Server& s, const QString& id) {
    if (!isIdText(id)) fail(400, QStringLiteral("请求路径有误"));
    auto p = loadPost(s, id);
    if (!p) fail(404, QStringLiteral("动态不存在或已删除"));
    return *p;
}

// Turns a stored comment into what the viewer gets. The writer's uid is not sent; it is used for
// the name and avatar lookup and for "mine", so the result depends on who is asking.
QJsonObject commentJson(const QJsonObject& stored, qint64 viewer, Authors& authors) {
    const qint64 uid = stored.value(QLatin1String("uid")).toInteger();
    const Author a = authors.of(uid);
    return {{QStringLiteral("id"), stored.value(QLatin1String("id"))},
            {QStringLiteral("nick"), a.name},
            {QStringLiteral("av"), nullable(a.av)},
            {QStringLiteral("text"), stored.value(QLatin1String("text"))},
            {QStringLiteral("replyTo"), stored.value(QLatin1String("replyTo"))},
            {QStringLiteral("voice"), stored.value(QLatin1String("voice"))},
            {QStringLiteral("voiceDur"), stored.value(QLatin1String("voiceDur"))},
            {QStringLiteral("imgs"), stored.value(QLatin1String("imgs"))},
            {QStringLiteral("mine"), uid == viewer},
            {QStringLiteral("bot"), false},
            {QStringLiteral("ts"), stored.value(QLatin1String("ts"))}};
}

QJsonObject postJson(Server& s, const PostRow& p, qint64 viewer, Authors& authors) {
    const Author a = authors.of(p.uid);
    // One query gives both the total and whether the viewer is in it. With likes from users 3, 7
    // and 9 and viewer 7, COUNT is 3 and SUM is 0+1+0 = 1, so "liked" is true. Without any likes
    // SUM is NULL, which toInt() reads as 0.
    QSqlQuery likes = s.sql(QStringLiteral("SELECT COUNT(*), SUM(user_id = ?) FROM likes WHERE post_id = ?"), {viewer, p.id});
    // An aggregate without GROUP BY gives exactly one row, but the query still has to be moved
    // onto it before value() can read.
    likes.next();
    QJsonArray comments;
    for (const QJsonValue& c : p.body.value(QLatin1String("comments")).toArray())
        comments.append(commentJson(c.toObject(), viewer, authors));
    // "anon", "hugs" and "hugged" are fixed values with nothing stored behind them. "nComments" is
    // taken from the array built above, so it agrees with the list in the same reply.
    return {{QStringLiteral("id"), p.id},
            {QStringLiteral("anon"), false},
            {QStringLiteral("nick"), a.name},
            {QStringLiteral("av"), nullable(a.av)},
            {QStringLiteral("mine"), p.uid == viewer},
            {QStringLiteral("text"), p.body.value(QLatin1String("text"))},
            {QStringLiteral("likes"), likes.value(0).toInt()},
            {QStringLiteral("hugs"), 0},
            {QStringLiteral("voice"), p.body.value(QLatin1String("voice"))},
            {QStringLiteral("voiceDur"), p.body.value(QLatin1String("voiceDur"))},
            {QStringLiteral("imgs"), p.body.value(QLatin1String("imgs"))},
            {QStringLiteral("liked"), likes.value(1).toInt() > 0},
            {QStringLiteral("hugged"), false},
            {QStringLiteral("nComments"), comments.size()},
            {QStringLiteral("comments"), comments},
            {QStringLiteral("ts"), p.ts}};
}

// Text, pictures and an optional voice clip, as posts and comments carry them.
QJsonObject content(Ctx& c) {
    // Trimmed here so that text made only of blanks counts as empty in the check at the end.
    const QString body = text(c.body, "text", kMaxText).trimmed();
    QJsonArray imgs;
    for (const QJsonValue& v : array(c.body, "imgs", kMaxImages))
        imgs.append(c.server.mediaRef(c.uid(), v, Server::MediaKind::Image));
    // Stays JSON null unless a clip was sent; the emptiness check below and the stored body both
    // use that null.
    QJsonValue voice;
    int voiceDur = 0;
    if (const auto clip = optionalText(c.body, "voice", int(kMediaBody))) {
        voice = c.server.mediaRef(c.uid(), *clip, Server::MediaKind::Audio);
        // Read only together with a clip, so a duration sent without one is ignored and 0 is
        // stored.
        voiceDur = int(integer(c.body, "voiceDur", 0, 600, 0));
    }
    // One of the three is enough: a picture without text passes, while "   " with no picture and
    // no clip is refused.
    if (body.isEmpty() && imgs.isEmpty() && voice.isNull()) fail(400, QStringLiteral("内容不能为空"));
    return {{QStringLiteral("text"), body}, {QStringLiteral("imgs"), imgs}, {QStringLiteral("voice"), voice},
            {QStringLiteral("voiceDur"), voiceDur}};
}

// Puts an unread notice in the inbox of "to". Nothing is written when people act on their own post
// or comment, so callers need not check for that, nor when the recipient is 0.
void notify(Server& s, qint64 to, qint64 from, const QString& type, const PostRow& p, const QString& text) {
    if (to == from || to == 0) return;
    // The sender is kept as a uid, and the inbox looks the name up when it is read. The keys
    // "postId", "type" and "from" are also used by json_extract in the SQL that deletes posts and
    // takes back likes, so renaming one means changing those queries too. Both texts are cut to
    // 120 UTF-16 units: a post of 300 keeps its first 120.
    const QJsonObject body{{QStringLiteral("from"), from},
                           {QStringLiteral("postId"), p.id},
                           {QStringLiteral("type"), type},
                           {QStringLiteral("text"), text.left(120)},
                           {QStringLiteral("postText"), p.body.value(QLatin1String("text")).toString().left(120)}};
    s.sql(QStringLiteral("INSERT INTO notifications (user_id, body, unread, ts) VALUES (?, ?, 1, ?)"),
          {to, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)), Clock::nowMs()});
}

}  // namespace

// Registers the community handlers. Those that change a post's comments follow one pattern: load
// with postOrFail(), check, alter a copy of the comments array, put it back into the body, then
// savePost(). Path parameters are read by position, so params[0] is ":id" and params[1] is ":cid".
void addCommunityRoutes(Server& s) {
    s.add("GET", QStringLiteral("/plenkapi/api/posts"), Access::Required, [](Ctx& c) {
        // The newest 100 posts; rowid settles the order of posts that share a millisecond, with
        // the later insert first.
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT id, user_id, ts, body FROM posts ORDER BY ts DESC, rowid DESC LIMIT 100"));
        QList<PostRow> rows;
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                         QJsonDocument::fromJson(q.value(3).toByteArray()).object()});
        // Shared by the whole list, so somebody who wrote several of the posts or comments is
        // looked up once.
        Authors authors(c.server);
        QJsonArray posts;
        for (const PostRow& p : rows) posts.append(postJson(c.server, p, c.uid(), authors));
        return json({{QStringLiteral("posts"), posts}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/posts"), Access::Required, [](Ctx& c) {
        QJsonObject body = content(c);
        // content() copies only its own four fields, so a "comments" list in the request never
        // reaches the post, which starts with an empty one.
        body.insert(QStringLiteral("comments"), QJsonArray());
        // Filled by position, in the order PostRow declares its fields: id, uid, ts, body.
        const PostRow p{randomHex(12), c.uid(), Clock::nowMs(), body};
        c.server.sql(QStringLiteral("INSERT INTO posts (id, user_id, ts, body) VALUES (?, ?, ?, ?)"),
                     {p.id, p.uid, p.ts, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))});
        Authors authors(c.server);
        return json({{QStringLiteral("post"), postJson(c.server, p, c.uid(), authors)}});
    }, kMediaBody);

    s.add("POST", QStringLiteral("/plenkapi/api/posts/:id/comment"), Access::Required, [](Ctx& c) {
        PostRow p = postOrFail(c.server, c.params[0]);
        QJsonObject comment = content(c);
        QJsonArray comments = p.body.value(QLatin1String("comments")).toArray();
        // Checked before appending: with 499 comments one more is taken, with 500 it is refused.
        // The limit also bounds the body, which is rewritten with each comment.
        if (comments.size() >= 500) fail(429, QStringLiteral("评论太多了"));
        Authors authors(c.server);
        // 0 stands for "not a reply" and is tested below when the notices are sent.
        qint64 replyUid = 0;
        QJsonValue replyTo;
        if (const auto replyId = optionalText(c.body, "replyId", 64)) {
            for (const QJsonValue& v : comments)
                if (v.toObject().value(QLatin1String("id")).toString() == *replyId) {
                    replyUid = v.toObject().value(QLatin1String("uid")).toInteger();
                    replyTo = authors.of(replyUid).name;
                }
            // A match sets replyTo to a string, so a value that is still null means that no
            // comment of this post has that id. This runs before anything is saved.
            if (replyTo.isNull()) fail(404, QStringLiteral("回复的评论不存在"));
        }
        comment.insert(QStringLiteral("id"), randomHex(12));
        comment.insert(QStringLiteral("uid"), c.uid());
        comment.insert(QStringLiteral("replyTo"), replyTo);
        comment.insert(QStringLiteral("ts"), Clock::nowMs());
        comments.append(comment);
        // "comments" is a copy, as Qt's JSON values are, so without this line savePost() would
        // write the old list.
        p.body.insert(QStringLiteral("comments"), comments);
        savePost(c.server, p);
        const QString said = comment.value(QLatin1String("text")).toString();
        // The person replied to gets "reply" and the post's owner gets "comment", but never both
        // for one comment. If C answers B on A's post, B gets "reply" and A gets "comment"; if C
        // answers A there, A gets only "reply". Both are sent after the save, so a refused comment
        // leaves no notice.
        if (replyUid != 0) notify(c.server, replyUid, c.uid(), QStringLiteral("reply"), p, said);
        if (replyUid != p.uid) notify(c.server, p.uid, c.uid(), QStringLiteral("comment"), p, said);
        return json({{QStringLiteral("comment"), commentJson(comment, c.uid(), authors)},
                     {QStringLiteral("nComments"), comments.size()}});
    }, kMediaBody);

    s.add("DELETE", QStringLiteral("/plenkapi/api/posts/:id/comments/:cid"), Access::Required, [](Ctx& c) {
        PostRow p = postOrFail(c.server, c.params[0]);
        QJsonArray comments = p.body.value(QLatin1String("comments")).toArray();
        for (qsizetype i = 0; i < comments.size(); ++i) {
            const QJsonObject cm = comments[i].toObject();
            if (cm.value(QLatin1String("id")).toString() != c.params[1]) continue;
            // The comment's writer or the post's owner.
            if (cm.value(QLatin1String("uid")).toInteger() != c.uid() && p.uid != c.uid())
                fail(403, QStringLiteral("只能删除自己的评论"));
            // Removing shifts the later entries down, which does no harm because the loop is left
            // a few lines below.
            comments.removeAt(i);
            p.body.insert(QStringLiteral("comments"), comments);
            savePost(c.server, p);
            return ok({{QStringLiteral("nComments"), comments.size()}});
        }
        // Reached only when no entry had the id. The lambda has no return here and depends on
        // fail() not coming back.
        fail(404, QStringLiteral("评论不存在或已删除"));
    });

    s.add("DELETE", QStringLiteral("/plenkapi/api/posts/:id"), Access::Required, [](Ctx& c) {
        const PostRow p = postOrFail(c.server, c.params[0]);
        if (p.uid != c.uid()) fail(403, QStringLiteral("只能删除自己的动态"));
        // The comments go with the row because they live in its body; likes and notices have their
        // own tables and need their own deletes.
        c.server.sql(QStringLiteral("DELETE FROM posts WHERE id = ?"), {p.id});
        c.server.sql(QStringLiteral("DELETE FROM likes WHERE post_id = ?"), {p.id});
        // The inbox keeps nothing that points at a post that is gone.
        c.server.sql(QStringLiteral("DELETE FROM notifications WHERE json_extract(body, '$.postId') = ?"), {p.id});
        return ok();
    });

    // A toggle: the same request sets a like or takes it back, so sending it twice restores the
    // first state.
    s.add("POST", QStringLiteral("/plenkapi/api/posts/:id/like"), Access::Required, [](Ctx& c) {
        const PostRow p = postOrFail(c.server, c.params[0]);
        // Holds the state before the change, which is why the reply sends !liked.
        const bool liked = c.server.sql(QStringLiteral("SELECT 1 FROM likes WHERE post_id = ? AND user_id = ?"), {p.id, c.uid()}).next();
        if (liked) {
            c.server.sql(QStringLiteral("DELETE FROM likes WHERE post_id = ? AND user_id = ?"), {p.id, c.uid()});
            // Taking a like back takes its notice back, so toggling never floods the owner's inbox.
            c.server.sql(QStringLiteral("DELETE FROM notifications WHERE user_id = ? AND json_extract(body, '$.type') = 'like'"
                                        " AND json_extract(body, '$.postId') = ? AND json_extract(body, '$.from') = ?"),
                         {p.uid, p.id, c.uid()});
        } else {
            c.server.sql(QStringLiteral("INSERT INTO likes (post_id, user_id) VALUES (?, ?)"), {p.id, c.uid()});
            notify(c.server, p.uid, c.uid(), QStringLiteral("like"), p, QString());
        }
        // Counted after the change, so the number includes likes from other users and matches the
        // new state.
        QSqlQuery n = c.server.sql(QStringLiteral("SELECT COUNT(*) FROM likes WHERE post_id = ?"), {p.id});
        n.next();
        return json({{QStringLiteral("liked"), !liked}, {QStringLiteral("likes"), n.value(0).toInt()}});
    });

    s.add("GET", QStringLiteral("/plenkapi/api/notifications"), Access::Required, [](Ctx& c) {
        // The newest 100 notices, with the id settling the order of those that share a timestamp.
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT id, body, unread, ts FROM notifications WHERE user_id = ?"
                                                  " ORDER BY ts DESC, id DESC LIMIT 100"), {c.uid()});
        Authors authors(c.server);
        QJsonArray list;
        while (q.next()) {
            const QJsonObject b = QJsonDocument::fromJson(q.value(1).toByteArray()).object();
            list.append(QJsonObject{{QStringLiteral("id"), q.value(0).toString()},
                                    {QStringLiteral("postId"), b.value(QLatin1String("postId"))},
                                    {QStringLiteral("type"), b.value(QLatin1String("type"))},
                                    {QStringLiteral("nick"), authors.of(b.value(QLatin1String("from")).toInteger()).name},
                                    {QStringLiteral("anon"), false},
                                    {QStringLiteral("text"), b.value(QLatin1String("text"))},
                                    {QStringLiteral("postText"), b.value(QLatin1String("postText"))},
                                    {QStringLiteral("ts"), q.value(3).toLongLong()},
                                    {QStringLiteral("unread"), q.value(2).toInt() != 0}});
        }
        // Counted apart from the list, because the list stops at 100: with 130 unread notices the
        // reply carries 100 entries and an unread count of 130.
        QSqlQuery unread = c.server.sql(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND unread = 1"), {c.uid()});
        unread.next();
        return json({{QStringLiteral("notifications"), list}, {QStringLiteral("unread"), unread.value(0).toInt()}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/notifications/read"), Access::Required, [](Ctx& c) {
        // Marks the caller's whole inbox, including notices beyond the 100 that the list shows.
        c.server.sql(QStringLiteral("UPDATE notifications SET unread = 0 WHERE user_id = ?"), {c.uid()});
        return ok();
    });

    s.add("POST", QStringLiteral("/plenkapi/api/report"), Access::Required, [](Ctx& c) {
        const QString type = text(c.body, "type", 20, true);
        if (type != QLatin1String("post") && type != QLatin1String("comment") && type != QLatin1String("user"))
            fail(400, QStringLiteral("字段格式有误：type"));
        // The post is needed for all three types, "user" included, so a report always names a post
        // that existed when it was filed.
        const PostRow p = postOrFail(c.server, text(c.body, "postId", 64, true));
        const auto commentId = optionalText(c.body, "commentId", 64);
        const QString reason = text(c.body, "reason", 40, true).trimmed();
        // Tested after trimming, because a reason of blanks only is not an empty string as it
        // arrives.
        if (reason.isEmpty()) fail(400, QStringLiteral("请选择举报原因"));
        const QJsonObject report{{QStringLiteral("type"), type},
                                 {QStringLiteral("postId"), p.id},
                                 {QStringLiteral("commentId"), commentId ? QJsonValue(*commentId) : QJsonValue()},
                                 {QStringLiteral("targetNick"), text(c.body, "targetNick", 40)},
                                 {QStringLiteral("reason"), reason},
                                 {QStringLiteral("detail"), text(c.body, "detail", 500)}};
        c.server.sql(QStringLiteral("INSERT INTO reports (user_id, body, ts) VALUES (?, ?, ?)"),
                     {c.uid(), QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)), Clock::nowMs()});
        return ok();
    });
}

}  // namespace devserver
