// The ledger, planner and calendar cards.
#include <QPainter>
#include <QPainterPath>

#include "calendar/calendar_store.h"
#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_store.h"
#include "home/ui/cards/home_card_parts.h"
#include "home/ui/cards/home_cards.h"
#include "home/home_day_tick.h"
#include "ledger/ui/ledger_charts.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_look.h"
#include "theme/ui/native.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"
#include "utils/lunar.h"
#include "velmor/pomodoro_state.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"

using namespace Qt::StringLiterals;
using namespace HomeCardParts;
using namespace HomeCardRules;

namespace {

// Bare shape markup with no svg root or stroke settings. chevron() wraps its paths through
// strokeSvg() before painting, while kList and kWallet go to RoleIcon as they stand.
const QString kList =
    uR"(<path d="M9 6h12M9 12h12M9 18h12"/><circle cx="4" cy="6" r="1.3"/><circle cx="4" cy="12" r="1.3"/><circle cx="4" cy="18" r="1.3"/>)"_s;
const QString kWallet =
    uR"(<path d="M3 7a2 2 0 0 1 2-2h13a1 1 0 0 1 1 1v2"/><path d="M3 7v11a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2V9a1 1 0 0 0-1-1H5"/><path d="M17 13h.01"/>)"_s;
const QString kChevronLeft = uR"(<path d="m15 18-6-6 6-6"/>)"_s;
const QString kChevronRight = uR"(<path d="m9 18 6-6-6-6"/>)"_s;

QString shortMoney(qint64 c, bool symbol = true) { return ledgerMoney(c, {.compact = true, .symbol = symbol}); }

// Wraps a layout in a plain widget. QBoxLayout::addLayout() takes a stretch but no alignment, so a
// nested row that needs both has to be added as a widget. setLayout() hands the layout to the
// widget, and the caller has to give the widget a parent.
QWidget* boxOf(QLayout* l) {
    auto* w = new QWidget;
    w->setLayout(l);
    return w;
}

}  // namespace

// ---------------------------------------------------------------- ledger

