/*
 * Keeps the list of posts, the inbox and the unread count in step with the server and with the app
 * state. Actions on posts go through CommunityPosts, whose postsChanged and message signals the
 * feed passes on as its own. A load replaces the list, may fetch the inbox and restarts the poll,
 * which then refreshes the inbox while the feed is active. Coming back to the tab reloads the
 * posts only if they are old or known to be behind. Because everything may change during a wait,
 * each coroutine checks afterwards that its object still exists before using it.
 */
#include "community/community_feed.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include "checkin/checkin_store.h"
#include "community/community_rules.h"
#include "services/api.h"
#include "state/app_state.h"
#include "toolkit/clock.h"
#include "toolkit/failure_text.h"

// ---------------------------------------------------------------- timers

QtCommunityPollTimer::~QtCommunityPollTimer() { delete m_timer; }

void QtCommunityPollTimer::start(std::chrono::milliseconds period, std::function<void()> tick) {
    delete m_timer;
    m_timer = new QTimer;
    m_timer->setInterval(period);
    // The timer is also the context object of the connection, so deleting it drops the callback
    // with it.
    QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(tick));
    m_timer->start();
}

void QtCommunityPollTimer::stop() {
    delete m_timer;
    m_timer = nullptr;
}

bool QtCommunityPollTimer::active() const { return m_timer && m_timer->isActive(); }

void SteppedCommunityPollTimer::start(std::chrono::milliseconds period, std::function<void()> tick) {
    m_active = true;
    m_period = period;
    m_elapsed = std::chrono::milliseconds(0);
    m_tick = std::move(tick);
}

// Steps through each full period inside the given time and keeps the remainder. With a 60 s period
// and 20 s elapsed, advancing 130 s ticks after 40 s and again after 60 s, then leaves 30 s
// elapsed.
void SteppedCommunityPollTimer::advance(std::chrono::milliseconds by) {
    // A zero period would loop forever, so it never ticks. m_active is read on every round because
    // a tick may stop the timer, which drops the remaining time.
    while (m_active && m_period.count() > 0 && m_elapsed + by >= m_period) {
        by -= m_period - m_elapsed;
        m_elapsed = std::chrono::milliseconds(0);
        if (m_tick) m_tick();
    }
    if (m_active) m_elapsed += by;
}

// ---------------------------------------------------------------- posts

CommunityPosts::CommunityPosts(bool signInFirst, QObject* parent) : QObject(parent), m_signInFirst(signInFirst) {}

void CommunityPosts::setPosts(QList<Post> posts) {
    m_posts = std::move(posts);
    emit postsChanged();
}

void CommunityPosts::insertFront(const Post& post) {
    m_posts.prepend(post);
    emit postsChanged();
}

// Positions go stale whenever the list is replaced or edited, so callers look the id up again
// after each wait; -1 means the post is no longer listed.
int CommunityPosts::indexOf(const QString& id) const {
    for (int i = 0; i < m_posts.size(); ++i)
        if (m_posts[i].id == id) return i;
    return -1;
}

std::optional<Post> CommunityPosts::find(const QString& id) const {
    const int i = indexOf(id);
    if (i < 0) return std::nullopt;
    return m_posts[i];
}

// The index must come from a fresh indexOf that was not negative; no range check is made here.
void CommunityPosts::replaceAt(int i, const Post& p) {
    m_posts[i] = p;
    emit postsChanged();
}

QCoro::Task<> CommunityPosts::like(QString postId) {
    if (m_signInFirst && !AppState::instance().signedIn()) {
        emit signInNeeded();
        co_return;
    }
    const int i = indexOf(postId);
    if (i < 0) co_return;
    const Post before = m_posts[i];
    // A post with 5 likes shows 6 at once when it was not liked, or 4 when it was. Nothing has
    // been sent yet.
    replaceAt(i, before.copyWith({.liked = !before.liked, .likes = before.likes + (before.liked ? -1 : 1)}));
    QPointer<CommunityPosts> self(this);
    QJsonObject reply;
    try {
        reply = co_await Api::toggleLike(postId);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (!self) co_return;
        // A reload may have moved or removed the post during the wait; if it is gone there is
        // nothing to put back.
        const int j = indexOf(postId);
        if (j < 0) co_return;
        replaceAt(j, before);
        emit message(text);
        co_return;
    }
    if (!self) co_return;
    const int j = indexOf(postId);
    if (j < 0) co_return;
    const Post now = m_posts[j];
    // Starts from the post as it is now, so other changes made during the wait survive. Anything
    // but a JSON true counts as not liked, and an unreadable count keeps the number already shown.
    replaceAt(j, now.copyWith({.liked = reply.value(QStringLiteral("liked")) == QJsonValue(true),
                               .likes = communityCount(reply.value(QStringLiteral("likes"))).value_or(now.likes)}));
    emit changedOnServer();
}

