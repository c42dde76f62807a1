#pragma once
// The inbox sheet (the community notifications, shown as handed in) and the
// user-posts sheet (one nickname's posts from the loaded feed, or one's own,
// with the feed's actions on the sheet's own copy).

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "community/ui/post_card.h"
#include "services/models.h"

class CommunityPosts;
class QScrollArea;
class QVBoxLayout;

class CommunityInboxSheet : public QWidget {
    Q_OBJECT
public:
    explicit CommunityInboxSheet(QList<InboxItem> items, QWidget* parent = nullptr);
    const QList<InboxItem>& items() const { return m_items; }
    // " 赞了你的动态", " 回复了你的评论" or " 评论了你的动态".
    static QString actionText(const QString& type);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override { return QSize(480, heightForWidth(480)); }

private:
    QList<InboxItem> m_items;
};

struct CommunityUserPostsArgs {
    QList<Post> posts;
    bool mine = false;
    QString name;
    std::optional<QString> avatar;
    std::function<void()> onChanged;
};

class CommunityUserPostsSheet : public QWidget {
    Q_OBJECT
public:
    explicit CommunityUserPostsSheet(CommunityUserPostsArgs args, QWidget* parent = nullptr);
    CommunityPosts* list() const { return m_list; }
    QList<CommunityPostCard*> cards() const;
    QString title() const;
    QString countLine() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override { return QSize(560, heightForWidth(560)); }

private:
    void rebuild();
    CommunityUserPostsArgs m_args;
    CommunityPosts* m_list;
    class TovraTextView* m_count = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

// The hooks of a card for a post of a list: the list's actions, the shared
// block and report flows, the image viewer.
// dangerDelete: the delete confirmation's button in the danger style.
CommunityCardHooks communityCardHooks(QWidget* host, CommunityPosts* list, const Post& post,
                                      std::function<void()> openUser, bool dangerDelete);
// Blocks a nickname after the confirmation (nothing for one that cannot be blocked).
QCoro::Task<> communityBlockNick(QWidget* context, QString nick);
void communityViewImages(const QWidget* context, const QStringList& paths, int index,
                         std::function<QString(int)> tagOf, int decodeWidth);
// Both close with the sheet; they ask nothing of the caller.
QCoro::Task<> showCommunityInbox(const QWidget* context, QList<InboxItem> items);
QCoro::Task<> showCommunityUserPosts(const QWidget* context, CommunityUserPostsArgs args);

// Parts every community sheet shares: a title row with the close button (which
// asks mayClose first, when given), a transparent scroll body and the window
// height that sheet heights are shares of.
QWidget* communitySheetHeader(QWidget* host, QList<QWidget*> lead, std::function<bool()> mayClose = {});
QScrollArea* communitySheetScroll(QWidget* content);
int communityScreenHeight(const QWidget* w);
