// The recipe detail: cover and head, ingredients with tick boxes, steps with
// pictures and countdowns, the note, the cooking diary and the bottom
// buttons, in one scrolling card.
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "cook/cook_timer.h"
#include "cook/recipe_detail.h"
#include "cook/ui/cook_controls.h"
#include "cook/ui/cook_page.h"
#include "cook/ui/cook_views.h"
#include "services/api.h"
#include "theme/color_math.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/figures.h"
#include "widgets/hint_chip.h"
#include "widgets/image_viewer.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace CookDetailUi {

// The alpha comes as a fraction and is rounded to the 0 to 255 scale: 0.16 gives 40.8, so 41, and
// 0.08 gives 20.4, so 20.
QColor detailAlpha(const QColor& c, double a) { return ColorMath::withAlpha(c, int(std::lround(a * 255))); }

// Wrapping is switched on for each text made here, so its height depends on the width the layout
// gives it. Longer running text passes a line height factor from 1.6 to 1.75; short hints leave it
// at 0.
TovraLabel* detailText(const QString& text, double size, CookColor color, double height = 0, int weight = 400) {
    auto* l = new TovraLabel(text, TovraLabel::body(size, std::move(color), weight, 0, height));
    l->setWordWrap(true);
    return l;
}

// Hands back a function instead of a colour, so the palette is asked when the text is drawn and a
// change of skin needs no rebuild.
CookColor detailSoft() {
    return [](const TovraColors& c) { return c.inkSoft; };
}
CookColor detailInk2() {
    return [](const TovraColors& c) { return c.ink2; };
}

// "编辑" / "删除": a glass button 36 high, the danger one tinted red.
CookGlassButton* detailAction(const QString& label, bool danger) {
    // The danger form differs from the plain one in two places: the text takes the danger colour
    // at full strength, and the glass gets the same colour at 16 %. The plain form has no tint at
    // all.
    const CookColor text = danger ? CookColor([](const TovraColors& c) { return c.danger; }) : detailInk2();
    auto* b = new CookGlassButton(CookGlassButton::iconText({}, label, 13, text, 700),
                                  {.tint = danger ? std::optional<CookColor>([](const TovraColors& c) {
                                       return detailAlpha(c.danger, 0.16);
                                   })
                                                  : std::nullopt,
                                   .height = 36,
                                   .padding = QMargins(14, 0, 14, 0),
                                   .label = label});
    return b;
}

CookGlassButton* detailSmallButton(const QString& icon, const QString& label) {
    return new CookGlassButton(CookGlassButton::iconText(icon, label, 12, [](const TovraColors& c) { return c.ink; }, 700),
                               {.tint = [](const TovraColors& c) { return detailAlpha(c.ink, 0.08); },
                                .height = 32,
                                .padding = QMargins(12, 0, 12, 0),
                                .label = label});
}

// The ingredient box's outline; its rows lay themselves out inside.
class CookBorderBox : public QWidget {
public:
    explicit CookBorderBox(double radius) : m_radius(radius) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(TovraContext::c(this).line2, 1));
        p.setBrush(Qt::NoBrush);
        // Drawn half a pixel inside the widget: a pen 1 wide is centred on its path, so on the
        // bare rect half of the line would fall outside and be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    double m_radius;
};

// A step's picture: a 96 × 96 thumbnail, a picture icon when it fails.
class CookStepThumb : public Pressable {
public:
    explicit CookStepThumb(const QString& url) {
        PressableStyle st;
        st.radius = 12;
        st.pressedScale = 0.96;
        setStyle(st);
        setActive(true);
        // The size has to be fixed before the picture is placed below, because rect() is read
        // there just once and no resize handler follows it later.
        setFixedSize(96, 96);
        setAccessibleName(u"查看步骤图片"_s);
        m_image = new CookRoundImage(url, 12, 280, this);
        m_image->setGeometry(rect());
        // A picture that fails shows a picture icon.
        connect(m_image, &CookRoundImage::failedToLoad, this, [this] { update(); });
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        p.setPen(Qt::NoPen);
        // This plate lies under the picture, which is a child widget and so paints over it. It is
        // what shows while the picture is loading or fading in, and it stays as the ground of the
        // icon after a failure.
        p.setBrush(c.surface2);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        // The icon is centred: 34 + 28 + 34 makes the 96 of the thumbnail. The failedToLoad
        // connection asks for the repaint that brings it up.
        if (m_image->failed()) AppIcon::paint(p, QRectF(34, 34, 28, 28), strokeSvg(CookIcons::picture(), 2), c.inkSoft);
    }

private:
    CookRoundImage* m_image;
};

}  // namespace CookDetailUi

