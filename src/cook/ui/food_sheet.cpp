/*
 * Picks a dish at random for a meal category, or a recipe from the user's own list, and shows it
 * after a short roll of passing names. draw() fixes the result before anything moves, and
 * rollDone() puts it on the label. sync() copies the state, above all m_cat, m_text, m_rolling and
 * m_opening, onto the widgets, so a change to these needs a sync() after it. A drawn recipe
 * travels through the shared sink, written just before the route closes with true, and
 * showFoodSheet() reads it there. Mouse drags shift the panel inside the sheet, with placePanel()
 * setting its geometry.
 */
#include "cook/ui/food_sheet.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_timer.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/motion_views.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "cook/ui/cook_controls.h"

using namespace Qt::StringLiterals;

CookFoodSheet::CookFoodSheet(QList<Recipe> recipes, std::optional<std::uint64_t> seed, QWidget* parent)
    : QWidget(parent), m_recipes(std::move(recipes)), m_drawer(GameRandom::create(seed)), m_cat(u"午餐"_s) {
    setObjectName(u"cook-food-sheet"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    // Counts m_recipes and not the parameter, which the initialiser list has already moved from.
    m_text = FoodDraw::idleText(m_cat, int(m_recipes.size()));
    m_timer = new MotionTimer(this);
    m_roll = new MotionValue(this, [this] { rollTick(); }, 0);
    m_back = new MotionValue(this, [this] { placePanel(); }, 0);
    // Fades in a new name: opacity follows the value while the scale goes from 0.92 to 1, so at
    // 0.5 the label is half clear at 0.96 size. m_card is set after m_result, so testing it also
    // keeps an early tick off a label that is not yet made.
    m_swap = new MotionValue(this, [this] {
        if (m_card) applyMotionLook(m_result, {.opacity = m_swap->value(), .scale = 0.92 + 0.08 * m_swap->value()});
    }, 1);

    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(20, 8, 20, 24);
    col->setSpacing(14);
    col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    head->addWidget(new TovraLabel(u"今天吃什么"_s, TovraLabel::heading(22)), 1);
    auto* close = new TovraGlassIconButton(strokeSvg(CookIcons::cross(), 2.2), u"关闭"_s, 42);
    close->setObjectName(u"cook-food-close"_s);
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    head->addWidget(close);
    col->addLayout(head);

    auto* wrap = new TovraWrap(8);
    // sync() and chip() match chips to categories by index, so m_chips must keep the order of
    // categories().
    for (const QString& cat : FoodDraw::categories()) {
        auto* chip = new TovraChoiceChip(FoodDraw::chipLabel(cat, int(m_recipes.size())));
        chip->setObjectName(u"cook-food-cat:"_s + cat);
        connect(chip, &Pressable::activated, this, [this, cat] { select(cat); });
        m_chips.append(chip);
        wrap->addWidget(chip);
    }
    col->addWidget(wrap);
    m_wrap = wrap;
    col->addStretch(1);

    auto* cardInner = new QWidget;
    cardInner->setAttribute(Qt::WA_TranslucentBackground);
    auto* cc = new QVBoxLayout(cardInner);
    cc->setContentsMargins(16, 12, 16, 12);
    cc->setSpacing(6);
    m_caption = new TovraLabel(QString(), TovraLabel::body(9, [](const TovraColors& c) { return c.inkSoft; }, 700));
    m_caption->setAlignment(Qt::AlignCenter);
    cc->addWidget(m_caption);
    m_result = new TovraLabel(QString(), TovraLabel::heading(26));
    m_result->setObjectName(u"cook-food-result"_s);
    m_result->setAlignment(Qt::AlignCenter);
    m_result->setWordWrap(true);
    cc->addWidget(m_result);
    m_openingLine = new TovraLabel(u"正在打开这道菜…"_s, TovraLabel::body(12, [](const TovraColors& c) { return c.accentInk; }, 700));
    m_openingLine->setAlignment(Qt::AlignCenter);
    cc->addWidget(m_openingLine);
    auto* card = new TovraTintBox(cardInner, {.fill = [](const TovraColors& c) { return c.tintYellow; },
                                              .border = [](const TovraColors& c) { return c.line; },
                                              .radius = AppRadii::inner(),
                                              .padding = QMargins(0, 0, 0, 0)});
    card->setMinimumHeight(96);
    card->setMaximumHeight(160);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_card = card;
    col->addWidget(card, 4);
    col->addStretch(1);

    m_draw = new AccentButton(u"开始抽取"_s);
    m_draw->setObjectName(u"cook-food-draw"_s);
    m_draw->setHeight(48);
    connect(m_draw, &Pressable::activated, this, &CookFoodSheet::draw);
    col->addWidget(m_draw);
    m_hint = new TovraLabel(QString(), TovraLabel::body(9, [](const TovraColors& c) { return c.inkSoft; }));
    m_hint->setAlignment(Qt::AlignCenter);
    col->addWidget(m_hint);

    auto* centred = new QWidget;
    centred->setAttribute(Qt::WA_TranslucentBackground);
    auto* cl = new QHBoxLayout(centred);
    cl->setContentsMargins(0, 0, 0, 0);
    inner->setMaximumWidth(680);
    cl->addWidget(inner);
    m_panel = new TovraGlassPanel(centred, AppRadii::modal());
    // The panel is a plain child outside any layout, so placePanel() has to size it, and can slide
    // it while the sheet itself stays put.
    m_panel->setParent(this);
    m_panel->setPadding(QMargins(0, 0, 0, 0));
    sync();
}

TovraChoiceChip* CookFoodSheet::chip(const QString& category) const {
    const int i = int(FoodDraw::categories().indexOf(category));
    return i >= 0 ? m_chips.value(i) : nullptr;
}

void CookFoodSheet::sync() {
    const QStringList cats = FoodDraw::categories();
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setSelected(cats[i] == m_cat);
    const bool mine = m_cat == QString::fromUtf16(FoodDraw::kMine);
    m_caption->setVisible(mine);
    m_caption->setText(u"我的食谱 · "_s + QString::number(m_recipes.size()) + u" 道"_s);
    m_result->setText(m_text);
    const double size = FoodDraw::resultFontSize(m_text);
    m_result->setStyleFn([size](const TovraColors& c) {
        TovraTextStyle s = TovraContext::heading(c, {.height = 1.4, .size = size});
        return s;
    });
    // Room for two lines at the 1.4 line height plus 4 pixels: size 26 gives 72.8 + 4, cut to 76.
    m_result->setMaximumHeight(int(size * 1.4 * 2 + 4));
    m_openingLine->setVisible(m_opening);
    m_draw->setLabel(m_rolling ? u"正在抽取…"_s : m_opening ? u"正在打开…"_s : u"开始抽取"_s);
    m_draw->setHasHandler(!m_rolling && !m_opening);
    m_hint->setText(FoodDraw::hint(m_cat));
}

void CookFoodSheet::select(const QString& category) {
    // The roll takes its frames from m_cat, so a change now would mix categories and end on a
    // result drawn for the old one.
    if (m_rolling) return;
    m_cat = category;
    m_text = FoodDraw::idleText(m_cat, int(m_recipes.size()));
    sync();
}

void CookFoodSheet::draw() {
    // This method is public, so it tests the flags itself and does not lean on sync() having taken
    // the button's handler away.
    if (m_rolling || m_opening) return;
    const bool mine = m_cat == QString::fromUtf16(FoodDraw::kMine);
    // Returns before any state changes, so the sheet stays ready and drawRecipe() is not given an
    // empty list.
    if (mine && m_recipes.isEmpty()) {
        AppToast::show(this, u"食谱库还是空的，先记一道菜吧"_s);
        return;
    }
    if (mine) {
        m_pending = m_drawer.drawRecipe(m_recipes);
        m_resultText = FoodDraw::recipeText(*m_pending);
    } else {
        // An empty m_pending tells rollDone() that there is no recipe to open: the dish name stays
        // on show and the user may draw again.
        m_pending.reset();
        m_resultText = m_drawer.drawDish(m_cat);
    }
    // Both must be set before rollFrame(), since rollTick() ignores ticks while m_rolling is false
    // and counts on from m_frames.
    m_rolling = true;
    m_frames = 0;
    sync();
    rollFrame(0);
}

void CookFoodSheet::rollFrame(int) {
    // One run over the whole roll: a new frame each time a wait is over.
    int total = 0;
    // Running sums of the waits: 60, 70 and 90 ms would give ends at 60, 130 and 220.
    QList<int> ends;
    for (int i = 0; i < FoodDraw::kRollFrames; ++i) ends.append(total += FoodDraw::rollWaitMs(i));
    m_roll->jumpTo(0);
    m_rollEnds = ends;
    // Target and duration are the same number and the curve is linear, so the value reads as
    // milliseconds since the start and can be compared with m_rollEnds. Another curve would shift
    // the frame times.
    m_roll->animateTo(total, total, QEasingCurve(QEasingCurve::Linear), [this] { rollDone(); });
}

void CookFoodSheet::rollTick() {
    if (!m_rolling) return;
    bool changed = false;
    // A late tick may pass several ends, and the loop takes a frame for each so that the count
    // stays right. With ends at 60 and 130, a first tick at 131 takes two. The 0.5 lets a value
    // just short of an end, such as 59.6 for 60, count as there.
    while (m_frames < m_rollEnds.size() && m_roll->value() >= m_rollEnds[m_frames] - 0.5) {
        m_text = m_drawer.frameText(m_cat, m_recipes);
        ++m_frames;
        changed = true;
    }
    // Between two ends the text stays as it is; going on would restart the fade on every tick.
    if (!changed) return;
    sync();
    m_swap->animate(0, 1, 80, TovraCurves::easeOut());
}

// rollTick() comes first, while m_rolling is still true, to take any frame still due; once the
// flag drops it returns at once. The result fixed in draw() then replaces the last frame's text.
void CookFoodSheet::rollDone() {
    rollTick();
    m_text = m_resultText;
    m_rolling = false;
    m_opening = m_pending.has_value();
    sync();
    m_swap->animate(0, 1, 80, TovraCurves::easeOut());
    if (m_opening) {
        // m_opening stays true during the wait, so draw() cannot replace m_pending before it is
        // handed over.
        m_timer->start(FoodDraw::kOpenDelayMs, [this] {
            if (m_sink) *m_sink = m_pending;
            tovraCloseRoute(this, true);
        });
    }
}

// The flag goes up before the jump, so a placePanel() set off by it reads m_dragY, which the last
// drag left at 0.
void CookFoodSheet::dragStart() {
    m_dragging = true;
    m_back->jumpTo(0);
}

void CookFoodSheet::dragUpdate(double dy) {
    // Clamped at each step, so the panel cannot rise above its place and upward travel is not owed
    // back: from 10, a move of -30 gives 0, and a further +5 gives 5.
    m_dragY = std::max(0.0, m_dragY + dy);
    placePanel();
}

void CookFoodSheet::dragEnd(double velocity) {
    // Judged before m_dragY is cleared. On dismissal the panel is not glided back, so it does not
    // spring up while the route closes.
    const bool dismiss = FoodDraw::dismisses(m_dragY, velocity);
    m_dragging = false;
    const double from = m_dragY;
    m_dragY = 0;
    if (dismiss) {
        tovraCloseRoute(this);
        return;
    }
    // Back into place over 180 ms.
    m_back->jumpTo(from);
    m_back->animateTo(0, 180, TovraCurves::easeOut());
}

void CookFoodSheet::dragCancel() {
    m_dragging = false;
    const double from = m_dragY;
    m_dragY = 0;
    m_back->jumpTo(from);
    m_back->animateTo(0, 180, TovraCurves::easeOut());
}

void CookFoodSheet::placePanel() {
    const int h = int(height());
    // During a drag the offset is m_dragY, otherwise the glide value. dragEnd() and dragCancel()
    // therefore start the glide at the old offset, or the panel would jump.
    const double shift = m_dragging ? m_dragY : m_back->value();
    m_panel->setGeometry(0, int(shift), width(), h);
}

void CookFoodSheet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The chips wrap onto as many rows as the width needs.
    const int inner = std::min(width(), 680) - 40;
    // Measured at the width of the content column, which is at most 680 less two side margins of
    // 20: a sheet 800 wide gives 640, one 390 wide gives 350.
    m_wrap->setMinimumHeight(m_wrap->heightForWidth(inner));
    placePanel();
}

