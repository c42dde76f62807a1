/*
 * Hosts five tab pages and switches between them by sliding still pictures, while the live pages
 * stay hidden until the slide ends. Pages are built on first visit or by warm-up timers and then
 * kept in m_pages and m_layers. switchTo changes m_current and sets m_previous for the length of
 * the slide; restack derives visibility from these two, and finishSwitch clears m_previous.
 * relayout picks one of three navigation styles from the shell's size and publishes the layout to
 * the pages. Permissions, stores and image warming wait until the first frame is painted.
 */
#include "shell/root_shell.h"

#include "games/brake_web.h"
#include "home/ui/home_page.h"
#include "app/assistant_entry.h"
#include "app/shell_hooks.h"
#include "calendar/calendar_store.h"
#include "ledger/ledger_store.h"
#include "account/ui/me_page.h"
#include "games/ui/games_page.h"
#include "shell/plan_page.h"
#include "services/notifications.h"
#include "services/platform_native.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "theme/motion.h"
#include "todo/todo_store.h"
#include "fortune/sign_faces.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "update/update_check.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "utilities/ui/res_page.h"
#include "community/ui/community_page.h"
#include "widgets/tab_bar.h"
#include "shell/tablet_shell.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWindow>

// The two pages of a running switch, painted from their pictures.
class ShellSlide : public QWidget {
public:
    explicit ShellSlide(RootShell* shell, QWidget* parent) : QWidget(parent), m_shell(shell) {
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    void start(QPixmap from, QPixmap to) {
        m_from = std::move(from);
        m_to = std::move(to);
        show();
        raise();
    }
    void stop() {
        m_from = {};
        m_to = {};
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const double t = RootShell::settle(m_shell->switchProgress());
        // With direction 1, a width of 800 and t at 0.25, the old page is drawn at x = -200 and
        // the new one at 600, so their edges stay joined.
        const double d = m_shell->direction();
        const bool vertical = m_shell->slidesVertically();
        const QSizeF s = size();
        auto at = [&](double fraction) {
            return vertical ? QPointF(0, fraction * s.height()) : QPointF(fraction * s.width(), 0);
        };
        if (!m_from.isNull()) p.drawPixmap(at(-d * t), m_from);
        if (!m_to.isNull()) p.drawPixmap(at(d * (1 - t)), m_to);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    RootShell* m_shell;
    QPixmap m_from, m_to;
};

// Process-wide flag behind a reference, so it can be set before a shell exists. The constructor
// clears it and starts the syncs if the user is signed in; otherwise it stays set for the next
// shell.
bool& RootShell::pendingAccountSync() {
    static bool pending = false;
    return pending;
}

// Eases linear progress for painting; the clamp keeps the curve's input within 0 to 1.
double RootShell::settle(double t) {
    static const QEasingCurve curve = TovraCurves::cubic(0.22, 0.9, 0.24, 1.0);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// The order decides: a size that passes both tests gets the duo rail, not the sidebar.
RootShell::Layout RootShell::layoutFor(const QSizeF& size) {
    if (TovraForm::duoDevice(size)) return Layout::duo;
    if (TovraForm::tabletNav(size)) return Layout::sidebar;
    return Layout::phone;
}

QWidget* RootShell::pageAt(int index) {
    if (index == 1) return new TovraGlassGroup(new PlanPage);
    if (index == 2) return new TovraGlassGroup(new GamesPage);
    if (index == 3) return new TovraGlassGroup(new CommunityPage);
    if (index == 4) return new TovraGlassGroup(new ResPage(true));
    return new HomePage;
}

RootShell::RootShell(int initialTab, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("root-shell"));
    m_current = std::clamp(initialTab, 0, 4);
    // An index out of range opens tab 0, not the nearest tab: 7 is clamped to 4, then set to 0.
    if (initialTab < 0 || initialTab > 4) m_current = 0;

    m_background = new TovraBackground(nullptr, std::nullopt, this);
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("shell-page-area"));
    m_scope = TovraLayoutScope::install(m_area);
    m_stack = new QWidget(m_area);
    m_stack->installEventFilter(this);
    m_slide = new ShellSlide(this, m_stack);
    m_tabAnim = new MotionValue(m_slide, 1.0);
    // Needs m_stack as the layer's parent and m_slide for the raise in restack, so both are
    // created above.
    markVisited(m_current);

    AppState& app = AppState::instance();
    connect(&app.cardPromptTick, &Notifier::changed, this, &RootShell::onCardPrompt);
    // The baseline that lets onAuthChanged react to a sign-in or sign-out and not to other changes
    // of the state.
    m_signedIn = app.signedIn();
    connect(&app, &AppState::changed, this, &RootShell::onAuthChanged);
    if (m_signedIn && pendingAccountSync()) {
        pendingAccountSync() = false;
        startAccountSyncs();
    }

    // Plan, Games and Community are built ahead; Resources waits for its visit.
    const int delays[] = {1200, 2000, 2800};
    for (int i = 0; i < 3; ++i) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setInterval(delays[i]);
        const int tab = i + 1;
        connect(t, &QTimer::timeout, this, [this, tab] { markVisited(tab); });
        t->start();
        m_warmTimers.append(t);
    }
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(kUpdateDelayMs);
    connect(m_updateTimer, &QTimer::timeout, this, [this] { checkForUpdates(this, false); });
    m_updateTimer->start();
    m_cardTimer = new QTimer(this);
    m_cardTimer->setSingleShot(true);
    m_cardTimer->setInterval(kCardPromptMs);
    connect(m_cardTimer, &QTimer::timeout, this, [this] {
        // Credits are read when the delay ends, not when the prompt was asked for. With an active
        // popup the prompt is dropped, and a later tick has to start the timer again.
        const int credits = int(Prefs::getInt(QStringLiteral("tovra_card_credits"), 0));
        if (credits > 0 && !AppState::instance().popupActive()) ShellHooks::openCardDrawPrompt(this, credits);
    });
    setFocusPolicy(Qt::StrongFocus);
    resize(1200, 720);
    relayout();
}

