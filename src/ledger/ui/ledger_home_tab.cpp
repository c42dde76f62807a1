/*
 * Shows one month of the ledger as a scrolling column of cards: balance, observations, daily
 * chart, category shares, budgets if there are any, and recent entries. Cards are not patched in
 * place: a change of store, insight, month, chart range or skin ends in render, which discards the
 * column and builds it again from LedgerStore and LedgerOverview. What has to survive a rebuild
 * therefore lives in the tab itself, such as the month, the range and the insight object. The
 * small widgets defined first look up the skin when they paint, but some colours are read while a
 * card is built and hold until the next render.
 */
#include "ledger/ui/ledger_home_tab.h"
#include "theme/color_math.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "ledger/ledger_dates.h"
#include "ledger/ledger_insight.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_overview.h"
#include "ledger/ledger_store.h"
#include "ledger/ui/ledger_charts.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_entry_sheet.h"
#include "ledger/ui/ledger_look.h"
#include "ledger/ui/ledger_plan_sheet.h"
#include "theme/motion.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTrendUp = uR"(<path d="M3 17 9.5 10.5l4 4L21 7"/><path d="M15 7h6v6"/>)"_s;
const QString kArrowRight = uR"(<path d="M5 12h14"/><path d="m13 6 6 6-6 6"/>)"_s;
const QString kRefresh = uR"(<path d="M21 12a9 9 0 1 1-2.64-6.36"/><path d="M21 3v6h-6"/>)"_s;

// The style is a callback and not a finished value, so the role is looked up in the widget's own
// skin when the text asks for it. Everything is captured by value because the callback outlives
// this call.
LedgerText* ledgerText(const QString& t, double size, LedgerRole role, int weight = 400, std::optional<double> height = std::nullopt) {
    return new LedgerText(t, [size, role, weight, height](const QWidget* w) {
        return LedgerTypeX::lui(w, size, {.color = role(TovraContext::c(w)), .height = height, .weight = weight});
    });
}

// These return functions from palette to colour, so a label can resolve its colour later and does
// not freeze the one in force at build time.
LedgerRole inkSoft() { return [](const TovraColors& c) { return c.inkSoft; }; }
LedgerRole ink2() { return [](const TovraColors& c) { return c.ink2; }; }
LedgerRole ink() { return [](const TovraColors& c) { return c.ink; }; }
LedgerRole danger() { return [](const TovraColors& c) { return c.danger; }; }
LedgerRole balanceRole(bool negative) { return negative ? danger() : [](const TovraColors& c) { return c.mintInk; }; }

// A card on a coloured field.
QWidget* fieldCard(FieldTone tone, QWidget* body, const QMargins& padding, const QString& name) {
    auto* card = new TovraCard(body);
    card->setPadding(padding);
    // The nesting is scope, card, body, and the scope is what callers receive. It carries the
    // object name, and render sets the outer margins on its layout, so the returned widget must
    // have one.
    auto* scope = new TovraFieldScope(tone, card);
    scope->setObjectName(name);
    return scope;
}

// Installs the layout on the widget, unlike row, whose layout is still loose when it is returned.
QVBoxLayout* column(QWidget* w, int spacing = 0) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// The layout has no parent yet. The caller must add it to another layout, which then owns it and
// gives the widgets inside their parent.
QHBoxLayout* row(int spacing = 0) {
    auto* l = new QHBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// The round plan button of the month row.
class PlanButton : public Pressable {
public:
    PlanButton(const QString& label, QWidget* parent = nullptr) : Pressable(parent) {
        setStyle({.pressedScale = 0.94, .radius = 999, .hoverLift = 0});
        setActive(true);
        setObjectName(u"ledger-plan-button"_s);
        // The button draws only an icon, so the label reaches the user through the accessible name
        // and the tooltip.
        setAccessibleName(label);
        setToolTip(label);
        setFixedSize(38, 38);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ColorMath::withAlpha(c.accent, 110), 1));
        p.setBrush(ColorMath::withAlpha(c.accent, 28));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // Centred by hand as 10 + 18 + 10 = 38, the fixed size set in the constructor.
        AppIcon::paint(p, QRectF(10, 10, 18, 18), strokeSvg(kTrendUp, 2.0), c.accentInk);
    }
};

