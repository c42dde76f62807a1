/*
 * Shows the blocked nicknames held by AppState and lets the user release them one by one. The
 * constructor lays out the fixed frame once; rebuildList then refills only the list area, first
 * directly and later from the AppScope::watch callback. Pressing a row's button starts unblock,
 * which changes the app state and leaves the rows alone, so the list catches up only when
 * rebuildList runs again. showBlockedUsersSheet puts the widget into a modal sheet.
 */
#include "account/ui/blocked_users_sheet.h"

#include "state/app_state.h"
#include "widgets/app_toast.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/pill_action.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kCross = QStringLiteral("<path d=\"M6 6l12 12M18 6L6 18\"/>");
const QString kShield = QStringLiteral("<path d=\"M12 3l8 3v6c0 4.5-3.4 8.2-8 9-4.6-.8-8-4.5-8-9V6l8-3z\"/>");

// The round letter badge of a row.
class LetterBadge : public QWidget {
public:
    // The sides must stay equal: paintEvent fills the whole rectangle with an ellipse, which is a
    // circle only in a square.
    explicit LetterBadge(QString text) : m_text(std::move(text)) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Colours are looked up on each paint, so a repaint is enough to follow a changed palette.
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.surface2);
        p.drawEllipse(QRectF(rect()));
        TovraText::paint(p, QRectF(rect()), m_text, TovraContext::heading(c, {.color = c.ink2, .height = 1.0, .size = 15}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }

private:
    QString m_text;
};

}  // namespace

QStringList BlockedUsersSheet::sortedNames() {
    QStringList names(AppState::instance().blockedUsers().begin(), AppState::instance().blockedUsers().end());
    // Compares UTF-16 code units, not a locale's alphabet: "B" (66) comes before "a" (97), and
    // Chinese names follow Latin ones. Sorting also keeps the row order independent of the
    // container's own order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    return names;
}

// Takes the first UTF-16 unit, so "小明" gives "小". Without the empty case the badge would be a
// blank circle.
QString BlockedUsersSheet::badgeText(const QString& nickname) { return nickname.isEmpty() ? QStringLiteral("?") : nickname.left(1); }

BlockedUsersSheet::BlockedUsersSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("blocked-users-sheet"));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 0, 20, 16);
    col->setSpacing(0);
    col->addWidget(new TovraSheetHandle);
    auto* header = new QWidget;
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(0, 4, 0, 8);
    hr->addWidget(new TovraTextView(QStringLiteral("黑名单"), [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); },
                                    {.maxLines = 1}),
                  1);
    auto* close = new TovraGlassIconButton(strokeSvg(kCross), QStringLiteral("关闭"), 34);
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    hr->addWidget(close);
    col->addWidget(header);
    col->addWidget(new TovraTextView(
        QStringLiteral("黑名单只保存在当前设备。被拉黑昵称的动态、评论和消息会从这里隐藏；匿名内容请使用举报处理。"),
        [](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::body(c, {.color = c.inkSoft, .height = 1.5, .size = 13});
        }));
    col->addSpacing(12);
    col->addWidget(new TovraDivider(nullptr, TovraContext::c(this).line));
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 8, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch hands the list whatever height the title and notice leave over, so a long list
    // scrolls inside its own area and the header stays in place.
    col->addWidget(m_list, 1);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(body);
    // Registered only once m_listLayout exists, because rebuildList uses it straight away. The
    // direct call that follows fills the list for the first showing.
    AppScope::watch(this, [this] { rebuildList(); });
    rebuildList();
}

// The width plays no part: the sheet asks for 62 % of its window's height, cut to whole pixels. A
// window 810 px high gives 502.2, so 502.
int BlockedUsersSheet::heightForWidth(int) const {
    const QWidget* win = window();
    return int(0.62 * (win ? win->height() : 700));
}

QSize BlockedUsersSheet::sizeHint() const { return QSize(420, heightForWidth(420)); }

void BlockedUsersSheet::rebuildList() {
    // takeAt hands over the layout item but not its widget, so both are disposed of separately;
    // stretch items have no widget. The widget goes by deleteLater because a rebuild may be set
    // off from a row button's own signal, and that button must survive until its handler returns.
    while (QLayoutItem* it = m_listLayout->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    const QStringList names = sortedNames();
    // Equal stretches above and below centre the notice vertically. The early return skips the
    // scroll area, which would have nothing to hold.
    if (names.isEmpty()) {
        m_listLayout->addStretch(1);
        m_listLayout->addWidget(new TovraEmptyState({.icon = kShield,
                                                     .title = QStringLiteral("还没有拉黑任何人"),
                                                     .hint = QStringLiteral("在动态或评论的「…」里可以拉黑"),
                                                     .compact = true}));
        m_listLayout->addStretch(1);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows follow the viewport's width, and names are limited to one line, so the horizontal
    // bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The last selector reaches the rows container, which sits two levels down: scroll area,
    // viewport, rows.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* rows = new QWidget;
    auto* rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    for (int i = 0; i < names.size(); ++i) {
        // Dividers go only between rows: three names get two lines, and none hangs above the
        // first.
        if (i > 0) rl->addWidget(new TovraDivider(nullptr, TovraContext::c(this).line));
        const QString nick = names[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("blocked:") + nick);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 10, 0, 10);
        h->setSpacing(12);
        h->addWidget(new LetterBadge(badgeText(nick)));
        h->addWidget(new TovraTextView(nick, [](const QWidget* w) { return TovraContext::body(w, {.size = 15}); },
                                       {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false}),
                     1);
        auto* button = new TovraButton(QStringLiteral("解除"), TovraButtonStyle::outline);
        button->setHeight(32);
        // Every button shows the same word, so the nickname is added for screen readers to tell
        // them apart.
        button->setAccessibleName(QStringLiteral("解除 ") + nick);
        // The nickname is captured by value, since the names list is gone by the time the button
        // is pressed.
        connect(button, &Pressable::activated, this, [this, nick] { unblock(nick); });
        h->addWidget(button);
        rl->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rl->addStretch(1);
    scroll->setWidget(rows);
    m_listLayout->addWidget(scroll, 1);
}

// The nickname is a value parameter on purpose: the coroutine keeps its own copy across the
// co_await. A reference could point into the button's handler, which a rebuild may delete in the
// meantime.
QCoro::Task<> BlockedUsersSheet::unblock(QString nickname) {
    QPointer<BlockedUsersSheet> self(this);
    co_await AppState::instance().unblockUser(nickname);
    // The sheet may have been closed during the wait; then the unblocking still stands and only
    // the toast is left out.
    if (self) AppToast::show(self, QStringLiteral("已解除 ") + nickname);
}

QCoro::Task<> showBlockedUsersSheet(const QWidget* context) {
    // The theme's opaque sheet: the page must not show through the list.
    TovraSheetArgs args;
    args.isScrollControlled = true;
    auto build = [](Route&) -> QWidget* { return new BlockedUsersSheet; };
    // args and build are locals of this coroutine, so they stay alive until the awaited call
    // finishes.
    co_await showTovraSheet(context, args, build);
}
