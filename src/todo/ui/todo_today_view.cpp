/*
 * Shows the day's tasks as a summary, one panel per task state and a foot line, either stacked in
 * one scroll or side by side with a scroll in each panel. Store and pomodoro changes both end in
 * rebuild(), which renews the cached day list when needed and hands figures to the summary and
 * tasks to the panels. A panel updates its tiles in place while ids and order hold; otherwise it
 * refills its column, a slice at a time for long lists. Switching the arrangement moves the same
 * widgets into new containers, so they have to be detached before the old containers are deleted.
 */
#include "todo/ui/todo_today_view.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "theme/ui/tovra_context.h"
#include "todo/todo_planner_rules.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_shared.h"
#include "todo/ui/todo_task_tile.h"
#include "toolkit/clock.h"
#include "velmor/pomodoro_state.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/motion_views.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {
FieldTone todayPanelTone(TodoTaskState s) {
    switch (s) {
    case TodoTaskState::todo: return FieldTone::light;
    case TodoTaskState::doing: return FieldTone::warm;
    case TodoTaskState::done: return FieldTone::glass;
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a state is added and not handled.
    return FieldTone::light;
}

// New tiles per turn of the loop: a panel's first screen of them.
constexpr int kTilesPerSlice = 12;

// The role is kept and the colour looked up on each call, so labels built with it can follow a
// change of palette.
std::function<QColor(const TovraColors&)> todayRole(TodoColorRole role) {
    return [role](const TovraColors& c) { return todoRoleColor(c, role); };
}

// A card behind its content rather than around it: the card's surface then
// paints only itself, not the hundreds of tiles a panel may hold.
class TodayCardBack : public QWidget {
public:
    // The card stays out of the layout, and content and card are siblings. The content alone
    // decides the size, and resizeEvent() stretches the card to match.
    TodayCardBack(QWidget* content, const QMargins& padding) {
        m_card = new TovraCard(nullptr, this);
        m_card->setTappable(false);
        m_card->setFocusPolicy(Qt::NoFocus);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(padding);
        l->addWidget(content);
        // Keeps the card at the bottom of the stack; raised, it would cover the content.
        m_card->lower();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        m_card->setGeometry(rect());
    }

private:
    TovraCard* m_card;
};
}  // namespace

// ---------------------------------------------------------------- summary

TodoSummaryCard::TodoSummaryCard(QWidget* parent) : QWidget(parent) {
    setObjectName(u"todo-summary"_s);
    m_inner = new QWidget;
    m_title = new TovraLabel(u"今日进度"_s, TovraLabel::body(17, {}, 700));
    m_progress = new TovraLabel(QString(), TovraLabel::body(15, [](const TovraColors& c) { return c.ink2; }, 600));
    m_progress->setObjectName(u"todo-summary-progress"_s);
    m_bar = new TovraProgressBar(0);
    m_bar->setBarHeight(8);
    m_big = new TovraCountUp(0);
    m_big->setObjectName(u"todo-summary-open"_s);
    m_big->setTextStyle(TovraContext::heading(this, {.size = 34}));
    m_bigRow = new QWidget;
    auto* big = new QHBoxLayout(m_bigRow);
    big->setContentsMargins(0, 0, 0, 0);
    big->setSpacing(6);
    big->addWidget(m_big, 0, Qt::AlignBottom);
    big->addWidget(new TovraLabel(u"件没做完"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.ink2; })), 1,
                   Qt::AlignBottom);
    m_countRow = new TovraWrap(14);
    // The counters are made in the order of states(), and setFigures() fills them by index.
    for (const TodoStateLook& s : TodoTodayRules::states()) {
        auto* meta = new TodoMeta(todayRole(s.color), QString());
        m_counts.append(meta);
        static_cast<TovraWrap*>(m_countRow)->addWidget(meta);
    }
    m_focus = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
    m_focus->setObjectName(u"todo-summary-focus"_s);
    auto* card = new TodayCardBack(m_inner, QMargins(20, 18, 20, 18));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new TovraFieldScope(FieldTone::primary, card));
    // setWide() does nothing for an unchanged value, so the first arrangement has to be made here,
    // once all the pieces exist.
    arrange();
}

void TodoSummaryCard::setWide(bool wide) {
    if (wide == m_wide) return;
    m_wide = wide;
    arrange();
}