// A one-line figure scaled down (never up) to its width.
class FitFigure : public QWidget {
public:
    FitFigure(const QString& t, bool negative) : m_text(t), m_negative(negative) {
        setObjectName(u"ledger-balance"_s);
        setAccessibleName(t);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Inside this class the name hides the free function ledgerText, so a call to the helper from
    // here would need the :: prefix.
    QString ledgerText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        TovraTextStyle s = LedgerTypeX::lhand(this, m_negative ? c.danger : c.mintInk, 40, {.height = 1.0, .weight = 700});
        const double natural = TovraText::measure(m_text, s, 0, {.maxLines = 1}).width();
        // Text width grows about in step with the font size, so one measurement is enough. A
        // figure 300 px wide at size 40 in a 240 px widget is drawn at 40 * 240 / 300 = 32. The
        // widget keeps its fixed height of 44 either way.
        if (natural > width() && natural > 0) s.size *= width() / natural;
        TovraText::paint(p, QRectF(rect()), m_text, s, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }

private:
    QString m_text;
    bool m_negative;
};

class VRule : public QWidget {
public:
    VRule() { setFixedSize(1, 42); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), TovraContext::c(this).line); }
};

// The yellow box that asks for a plan.
class PlanHint : public Pressable {
public:
    explicit PlanHint(QWidget* parent = nullptr) : Pressable(parent) {
        setStyle({.pressedScale = 0.98, .radius = AppRadii::inner(), .hoverLift = 2});
        setActive(true);
        setObjectName(u"ledger-plan-hint"_s);
        setAccessibleName(label());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height is worked out from the font once, rounded up so that the line is not clipped.
        // It stays fixed for the life of this hint, and each render that needs a hint makes a new
        // one.
        setFixedHeight(int(std::ceil(style().lineHeight() + 18)));
    }
    static QString label() { return u"设置本月预算与收入，zuzu 才能提醒你超支"_s; }

protected:
    // Hides QWidget::style() within this class; code here that wants the QStyle has to name the
    // base class.
    TovraTextStyle style() const { return LedgerTypeX::lui(this, 12, {.color = TovraContext::c(this).ink2}); }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.tintYellow);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::inner(), AppRadii::inner());
        const double cy = height() / 2.0;
        AppIcon::paint(p, QRectF(12, cy - 7.5, 15, 15), strokeSvg(kTrendUp, 2.0), c.accentInk);
        AppIcon::paint(p, QRectF(width() - 12 - 14, cy - 7, 14, 14), strokeSvg(kArrowRight, 2.0), c.inkSoft);
        // The text starts at 12 + 15 + 6 = 33, after the left icon and its gap, and leaves 12 + 14
        // + 6 = 32 for the arrow on the right. A hint 300 px wide thus has 235 px for the text.
        // Changing an icon's size means changing both sums.
        TovraText::paint(p, QRectF(12 + 15 + 6, 0, width() - 12 - 15 - 6 - 12 - 14 - 6, height()), label(), style(),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }
};

// One segment of the chart's range toggle.
class RangeSegment : public Pressable {
public:
    RangeSegment(const QString& label, bool current, QWidget* parent) : Pressable(parent), m_label(label) {
        setStyle({.pressedScale = 0.97, .radius = 999, .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setAccessibleName(label);
        // Starts at its end value, so a segment made by a rebuild appears settled and does not
        // fade in each time.
        m_sel = new MotionValue(this, [this] { update(); }, current ? 1.0 : 0.0);
        m_current = current;
    }
    void setCurrent(bool on) {
        m_current = on;
        // Animates from the present value and not from 0 or 1, so a change in the middle of a fade
        // goes on without a jump. Text colour and weight follow m_current and switch at once; only
        // the fill fades.
        m_sel->animate(m_sel->value(), on ? 1.0 : 0.0, 160, TovraCurves::easeOut());
        update();
    }
    bool isCurrent() const { return m_current; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        // The fill's alpha runs from 0 to 40 with the animation; halfway it is 20.
        p.setBrush(ColorMath::withAlpha(c.accent, int(std::round(40 * m_sel->value()))));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const TovraTextStyle s = LedgerTypeX::lui(this, 11, {.color = m_current ? c.accentInk : c.inkSoft, .weight = m_current ? 700 : 400});
        TovraText::paint(p, r, m_label, s, {.alignment = Qt::AlignCenter, .maxLines = 1});
    }

private:
    QString m_label;
    bool m_current = false;
    MotionValue* m_sel = nullptr;
};

// The small circle of the insight card.
class RefreshButton : public Pressable {
public:
    // The busy state is fixed for the life of the button. When the insight signals a change, the
    // whole card is rebuilt with a new button, so there is no setter.
    explicit RefreshButton(bool busy, QWidget* parent = nullptr) : Pressable(parent), m_busy(busy) {
        setStyle({.pressedScale = 0.9, .radius = 999, .hoverLift = 0});
        setActive(!busy);
        setObjectName(u"ledger-insight-refresh"_s);
        setAccessibleName(busy ? u"正在分析"_s : u"重新分析"_s);
        setToolTip(u"重新分析"_s);
        setFixedSize(28, 28);
        if (busy) {
            auto* spin = new TovraSpinner(12, this);
            // Centred in the 28 px circle as 8 + 12 + 8. It takes the place of the icon, which
            // paintContent leaves out while busy.
            spin->setGeometry(8, 8, 12, 12);
        }
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface2);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (!m_busy) AppIcon::paint(p, QRectF(7, 7, 14, 14), strokeSvg(kRefresh, 2.0), c.inkSoft);
    }

private:
    bool m_busy;
};

class LedgerHomeDot : public QWidget {
public:
    LedgerHomeDot(double size, LedgerRole role, bool square = false) : m_role(std::move(role)), m_square(square) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The role is resolved at paint time, so a dot whose role reads the palette follows a new
        // skin with a plain repaint.
        p.setBrush(m_role(TovraContext::c(this)));
        if (m_square) p.drawRoundedRect(QRectF(rect()), AppRadii::xs(), AppRadii::xs());
        else p.drawEllipse(QRectF(rect()));
    }

private:
    LedgerRole m_role;
    bool m_square;
};

