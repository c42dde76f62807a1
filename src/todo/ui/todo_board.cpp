/*
 * Shows the planner's day figures and keeps them current. The constructor builds the day bar,
 * three cards and a footer once, arrange() places those same widgets in a narrow or a wide layout,
 * and rebuild() writes fresh figures from the stores into them. A change of store, session, day or
 * layout leads to rebuild(), either at once or through m_dirty when the board is hidden. The
 * review panel and the day's task counts follow m_day, while the charts and the focus panel stay
 * on today. The dialogs and the automatic review are coroutines, so they test whether the board
 * still exists after a wait before using it.
 */
#include "todo/ui/todo_board.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "assistant/ai_service.h"
#include "games/play_log.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_ai.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_pickers.h"
#include "todo/ui/todo_review_sheet.h"
#include "todo/ui/todo_shared.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "widgets/app_icon.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kBarsMs = 200;
constexpr double kValueRoom = 16;  // above the chart, for the figure over a full bar

std::function<QColor(const TovraColors&)> boardRole(QColor TovraColors::*m) {
    return [m](const TovraColors& c) { return c.*m; };
}

// The label comes without a parent, so the layout it is added to has to take it over.
TovraLabel* boardText(const QString& text, double size, QColor TovraColors::*role = &TovraColors::ink, int weight = 400) {
    return new TovraLabel(text, TovraLabel::body(size, boardRole(role), weight));
}

// The look is worked out from the palette passed in, and accent is captured by value because the
// returned function outlives this call. The plain form serves the day chip and also gets an icon;
// the accent form serves the chip back to today. The second argument is ignored.
TodoPillStyle boardChipStyle(bool accent) {
    return [accent](const TovraColors& c, bool) {
        TodoPillLook l;
        l.fill = accent ? ColorMath::withAlpha(c.accent, 30) : ColorMath::withAlpha(c.ink, 14);
        l.border = accent ? ColorMath::withAlpha(c.accent, 90) : c.line;
        l.text = accent ? c.accentInk : c.ink;
        l.weight = 600;
        l.size = 14;
        if (!accent) {
            l.icon = strokeSvg(TodoBoardIcons::calendarCheck(), 2);
            l.iconColor = c.accentInk;
        }
        return l;
    };
}

// An icon and one line of text (cut) or as many lines as it needs.
QWidget* highlightRow(const TodoHighlight& h, bool wrap, TovraTextView** text) {
    // The row has no parent and belongs to whoever adds it to a layout. The text view is also
    // handed out through text, which must not be null, because both callers keep it for later.
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    auto* icon = new AppIcon(strokeSvg(h.icon, 2), 18, std::nullopt);
    icon->setObjectName(u"todo-board-highlight-icon"_s);
    // Aligned to the top, so the icon stays beside the first line when the text wraps.
    l->addWidget(icon, 0, Qt::AlignTop);
    auto* t = new TovraTextView(h.text, [](const QWidget* w) { return TovraContext::body(w, {.color = TovraContext::c(w).ink2, .size = 14}); },
                                {.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = wrap ? 0 : 1});
    t->setObjectName(u"todo-board-highlight"_s);
    l->addWidget(t, 1);
    *text = t;
    return row;
}

// The icons of the rows take the accent ink of the palette in force.
void tintHighlightIcons(QWidget* root) {
    // The icons are found by object name, so others under root keep their colour. The rows must
    // already be in root's tree, since findChildren() sees just descendants.
    const TovraColors c = TovraContext::c(root);
    for (AppIcon* i : root->findChildren<AppIcon*>(u"todo-board-highlight-icon"_s)) i->setColor(c.accentInk);
}