RootShell::~RootShell() = default;

// Builds a tab's page and layer on the first call and later just restacks. m_current is left
// alone, so it also serves for building ahead.
void RootShell::markVisited(int index) {
    if (index < 0 || index > 4) return;
    if (!m_visited[size_t(index)]) {
        m_visited[size_t(index)] = true;
        auto* layer = new QWidget(m_stack);
        layer->setObjectName(QStringLiteral("tovra-page-%1").arg(index));
        layer->setGeometry(m_stack->rect());
        auto* l = new QVBoxLayout(layer);
        l->setContentsMargins(0, 0, 0, 0);
        QWidget* page = pageAt(index);
        l->addWidget(page);
        m_pages[size_t(index)] = page;
        m_layers[size_t(index)] = layer;
        // Built offstage: laid out now, painted only once it is shown.
        layer->hide();
        l->activate();
    }
    restack();
}

void RootShell::restack() {
    const bool sliding = m_previous.has_value();
    for (int i = 0; i < 5; ++i) {
        QWidget* layer = m_layers[size_t(i)];
        if (!layer) continue;
        // During a slide no layer is shown, just the pictures in m_slide; afterwards the current
        // one alone.
        const bool shown = i == m_current && !sliding;
        if (layer->isVisible() != shown) layer->setVisible(shown);
        layer->setAttribute(Qt::WA_TransparentForMouseEvents, i != m_current);
    }
    m_slide->raise();
}

double RootShell::switchProgress() const { return m_tabAnim->value(); }
bool RootShell::isSwitching() const { return m_previous.has_value(); }

void RootShell::switchTo(int index) {
    if (index == m_current || index < 0 || index > 4) return;
    // A running switch completes at once.
    if (m_tabAnim->isRunning()) m_tabAnim->finish();
    if (m_previous) finishSwitch();
    m_direction = m_current < index ? 1 : -1;
    const int from = m_current;
    // The target needs its layer before it is pictured below. m_current still names the old tab
    // here, so the restack inside keeps that one showing.
    markVisited(index);
    m_current = index;
    // m_current already holds the new index, so if a bar reports this change back, switchTo
    // returns at its first line.
    if (m_tabBar) m_tabBar->setCurrentIndex(index);
    if (m_sidebar) m_sidebar->setCurrentIndex(index);
    if (m_rail) m_rail->setCurrentIndex(index);
    emit currentChanged(index);
    if (TovraMotion::reduced() || !isVisible()) {
        m_tabAnim->jumpTo(1);
        restack();
        return;
    }
    m_previous = from;
    QWidget* a = m_layers[size_t(from)];
    QWidget* b = m_layers[size_t(index)];
    b->setGeometry(m_stack->rect());
    // Both pages are pictured before restack hides the layers; what changes in them afterwards is
    // not seen until finishSwitch.
    const QPixmap fromPic = a->grab();
    const QPixmap toPic = b->grab();
    m_slide->setGeometry(m_stack->rect());
    m_slide->start(fromPic, toPic);
    restack();
    // Linear because settle eases the value at paint time; easing here too would apply two curves.
    m_tabAnim->animate(0, 1, kSwitchMs, QEasingCurve(QEasingCurve::Linear), [this] { finishSwitch(); });
}

// Returns early when no slide is running, so a second call does nothing. m_previous is cleared
// before restack, which would otherwise keep the layers hidden.
void RootShell::finishSwitch() {
    if (!m_previous) return;
    m_previous.reset();
    m_slide->stop();
    restack();
    if (QWidget* page = m_pages[size_t(m_current)]) page->update();
}