using namespace CookDetailUi;

CookDetailView::CookDetailView(CookPage* page, const Recipe& r, QWidget* parent) : QWidget(parent), m_page(page), m_recipe(r) {
    setObjectName(u"cook-detail"_s);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so there is no sideways scrolling and wrapped
    // texts reflow by themselves. A rebuild is needed just for the change between stacked and side
    // by side.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(m_scroll);
    // Must come after the scroll area is set up, since build() ends by handing its widget to
    // m_scroll. The width may not be the final one yet; resizeEvent() builds again if the real
    // width calls for the other arrangement.
    build();
}

void CookDetailView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_scroll->setGeometry(rect());
    // The card's inner width: the view less its margins (12) and padding (20).
    const bool side = width() - 24 - 40 >= 620;
    // The switch lies at a width of 684: 684 - 24 - 40 is 620, so 683 stacks the head and 684 puts
    // cover and text side by side. build() stores the new m_sideBySide itself, so further resizes
    // on the same side of the limit do not rebuild.
    if (side != m_sideBySide) {
        // Read before build(), because setting a new widget puts the scroll bar back to 0. When it
        // is set again afterwards, the bar clamps the value to its own range.
        const int at = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
        build();
        m_scroll->verticalScrollBar()->setValue(at);
    }
}

void CookDetailView::syncCoverHidden() {
    // head() reads the same page flag while building, so a cover made anew by a rebuild agrees
    // with the one it replaces. This call is for a flag that changes while the view stands.
    if (m_cover) m_cover->setHiddenCover(m_page->detailCoverHidden());
}

QStringList CookDetailView::pillTexts() const {
    QStringList out;
    for (CookPill* p : m_pills) out.append(p->text());
    return out;
}