// Oldest day first and today last, in the order of the bars. With today on the 10th, k runs from 6
// down to 0 and the labels stand for the 4th to the 10th.
QStringList weekLabels(const QDate& today) {
    QStringList out;
    for (int k = 6; k >= 0; --k) out.append(TodoBoardRules::weekdayChar(today.addDays(-k)));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- mini bars

TodoMiniBars::TodoMiniBars(QList<int> values, QStringList labels, std::function<QColor(const TovraColors&)> color, int height,
                           bool showValues, QWidget* parent)
    : QWidget(parent),
      m_values(std::move(values)),
      m_labels(std::move(labels)),
      m_color(std::move(color)),
      m_height(height),
      m_showValues(showValues),
      m_grow(new MotionValue(this, 1)) {
    // The room for figures is added to height, so the bars keep their size with or without it: the
    // task chart asks for 132 and stands 148 high, the focus chart stays at 96.
    setFixedHeight(height + (showValues ? int(kValueRoom) : 0));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TodoMiniBars::setValues(const QList<int>& values, const QStringList& labels) {
    // Labels are replaced even when the values are equal, because after midnight the same counts
    // can belong to other weekdays.
    m_labels = labels;
    if (values == m_values) {
        update();
        return;
    }
    // From the heights on show now, wherever a running change stands.
    QList<double> shown;
    // barRects() still works on the old m_values and m_from here, so this has to come before
    // either is replaced. Otherwise the bars would jump when a change arrives in the middle of
    // another.
    for (const QRectF& r : barRects()) shown.append(r.height());
    while (shown.size() < values.size()) shown.append(3.0);
    // With more values than before, the added bars grow from a height of 3. With fewer, the
    // surplus entries are not read.
    m_from = shown;
    m_values = values;
    m_grow->animate(0, 1, TovraMotion::guard(kBarsMs), TovraCurves::easeOutQuint());
    update();
}

// Spreads the bars over the full width with gaps of 6 and measures them up from a shared bottom
// edge. At a width of 246 seven bars get (246 - 36) / 7 = 30 each and start at 0, 36, 72 and so
// on.
QList<QRectF> TodoMiniBars::barRects() const {
    const TodoMiniBarsGeometry g = geometry();
    const int n = int(m_values.size());
    QList<QRectF> out;
    // Leaves before the division by n below.
    if (n == 0) return out;
    const double top = m_showValues ? kValueRoom : 0;
    const double share = (width() - 6.0 * (n - 1)) / n;
    const double bottom = top + g.barArea;
    const double t = std::clamp(m_grow->value(), 0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        double h = g.heights[i];
        // During a change the height lies between start and target: from 40 to 100 with an eased
        // progress of 0.5 it is 70. A bar without a start height goes straight to its target.
        if (t < 1 && i < m_from.size()) h = m_from[i] + (h - m_from[i]) * TovraCurves::easeOutQuint().valueForProgress(t);
        const double x = i * (share + 6);
        out.append(QRectF(x, bottom - h, share, h));
    }
    return out;
}

void TodoMiniBars::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The geometry belongs to the new values, while barRects() may still stand between two
    // heights. Colours, figures and labels therefore change at once and the bars follow.
    const TodoMiniBarsGeometry g = geometry();
    const QList<QRectF> bars = barRects();
    const QColor base = m_color(c);
    const TovraTextStyle label = TovraContext::body(c, {.color = c.inkSoft, .size = 12});
    const TovraTextStyle figure = TovraContext::body(c, {.color = c.ink2, .size = 11, .weight = 600});
    const double top = m_showValues ? kValueRoom : 0;
    for (int i = 0; i < bars.size(); ++i) {
        const int a = g.alphas[i];
        p.setPen(Qt::NoPen);
        // A negative alpha selects the neutral line colour. Otherwise the bar's alpha is scaled by
        // that of the base colour, so a translucent base stays translucent: 200 on a base of alpha
        // 128 gives 200 * 128 / 255 = 100.
        p.setBrush(a < 0 ? c.line2 : ColorMath::withAlpha(base, a * base.alpha() / 255));
        const double r = std::min(AppRadii::xs(), bars[i].width() / 2);
        p.drawRoundedRect(bars[i], r, r);
        // Zero gets no figure. The box reaches 6 past the bar on both sides, which leaves room for
        // a number wider than its bar, and ends 4 above it.
        if (m_showValues && m_values[i] > 0) {
            const QRectF box(bars[i].left() - 6, bars[i].top() - 4 - 16, bars[i].width() + 12, 16);
            TovraText::paint(p, box, QString::number(m_values[i]), figure, {.alignment = Qt::AlignHCenter | Qt::AlignBottom, .maxLines = 1});
        }
        // Labels hang 6 below the bar area and not below a bar's own edge, so they keep still
        // while the heights move. value(i) gives an empty text when there are fewer labels than
        // bars.
        const QRectF lab(bars[i].left(), top + g.barArea + 6, bars[i].width(), std::max(0.0, m_height - g.barArea - 6));
        TovraText::paint(p, lab, m_labels.value(i), label, {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
    }
}

bool TodoMiniBars::event(QEvent* e) {
    // Colours are read while painting, so a repaint is enough after a palette change.
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- mini action

TodoMiniAction::TodoMiniAction(const QString& label, QWidget* parent) : Pressable(parent), m_label(label) {
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    // The height is fixed at 28, and the radius of 14 below is half of it, matching the pill that
    // paintContent() draws.
    setFixedHeight(28);
    setStyle({.pressedScale = 0.95, .radius = 14, .hoverLift = 0, .hoverShadow = false});
}

QSize TodoMiniAction::sizeHint() const {
    const TovraTextStyle st = TovraContext::body(this, {.size = 13, .weight = 600});
    // The text width is rounded up before 12 is added on either side, so a fraction of a pixel
    // cannot cut the label: 26.3 becomes 27 + 24 = 51.
    return QSize(int(std::ceil(TovraText::measure(m_label, st, 0, {.maxLines = 1}).width())) + 24, 28);
}

void TodoMiniAction::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel, so that the pen of width 1 covers whole pixels and is not clipped at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.line2, 1));
    p.setBrush(isHovered() ? ColorMath::withAlpha(c.surface2, 200) : QColor(Qt::transparent));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    TovraText::paint(p, r, m_label, TovraContext::body(c, {.color = c.accentInk, .size = 13, .weight = 600}),
                     {.alignment = Qt::AlignCenter, .maxLines = 1});
}

// ---------------------------------------------------------------- panel

TodoPanel::TodoPanel(const QString& title, const QString& icon, QWidget* content, int minHeight, TodoMiniAction* action,
                     QWidget* parent)
    : QWidget(parent) {
    // The layouts take over content and action, so callers pass fresh widgets and keep plain
    // pointers for later updates. Without an action the title takes the rest of the head row.
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* glyph = new AppIcon(strokeSvg(icon, 2), 20, std::nullopt);
    glyph->setObjectName(u"todo-panel-icon"_s);
    m_glyph = glyph;
    head->addWidget(glyph);
    head->addWidget(boardText(title, 17, &TovraColors::ink, 700), 1);
    if (action) head->addWidget(action);
    col->addLayout(head);
    // The content receives the spare height that minHeight may leave; the stretch at the end of
    // each card's column takes it up.
    col->addWidget(content, 1);
    auto* card = new TovraCard(inner);
    card->setPadding(QMargins(18, 16, 18, 18));
    // Here the card is a surface and no button: taps and focus belong to the controls inside it.
    card->setTappable(false);
    card->setFocusPolicy(Qt::NoFocus);
    card->setMinimumHeight(minHeight);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(card);
    glyph->setColor(TovraContext::c(this).accentInk);
}

bool TodoPanel::event(QEvent* e) {
    // The icon holds a colour and not a role, so the new accent ink has to be handed to it.
    if (TovraContext::isSkinChange(e)) m_glyph->setColor(TovraContext::c(this).accentInk);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- day detail

TodoDayDetailSheet::TodoDayDetailSheet(const QDate& day, const QList<TodoHighlight>& highlights, std::optional<DailyReview> review,
                                       const QString& autoLine, std::function<void()> onEdit, QWidget* parent)
    : QWidget(parent) {
    // The sheet shows copies taken when it was opened, so a later change of the store does not
    // reach it. It is built from the inside out: a scrolling body, a frame with drag handle and
    // foot, then the glass panel.
    setObjectName(u"todo-day-detail"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 0, 20, 20);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* title = boardText(u"%1 月 %2 日 · 这一天的记录"_s.arg(day.month()).arg(day.day()), 19, &TovraColors::ink, 700);
    title->setObjectName(u"todo-day-detail-title"_s);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    m_close = new TovraGlassIconButton(strokeSvg(TodoIcons::cross(), 2.2), u"关闭"_s, 34);
    m_close->setObjectName(u"todo-day-detail-close"_s);
    connect(m_close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    head->addWidget(m_close);
    col->addLayout(head);
    col->addWidget(boardText(autoLine, 13, &TovraColors::inkSoft));
    for (const TodoHighlight& h : highlights) {
        TovraTextView* t = nullptr;
        col->addWidget(highlightRow(h, true, &t));
        // sizeHint() counts these to estimate the height.
        m_highlights.append(t);
    }
    col->addWidget(new TovraDivider(nullptr, std::nullopt));
    col->addWidget(boardText(u"复盘"_s, 16, &TovraColors::ink, 700));
    // A review made of blanks counts as none and gets the placeholder in the softer colour. The
    // style function below keeps its own copy of has, since it can be called after the constructor
    // has returned.
    const bool has = review && !review->text.trimmed().isEmpty();
    m_review = new TovraTextView(has ? review->text : u"还没有写复盘。"_s, [has](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = has ? c.ink2 : c.inkSoft, .height = 1.6, .size = 14});
    });
    m_review->setObjectName(u"todo-day-detail-review"_s);
    col->addWidget(m_review);
    col->addStretch(1);
    m_edit = new AccentButton(u"编辑复盘"_s);
    m_edit->setOutline(true);
    m_edit->setObjectName(u"todo-day-detail-edit"_s);
    // An empty onEdit is allowed: openDayDetail() passes none and connects to the button itself.
    connect(m_edit, &Pressable::activated, this, [onEdit] {
        if (onEdit) onEdit();
    });

    auto* scroll = makeTodoScroll(body);
    auto* frame = new QWidget;
    auto* fcol = new QVBoxLayout(frame);
    fcol->setContentsMargins(0, 8, 0, 0);
    fcol->setSpacing(0);
    fcol->addWidget(new TodoDragHandle);
    fcol->addWidget(scroll, 1);
    auto* foot = new QVBoxLayout;
    foot->setContentsMargins(20, 8, 20, 20);
    // The edit button sits outside the scroll area, so it stays in reach however long the review
    // is.
    foot->addWidget(m_edit);
    fcol->addLayout(foot);
    auto* panel = new TovraGlassPanel(frame, AppRadii::modal(), TovraGlassMaterial::regular);
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    // This comes last, because the rows become descendants of the sheet when the panel enters the
    // outer layout.
    tintHighlightIcons(this);
}

bool TodoDayDetailSheet::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) tintHighlightIcons(this);
    return QWidget::event(e);
}

