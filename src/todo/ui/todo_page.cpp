#include "todo/ui/todo_page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/assistant_entry.h"
#include "theme/motion.h"
#include "theme/ui/layout_scope.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_planner_rules.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_board.h"
#include "todo/ui/todo_editor_sheet.h"
#include "todo/ui/todo_focus_page.h"
#include "todo/ui/todo_pickers.h"
#include "todo/ui/todo_schedule_view.h"
#include "todo/ui/todo_shared.h"
#include "todo/ui/todo_today_view.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "theme/color_math.h"
#include "widgets/app_icon.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/modal.h"
#include "widgets/module_rail.h"
#include "widgets/motion_views.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {

// The pill on the todo tab: accent-tinted glass, a plus and "新建".
TodoPillStyle todoCreateStyle() {
    // The look is computed from the colours passed in at each call, so nothing from one theme is
    // kept. The unnamed bool is ignored, so the pill looks the same for either value.
    return [](const TovraColors& c, bool) {
        TodoPillLook l;
        l.fill = ColorMath::withAlpha(c.accent, 41);
        l.border = ColorMath::withAlpha(c.accent, 90);
        l.text = c.accentInk;
        l.weight = 700;
        l.size = 14;
        l.icon = strokeSvg(TodoIcons::plus(), 2.4);
        l.iconColor = c.accentInk;
        return l;
    };
}


}  // namespace