void TodoSummaryCard::arrange() {
    // Move the pieces into a fresh layout for the arrangement.
    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_bar), m_bigRow,
                       m_countRow, static_cast<QWidget*>(m_focus)})
        w->setParent(nullptr);
    // A widget holds one layout at a time, so the old one must go before a new one is set on
    // m_inner. Its nested layouts go with it; the pieces are not owned by a layout and live on.
    delete m_inner->layout();
    if (!m_wide) {
        auto* col = new QVBoxLayout(m_inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto* head = new QHBoxLayout;
        head->addWidget(m_title, 1);
        head->addWidget(m_progress);
        col->addLayout(head);
        col->addWidget(m_bigRow);
        col->addWidget(m_bar);
        col->addWidget(m_countRow);
        col->addWidget(m_focus);
        m_bigRow->show();
    } else {
        auto* row = new QHBoxLayout(m_inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        auto* left = new QVBoxLayout;
        left->setSpacing(4);
        left->addWidget(m_title);
        left->addWidget(m_progress);
        row->addLayout(left);
        auto* right = new QVBoxLayout;
        right->setSpacing(8);
        right->addWidget(m_bar);
        auto* counts = new QHBoxLayout;
        counts->setSpacing(16);
        counts->addWidget(m_countRow, 1);
        counts->addWidget(m_focus);
        right->addLayout(counts);
        row->addLayout(right, 1);
        // The wide form has no place for the large number. It still needs a parent, so that it is
        // freed with the card, and must stay hidden, as it is in no layout.
        m_bigRow->setParent(m_inner);
        m_bigRow->hide();
    }
    // Taking a widget's parent away hides it, so the pieces have to be shown again. m_bigRow is
    // absent because each branch settles its visibility itself.
    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_bar),
                       m_countRow, static_cast<QWidget*>(m_focus)})
        w->show();
}

void TodoSummaryCard::setFigures(const QList<TodoTask>& today, int focusMinutes, int streak) {
    const TodoTodayRules::Summary s = TodoTodayRules::summary(today);
    m_progress->setText(s.progressText);
    // The same value again would still run the bar's move and repaint it.
    if (s.progress != m_bar->value()) m_bar->setValue(s.progress);
    m_big->setValue(s.open());
    // This order has to match states(), which supplies both the labels and the order of the
    // counters; otherwise a number would stand beside the wrong word.
    const int n[3] = {s.todo, s.doing, s.done};
    for (int i = 0; i < 3; ++i) m_counts[i]->setLabel(TodoTodayRules::states()[i].label + u' ' + QString::number(n[i]));
    m_focus->setText(TodoTodayRules::focusLine(focusMinutes, streak));
}

// ---------------------------------------------------------------- state panel

TodoStatePanel::TodoStatePanel(TodoTaskState state, QWidget* parent) : QWidget(parent), m_state(state) {
    const TodoStateLook& look = TodoTodayRules::look(state);
    setObjectName(u"todo-panel-"_s + QString::number(int(state)));
    auto* inner = new QWidget;
    m_box = new QVBoxLayout(inner);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new TodoMeta(todayRole(look.color), QString()), 0);
    head->itemAt(0)->widget()->setFixedWidth(10);
    head->addWidget(new TovraLabel(look.label, TovraLabel::body(16, {}, 700)), 1);
    m_countLabel = new TovraLabel(u"0"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.inkSoft; }, 600));
    m_countLabel->setObjectName(u"todo-panel-count"_s);
    head->addWidget(m_countLabel);
    m_box->addLayout(head);
    m_column = new TovraAnimatedColumn({}, nullptr, 200);
    m_column->setObjectName(u"todo-panel-column"_s);
    m_box->addWidget(m_column);
    auto* card = new TodayCardBack(inner, QMargins(16, 16, 16, 16));
    auto* scope = new TovraFieldScope(todayPanelTone(state), card);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(scope);
    m_more.setSingleShot(true);
    // An interval of 0 fires once the events already waiting are handled, so input and painting
    // get their turn between two slices.
    m_more.setInterval(0);
    // Later slices come in without animation and leave finished tiles alone, since those already
    // have their current tasks.
    connect(&m_more, &QTimer::timeout, this, [this] { fill(true, false); });
    // An empty list skips the unchanged shortcut in setTasks(), so this call puts the empty hint
    // in place at once.
    setTasks({});
}

void TodoStatePanel::setWide(bool wide) {
    if (wide == m_wide) return;
    m_wide = wide;
    // Wide: the tiles scroll inside the panel, which fills the row's height.
    if (wide) {
        // The same column moves between the two arrangements, so its tiles, their fold state and
        // any running fill survive the switch.
        m_box->removeWidget(m_column);
        auto* host = new QWidget;
        auto* hl = new QVBoxLayout(host);
        hl->setContentsMargins(0, 0, 4, 8);
        hl->addWidget(m_column);
        // Takes up the spare height, which keeps a few tiles at the top of a tall panel.
        hl->addStretch(1);
        m_scroll = makeTodoScroll(host);
        m_scroll->setObjectName(u"todo-panel-scroll"_s);
        m_box->addWidget(m_scroll, 1);
    } else if (m_scroll) {
        // Has to come out before the scroll area is deleted, or the column would be destroyed with
        // it as a descendant.
        m_column->setParent(nullptr);
        m_box->removeWidget(m_scroll);
        m_scroll->deleteLater();
        m_scroll = nullptr;
        m_box->addWidget(m_column);
        // Losing its parent hid the column, and adding it to a layout does not undo an explicit
        // hide.
        m_column->show();
    }
}