QSize TodoDayDetailSheet::sizeHint() const {
    const Navigator* nav = Navigator::root();
    const int cap = nav ? int(nav->height() * 0.82) : 640;
    // An estimate: 260 for the fixed parts, 34 for each highlight and the review's height at a
    // width of 520. Three highlights and a review 60 high give 260 + 102 + 60 = 422. A navigator
    // 500 high caps that at 410, and the body scrolls.
    const int want = 260 + int(m_highlights.size()) * 34 + (m_review ? m_review->heightForWidth(520) : 20);
    return QSize(620, std::min(cap, want));
}

// ---------------------------------------------------------------- board

TodoBoard::TodoBoard(bool wide, QWidget* parent) : QWidget(parent), m_wide(wide), m_day(Clock::today()) {
    setObjectName(u"todo-board"_s);
    PomodoroState::instance().ensureInit();
    // The load is started and not waited for. The board first draws what the store holds now, and
    // changes the store reports later arrive through the connection below.
    auto init = TodoStore::instance().ensureInit();
    Q_UNUSED(init);
    m_bar = dayBar();
    // Each card stands in a scope with its own tone. It is the scope, not the card, that arrange()
    // moves.
    m_review = new TovraFieldScope(FieldTone::light, reviewCard());
    m_tasks = new TovraFieldScope(FieldTone::warm, taskCard());
    m_focus = new TovraFieldScope(FieldTone::deep, focusCard());
    m_footer = boardText(QString(), 12, &TovraColors::inkSoft);
    m_footer->setObjectName(u"todo-board-footer"_s);
    m_footer->setAlignment(Qt::AlignCenter);
    // The same label as a plain QWidget, because the braced lists in arrange() need one pointer
    // type for their five entries.
    m_foot = m_footer;
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // arrange() and rebuild() use the widgets made above, so they come after them. The board is
    // not visible yet, so arrange() merely sets m_dirty. The direct rebuild() fills the labels and
    // clears the flag, which spares the first show a second run.
    arrange();
    connect(&TodoStore::instance(), &TodoStore::changed, this, &TodoBoard::requestRebuild);
    connect(&PomodoroState::instance(), &PomodoroState::changed, this, &TodoBoard::focusChanged);
    rebuild();
    // Runs from the event loop, after the constructor has returned. With this as context the call
    // is dropped if the board is deleted first.
    QTimer::singleShot(0, this, [this] { maybeAutoReview(); });
}