// Makes the whole content anew from m_recipe and swaps it in at the end. m_sideBySide has to be
// settled first, because head() chooses its layout by it. m_cover, m_card and m_pills point into
// this content and are filled again on each run.
void CookDetailView::build() {
    m_sideBySide = width() - 24 - 40 >= 620;
    // The pills belong to the old content, which setWidget() deletes below. Without clearing,
    // pillTexts() would read deleted widgets.
    m_pills.clear();
    auto* outer = new QWidget;
    outer->setAttribute(Qt::WA_TranslucentBackground);
    auto* ol = new QVBoxLayout(outer);
    ol->setContentsMargins(12, 4, 12, 110);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // 64 is the outer margins, 12 + 12, plus the card's padding, 20 + 20. The same sum stands in
    // the side-by-side test here and in resizeEvent(), so a change of margin or padding has to be
    // made in all of these places.
    col->addWidget(head(width() - 64));
    col->addWidget(new TovraDivider);

    auto* ingHead = new QHBoxLayout;
    ingHead->addWidget(cookSectionTitle(u"食材"_s), 1);
    auto* toShop = detailSmallButton(CookIcons::cart(), u"加入购物清单"_s);
    toShop->setObjectName(u"cook-detail-to-shopping"_s);
    // The handlers use the view's own copy of the recipe, read when the button is tapped, so
    // nothing has to be captured beyond the view.
    connect(toShop, &Pressable::activated, this, [this] { m_page->addIngredientsToShopping(m_recipe); });
    ingHead->addWidget(toShop);
    col->addLayout(ingHead);
    col->addWidget(ingredientBox());

    auto* stepHead = new QHBoxLayout;
    stepHead->addWidget(cookSectionTitle(u"步骤"_s), 1);
    auto* custom = detailSmallButton(CookIcons::clock(), u"自定义计时"_s);
    custom->setObjectName(u"cook-detail-custom-timer"_s);
    connect(custom, &Pressable::activated, this, [this] { m_page->customTimer(); });
    stepHead->addWidget(custom);
    col->addLayout(stepHead);
    if (m_recipe.steps.isEmpty()) col->addWidget(detailText(u"还没有写步骤"_s, 13, detailSoft()));
    for (int i = 0; i < m_recipe.steps.size(); ++i) col->addWidget(stepRow(i));

    // An empty note leaves out its title too, unlike ingredients, steps and diary, which keep the
    // title and show a hint.
    if (!m_recipe.note.isEmpty()) {
        col->addWidget(cookSectionTitle(u"小记"_s));
        col->addWidget(detailText(m_recipe.note, 14, detailInk2(), 1.7));
    }

    auto* diaryHead = new QHBoxLayout;
    diaryHead->setSpacing(8);
    diaryHead->addWidget(cookSectionTitle(u"下厨日记"_s));
    // The number counts m_recipe.diary itself, not the list that diaryShown() returns for the
    // tiles below.
    diaryHead->addWidget(new TovraLabel(QString::number(m_recipe.diary.size()) + u" 次"_s, TovraLabel::body(12, detailSoft())));
    diaryHead->addStretch(1);
    if (m_recipe.mine) {
        auto* add = detailSmallButton({}, u"＋ 记一笔"_s);
        add->setObjectName(u"cook-detail-diary"_s);
        connect(add, &Pressable::activated, this, [this] { m_page->addDiary(m_recipe); });
        diaryHead->addWidget(add);
    }
    col->addLayout(diaryHead);
    const QList<CookDiary> diary = RecipeDetail::diaryShown(m_recipe);
    if (diary.isEmpty()) col->addWidget(detailText(u"还没有下厨记录，做一次就记一笔吧"_s, 13, detailSoft()));
    for (const CookDiary& d : diary) col->addWidget(diaryTile(d));

    const bool fromSquare = m_page->detailFrom() == u"square";
    // One's own recipe gets the row of buttons wherever it was opened from; someone else's gets it
    // when opened from the square. Someone else's recipe reached another way ends without buttons.
    if ((fromSquare && !m_recipe.mine) || m_recipe.mine) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        if (fromSquare && !m_recipe.mine) {
            auto* collect = new AccentButton(u"＋ 收藏到我的食谱库"_s);
            collect->setObjectName(u"cook-detail-collect"_s);
            connect(collect, &Pressable::activated, this, [this] { m_page->collect(m_recipe); });
            buttons->addWidget(collect, 1);
        }
        // Present whenever the row is. Next to the collect button both have stretch 1 and share
        // the width; alone it fills the row.
        auto* copy = new AccentButton(u"复制文本"_s);
        copy->setOutline(true);
        copy->setObjectName(u"cook-detail-copy"_s);
        connect(copy, &Pressable::activated, this, [this] { m_page->copyRecipe(m_recipe); });
        buttons->addWidget(copy, 1);
        col->addSpacing(6);
        col->addLayout(buttons);
    }

    auto* card = new TovraCard(content);
    card->setPadding(QMargins(20, 20, 20, 20));
    card->setObjectName(u"cook-detail-card"_s);
    m_card = card;
    ol->addWidget(m_card);
    ol->addStretch(1);
    // The scroll area takes ownership of the new content and deletes the old one, so no pointer
    // into the old tree may be used after this.
    m_scroll->setWidget(outer);
    // Has to follow setWidget(), which turns background filling on for the widget it receives; set
    // earlier, it would be undone and the page behind would be covered.
    outer->setAutoFillBackground(false);
}