QStringList TodoStatePanel::keys() const { return m_column->keys(); }

void TodoStatePanel::setTasks(const QList<TodoTask>& tasks, bool instant) {
    m_count = int(tasks.size());
    m_countLabel->setText(QString::number(m_count));
    // Compares ids, not contents, against the order of the last fill. Both lists empty counts as
    // the same too, which is why the shortcut below also asks for tasks.
    const bool same = tasks.size() == m_order.size() &&
                      std::equal(tasks.begin(), tasks.end(), m_order.begin(), [](const TodoTask& t, const QString& id) { return t.id == id; });
    // Stored before the shortcut can return, because slices still to come read their tasks from
    // here.
    m_tasks = tasks;
    // The same tasks in the same order (a focus tick): the tiles take their tasks, the column stays.
    if (!tasks.isEmpty() && same) {
        // A task whose tile is not built yet is passed over; the waiting slice will make it from
        // the new m_tasks.
        for (const TodoTask& t : tasks)
            if (TodoTaskTile* tile = m_tiles.value(t.id)) tile->setTask(t);
        return;
    }
    m_order.clear();
    for (const TodoTask& t : tasks) m_order.append(t.id);
    fill(instant, true);
}

// Relies on unique task ids and on fill() leaving in m_tiles just the tiles of current tasks. With
// 50 tasks the first fill leaves 38 pending, then 26, 14, 2 and 0.
int TodoStatePanel::pendingTiles() const { return int(m_tasks.size() - m_tiles.size()); }

// Builds the column's child list from the top, reusing tiles by task id. With refresh, reused
// tiles get their new task; the timer's passes go without.
void TodoStatePanel::fill(bool instant, bool refresh) {
    // A slice still waiting from an earlier list is dropped, as this pass covers its work and
    // starts the timer again if needed.
    m_more.stop();
    QList<TovraAnimatedColumn::Child> children;
    QHash<QString, TodoTaskTile*> kept;
    if (m_tasks.isEmpty()) {
        // While the list stays empty, the same hint is handed over again instead of a new one
        // being made.
        if (!m_empty) {
            auto* hint = new TovraLabel(TodoTodayRules::look(m_state).emptyHint,
                                        TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
            hint->setWordWrap(true);
            hint->setContentsMargins(2, 6, 2, 10);
            m_empty = hint;
        }
        children.append({u"todo-empty"_s, m_empty});
    } else {
        // A day of thousands is built a slice of tiles per turn of the loop,
        // from the top: the first screen shows at once, the rest follows.
        int made = 0;
        for (const TodoTask& t : std::as_const(m_tasks)) {
            TodoTaskTile* tile = m_tiles.value(t.id);
            if (tile) {
                if (refresh) tile->setTask(t);
            } else {
                // The limit counts new tiles, so reused ones above it do not use up the slice.
                // Stopping here keeps the children an unbroken run from the top, and later slices
                // append below it.
                if (made == kTilesPerSlice) break;
                tile = new TodoTaskTile(t, false);
                ++made;
            }
            kept.insert(t.id, tile);
            children.append({u"todo-"_s + t.id, tile});
        }
        m_empty = nullptr;  // handed to the column, which lets it leave
    }
    m_column->setChildren(children, instant);
    // Replaced as a whole, so that no pointer remains to a tile the column was not given this time
    // and may let go.
    m_tiles = kept;
    if (pendingTiles() > 0) m_more.start();
}

// ---------------------------------------------------------------- view

TodoTodayView::TodoTodayView(bool wide, QWidget* parent) : QWidget(parent), m_wide(wide) {
    setObjectName(u"todo-today"_s);
    m_summary = new TodoSummaryCard;
    for (const TodoStateLook& s : TodoTodayRules::states()) m_panels.append(new TodoStatePanel(s.state));
    m_foot = new QWidget;
    m_foot->setObjectName(u"todo-foot"_s);
    auto* foot = new QHBoxLayout(m_foot);
    foot->setContentsMargins(6, 2, 6, 2);
    foot->addWidget(new TodoMeta([](const TovraColors& c) { return c.mint; }, u"本地已保存"_s));
    foot->addStretch(1);
    foot->addWidget(new TovraLabel(u"今天做的事都已保存在本机"_s, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; })));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // Needs the layout set just above, which arrange() fetches through layout(). Summary, panels
    // and foot have no parent until it runs.
    arrange();
    connect(&TodoStore::instance(), &TodoStore::changed, this, [this] {
        // Set before rebuild(), which otherwise would reuse the cached day list. The pomodoro
        // connection below leaves the flag alone, so its ticks do not query the store for tasks.
        m_storeChanged = true;
        rebuild();
    });
    connect(&PomodoroState::instance(), &PomodoroState::changed, this, &TodoTodayView::rebuild);
    rebuild();
}