QWidget* TodoBoard::dayBar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* back = new TovraGlassIconButton(strokeSvg(TodoBoardIcons::chevronBack(), 2.2), u"前一天"_s, 34);
    back->setObjectName(u"todo-board-back"_s);
    auto* forward = new TovraGlassIconButton(strokeSvg(TodoBoardIcons::chevronForward(), 2.2), u"后一天"_s, 34);
    forward->setObjectName(u"todo-board-forward"_s);
    m_backArrow = back;
    m_forwardArrow = forward;
    m_chip = new TodoPill(QString(), boardChipStyle(false), 34);
    m_chip->setObjectName(u"todo-board-day"_s);
    m_todayChip = new TodoPill(u"回到今天"_s, boardChipStyle(true), 34);
    m_todayChip->setObjectName(u"todo-board-today"_s);
    // The arrows have no end in either direction, so they also lead to days after today.
    connect(back, &Pressable::activated, this, [this] { stepDay(-1); });
    connect(forward, &Pressable::activated, this, [this] { stepDay(1); });
    // The returned task is dropped here. A QCoro coroutine starts at once and runs on without its
    // handle.
    connect(m_chip, &Pressable::activated, this, [this] { pickDay(); });
    // Today is read at the click and not when the bar is built, so the chip is still right after
    // midnight.
    connect(m_todayChip, &Pressable::activated, this, [this] { setDay(Clock::today()); });
    row->addWidget(back);
    row->addWidget(m_chip);
    row->addWidget(forward);
    row->addStretch(1);
    row->addWidget(m_todayChip);
    return bar;
}

