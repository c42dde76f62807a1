/*
 * Shows the community feed as a scrolling page with a sign-in gate, cover card, search box and
 * floating compose button. CommunityPage listens to its CommunityFeed, and sync() turns the feed
 * and the sign-in state into one of four page states, sets what is visible and hands the posts to
 * CommunityFeedBody. The body places them in columns and builds a card only when its tile comes
 * near the range given to ensureBuilt, which scrolling and relayout() keep current. Dialogs and
 * sheets run as coroutines that check the page still exists after each wait.
 */
#include "community/ui/community_page.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "account/ui/login_page.h"
#include "community/ui/community_avatar.h"
#include "community/ui/community_hooks.h"
#include "community/ui/community_sheets.h"
#include "community/ui/post_card.h"
#include "services/api.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/layout_scope.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/app_toast.h"
#include "widgets/brand_logo.h"
#include "widgets/feedback.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/motion_views.h"
#include "widgets/pill_action.h"
#include "widgets/pull_refresh.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/window_insets.h"

namespace {

const QString kFeedSearchIcon = QStringLiteral("<circle cx=\"11\" cy=\"11\" r=\"6.5\"/><path d=\"M16 16l4.5 4.5\"/>");
const QString kFeedInboxIcon =
    QStringLiteral("<path d=\"M4 13l2.5-7h11L20 13v6H4z\"/><path d=\"M4 13h5l1 2h4l1-2h5\"/>");
const QString kFeedPlusIcon = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>");
const QString kFeedRefreshIcon =
    QStringLiteral("<path d=\"M19.5 12a7.5 7.5 0 1 1-2.2-5.3\"/><path d=\"M19.5 4.5v4h-4\"/>");
const QString kFeedBubbleHeart =
    QStringLiteral("<path d=\"M4 5h16v11H9l-5 4z\"/><path d=\"M12 13.5s-3-1.8-3-4a1.6 1.6 0 0 1 3-.8 1.6 1.6 0 0 1 3 .8c0 2.2-3 4-3 4z\"/>");
const QString kFeedFooterText = QStringLiteral("文明发言，友善互动 · 可举报或拉黑 · 发布者可删除自己的内容");
constexpr int kFeedTileGap = 16;
constexpr int kFeedBleed = 24;
// Header items that carry this property have that many pixels of empty margin on each side. The
// body reads it to enlarge their rectangle, so the visible card still lines up with the tiles.
const char* const kFeedBleedProperty = "communityBleed";

TovraTextStyle feedSoft(const QWidget* w, double size) {
    const TovraColors c = TovraContext::c(w);
    return TovraContext::body(c, {.color = c.inkSoft, .height = 1.4, .size = size});
}

QWidget* feedColumn(QList<QWidget*> items, int spacing, Qt::Alignment align = {}) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget* i : items) l->addWidget(i, 0, align);
    return w;
}

}  // namespace

// ---------------------------------------------------------------- body

CommunityFeedBody::CommunityFeedBody(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("community-feed-body"));
    setFocusPolicy(Qt::NoFocus);
}

// The list order is the order from top to bottom. Hidden items take no space, so alternatives such
// as the gate and the cover can sit side by side in it.
void CommunityFeedBody::setHeader(QList<QWidget*> items) {
    m_header = items;
    for (QWidget* w : items) w->setParent(this);
    relayout();
}

void CommunityFeedBody::setFooter(QWidget* footer) {
    m_footer = footer;
    if (footer) footer->setParent(this);
    relayout();
}

void CommunityFeedBody::setGeometryRules(const CommunityLayout& layout, bool largeActions) {
    m_layout = layout;
    if (largeActions != m_large) {
        m_large = largeActions;
        for (Tile& t : m_tiles)
            if (t.card) t.card->setLarge(largeActions);
    }
    relayout();
}