void TodoTodayView::setWide(bool wide) {
    if (wide == m_wide) return;
    m_wide = wide;
    arrange();
}

void TodoTodayView::setBottomRoom(int px) {
    if (px == m_bottomRoom) return;
    m_bottomRoom = px;
    // The value becomes the narrow body's bottom margin, inside the scroll, so the last tiles can
    // be scrolled clear of that strip. The wide body keeps a fixed margin of 14.
    arrange();
}

void TodoTodayView::arrange() {
    auto* l = static_cast<QVBoxLayout*>(layout());
    QList<QWidget*> parts = {m_summary};
    for (auto* p : m_panels) parts.append(p);
    parts.append(m_foot);
    // Must come before the deletes below: the containers own whatever is still inside them, and
    // the summary, panels and foot are used again.
    for (QWidget* w : parts) w->setParent(nullptr);
    m_summary->setWide(m_wide);
    // Panels change their inner form before they are placed: in the wide view each scrolls by
    // itself, in the narrow one the single outer scroll carries them.
    for (auto* p : m_panels) p->setWide(m_wide);
    if (m_scroll) {
        l->removeWidget(m_scroll);
        delete m_scroll;
        m_scroll = nullptr;
    }
    if (m_wideBody) {
        l->removeWidget(m_wideBody);
        delete m_wideBody;
        m_wideBody = nullptr;
    }
    if (!m_wide) {
        m_narrowBody = new QWidget;
        auto* col = new QVBoxLayout(m_narrowBody);
        col->setContentsMargins(16, 4, 16, m_bottomRoom);
        col->setSpacing(14);
        for (QWidget* w : parts) col->addWidget(w);
        col->addStretch(1);
        m_scroll = makeTodoScroll(m_narrowBody);
        m_scroll->setObjectName(u"todo-today-scroll"_s);
        l->addWidget(m_scroll);
    } else {
        m_wideBody = new QWidget;
        auto* col = new QVBoxLayout(m_wideBody);
        col->setContentsMargins(16, 4, 16, 14);
        col->setSpacing(14);
        col->addWidget(m_summary);
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        // Equal stretch gives the panels equal shares of the width, and the row's own stretch
        // below gives them the height left over by summary and foot.
        for (auto* p : m_panels) row->addWidget(p, 1);
        col->addLayout(row, 1);
        col->addWidget(m_foot);
        l->addWidget(m_wideBody);
    }
    // The parts were hidden when they lost their parent, so each has to be shown again in its new
    // place.
    for (QWidget* w : parts) w->show();
}

// Drops to 0 once every panel has built its whole list.
int TodoTodayView::pendingTiles() const {
    int n = 0;
    for (auto* p : m_panels) n += p->pendingTiles();
    return n;
}

void TodoTodayView::rebuild() {
    // Counted before use, so the value is 1 during the constructor's call and that fill alone goes
    // in without animation.
    ++m_rebuilds;
    const TodoStore& store = TodoStore::instance();
    // A focus tick changes no task: the day's list stands until the store or the date moves.
    if (m_storeChanged || m_todayDate != Clock::today()) {
        m_today = store.todayTasks();
        // Kept with the list, so that the first rebuild after midnight fetches the new day even if
        // the store has not changed.
        m_todayDate = Clock::today();
        m_storeChanged = false;
    }
    const QList<TodoTask>& today = m_today;
    // Runs on each rebuild, even with the list unchanged, because the focus minutes and the streak
    // are not part of the cache.
    m_summary->setFigures(today, PomodoroState::instance().todayMinutes(), store.streak());
    // The first fill shows the day as it is; later changes animate.
    const bool first = m_rebuilds == 1;
    // Every panel gets its share each time. Where ids and order are unchanged, setTasks() takes
    // its short path, so a focus tick does not disturb the columns.
    for (auto* p : m_panels) p->setTasks(TodoTodayRules::inState(today, p->state()), first);
}