QWidget* TodoBoard::reviewCard() {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* rows = new QWidget;
    // Highlight rows come and go in rebuild(). Their own box keeps them above the fixed widgets of
    // this column.
    m_highlightBox = new QVBoxLayout(rows);
    m_highlightBox->setContentsMargins(0, 0, 0, 0);
    m_highlightBox->setSpacing(10);
    col->addWidget(rows);
    m_noHighlights = new TovraLabel(u"今天还没有留下记录，去待办或专注里做一点什么吧。"_s, TovraLabel::body(14, boardRole(&TovraColors::inkSoft)));
    m_noHighlights->setObjectName(u"todo-board-no-highlights"_s);
    m_noHighlights->setWordWrap(true);
    col->addWidget(m_noHighlights);
    // Cut to two lines on the board; the detail sheet shows the review in full.
    m_reviewLine = new TovraTextView(QString(), [](const QWidget* w) {
        return TovraContext::body(w, {.color = TovraContext::c(w).ink, .height = 1.5, .size = 14});
    }, {.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 2});
    m_reviewLine->setObjectName(u"todo-board-review"_s);
    col->addWidget(m_reviewLine);
    col->addStretch(1);
    m_autoLine = boardText(QString(), 12, &TovraColors::inkSoft);
    m_autoLine->setObjectName(u"todo-board-auto"_s);
    col->addWidget(m_autoLine, 0, Qt::AlignRight);
    m_detail = new TodoMiniAction(u"详情"_s);
    m_detail->setObjectName(u"todo-board-detail"_s);
    connect(m_detail, &Pressable::activated, this, [this] { openDayDetail(); });
    return new TodoPanel(u"今日复盘"_s, TodoBoardIcons::document(), content, 260, m_detail);
}

QWidget* TodoBoard::taskCard() {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_percent = new TovraLabel(QString(), [](const TovraColors& c) { return TovraContext::heading(c, {.size = 40}); });
    m_percent->setObjectName(u"todo-board-rate"_s);
    head->addWidget(m_percent, 0, Qt::AlignBottom);
    head->addWidget(boardText(u"完成率"_s, 13, &TovraColors::inkSoft), 0, Qt::AlignBottom);
    head->addStretch(1);
    m_ratio = boardText(QString(), 16, &TovraColors::ink2, 700);
    m_ratio->setObjectName(u"todo-board-ratio"_s);
    head->addWidget(m_ratio, 0, Qt::AlignBottom);
    col->addLayout(head);
    m_progress = new TovraProgressBar(0);
    m_progress->setBarHeight(10);
    col->addWidget(m_progress);
    // The order is fixed, because rebuild() writes to m_stats by index: done, not done, streak,
    // number of tasks. The captions are UTF-8 bytes and so go through fromUtf8().
    const struct { const char* caption; QColor TovraColors::*role; } stats[] = {
        {"已完成", &TovraColors::mintInk}, {"未完成", &TovraColors::ink2}, {"连续天数", &TovraColors::accentInk}, {"今日任务", &TovraColors::ink2}};
    for (int r = 0; r < 2; ++r) {
        auto* row = new QHBoxLayout;
        for (int k = 0; k < 2; ++k) {
            // Counted row by row: r = 1 and k = 0 give cell 2, the streak.
            const auto& s = stats[r * 2 + k];
            auto* cell = new QVBoxLayout;
            cell->setSpacing(2);
            auto* value = boardText(QString(), 22, s.role, 700);
            value->setObjectName(u"todo-board-stat-%1"_s.arg(r * 2 + k));
            cell->addWidget(value);
            cell->addWidget(boardText(QString::fromUtf8(s.caption), 12, &TovraColors::inkSoft));
            row->addLayout(cell, 1);
            m_stats.append(value);
        }
        col->addLayout(row);
    }
    auto* week = new QHBoxLayout;
    week->addWidget(boardText(u"最近 7 天完成"_s, 14, &TovraColors::ink, 600), 1);
    m_weekSum = boardText(QString(), 13, &TovraColors::inkSoft);
    m_weekSum->setObjectName(u"todo-board-week-sum"_s);
    week->addWidget(m_weekSum);
    col->addLayout(week);
    // Seven zeros hold the places of the week until rebuild() brings the counts.
    m_taskBars = new TodoMiniBars({0, 0, 0, 0, 0, 0, 0}, weekLabels(Clock::today()), boardRole(&TovraColors::accent), 132, true);
    m_taskBars->setObjectName(u"todo-board-task-bars"_s);
    col->addWidget(m_taskBars);
    col->addStretch(1);
    return new TodoPanel(u"任务看板"_s, TodoBoardIcons::boardColumns(), content, 380);
}

