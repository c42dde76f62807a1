/*
 * Builds the ledger page with two tabs, home at index 0 and add at index 1, behind a skeleton that
 * shows until the store is loaded. m_tab holds the current tab; the rail, the bottom bar and the
 * signals from the tabs and the intake go through switchTab(), which flips the stack, lets sync()
 * update the title, bar and rail, and starts the entrance animation. Store notifications reach
 * syncLoaded(), which swaps skeleton and tabs. Resizes, shows and layout scope changes reach
 * relayout(), which chooses between the rail and the back button with the bottom bar.
 */
#include "ledger/ui/ledger_page.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/assistant_entry.h"
#include "ledger/ledger_dates.h"
#include "ledger/ledger_page_rules.h"
#include "ledger/ledger_store.h"
#include "ledger/ledger_intake.h"
#include "ledger/ui/ledger_add_tab.h"
#include "ledger/ui/ledger_home_tab.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_look.h"
#include "theme/ui/layout_scope.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/module_rail.h"
#include "widgets/tovra_button.h"
#include "widgets/window_insets.h"

// Paints the entering tab shifted right and faded in; removed at rest.
class LedgerEnterEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    // Entrance progress: 0 is transparent and shifted, 1 is at rest.
    double t = 1;

protected:
    // The shift is 5% of the width times what is left of the progress: at t = 0.5 and a width of
    // 800 the tab is drawn 20 to the right at half opacity. Only the drawing moves; the widget's
    // geometry stays as it is.
    void draw(QPainter* p) override {
        QPoint offset;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset);
        p->save();
        p->setOpacity(std::clamp(t, 0.0, 1.0));
        p->drawPixmap(offset + QPointF((1 - t) * 0.05 * boundingRect().width(), 0), pm);
        p->restore();
    }
};

