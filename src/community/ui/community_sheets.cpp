/*
 * Builds the community's two bottom sheets, the inbox list and one person's posts, along with the
 * pieces they share: the transparent scroll area, the header with its close button, and the block,
 * report and image flows. The show functions work out a height from the caller's window, create
 * the sheet inside the route's builder and wait on it. In the posts sheet, a card's action runs
 * through the hooks from communityCardHooks into a CommunityPosts list, and that list's
 * postsChanged signal leads back to rebuild(), which matches the cards to the posts again. The
 * hooks hold the list weakly and name the post by id, so an action that ends late finds either a
 * live list or nothing.
 */
#include "community/ui/community_sheets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "community/community_feed.h"
#include "community/community_rules.h"
#include "community/ui/community_avatar.h"
#include "community/ui/community_dialogs.h"
#include "community/ui/community_hooks.h"
#include "account/ui/login_page.h"
#include "services/api.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/image_viewer.h"
#include "widgets/modal.h"
#include "widgets/pill_action.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"

namespace {

// These are bare path fragments, not whole SVG documents; each goes through strokeSvg() before it
// reaches an icon or button.
const QString kSheetsCross = QStringLiteral("<path d=\"M6 6l12 12M18 6L6 18\"/>");
const QString kSheetsBell = QStringLiteral("<path d=\"M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 20a2 2 0 0 0 4 0\"/>");
const QString kSheetsHeart = QStringLiteral("<path d=\"M12 20s-7-4.4-7-10a4 4 0 0 1 7-2.6A4 4 0 0 1 19 10c0 5.6-7 10-7 10z\"/>");
const QString kSheetsReply = QStringLiteral("<path d=\"M4 9h11a5 5 0 0 1 0 10h-3M4 9l4-4M4 9l4 4\"/>");
const QString kSheetsBubble = QStringLiteral("<path d=\"M4 5h16v11H9l-5 4z\"/>");
const QString kSheetsBubbleHeart =
    QStringLiteral("<path d=\"M4 5h16v11H9l-5 4z\"/><path d=\"M12 13.5s-3-1.8-3-4a1.6 1.6 0 0 1 3-.8 1.6 1.6 0 0 1 3 .8c0 2.2-3 4-3 4z\"/>");

// One inbox row: the icon, who did what, the text, the post's excerpt and the time.
class InboxRow : public QWidget {
public:
    // The unread flag is copied here and not changed afterwards, so a row keeps its tint and icon
    // colour for as long as it exists.
    explicit InboxRow(const InboxItem& item) : m_unread(item.unread) {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(10, 10, 10, 10);
        h->setSpacing(12);
        // Any type other than "like" or "reply" gets the bubble, the same fallback as in
        // actionText(), so an unfamiliar type still shows as a comment in both icon and wording.
        const QString icon = item.type == QLatin1String("like") ? kSheetsHeart
                             : item.type == QLatin1String("reply") ? kSheetsReply : kSheetsBubble;
        const TovraColors c = TovraContext::c(this);
        m_icon = new AppIcon(strokeSvg(icon), 20);
        h->addWidget(m_icon, 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        col->setSpacing(4);
        auto* who = new QHBoxLayout;
        who->setSpacing(0);
        auto* nick = new TovraTextView(item.nick, [](const QWidget* w) { return TovraContext::body(w, {.size = 14, .weight = 700}); },
                                       {.maxLines = 1, .wrap = false});
        // Maximum keeps the nick from growing past its text, so the action text follows it
        // directly. That text has the stretch of 1 and takes the spare width, which pushes the
        // time to the right edge.
        nick->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        who->addWidget(nick);
        who->addWidget(new TovraTextView(CommunityInboxSheet::actionText(item.type),
                                         [](const QWidget* w) { return TovraContext::body(w, {.size = 14}); },
                                         {.maxLines = 1, .wrap = false}),
                       1);
        auto* when = new TovraTextView(timeAgo(item.ts), [](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::body(c, {.color = c.inkSoft, .size = 12});
        }, {.alignment = Qt::AlignRight | Qt::AlignTop, .maxLines = 1, .wrap = false});
        when->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        who->addWidget(when);
        col->addLayout(who);
        // An item without its own text, or without a post excerpt below, gets no view for it, so
        // no blank line or empty pair of brackets appears.
        if (!item.text.isEmpty())
            col->addWidget(new TovraTextView(item.text, [](const QWidget* w) {
                const TovraColors c = TovraContext::c(w);
                return TovraContext::body(c, {.color = c.ink2, .height = 1.45, .size = 13.5});
            }, {.maxLines = 2}));
        if (!item.postText.isEmpty())
            col->addWidget(new TovraTextView(QStringLiteral("「") + item.postText + QStringLiteral("」"), [](const QWidget* w) {
                const TovraColors c = TovraContext::c(w);
                return TovraContext::body(c, {.color = c.inkSoft, .size = 12.5});
            }, {.maxLines = 1, .wrap = false}));
        h->addLayout(col, 1);
        // Must come after m_icon is created, because restyle() uses it.
        restyle(c);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Read rows paint nothing and let the sheet's background show through.
        if (!m_unread) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(TovraContext::c(this).accent, 24));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    bool event(QEvent* e) override {
        // The text views are given functions that look their style up, but the icon is given a
        // fixed colour, so it has to be set again when the skin changes.
        if (TovraContext::isSkinChange(e)) restyle(TovraContext::c(this));
        return QWidget::event(e);
    }

private:
    void restyle(const TovraColors& c) { m_icon->setColor(m_unread ? c.accentInk : c.inkSoft); }
    bool m_unread;
    AppIcon* m_icon;
};

}  // namespace

// Returns the scroll area without a parent; the caller's layout adopts it. The scroll area in turn
// owns the content.
QScrollArea* communitySheetScroll(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized with the viewport, so its text wraps to the sheet's width. This
    // matters because the horizontal bar is off and wider content could not be reached by one.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The child selectors reach the scroll area, its viewport and the content widget, but not the
    // widgets inside the content, which keep their own backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    TovraScrollBehavior::apply(scroll);
    scroll->setWidget(content);
    return scroll;
}

// The host is the widget whose route gets closed, and it is also the context of the connection, so
// the click handler goes away with it. An empty mayClose closes at once; otherwise the route stays
// open whenever it returns false.
QWidget* communitySheetHeader(QWidget* host, QList<QWidget*> lead, std::function<bool()> mayClose) {
    auto* header = new QWidget;
    auto* h = new QHBoxLayout(header);
    // Room right and below for the close button's shadow.
    h->setContentsMargins(0, 2, 6, 10);
    h->setSpacing(12);
    // Only the last lead widget stretches. With an avatar and titles, the avatar keeps its size
    // and the titles fill the space up to the close button.
    for (QWidget* w : lead) h->addWidget(w, w == lead.last() ? 1 : 0);
    auto* close = new TovraGlassIconButton(strokeSvg(kSheetsCross), QStringLiteral("关闭"), 40);
    close->setObjectName(QStringLiteral("sheet-close"));
    QObject::connect(close, &Pressable::activated, host, [host, mayClose] {
        if (!mayClose || mayClose()) tovraCloseRoute(host);
    });
    h->addWidget(close);
    return header;
}

// The widget must not be null. A widget without a parent is its own window, so its height says
// nothing about the screen and 800 is used instead; the same holds when the window itself is
// passed.
int communityScreenHeight(const QWidget* w) {
    const QWidget* win = w->window();
    return win && win != w ? win->height() : 800;
}

// ---------------------------------------------------------------- inbox

QString CommunityInboxSheet::actionText(const QString& type) {
    // The leading space separates the action from the nick, since the row that holds both has a
    // spacing of 0.
    if (type == QLatin1String("like")) return QStringLiteral(" 赞了你的动态");
    if (type == QLatin1String("reply")) return QStringLiteral(" 回复了你的评论");
    return QStringLiteral(" 评论了你的动态");
}

CommunityInboxSheet::CommunityInboxSheet(QList<InboxItem> items, QWidget* parent) : QWidget(parent), m_items(std::move(items)) {
    setObjectName(QStringLiteral("community-inbox"));
    auto* col = new QVBoxLayout;
    col->setContentsMargins(20, 0, 20, 16);
    col->setSpacing(0);
    col->addWidget(new TovraSheetHandle);
    col->addWidget(communitySheetHeader(this, {new TovraTextView(QStringLiteral("收件箱"), [](const QWidget* w) {
        return TovraContext::heading(w, {.size = 20});
    }, {.maxLines = 1})}));
    // The stretches on both sides centre the empty state in the sheet's remaining height.
    if (m_items.isEmpty()) {
        col->addStretch(1);
        col->addWidget(new TovraEmptyState({.icon = strokeSvg(kSheetsBell),
                                            .title = QStringLiteral("暂无消息"),
                                            .hint = QStringLiteral("别人评论或回复你时会在这里提醒"),
                                            .compact = true}));
        col->addStretch(1);
    } else {
        auto* rows = new QWidget;
        auto* rl = new QVBoxLayout(rows);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(0);
        for (int i = 0; i < m_items.size(); ++i) {
            // Dividers go only between rows: three items give two dividers, with none above the
            // first or below the last.
            if (i > 0) rl->addWidget(new TovraDivider(nullptr, std::nullopt, 4));
            auto* row = new InboxRow(m_items[i]);
            row->setObjectName(QStringLiteral("inbox-") + m_items[i].id);
            rl->addWidget(row);
        }
        // The content is stretched to the viewport's height, so without this a short inbox would
        // spread its rows apart instead of keeping them at the top.
        rl->addStretch(1);
        col->addWidget(communitySheetScroll(rows), 1);
    }
    setLayout(col);
}

// Uses the same 0.64 share as showCommunityInbox(); change both together. With the 800 fallback
// this gives 512.
int CommunityInboxSheet::heightForWidth(int) const { return int(0.64 * communityScreenHeight(this)); }

// ---------------------------------------------------------------- user posts

CommunityUserPostsSheet::CommunityUserPostsSheet(CommunityUserPostsArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_list(new CommunityPosts(false, this)) {
    setObjectName(QStringLiteral("community-user-posts"));
    // The posts are put in before the signals are connected, so nothing emitted here can reach
    // rebuild() while m_count and m_rows are still unset.
    m_list->setPosts(m_args.posts);
    connect(m_list, &CommunityPosts::changedOnServer, this, [this] { if (m_args.onChanged) m_args.onChanged(); });
    connect(m_list, &CommunityPosts::message, this, [this](const QString& t) { AppToast::show(this, t); });
    connect(m_list, &CommunityPosts::postsChanged, this, [this] { rebuild(); });
    auto* col = new QVBoxLayout;
    col->setContentsMargins(20, 0, 20, 0);
    col->setSpacing(0);
    col->addWidget(new TovraSheetHandle);
    auto* avatar = new CommunityAvatar(46, Api::imageUrl(m_args.avatar), CommunityAvatar::letterOf(m_args.name));
    auto* titles = new QWidget;
    auto* tl = new QVBoxLayout(titles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(new TovraTextView(title(), [](const QWidget* w) { return TovraContext::heading(w, {.size = 18}); },
                                    {.maxLines = 1, .wrap = false}));
    // Starts blank; rebuild() writes the text, so this view has to exist before the first call.
    m_count = new TovraTextView(QString(), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.inkSoft, .size = 12.5});
    }, {.maxLines = 1, .wrap = false});
    tl->addWidget(m_count);
    col->addWidget(communitySheetHeader(this, {avatar, titles}));
    col->addWidget(new TovraDivider(nullptr, std::nullopt));
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 12, 0, 16);
    m_rows->setSpacing(12);
    col->addWidget(communitySheetScroll(rows), 1);
    setLayout(col);
    // The rows depend on the block list in AppState as well as on m_list, hence this second
    // trigger for rebuild().
    AppScope::watch(this, [this] { rebuild(); });
    rebuild();
}