// An out-of-range tab is clamped rather than refused: 5 opens tab 2 and -1 opens tab 0.
TodoPage::TodoPage(int initialTab, QWidget* parent) : QWidget(parent), m_tab(std::clamp(initialTab, 0, 2)) {
    setObjectName(u"TodoPage"_s);
    PomodoroState::instance().ensureInit();
    TodoPageRules::installAudioHook();

    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    // Everything below the window's title band; the background runs under it.
    row->setContentsMargins(0, TovraWindowInsets::top(), 0, 0);
    row->setSpacing(0);
    m_rail = makeTodoRail(TodoPageRules::tabId(m_tab));
    row->addWidget(m_rail);
    // The rail speaks in string ids and the page in indexes. A negative index from tabOf() means
    // the id is not one of this page's tabs, and the click is ignored.
    connect(m_rail, &ModuleRail::selected, this, [this](const QString& id) {
        const int i = TodoPageRules::tabOf(id);
        if (i >= 0) switchTab(i);
    });
    connect(m_rail, &ModuleRail::back, this, &TodoPage::back);
    connect(m_rail, &ModuleRail::assistantRequested, this, [this] { showAiChat(this); });

    m_stackArea = new QWidget;
    auto* centre = new QHBoxLayout(m_stackArea);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    // Caps the reading width; on a wider area the column sits in the middle. The floating bar is a
    // child of m_stackArea instead, so this cap does not narrow it.
    content->setMaximumWidth(1120);
    centre->addWidget(content, 1);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_topGap = new QWidget;
    col->addWidget(m_topGap);

    m_header = new QWidget;
    auto* head = new QHBoxLayout(m_header);
    head->setSpacing(10);
    m_back = new TovraGlassIconButton(strokeSvg(TodoIcons::back(), 2.2), u"返回"_s, 38);
    m_back->setObjectName(u"todo-back"_s);
    connect(m_back, &Pressable::activated, this, &TodoPage::back);
    head->addWidget(m_back);
    m_title = new TovraLabel(QString(), TovraLabel::body(26, {}, 700));
    m_title->setObjectName(u"todo-title"_s);
    head->addWidget(m_title);
    m_subtitle = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
    m_subtitle->setObjectName(u"todo-subtitle"_s);
    // With the Ignored policy a long subtitle is cut to the space left over instead of forcing a
    // larger minimum width on the window.
    m_subtitle->setMinimumWidth(0);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(m_subtitle, 1, Qt::AlignBottom);
    // One of two switches for the same m_todoView: this one shows in the wide header, m_tabSegs in
    // the narrow tab. setTodoView() writes the value to both, so the hidden one is right when the
    // layout flips.
    m_headSegs = new TodoSegTabs({{0, u"今日"_s}, {1, u"日程"_s}}, m_todoView, true);
    m_headSegs->setFixedWidth(150);
    m_headSegs->setObjectName(u"todo-head-views"_s);
    head->addWidget(m_headSegs);
    // Takes over the stretch on wide windows, where the subtitle that otherwise fills the row is
    // hidden, and so keeps the create pill at the right edge.
    m_gap = new QWidget;
    m_gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    head->addWidget(m_gap, 1);
    m_create = new TodoPill(u"新建"_s, todoCreateStyle(), 38);
    m_create->setObjectName(u"todo-create"_s);
    PressableStyle ps = m_create->pressableStyle();
    ps.pressedScale = 0.94;
    m_create->setStyle(ps);
    connect(m_create, &Pressable::activated, this, [this] { openCreate(); });
    head->addWidget(m_create);
    col->addWidget(m_header);

    auto* stackHost = new QWidget;
    m_pages = new QStackedLayout(stackHost);
    // The todo tab: the view switch (narrow), today or schedule.
    auto* todoTab = new QWidget;
    todoTab->setObjectName(u"todo-tab-todo"_s);
    auto* todoCol = new QVBoxLayout(todoTab);
    todoCol->setContentsMargins(0, 0, 0, 0);
    todoCol->setSpacing(6);
    m_tabSegRow = new QWidget;
    auto* segRow = new QHBoxLayout(m_tabSegRow);
    segRow->setContentsMargins(16, 4, 16, 4);
    m_tabSegs = new TodoSegTabs({{0, u"今日"_s}, {1, u"日程"_s}}, m_todoView, true);
    m_tabSegs->setFixedWidth(150);
    m_tabSegs->setObjectName(u"todo-tab-views"_s);
    segRow->addWidget(m_tabSegs);
    segRow->addStretch(1);
    todoCol->addWidget(m_tabSegRow);
    auto* viewHost = new QWidget(todoTab);
    m_todoStack = new QStackedLayout(viewHost);
    // Views are made inside their host: moving a built tree into place would
    // polish all of it again under the style sheet. The page shows its frame
    // and the skeleton first; the today view and then the board (which
    // writes the day's automatic review whichever tab shows) follow on the
    // next turns of the loop, the schedule and the focus page when first shown.
    m_todoStack->addWidget(new QWidget(viewHost));
    m_todoStack->addWidget(new QWidget(viewHost));
    todoCol->addWidget(viewHost, 1);
    for (TodoSegTabs* segs : {m_headSegs, m_tabSegs}) connect(segs, &TodoSegTabs::changed, this, &TodoPage::setTodoView);

    m_tabPages = {todoTab, new QWidget(stackHost), new QWidget(stackHost)};
    for (QWidget* p : m_tabPages) m_pages->addWidget(p);
    // A page opened on another tab needs that tab at once. It is built with m_wide still false,
    // and the relayout() at the end of the constructor corrects it.
    if (m_tab != 0) buildTab(m_tab);
    m_pages->setCurrentIndex(m_tab);
    // Until the planner is read (on a worker), its skeleton stands in.
    auto* loadHost = new QWidget;
    m_loadStack = new QStackedLayout(loadHost);
    m_skeleton = new QWidget;
    m_skeleton->setObjectName(u"todo-skeleton"_s);
    auto* bones = new QVBoxLayout(m_skeleton);
    bones->setContentsMargins(16, 12, 16, 16);
    bones->setSpacing(22);
    for (int i = 0; i < 5; ++i) bones->addWidget(TovraSkeleton::lines());
    bones->addStretch(1);
    // Index 0 is the skeleton and index 1 the real pages; syncLoaded() selects them by these
    // numbers.
    m_loadStack->addWidget(m_skeleton);
    m_loadStack->addWidget(stackHost);
    col->addWidget(loadHost, 1);
    row->addWidget(m_stackArea, 1);

    auto* background = new TovraBackground(frame);
    auto* scope = new TodoScope(background);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);

    // Given a parent but added to no layout, so that it can float over the content. placeBar() has
    // to set its geometry by hand.
    m_bar = new GlassTabBar({{.label = u"待办"_s, .svg = TodoIcons::check(), .key = u"todo-tab-0"_s},
                             {.label = u"数据"_s, .svg = TodoIcons::board(), .key = u"todo-tab-1"_s},
                             {.label = u"专注"_s, .svg = TodoIcons::rings(), .key = u"todo-tab-2"_s}},
                            m_tab, true, m_stackArea);
    m_bar->setObjectName(u"todo-tab-bar"_s);
    connect(m_bar, &GlassTabBar::changed, this, &TodoPage::switchTab);
    connect(m_bar, &GlassTabBar::assistantRequested, this, [this] { showAiChat(this); });

    // Draws one frame of the entrance on the current tab only. The page fades in while sliding
    // left from 5% of its width: at an eased value of 0.4, a page 1000 px wide has opacity 0.4 and
    // is offset by 30 px.
    m_fade = new MotionValue(this, [this] {
        QWidget* page = m_tabPages.value(m_tab);
        if (!page) return;
        const double t = TovraCurves::easeOutCubic().valueForProgress(m_fade->value());
        applyMotionLook(page, {.opacity = std::clamp(t, 0.0, 1.0), .offset = QPointF((1 - t) * 0.05 * page->width(), 0)});
    }, 1.0);
    // The stack area can change size without the page doing so, for instance when the rail appears
    // or hides, and the bar must follow it.
    m_stackArea->installEventFilter(this);
    connect(&TodoStore::instance(), &Notifier::changed, this, &TodoPage::syncLoaded);
    syncLoaded();
    // Uses the rail, bar, header and segments without null checks, so it can run only after all of
    // them exist.
    relayout();
    sync();
}