// True means the back press was used to return to tab 0; on tab 0 itself, false leaves it to the
// caller.
bool RootShell::handleBack() {
    if (m_current == 0) return false;
    switchTo(0);
    return true;
}

void RootShell::relayout() {
    // Publishing the layout lays the pages out; one of them may ask for the
    // shell again before this pass is done.
    m_layoutPass.run([this] { layoutNow(); });
}

void RootShell::layoutNow() {
    const QSizeF s(size());
    const bool sizeChanged = s != m_lastSize;
    m_lastSize = s;
    m_layout = layoutFor(s);
    m_background->setGeometry(rect());
    const int w = width(), h = height();
    QRect area(0, 0, w, h);
    if (m_layout == Layout::duo) {
        const int railW = int(tovraRailWidth(0));
        // Each navigation widget is created when its layout is first needed and then kept, hidden
        // if unused, so resizing back and forth reuses it.
        if (!m_rail) {
            m_rail = new TovraDuoRightRail(m_current, TovraForm::duoRailTopInset(s), this);
            connect(m_rail, &TovraDuoRightRail::tabSelected, this, &RootShell::switchTo);
        }
        m_rail->setTopInset(TovraForm::duoRailTopInset(s));
        m_rail->setCurrentIndex(m_current);
        m_rail->setGeometry(w - railW, 0, railW, h);
        area = QRect(0, 0, w - railW, h);
    } else if (m_layout == Layout::sidebar) {
        if (!m_sidebar) {
            m_sidebar = new TovraTabletSidebar(m_current, this);
            connect(m_sidebar, &TovraTabletSidebar::tabSelected, this, &RootShell::switchTo);
        }
        m_sidebar->setCurrentIndex(m_current);
        m_sidebar->setGeometry(0, 0, TovraTabletSidebar::kWidth, h);
        area = QRect(TovraTabletSidebar::kWidth, 0, w - TovraTabletSidebar::kWidth, h);
    } else {
        if (!m_tabBar) {
            m_tabBar = new TovraTabBar(m_current, this);
            connect(m_tabBar, &TovraTabBar::changed, this, &RootShell::switchTo);
            connect(m_tabBar, &TovraTabBar::assistantRequested, this, [this] { showAiChat(this); });
        }
        m_tabBar->setCurrentIndex(m_current);
        // The page area is not reduced here: the bar lies over the foot of the page, which is why
        // it is raised below and why PlanPage keeps a larger bottom margin without side
        // navigation.
        m_tabBar->setGeometry(0, h - TovraTabBar::kWidgetHeight, w, TovraTabBar::kWidgetHeight);
    }
    if (m_rail) m_rail->setVisible(m_layout == Layout::duo);
    if (m_sidebar) m_sidebar->setVisible(m_layout == Layout::sidebar);
    if (m_tabBar) {
        m_tabBar->setVisible(m_layout == Layout::phone);
        m_tabBar->raise();
    }
    m_area->setGeometry(area);
    m_stack->setGeometry(m_area->rect());
    // Computed from the whole shell's size, not from the area left beside the navigation, and
    // published after the page area has its new geometry.
    m_scope->setLayout(TovraLayout::forSize(s, 0));
    if (sizeChanged) {
        // Tab order: the navigation first, then the page.
        QWidget* nav = m_layout == Layout::duo ? static_cast<QWidget*>(m_rail)
                     : m_layout == Layout::sidebar ? static_cast<QWidget*>(m_sidebar)
                                                   : static_cast<QWidget*>(m_tabBar);
        Q_UNUSED(nav);
    }
}

void RootShell::resizeEvent(QResizeEvent*) { relayout(); }

bool RootShell::eventFilter(QObject* watched, QEvent* e) {
    // The layers sit in no layout of the stack, so its resize has to be passed on by hand.
    if (watched == m_stack && e->type() == QEvent::Resize) {
        for (QWidget* layer : m_layers)
            if (layer) layer->setGeometry(m_stack->rect());
        m_slide->setGeometry(m_stack->rect());
        return false;
    }
    // Touch swipes, seen on the window before any view takes them.
    if (watched == window()->windowHandle()) {
        auto* t = dynamic_cast<QTouchEvent*>(e);
        if (!t || t->points().isEmpty() || t->pointingDevice()->type() == QInputDevice::DeviceType::Mouse) return false;
        const QEventPoint& pt = t->points().first();
        if (e->type() == QEvent::TouchBegin) {
            m_swipe = 0;
            m_swipeStart = QDateTime::currentMSecsSinceEpoch();
        } else if (e->type() == QEvent::TouchUpdate) {
            m_swipe = pt.position().x() - pt.pressPosition().x();
        } else if (e->type() == QEvent::TouchEnd) {
            // At least 1 ms, so the speed never divides by zero: 180 px in 150 ms gives 1200 px
            // per second.
            const double secs = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - m_swipeStart) / 1000.0;
            const double distance = pt.position().x() - pt.pressPosition().x();
            m_swipe = 0;
            if (isVisible() && m_current == 0 && isRightSwipe(distance, distance / secs)) showMeSidebar(this);
        }
    }
    return false;
}