// Matches the new posts to the existing tiles by id, so a built card survives a refresh along with
// its widget state. Tiles follow the order of posts, and a new post gets no card until relayout
// finds it near the visible range.
void CommunityFeedBody::setPosts(const QList<Post>& posts, std::function<CommunityPostCard*(const Post&)> make) {
    m_make = std::move(make);
    QHash<QString, Tile> old;
    for (const Tile& t : m_tiles) old.insert(t.post.id, t);
    QList<Tile> tiles;
    tiles.reserve(posts.size());
    for (const Post& p : posts) {
        Tile t;
        if (auto it = old.find(p.id); it != old.end()) {
            t = *it;
            // Taking the tile out of old leaves there just the tiles whose posts are gone, and
            // their widgets are deleted below.
            old.erase(it);
            if (t.card && !(t.card->post() == p)) {
                t.card->setPost(p);
                // New content can change the height, so the stored measurement no longer counts.
                // An unchanged post skips both this and setPost.
                t.measuredAt = -1;
            }
        }
        t.post = p;
        tiles.append(t);
    }
    // Deletes the outermost widget, which takes the card inside it along. A tile that was not
    // built holds null, which delete accepts.
    for (const Tile& t : old) delete t.widget;
    m_tiles = tiles;
    relayout();
}

CommunityPostCard* CommunityFeedBody::card(const QString& id) const {
    for (const Tile& t : m_tiles)
        if (t.post.id == id) return t.card;
    return nullptr;
}

QList<CommunityPostCard*> CommunityFeedBody::builtCards() const {
    QList<CommunityPostCard*> out;
    for (const Tile& t : m_tiles)
        if (t.card) out.append(t.card);
    return out;
}

QRect CommunityFeedBody::tileRect(const QString& id) const {
    for (const Tile& t : m_tiles)
        if (t.post.id == id) return t.rect;
    return {};
}

// Guesses a card's height without building it, so tiles far away can hold their place. At width
// 360 inner is 328 and a line holds 21 characters: 50 characters make 3 lines, adding 12 + 69 = 81
// to the fixed 131, so 212 in all. One picture would add 12 + 226. The guess is replaced by a
// measurement once the card exists.
int CommunityFeedBody::estimate(const Post& p, int width) const {
    const int inner = std::max(60, width - 32);
    int h = 16 + 44 + 14 + 12 + 1 + 12 + (m_large ? 40 : 32);
    if (!p.text.isEmpty()) {
        const int perLine = std::max(1, inner / 15);
        const int lines = std::min<int>(5, int(p.text.size() / perLine) + 1 + int(p.text.count(QLatin1Char('\n'))));
        h += 12 + lines * 23;
    }
    if (!p.imgs.isEmpty()) {
        const int n = int(std::min<qsizetype>(3, p.imgs.size()));
        h += 12 + (n == 1 ? int(inner / 1.45) : (inner - (n - 1) * 6) / n);
    }
    if (!p.comments.isEmpty()) h += 12 + 8 + int(p.comments.size()) * 54;
    return h;
}

// The range is in the body's own coordinates and is remembered, so later calls of relayout from
// other causes build for the same stretch.
void CommunityFeedBody::ensureBuilt(int top, int bottom) {
    m_buildTop = top;
    m_buildBottom = bottom;
    relayout();
}