QWidget* legendDot(LedgerRole role, const QString& label) {
    auto* w = new QWidget;
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(4);
    r->addWidget(new LedgerHomeDot(7, std::move(role)), 0, Qt::AlignVCenter);
    auto* t = ledgerText(label, 11, inkSoft());
    // Fixed policies here and on the wrapper hold the entry at its natural width, so the stretch
    // in the legend row takes the spare room.
    t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    r->addWidget(t);
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return w;
}

// The donut and its legend: side by side from a content width of 420,
// stacked below it.
class ShareBody : public QWidget {
public:
    // Both widgets become children and are placed by hand in resizeEvent, as there is no layout.
    // The height-for-width flag lets the surrounding column ask how tall the body must be at its
    // actual width.
    ShareBody(LedgerDonutChart* donut, QWidget* legend) : m_donut(donut), m_legend(legend) {
        donut->setParent(this);
        legend->setParent(this);
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    static bool narrow(int w) { return w < 420; }
    bool hasHeightForWidth() const override { return true; }
    // With a legend 80 px high, a width of 360 is narrow and needs 112 + 10 + 80 = 202. A width of
    // 460 leaves 460 - 132 - 18 = 310 for the legend and needs max(132, 80) = 132. The breakpoint,
    // diameters and gaps must match those in resizeEvent, or the parts would not fit the height
    // granted.
    int heightForWidth(int w) const override {
        const int d = narrow(w) ? 112 : 132;
        const int lw = narrow(w) ? w : w - d - 18;
        // The width is held to at least 1, as the body can be asked before it has a real size. A
        // result of 0 or less means the legend has no height-for-width, and its size hint is used
        // instead.
        const int lh = m_legend->heightForWidth(std::max(lw, 1));
        const int legendH = lh > 0 ? lh : m_legend->sizeHint().height();
        return narrow(w) ? d + 10 + legendH : std::max(d, legendH);
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }
    bool isNarrow() const { return narrow(width()); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = width();
        const int d = narrow(w) ? 112 : 132;
        // Replaces the size the donut was created with, since the diameter depends on the width.
        m_donut->setFixedSize(d, d);
        if (narrow(w)) {
            m_donut->move((w - d) / 2, 0);
            m_legend->setGeometry(0, d + 10, w, height() - d - 10);
        } else {
            // Capped at the body's own height, so the centred legend never starts above the top
            // edge.
            const int lh = std::min(height(), std::max(m_legend->heightForWidth(w - d - 18), m_legend->sizeHint().height()));
            m_donut->move(0, (height() - d) / 2);
            m_legend->setGeometry(d + 18, (height() - lh) / 2, w - d - 18, lh);
        }
    }

private:
    LedgerDonutChart* m_donut;
    QWidget* m_legend;
};

}  // namespace

LedgerHomeTab::LedgerHomeTab(const QString& month, QWidget* parent) : QWidget(parent), m_month(month) {
    setObjectName(u"LedgerHomeTab"_s);
    // Must exist before the first render, because insightCard reads its lines and busy state.
    m_insight = new LedgerInsight(month, this);
    auto* holder = new QWidget;
    holder->setObjectName(u"ledger-home-content"_s);
    holder->setAutoFillBackground(false);
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(0, 4, 0, 0);
    m_column->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"ledger-home-scroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false);  // setWidget turns it on
    TovraScrollBehavior::apply(m_scroll);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // The cards are redrawn from the store first and the insight is told afterwards. If it then
    // signals a change of its own, render simply runs again.
    connect(&LedgerStore::instance(), &LedgerStore::changed, this, [this] {
        render();
        m_insight->storeChanged();
    });
    connect(m_insight, &LedgerInsight::changed, this, &LedgerHomeTab::render);
    render();
}

void LedgerHomeTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A show event comes each time the tab is shown again; the flag limits the automatic analysis
    // to the first one.
    if (m_started) return;
    m_started = true;
    // After the first frame, as the tab's own first analysis.
    QTimer::singleShot(0, m_insight, [insight = m_insight] {
        // The insight is also the timer's context object, so this call is dropped if it is
        // destroyed before the timer fires.
        auto task = insight->refresh();
        Q_UNUSED(task);
    });
}

bool LedgerHomeTab::event(QEvent* e) {
    // Colours picked at build time (fixed figures) follow a new palette.
    if (e->type() == TovraContext::skinChangeEvent() && !m_renderQueued) {
        // Several skin events before the timer fires are folded into one render. The rebuild is
        // put off because render discards child widgets, which should not happen in the middle of
        // event delivery.
        m_renderQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before rendering, so a skin change that arrives during the rebuild can queue
            // another one.
            m_renderQueued = false;
            render();
        });
    }
    return QWidget::event(e);
}

void LedgerHomeTab::setMonth(const QString& month) {
    // Setting the same month again costs nothing: no rebuild and no call to the insight.
    if (month == m_month) return;
    m_month = month;
    render();
    m_insight->setMonth(month);
}

void LedgerHomeTab::setChartRange(int range) {
    // 0 is the last seven days and 1 the whole month, the same numbers chartCard uses for its
    // segments. Other values are pulled to the nearer end, so 5 becomes 1 and -1 becomes 0.
    m_range = std::clamp(range, 0, 1);
    render();
}

void LedgerHomeTab::openPlan() {
    auto task = showLedgerPlanSheet(this, m_month);
    Q_UNUSED(task);
}

// Replaces every widget in the column, so a pointer to a card or to something inside it is stale
// after this call. State that has to last belongs in the tab or the store.
void LedgerHomeTab::render() {
    ++m_renders;
    // Keyboard focus comes back to the control of the same name.
    QString focused;
    // Noted before the old widgets go. If ledger-range-1 has the focus when it triggers the
    // rebuild, the new segment of that name gets it back. This works only while controls keep the
    // same object name from one build to the next.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) focused = f->objectName();
    while (QLayoutItem* it = m_column->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            // Unparented at once, so the search for the focus name below cannot find an old
            // widget. Deletion waits for the event loop because render can run inside a signal of
            // one of these widgets, such as a range segment being pressed.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt passes ownership of the item to the caller. Deleting the item does not delete its
        // widget, and spacers have nothing else to release.
        delete it;
    }
    // Each card's scope holds the side insets and the gap below the card,
    // so the card's shadow has room to fall.
    QList<QWidget*> cards{overviewCard(), insightCard(), chartCard(), shareCard()};
    if (!LedgerStore::instance().categoryBudgets(m_month).isEmpty()) cards.append(budgetCard());
    cards.append(recentCard());
    m_column->addWidget(monthRow());
    m_column->addSpacing(10);
    for (int i = 0; i < cards.size(); ++i) {
        // With five cards the first four get a gap of 12 below and the fifth gets 96, free room
        // that lets the last card scroll clear of the bottom edge.
        cards[i]->layout()->setContentsMargins(16, 0, 16, i + 1 < cards.size() ? 12 : 96);
        m_column->addWidget(cards[i]);
    }
    // Keeps the cards at the top when they are shorter than the viewport.
    m_column->addStretch(1);
    // If the control is no longer there, as when the budget card has dropped out, the focus is not
    // restored. isVisibleTo asks whether the control would show along with the tab, so a tab that
    // is hidden for now still passes.
    if (!focused.isEmpty())
        if (auto* w = m_scroll->widget()->findChild<QWidget*>(focused); w && w->isVisibleTo(this)) w->setFocus(Qt::OtherFocusReason);
}

