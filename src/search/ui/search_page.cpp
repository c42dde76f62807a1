/*
 * Lays out the search page: a scrolling column with a back pill and heading, a card holding the
 * search field with its explanations, and a card of hint chips. The constructor builds everything
 * once, and resizeEvent then adjusts the column's margins to the width. Searching, the result
 * panel and the opening of results belong to GlobalSearch; the page hosts that field and gives it
 * the focus.
 */
#include "search/ui/search_page.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/focus_order.h"
#include "widgets/app_icon.h"
#include "widgets/back_pill.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "search/ui/global_search.h"
#include "widgets/hint_chip.h"
#include "widgets/pressable.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {

// Handed to the labels as a function rather than a colour, so the shade is taken from the
// TovraColors passed in.
QColor searchSoft(const TovraColors& c) { return c.inkSoft; }

}  // namespace

SearchPage::SearchPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"searchPage"_s);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The body must follow the viewport's width, because resizeEvent centres the column by margins
    // measured from the page's width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TovraBackground(scroll));

    // The column keeps the full width and centres itself with its margins,
    // so the cards' shadows are never cut at its sides.
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(body);
    // 900 is a provisional width; resizeEvent replaces these margins once the real one is known.
    m_column->setContentsMargins(16, topPadding(900) + TovraWindowInsets::top(), 16, 32);
    m_column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    Pressable* back = makeTovraBackPill(this);
    back->setObjectName(u"searchBack"_s);
    header->addWidget(back);
    header->addWidget(new TovraLabel(u"全站搜索"_s, TovraLabel::heading(28)));
    header->addStretch();
    m_column->addLayout(header);
    m_column->addSpacing(16);

    auto* main = new QWidget;
    auto* mainCol = new QVBoxLayout(main);
    mainCol->setContentsMargins(0, 0, 0, 0);
    mainCol->setSpacing(0);
    auto* intro = new TovraLabel(u"按名称或关键词找页面、游戏、Mod、工具和驱动"_s, TovraLabel::body(13, searchSoft, 400, 0, 1.5));
    intro->setWordWrap(true);
    mainCol->addWidget(intro);
    mainCol->addSpacing(16);
    // Created without a parent: adding it to the layout installed on main makes main its owner.
    m_search = new GlobalSearch;
    mainCol->addWidget(m_search);
    // The page opens with the field focused.
    tovraFocusEntry(this, m_search->lineEdit());
    mainCol->addSpacing(16);
    auto* keys = new TovraLabel(u"支持上下键选择，回车直接打开；没有本地结果时回退到必应。"_s, TovraLabel::body(11, searchSoft, 400, 0, 1.5));
    keys->setWordWrap(true);
    mainCol->addWidget(keys);
    auto* card = new TovraCard(main);
    card->setPadding(QMargins(20, 20, 20, 20));
    m_column->addWidget(card);
    m_column->addSpacing(16);

    auto* wrap = new TovraWrap(8);
    wrap->setObjectName(u"searchHints"_s);
    const std::pair<const char16_t*, const char16_t*> hints[] = {
        {u"小游戏", u"15 款原生小游戏"},
        {u"资源库", u"Mod / 工具 / 外设驱动"},
        {u"食谱日记", u"菜谱 / 冰箱 / 购物清单"},
        {u"Tovra 社区", u"动态 / 评论 / 消息"},
        {u"效率工具", u"番茄钟 / 天气 / 打卡"},
    };
    // fromUtf16 is given no length, so each text is read up to its terminating zero.
    for (const auto& [t, s] : hints)
        wrap->addWidget(new TovraHintChip(QString::fromUtf16(t), QString::fromUtf16(s)));
    auto* hintCard = new TovraCard(wrap);
    hintCard->setPadding(QMargins(20, 20, 20, 20));
    m_column->addWidget(hintCard);
    m_column->addStretch();
    scroll->setWidget(body);
    // setWidget turns the fill on; the page background shows through.
    body->setAutoFillBackground(false);
}

void SearchPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (auto* scroll = findChild<QScrollArea*>())
        if (QWidget* body = scroll->widget())
            if (auto* l = body->layout()) {
                // Caps the column at 760 px including its 16 px margins. A page 1000 wide gets 120
                // + 16 = 136 on each side, leaving 728; at 700 the difference is negative, the max
                // makes it 0, and the plain 16 remain.
                const int side = std::max(0, (width() - 760) / 2) + 16;
                l->setContentsMargins(side, topPadding(width()) + TovraWindowInsets::top(), side, 32);
            }
}