void CommunityFeedBody::relayout() {
    // Setting the fixed height below can send a Resize back into event(), which calls relayout
    // again. The flag turns that nested call into a no-op.
    if (m_inLayout) return;
    m_inLayout = true;
    const int w = width();
    const int side = int(std::round(m_layout.side));
    const int inner = std::max(0, w - 2 * side);
    // Several passes: a card built now may be taller or shorter than its
    // estimate, which moves the cards after it.
    for (int pass = 0; pass < 4; ++pass) {
        int y = int(std::round(m_layout.top));
        for (QWidget* h : m_header) {
            // isHidden() reports an explicit hide, unlike isVisible(), which is also false while
            // the page itself is not on screen. The layout can thus be worked out before the first
            // show.
            if (h->isHidden()) continue;
            // Room around a card for its shadow, which its wrappers would clip.
            const int b = h->property(kFeedBleedProperty).toInt();
            // With inner 720, side 20 and a bleed of 24 the widget is 768 wide and starts at x =
            // -4, so its content starts at 20. The bleed is taken off the height again, top and
            // bottom, before the 16 gap.
            const int hw = inner + 2 * b;
            const int hh = h->hasHeightForWidth() ? h->heightForWidth(hw) : h->sizeHint().height();
            h->setGeometry(side - b, y - b, hw, hh);
            y += hh - 2 * b + 16;
        }
        const int cols = std::max(1, m_layout.columns);
        // Two columns in an inner width of 1180 are (1180 - 16) / 2 = 582 wide each.
        const int cw = (inner - (cols - 1) * kFeedTileGap) / cols;
        QList<int> colY(cols, y);
        bool built = false;
        for (Tile& t : m_tiles) {
            // After a width change, a card's last real height is a better guess than the estimate,
            // so it is kept until the card is measured again below.
            if (t.measuredAt != cw) t.height = t.card && t.measuredAt >= 0 ? t.height : estimate(t.post, cw);
            int c = 0;
            // Each tile goes to the shortest column so far. The strict comparison sends a tie to
            // the leftmost one.
            for (int k = 1; k < cols; ++k)
                if (colY[k] < colY[c]) c = k;
            t.rect = QRect(side + c * (cw + kFeedTileGap), colY[c], cw, t.height);
            // This decides creation alone: a card that was built stays built when it leaves the
            // range, and is placed like the others.
            const bool near = t.rect.bottom() >= m_buildTop && t.rect.top() <= m_buildBottom;
            if (near && !t.widget && m_make) {
                t.card = m_make(t.post);
                t.card->setLarge(m_large);
                // The factory may return a card that already sits in a wrapper, as makeCard does
                // for a new post. The tile must move and delete the outermost widget, and the
                // climb has to come before setParent, or it would run on through the body to the
                // window.
                QWidget* top = t.card;
                while (top->parentWidget()) top = top->parentWidget();
                t.widget = top;
                t.widget->setParent(this);
                t.widget->show();
                built = true;
            }
            if (t.widget && t.measuredAt != cw) {
                // The card is measured rather than its wrapper. A height that differs from the one
                // assumed asks for another pass, because the column choice of later tiles may
                // change with it.
                const int mh = t.card->heightForWidth(cw);
                if (mh != t.height) built = true;
                t.height = mh;
                t.measuredAt = cw;
                t.rect.setHeight(mh);
            }
            if (t.widget) t.widget->setGeometry(t.rect);
            colY[c] += t.height + kFeedTileGap;
        }
        int end = y;
        // Each column ends with a trailing gap that is taken off here. Without tiles the end is
        // just the bottom of the header.
        for (int v : colY) end = std::max(end, m_tiles.isEmpty() ? y : v - kFeedTileGap);
        if (m_footer && !m_footer->isHidden()) {
            end += m_tiles.isEmpty() ? 0 : 28;
            const int fh = m_footer->heightForWidth(inner);
            m_footer->setGeometry(side, end, inner, fh);
            end += fh;
        }
        end += m_layout.wide ? 56 : 128;
        // Leaving an unchanged height alone avoids needless resize events and scroll range
        // updates.
        if (m_height != end) {
            m_height = end;
            setFixedHeight(end);
        }
        // Stops as soon as a pass built nothing and found no height changed. The limit of four
        // passes bounds the work if heights do not settle.
        if (!built) break;
    }
    m_inLayout = false;
    // Sent after the guard is released, so a listener may call relayout itself.
    emit relaidOut();
}

bool CommunityFeedBody::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        // A card changed its size (unfolded text, an open composer).
        for (Tile& t : m_tiles) t.measuredAt = -1;
        relayout();
        return true;
    }
    if (e->type() == QEvent::Resize) relayout();
    return QWidget::event(e);
}

// Up and Down move the focus between posts in list order, which in two columns need not be the
// tile right above or below.
void CommunityFeedBody::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down) return QWidget::keyPressEvent(e);
    QWidget* f = focusWidget();
    int at = -1;
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i].widget && f && (m_tiles[i].widget == f || m_tiles[i].widget->isAncestorOf(f))) at = i;
    // Line edits keep their arrows.
    if (at < 0 || qobject_cast<QLineEdit*>(f)) return QWidget::keyPressEvent(e);
    const int to = at + (e->key() == Qt::Key_Down ? 1 : -1);
    // On the first or last post the key ends here instead of being passed on to the parent.
    if (to < 0 || to >= m_tiles.size()) return;
    const QRect r = m_tiles[to].rect;
    // The target may lie outside the built range. Widening the range to include it, rather than
    // moving it, builds the card while keeping the current stretch covered.
    ensureBuilt(std::min(m_buildTop, r.top()), std::max(m_buildBottom, r.bottom()));
    if (CommunityPostCard* c = m_tiles[to].card) {
        // Focus lands on the like button, a child of the card, so the next arrow key finds its
        // tile through isAncestorOf.
        c->likeAction()->setFocus(Qt::TabFocusReason);
        e->accept();
    }
}