QWidget* CookDetailView::head(double innerWidth) {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    // The cast gives both branches the common base type, as pointers to the horizontal and the
    // vertical layout do not convert to each other. The code below needs just the box layout.
    QBoxLayout* box = m_sideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(m_sideBySide ? 20 : 14);
    // The cover is square, 200 at most. A view 360 wide passes 296 and gets 200, one 240 wide
    // passes 176 and gets 176, and the lower bound of 80 catches a view that has no real width
    // yet.
    const int side = int(std::clamp(innerWidth, 80.0, 200.0));
    m_cover = new CookCoverArt(m_recipe, 16, 720);
    m_cover->setObjectName(u"cook-detail-cover"_s);
    m_cover->setFixedSize(side, side);
    m_cover->setHiddenCover(m_page->detailCoverHidden());
    box->addWidget(m_cover, 0, Qt::AlignLeft | Qt::AlignTop);

    auto* headCol = new QVBoxLayout;
    headCol->setSpacing(8);
    auto* name = new TovraLabel(m_recipe.name, TovraLabel::heading(20));
    name->setWordWrap(true);
    headCol->addWidget(name);
    auto* wrap = new TovraWrap(6);
    for (const RecipeDetail::Pill& p : RecipeDetail::pills(m_recipe)) {
        CookPill::Look look{.text = [](const TovraColors& c) { return c.ink2; },
                            .border = [](const TovraColors& c) { return c.line2; },
                            .size = 11,
                            .padH = 10,
                            .padV = 3};
        // Pills that are not tinted keep the fill unset and show as an outline on the card.
        if (p.tinted) look.fill = [](const TovraColors& c) { return c.tintYellow; };
        auto* pill = new CookPill(p.text, look);
        m_pills.append(pill);
        wrap->addWidget(pill);
    }
    headCol->addWidget(wrap);
    if (!m_recipe.source.isEmpty()) {
        auto* src = detailText(u"来源："_s + m_recipe.source, 12, detailSoft());
        // Room for two lines and a little slack, so a long source, such as a pasted address,
        // cannot push the owner row far down.
        src->setMaximumHeight(int(TovraContext::body(src, {.size = 12}).lineHeight() * 2.2));
        headCol->addWidget(src);
    }
    auto* ownerRow = new QHBoxLayout;
    ownerRow->setSpacing(8);
    auto* ownerCol = new QVBoxLayout;
    ownerCol->setSpacing(2);
    ownerCol->addWidget(new TovraLabel(RecipeDetail::ownerLine(m_recipe, m_page->userName()), TovraLabel::body(12, detailInk2(), 600)));
    ownerCol->addWidget(new TovraLabel(RecipeDetail::cookDate(m_recipe.updatedAt), TovraLabel::body(11, detailSoft())));
    ownerRow->addLayout(ownerCol, 1);
    // Editing and deleting are offered just for one's own recipe; for others the owner column,
    // with its stretch, takes the whole row.
    if (m_recipe.mine) {
        auto* edit = detailAction(u"编辑"_s, false);
        edit->setObjectName(u"cook-detail-edit"_s);
        connect(edit, &Pressable::activated, this, [this] { m_page->editRecipe(m_recipe); });
        auto* del = detailAction(u"删除"_s, true);
        del->setObjectName(u"cook-detail-delete"_s);
        connect(del, &Pressable::activated, this, [this] { m_page->deleteRecipe(m_recipe); });
        ownerRow->addWidget(edit);
        ownerRow->addWidget(del);
    }
    headCol->addLayout(ownerRow);
    // Takes up the spare height when the cover beside it is taller, so the texts stay together at
    // the top.
    headCol->addStretch(1);
    box->addLayout(headCol, 1);
    return w;
}

QWidget* CookDetailView::ingredientBox() {
    // The caller adds whatever comes back, so an empty list returns the hint itself, without the
    // outlined frame.
    if (m_recipe.ingredients.isEmpty()) return detailText(u"还没有食材"_s, 13, detailSoft());
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (const RecipeDetail::IngredientGroup& g : RecipeDetail::ingredientGroups(m_recipe)) {
        auto* band = new TovraGlass(new TovraLabel(g.title, TovraLabel::body(12, detailInk2(), 700)), 0);
        band->setPadding(QMargins(12, 6, 12, 6));
        col->addWidget(band);
        for (const CookIngredient& ing : g.items) {
            // The divider goes before each row, so it also parts the first row from the group's
            // band, and nothing is drawn after the last one. Two ingredients give band, divider,
            // row, divider, row.
            col->addWidget(new TovraDivider);
            auto* row = new CookIngredientCheck(ing.name, ing.amount);
            row->setObjectName(u"cook-ing:"_s + ing.name);
            col->addWidget(row);
        }
    }
    auto* frame = new CookBorderBox(14);
    auto* fl = new QVBoxLayout(frame);
    // A margin of 1 keeps the rows off the outline. The frame paints it itself, and children paint
    // over their parent, so rows reaching the edge would cover it.
    fl->setContentsMargins(1, 1, 1, 1);
    fl->addWidget(inner);
    return frame;
}