bool TodoPage::showsSkeleton() const { return m_loadStack->currentWidget() == m_skeleton; }

// Decides between skeleton and pages, and runs again on every store change. Starting a read only
// when none is loaded or under way keeps repeated calls from piling up reads.
void TodoPage::syncLoaded() {
    TodoStore& store = TodoStore::instance();
    // Cleared while it was read, or never asked: read it (again).
    if (!store.loaded() && !store.loading()) {
        // Dropping the task does not cancel the coroutine; the read goes on, and the result is
        // picked up through the store's change signal.
        auto task = store.ensureInit();
        Q_UNUSED(task);
    }
    // Both conditions are needed: with the planner loaded but the today view not yet built, the
    // skeleton stays, whichever tab is selected.
    m_loadStack->setCurrentIndex(store.loaded() && m_today ? 1 : 0);
}

// Builds the view if needed, so a caller that comes before the timers have run still gets a real
// widget. The const_cast is there because building fills in members.
TodoTodayView* TodoPage::todayView() const { return const_cast<TodoPage*>(this)->buildToday(); }

TodoTodayView* TodoPage::buildToday() {
    if (m_today) return m_today;
    m_today = new TodoTodayView(m_wide, m_todoStack->parentWidget());
    m_today->setBottomRoom(m_wide ? 16 : GlassTabBar::kWidgetHeight + 8);
    QWidget* stand = m_todoStack->widget(0);
    m_todoStack->removeWidget(stand);
    delete stand;
    m_todoStack->insertWidget(0, m_today);
    m_todoStack->setCurrentIndex(m_todoView);
    // m_today is part of the skeleton's condition, so that has to be checked again now.
    syncLoaded();
    return m_today;
}

QWidget* TodoPage::tabPage(int i) const {
    if (i < 0 || i >= m_tabPages.size()) return nullptr;
    return const_cast<TodoPage*>(this)->buildTab(i);
}

// tabPage() is called for its side effect: it makes buildTab() fill m_board.
TodoBoard* TodoPage::board() const {
    tabPage(1);
    return m_board;
}

TodoScheduleView* TodoPage::schedulePage() const { return const_cast<TodoPage*>(this)->buildSchedule(); }

QWidget* TodoPage::buildTab(int i) {
    if (i == 0 || m_tabBuilt.contains(i)) return m_tabPages.value(i);
    m_tabBuilt.insert(i);
    QWidget* host = m_pages->parentWidget();
    QWidget* page = nullptr;
    if (i == 1) {
        m_board = new TodoBoard(m_wide, host);
        m_board->setBottomRoom(m_wide ? 16 : GlassTabBar::kWidgetHeight + 8);
        page = m_board;
    } else {
        page = new TodoFocusPage(true, host);
    }
    QWidget* stand = m_tabPages[i];
    m_pages->removeWidget(stand);
    delete stand;
    // Goes back to the index just vacated. For tab 1, the focus page's slot drops from 2 to 1 on
    // removal and returns to 2 here.
    m_pages->insertWidget(i, page);
    m_tabPages[i] = page;
    m_pages->setCurrentIndex(m_tab);
    return page;
}

TodoScheduleView* TodoPage::buildSchedule() {
    if (m_schedule) return m_schedule;
    m_schedule = new TodoScheduleView(m_wide, m_todoStack->parentWidget());
    m_schedule->setBottomRoom(m_wide ? 16 : GlassTabBar::kWidgetHeight + 8);
    connect(m_schedule, &TodoScheduleView::addRequested, this, [this](QDate day) { showTodoEditor(this, day, std::nullopt); });
    QWidget* stand = m_todoStack->widget(1);
    m_todoStack->removeWidget(stand);
    delete stand;
    m_todoStack->insertWidget(1, m_schedule);
    m_todoStack->setCurrentIndex(m_todoView);
    return m_schedule;
}