QWidget* LedgerHomeTab::monthRow() {
    auto* w = new QWidget;
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(16, 0, 16, 0);
    auto* switcher = new LedgerMonthSwitcher(m_month, w);
    switcher->setObjectName(u"ledger-month-switcher"_s);
    // The switcher only passes the wish on as a signal. m_month stays as it is until someone calls
    // setMonth.
    connect(switcher, &LedgerMonthSwitcher::changed, this, &LedgerHomeTab::monthChanged);
    r->addWidget(switcher, 0, Qt::AlignVCenter);
    r->addStretch(1);
    // Only the plan label is taken from this result; overviewCard computes the same card again for
    // its figures.
    const LedgerOverview::Card card = LedgerOverview::card(LedgerStore::instance().summaryFor(m_month),
                                                           LedgerStore::instance().planFor(m_month), m_month, Clock::now());
    auto* plan = new PlanButton(card.planLabel, w);
    connect(plan, &Pressable::activated, this, &LedgerHomeTab::openPlan);
    r->addWidget(plan, 0, Qt::AlignVCenter);
    return w;
}

// The texts and flags come ready-made from LedgerOverview::card, so this method decides only which
// parts appear and in which colour. Without a budget the hint stands where the budget bar would
// be.
QWidget* LedgerHomeTab::overviewCard() {
    const LedgerStore& store = LedgerStore::instance();
    const LedgerOverview::Card k = LedgerOverview::card(store.summaryFor(m_month), store.planFor(m_month), m_month, Clock::now());
    auto* body = new QWidget;
    auto* col = column(body);
    auto* head = row(0);
    auto* tile = new LedgerIconTile(u"wallet"_s, QColor(), 34);
    // The tile is created with an invalid colour, and this role supplies the real one from the
    // palette.
    tile->setColorRole([](const TovraColors& c) { return c.accent; });
    head->addWidget(tile);
    head->addSpacing(9);
    head->addWidget(ledgerText(u"本月结余"_s, 14, inkSoft(), 700), 0);
    head->addStretch(1);
    if (!k.countText.isEmpty()) {
        auto* count = ledgerText(k.countText, 11, inkSoft());
        count->setObjectName(u"ledger-count"_s);
        head->addWidget(count);
    }
    col->addLayout(head);
    col->addSpacing(4);
    col->addWidget(new FitFigure(k.balanceText, k.negative));
    col->addSpacing(10);

    // The stats and the budget bar are given plain colours from this copy and not roles. They
    // cannot follow a new skin by themselves, which is why event queues a render.
    const TovraColors c = TovraContext::c(this);
    auto* stats = row(0);
    struct StatSpec { QString label, value, note; LedgerRole role; const char* name; };
    const StatSpec specs[] = {
        {u"支出"_s, k.expenseText, k.expenseNote, ink(), "ledger-stat-expense"},
        {u"收入"_s, k.incomeText, k.incomeNote, [](const TovraColors& t) { return t.mintInk; }, "ledger-stat-income"},
        {u"储蓄率"_s, k.savingText, k.savingNote, balanceRole(k.negative), "ledger-stat-saving"},
    };
    for (int i = 0; i < 3; ++i) {
        // The rule goes before each stat but the first, so three stats have two rules between
        // them.
        if (i > 0) {
            stats->addWidget(new VRule, 0, Qt::AlignVCenter);
            stats->addSpacing(10);
        }
        auto* stat = new LedgerStat(specs[i].label, specs[i].value, specs[i].note, specs[i].role(c));
        stat->setObjectName(QString::fromLatin1(specs[i].name));
        stat->setAccessibleDescription(specs[i].note);
        stats->addWidget(stat, 1);
    }
    col->addLayout(stats);
    col->addSpacing(12);

    if (!k.hasBudget) {
        auto* hint = new PlanHint;
        connect(hint, &Pressable::activated, this, &LedgerHomeTab::openPlan);
        col->addWidget(hint);
    } else {
        auto* top = row(0);
        top->addWidget(ledgerText(u"总预算"_s, 11, inkSoft()));
        top->addStretch(1);
        auto* left = ledgerText(k.budgetLeftText, 11, k.over ? danger() : ink2(), 700);
        left->setObjectName(u"ledger-budget-left"_s);
        top->addWidget(left);
        col->addLayout(top);
        col->addSpacing(5);
        auto* bar = new LedgerProgress(k.budgetProgress, c.accent, c.accent2, 7, k.over);
        bar->setObjectName(u"ledger-budget-bar"_s);
        col->addWidget(bar);
        col->addSpacing(6);
        auto* bottom = row(0);
        auto* used = ledgerText(k.usedText, 11, inkSoft());
        used->setObjectName(u"ledger-budget-used"_s);
        bottom->addWidget(used);
        bottom->addStretch(1);
        // Once the budget is exceeded there is no allowance to show, so the line is left out even
        // if a text exists.
        if (!k.over && !k.allowanceText.isEmpty()) {
            auto* allowance = ledgerText(k.allowanceText, 11, inkSoft());
            allowance->setObjectName(u"ledger-allowance"_s);
            bottom->addWidget(allowance);
        }
        col->addLayout(bottom);
    }
    return fieldCard(FieldTone::deep, body, QMargins(16, 14, 16, 14), u"ledger-overview-card"_s);
}