QString CommunityUserPostsSheet::title() const {
    return m_args.mine ? QStringLiteral("我的发布") : m_args.name + QStringLiteral(" 的发布");
}

QString CommunityUserPostsSheet::countLine() const { return m_count->text(); }

// Finds the cards through the rows widget rather than the layout, so it still works while
// rebuild() has the layout emptied. The order is that of the child list, which can differ from the
// order on screen once cards have been reused.
QList<CommunityPostCard*> CommunityUserPostsSheet::cards() const {
    return m_rows->parentWidget()->findChildren<CommunityPostCard*>();
}

// Runs on each change of the list or the app state. It filters the posts, rewrites the count line,
// empties the layout and fills it again in the new order, reusing cards by post id.
void CommunityUserPostsSheet::rebuild() {
    const AppState& app = AppState::instance();
    QList<Post> shown;
    for (const Post& p : m_list->posts())
        if (!app.isBlocked(p.nick)) shown.append(p);
    // Likes are summed over the shown posts only, so blocked authors count in neither number. Two
    // shown posts with 3 and 4 likes read as 2 posts and 7 likes.
    int likes = 0;
    for (const Post& p : shown) likes += p.likes;
    m_count->setText(QStringLiteral("%1 条动态 · %2 获赞").arg(shown.size()).arg(likes));

    // Cards that stay keep their composer; others come and go.
    QHash<QString, CommunityPostCard*> old;
    for (CommunityPostCard* c : cards()) old.insert(c->post().id, c);
    // Deleting a layout item leaves its widget alive. The cards therefore stay as children of the
    // rows widget, ready for reuse, while the empty state and the closing note are deleted and
    // made anew. Stretches have no widget, hence the null check.
    while (QLayoutItem* it = m_rows->takeAt(0)) {
        if (it->widget() && !qobject_cast<CommunityPostCard*>(it->widget())) it->widget()->deleteLater();
        delete it;
    }
    if (shown.isEmpty()) {
        for (CommunityPostCard* c : old) c->deleteLater();
        m_rows->addStretch(1);
        m_rows->addWidget(new TovraEmptyState({.icon = strokeSvg(kSheetsBubbleHeart),
                                               .title = m_args.mine ? QStringLiteral("你还没有发布过动态")
                                                                    : QStringLiteral("TA 还没有发布过动态"),
                                               .compact = true}));
        m_rows->addStretch(1);
        return;
    }
    for (const Post& p : shown) {
        // take() removes the card from the map as it is reused, so what is left after the loop
        // belongs to posts that are no longer shown. Hooks are made only for new cards; a kept
        // card just receives the new post data.
        CommunityPostCard* card = old.take(p.id);
        if (card) card->setPost(p);
        else card = new CommunityPostCard(p, communityCardHooks(this, m_list, p, {}, true));
        m_rows->addWidget(card);
    }
    for (CommunityPostCard* c : old) c->deleteLater();
    m_rows->addWidget(new TovraTextView(QStringLiteral("文明发言，友善互动 · 可举报或拉黑 · 发布者可删除自己的内容"),
                                        [](const QWidget* w) {
                                            const TovraColors c = TovraContext::c(w);
                                            return TovraContext::body(c, {.color = c.inkSoft, .size = 12});
                                        },
                                        {.alignment = Qt::AlignHCenter | Qt::AlignTop}));
    m_rows->addStretch(1);
}