void RootShell::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (Navigator* nav = Navigator::of(this))
        if (Route* r = nav->routeOf(this)) {
            // The guard may outlive the shell, hence the QPointer. It returns false when
            // handleBack used the press to go to tab 0, and true when the shell is gone or already
            // there.
            QPointer<RootShell> self(this);
            r->setPopGuard([self] { return !self || !self->handleBack(); });
        }
    // Installing the same filter again on a later show does not double it, as Qt drops the earlier
    // entry.
    if (QWindow* win = window()->windowHandle()) win->installEventFilter(this);
    relayout();
    // While the shell is hidden, isVisible is false for its layers, so a restack then does not
    // hide the tab just left; this pass does.
    restack();
}

bool RootShell::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool back = k->key() == Qt::Key_Back || (k->key() == Qt::Key_Left && k->modifiers() == Qt::AltModifier);
        if (back && handleBack()) return true;
    }
    if (e->type() == QEvent::Paint && !m_firstFrameSeen) {
        // Painting is done before firstFrame is emitted, and the zero timer returns to the event
        // loop before the stores are initialised, so start-up work does not hold back the first
        // picture.
        const bool r = QWidget::event(e);
        m_firstFrameSeen = true;
        emit firstFrame();
        QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
        return r;
    }
    return QWidget::event(e);
}

void RootShell::afterFirstFrame() {
    requestPermissions();
    TodoStore::instance().ensureInit();
    LedgerStore::instance().ensureInit();
    warmAssets();
}

void RootShell::startAccountSyncs() {
    TodoStore::instance().syncFromAccount(true);
    LedgerStore::instance().syncFromAccount(true);
    CalendarStore::instance().syncFromAccount(true);
}

void RootShell::onAuthChanged() {
    const bool now = AppState::instance().signedIn();
    if (now && !m_signedIn) startAccountSyncs();
    else if (!now && m_signedIn) LedgerStore::instance().clearLocal();
    m_signedIn = now;
}

// Starting a running timer restarts it, so several ticks within the delay lead to one check.
void RootShell::onCardPrompt() { m_cardTimer->start(); }

void RootShell::requestPermissions() {
    if (Platform::isTest()) return;
    QPointer<RootShell> self(this);
    QTimer::singleShot(900, this, [self] {
        if (!self) return;
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would vanish with this temporary lambda after the first
        // suspension.
        [](QPointer<RootShell> s) -> QCoro::Task<> {
            co_await AppState::instance().refreshWeatherWithLocation();
            // The notification check a moment later goes with the shell: no
            // coroutine waits on a timer that may never fire.
            if (!s) co_return;
            QTimer::singleShot(900, s.data(), [] {
                []() -> QCoro::Task<> {
                    co_await Notifications::ensureInit();
                    const bool enabled = co_await Notifications::areEnabled();
                    if (!enabled) co_await AppState::instance().setNotificationsEnabled(false);
                }();
            });
        }(self);
    });
}

QList<std::pair<QString, int>> RootShell::warmedImages() {
    QList<std::pair<QString, int>> out{{QStringLiteral(":/assets/images/logo.webp"), 420}};
    for (int i = 0; i < kSignCatCount; ++i) out.append({signCatAsset(i), kSignCatWidth});
    return out;
}

void RootShell::warmAssets() {
    if (Platform::isTest()) return;
    QPointer<RootShell> self(this);
    QTimer::singleShot(5000, this, [self] {
        for (const auto& [name, width] : warmedImages()) {
            if (!self) return;
            QImageReader reader(name);
            if (!reader.canRead()) continue;  // a missing sticker is skipped
            const QSize full = reader.size();
            // Shrinks but never enlarges: 840 by 600 at width 420 is decoded as 420 by 300. An
            // image whose size is not reported is read unscaled.
            if (full.isValid() && full.width() > width)
                reader.setScaledSize(QSize(width, full.height() * width / full.width()));
            const QImage img = reader.read();
            // The width is part of the key, which ends in logo.webp@420 for the first entry, so a
            // lookup has to ask for the same width.
            if (!img.isNull()) ImageCache::instance().insert(name + QStringLiteral("@%1").arg(width), img);
        }
        // The brake game's document, so its page opens without assembling.
        prewarmBrakeBundle();
    });
}
