#pragma once
// The Community tab: the sign-in gate, or the cover card (avatar, counts,
// inbox with its unread badge, search toggle), the search box and the feed
// as post cards, one column on phones and a two-column masonry on wide
// layouts. Cards are built only as they come near the screen, so a long
// feed opens at once. The refresh button, F5 (or Ctrl+R) and a pull past the
// top (drag or wheel) reload; the feed also loads again when its tab comes
// back after a while or the app's poll saw new posts. Up and Down move
// between the cards.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

#include "community/community_feed.h"
#include "community/community_rules.h"

class CommunityAvatar;
class CommunityPostCard;
class QScrollArea;
class TovraGlassIconButton;
class TovraLayoutScope;
class TovraPillAction;
class TovraPullRefresh;
class TovraTextField;
class TovraTextView;

// The scrolling content: header items stacked, then the tiles.
class CommunityFeedBody : public QWidget {
    Q_OBJECT
public:
    explicit CommunityFeedBody(QWidget* parent = nullptr);
    void setHeader(QList<QWidget*> items);
    void setFooter(QWidget* footer);
    // The posts to show; cards of posts that stay are kept.
    void setPosts(const QList<Post>& posts, std::function<CommunityPostCard*(const Post&)> make);
    void setGeometryRules(const CommunityLayout& layout, bool largeActions);
    // Builds the cards near [top, bottom] and lays everything out.
    void ensureBuilt(int top, int bottom);
    CommunityPostCard* card(const QString& id) const;
    QList<CommunityPostCard*> builtCards() const;
    int tileCount() const { return int(m_tiles.size()); }
    QRect tileRect(const QString& id) const;
    QSize sizeHint() const override { return QSize(width(), m_height); }

signals:
    void relaidOut();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct Tile {
        Post post;
        QWidget* widget = nullptr;
        CommunityPostCard* card = nullptr;
        int height = 0;
        int measuredAt = -1;
        QRect rect;
    };
    void relayout();
    int estimate(const Post& p, int width) const;
    QList<QWidget*> m_header;
    QWidget* m_footer = nullptr;
    QList<Tile> m_tiles;
    CommunityLayout m_layout;
    bool m_large = false;
    int m_height = 0;
    int m_buildTop = 0, m_buildBottom = 0;
    bool m_inLayout = false;
    std::function<CommunityPostCard*(const Post&)> m_make;
};

class CommunityPage : public QWidget {
    Q_OBJECT
public:
    explicit CommunityPage(std::unique_ptr<CommunityPollTimer> timer = nullptr, QWidget* parent = nullptr);
    ~CommunityPage() override;

    CommunityFeed* feed() const { return m_feed; }
    CommunityFeedBody* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scroll; }
    TovraPillAction* inboxButton() const { return m_inbox; }
    TovraGlassIconButton* searchToggle() const { return m_searchToggle; }
    TovraTextField* searchField() const { return m_search; }
    TovraGlassIconButton* composeButton() const { return m_compose; }
    TovraGlassIconButton* refreshButton() const { return m_refresh; }
    TovraPullRefresh* pullRefresh() const { return m_pull; }
    CommunityAvatar* coverAvatar() const { return m_coverAvatar; }
    QString coverCounts() const;
    bool searchOpen() const { return m_searchOpen; }
    // What shows under the cover: "gate", "skeleton", "empty" or "feed".
    QString state() const;

    // Loads the feed again (the refresh button, F5, a pull): nothing before
    // the first load has ended.
    void refresh();
    void toggleSearch();
    QCoro::Task<> openInbox();
    QCoro::Task<> openUserPosts(std::optional<QString> nick, bool mine, std::optional<QString> avatar);
    QCoro::Task<> compose();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void sync();
    void relayout();
    void placeCompose();
    void refreshTimes();
    CommunityPostCard* makeCard(const Post& post);
    double layoutWidth() const;
    CommunityFeed* m_feed;
    QScrollArea* m_scroll;
    CommunityFeedBody* m_body;
    QWidget* m_title = nullptr;
    QWidget* m_gate = nullptr;
    QWidget* m_cover = nullptr;
    CommunityAvatar* m_coverAvatar = nullptr;
    TovraTextView* m_coverName = nullptr;
    TovraTextView* m_coverCounts = nullptr;
    TovraPillAction* m_inbox = nullptr;
    TovraGlassIconButton* m_searchToggle = nullptr;
    QWidget* m_searchBox = nullptr;
    TovraTextField* m_search = nullptr;
    QWidget* m_skeleton = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_footer = nullptr;
    TovraGlassIconButton* m_compose = nullptr;
    TovraGlassIconButton* m_refresh = nullptr;
    TovraPullRefresh* m_pull = nullptr;
    QPointer<TovraLayoutScope> m_scope;
    bool m_searchOpen = false;
    QSet<QString> m_revealed;
    QString m_state;
};