// The floor of 320 matters in low windows: a height of 300 would give 276 and is raised to 320.
// showCommunityUserPosts() repeats the formula, so keep the two in step.
int CommunityUserPostsSheet::heightForWidth(int) const { return std::max(320, int(0.92 * communityScreenHeight(this))); }

// ---------------------------------------------------------------- shared flows

QCoro::Task<> communityBlockNick(QWidget* context, QString nick) {
    QPointer<QWidget> ctx(context);
    if (!AppState::instance().signedIn()) {
        std::function<void()> noFollowUp;
        co_await showAuthModal(context, std::move(noFollowUp));
        co_return;
    }
    // A nick that may not be blocked ends the flow silently, before the question is asked.
    if (!AppState::instance().canBlock(nick)) co_return;
    CommunityConfirmArgs ask{
        .title = QStringLiteral("拉黑 ") + nick + QStringLiteral("？"),
        .text = QStringLiteral("拉黑后，这个昵称的动态、评论与消息会从当前设备隐藏。匿名昵称每次随机，匿名内容建议直接举报。"),
        .confirm = QStringLiteral("拉黑"),
        .danger = true};
    const bool yes = co_await communityConfirm(context, std::move(ask));
    if (!yes) co_return;
    co_await AppState::instance().blockUser(nick);
    // The context may have been destroyed during the waits. The block is already done by then, and
    // only the toast is dropped.
    if (ctx) AppToast::show(ctx, QStringLiteral("已拉黑 ") + nick);
}