namespace {

// The month's largest categories, three or four by the room they get.
class CategoryList : public QWidget {
public:
    // Copies the summary, so the list goes on painting the numbers it was built with until the
    // card builds a new one. Mouse events pass through to what lies beneath, so the list doesn't
    // swallow presses meant for the card.
    explicit CategoryList(const LedgerSummary& summary, QWidget* parent = nullptr) : QWidget(parent), m_summary(summary) {
        setObjectName(u"ledger-categories"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Worked out from the current height on each call and not cached, so a resized list picks its
    // rows again at the next paint.
    QList<std::pair<QString, qint64>> rows() const { return ledgerTopCategories(m_summary, height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const TovraTextStyle s = TovraNativeType::ui(13, {.color = c.inkSoft, .weight = 500});
        const QList<std::pair<QString, qint64>> list = rows();
        const double rowH = s.lineHeight() + 2.5;
        // Centres the block of rows vertically. With a height of 100 and three rows of 20 the
        // first starts at (100 - 60) / 2 = 20. If the rows are taller than the widget, y starts
        // negative and the overflow is shared between top and bottom.
        double y = (height() - rowH * list.size()) / 2;
        const LedgerStore& store = LedgerStore::instance();
        for (const auto& [id, amount] : list) {
            const LedgerCategory cat = store.categoryOf(id);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(cat.color));
            p.drawEllipse(QRectF(0, y + (s.lineHeight() - 6) / 2, 6, 6));
            // The amount is measured first because the name gets what it leaves. At a width of 120
            // with a 40 wide amount, the name has 120 - 10 - 3 - 40 = 67 from x = 10 and ends at
            // 77, and the amount starts at 79. On a very narrow list the name's width stops at 0
            // and doesn't go negative.
            const QString money = shortMoney(amount, false);
            const double mw = TovraText::measure(money, s, 0).width();
            TovraText::paint(p, QRectF(10, y, std::max(0.0, width() - 10 - 3 - mw), s.lineHeight()), cat.name, s,
                             {.maxLines = 1, .wrap = false});
            TovraText::paint(p, QRectF(width() - mw - 1, y, mw + 1, s.lineHeight()), money, s, {.maxLines = 1, .wrap = false});
            y += rowH;
        }
    }
    bool event(QEvent* e) override {
        // Colours are looked up inside paintEvent(), so a repaint is enough to take on a new skin.
        // The event still goes on to QWidget.
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    LedgerSummary m_summary;
};

QWidget* ledgerTile(const QString& label, const QString& value, ColorFn color) {
    return new StatTile(label, value, lui(8.5, role(&TovraColors::inkSoft)), lui(11, std::move(color), 700), 4);
}

// Builds the title row shared by the three ledger forms. The layout comes back without a parent,
// so the caller must add it to its own. An empty month leaves out both the label and its gap.
// todayDanger picks the colour of today's figure, and rightAligned picks how that figure is held
// to the right edge.
QHBoxLayout* ledgerHeader(double icon, const QString& month, const QString& today, bool todayDanger, bool rightAligned) {
    auto* head = hbox();
    head->addWidget(new RoleIcon(kWallet, icon, role(&TovraColors::accentInk), 1.9));
    head->addSpacing(5);
    head->addWidget(text(u"记账"_s, lheading(14, role(&TovraColors::ink))));
    if (!month.isEmpty()) {
        head->addSpacing(8);
        head->addWidget(text(month, lui(11, role(&TovraColors::inkSoft))));
    }
    auto* t = text(today, lui(11, role(todayDanger ? &TovraColors::danger : &TovraColors::inkSoft), 700));
    t->setObjectName(u"ledger-today"_s);
    if (rightAligned) {
        // Ignored drops the text's own width from the layout's sums, so a long figure can't force
        // the card wider. The label takes the stretch and aligns its text right inside it. The
        // other branch keeps the label at its natural width and pushes it over with a spacer.
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        t->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        head->addWidget(t, 1);
    } else {
        head->addStretch();
        head->addWidget(t);
    }
    return head;
}

}  // namespace

// Follows the day tick as well as the store, because the month key, today's expense and the chart
// days are derived from Clock::today() and can change with no edit to the ledger.
LedgerHomeCard::LedgerHomeCard(QWidget* parent) : HomeCardBase(u"home-card:ledger"_s, QMargins(14, 12, 14, 12), parent) {
    setAccessibleName(u"记账"_s);
    follow(LedgerStore::instance());
    follow(HomeDayTick::instance());
    // Called from this constructor's body, where virtual calls already reach LedgerHomeCard's
    // overrides. During the base constructor they would not.
    refresh();
}

// Takes a fresh snapshot of what the builders draw from, stores it in the members and returns
// whether it differs from the previous one. The date counts as a difference by itself, since the
// large form prints a month label taken from m_today.
bool LedgerHomeCard::reread() {
    const LedgerStore& store = LedgerStore::instance();
    const QDate today = Clock::today();
    const QString month = LedgerDates::monthKey(today);
    const LedgerSummary s = store.summaryFor(month);
    const LedgerCardFigures f = ledgerFigures(s, store.planFor(month), store.todayExpense(), today);
    const QList<LedgerDayTotal> days = ledgerChartDays(store.dailyTotals(month), today);
    // Sizes are compared first, so the loop can index both lists with the same i. It stops at the
    // first day that differs.
    bool sameDays = days.size() == m_days.size();
    for (qsizetype i = 0; sameDays && i < days.size(); ++i)
        sameDays = days[i].day == m_days[i].day && days[i].expense == m_days[i].expense && days[i].income == m_days[i].income;
    // The comparison has to come before the assignments below, or it would test the new values
    // against themselves. byCategory gets its own test because moving 50 from one category to
    // another leaves the month's total expense alone, yet the category list must be redrawn.
    const bool changed = f != m_figures || s.byCategory != m_summary.byCategory || !sameDays || today != m_today;
    m_figures = f;
    m_summary = s;
    m_days = days;
    m_today = today;
    return changed;
}

// The form travels as a plain int, and build() casts it back to LedgerCardForm. Keep the two casts
// on the same enum.
int LedgerHomeCard::formFor(const QSizeF& room) const { return int(ledgerForm(room.width(), room.height())); }

// Each builder starts by setting a layout on host(), and a widget accepts a new layout only when
// it has none, so exactly one builder may run per build.
void LedgerHomeCard::build() {
    switch (LedgerCardForm(form())) {
    case LedgerCardForm::standard: buildStandard(); break;
    case LedgerCardForm::compact: buildCompact(); break;
    case LedgerCardForm::large: buildLarge(); break;
    }
}

// Stacks header, month figure, budget line and three tiles. The stretch under the header takes the
// spare height, which keeps the header at the top and gathers the rest at the bottom. Amounts
// arrive as ready strings from ledgerTexts(), while the figures decide colours and branches.
void LedgerHomeCard::buildStandard() {
    const LedgerCardFigures& f = m_figures;
    const LedgerCardTexts t = ledgerTexts(f);
    const TovraColors c = TovraContext::c(this);
    auto* col = vbox();
    host()->setLayout(col);
    // The empty month drops that label from the header. Today's figure takes the danger colour
    // once the day's expense reaches 1, so a day without spending stays soft.
    col->addLayout(ledgerHeader(16, {}, t.today, f.todayExpense >= 1, false));
    col->addStretch();
    auto* figure = hbox();
    auto* expense = fitText(t.expense, ldisplay(38, role(&TovraColors::ink)));
    expense->setObjectName(u"ledger-expense"_s);
    figure->addWidget(expense, 1, Qt::AlignBottom);
    figure->addSpacing(5);
    auto* cap = text(u"本月支出"_s, lui(9, role(&TovraColors::inkSoft)));
    cap->setRaise(2);
    figure->addWidget(cap, 0, Qt::AlignBottom);
    figure->addSpacing(8);
    auto* right = vbox(1);
    auto* income = text(t.income, lui(11, role(&TovraColors::mintInk), 700));
    income->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* balance = text(t.balance, lui(11, role(f.balance < 0 ? &TovraColors::danger : &TovraColors::inkSoft)));
    balance->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(income, 0, Qt::AlignRight);
    right->addWidget(balance, 0, Qt::AlignRight);
    figure->addLayout(right);
    col->addLayout(figure);
    col->addSpacing(6);
    // Without a budget there is no progress to show, so a one-line invitation takes the bar's
    // place. Its Ignored width keeps the sentence from setting a minimum width for the card.
    if (!f.hasBudget) {
        auto* invite = text(u"点开设置预算，zuzu 会帮你盯着"_s, lui(11, role(&TovraColors::inkSoft)));
        invite->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        col->addWidget(invite);
    } else {
        auto* line = hbox();
        line->addWidget(new LedgerProgress(f.budgetProgress, c.accent, c.danger, 5, f.over), 1, Qt::AlignVCenter);
        line->addSpacing(6);
        line->addWidget(text(t.used, lui(11, role(f.over ? &TovraColors::danger : &TovraColors::inkSoft))));
        col->addLayout(line);
    }
    col->addSpacing(8);
    auto* stats = hbox(6);
    stats->addWidget(ledgerTile(u"预算剩"_s, t.budgetTile, role(f.over ? &TovraColors::danger : &TovraColors::ink)), 1);
    stats->addWidget(ledgerTile(u"日均"_s, t.average, role(&TovraColors::ink)), 1);
    stats->addWidget(ledgerTile(u"本月"_s, t.countText, role(&TovraColors::ink)), 1);
    col->addLayout(stats);
}

// Equal stretches at the top and bottom centre the block vertically. This form has no tiles: the
// budget state is squeezed into a single status line.
void LedgerHomeCard::buildCompact() {
    const LedgerCardFigures& f = m_figures;
    const LedgerCardTexts t = ledgerTexts(f);
    const TovraColors c = TovraContext::c(this);
    auto* col = vbox();
    host()->setLayout(col);
    col->addStretch();
    col->addLayout(ledgerHeader(15, {}, t.compactToday, f.todayExpense >= 1, true));
    col->addSpacing(2);
    auto* figure = hbox();
    auto* left = hbox();
    auto* expense = fitText(t.expense, ldisplay(18, role(&TovraColors::ink)));
    expense->setObjectName(u"ledger-expense"_s);
    left->addWidget(expense, 1, Qt::AlignBottom);
    left->addSpacing(4);
    auto* cap = text(u"本月"_s, lui(8.5, role(&TovraColors::inkSoft)));
    cap->setRaise(1);
    left->addWidget(cap, 0, Qt::AlignBottom);
    // Expense and income share the row 3 to 2. With 200 left after the gap that gives 120 and 80,
    // as long as the left box's minimum width allows it. The income label ignores its own width,
    // so a long amount can't upset the split.
    figure->addWidget(boxOf(left), 3, Qt::AlignBottom);
    figure->addSpacing(6);
    auto* income = text(t.compactIncome, lui(11, role(&TovraColors::mintInk)));
    income->setRaise(1);
    income->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    income->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    figure->addWidget(income, 2, Qt::AlignBottom);
    col->addLayout(figure);
    col->addSpacing(2);
    auto* status = hbox();
    if (f.hasBudget) {
        status->addWidget(new LedgerProgress(f.budgetProgress, c.accent, c.danger, 4, f.over), 1, Qt::AlignVCenter);
        status->addSpacing(5);
    }
    // With a budget the bar owns the stretch, so the summary gets stretch 0 and a Preferred width
    // to stay beside it at its natural size. Without one the summary is alone on the line, takes
    // stretch 1 and fills it, with its text aligned right.
    auto* summary = fitText(t.compactSummary, lui(11, role(f.over ? &TovraColors::danger : &TovraColors::inkSoft)),
                            Qt::AlignRight | Qt::AlignVCenter);
    summary->setObjectName(u"ledger-summary"_s);
    if (f.hasBudget) summary->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    status->addWidget(summary, f.hasBudget ? 0 : 1);
    col->addLayout(status);
    col->addStretch();
}

// The one ledger form that shows the month label, the daily chart and the category list. The panel
// holding the last two is the only item here with a vertical stretch, so extra card height goes to
// it and the rows around it keep their size.
void LedgerHomeCard::buildLarge() {
    const LedgerCardFigures& f = m_figures;
    const LedgerCardTexts t = ledgerTexts(f);
    const TovraColors c = TovraContext::c(this);
    auto* col = vbox();
    host()->setLayout(col);
    col->addLayout(ledgerHeader(16, LedgerDates::shortMonthLabel(LedgerDates::monthKey(m_today)), t.today,
                                f.todayExpense >= 1, false));
    col->addSpacing(3);
    auto* figure = hbox();
    auto* expense = fitText(t.expense, ldisplay(40, role(&TovraColors::ink)));
    expense->setObjectName(u"ledger-expense"_s);
    figure->addWidget(expense, 1, Qt::AlignBottom);
    auto* right = vbox(1);
    right->addWidget(text(t.income, lui(11, role(&TovraColors::mintInk))), 0, Qt::AlignRight);
    right->addWidget(text(t.balance, lui(11, role(f.balance < 0 ? &TovraColors::danger : &TovraColors::inkSoft))), 0,
                     Qt::AlignRight);
    figure->addLayout(right);
    col->addLayout(figure);
    col->addSpacing(4);
    auto* panel = hbox(10);
    auto* chartCol = vbox(2);
    chartCol->addWidget(text(u"近 7 日"_s, lui(8.5, role(&TovraColors::inkSoft))));
    auto* chart = new LedgerBarChart(m_days, 18);
    // Makes 18 a floor and not a fixed height. With the maximum lifted and an Expanding policy,
    // the chart grows into whatever the panel has left under its caption.
    chart->setMinimumHeight(18);
    chart->setMaximumHeight(QWIDGETSIZE_MAX);
    chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    chartCol->addWidget(chart, 1);
    panel->addLayout(chartCol, 3);
    auto* catCol = vbox(2);
    catCol->addWidget(text(u"支出分类"_s, lui(8.5, role(&TovraColors::inkSoft))));
    // The list picks its rows by height, so this stretch also decides how many categories appear.
    catCol->addWidget(new CategoryList(m_summary), 1);
    // Chart and categories split the width 3 to 2. A panel 260 wide loses 10 to the gap and gives
    // them 150 and 100, if their minimum widths permit.
    panel->addLayout(catCol, 2);
    col->addLayout(panel, 1);
    col->addSpacing(5);
    if (f.hasBudget) {
        auto* line = hbox();
        line->addWidget(new LedgerProgress(f.budgetProgress, c.accent, c.danger, 4, f.over), 1, Qt::AlignVCenter);
        const ColorFn tone = role(f.over ? &TovraColors::danger : &TovraColors::inkSoft);
        line->addSpacing(6);
        line->addWidget(text(t.used, lui(11, tone)));
        line->addSpacing(6);
        line->addWidget(text(t.leftOrOver, lui(11, tone)));
        col->addLayout(line);
        col->addSpacing(5);
    }
    auto* stats = hbox(6);
    // With an income target the first tile is mint whatever the balance. Without one its colour
    // follows the sign of the balance: -50 gives danger, while 0 and above give plain ink.
    const ColorFn first = f.hasIncomeTarget ? role(&TovraColors::mintInk)
                                            : role(f.balance < 0 ? &TovraColors::danger : &TovraColors::ink);
    stats->addWidget(ledgerTile(t.firstTileLabel, t.firstTileValue, first), 1);
    stats->addWidget(ledgerTile(u"日均"_s, t.average, role(&TovraColors::ink)), 1);
    stats->addWidget(ledgerTile(u"本月"_s, t.countText, role(&TovraColors::ink)), 1);
    col->addLayout(stats);
}

void LedgerHomeCard::open() { openByMorph(this, u"/ledger"_s); }

// ---------------------------------------------------------------- todo

namespace {

// The first open tasks, as many as fit (never fewer than one).
class OpenTaskList : public QWidget {
public:
    // Copies the tasks and the empty text out of the figures, so the widget doesn't depend on the
    // card's m_figures after construction.
    OpenTaskList(const TodoCardFigures& f, bool large, QWidget* parent = nullptr)
        : QWidget(parent), m_tasks(f.openTasks), m_empty(f.emptyText), m_large(large) {
        setObjectName(u"todo-open-list"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(1);
    }
    QStringList shownTitles() const {
        QStringList out;
        const TodoRows r = todoRows(height(), int(m_tasks.size()), m_large);
        for (int i = 0; i < r.count; ++i) out.append(m_tasks[i].title);
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        // With no open tasks the message fills the whole widget, wrapped to at most two lines, and
        // the row code below is skipped.
        if (m_tasks.isEmpty()) {
            TovraText::paint(p, QRectF(rect()), m_empty, TovraNativeType::ui(12, {.color = c.inkSoft, .height = 1.5}),
                             {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 2});
            return;
        }
        const TodoRows r = todoRows(height(), int(m_tasks.size()), m_large);
        const TovraTextStyle title = TovraNativeType::ui(14, {.color = c.ink});
        const TovraTextStyle time = TovraNativeType::ui(12, {.color = c.inkSoft});
        const TovraTextStyle pill = TovraNativeType::ui(9, {.color = c.accentInk, .weight = 700});
        const TodoStore& store = TodoStore::instance();
        for (int i = 0; i < r.count; ++i) {
            const TodoTask& t = m_tasks[i];
            const QRectF row(0, i * r.rowHeight, width(), r.rowHeight);
            p.save();
            // Keeps text taller than its row from running into the neighbours. The clip would stay
            // on the painter, so the save() and restore() around each row are needed for the next
            // one to show.
            p.setClipRect(row);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(store.categoryOf(t.categoryId).color));
            p.drawEllipse(QRectF(0, row.center().y() - 3.5, 7, 7));
            // Right edge of the space still free. Time and badge are placed from the right and
            // move it left, and the title gets the rest. At a width of 200, a 30 wide time leaves
            // 200 - 37 = 163. A badge whose text measures 27 is 39 wide and leaves 163 - 44 = 119.
            // The title then has 119 - 14 = 105.
            double right = row.right();
            const QString label = taskTimeText(t);
            if (!label.isEmpty()) {
                const double w = TovraText::measure(label, time, 0).width();
                TovraText::paint(p, QRectF(right - w - 1, row.top(), w + 1, row.height()), label, time,
                                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
                right -= w + 1 + 6;
            }
            // The in-progress badge appears just in the large form. Elsewhere a running task looks
            // like the others and its title keeps the room.
            if (m_large && t.doing) {
                const double w = TovraText::measure(u"进行中"_s, pill, 0).width() + 12;
                const QRectF box(right - w, row.center().y() - 7, w, 14);
                p.setBrush(c.accentLt);
                p.drawRoundedRect(box, 7, 7);
                TovraText::paint(p, box, u"进行中"_s, pill, {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
                right -= w + 5;
            }
            // Painted last because its width depends on what time and badge used. The lower bound
            // of 0 covers rows too narrow to leave any space.
            TovraText::paint(p, QRectF(14, row.top(), std::max(0.0, right - 14), row.height()), t.title, title,
                             {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
            p.restore();
        }
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    QList<TodoTask> m_tasks;
    QString m_empty;
    bool m_large;
};

QWidget* todoTile(const QString& label, const QString& value) {
    return new StatTile(label, value, body(9, role(&TovraColors::inkSoft)), hand(16, role(&TovraColors::ink), 700), 2);
}

}  // namespace

// Creates the two counters once and keeps them for the card's lifetime. The builders lend them to
// the host instead of making new ones, so their state outlives a rebuild. They stay hidden until a
// builder places them. The embedded flag changes nothing here but the name given to the base.
TodoHomeCard::TodoHomeCard(bool embedded, QWidget* parent)
    : HomeCardBase(embedded ? u"home-card:todo-embedded"_s : u"home-card:todo"_s, QMargins(14, 12, 14, 12), parent) {
    setAccessibleName(u"待办"_s);
    m_count = new TovraCountUp(0, this);
    m_count->setObjectName(u"todo-open-count"_s);
    m_percent = new TovraCountUp(0, this);
    m_percent->setObjectName(u"todo-percent"_s);
    m_percent->setFormatter([](double v) -> std::optional<QString> { return TovraCountUp::roundedText(v) + u"%"_s; });
    m_count->hide();
    m_percent->hide();
    follow(TodoStore::instance());
    follow(PomodoroState::instance());
    // Today's tasks, focus minutes and the date label depend on the day, so the card has to react
    // to a new day even when neither store changes.
    follow(HomeDayTick::instance());
    refresh();
}

// Refreshes the snapshot and reports whether it differs from the last one. Besides the figures it
// compares the date and one string per open task.
bool TodoHomeCard::reread() {
    const TodoStore& store = TodoStore::instance();
    const TodoCardFigures f = todoFigures(store.todayTasks(), PomodoroState::instance().todayMinutes(), store.streak(),
                                          store.weekDone());
    const QDate today = Clock::today();
    // Holds what the rows show beyond the task data itself: the formatted time and the category
    // colour. Recolouring a category leaves the tasks untouched, and this list is what notices it.
    QList<QString> rows;
    for (const TodoTask& t : f.openTasks)
        rows.append(taskTimeText(t) + QChar(0x1f) + QString::number(store.categoryOf(t.categoryId).color));
    const bool changed = f != m_figures || today != m_today || rows != m_rowTexts;
    m_figures = f;
    m_today = today;
    m_rowTexts = rows;
    // The counters get their values whatever the comparison says, since they live outside the
    // rebuilt content. Progress is a fraction, so 0.75 becomes 75 and the formatter adds the
    // percent sign.
    m_count->setValue(f.open);
    m_percent->setValue(f.progress * 100);
    return changed;
}

int TodoHomeCard::formFor(const QSizeF& room) const { return int(todoForm(room.width(), room.height())); }

// Takes the counters back from the host. A QWidget deletes its children, so this must run before
// the host or its contents are destroyed, or m_count and m_percent would dangle. The next build
// lends them out again.
void TodoHomeCard::takeKept() {
    for (TovraCountUp* w : {m_count, m_percent}) {
        w->hide();
        w->setParent(this);
    }
}

void TodoHomeCard::build() {
    const auto f = TodoCardForm(form());
    if (f == TodoCardForm::compact) buildCompact();
    else buildFull(f == TodoCardForm::large);
}

// Serves the standard and large forms. The flag changes the size and letter spacing of the open
// count, and it is passed on to the task list, where it affects the row layout and allows the
// badge.
void TodoHomeCard::buildFull(bool large) {
    const TodoCardFigures& f = m_figures;
    const TovraColors c = TovraContext::c(this);
    auto* col = vbox();
    host()->setLayout(col);
    auto* head = hbox();
    head->addWidget(new RoleIcon(kList, 18, role(&TovraColors::accentInk)));
    head->addSpacing(6);
    head->addWidget(text(u"待办"_s, heading(16, role(&TovraColors::accentInk), 0.3)));
    head->addSpacing(8);
    head->addWidget(text(u"%1月%2日"_s.arg(m_today.month()).arg(m_today.day()), ui(12, role(&TovraColors::inkSoft))));
    head->addStretch();
    auto* done = text(f.doneText, ui(12, role(&TovraColors::inkSoft)));
    done->setObjectName(u"todo-done"_s);
    head->addWidget(done);
    col->addLayout(head);
    col->addSpacing(4);
    auto* figure = hbox();
    TovraHeadingArgs a;
    a.color = c.ink;
    a.size = large ? 72 : 40;
    a.height = 0.92;
    a.letterSpacing = large ? -4 : -3;
    m_count->setTextStyle(TovraContext::heading(c, a));
    // Moves the kept counter into the host. Changing a widget's parent hides it, so show() has to
    // follow setParent(), and without it the counter would stay invisible. m_percent goes through
    // the same steps.
    m_count->setParent(host());
    m_count->show();
    figure->addWidget(m_count, 0, Qt::AlignBottom);
    figure->addSpacing(5);
    auto* unit = text(f.unitText, ui(12, role(&TovraColors::inkSoft)));
    unit->setObjectName(u"todo-unit"_s);
    unit->setRaise(3);
    figure->addWidget(unit, 0, Qt::AlignBottom);
    figure->addStretch();
    auto* focus = text(u"专注 %1 分"_s.arg(f.focusMinutes), ui(12, role(&TovraColors::inkSoft)));
    focus->setObjectName(u"todo-focus"_s);
    focus->setRaise(3);
    figure->addWidget(focus, 0, Qt::AlignBottom);
    col->addLayout(figure);
    col->addSpacing(4);
    auto* bar = hbox();
    // The last argument is where the ledger card passes its over-budget flag. Task progress has no
    // such state, so it is fixed to false.
    bar->addWidget(new LedgerProgress(f.progress, c.accent, c.danger, 5, false), 1, Qt::AlignVCenter);
    bar->addSpacing(6);
    m_percent->setTextStyle(TovraNativeType::ui(12, {.color = c.accentInk, .weight = 700}));
    m_percent->setParent(host());
    m_percent->show();
    bar->addWidget(m_percent);
    col->addLayout(bar);
    col->addSpacing(4);
    // The only item in the column with a stretch. Spare height goes to the list, which turns it
    // into more rows.
    col->addWidget(new OpenTaskList(f, large), 1);
    col->addSpacing(4);
    auto* stats = hbox(6);
    stats->addWidget(todoTile(u"专注"_s, u"%1 分"_s.arg(f.focusMinutes)), 1);
    stats->addWidget(todoTile(u"连续"_s, u"%1 天"_s.arg(f.streak)), 1);
    stats->addWidget(todoTile(u"本周"_s, u"%1 件"_s.arg(f.week)), 1);
    col->addLayout(stats);
}

void TodoHomeCard::buildCompact() {
    const TodoCardFigures& f = m_figures;
    const TovraColors c = TovraContext::c(this);
    auto* col = vbox();
    host()->setLayout(col);
    col->addStretch();
    auto* head = hbox();
    head->addWidget(new RoleIcon(kList, 15, role(&TovraColors::accentInk)));
    head->addSpacing(5);
    head->addWidget(text(u"待办"_s, heading(16, role(&TovraColors::accentInk), 0.3)));
    head->addStretch();
    auto* done = text(f.doneText, ui(12, role(&TovraColors::inkSoft)));
    done->setObjectName(u"todo-done"_s);
    head->addWidget(done);
    col->addLayout(head);
    col->addSpacing(2);
    auto* figure = hbox();
    TovraHeadingArgs a;
    a.color = c.ink;
    a.size = 46;
    a.height = 0.95;
    a.letterSpacing = -2;
    m_count->setTextStyle(TovraContext::heading(c, a));
    m_count->setParent(host());
    m_count->show();
    figure->addWidget(m_count, 0, Qt::AlignBottom);
    figure->addSpacing(4);
    auto* unit = text(f.unitText, ui(12, role(&TovraColors::inkSoft)));
    unit->setObjectName(u"todo-unit"_s);
    unit->setRaise(2);
    figure->addWidget(unit, 0, Qt::AlignBottom);
    figure->addStretch();
    m_percent->setTextStyle(TovraNativeType::ui(12, {.color = c.accentInk, .weight = 700}));
    m_percent->setParent(host());
    m_percent->show();
    figure->addWidget(m_percent, 0, Qt::AlignBottom);
    col->addLayout(figure);
    col->addSpacing(3);
    col->addWidget(new LedgerProgress(f.progress, c.accent, c.danger, 5, false));
    col->addSpacing(3);
    auto* line = fitText(u"专注 %1 分 · 连续 %2 天"_s.arg(f.focusMinutes).arg(f.streak), ui(12, role(&TovraColors::inkSoft)),
                         Qt::AlignLeft | Qt::AlignVCenter);
    line->setObjectName(u"todo-focus"_s);
    col->addWidget(line);
    col->addStretch();
}

void TodoHomeCard::open() { openByMorph(this, u"/todo"_s); }

// ---------------------------------------------------------------- calendar

namespace {

// One day of the month grid: number, optional mark dot and optional small label beneath. The
// content is measured at full size and then scaled as one piece, so long labels shrink along with
// the number and aren't cut off. A bounded cell takes its height from the row, an unbounded one is
// fixed at 44.
class CalCellView : public QWidget {
public:
    CalCellView(const CalCell& cell, bool bounded, bool hasMark, bool compact, QWidget* parent = nullptr)
        : QWidget(parent), m_cell(cell), m_bounded(bounded), m_mark(hasMark), m_compact(compact),
          m_sub(cell.outside ? CalSubLabel{} : calendarSubLabel(cell.date)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(cell.today ? u"calendar-today"_s : u"calendar-cell"_s);
        setAccessibleName(QString::number(cell.day) + (m_sub.text.isEmpty() ? QString() : u" "_s + m_sub.text));
        // With their own widths ignored and equal stretches, the seven cells of a row come out the
        // same width whatever they contain. A 208 wide row with six gaps of 2 gives (208 - 12) / 7
        // = 28 each.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        if (!bounded) setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const QRectF r(rect());
        if (m_cell.today) {
            const double rad = m_bounded ? 12 : 10;
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawRoundedRect(r, rad, rad);
        }
        QColor num = m_cell.today ? c.onAccent : c.ink;
        // Days of neighbouring months are faded to an alpha of 140 out of 255. Today is tested
        // first, so it keeps its full colour on the accent background even as an outside day.
        if (!m_cell.today && m_cell.outside) num = QColor(c.inkSoft.red(), c.inkSoft.green(), c.inkSoft.blue(), 140);
        const double size = m_compact ? 15 : (m_bounded ? 20 : 18);
        const TovraTextStyle ns = TovraContext::hand(c, num, size, {.height = 1.05});
        const QString n = QString::number(m_cell.day);
        const QSizeF nm = TovraText::measure(n, ns, 0);
        // Room for the dot: a gap of 2 plus a diameter of 4, matching the ellipse drawn below.
        const double dotW = m_mark ? 6 : 0;
        TovraTextStyle ss;
        QSizeF sm;
        // The label's colour is a pointer to a TovraColors member and is followed just when there
        // is text. Otherwise sm stays a default QSizeF, which is -1 by -1, so the height sum and
        // the label painting test the text again.
        if (!m_sub.text.isEmpty()) {
            ss = TovraContext::body(c, {.color = m_cell.today ? c.onAccent : c.*m_sub.color, .height = 1.15, .size = m_compact ? 9.0 : 11.0});
            sm = TovraText::measure(m_sub.text, ss, 0, {.maxLines = 1, .wrap = false});
        }
        const double contentW = std::max(nm.width() + dotW, sm.width());
        const double contentH = nm.height() + (m_sub.text.isEmpty() ? 0 : 1 + sm.height());
        const double top = m_bounded ? 2 : 3;
        const QRectF room = r.adjusted(1, top, -1, -2);
        // Shrinks to fit but never enlarges, because of the 1.0 in the list. Content of 40 by 42
        // in a room of 30 by 39 gives min(1, 0.75, 0.93) = 0.75. The inner max() calls keep the
        // divisors at 1 or more.
        const double k = std::min({1.0, room.width() / std::max(1.0, contentW), room.height() / std::max(1.0, contentH)});
        // Sets up coordinates in which the content starts at (0, 0) and ends up centred in the
        // room. The order matters: the shift by half the content has to be scaled too, so it comes
        // after scale().
        p.translate(room.center());
        p.scale(k, k);
        p.translate(-contentW / 2, -contentH / 2);
        // Centres number and dot as a pair. With contentW 40, a number 18 wide and a dot, nx is
        // (40 - 18 - 6) / 2 = 8 and the dot runs from 28 to 32.
        const double nx = (contentW - nm.width() - dotW) / 2;
        TovraText::paint(p, QRectF(nx, 0, nm.width() + 1, nm.height()), n, ns, {.maxLines = 1, .wrap = false});
        if (m_mark) {
            QColor dot = m_cell.today ? c.onAccent : c.accent;
            if (!m_cell.today && m_cell.outside) dot.setAlpha(140);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QRectF(nx + nm.width() + 2, nm.height() / 2 - 2, 4, 4));
        }
        if (!m_sub.text.isEmpty())
            TovraText::paint(p, QRectF((contentW - sm.width()) / 2, nm.height() + 1, sm.width() + 1, sm.height()), m_sub.text,
                             ss, {.maxLines = 1, .wrap = false});
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    CalCell m_cell;
    bool m_bounded, m_mark, m_compact;
    CalSubLabel m_sub;
};

// Builds a month arrow that is 8 wider than its icon, so a size of 22 gives a 30 by 22 press area
// with the icon inset by 4. The painter lambda captures svg and size by value because it runs
// after this function has returned. Any name other than calendar-prev gets the next-month
// accessible label.
PaintedPress* chevron(const QString& path, double size, const QString& name) {
    const QString svg = strokeSvg(path, 2.0);
    auto* b = new PaintedPress(QSize(int(size) + 8, int(size)),
                               [svg, size](QPainter& p, const QRectF&, const TovraColors& c) {
                                   AppIcon::paint(p, QRectF(4, 0, size, size), svg, c.inkSoft);
                               },
                               {.pressedScale = 0.96, .radius = 6, .hoverLift = 0, .hoverShadow = false});
    b->setObjectName(name);
    b->setAccessibleName(name == u"calendar-prev"_s ? u"上个月"_s : u"下个月"_s);
    return b;
}

}  // namespace

CalendarCard::CalendarCard(QWidget* parent) : HomeCardBase(u"home-card:calendar"_s, QMargins(16, 14, 16, 12), parent) {
    setAccessibleName(u"日历"_s);
    follow(CalendarStore::instance());
    follow(HomeDayTick::instance());
    refresh();
}

// Compares the date and the marks, and leaves the members alone when both match. m_offset isn't
// touched, so a refresh keeps the user's chosen distance from the current month.
bool CalendarCard::reread() {
    const QDate today = Clock::today();
    const QList<CalendarMark> marks = CalendarStore::instance().marks();
    if (today == m_today && marks == m_marks) return false;
    m_today = today;
    m_marks = marks;
    return true;
}

// Packs the three layout flags into one int, with todayOnly as 1, bounded as 2 and compact as 4.
// Bounded and compact together give 6. build() unpacks the same bits, so a change here must be
// made there too.
int CalendarCard::formFor(const QSizeF& room) const {
    const CalendarForm f = calendarForm(room.width(), room.height());
    return (f.todayOnly ? 1 : 0) | (f.bounded ? 2 : 0) | (f.compact ? 4 : 0);
}

// Changes the month shown, counted from the month of m_today. The offset is part of neither the
// form number nor the comparison in reread(), so the rebuild has to be forced. Setting the current
// offset again does nothing.
void CalendarCard::setOffset(int offset) {
    if (offset == m_offset) return;
    m_offset = offset;
    forceRebuild();
}

void CalendarCard::build() {
    const int f = form();
    if (f & 1) buildToday();
    else buildMonth({false, bool(f & 2), bool(f & 4)});
}

// Lays out the header with its arrows, the weekday names and a grid of six weeks. The arrows go
// through setOffset(), which brings control back here with the new month.
void CalendarCard::buildMonth(const CalendarForm& form) {
    const bool compact = form.compact;
    auto* col = vbox();
    host()->setLayout(col);
    auto* head = hbox();
    head->addWidget(text(u"日历"_s, body(compact ? 11 : 13, role(&TovraColors::inkSoft), 500)));
    head->addStretch();
    auto* prev = chevron(kChevronLeft, compact ? 18 : 22, u"calendar-prev"_s);
    auto* next = chevron(kChevronRight, compact ? 18 : 22, u"calendar-next"_s);
    connect(prev, &Pressable::activated, this, [this] { setOffset(m_offset - 1); });
    connect(next, &Pressable::activated, this, [this] { setOffset(m_offset + 1); });
    head->addWidget(prev, 0, Qt::AlignVCenter);
    auto* month = text(calendarMonthLabel(shownMonth(m_today, m_offset), compact), hand(compact ? 14 : 16, role(&TovraColors::ink)));
    month->setObjectName(u"calendar-month"_s);
    head->addWidget(month, 0, Qt::AlignVCenter);
    head->addWidget(next, 0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addSpacing(8);
    auto* week = hbox(2);
    const QStringList names{u"日"_s, u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s};
    for (int i = 0; i < 7; ++i) {
        // The week starts on Sunday, so the first and last columns are the weekend.
        const bool weekend = i == 0 || i == 6;
        const double size = compact ? 11 : 14;
        // The style is a function of the widget, so it captures the loop's values by value and can
        // still be called after the loop has ended.
        auto* w = text(names[i], [size, weekend](const QWidget* wd) {
            const TovraColors c = TovraContext::c(wd);
            TovraTextStyle s = TovraContext::body(c, {.color = weekend ? c.accent : c.inkSoft, .size = size, .weight = 500});
            // Families are tried in order, so these come before the style's own, which remain as
            // fallbacks.
            s.families = QStringList{u"RoundedCN"_s, u"Noto Sans SC"_s, u"PingFang SC"_s, u"Microsoft YaHei"_s, u"Segoe UI"_s} + s.families;
            return s;
        });
        w->setTextAlignment(Qt::AlignCenter);
        // Same Ignored width, stretch and gap of 2 as the day cells, which is what keeps the names
        // above their columns.
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        week->addWidget(w, 1);
    }
    col->addLayout(week);
    col->addSpacing(compact ? 2 : 4);
    const QList<CalCell> cells = calendarCells(m_today, m_offset);
    const CalendarStore& store = CalendarStore::instance();
    // Six weeks cover the longest case: a 31-day month starting on Saturday needs 6 + 31 = 37
    // cells, more than five rows hold. calendarCells() must supply 42 cells, read row by row, so
    // row 2, column 3 is cell 17.
    for (int r = 0; r < 6; ++r) {
        auto* row = hbox(2);
        if (r > 0) row->setContentsMargins(0, 2, 0, 0);
        for (int i = 0; i < 7; ++i) {
            const CalCell& cell = cells[r * 7 + i];
            bool mark = false;
            // One matching mark is enough, so a day with several still gets a single dot.
            for (const CalendarMark& m : m_marks)
                if (CalendarDates::hits(m, cell.date)) { mark = true; break; }
            row->addWidget(new CalCellView(cell, form.bounded, mark, compact), 1);
        }
        Q_UNUSED(store);
        // Bounded rows share the height equally. Unbounded rows keep the cells' fixed height, and
        // the stretch after the loop collects what is left at the bottom.
        col->addLayout(row, form.bounded ? 1 : 0);
    }
    if (!form.bounded) col->addStretch();
}

// Used when the form has the todayOnly bit. It ignores m_offset and always shows m_today, passing
// calendarToday() just the marks that fall on that date.
void CalendarCard::buildToday() {
    const QDate today = m_today;
    QList<CalendarMark> todays;
    for (const CalendarMark& m : m_marks)
        if (CalendarDates::hits(m, today)) todays.append(m);
    const CalendarToday t = calendarToday(today, todays);
    auto* col = vbox();
    host()->setLayout(col);
    col->addWidget(text(t.topLine, body(11, role(&TovraColors::inkSoft))));
    auto* day = fitText(QString::number(today.day()), hand(32, role(&TovraColors::ink), 700, 0.95),
                        Qt::AlignLeft | Qt::AlignVCenter);
    day->setObjectName(u"calendar-day"_s);
    // Ignored in both directions, so the large number adds no minimum size and takes the height
    // left between the top line and the box.
    day->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    col->addWidget(day, 1);
    auto* box = new PaintedView(QSize(10, 10), [](QPainter& p, const QRectF& r, const TovraColors& c) {
        const double rad = AppRadii::inner();
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface2);
        // A 1 wide pen is centred on its path, so insetting by half a pixel keeps the whole
        // outline inside the widget and on pixel boundaries.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), rad, rad);
    });
    // Opens up the size limits so that the layout, and not the 10 by 10 given above, decides the
    // width. The height is fixed further down.
    box->setMinimumSize(0, 0);
    box->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* inner = vbox(1);
    inner->setContentsMargins(12, 8, 12, 8);
    auto* top = hbox();
    auto* title = text(t.title, body(12, role(&TovraColors::ink), 500));
    title->setObjectName(u"calendar-title"_s);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    top->addWidget(title, 1);
    if (!t.markLabel.isEmpty()) {
        top->addSpacing(4);
        top->addWidget(text(t.markLabel, body(9, role(&TovraColors::stamp))));
    }
    inner->addLayout(top);
    inner->addWidget(text(t.dateLine, body(9, role(&TovraColors::inkSoft))));
    box->setLayout(inner);
    // Must come after the last row is added, since the hint covers the items present at the time
    // of the call, plus the margins of 8 above and below.
    box->setFixedHeight(inner->sizeHint().height());
    col->addWidget(box);
}

void CalendarCard::open() { openByMorph(this, u"/calendar"_s); }