// The index counts from 0 and is used that way in the object names, the picture tag and the timer
// label; just the badge shows it plus one. It must be a valid position in m_recipe.steps, which is
// read without a check.
QWidget* CookDetailView::stepRow(int index) {
    const CookStep& s = m_recipe.steps[index];
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* badge = new CookPill(QString::number(index + 1), {.text = [](const TovraColors& c) { return c.onAccent; },
                                                            .fill = [](const TovraColors& c) { return c.accent2; },
                                                            .size = 12,
                                                            .weight = 700,
                                                            .padH = 0,
                                                            .padV = 0});
    // A fixed square with the default stadium radius makes a circle. The paddings are 0 so that
    // they take nothing from the number's room.
    badge->setFixedSize(26, 26);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(8);
    if (!s.text.isEmpty()) col->addWidget(detailText(s.text, 15, [](const TovraColors& c) { return c.ink; }, 1.75));
    if (!s.img.isEmpty()) {
        auto* thumb = new CookStepThumb(Api::imageUrl(s.img));
        thumb->setObjectName(u"cook-step-img:"_s + QString::number(index));
        const QString url = Api::imageUrl(s.img);
        // Recipe id and step index together give each step picture its own tag. The viewer is
        // handed a list of one picture, so the tag function can ignore the position it is asked
        // for.
        const QString tag = u"cook-step-"_s + m_recipe.id + u'-' + QString::number(index);
        connect(thumb, &Pressable::activated, this, [this, url, tag] {
            TovraImageViewer::show(this, {url}, 0, [tag](int) { return tag; }, 720);
        });
        col->addWidget(thumb, 0, Qt::AlignLeft);
    }
    // A timer of 0 or less means the step has no countdown, and no chip is made.
    if (s.timer > 0) {
        auto* chip = new CookGlassButton(
            CookGlassButton::iconText(CookIcons::clock(), RecipeDetail::stepTimerChip(s), 12,
                                      [](const TovraColors& c) { return c.ink; }, 700),
            {.tint = [](const TovraColors& c) { return c.tintYellow; }, .height = 30, .padding = QMargins(10, 0, 12, 0),
             .label = RecipeDetail::stepTimerChip(s)});
        chip->setObjectName(u"cook-step-timer:"_s + QString::number(index));
        const QString label = RecipeDetail::stepTimerLabel(m_recipe, index);
        const int minutes = s.timer;
        // Label and minutes are copied while the row is built, and the countdown is started on the
        // shared CookTimer instance, so the handler reads nothing from the view or the step.
        connect(chip, &Pressable::activated, this, [label, minutes] { CookTimer::instance().start(label, minutes); });
        col->addWidget(chip, 0, Qt::AlignLeft);
    }
    row->addLayout(col, 1);
    return w;
}

// The line with date and stars is there for each entry; changes and result get a line just when
// they hold text, so a bare entry makes a low tile.
QWidget* CookDetailView::diaryTile(const CookDiary& d) {
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* date = new TovraLabel(d.date, [](const TovraColors& c) { return TovraContext::hand(c, c.ink2, 15); });
    top->addWidget(date);
    top->addWidget(new TovraLabel(RecipeDetail::stars(d.rating), TovraLabel::body(13, [](const TovraColors& c) { return c.stamp; })));
    top->addStretch(1);
    col->addLayout(top);
    if (!d.tweaks.isEmpty()) col->addWidget(detailText(u"改动："_s + d.tweaks, 13, detailInk2()));
    if (!d.result.isEmpty()) col->addWidget(detailText(d.result, 15, [](const TovraColors& c) { return c.ink; }, 1.6));
    auto* card = new TovraCard(content);
    card->setPadding(QMargins(14, 12, 14, 12));
    return card;
}