QWidget* TodoBoard::focusCard() {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* big = new QHBoxLayout;
    big->setSpacing(8);
    m_focusBig = new TovraLabel(QString(), [](const TovraColors& c) { return TovraContext::heading(c, {.size = 40}); });
    m_focusBig->setObjectName(u"todo-board-focus-today"_s);
    big->addWidget(m_focusBig, 0, Qt::AlignBottom);
    big->addWidget(boardText(u"今日分钟"_s, 13, &TovraColors::inkSoft), 0, Qt::AlignBottom);
    big->addStretch(1);
    col->addLayout(big);
    col->addWidget(new TovraDivider(nullptr, std::nullopt));
    auto* week = new QHBoxLayout;
    week->setSpacing(8);
    week->addWidget(boardText(u"本周"_s, 14, &TovraColors::ink, 700));
    m_focusWeek = boardText(QString(), 14, &TovraColors::ink2);
    m_focusWeek->setObjectName(u"todo-board-focus-week"_s);
    week->addWidget(m_focusWeek);
    week->addStretch(1);
    week->addWidget(boardText(u"近 7 天"_s, 12, &TovraColors::inkSoft));
    col->addLayout(week);
    m_focusBars = new TodoMiniBars({0, 0, 0, 0, 0, 0, 0}, weekLabels(Clock::today()), boardRole(&TovraColors::mint), 96, false);
    m_focusBars->setObjectName(u"todo-board-focus-bars"_s);
    col->addWidget(m_focusBars);
    col->addStretch(1);
    return new TodoPanel(u"专注"_s, TodoBoardIcons::target(), content, 300);
}

bool TodoBoard::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        tintHighlightIcons(this);
        const TovraColors c = TovraContext::c(this);
        // The bar is given plain colours, so those of a new palette have to be set again.
        m_progress->setColors(c.accent, c.line2);
    }
    return QWidget::event(e);
}

void TodoBoard::setWide(bool wide) {
    // An equal value returns early, since arrange() deletes the scroll areas and their scroll
    // positions with them.
    if (wide == m_wide) return;
    m_wide = wide;
    arrange();
}

void TodoBoard::setBottomRoom(int px) {
    if (px == m_bottomRoom) return;
    m_bottomRoom = px;
    arrange();
}

void TodoBoard::arrange() {
    // The constructor installed a QVBoxLayout, so this cast holds.
    auto* l = static_cast<QVBoxLayout*>(layout());
    // The five parts are taken out first, because deleting m_body deletes whatever it still
    // contains. They are made once and have to survive each change of layout.
    for (QWidget* w : {m_bar, m_review, m_tasks, m_focus, m_foot}) w->setParent(nullptr);
    if (m_body) {
        l->removeWidget(m_body);
        delete m_body;
        m_body = nullptr;
    }
    if (!m_wide) {
        // In this form the day bar scrolls away with the panels; in the wide one it stays above
        // both columns.
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        // At least 96 free below the last panel, more where the tab bar floats.
        col->setContentsMargins(16, 4, 16, std::max(96, m_bottomRoom));
        col->setSpacing(12);
        for (QWidget* w : {m_bar, m_review, m_tasks, m_focus, m_foot}) col->addWidget(w);
        col->addStretch(1);
        auto* scroll = makeTodoScroll(inner);
        scroll->setObjectName(u"todo-board-scroll"_s);
        m_body = scroll;
    } else {
        m_body = new QWidget;
        auto* col = new QVBoxLayout(m_body);
        col->setContentsMargins(16, 4, 16, 0);
        col->setSpacing(12);
        col->addWidget(m_bar);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        auto* left = new QWidget;
        auto* lcol = new QVBoxLayout(left);
        // Both columns leave a fixed 96 at the bottom; m_bottomRoom counts for the narrow form.
        lcol->setContentsMargins(0, 0, 0, 96);
        lcol->setSpacing(12);
        for (QWidget* w : {m_review, m_focus, m_foot}) lcol->addWidget(w);
        lcol->addStretch(1);
        auto* right = new QWidget;
        auto* rcol = new QVBoxLayout(right);
        rcol->setContentsMargins(0, 0, 0, 96);
        rcol->addWidget(m_tasks);
        rcol->addStretch(1);
        // Each column scrolls by itself. The width left after the gap is shared 5 to 6, so 1100
        // becomes 500 and 600.
        row->addWidget(makeTodoScroll(left), 5);
        row->addWidget(makeTodoScroll(right), 6);
        col->addLayout(row, 1);
    }
    l->addWidget(m_body);
    // setParent(nullptr) hid the parts, so they need to be shown again. This also shows a footer
    // that should be hidden on today, which the rebuild requested next corrects.
    for (QWidget* w : {m_bar, m_review, m_tasks, m_focus, m_foot}) w->show();
    requestRebuild();
}

QList<TodoHighlight> TodoBoard::highlights() const {
    const TodoStore& store = TodoStore::instance();
    TodoBoardRules::DayFacts f;
    f.tasks = store.tasksOn(m_day);
    f.focusMinutes = TodoBoardRules::focusMinutesOn(PomodoroState::instance().sessions(), m_day);
    f.playMinutes = PlayLog::minutesOn(m_day.startOfDay());
    f.moods = store.moodsOn(m_day);
    f.isToday = m_day == Clock::today();
    // AppState is asked about today's check-in, so for another day these facts keep their
    // defaults.
    if (f.isToday) {
        f.checkedIn = AppState::instance().checkedInToday();
        f.checkinStreak = AppState::instance().checkinStreak();
    }
    return TodoBoardRules::highlights(f);
}