bool TodoPage::entranceRunning() const { return m_fade->isRunning(); }

// Choosing the current tab does nothing: no animation and no added switch count. This also ends
// any echo from the bar when sync() sets its index.
void TodoPage::switchTab(int index) {
    index = std::clamp(index, 0, 2);
    if (index == m_tab) return;
    // The fade only ever updates the current tab, so a page left halfway through its entrance
    // would otherwise stay faded and shifted.
    if (QWidget* was = m_tabPages.value(m_tab)) applyMotionLook(was, {});
    // Must come before buildTab(), which makes m_tab the current page of the stack.
    m_tab = index;
    ++m_switches;
    buildTab(m_tab);
    m_pages->setCurrentIndex(m_tab);
    sync();
    if (TovraMotion::reduced()) return;
    // Runs linearly because the callback applies the easing itself; a curve here would ease the
    // movement twice.
    m_fade->animate(0, 1, 280, TovraCurves::linear());
}

void TodoPage::setTodoView(int view) {
    m_todoView = std::clamp(view, 0, 1);
    if (m_todoView == 1) buildSchedule();
    m_todoStack->setCurrentIndex(m_todoView);
    m_headSegs->setValue(m_todoView);
    m_tabSegs->setValue(m_todoView);
}

// Brings titles, rail, bar and header controls in line with m_tab and m_wide. It leaves the page
// stacks alone, so callers change those themselves.
void TodoPage::sync() {
    m_title->setText(TodoPageRules::tabLabel(m_tab));
    m_subtitle->setText(TodoPageRules::subtitle(m_tab, Clock::today()));
    m_bar->setCurrentIndex(m_tab);
    m_rail->setSelectedId(TodoPageRules::tabId(m_tab));
    m_rail->setTitle(todoRailTitle(TodoPageRules::tabId(m_tab)));
    m_create->setVisible(m_tab == 0);
    m_headSegs->setVisible(m_wide && m_tab == 0);
}

void TodoPage::back() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    if (nav->canPop()) {
        nav->pop();
        return;
    }
    // With nothing to pop, home is pushed before this route is removed, so the navigator still has
    // a page to show. The route is looked up first, while this page is still on top.
    Route* mine = nav->routeOf(this);
    nav->pushNamed(u"/home"_s);
    if (mine) nav->removeRoute(mine);
}

QCoro::Task<> TodoPage::openCreate() {
    auto shown = showTodoEditor(this, std::nullopt, std::nullopt);
    co_await std::move(shown);
}

void TodoPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void TodoPage::relayout() {
    const auto* scope = TovraLayoutScope::maybeOf(this);
    // Set first because everything below, including sync() and placeBar(), reads it. Without a
    // scope in the tree, only the width counts.
    m_wide = TodoPageRules::wide(width(), scope && scope->layout().hasSideNav);
    m_rail->setVisible(m_wide);
    m_back->setVisible(!m_wide);
    m_title->setVisible(!m_wide);
    m_subtitle->setVisible(!m_wide);
    m_bar->setVisible(!m_wide);
    m_tabSegRow->setVisible(!m_wide);
    m_gap->setVisible(m_wide);
    // Views not built yet are skipped; they receive the current m_wide when constructed. The
    // bottom room is larger on narrow windows so that the last rows can scroll clear of the
    // floating bar.
    if (m_today) {
        m_today->setWide(m_wide);
        m_today->setBottomRoom(m_wide ? 16 : GlassTabBar::kWidgetHeight + 8);
    }
    if (m_schedule) {
        m_schedule->setWide(m_wide);
        m_schedule->setBottomRoom(m_wide ? 16 : GlassTabBar::kWidgetHeight + 8);
    }
    if (m_board) {
        m_board->setWide(m_wide);
        m_board->setBottomRoom(m_wide ? 16 : GlassTabBar::kWidgetHeight + 8);
    }
    // A separate threshold from m_wide: a page 800 px wide without side navigation uses the narrow
    // layout but still gets the 40 px gap.
    m_topGap->setFixedHeight(width() >= 700 ? 40 : 20);
    m_header->layout()->setContentsMargins(m_wide ? 16 : 10, 0, 16, 8);
    sync();
    placeBar();
}

void TodoPage::placeBar() {
    if (m_wide) return;
    const int h = GlassTabBar::kWidgetHeight;
    m_bar->setGeometry(0, m_stackArea->height() - h, m_stackArea->width(), h);
    // The bar overlaps the content, which is its sibling, so it has to be on top to be seen and
    // clicked.
    m_bar->raise();
}

void TodoPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The scope is searched for on each show until one is found, then connected once; later shows
    // do not add a second connection.
    if (!m_scopeWatched) {
        if (auto* scope = TovraLayoutScope::maybeOf(this)) {
            connect(scope, &TovraLayoutScope::changed, this, &TodoPage::relayout);
            m_scopeWatched = true;
        }
    }
    relayout();
    if (!m_askScheduled) {
        // A piece per turn of the loop, each view at the width it shows at;
        // then the question about an overdue task.
        m_askScheduled = true;
        // Each timer has the page as its context, so destroying the page drops the steps still to
        // come. The flag set above keeps a second show from starting the chain again.
        QTimer::singleShot(0, this, [this] {
            buildToday();
            QTimer::singleShot(0, this, [this] {
                buildTab(1);
                QTimer::singleShot(0, this, [this] { askOverdue(); });
            });
        });
    }
}

bool TodoPage::eventFilter(QObject* o, QEvent* e) {
    // Only reacts to the resize and does not consume it; the event still reaches the stack area.
    if (o == m_stackArea && e->type() == QEvent::Resize) placeBar();
    return QWidget::eventFilter(o, e);
}

QCoro::Task<> TodoPage::askOverdue() {
    // The page may be destroyed during any of the waits below, so this pointer is checked after
    // each one before members are used.
    QPointer<TodoPage> self(this);
    co_await TodoStore::instance().ensureInit();
    if (!self) co_return;
    const auto task = TodoPageRules::firstOverdue(TodoStore::instance().tasks(), m_asked, Clock::now());
    if (!task) co_return;
    // Recorded before the dialog opens, so the task is not asked about again by this page even if
    // the question is dismissed.
    m_asked.insert(task->id);
    const QString title = task->title;
    // Captures a copy of the title and nothing of the page.
    auto build = [title](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(u"todo-overdue"_s);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        col->addWidget(new TovraLabel(u"过了截止时间"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.stamp; }, 700)));
        auto* name = new TovraLabel(title, TovraLabel::body(19, {}, 700));
        name->setWordWrap(true);
        // Limits a long title to a little over two and a half lines: a line height of 20 px gives
        // 52 px.
        name->setMaximumHeight(int(TovraContext::body(name, {.size = 19}).lineHeight() * 2.6));
        col->addWidget(name);
        auto* text = new TovraLabel(u"这条任务完成了吗？没完成就给它换个新时间。"_s,
                                    TovraLabel::body(14, [](const TovraColors& c) { return c.ink2; }));
        text->setWordWrap(true);
        col->addWidget(text);
        col->addSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* later = new AccentButton(u"还没做"_s);
        later->setOutline(true);
        later->setObjectName(u"todo-overdue-later"_s);
        auto* done = new AccentButton(u"已完成"_s);
        done->setObjectName(u"todo-overdue-done"_s);
        row->addWidget(later, 1);
        row->addWidget(done, 1);
        col->addLayout(row);
        // The buttons change nothing themselves; they close the route with a string, which arrives
        // below as the answer. Any other way of closing matches neither string and leaves the task
        // as it is.
        QObject::connect(later, &Pressable::activated, body, [body] { tovraCloseRoute(body, u"reschedule"_s); });
        QObject::connect(done, &Pressable::activated, body, [body] { tovraCloseRoute(body, u"done"_s); });
        auto* paper = new PaperDialog(new TodoScope(body), {.padding = QMargins(24, 28, 24, 22), .maxWidth = 340, .showClose = false});
        paper->setDefaultButton(done);
        return paper;
    };
    const QVariant answer = co_await showTovraDialog(this, build);
    if (!self) co_return;
    TodoStore& store = TodoStore::instance();
    if (answer.toString() == u"done"_s) {
        store.setTaskState(*task, TodoTaskState::done);
        co_return;
    }
    if (answer.toString() != u"reschedule"_s) co_return;
    // The date picker starts 24 hours from now and the time picker at the task's present due time.
    // Dismissing either one ends here with nothing saved.
    const auto day = co_await showTodoDatePicker(this, dayOf(Clock::now().addSecs(24 * 3600)));
    if (!self || !day) co_return;
    const auto hm = co_await showTodoTimePicker(this, hourMinute(task->dueAt));
    if (!self || !hm) co_return;
    const QDateTime at = TodoPageRules::at(*day, *hm);
    // Read again because the task may have been edited or removed while the pickers were open.
    // Only the due time is changed on this fresh copy, so other edits are kept.
    std::optional<TodoTask> live = store.taskById(task->id);
    if (!live || !at.isValid()) co_return;
    live->dueAt = at;
    store.updateTask(*live);
}