// An out-of-range initial tab is clamped to 0 or 1, and the month starts at the current one. The
// order matters towards the end: relayout() and sync() use the rail, header, title and bar without
// null checks, so they run once all of these exist.
LedgerPage::LedgerPage(int initialTab, QWidget* parent)
    : QWidget(parent), m_tab(std::clamp(initialTab, 0, 1)), m_monthKey(LedgerDates::monthKey(Clock::now())) {
    setObjectName(QStringLiteral("LedgerPage"));

    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    // Everything below the window's title band; the background runs under it.
    row->setContentsMargins(0, TovraWindowInsets::top(), 0, 0);
    row->setSpacing(0);
    m_rail = new ModuleRail(QStringLiteral("记账"),
                            {{QStringLiteral("home"), QStringLiteral("首页"), LedgerIcons::wallet()},
                             {QStringLiteral("add"), QStringLiteral("记一笔"), LedgerIcons::plus()}},
                            m_tab == 1 ? QStringLiteral("add") : QStringLiteral("home"), QStringLiteral("收支 · 预算 · 复盘"), std::nullopt,
                            [](const QWidget* w, double size, int weight, const QColor& color) {
                                // Gives the rail the ledger's own type, so its sizes and weights
                                // are stepped up by lui() too.
                                return LedgerTypeX::lui(w, size, {.color = color, .weight = weight});
                            });
    row->addWidget(m_rail);
    // These ids must match the ones given to the rail above and the ones sync() selects; any other
    // id is ignored.
    connect(m_rail, &ModuleRail::selected, this, [this](const QString& id) {
        if (id == QLatin1String("home")) switchTab(0);
        else if (id == QLatin1String("add")) switchTab(1);
    });
    connect(m_rail, &ModuleRail::back, this, &LedgerPage::back);
    connect(m_rail, &ModuleRail::assistantRequested, this, [this] { showAiChat(this); });

    m_stackArea = new QWidget;
    auto* col = new QVBoxLayout(m_stackArea);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_topGap = new QWidget;
    col->addWidget(m_topGap);
    m_header = new QWidget;
    auto* head = new QHBoxLayout(m_header);
    head->setSpacing(10);
    m_back = new TovraGlassIconButton(strokeSvg(LedgerIcons::backArrow(), 2.2), QStringLiteral("返回"), 38, m_header);
    m_back->setObjectName(QStringLiteral("ledger-back"));
    head->addWidget(m_back);
    m_title = new LedgerText(LedgerPageRules::title(m_tab), [](const QWidget* w) { return LedgerTypeX::lui(w, 26, {.weight = 700}); },
                             m_header);
    m_title->setObjectName(QStringLiteral("ledger-title"));
    head->addWidget(m_title, 1);
    connect(m_back, &Pressable::activated, this, &LedgerPage::back);
    col->addWidget(m_header);
    col->addSpacing(4);
    // The tabs are added in the order of their indices, because m_tab is used directly as the
    // stack's index.
    auto* stackHost = new QWidget;
    auto* stack = new QStackedLayout(stackHost);
    m_home = new LedgerHomeTab(m_monthKey);
    connect(m_home, &LedgerHomeTab::monthChanged, this, &LedgerPage::setMonthKey);
    connect(m_home, &LedgerHomeTab::addRequested, this, [this] { switchTab(1); });
    // A picture handed in from outside goes to the add tab, which scans it.
    connect(&LedgerIntake::instance(), &LedgerIntake::pending, this, [this] {
        // A hidden page keeps its current tab.
        if (isVisible() && m_tab != 1) switchTab(1);
    });
    m_add = new LedgerAddTab;
    stack->addWidget(m_home);
    stack->addWidget(m_add);
    stack->setCurrentIndex(m_tab);
    connect(m_add, &LedgerAddTab::openHome, this, [this] { switchTab(0); });
    // Until the ledger is read (on a worker), its skeleton stands in.
    auto* loadHost = new QWidget;
    // Index 0 is the skeleton and index 1 the tabs; syncLoaded() depends on this order.
    m_loadStack = new QStackedLayout(loadHost);
    // The month's card, then the rows of the latest entries.
    m_skeleton = new QWidget;
    m_skeleton->setObjectName(QStringLiteral("ledger-skeleton"));
    auto* bones = new QVBoxLayout(m_skeleton);
    bones->setContentsMargins(16, 8, 16, 16);
    bones->setSpacing(22);
    bones->addWidget(new TovraSkeleton(std::nullopt, 140));
    for (int i = 0; i < 4; ++i) bones->addWidget(TovraSkeleton::lines());
    bones->addStretch(1);
    m_loadStack->addWidget(m_skeleton);
    m_loadStack->addWidget(stackHost);
    col->addWidget(loadHost, 1);
    connect(&LedgerStore::instance(), &Notifier::changed, this, &LedgerPage::syncLoaded);
    // Called once by hand, because a store that was loaded earlier need not notify again. It
    // touches only m_loadStack, so it can run before the bar exists.
    syncLoaded();
    row->addWidget(m_stackArea, 1);

    auto* background = new TovraBackground(frame);
    auto* scope = new LedgerScope(background);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);

    // A child of the stack area but not part of its layout: the bar floats over the tab's content,
    // and placeBar() positions it.
    m_bar = new GlassTabBar({{.label = QStringLiteral("首页"), .svg = LedgerIcons::wallet(), .key = QStringLiteral("ledger-tab-0")},
                             {.label = QStringLiteral("记一笔"), .svg = LedgerIcons::plus(), .key = QStringLiteral("ledger-tab-1")}},
                            m_tab, true, m_stackArea);
    m_bar->setObjectName(QStringLiteral("ledger-tab-bar"));
    connect(m_bar, &GlassTabBar::changed, this, &LedgerPage::switchTab);
    connect(m_bar, &GlassTabBar::assistantRequested, this, [this] { showAiChat(this); });

    m_effect = nullptr;
    // The value itself runs linearly; the easing is applied here. Ticks without an effect in place
    // are ignored.
    m_fade = new MotionValue(this, [this] {
        if (m_effect) {
            m_effect->t = TovraCurves::easeOutCubic().valueForProgress(m_fade->value());
            m_effect->update();
        }
    }, 1.0);
    // The stack area can change size while the page does not, for instance when the rail appears,
    // so resizeEvent() alone would leave the bar misplaced.
    m_stackArea->installEventFilter(this);
    relayout();
    sync();
}

// Also the way back for a month chosen in the home tab: its monthChanged signal lands here, so
// page and tab hold the same key.
void LedgerPage::setMonthKey(const QString& key) {
    m_monthKey = key;
    m_home->setMonth(key);
}

double LedgerPage::topGap() const { return LedgerPageRules::topGap(width()); }

bool LedgerPage::entranceRunning() const { return m_fade->isRunning(); }