void TodoBoard::requestRebuild() {
    // isVisible() is also false while a parent is hidden. Several requests made in that time end
    // in a single rebuild at the next show.
    if (!isVisible()) {
        m_dirty = true;
        return;
    }
    rebuild();
}

void TodoBoard::focusChanged() {
    const QList<PomoSession>& sessions = PomodoroState::instance().sessions();
    // The list is compared by its length and the time of its last session, an empty list giving an
    // invalid time. Both were noted by rebuild(), so a signal that leaves them unchanged costs
    // nothing more.
    const QDateTime last = sessions.isEmpty() ? QDateTime() : sessions.last().at;
    if (sessions.size() == m_sessionCount && last == m_lastSession) return;
    requestRebuild();
}

void TodoBoard::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!m_dirty) return;
    m_dirty = false;
    rebuild();
}

void TodoBoard::rebuild() {
    ++m_rebuilds;
    m_dirty = false;
    {
        // Noted on each rebuild, so focusChanged() compares with the sessions now on show.
        const QList<PomoSession>& sessions = PomodoroState::instance().sessions();
        m_sessionCount = sessions.size();
        m_lastSession = sessions.isEmpty() ? QDateTime() : sessions.last().at;
    }
    const TodoStore& store = TodoStore::instance();
    const TovraColors c = TovraContext::c(this);
    const QDate today = Clock::today();
    const bool isToday = m_day == today;
    m_chip->setLabel(TodoBoardRules::dayChip(m_day, today));
    m_todayChip->setVisible(!isToday);
    m_footer->setText(TodoBoardRules::footer(m_day, today));
    m_footer->setVisible(!isToday);

    // Review panel: the first four highlights, the review, the automatic line.
    const QList<TodoHighlight> all = highlights();
    const QList<TodoHighlight> shown = all.mid(0, 4);
    QStringList texts;
    for (const auto* t : std::as_const(m_highlightTexts)) texts.append(t->text());
    QStringList want;
    for (const auto& h : shown) want.append(h.text);
    // Rows are replaced when a text differs from those on show, so a rebuild for another reason
    // leaves the widgets alone.
    if (texts != want) {
        for (QWidget* r : std::as_const(m_highlightRows)) {
            // deleteLater() keeps the row until control returns to the event loop. hide() takes it
            // out of the layout now, so old and new rows do not stand together.
            r->hide();
            r->deleteLater();
        }
        m_highlightRows.clear();
        m_highlightTexts.clear();
        for (const TodoHighlight& h : shown) {
            TovraTextView* t = nullptr;
            QWidget* row = highlightRow(h, false, &t);
            m_highlightBox->addWidget(row);
            m_highlightRows.append(row);
            m_highlightTexts.append(t);
        }
        // The new icons were made without a colour.
        tintHighlightIcons(m_review);
    }
    m_noHighlights->setVisible(shown.isEmpty());
    const auto review = store.reviewFor(m_day);
    m_reviewLine->setText(review ? u"复盘："_s + review->text : QString());
    m_reviewLine->setVisible(review.has_value());
    m_autoLine->setText(TodoBoardRules::autoReviewLine(store.autoReviewEnabled(), store.autoReviewTime()));

    // Task panel: the selected day's figures, the week ending today.
    const TodoBoardRules::TaskFigures f = TodoBoardRules::taskFigures(store.tasksOn(m_day));
    m_percent->setText(f.percent);
    m_ratio->setText(f.ratio);
    m_progress->setColors(c.accent, c.line2);
    // The bar gets a share between 0 and 1, and an equal one is not set again.
    const double rate = std::clamp(f.rate, 0.0, 1.0);
    if (rate != m_progress->value()) m_progress->setValue(rate);
    // With 3 of 5 tasks done the cells read 3, 2, the streak and 5. The streak comes from the
    // store without regard to the selected day.
    m_stats[0]->setText(QString::number(f.done));
    m_stats[1]->setText(QString::number(f.n - f.done));
    m_stats[2]->setText(QString::number(store.streak()) + u" 天"_s);
    m_stats[3]->setText(QString::number(f.n) + u" 条"_s);
    QList<int> doneWeek;
    int sum = 0;
    // Counts and labels are paired by position, so weekDone() has to run from the oldest day to
    // today, as weekLabels() does.
    for (const DayCount& d : store.weekDone()) {
        doneWeek.append(d.count);
        sum += d.count;
    }
    m_weekSum->setText(u"合计 %1 条"_s.arg(sum));
    m_taskBars->setValues(doneWeek, weekLabels(today));

    // Focus panel: always today and the seven days ending today.
    const QList<PomoSession>& sessions = PomodoroState::instance().sessions();
    m_focusBig->setText(QString::number(TodoBoardRules::focusMinutesOn(sessions, dayOf(Clock::now()))));
    QList<int> focusWeek;
    int focusSum = 0;
    // Six days ago comes first and today last, to match the labels.
    for (int k = 6; k >= 0; --k) {
        const int m = TodoBoardRules::focusMinutesOn(sessions, today.addDays(-k));
        focusWeek.append(m);
        focusSum += m;
    }
    m_focusWeek->setText(u"%1 分钟"_s.arg(focusSum));
    m_focusBars->setValues(focusWeek, weekLabels(today));
}