QWidget* LedgerHomeTab::insightCard() {
    auto* body = new QWidget;
    auto* col = column(body);
    auto* head = row(0);
    head->addWidget(new LedgerText(u"zuzu 的观察"_s, [](const QWidget* w) { return LedgerTypeX::lheading(w, 18); }), 1);
    // The busy state is read here at build time; the insight's changed signal rebuilds the card
    // and so refreshes it.
    auto* refresh = new RefreshButton(m_insight->analyzing());
    // Captures the insight and not the button, because a render during the analysis replaces the
    // button.
    connect(refresh, &Pressable::activated, m_insight, [insight = m_insight] {
        // Keeps a press from starting a second analysis while one is running. The true sets a
        // request by the user apart from the automatic first run, which passes nothing.
        if (insight->analyzing()) return;
        auto task = insight->refresh(true);
        Q_UNUSED(task);
    });
    head->addWidget(refresh, 0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addSpacing(6);
    const QStringList lines = m_insight->lines();
    // With no lines the placeholder is shown and the loop below does nothing, so the two never
    // appear together.
    if (lines.isEmpty()) {
        auto* t = ledgerText(m_insight->placeholder(), 13, inkSoft(), 400, 1.6);
        t->setMaxLines(0);
        t->setObjectName(u"ledger-insight-empty"_s);
        col->addWidget(t);
    }
    for (int i = 0; i < lines.size(); ++i) {
        auto* r = row(0);
        auto* dot = new LedgerHomeDot(4, [](const TovraColors& c) { return c.accent; });
        // Centred on the first line.
        const double line = LedgerTypeX::lui(this, 13, {.height = 1.6}).lineHeight();
        // The box is one text line high and aligned to the top, so the dot stays beside the first
        // line when the text wraps.
        auto* dotBox = new QWidget;
        dotBox->setFixedSize(10, int(std::ceil(line)));
        dot->setParent(dotBox);
        // Half the line less half the 4 px dot: a line of 20.8 gives 8.4, rounded to 8.
        dot->move(0, int(std::round(line / 2 - 2)));
        r->addWidget(dotBox, 0, Qt::AlignTop);
        auto* t = ledgerText(lines[i], 13, ink2(), 400, 1.6);
        // The row holds a whole sentence, so the text has to be able to wrap.
        t->setMaxLines(0);
        t->setObjectName(u"ledger-insight-line-"_s + QString::number(i));
        r->addWidget(t, 1);
        col->addLayout(r);
        col->addSpacing(4);
    }
    col->addSpacing(4);
    return fieldCard(FieldTone::primary, body, QMargins(14, 12, 14, 12), u"ledger-insight-card"_s);
}

QWidget* LedgerHomeTab::chartCard() {
    const LedgerStore& store = LedgerStore::instance();
    auto* body = new QWidget;
    auto* col = column(body);
    auto* toggle = new QWidget;
    toggle->setObjectName(u"ledger-range-toggle"_s);
    toggle->setFixedSize(116, 30);
    auto* tr = new QHBoxLayout(toggle);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(0);
    const QString labels[] = {u"7 天"_s, u"本月"_s};
    for (int v = 0; v < 2; ++v) {
        auto* seg = new RangeSegment(labels[v], m_range == v, toggle);
        seg->setObjectName(u"ledger-range-"_s + QString::number(v));
        // setChartRange rebuilds the tab while this segment is still sending its signal. That
        // works because render leaves the deletion to the event loop.
        connect(seg, &Pressable::activated, this, [this, v] { setChartRange(v); });
        tr->addWidget(seg, 1);
    }
    auto* title = new LedgerSectionTitle(u"每日支出"_s, m_range == 0 ? u"最近 7 天"_s : u"本月每天"_s, toggle);
    col->addWidget(title);
    col->addSpacing(6);
    // The store supplies the totals of the shown month, and chartDays picks the days for the range
    // with the current time as reference.
    const QList<LedgerDayTotal> days = LedgerOverview::chartDays(store.dailyTotals(m_month), m_range, m_month, Clock::now());
    auto* chart = new LedgerBarChart(days, 128);
    chart->setObjectName(u"ledger-bar-chart"_s);
    col->addWidget(chart);
    col->addSpacing(4);
    auto* legend = row(0);
    // Both legend roles ignore the palette they are given and read the series colours.
    legend->addWidget(legendDot([](const TovraColors&) { return ledgerSeriesColors().accent; }, u"支出"_s));
    legend->addSpacing(12);
    legend->addWidget(legendDot([](const TovraColors&) { return ledgerSeriesColors().mintInk; }, u"收入"_s));
    legend->addStretch(1);
    auto* total = ledgerText(u"合计 "_s + ledgerMoney(store.summaryFor(m_month).expense), 11, inkSoft());
    total->setObjectName(u"ledger-chart-total"_s);
    legend->addWidget(total);
    col->addLayout(legend);
    return fieldCard(FieldTone::light, body, QMargins(14, 12, 14, 10), u"ledger-chart-card"_s);
}

QWidget* LedgerHomeTab::shareCard() {
    const LedgerStore& store = LedgerStore::instance();
    const LedgerSummary s = store.summaryFor(m_month);
    auto* body = new QWidget;
    auto* col = column(body);
    col->addWidget(new LedgerSectionTitle(u"分类占比"_s, u"本月支出结构"_s));
    col->addSpacing(8);
    // One slice can be a remainder, marked by rest, which has no category colour to use.
    const QList<LedgerOverview::Slice> slices = LedgerOverview::slices(s, store);
    if (slices.isEmpty()) {
        col->addSpacing(18);
        auto* t = ledgerText(u"还没有支出，记一笔就能看到分布"_s, 13, inkSoft());
        t->setTextAlignment(Qt::AlignCenter);
        t->setObjectName(u"ledger-share-empty"_s);
        col->addWidget(t);
        col->addSpacing(18);
    } else {
        const TovraColors c = TovraContext::c(this);
        QList<LedgerDonutSegment> segments;
        auto* legend = new QWidget;
        legend->setObjectName(u"ledger-share-legend"_s);
        auto* lc = column(legend);
        for (int i = 0; i < slices.size(); ++i) {
            const LedgerOverview::Slice& sl = slices[i];
            // fromRgba keeps the stored alpha, which the QColor constructor for a QRgb would drop.
            // The remainder takes a half-clear soft ink from the skin instead.
            const QColor color = sl.rest ? ColorMath::withAlpha(c.inkSoft, 150) : QColor::fromRgba(sl.color);
            segments.append({color, sl.label, sl.amount});
            auto* r = row(0);
            // Must give the same colour as the donut segment above, or the legend would not match
            // the ring. The category colour is captured by value because it is a local of this
            // loop.
            r->addWidget(new LedgerHomeDot(8, sl.rest ? LedgerRole([](const TovraColors& t) { return ColorMath::withAlpha(t.inkSoft, 150); })
                                           : LedgerRole([color](const TovraColors&) { return color; }),
                                 true),
                         0, Qt::AlignVCenter);
            r->addSpacing(6);
            auto* label = ledgerText(sl.label, 12, ink2());
            // An ignored width keeps a long name from widening the row, so the percentage at the
            // end keeps its place.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            label->setObjectName(u"ledger-share-label-"_s + QString::number(i));
            r->addWidget(label, 1);
            // Casting before the division keeps the fraction: 2500 of 10000 is 0.25. Without any
            // expense the share is 0, which avoids dividing by zero.
            auto* share = ledgerText(LedgerOverview::percentText(s.expense > 0 ? double(sl.amount) / double(s.expense) : 0), 11, inkSoft(), 700);
            share->setObjectName(u"ledger-share-pct-"_s + QString::number(i));
            r->addWidget(share);
            lc->addLayout(r);
            lc->addSpacing(5);
        }
        auto* donut = new LedgerDonutChart(segments, 132, u"本月支出"_s, ledgerMoney(s.expense, {.compact = true, .symbol = false}));
        // Takes both as its children and resets the donut to 112 px when the body is narrower than
        // 420.
        auto* share = new ShareBody(donut, legend);
        share->setObjectName(u"ledger-share-body"_s);
        col->addWidget(share);
    }
    return fieldCard(FieldTone::warm, body, QMargins(14, 12, 14, 12), u"ledger-share-card"_s);
}

// Called by render only when the month has category budgets, so there is no empty state here.
QWidget* LedgerHomeTab::budgetCard() {
    const LedgerStore& store = LedgerStore::instance();
    auto* body = new QWidget;
    auto* col = column(body);
    auto* adjust = new LedgerChip(u"调整"_s, std::nullopt, QString(), true, false);
    adjust->setObjectName(u"ledger-budget-adjust"_s);
    connect(adjust, &Pressable::activated, this, &LedgerHomeTab::openPlan);
    col->addWidget(new LedgerSectionTitle(u"分类预算"_s, u"超支的分类会排在最前"_s, adjust));
    col->addSpacing(8);
    // Drawn in the order the store returns them; the loop does not sort, so the subtitle's promise
    // of overspent categories first rests on the store.
    for (const LedgerCategoryBudget& b : store.categoryBudgets(m_month)) {
        // Spending exactly the budget does not count as over: 100 of 100 is still within it, 101
        // is not.
        const bool over = b.spent > b.budget;
        const QColor color = QColor::fromRgba(b.category.color);
        auto* block = new QWidget;
        block->setObjectName(u"ledger-budget-"_s + b.category.id);
        auto* bc = column(block);
        auto* r = row(0);
        r->addWidget(new LedgerIconTile(b.category.iconKey, color, 26, false, true), 0, Qt::AlignVCenter);
        r->addSpacing(7);
        auto* name = ledgerText(b.category.name, 13, ink(), 700);
        // As in the share legend, a long category name gives way so that the figures stay whole.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        r->addWidget(name, 1);
        auto* figures = ledgerText(ledgerMoney(b.spent, {.compact = true}) + u" / "_s + ledgerMoney(b.budget, {.compact = true}), 11,
                             over ? danger() : inkSoft());
        figures->setObjectName(u"ledger-budget-figures"_s);
        r->addWidget(figures);
        bc->addLayout(r);
        bc->addSpacing(5);
        // The ratio is passed on unclamped, so 150 spent of 100 arrives as 1.5 together with the
        // over flag. A budget of zero gives 0 and avoids the division.
        bc->addWidget(new LedgerProgress(b.budget > 0 ? double(b.spent) / double(b.budget) : 0, color, TovraContext::c(this).accent2, 5, over));
        col->addWidget(block);
        col->addSpacing(9);
    }
    return fieldCard(FieldTone::glass, body, QMargins(14, 12, 14, 12), u"ledger-budget-card"_s);
}

QWidget* LedgerHomeTab::recentCard() {
    const LedgerStore& store = LedgerStore::instance();
    auto* body = new QWidget;
    auto* col = column(body);
    // No month is passed, so this list is not tied to the month shown in the other cards.
    const QList<LedgerEntry> recent = store.recentEntries(5);
    if (recent.isEmpty()) {
        col->addWidget(new LedgerSectionTitle(u"最近账单"_s, u"还没有记录"_s));
        col->addSpacing(4);
        auto* empty = new LedgerEmptyState(u"从第一笔开始"_s, u"手动记一笔，或者截一张支付截图让 zuzu 帮你识别。"_s, u"去记一笔"_s);
        empty->setObjectName(u"ledger-recent-empty"_s);
        // Like the add chip in the other branch, this only emits addRequested; the tab itself does
        // not open an entry form.
        connect(empty, &LedgerEmptyState::action, this, &LedgerHomeTab::addRequested);
        col->addWidget(empty);
    } else {
        auto* add = new LedgerChip(u"记一笔"_s, std::nullopt, LedgerIcons::plus(), true, false);
        add->setObjectName(u"ledger-recent-add"_s);
        connect(add, &Pressable::activated, this, &LedgerHomeTab::addRequested);
        col->addWidget(new LedgerSectionTitle(u"最近账单"_s, u"点一行可以修改"_s, add));
        col->addSpacing(4);
        for (int i = 0; i < recent.size(); ++i) {
            const LedgerEntry& e = recent[i];
            auto* entryRow = new LedgerEntryRow(e, store.categoryOf(e.categoryId(), e.kind()));
            // Named after the entry and not its position, so the focus restored by render returns
            // to the same entry even when a newer one has pushed it down.
            entryRow->setObjectName(u"ledger-recent-"_s + e.id());
            // The entry is copied into the handler, since the list and the reference to its
            // element are gone by the time a row is pressed.
            connect(entryRow, &Pressable::activated, this, [this, e] {
                auto task = showLedgerEntrySheet(this, e);
                Q_UNUSED(task);
            });
            col->addWidget(entryRow);
            // Drawn between rows but not after the last. The skin's line colour keeps its hue and
            // has its alpha scaled by 140/255, so 255 becomes 140 and 128 becomes 70.
            if (i + 1 < recent.size()) col->addWidget(new TovraDivider(nullptr, ColorMath::withAlpha(TovraContext::c(this).line, TovraContext::c(this).line.alpha() * 140 / 255)));
        }
    }
    return fieldCard(FieldTone::glass, body, QMargins(14, 12, 14, 10), u"ledger-recent-card"_s);
}