QCoro::Task<bool> CommunityPosts::sendComment(QString postId, CommunityCommentDraft draft) {
    if (m_signInFirst && !AppState::instance().signedIn()) {
        emit signInNeeded();
        co_return false;
    }
    QPointer<CommunityPosts> self(this);
    try {
        QStringList imgs;
        if (draft.image) imgs.append(*draft.image);
        // Named first: GCC 12 destroys temporaries of a co_await expression twice.
        Api::NewComment args{.imgs = imgs, .replyId = draft.replyId, .text = draft.text, .voice = draft.voice,
                             .voiceDur = draft.voiceDur};
        const QJsonObject reply = co_await Api::comment(postId, std::move(args));
        if (!self) co_return false;
        const QJsonValue made = reply.value(QStringLiteral("comment"));
        // A reply without a comment object is treated as a failure: the catch below turns this
        // exception into a toast and returns false.
        if (!made.isObject()) throw ApiException(QStringLiteral("服务未响应（0）"), 0);
        const PostComment comment = PostComment::fromJson(made.toObject());
        const int i = indexOf(postId);
        // The server has the comment even if the post has left the list, so only the local update
        // is skipped; the signal and the check-in still follow.
        if (i >= 0) {
            const Post p = m_posts[i];
            QList<PostComment> comments = p.comments;
            comments.append(comment);
            replaceAt(i, p.copyWith({.comments = comments,
                                     .nComments = communityCount(reply.value(QStringLiteral("nComments")))
                                                      .value_or(p.nComments + 1)}));
        }
        emit changedOnServer();
        CheckinStore::instance().commentCreated(comment.id);
        co_return true;
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (self) emit message(text);
        co_return false;
    }
}

// Not optimistic, unlike like(): the comment stays on screen until the server has removed it, so a
// failure needs only a toast.
QCoro::Task<> CommunityPosts::deleteComment(QString postId, QString commentId) {
    QPointer<CommunityPosts> self(this);
    try {
        co_await Api::deleteComment(postId, commentId);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (self) emit message(text);
        co_return;
    }
    if (!self) co_return;
    const int i = indexOf(postId);
    if (i >= 0) {
        const Post p = m_posts[i];
        QList<PostComment> comments;
        for (const PostComment& c : p.comments)
            if (c.id != commentId) comments.append(c);
        // The count stops at zero, since the server's number need not match the comments held
        // here.
        replaceAt(i, p.copyWith({.comments = comments, .nComments = std::max(0, p.nComments - 1)}));
    }
    emit changedOnServer();
}

QCoro::Task<> CommunityPosts::deletePost(QString postId) {
    QPointer<CommunityPosts> self(this);
    try {
        co_await Api::deletePost(postId);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (self) emit message(text);
        co_return;
    }
    if (!self) co_return;
    const qsizetype removed = m_posts.removeIf([&](const Post& p) { return p.id == postId; });
    // A list that no longer held the post has nothing to redraw, but changedOnServer still goes
    // out.
    if (removed > 0) emit postsChanged();
    emit changedOnServer();
}

// ---------------------------------------------------------------- feed

CommunityFeed::CommunityFeed(std::unique_ptr<CommunityPollTimer> timer, QObject* parent)
    : QObject(parent), m_list(new CommunityPosts(true, this)),
      m_timer(timer ? std::move(timer) : std::make_unique<QtCommunityPollTimer>()) {
    connect(m_list, &CommunityPosts::postsChanged, this, &CommunityFeed::changed);
    connect(m_list, &CommunityPosts::message, this, &CommunityFeed::message);
    AppState& app = AppState::instance();
    connect(&app, &AppState::changed, this, &CommunityFeed::onApp);
    connect(&app.communityPostsTick, &Notifier::changed, this, &CommunityFeed::onNewPosts);
    // Name and unread count are recorded before the first load, so a later change signal for the
    // same user is not mistaken for a new sign-in.
    if (app.user()) m_lastName = app.user()->name;
    m_appUnread = app.unread();
    if (app.signedIn()) reload();
}