void LedgerPage::switchTab(int index) {
    index = std::clamp(index, 0, 1);
    // Choosing the current tab does nothing: no count, no animation. This also ends any echo when
    // sync() sets the bar's index and the bar reports it back.
    if (index == m_tab) return;
    m_tab = index;
    ++m_switches;
    // Reaches the inner stack through the add tab's parent. The unchecked cast holds only while
    // that tab sits directly in the widget that carries the QStackedLayout.
    static_cast<QStackedLayout*>(m_add->parentWidget()->layout())->setCurrentIndex(m_tab);
    // Comes before the reduced motion check, so title, bar and rail follow even when the entrance
    // is skipped.
    sync();
    if (TovraMotion::reduced()) return;
    QWidget* view = m_tab == 0 ? static_cast<QWidget*>(m_home) : static_cast<QWidget*>(m_add);
    m_effect = new LedgerEnterEffect;
    // Set before the effect is attached, so the tab is not painted at rest for a moment before it
    // starts to move.
    m_effect->t = 0;
    view->setGraphicsEffect(m_effect);
    m_fade->animate(0, 1, 280, TovraCurves::linear(), [this, view] {
        // The view owns its effect, and setting null deletes it. Clearing m_effect right after
        // keeps later ticks from touching the deleted object.
        if (view->graphicsEffect() == m_effect) view->setGraphicsEffect(nullptr);
        m_effect = nullptr;
    });
}

// Copies m_tab to everything that displays it; these widgets follow m_tab and do not decide it.
void LedgerPage::sync() {
    m_title->setText(LedgerPageRules::title(m_tab));
    m_bar->setCurrentIndex(m_tab);
    m_rail->setSelectedId(m_tab == 1 ? QStringLiteral("add") : QStringLiteral("home"));
}

bool LedgerPage::showsSkeleton() const { return m_loadStack->currentWidget() == m_skeleton; }

// Runs on every store notification. The loading() check keeps notifications that arrive during a
// read from starting another one.
void LedgerPage::syncLoaded() {
    LedgerStore& store = LedgerStore::instance();
    // Cleared while it was read, or never asked: read it (again).
    if (!store.loaded() && !store.loading()) {
        // Nothing here waits for the task; the tabs appear when a later notification finds the
        // store loaded.
        auto task = store.ensureInit();
        Q_UNUSED(task);
    }
    // Asks the store again instead of reusing the earlier answer, since ensureInit() may have
    // changed it.
    m_loadStack->setCurrentIndex(store.loaded() ? 1 : 0);
}

// Without a navigator this does nothing. With a route underneath it pops; as the bottom route, the
// page puts the home route in its place.
void LedgerPage::back() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    if (nav->canPop()) {
        nav->pop();
        return;
    }
    // The page's own route is looked up before the push and removed after it, so the navigator is
    // not left without a route in between.
    Route* mine = nav->routeOf(this);
    nav->pushNamed(QStringLiteral("/home"));
    if (mine) nav->removeRoute(mine);
}

void LedgerPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

// Exactly one kind of navigation shows: the rail when wide, the back button and bottom bar when
// narrow. A missing layout scope counts as having no side navigation. m_wide must be set before
// placeBar(), which reads it.
void LedgerPage::relayout() {
    const auto* scope = TovraLayoutScope::maybeOf(this);
    m_wide = LedgerPageRules::wide(width(), scope && scope->layout().hasSideNav);
    m_rail->setVisible(m_wide);
    m_back->setVisible(!m_wide);
    m_bar->setVisible(!m_wide);
    // The cast drops any fraction of the gap.
    m_topGap->setFixedHeight(int(topGap()));
    m_header->layout()->setContentsMargins(m_wide ? 16 : 10, 0, m_wide ? 16 : 12, 6);
    placeBar();
}

// Pins the bar to the bottom edge over the full width of the stack area and raises it above the
// content. When wide the bar is hidden and keeps its old geometry; relayout() places it again on
// the way back to narrow.
void LedgerPage::placeBar() {
    if (m_wide) return;
    const int h = GlassTabBar::kWidgetHeight;
    m_bar->setGeometry(0, m_stackArea->height() - h, m_stackArea->width(), h);
    m_bar->raise();
}

void LedgerPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The scope is looked up on show because the page may not have its place in the widget tree
    // during construction. The flag prevents a second connection on later shows; if no scope is
    // found it stays false and the next show tries again.
    if (!m_scopeWatched) {
        if (auto* scope = TovraLayoutScope::maybeOf(this)) {
            connect(scope, &TovraLayoutScope::changed, this, &LedgerPage::relayout);
            m_scopeWatched = true;
        }
    }
    relayout();
}

// Only watches the resize and hands the event on, so the stack area still handles it normally.
bool LedgerPage::eventFilter(QObject* o, QEvent* e) {
    if (o == m_stackArea && e->type() == QEvent::Resize) placeBar();
    return QWidget::eventFilter(o, e);
}
