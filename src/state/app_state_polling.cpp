// Unread count and new-post polling while signed in and in the foreground.
#include <QJsonArray>

#include <algorithm>

#include "services/api.h"
#include "services/notifications.h"
#include "state/app_state.h"

namespace {

// Folds white-space runs to one space and cuts to `limit` characters (code
// points, so an emoji is never split) followed by "…".
QString foldAndCut(const QString& text, int limit) {
    const QString folded = text.simplified();
    const QList<uint> points = folded.toUcs4();
    // The limit is for the text alone: with a limit of 80, a cut result has 80 code points plus
    // the ellipsis, while exactly 80 stay whole.
    if (points.size() <= limit) return folded;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), limit) + QStringLiteral("…");
}

// A loose count: the value read as decimal text, 0 when missing or unreadable.
int decimalCount(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined()) return 0;
    bool ok = false;
    // The number 3 and the text " 3 " both give 3. A fraction such as 3.5, or a value beyond int,
    // fails to parse and gives 0.
    const int n = v.toVariant().toString().trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

const QString kCommunityTitle = QStringLiteral("Tovra 社区");

}  // namespace

std::chrono::milliseconds& AppState::notifyPollInterval() {
    // Returned by reference so the interval can be changed from outside. A new value takes effect
    // when _armNotifyTimer next runs, not on a timer already ticking.
    static std::chrono::milliseconds interval{60000};
    return interval;
}

void AppState::_startNotifyPolling() {
    if (m_notifyTimer) m_notifyTimer->stop();
    _syncPushBinding();
    _refreshUnread();
    // The previous session's baseline is dropped before seeding, so a new sign-in does not compare
    // posts with a time left by another user. The seed is not awaited, and a poll that comes
    // before it finishes seeds as well.
    m_postsSeeded = false;
    m_lastPostTs.reset();
    _seedCommunityPosts();
    _armNotifyTimer();
}

void AppState::_armNotifyTimer() {
    // Created and connected once, then reused. Connecting on each call would make every tick poll
    // several times.
    if (!m_notifyTimer) {
        m_notifyTimer = new QTimer(this);
        connect(m_notifyTimer, &QTimer::timeout, this, [this] {
            // The timer keeps running in the background, but its ticks make no requests there.
            if (!m_foreground) return;
            _refreshUnread();
            _refreshCommunityPosts();
        });
    }
    m_notifyTimer->stop();
    m_notifyTimer->setInterval(notifyPollInterval());
    m_notifyTimer->start();
}

void AppState::_stopNotifyPolling() {
    if (m_notifyTimer) m_notifyTimer->stop();
}

void AppState::_refreshOnForeground() {
    _refreshUnread();
    _refreshCommunityPosts();
    // Restarts the full interval after the immediate refresh, so a tick that was nearly due does
    // not repeat the same requests.
    _armNotifyTimer();
}

QCoro::Task<> AppState::_refreshUnread() {
    if (!m_user || !m_foreground) co_return;
    // A reply that lands after a sign-out (or a switch) belongs to nobody.
    const int epoch = m_authEpoch;
    QJsonObject reply;
    try {
        reply = co_await Api::notifications();
    } catch (...) {
        co_return;
    }
    if (epoch != m_authEpoch || !m_user) co_return;
    const int count = decimalCount(reply.value(QStringLiteral("unread")));
    if (count == m_unread) co_return;
    // A negative m_unread means there is no earlier count to compare with. Going from -1 to 5
    // updates the count silently, 2 to 5 may alert, and 5 to 3 only updates.
    const bool rising = m_unread >= 0 && m_unread < count;
    m_unread = count;
    notify();
    if (!rising || !m_notificationsEnabled) co_return;

    // Takes the first unread entry in the reply's order. If none is marked unread, the alert falls
    // back to the community title and the bare count.
    std::optional<InboxItem> first;
    for (const QJsonValue& v : reply.value(QStringLiteral("notifications")).toArray()) {
        if (!v.isObject()) continue;
        InboxItem item = InboxItem::fromJson(v.toObject());
        if (item.unread) {
            first = std::move(item);
            break;
        }
    }
    const QString title = first ? _inboxTitle(*first) : kCommunityTitle;
    const QString body = first ? _inboxBody(*first, count) : QStringLiteral("你有 %1 条新消息").arg(count);
    try {
        co_await Notifications::show(title, body);
    } catch (...) {
    }
}