CommunityFeed::~CommunityFeed() { m_timer->stop(); }

bool CommunityFeed::polling() const { return m_timer->active(); }

void CommunityFeed::setQuery(const QString& q) {
    if (q == m_query) return;
    m_query = q;
    emit changed();
}

// Filters on every call and leaves the stored posts whole, so clearing the search or unblocking
// someone needs no reload.
QList<Post> CommunityFeed::visiblePosts() const {
    const AppState& app = AppState::instance();
    return communityVisiblePosts(posts(), m_query, [&app](const QString& n) { return app.isBlocked(n); });
}

void CommunityFeed::setTabShown(bool on) {
    m_tabShown = on;
    syncActive();
}

void CommunityFeed::onNewPosts() {
    // Before the first load has ended there is nothing to refresh.
    if (!m_loaded || !AppState::instance().signedIn()) return;
    // Reloads at once only when the feed is active and idle; otherwise m_behind leaves a note for
    // syncActive.
    if (m_active && !m_loading) reload(false);
    else m_behind = true;
}

void CommunityFeed::setResumed(bool on) {
    if (on == m_resumed) return;
    m_resumed = on;
    syncActive();
}

// Active means the tab is shown and the app is in front; only a change of that combined state
// acts. Posts loaded 61 s ago reload on return, while those loaded 30 s ago stay unless m_behind
// is set.
void CommunityFeed::syncActive() {
    const bool active = m_tabShown && m_resumed;
    if (active == m_active) return;
    m_active = active;
    if (!active) {
        m_timer->stop();
        return;
    }
    // Without a finished load there is no poll to resume; applyLoaded starts it when the posts
    // arrive.
    if (!m_loaded) return;
    startPoll();
    // Shown again after a while, or after the app's poll saw newer posts:
    // the feed loads again without being asked.
    if (!m_loading && AppState::instance().signedIn() &&
        (m_behind || !m_loadedAtMs || Clock::nowMs() - *m_loadedAtMs >= kStaleAfter.count()))
        reload(false);
}

// Does nothing while inactive, so applyLoaded can call it even if the tab was left during the
// load.
void CommunityFeed::startPoll() {
    if (!m_active) return;
    m_timer->start(kPollPeriod, [this] {
        loadInbox();
        emit ticked();
    });
}

void CommunityFeed::setLoading(bool on) {
    // Overlapping reloads announce one start and one end, because a repeated value emits nothing.
    if (on == m_loading) return;
    m_loading = on;
    emit loadingChanged(on);
}

void CommunityFeed::onApp() {
    const std::optional<User>& user = AppState::instance().user();
    const std::optional<QString> name = user ? std::optional<QString>(user->name) : std::nullopt;
    // The same name means the same account, so posts and inbox are kept.
    if (name == m_lastName) {
        // The app's own poll read a newer unread count: the pill follows it.
        const int appUnread = AppState::instance().unread();
        if (appUnread != m_appUnread) {
            m_appUnread = appUnread;
            // Only a count that differs from ours marks the inbox as behind. If the app goes from
            // 2 to 5 while we hold 2, the pill shows 5 and openInbox loads again; a count that
            // loadInbox itself passed on already matches.
            if (name && appUnread != m_unread) {
                m_unread = appUnread;
                m_inboxBehind = true;
            }
        }
        emit changed();  // the blocked set may have changed
        return;
    }
    m_lastName = name;
    // Signed out: nothing of the previous user's posts, inbox or count may remain on display.
    if (!name) {
        m_list->setPosts({});
        m_inbox.clear();
        m_unread = 0;
        m_loaded = false;
        m_loadedAtMs.reset();
        m_behind = false;
        emit changed();
        return;
    }
    reload();
}