// ---------------------------------------------------------------- page

CommunityPage::CommunityPage(std::unique_ptr<CommunityPollTimer> timer, QWidget* parent)
    : QWidget(parent), m_feed(new CommunityFeed(std::move(timer), this)) {
    setObjectName(QStringLiteral("community-page"));
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body manages its own size: relayout() of the page sets the width and the body fixes its
    // height.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->installEventFilter(this);
    TovraScrollBehavior::apply(m_scroll);
    m_body = new CommunityFeedBody;
    m_scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false);  // setWidget turns it on; the page background shows through
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        const int h = m_scroll->viewport()->height();
        // Builds from half a viewport above to a full one below what is visible. At scroll
        // position 1000 with a height of 800 that is 600 to 2600.
        m_body->ensureBuilt(v - h / 2, v + 2 * h);
    });

    // Title, with the refresh button at its end.
    {
        m_refresh = new TovraGlassIconButton(strokeSvg(kFeedRefreshIcon), QStringLiteral("刷新动态"), 40);
        m_refresh->setObjectName(QStringLiteral("community-refresh"));
        m_refresh->setToolTip(QStringLiteral("刷新动态（F5）"));
        connect(m_refresh, &Pressable::activated, this, &CommunityPage::refresh);
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 6, 0);  // room for the button's shadow
        h->setSpacing(12);
        h->addWidget(new TovraPageTitle(QStringLiteral("社区"), QString()), 1);
        h->addWidget(m_refresh, 0, Qt::AlignVCenter);
        m_title = new TovraReveal(row, {.dy = 8, .durationMs = 220});
    }

    // Sign-in gate.
    {
        auto* logo = new TovraLogo(96, 300);
        auto* title = new TovraTextView(QStringLiteral("登录后加入 Tovra 社区"),
                                        [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); },
                                        {.alignment = Qt::AlignHCenter | Qt::AlignTop});
        auto* text = new TovraTextView(
            QStringLiteral("登录账号即可发帖、点赞和评论；热榜按点赞量实时排行，精彩内容永久留档。"),
            [](const QWidget* w) {
                const TovraColors c = TovraContext::c(w);
                return TovraContext::body(c, {.color = c.ink2, .height = 1.6, .size = 14});
            },
            {.alignment = Qt::AlignHCenter | Qt::AlignTop});
        auto* button = new TovraButton(QStringLiteral("登录 / 注册"), TovraButtonStyle::primary);
        button->setObjectName(QStringLiteral("community-sign-in"));
        button->setExpand(true);
        connect(button, &Pressable::activated, this, [this] {
            // Signing in may end after the page is gone, so the callback holds a guarded pointer
            // to the feed instead of this.
            QPointer<CommunityFeed> feed(m_feed);
            showAuthModal(this, [feed] { if (feed) feed->reload(); });
        });
        auto* col = feedColumn({logo, title, text, button}, 14);
        static_cast<QVBoxLayout*>(col->layout())->setAlignment(logo, Qt::AlignHCenter);
        auto* card = new TovraCard(col);
        card->setMaximumWidth(600);
        auto* holder = new QWidget;
        auto* hl = new QHBoxLayout(holder);
        hl->setContentsMargins(kFeedBleed, kFeedBleed, kFeedBleed, kFeedBleed);
        hl->addStretch(1);
        // The large stretch gives the card nearly the whole width up to its maximum of 600. Beyond
        // that the two side stretches share the rest and keep it centred.
        hl->addWidget(card, 100);
        hl->addStretch(1);
        m_gate = new TovraReveal(holder, {.dy = 8, .delayMs = 40, .durationMs = 220});
        // The property belongs on the outermost wrapper, since that is the widget the body lays
        // out.
        m_gate->setProperty(kFeedBleedProperty, kFeedBleed);
    }

    // Cover card.
    {
        m_coverAvatar = new CommunityAvatar(50, QString(), QStringLiteral("·"));
        // An avatar is inactive after construction, so the tap has to be enabled here.
        m_coverAvatar->setTappable(true);
        m_coverAvatar->setAccessibleName(QStringLiteral("我的发布"));
        connect(m_coverAvatar, &Pressable::activated, this, [this] { openUserPosts(std::nullopt, true, std::nullopt); });
        m_coverName = new TovraTextView(QString(), [](const QWidget* w) { return TovraContext::heading(w, {.size = 17}); },
                                        {.maxLines = 1, .wrap = false});
        m_coverCounts = new TovraTextView(QString(), [](const QWidget* w) { return feedSoft(w, 13); },
                                          {.maxLines = 1, .wrap = false});
        auto* names = feedColumn({m_coverName, m_coverCounts}, 2);
        m_inbox = new TovraPillAction(strokeSvg(kFeedInboxIcon), QStringLiteral("收件箱"));
        m_inbox->setObjectName(QStringLiteral("community-inbox-button"));
        m_inbox->setFilled(true);
        m_inbox->setLarge(true);
        m_inbox->setActiveColor(std::nullopt);
        connect(m_inbox, &Pressable::activated, this, [this] { openInbox(); });
        m_searchToggle = new TovraGlassIconButton(strokeSvg(kFeedSearchIcon), QStringLiteral("搜索动态"), 44);
        m_searchToggle->setObjectName(QStringLiteral("community-search-toggle"));
        m_searchToggle->setToolTip(QStringLiteral("搜索动态"));
        connect(m_searchToggle, &Pressable::activated, this, [this] { toggleSearch(); });
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 6, 6);  // room for the buttons' shadows
        h->setSpacing(12);
        h->addWidget(m_coverAvatar);
        h->addWidget(names, 1);
        h->addWidget(m_inbox);
        h->addWidget(m_searchToggle);
        auto* card = new TovraCard(row);
        card->setPadding(QMargins(16, 10, 8, 8));
        auto* holder = new QWidget;
        auto* hl = new QVBoxLayout(holder);
        hl->setContentsMargins(kFeedBleed, kFeedBleed, kFeedBleed, kFeedBleed);
        hl->addWidget(card);
        m_cover = new TovraReveal(new TovraFieldScope(FieldTone::primary, holder), {.dy = 8, .delayMs = 40, .durationMs = 220});
        m_cover->setProperty(kFeedBleedProperty, kFeedBleed);
    }

    // Search box.
    m_search = new TovraTextField(QStringLiteral("搜索动态…"), strokeSvg(kFeedSearchIcon));
    m_search->setObjectName(QStringLiteral("community-search"));
    m_search->lineEdit()->installEventFilter(this);
    // Typing filters at once, with no submit step.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { m_feed->setQuery(t); });
    m_searchBox = m_search;
    m_searchBox->hide();

    m_skeleton = TovraSkeleton::feed();
    m_empty = new TovraCard(new TovraEmptyState({.icon = strokeSvg(kFeedBubbleHeart),
                                                 .title = QStringLiteral("还没有动态"),
                                                 .hint = QStringLiteral("来发第一条吧，分享此刻在做的事")}));
    m_empty->setObjectName(QStringLiteral("community-empty"));
    m_footer = new TovraTextView(kFeedFooterText, [](const QWidget* w) { return feedSoft(w, 12); },
                                 {.alignment = Qt::AlignHCenter | Qt::AlignTop});
    m_body->setHeader({m_title, m_gate, m_cover, m_searchBox, m_skeleton, m_empty});
    m_body->setFooter(m_footer);

    // The parent is the page rather than the scrolled body, so the button stays in place while the
    // feed moves. placeCompose() positions it by hand.
    m_compose = new TovraGlassIconButton(strokeSvg(kFeedPlusIcon), QStringLiteral("发布动态"), 56, this);
    m_compose->setObjectName(QStringLiteral("community-compose"));
    m_compose->setToolTip(QStringLiteral("发布动态"));
    connect(m_compose, &Pressable::activated, this, [this] { compose(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TovraBackground(m_scroll, QColor(0, 0, 0, 0)));

    m_pull = new TovraPullRefresh(this, m_scroll);
    connect(m_pull, &TovraPullRefresh::refreshRequested, this, [this] {
        // Pulling before the first load has ended does nothing.
        if (m_feed->loaded() && AppState::instance().signedIn()) m_feed->reload();
        else m_pull->finish();
    });
    connect(m_feed, &CommunityFeed::loadingChanged, this, [this](bool loading) {
        if (!loading) m_pull->finish();
    });
    connect(m_feed, &CommunityFeed::ticked, this, &CommunityPage::refreshTimes);

    connect(m_feed, &CommunityFeed::changed, this, [this] { sync(); });
    connect(m_feed, &CommunityFeed::message, this, [this](const QString& t) { if (isVisible()) AppToast::show(this, t); });
    connect(m_feed->list(), &CommunityPosts::signInNeeded, this, [this] {
        QPointer<CommunityFeed> feed(m_feed);
        showAuthModal(this, [feed] { if (feed) feed->reload(); });
    });
    connect(m_feed, &CommunityFeed::feedLoaded, this, [this](const QStringList& urls) {
        if (!urls.isEmpty()) AppImage::precache(this, urls, 900);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { m_feed->setResumed(s == Qt::ApplicationActive); });
    AppScope::watch(this, [this] { sync(); });
    // The page starts as not shown, and showEvent and hideEvent switch this from then on.
    m_feed->setTabShown(false);
    sync();
}

CommunityPage::~CommunityPage() = default;

// The width of the layout scope comes first, then the window's, and the page's own width serves
// only when neither is there.
double CommunityPage::layoutWidth() const {
    if (m_scope) return m_scope->layout().width;
    return window() ? window()->width() : width();
}

QString CommunityPage::state() const { return m_state; }

QString CommunityPage::coverCounts() const { return m_coverCounts->text(); }

// Brings every part of the page in line with the app and the feed, and can be called at any time.
// The order of the tests matters: signed out beats loading, and loading beats empty, so an
// unfinished first load does not show as an empty feed. A search without a match also counts as
// empty.
void CommunityPage::sync() {
    const AppState& app = AppState::instance();
    const bool signedIn = app.signedIn();
    const QList<Post> visible = m_feed->visiblePosts();
    QString state;
    if (!signedIn) state = QStringLiteral("gate");
    else if (m_feed->firstLoad()) state = QStringLiteral("skeleton");
    else if (visible.isEmpty()) state = QStringLiteral("empty");
    else state = QStringLiteral("feed");
    m_state = state;
    m_gate->setVisible(!signedIn);
    m_cover->setVisible(signedIn);
    m_searchBox->setVisible(signedIn && m_searchOpen);
    m_skeleton->setVisible(state == QLatin1String("skeleton"));
    m_empty->setVisible(state == QLatin1String("empty"));
    m_footer->setVisible(signedIn);
    m_refresh->setVisible(signedIn);
    // The hook is looked up on each sync, so a composer installed later appears with the next one.
    m_compose->setVisible(signedIn && bool(CommunityHooks::composer()));
    if (signedIn) {
        // The dereference relies on a signed-in state having a user, so it must stay inside this
        // branch.
        const User& u = *app.user();
        m_coverAvatar->setSource(Api::imageUrl(u.av), CommunityAvatar::letterOf(u.name, QStringLiteral("·")));
        m_coverName->setText(u.name);
        // Counts the loaded posts rather than the visible ones, so a search does not change the
        // figures.
        const CommunityCoverCounts counts = communityCoverCounts(m_feed->posts());
        m_coverCounts->setText(QStringLiteral("%1 动态  ·  %2 获赞").arg(counts.posts).arg(counts.likes));
        const int unread = m_feed->unread();
        m_inbox->setBadge(communityBadgeText(unread), communityBadgeWidth(unread));
        m_inbox->setAccessibleName(unread > 0 ? QStringLiteral("收件箱，%1 条未读").arg(unread) : QStringLiteral("收件箱"));
    }
    // The first feed on screen does not animate; later new posts do.
    if (m_feed->loaded() && m_revealed.isEmpty())
        for (const Post& p : m_feed->posts()) m_revealed.insert(p.id);
    // In the other states an empty list goes in, which removes all the cards.
    m_body->setPosts(state == QLatin1String("feed") ? visible : QList<Post>(), [this](const Post& p) { return makeCard(p); });
    // Visibility changed above, and that moves everything below the header items concerned.
    relayout();
}

CommunityPostCard* CommunityPage::makeCard(const Post& post) {
    std::function<void()> openUser;
    // One's own post is tested first, so an anonymous one still opens one's own list. For someone
    // else's anonymous post openUser stays empty and no nickname is revealed.
    if (post.mine) openUser = [this] { openUserPosts(std::nullopt, true, std::nullopt); };
    else if (!post.anon) {
        // The callback outlives the post reference, so it keeps copies of the nickname and the
        // avatar.
        const QString nick = post.nick;
        const std::optional<QString> av = post.av;
        openUser = [this, nick, av] { openUserPosts(nick, false, av); };
    }
    auto* card = new CommunityPostCard(post, communityCardHooks(this, m_feed->list(), post, openUser, false));
    const bool isNew = !m_revealed.isEmpty() && !m_revealed.contains(post.id);
    // Recording the id keeps the card from rising again when it is rebuilt, for example after a
    // search had filtered it out.
    m_revealed.insert(post.id);
    // A post new since the first feed rises in once.
    if (isNew && !TovraMotion::reduced()) new TovraReveal(card, {.dy = 14, .durationMs = 220});
    return card;
}

void CommunityPage::relayout() {
    TovraLayoutScope* scope = TovraLayoutScope::maybeOf(this);
    // The page can end up under a different scope, so the lookup is repeated each time and the old
    // connection is dropped before the new one is made.
    if (scope != m_scope) {
        if (m_scope) disconnect(m_scope, nullptr, this, nullptr);
        m_scope = scope;
        if (m_scope) connect(m_scope, &TovraLayoutScope::changed, this, [this] { relayout(); });
    }
    const double w = layoutWidth();
    const bool side = m_scope && m_scope->layout().hasSideNav;
    const bool duo = m_scope && m_scope->layout().isDuo;
    CommunityLayout l = communityLayoutFor(w, side, duo);
    l.top += TovraWindowInsets::top();  // below the window's title band
    // Only the width comes from the viewport, because the body determines its height itself.
    m_body->resize(m_scroll->viewport()->width(), m_body->height());
    m_body->setGeometryRules(l, side || duo);
    const int v = m_scroll->verticalScrollBar()->value();
    const int h = std::max(1, m_scroll->viewport()->height());
    // Resizing changes the viewport height, so the range is renewed here as well as on scrolling.
    m_body->ensureBuilt(v - h / 2, v + 2 * h);
    placeCompose();
}

// Places the 56-pixel button by its right and bottom distances. With page and layout both 1400
// wide and content 1180, right is 128 and x is 1400 - 128 - 56 = 1216. Without a layout scope, the
// wide flag stands in for the side navigation when choosing the bottom distance.
void CommunityPage::placeCompose() {
    const double w = layoutWidth();
    const CommunityLayout l = communityLayoutFor(w, m_scope && m_scope->layout().hasSideNav, m_scope && m_scope->layout().isDuo);
    const bool sideNav = m_scope ? m_scope->layout().hasSideNav : l.wide;
    const int right = int(std::round(communityComposeRight(width(), l.content)));
    const int bottom = sideNav ? 24 : 96;
    m_compose->move(width() - right - 56, height() - bottom - 56);
    m_compose->raise();
}

void CommunityPage::refresh() {
    // The first load has its own skeleton, and nothing is reloaded for a signed-out user.
    if (!m_feed->loaded() || !AppState::instance().signedIn()) return;
    // Shows the same indicator as a pull, which loadingChanged ends once the load is over.
    m_pull->begin();
    m_feed->reload();
}

void CommunityPage::refreshTimes() {
    for (CommunityPostCard* c : m_body->builtCards()) c->refreshTimes();
}

void CommunityPage::toggleSearch() {
    if (m_searchOpen) {
        // The flag is cleared before anything else, so the FocusOut caused by hiding the box in
        // sync() does not toggle the search a second time.
        m_searchOpen = false;
        m_search->lineEdit()->clear();
        m_feed->setQuery(QString());
    } else {
        m_searchOpen = true;
    }
    m_searchToggle->setTint(m_searchOpen ? std::optional(ColorMath::withAlpha(TovraContext::c(this).ink, 41)) : std::nullopt);
    const QString label = m_searchOpen ? QStringLiteral("关闭搜索") : QStringLiteral("搜索动态");
    m_searchToggle->setAccessibleName(label);
    m_searchToggle->setToolTip(label);
    sync();
    if (m_searchOpen) {
        QPointer<CommunityPage> self(this);
        // The focus is set from the event loop, after the press that opened the box has been
        // handled. By then the search may be closed again or the page gone, hence both checks.
        QMetaObject::invokeMethod(this, [self] {
            if (self && self->m_searchOpen) self->m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
    } else {
        m_searchToggle->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> CommunityPage::openInbox() {
    // The page can be destroyed during either wait, so this is used only after the pointer has
    // been checked.
    QPointer<CommunityPage> self(this);
    const QList<InboxItem> items = co_await m_feed->openInbox();
    if (!self) co_return;
    co_await showCommunityInbox(this, items);
    // The inbox is loaded again once the sheet has closed.
    if (self) self->m_feed->loadInbox();
}

// The parameters are taken by value because they live on in the coroutine. A reference to the
// caller's temporary would dangle after the first suspension.
QCoro::Task<> CommunityPage::openUserPosts(std::optional<QString> nick, bool mine, std::optional<QString> avatar) {
    QPointer<CommunityPage> self(this);
    const AppState& app = AppState::instance();
    CommunityUserPostsArgs args;
    // The sheet opens with posts filtered from the feed as loaded now, without a request of its
    // own here.
    args.posts = communityUserPosts(m_feed->posts(), nick, mine, [&app](const QString& n) { return app.isBlocked(n); });
    args.mine = mine;
    if (mine) {
        args.name = app.user() ? app.user()->name : QStringLiteral("我");
        if (app.user()) args.avatar = app.user()->av;
    } else {
        args.name = nick.value_or(QString());
        args.avatar = avatar;
    }
    // The flag is shared so the callback stays valid for as long as the sheet keeps it, even past
    // the end of this coroutine.
    auto changed = std::make_shared<bool>(false);
    args.onChanged = [changed] { *changed = true; };
    co_await showCommunityUserPosts(this, args);
    // However many changes were made in the sheet, the feed reloads once, after it closes.
    if (self && *changed) self->m_feed->reload();
}

QCoro::Task<> CommunityPage::compose() {
    if (!CommunityHooks::composer()) co_return;
    QPointer<CommunityPage> self(this);
    const std::optional<Post> made = co_await CommunityHooks::composer()(this);
    // The created post goes straight to the front of the list without a reload. A composer closed
    // without a post changes nothing.
    if (self && made) self->m_feed->list()->insertFront(*made);
}

void CommunityPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_feed->setTabShown(true);
    // The relative times on the cards may have aged while the page was hidden.
    refreshTimes();
    relayout();
}

void CommunityPage::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    m_feed->setTabShown(false);
}

void CommunityPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void CommunityPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F5 || (e->key() == Qt::Key_R && e->modifiers() & Qt::ControlModifier)) {
        refresh();
        // The key counts as handled even when refresh() declines to load.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool CommunityPage::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_scroll->viewport() && e->type() == QEvent::Resize) {
        QPointer<CommunityPage> self(this);
        // The relayout is queued so that it runs after the scroll area has finished its own
        // resize, instead of resizing the body in the middle of it.
        QMetaObject::invokeMethod(this, [self] { if (self) self->relayout(); }, Qt::QueuedConnection);
    }
    // The viewport's filter is installed before the search field is created, so events can arrive
    // while there is no field yet.
    if (m_search && watched == m_search->lineEdit()) {
        if (e->type() == QEvent::FocusOut && m_searchOpen) {
            // The search closes and forgets its text when it loses the focus.
            QPointer<CommunityPage> self(this);
            // Waiting for the event loop lets the new focus settle, so the checks see where it
            // went. If it came back to the field, the search stays open.
            QMetaObject::invokeMethod(this, [self] {
                if (!self || !self->m_searchOpen || self->m_search->lineEdit()->hasFocus()) return;
                // A press on the toggle closes the search through the toggle itself.
                if (self->m_searchToggle->underMouse() || QApplication::focusWidget() == self->m_searchToggle) return;
                self->toggleSearch();
            }, Qt::QueuedConnection);
        }
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && m_searchOpen) {
            toggleSearch();
            // Escape is consumed here, so neither the line edit nor a parent acts on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