QString AppState::_inboxTitle(const InboxItem& item) {
    if (item.type == QLatin1String("reply")) return item.nick + QStringLiteral(" 回复了你");
    if (item.type == QLatin1String("comment")) return item.nick + QStringLiteral(" 评论了你的动态");
    if (item.type == QLatin1String("like")) return item.nick + QStringLiteral(" 赞了你的动态");
    return kCommunityTitle;
}

QString AppState::_inboxBody(const InboxItem& item, int count) {
    const QString text = foldAndCut(item.text, 80);
    const QString postText = foldAndCut(item.postText, 60);
    // A like has no text of its own to show, so it uses the post's. Other types prefer their own
    // text, then the post's, then the count.
    if (item.type == QLatin1String("like"))
        return postText.isEmpty() ? QStringLiteral("送了你一个赞") : QStringLiteral("动态：") + postText;
    if (!text.isEmpty()) return text;
    if (postText.isEmpty()) return QStringLiteral("你有 %1 条新消息").arg(count);
    return QStringLiteral("动态：") + postText;
}

// The post list, or nothing when signed out, when the fetch failed or when
// the sign-in changed while it ran.
QCoro::Task<std::optional<QList<Post>>> AppState::_postsOfThisSession() {
    if (!m_user) co_return std::nullopt;
    const int epoch = m_authEpoch;
    QList<Post> posts;
    try {
        posts = co_await Api::posts();
    } catch (...) {
        co_return std::nullopt;
    }
    if (epoch != m_authEpoch || !m_user) co_return std::nullopt;
    co_return posts;
}

QCoro::Task<> AppState::_seedCommunityPosts() {
    const std::optional<QList<Post>> fetched = co_await _postsOfThisSession();
    if (!fetched) co_return;
    const QList<Post>& posts = *fetched;
    // An empty list gives a baseline of 0, so a later post with a positive time counts as new.
    qint64 newest = 0;
    for (const Post& p : posts) newest = std::max(newest, p.ts);
    m_lastPostTs = newest;
    // Set only after a successful fetch. A failed seed leaves it false, and the next poll seeds
    // again instead of announcing.
    m_postsSeeded = true;
}

QCoro::Task<> AppState::_refreshCommunityPosts() {
    if (!m_foreground) co_return;
    if (!m_postsSeeded) {
        // The first poll only records the newest time, so old posts are never announced.
        co_await _seedCommunityPosts();
        co_return;
    }
    const std::optional<QList<Post>> fetched = co_await _postsOfThisSession();
    if (!fetched || fetched->isEmpty()) co_return;
    const QList<Post>& posts = *fetched;
    const qint64 last = m_lastPostTs.value_or(0);
    qint64 newest = last;
    // Points into the fetched list, which stays alive in this coroutine until the alert has been
    // built.
    const Post* freshest = nullptr;
    for (const Post& p : posts) {
        newest = std::max(newest, p.ts);
        // The user's own posts move the baseline but are never announced. With a baseline of 100
        // and posts at 105 (own), 103 and 99, newest becomes 105 and the post at 103 is announced.
        if (p.mine || p.ts <= last) continue;
        if (!freshest || p.ts > freshest->ts) freshest = &p;
    }
    // Stored before the alert is shown, so a failed alert is not repeated on the next poll.
    // Because newest starts from last, the baseline never moves back when posts disappear.
    m_lastPostTs = newest;
    if (!freshest) co_return;
    // Raised even with notifications turned off, so anything watching the tick still learns of new
    // posts.
    communityPostsTick.setValue(communityPostsTick.value() + 1);
    if (!m_notificationsEnabled) co_return;

    const QString text = freshest->text.simplified();
    QString body;
    if (text.isEmpty()) {
        const QString substitute = !freshest->imgs.isEmpty()                     ? QStringLiteral("发布了新图片")
                                   : (freshest->voice && !freshest->voice->isEmpty()) ? QStringLiteral("发布了语音动态")
                                                                                    : QStringLiteral("发布了新动态");
        body = freshest->nick + QLatin1Char(' ') + substitute;
    } else {
        body = freshest->nick + QStringLiteral("：") + foldAndCut(text, 72);
    }
    try {
        co_await Notifications::show(kCommunityTitle, body);
    } catch (...) {
    }
}

void AppState::_resetPollingForTests() {
    _stopNotifyPolling();
    m_lastPostTs.reset();
    m_postsSeeded = false;
    // The interval is a shared static that outlives any one app state, so a test's shorter value
    // would otherwise carry over.
    notifyPollInterval() = std::chrono::milliseconds(60000);
}