void communityViewImages(const QWidget* context, const QStringList& paths, int index, std::function<QString(int)> tagOf,
                         int decodeWidth) {
    // Besides having nothing to show, an empty list would give the clamp below an upper bound of
    // -1 under its lower bound of 0, which std::clamp does not allow.
    if (paths.isEmpty()) return;
    QStringList urls;
    for (const QString& p : paths) urls.append(Api::imageUrl(p));
    // An index out of range is pulled to the nearest image: with three paths, 5 becomes 2 and -1
    // becomes 0.
    TovraImageViewer::push(context, urls, std::clamp(index, 0, int(urls.size()) - 1), std::move(tagOf), decodeWidth);
}

namespace {

// As with blocking, a signed-out user only gets the sign-in dialog, and the report is not resumed
// afterwards. The reporter is looked up again here, and without one nothing happens.
QCoro::Task<> communityReport(QWidget* context, CommunityReportArgs args) {
    if (!AppState::instance().signedIn()) {
        std::function<void()> noFollowUp;
        co_await showAuthModal(context, std::move(noFollowUp));
        co_return;
    }
    if (CommunityHooks::reporter()) co_await CommunityHooks::reporter()(context, std::move(args));
}

}  // namespace

// Ties one card to its list. The host serves as the context for dialogs, the image viewer and
// toasts, while the list is held by a QPointer, so like, delete and comment do nothing once it is
// gone. An empty openUser is passed on as it is; the posts sheet does this for its own cards.
CommunityCardHooks communityCardHooks(QWidget* host, CommunityPosts* list, const Post& post, std::function<void()> openUser,
                                      bool dangerDelete) {
    const QString id = post.id;
    QPointer<CommunityPosts> l(list);
    CommunityCardHooks h;
    h.openUser = std::move(openUser);
    h.like = [l, id] { if (l) l->like(id); };
    h.deletePost = [host, l, id, dangerDelete] {
        // The coroutine lambda captures nothing and gets its values as parameters. Parameters are
        // copied into the coroutine frame, whereas captures live in the temporary lambda object,
        // which is gone by the time the dialog answers.
        [](QWidget* host, QPointer<CommunityPosts> l, QString id, bool danger) -> QCoro::Task<> {
            CommunityConfirmArgs ask{.title = QStringLiteral("删除这条动态？"), .text = QStringLiteral("删除后无法恢复"),
                                     .confirm = QStringLiteral("删除"), .danger = danger};
            const bool yes = co_await communityConfirm(host, std::move(ask));
            // The list is checked after the wait, since it can be destroyed while the question is
            // open.
            if (yes && l) co_await l->deletePost(id);
        }(host, l, id, dangerDelete);
    };
    // Gives the caller the result of sendComment(), or false without sending when the list no
    // longer exists.
    h.comment = [l, id](CommunityCommentDraft d) -> QCoro::Task<bool> {
        if (!l) co_return false;
        co_return co_await l->sendComment(id, std::move(d));
    };
    h.deleteComment = [l, id](PostComment c) { if (l) l->deleteComment(id, c.id); };
    h.viewImages = [host](QStringList paths, int index, CommunityCardHooks::TagOf tagOf, int width) {
        communityViewImages(host, paths, index, std::move(tagOf), width);
    };
    // Both report hooks stay empty when no reporter is set at this moment. Setting one later does
    // not reach hooks that were already made.
    if (CommunityHooks::reporter()) {
        h.report = [host, post] {
            communityReport(host, {.postId = post.id, .preview = communityReportPreview(post), .targetNick = post.nick,
                                   .type = QStringLiteral("post")});
        };
        // A comment report carries the post's id as well as the comment's own, and its preview and
        // target nick come from the comment, not from the post.
        h.reportComment = [host, id](PostComment c) {
            communityReport(host, {.postId = id, .preview = c.text, .targetNick = c.nick, .type = QStringLiteral("comment"),
                                   .commentId = c.id});
        };
    }
    h.block = [host](QString nick) { communityBlockNick(host, nick); };
    return h;
}