void CookFoodSheet::mousePressEvent(QMouseEvent* e) {
    dragStart();
    m_pressY = m_lastY = e->globalPosition().y();
    m_pressT = m_lastT = e->timestamp();
    m_velocity = 0;
}

void CookFoodSheet::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging) return;
    const double y = e->globalPosition().y();
    const qint64 t = e->timestamp();
    // Pixels per second over the latest move: 12 pixels in 16 ms make 750. Two events with the
    // same timestamp keep the former speed, which avoids a division by zero.
    if (t > m_lastT) m_velocity = (y - m_lastY) * 1000.0 / double(t - m_lastT);
    dragUpdate(y - m_lastY);
    m_lastY = y;
    m_lastT = t;
}

void CookFoodSheet::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging) return;
    // A release long after the last move is no fling.
    const double v = e->timestamp() - m_lastT > 100 ? 0 : m_velocity;
    dragEnd(v);
}

QCoro::Task<std::optional<Recipe>> showFoodSheet(QWidget* context, QList<Recipe> recipes) {
    // Shared by this coroutine and the sheet, so the recipe can still be read after the sheet
    // widget is gone.
    auto sink = std::make_shared<std::optional<Recipe>>();
    const bool dark = TovraContext::c(context).dark;
    const int h = context && context->window() ? int(context->window()->height() * 0.68) : 560;
    TovraSheetArgs args{.backgroundColor = QColor(Qt::transparent),
                        .barrierColor = dark ? QColor::fromRgba(0x99000000) : QColor::fromRgba(0x66000000),
                        .enableDrag = false,
                        .isScrollControlled = true};
    auto build = [recipes, sink, h](Route&) -> QWidget* {
        auto* sheet = new CookFoodSheet(recipes);
        sheet->setSink(sink);
        sheet->setFixedHeight(h);
        return sheet;
    };
    const QVariant answer = co_await showTovraSheet(context, args, build);
    // Only the close after a drawn recipe passes true; a sheet closed or dragged away gives none.
    if (!answer.toBool()) co_return std::nullopt;
    co_return *sink;
}