QCoro::Task<> CommunityFeed::reload(bool withInbox) {
    // Each call takes the next number, and only the latest may apply its result. If call 2 starts
    // while call 1 waits, the reply to 1 finds 2 here and leaves, keeping the spinner on for call
    // 2.
    const int n = ++m_reloadSeq;
    setLoading(true);
    emit changed();
    QPointer<CommunityFeed> self(this);
    try {
        QList<Post> fresh = co_await Api::posts();
        if (!self || n != m_reloadSeq) co_return;
        applyLoaded(std::move(fresh), withInbox);
    } catch (...) {
        if (!self || n != m_reloadSeq) co_return;
        // A failed load also counts as loaded, which ends the skeleton. Earlier posts stay, and
        // m_loadedAtMs is not touched, so a feed that never loaded is tried again when next shown.
        m_loaded = true;
        emit changed();
        emit message(QStringLiteral("动态加载失败，请稍后重试"));
    }
    // Handlers of the signals above run before this line and may have started another reload or
    // removed the feed.
    if (!self || n != m_reloadSeq) co_return;
    setLoading(false);
    emit changed();
}

void CommunityFeed::applyLoaded(QList<Post> posts, bool withInbox) {
    m_loaded = true;
    m_loadedAtMs = Clock::nowMs();
    m_behind = false;
    // Read before the move below empties posts.
    const QStringList warm = warmUrls(posts);
    m_list->setPosts(std::move(posts));
    if (withInbox) loadInbox();
    startPoll();
    emit feedLoaded(warm);
}

QCoro::Task<> CommunityFeed::loadInbox() {
    if (!AppState::instance().signedIn()) co_return;
    // Counted apart from reloads, so a feed refresh does not discard an inbox reply that is under
    // way.
    const int m = ++m_inboxSeq;
    QPointer<CommunityFeed> self(this);
    QJsonObject reply;
    try {
        reply = co_await Api::notifications();
    } catch (...) {
        // Silent on purpose of the flow: the held inbox and count stay, and the next poll tick
        // asks again.
        co_return;
    }
    if (!self || m != m_inboxSeq) co_return;
    QList<InboxItem> items;
    for (const QJsonValue& v : reply.value(QStringLiteral("notifications")).toArray())
        if (v.isObject()) items.append(InboxItem::fromJson(v.toObject()));
    m_inbox = items;
    m_inboxBehind = false;
    const QJsonValue unread = reply.value(QStringLiteral("unread"));
    bool ok = false;
    // Going through text accepts both 3 and "3"; a missing or non-integer value fails to parse and
    // gives 0.
    const int count = unread.toVariant().toString().toInt(&ok, 10);
    m_unread = ok ? count : 0;
    emit changed();
    // Passed on last, when m_unread already holds the value, so onApp sees equal counts and does
    // not mark the fresh inbox as behind.
    AppState::instance().setUnread(m_unread);
}

QCoro::Task<QList<InboxItem>> CommunityFeed::openInbox() {
    QPointer<CommunityFeed> self(this);
    // Loaded again when the app's poll read a count this inbox has not seen.
    if (m_inbox.isEmpty() || m_inboxBehind) co_await loadInbox();
    // A failed load is not an error here; the sheet then opens with whatever inbox is held.
    if (!self) co_return {};
    bool marked = true;
    try {
        co_await Api::readNotifications();
    } catch (...) {
        // If marking fails, the items keep their unread state and the count stays, but the list is
        // still returned.
        marked = false;
    }
    if (!self) co_return {};
    if (marked) {
        QList<InboxItem> read;
        for (InboxItem item : m_inbox) {
            item.unread = false;
            read.append(item);
        }
        m_inbox = read;
        m_unread = 0;
        emit changed();
        AppState::instance().setUnread(0);
    }
    // Blocked nicknames are left out of the returned list only; m_inbox keeps them, so they
    // reappear after unblocking.
    QList<InboxItem> shown;
    const AppState& app = AppState::instance();
    for (const InboxItem& item : m_inbox)
        if (!app.isBlocked(item.nick)) shown.append(item);
    co_return shown;
}

QStringList CommunityFeed::warmUrls(const QList<Post>& posts) {
    QStringList urls;
    // Posts without pictures use up a place: if only the first and third of the four have
    // pictures, two addresses come back and the fifth post is not looked at.
    for (int i = 0; i < std::min<qsizetype>(4, posts.size()); ++i) {
        if (posts[i].imgs.isEmpty()) continue;
        const QString url = Api::imageUrl(posts[i].imgs.first());
        if (!url.isEmpty()) urls.append(url);
    }
    return urls;
}