QCoro::Task<> showCommunityInbox(const QWidget* context, QList<InboxItem> items) {
    // The sheet takes its share of the window, not just what its rows need.
    const int height = int(0.64 * communityScreenHeight(context));
    // The height is worked out above from the caller because the new sheet has no parent yet:
    // asking it would give the 800 fallback. In a window 1000 high the sheet gets at least 640.
    // The items are captured by copy, so the builder does not rely on the caller's list.
    auto build = [items, height](Route&) -> QWidget* {
        auto* sheet = new CommunityInboxSheet(items);
        sheet->setMinimumHeight(height);
        return sheet;
    };
    // The theme's opaque sheet: the feed must not show through the list.
    TovraSheetArgs args;
    args.isScrollControlled = true;
    args.maxWidth = 640;
    co_await showTovraSheet(context, args, build);
}

QCoro::Task<> showCommunityUserPosts(const QWidget* context, CommunityUserPostsArgs args) {
    // Measured from the caller's window for the same reason as in the inbox: 1000 gives 920, and
    // low windows get the floor of 320.
    const int height = std::max(320, int(0.92 * communityScreenHeight(context)));
    auto build = [args, height](Route&) -> QWidget* {
        auto* sheet = new CommunityUserPostsSheet(args);
        sheet->setMinimumHeight(height);
        return sheet;
    };
    TovraSheetArgs sheet;
    sheet.isScrollControlled = true;
    sheet.maxWidth = 720;
    co_await showTovraSheet(context, sheet, build);
}
