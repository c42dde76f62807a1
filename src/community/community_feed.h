#pragma once
// The community's headless state. CommunityPosts is a list of posts with the
// actions on it (like, comment, delete), shared by the feed and the
// user-posts sheet; CommunityFeed adds loading, the inbox with its unread
// count and the 60 s inbox poll. Replies are matched to their request by a
// sequence number, posts are found again by id after every wait, and a
// controller that is gone when a reply lands changes nothing.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "services/models.h"

class QTimer;

// The inbox poll's timer, behind a seam so tests step it.
class CommunityPollTimer {
public:
    virtual ~CommunityPollTimer() = default;
    // Periodic; starting a running timer starts it over.
    virtual void start(std::chrono::milliseconds period, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

class QtCommunityPollTimer : public CommunityPollTimer {
public:
    ~QtCommunityPollTimer() override;
    void start(std::chrono::milliseconds period, std::function<void()> tick) override;
    void stop() override;
    bool active() const override;

private:
    QTimer* m_timer = nullptr;
};

// Ticks only when a test advances it.
class SteppedCommunityPollTimer : public CommunityPollTimer {
public:
    void start(std::chrono::milliseconds period, std::function<void()> tick) override;
    void stop() override { m_active = false; }
    bool active() const override { return m_active; }
    void advance(std::chrono::milliseconds by);

private:
    bool m_active = false;
    std::chrono::milliseconds m_period{0}, m_elapsed{0};
    std::function<void()> m_tick;
};

// What a comment carries.
struct CommunityCommentDraft {
    QString text;
    std::optional<QString> replyId;
    std::optional<QString> image;  // one picture as a data URL
    std::optional<QString> voice;  // a clip as a data URL
    int voiceDur = 0;
};

class CommunityPosts : public QObject {
    Q_OBJECT
public:
    // signInFirst: the feed's rule, a like or comment while signed out asks
    // for a sign-in (signInNeeded) instead of a request.
    explicit CommunityPosts(bool signInFirst, QObject* parent = nullptr);

    const QList<Post>& posts() const { return m_posts; }
    void setPosts(QList<Post> posts);
    void insertFront(const Post& post);
    std::optional<Post> find(const QString& id) const;

    // Optimistic: the heart flips at once and the server's answer settles
    // it; a failure puts the earlier value back.
    QCoro::Task<> like(QString postId);
    // True when the back end stored the comment and the post shows it.
    QCoro::Task<bool> sendComment(QString postId, CommunityCommentDraft draft);
    // After the caller's confirmation.
    QCoro::Task<> deleteComment(QString postId, QString commentId);
    QCoro::Task<> deletePost(QString postId);

signals:
    void postsChanged();
    // A failure's text for a toast.
    void message(const QString& text);
    void signInNeeded();
    // The back end took a change (the user-posts sheet reloads the feed after).
    void changedOnServer();

private:
    int indexOf(const QString& id) const;
    void replaceAt(int i, const Post& p);
    bool m_signInFirst;
    QList<Post> m_posts;
};

class CommunityFeed : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollPeriod{60000};
    // A feed at least this old loads again when its tab is shown again.
    static constexpr std::chrono::milliseconds kStaleAfter{60000};

    explicit CommunityFeed(std::unique_ptr<CommunityPollTimer> timer = nullptr, QObject* parent = nullptr);
    ~CommunityFeed() override;

    CommunityPosts* list() const { return m_list; }
    const QList<Post>& posts() const { return m_list->posts(); }
    const QList<InboxItem>& inbox() const { return m_inbox; }
    int unread() const { return m_unread; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    // The skeleton shows only before the first load has ended.
    bool firstLoad() const { return m_loading && !m_loaded; }
    bool active() const { return m_active; }
    bool polling() const;
    CommunityPollTimer* pollTimer() const { return m_timer.get(); }

    // The search text as typed; the visible feed follows it and the blocked set.
    void setQuery(const QString& q);
    QString query() const { return m_query; }
    QList<Post> visiblePosts() const;

    // The page's tab shown, and the app in front.
    void setTabShown(bool on);
    void setResumed(bool on);

    // A refresh of the feed alone (the tab shown again, new posts reported
    // by the app's poll) leaves the inbox to its own poll.
    QCoro::Task<> reload(bool withInbox = true);
    // What a successful load does with its posts: shows them, loads the
    // inbox, (re)starts the poll and asks for the first pictures.
    void applyLoaded(QList<Post> posts, bool withInbox = true);
    QCoro::Task<> loadInbox();
    // Before the inbox sheet opens: loads an empty inbox, marks everything
    // read; gives the items the sheet lists (blocked nicknames left out).
    QCoro::Task<QList<InboxItem>> openInbox();
    // The first picture of each of the first four posts of a loaded feed.
    static QStringList warmUrls(const QList<Post>& posts);

signals:
    void changed();
    void message(const QString& text);
    // A fresh feed: its first pictures may be warmed.
    void feedLoaded(const QStringList& warmUrls);
    // A load began or ended (the refresh control's spinner follows it).
    void loadingChanged(bool loading);
    // Each tick of the poll: relative times on screen move on.
    void ticked();

private:
    void onApp();
    void onNewPosts();
    void syncActive();
    void startPoll();
    void setLoading(bool on);
    CommunityPosts* m_list;
    std::unique_ptr<CommunityPollTimer> m_timer;
    QList<InboxItem> m_inbox;
    int m_unread = 0;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_active = true;
    bool m_tabShown = true;
    bool m_resumed = true;
    QString m_query;
    std::optional<QString> m_lastName;
    int m_reloadSeq = 0;
    int m_inboxSeq = 0;
    // When the feed on screen was loaded, and whether the app's poll has
    // seen newer posts since.
    std::optional<qint64> m_loadedAtMs;
    bool m_behind = false;
    // The app state's unread count as last seen here, and whether it gave
    // a count the held inbox was not loaded with.
    int m_appUnread = 0;
    bool m_inboxBehind = false;
};