void TodoBoard::setDay(const QDate& day) {
    // An invalid date or the day already on show changes nothing. rebuild() is called directly and
    // not through requestRebuild(), so the labels are right on return even if the board is hidden.
    if (!day.isValid() || day == m_day) return;
    m_day = day;
    rebuild();
}

// addDays() carries over months: -1 from 1 March 2023 gives 28 February.
void TodoBoard::stepDay(int days) { setDay(m_day.addDays(days)); }

QCoro::Task<> TodoBoard::pickDay() {
    // The board can be deleted while the picker is open, and the coroutine still resumes. The
    // guarded pointer is tested before a member is touched; a picker closed without a date leaves
    // the day as it is.
    QPointer<TodoBoard> self(this);
    const auto d = co_await showTodoDatePicker(this, m_day);
    if (!self || !d) co_return;
    setDay(*d);
}

QCoro::Task<> TodoBoard::openDayDetail() {
    QPointer<TodoBoard> self(this);
    const TodoStore& store = TodoStore::instance();
    // Copied before the wait, so the sheet and the editor after it keep to one day even if m_day
    // changes meanwhile.
    const QDate day = m_day;
    const QList<TodoHighlight> list = highlights();
    const std::optional<DailyReview> review = store.reviewFor(day);
    const QString line = TodoBoardRules::autoReviewLine(store.autoReviewEnabled(), store.autoReviewTime());
    // Shared by this coroutine and the button's handler, so the flag lives as long as either of
    // them needs it.
    auto editAfter = std::make_shared<bool>(false);
    auto build = [day, list, review, line, editAfter](Route&) -> QWidget* {
        auto* sheet = new TodoDayDetailSheet(day, list, review, line, {});
        // The button notes the wish and closes the sheet. The editor opens after the wait below
        // has ended, and not on top of the sheet.
        QObject::connect(sheet->editButton(), &Pressable::activated, sheet, [sheet, editAfter] {
            *editAfter = true;
            tovraCloseRoute(sheet);
        });
        return new TodoScope(sheet);
    };
    co_await showTovraSheet(this, {.backgroundColor = QColor(0, 0, 0, 0), .maxWidth = 620, .isScrollControlled = true}, build);
    if (!self || !*editAfter) co_return;
    co_await showReviewEditor(this, day);
}

QCoro::Task<> TodoBoard::maybeAutoReview() {
    if (m_tried) co_return;
    // Set before the first wait, so a second call made while this one is suspended returns above.
    m_tried = true;
    QPointer<TodoBoard> self(this);
    TodoStore& store = TodoStore::instance();
    // Decided on the stored planner, not on the empty one of a load under way.
    co_await store.ensureInit();
    if (!self) co_return;
    // Read after the load, which may take a while. today then stays fixed: an answer that arrives
    // after midnight is still stored under the day it was asked for.
    const QDateTime now = Clock::now();
    const QDate today = dayOf(now);
    if (!TodoBoardRules::autoReviewDue(store.autoReviewEnabled(), store.autoReviewTime(), now, store.reviewFor(today).has_value()))
        co_return;
    try {
        const int focus = TodoBoardRules::focusMinutesOn(PomodoroState::instance().sessions(), today);
        TodoAi::Complete complete = [](QString content, int maxTokens, QString system, double temperature) -> QCoro::Task<QString> {
            QCoro::Task<QString> pending = AiService::completeContent(OrderedJson(content), maxTokens, system, temperature);
            co_return co_await std::move(pending);
        };
        QCoro::Task<QString> asked = TodoAi::summary(today, focus, store.moodsOn(today), store.streak(), store.tasksOn(today), complete);
        const QString text = co_await std::move(asked);
        if (!self) co_return;
        // Written by hand while the assistant worked: the user's text stays.
        if (store.reviewFor(today)) co_return;
        // No wait lies between the check above and this call, so the save starts from the state
        // just checked.
        QCoro::Task<> saved = store.saveReview(today, text, true, true);
        co_await std::move(saved);
        // The board may also go away during the save. The coroutine still finishes, and just the
        // redraw is left out.
        if (self) requestRebuild();
    } catch (...) {
        // Silent: nothing stored, no second attempt from this board.
    }
}
