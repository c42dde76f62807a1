/*
 * Builds the mixer's window page and the frame around its five pages, and arranges them by window
 * width and orientation. The outer widget holds the portrait app bar, starts the controller and
 * passes orientation to the home widget. The home widget creates its parts once, places them by
 * hand in relayout() and copies state into them in refresh(), which runs on controller changes and
 * page switches. The page index, category and query live in the home widget, and its setters push
 * changes on to the parts. Commands travel as coroutines to the shared controller, and failures
 * come back as snack bars.
 */
#include "velmor/ui/velmor_page.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "services/platform_native.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "velmor/quelt_controller.h"
#include "velmor/ui/breathing_page.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/quelt_mix_panel.h"
#include "velmor/ui/quelt_pomodoro_tab.h"
#include "velmor/ui/quelt_settings_tab.h"
#include "velmor/ui/quelt_tabs.h"
#include "widgets/active_listenable.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/modal.h"
#include "widgets/snack_bar.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace VelmorPageImpl {
QColor soft(const TovraColors& c) { return c.inkSoft; }

// Leaves the mixer by popping its route when something lies below it. As the bottom route it puts
// /home on top first and then removes itself, so the navigator is not left empty in between. Does
// nothing when the widget has no navigator.
void closeVelmor(QWidget* w) {
    Navigator* nav = Navigator::of(w);
    if (!nav) return;
    if (nav->canPop()) {
        nav->pop();
        return;
    }
    // Looked up before the push, while the widget's route is still the current one; it may be
    // null, and then nothing is removed.
    Route* mine = nav->routeOf(w);
    nav->pushNamed(u"/home"_s);
    if (mine) nav->removeRoute(mine);
}

// The title block, used large in the side rail and small in the landscape header; the compact form
// drops the second line. The caller takes ownership of the returned widget.
QWidget* brand(bool compact) {
    auto* w = new QWidget;
    w->setObjectName(compact ? u"quelt-brand-compact"_s : u"quelt-brand"_s);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(new TovraLabel(u"栖岚"_s, TovraLabel::body(compact ? 18 : 24, {}, 700, compact ? 2 : 4)));
    if (!compact) col->addWidget(new TovraLabel(u"QUIET QUELT"_s, TovraLabel::body(10, soft, 400, 2)));
    return w;
}
}  // namespace VelmorPageImpl

// The entering page, drawn shifted right while it moves into place.
class QueltSwitchEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    // Linear progress from 0 to 1, written by the home's motion value; the easing is applied in
    // draw(). At the default of 1 the page is drawn in its final place.
    double t = 1;

protected:
    // Renders the page into a pixmap and draws that with a sideways offset, so the page's geometry
    // and layout stay untouched while it moves. The offset starts at 6 % of the width: a page 1000
    // px wide begins 60 px to the right and ends at 0.
    void draw(QPainter* p) override {
        QPoint offset;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const double eased = TovraCurves::easeOutQuint().valueForProgress(std::clamp(t, 0.0, 1.0));
        p->drawPixmap(offset + QPointF((1 - eased) * 0.06 * boundingRect().width(), 0), pm);
    }
};

// An entry of the side rail: icon and label, pressed at 0.98.
class QueltPressItem : public Pressable {
public:
    // The index is the page number that setPage() expects and also becomes part of the object
    // name. The label doubles as the accessible name, since the text is painted and not held in a
    // child label.
    QueltPressItem(int index, QString label, QString icon) : m_index(index), m_label(std::move(label)), m_icon(std::move(icon)) {
        setActive(true);
        setObjectName(u"quelt-side:"_s + QString::number(index));
        setAccessibleName(m_label);
        setStyle({.pressedScale = 0.98, .radius = 16, .hoverLift = 0, .hoverShadow = false});
        setFixedHeight(46);
    }
    int index() const { return m_index; }
    // Sets the highlight used by paintContent() and mirrors it in a dynamic property, so the
    // checked state can be read from outside the class.
    void setCurrent(bool on) {
        m_current = on;
        setProperty("tovraChecked", on);
        update();
    }
    bool isCurrent() const { return m_current; }
    // Called on every pomodoro change through syncNavigation(), so an unchanged text returns early
    // and causes no repaint.
    void setTrailing(const QString& t) {
        if (t == m_trailing) return;
        m_trailing = t;
        update();
    }
    QString trailing() const { return m_trailing; }

protected:
    // Paints the glass under the current entry only. The label starts at 46, which is the 14 px
    // inset, the 20 px icon and a 12 px gap, and stops 10 px before the right edge.
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const QRectF box = contentRect();
        if (m_current)
            TovraFlatGlass::paint(p, box, 16, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), std::nullopt, 1, false);
        const QColor color = m_current ? QueltLook::accent(c) : c.inkSoft;
        AppIcon::paint(p, QRectF(box.left() + 14, box.center().y() - 10, 20, 20), AppIcon::documentFor(m_icon), color);
        TovraBodyArgs a;
        a.size = 15;
        a.weight = m_current ? 700 : 400;
        a.color = color;
        const TovraTextStyle s = TovraContext::body(c, a);
        TovraText::paint(p, QRectF(box.left() + 46, box.top(), box.width() - 56, box.height()), m_label, s,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        // Reuses the label's text settings with a smaller size and fixed bold weight, so the
        // trailing text keeps the entry's colour: the accent when current, the soft ink otherwise.
        if (!m_trailing.isEmpty()) {
            a.size = 12;
            a.weight = 700;
            TovraText::paint(p, QRectF(box.left(), box.top(), box.width() - 12, box.height()), m_trailing,
                             TovraContext::body(c, a), {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1});
        }
    }
    double surfaceRadius() const override { return 16; }

private:
    int m_index;
    QString m_label;
    QString m_icon;
    QString m_trailing;
    bool m_current = false;
};

namespace VelmorPageImpl {
// Indexed by page number, in the same order as QueltRules::pageLabels() and the bodies in
// buildPages(). Moving an entry here means moving it there too. The list is built on the first
// call and then shared.
const QStringList& pageIcons() {
    static const QStringList icons{QueltIcons::grid(), QueltIcons::timer(), QueltIcons::wave(), QueltIcons::bookmark(),
                                   QueltIcons::tune()};
    return icons;
}

// The breathing card of the side rail.
class BreatheCard : public Pressable {
public:
    BreatheCard() {
        setActive(true);
        setObjectName(u"quelt-side-breathe"_s);
        setAccessibleName(u"呼吸练习，1 分钟"_s);
        setStyle({.pressedScale = 0.98, .radius = 16, .hoverLift = 0, .hoverShadow = false});
        setFixedHeight(48);
    }

protected:
    // Draws the card in one pass, with a small pill at its right end. The pill is 52 px wide and
    // starts 62 px before the right edge, which leaves a 10 px margin; its radius of 11 is half
    // its height, so the ends are round.
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const QRectF box = contentRect();
        TovraFlatGlass::paint(p, box, 16, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), std::nullopt, 1, false);
        AppIcon::paint(p, QRectF(box.left() + 14, box.center().y() - 10, 20, 20), AppIcon::documentFor(QueltIcons::breathe()), c.inkSoft);
        TovraBodyArgs a;
        a.size = 15;
        a.color = c.ink;
        TovraText::paint(p, QRectF(box.left() + 46, box.top(), 60, box.height()), u"呼吸"_s, TovraContext::body(c, a),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        const QRectF pill(box.right() - 62, box.center().y() - 11, 52, 22);
        TovraFlatGlass::paint(p, pill, 11, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), std::nullopt, 1, false);
        a.size = 11;
        a.color = c.inkSoft;
        TovraText::paint(p, pill, u"1 分钟"_s, TovraContext::body(c, a), {.alignment = Qt::AlignCenter, .maxLines = 1});
    }
    double surfaceRadius() const override { return 16; }
};

// The pomodoro card at the foot of the side rail, while a phase is active.
class PomoSideCard : public Pressable {
public:
    // Follows the pomodoro state by itself once built. After the first sync() the motion value
    // jumps to its end, so a card created in the middle of a phase stands open at once instead of
    // unfolding.
    explicit PomoSideCard(std::function<void()> onTap) : m_show(new MotionValue(this, 0)) {
        setObjectName(u"pomo-side-idle"_s);
        setStyle({.pressedScale = 0.98, .radius = 16, .hoverLift = 0, .hoverShadow = false});
        connect(this, &Pressable::activated, this, std::move(onTap));
        connect(&PomodoroState::instance(), &Notifier::changed, this, [this] { sync(); });
        sync();
        m_show->jumpTo(m_activeNow ? 1 : 0);
        setFixedHeight(m_activeNow ? 60 : 0);
    }
    // Runs on every pomodoro change and does two separate things: it opens or folds the card when
    // the active state flips, and it repaints when the visible text differs.
    void sync() {
        const PomodoroState& s = PomodoroState::instance();
        // Remaining seconds are rounded up, so 0.4 s still counts as 1 and the phase does not look
        // finished early. The tab bar and syncNavigation() use the same expression, which keeps
        // the three displays in step.
        const bool active = QueltRules::pomodoroActive(s.running(), int(std::ceil(s.remaining())), s.totalSeconds());
        if (active != m_activeNow) {
            m_activeNow = active;
            setObjectName(active ? u"pomo-side"_s : u"pomo-side-idle"_s);
            setActive(active);
            setAccessibleName(active ? u"打开番茄钟"_s : QString());
            // When folding, the height must stay at 60 until the animation ends, or there would be
            // no room left to paint the fade. The callback reads m_activeNow afresh, so a phase
            // that starts again meanwhile keeps its 60 px.
            m_show->animateTo(active ? 1 : 0, TovraMotion::guard(220), active ? TovraCurves::easeOutCubic() : TovraCurves::easeInCubic(),
                              [this] { setFixedHeight(m_activeNow ? 60 : 0); });
            // When opening, the room is made at once, because the animation only reveals what is
            // painted inside the widget.
            if (active) setFixedHeight(60);
        }
        // A key of what the card displays: mode, time text and whether it runs. Changes within the
        // same displayed second give the same key and are dropped without a repaint.
        const QString shown = s.mode() + s.timeText() + (s.running() ? u'r' : u'p');
        if (shown == m_shown) return;
        m_shown = shown;
        update();
    }

protected:
    void paintContent(QPainter& p) override {
        const double v = m_show->value();
        // A folded card paints nothing, not even its glass.
        if (v <= 0.001) return;
        const PomodoroState& s = PomodoroState::instance();
        const TovraColors c = TovraContext::c(this);
        p.setOpacity(std::clamp(v, 0.0, 1.0));
        // Cuts the card off from the bottom as it folds. At v = 0.5 and a height of 60 the lower
        // edge moves up by 30 px, so the upper half shows at half opacity.
        const QRectF box = contentRect().adjusted(0, 0, 0, -(1 - v) * height());
        p.setClipRect(box);
        TovraFlatGlass::paint(p, contentRect(), 16, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), std::nullopt, 1, false);
        const QColor a = QueltLook::accent(c);
        QString icon = QueltIcons::timer();
        if (s.running()) icon = u"<circle cx='12' cy='13' r='8' fill='currentColor'/><path d='M12 9v4l2.5 2' stroke='white'/><path d='M9.5 2.5h5'/>"_s;
        AppIcon::paint(p, QRectF(14, 20, 20, 20), AppIcon::documentFor(icon), a);
        // Only the two break modes are tested by name; any other mode string is shown as focus
        // time.
        const QString phase = s.mode() == u"short"_s ? u"短休息"_s : s.mode() == u"long"_s ? u"长休息"_s : u"专注时间"_s;
        TovraBodyArgs b;
        b.size = 11;
        b.color = c.inkSoft;
        TovraText::paint(p, QRectF(44, 10, width() - 70, 16), phase, TovraContext::body(c, b), {.maxLines = 1});
        b.size = 17;
        b.weight = 700;
        b.color = c.ink;
        TovraText::paint(p, QRectF(44, 26, width() - 70, 24), s.timeText(), TovraContext::body(c, b), {.maxLines = 1});
        AppIcon::paint(p, QRectF(width() - 28, 21, 18, 18), AppIcon::documentFor(QueltIcons::chevron()), c.inkSoft);
    }
    double surfaceRadius() const override { return 16; }

private:
    MotionValue* m_show;
    bool m_activeNow = false;
    QString m_shown;
};
}  // namespace VelmorPageImpl

namespace VelmorPageImpl {
// The side rail: its glass lies under the entries as a sibling, so a ticking
// entry repaints its own rectangle and not the whole glass.
class SideFrame : public QWidget {
public:
    // Takes over the entries' widget by making it a child. The glass is lowered explicitly so that
    // it stays beneath the body whatever the order of creation.
    explicit SideFrame(QWidget* body) : m_glass(new TovraGlass(nullptr, 28, TovraGlassMaterial::regular, this)), m_body(body) {
        setObjectName(u"quelt-sidebar"_s);
        body->setParent(this);
        m_glass->lower();
    }

protected:
    // There is no layout here: glass and body both fill the frame and overlap, which a box layout
    // would not allow.
    void resizeEvent(QResizeEvent*) override {
        m_glass->setGeometry(rect());
        m_body->setGeometry(rect());
    }

private:
    TovraGlass* m_glass;
    QWidget* m_body;
};
}  // namespace VelmorPageImpl

// ---------------------------------------------------------------- VelmorPage

VelmorPage::VelmorPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"VelmorPage"_s);
    auto* scaffold = new QWidget;
    // The column lives in a scaffold widget that is handed to the background, so the background
    // can cover the whole page while the content keeps its top margin.
    auto* col = new QVBoxLayout(scaffold);
    // Everything below the window's title band; the background runs under it.
    col->setContentsMargins(0, TovraWindowInsets::top(), 0, 0);
    col->setSpacing(0);
    m_appBar = new QWidget;
    m_appBar->setObjectName(u"quelt-app-bar"_s);
    m_appBar->setFixedHeight(56);
    auto* bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(12, 0, 0, 0);
    bar->setSpacing(8);
    auto* back = new TovraGlassIconButton(strokeSvg(QueltIcons::back(), 2.2), u"返回"_s, 34);
    back->setObjectName(u"quelt-back"_s);
    connect(back, &Pressable::activated, this, [this] { VelmorPageImpl::closeVelmor(this); });
    bar->addWidget(back);
    bar->addSpacing(6);
    bar->addWidget(new TovraLabel(u"栖岚"_s, TovraLabel::body(18, {}, 700)));
    bar->addStretch(1);
    // Created before the remaining bar buttons because their callbacks need a pointer to it; it
    // gets its place in the column further down.
    m_home = new QueltHome;
    // The callbacks hold a guarded pointer, so a tap that arrives after the home widget is gone
    // does nothing.
    QPointer<QueltHome> h(m_home);
    bar->addWidget(new QueltPomoTicker(true, [h] { if (h) h->openPage(); }));
    auto* breathe = new TovraGlassIconButton(strokeSvg(QueltIcons::breathe()), u"呼吸练习"_s, 36);
    breathe->setObjectName(u"quelt-breathe"_s);
    breathe->setToolTip(u"呼吸练习"_s);
    connect(breathe, &Pressable::activated, this, [h] { if (h) h->breathe(); });
    bar->addWidget(breathe);
    // Two clocks are built up front and relayout() shows one of them by width, so resizing creates
    // no widgets.
    m_clock = new QueltTopClock(false);
    m_clockCompact = new QueltTopClock(true);
    bar->addWidget(m_clock);
    bar->addWidget(m_clockCompact);
    // Keeps the bar's right end free: 8 px in tests and 126 px otherwise, where the window buttons
    // sit.
    bar->addSpacing(8 + (Platform::isTest() ? 0 : 118));
    col->addWidget(m_appBar);
    col->addWidget(m_home, 1);
    auto* backdrop = new TovraBackground(scaffold);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(backdrop);
    // Must follow the creation of the bar, both clocks and the home widget, since it touches all
    // of them. It settles their visibility before the first resize event arrives.
    relayout();
    // The mixer starts once the first frame is on screen.
    QTimer::singleShot(0, this, [] {
        // With the page as context object the timer is dropped if the page is destroyed first. A
        // controller that is already running from an earlier visit is left alone. The task runs on
        // after its handle goes away, and the home widget learns of the result through the
        // controller's change signal.
        QueltController& q = QueltController::instance();
        if (!q.ready()) {
            auto t = q.initialize();
            Q_UNUSED(t);
        }
    });
}

// A square window counts as portrait.
bool VelmorPage::isPortrait() const { return height() >= width(); }

void VelmorPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

// Exactly one clock is visible: the full one from 380 px of width, the compact one below. The app
// bar and the home's own landscape header exclude each other, since both depend on the same
// orientation value.
void VelmorPage::relayout() {
    const bool portrait = isPortrait();
    m_appBar->setVisible(portrait);
    m_clock->setVisible(width() >= 380);
    m_clockCompact->setVisible(width() < 380);
    m_home->setLandscape(!portrait);
}

// ---------------------------------------------------------------- QueltHome

QueltHome::QueltHome(QWidget* parent) : QWidget(parent) {
    // Builds every part once, then calls relayout() and refresh(). The parts are parented
    // directly, without a layout, because relayout() sets their geometry. Pages need m_area, and
    // the final two calls need every member in place.
    setObjectName(u"QueltHome"_s);
    installAudioHook();
    QueltController& q = QueltController::instance();
    // Carries the subscription to the controller as a child widget and so ends with this one. Its
    // zero size keeps it from taking up space.
    auto* listener = new ActiveListenableBuilder(&q, [this] { refresh(); }, nullptr, this);
    listener->setFixedSize(0, 0);

    m_sidebar = buildSidebar();
    m_sidebar->setParent(this);
    m_column = new QWidget(this);
    m_header = buildLandscapeHeader();
    m_header->setParent(m_column);
    m_area = new QWidget(m_column);
    m_area->setObjectName(u"quelt-page-area"_s);
    auto* loadingBody = new QWidget;
    auto* lc = new QVBoxLayout(loadingBody);
    lc->addStretch(1);
    lc->addWidget(new AppIcon(QueltIcons::leaf(), 34, std::nullopt), 0, Qt::AlignHCenter);
    auto* lt = queltText(u"正在整理你的声音空间"_s, 15, VelmorPageImpl::soft);
    lt->setAlignment(Qt::AlignHCenter);
    lc->addWidget(lt);
    lc->addWidget(new TovraSpinner(20), 0, Qt::AlignHCenter);
    lc->addStretch(1);
    m_loading = loadingBody;
    m_loading->setObjectName(u"quelt-loading"_s);
    m_loading->setParent(m_area);
    // Comes after the page area exists, since the pages become its children.
    buildPages();

    m_rightPanel = new QueltMixPanel(this, false, nullptr);
    auto* rightHost = new QWidget;
    auto* rc = new QVBoxLayout(rightHost);
    rc->setContentsMargins(24, 32, 24, 28);
    rc->addWidget(m_rightPanel);
    rc->addStretch(1);
    auto* rightScroll = new QScrollArea;
    rightScroll->setWidgetResizable(true);
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightScroll->viewport()->setAutoFillBackground(false);
    rightScroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    rightScroll->setWidget(rightHost);
    rightHost->setAutoFillBackground(false);
    TovraScrollBehavior::apply(rightScroll);
    auto* right = new TovraGlassPanel(rightScroll, 24);
    right->setPadding(QMargins(0, 0, 0, 0));
    m_right = right;
    m_right->setObjectName(u"quelt-right-panel"_s);
    m_right->setParent(this);

    m_mini = buildMiniPlayer();
    m_mini->setParent(m_column);

    m_tabBar = new GlassTabBar({}, 0, false, this);
    m_tabBar->setObjectName(u"quelt-tab-bar"_s);
    // The builder is tied to the pomodoro state so the second tab can follow the countdown. While
    // running, its label is the time; when paused within a phase it shows its name again and keeps
    // a dot in the soft ink.
    m_tabBar->setTabsBuilder(
        [] {
            const PomodoroState& s = PomodoroState::instance();
            const bool active = QueltRules::pomodoroActive(s.running(), int(std::ceil(s.remaining())), s.totalSeconds());
            const QColor dot = s.running() ? QueltLook::accent(TovraContext::theme().colors()) : TovraContext::theme().colors().inkSoft;
            QList<GlassTab> tabs;
            for (int i = 0; i < 5; ++i) {
                GlassTab t{.label = QueltRules::pageLabels()[i], .svg = VelmorPageImpl::pageIcons()[i], .key = u"quelt-tab-"_s + QString::number(i)};
                if (i == 1) {
                    if (s.running()) t.label = s.timeText();
                    t.dot = active;
                    if (active) t.dotColor = dot;
                    // The spoken label keeps the page name in front of the time, because the
                    // visible label may consist of the time alone.
                    t.semanticLabel = active ? u"专注 "_s + s.timeText() : u"专注"_s;
                }
                tabs << t;
            }
            return tabs;
        },
        &PomodoroState::instance());
    connect(m_tabBar, &GlassTabBar::changed, this, &QueltHome::setPage);

    // Passes the progress on to the current switch effect. The null check matters because the
    // effect is taken away when a switch ends or is replaced.
    m_switch = new MotionValue(this, [this] {
        if (m_effect) {
            m_effect->t = m_switch->value();
            m_effect->update();
        }
    }, 1.0);
    // Comes before refresh() because it decides the band and which panels are hidden, and
    // refresh() skips the right panel when it is hidden.
    relayout();
    refresh();
}

QueltHome::~QueltHome() = default;

QueltController& QueltHome::controller() const { return QueltController::instance(); }

void QueltHome::installAudioHook() {
    PomodoroState& pomo = PomodoroState::instance();
    pomo.ensureInit();
    // Lets the pomodoro start and stop the sound. Play is sent only when the mix has tracks and is
    // silent, pause only when it is playing, so repeated calls send nothing. The hook captures no
    // home widget and reaches the controller by its instance, so it can outlive this object.
    pomo.setAudioHook([](bool play) {
        QueltController& q = QueltController::instance();
        if (play) {
            if (!q.playing() && !q.tracks().isEmpty()) {
                auto t = q.send(u"play"_s);
                Q_UNUSED(t);
            }
        } else if (q.playing()) {
            auto t = q.send(u"pause"_s);
            Q_UNUSED(t);
        }
    });
}

// Wraps a page body in a scroll area and centres it. The body's stretch of 1000 against 1 on
// either side gives it nearly all the width until it reaches 1050; in a row of 1360 px the
// remaining 310 px are split into 155 on each side. relayout() replaces the margins set here.
QWidget* QueltHome::wrapScroll(int page, QWidget* content) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(20, 14, 20, 72);
    row->addStretch(1);
    content->setMaximumWidth(1050);
    row->addWidget(content, 1000);
    row->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"page-"_s + QString::number(page));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    scroll->setWidget(holder);
    holder->setAutoFillBackground(false);
    TovraScrollBehavior::apply(scroll);
    // One value serves all pages, so it holds the offset of whichever page scrolled last.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { m_scroll.setValue(double(v)); });
    // The position in this list is the page number, so the pages must be wrapped in order.
    m_scrolls << scroll;
    return scroll;
}

void QueltHome::buildPages() {
    m_homeTab = new QueltHomeTab(this);
    m_libraryTab = new QueltLibraryTab(this);
    m_favoritesTab = new QueltFavoritesTab(this);
    // The order of this list defines the page numbers used throughout: 0 home, 1 pomodoro, 2
    // library, 3 favourites, 4 settings.
    QList<QWidget*> bodies{m_homeTab,
                           new QueltPomodoroTab(this),
                           m_libraryTab, m_favoritesTab,
                           new QueltSettingsTab(this)};
    for (int i = 0; i < bodies.size(); ++i) {
        QWidget* page = wrapScroll(i, bodies[i]);
        if (i == 3) {
            // The favourites keep their heading fixed above the scrolling list.
            auto* frame = new QWidget;
            auto* col = new QVBoxLayout(frame);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            // The heading row repeats the stretch and the 1050 limit of wrapScroll(), so the
            // heading lines up with the list under it. m_pages then holds this frame, while
            // m_scrolls still holds the scroll area inside it.
            m_favoritesHead = new QWidget;
            auto* headRow = new QHBoxLayout(m_favoritesHead);
            headRow->addStretch(1);
            QWidget* heading = m_favoritesTab->takeHeader();
            heading->setMaximumWidth(1050);
            headRow->addWidget(heading, 1000);
            headRow->addStretch(1);
            col->addWidget(m_favoritesHead);
            col->addWidget(page, 1);
            page = frame;
        }
        page->setParent(m_area);
        page->setProperty("quelt-page-key", u"quelt-page-"_s + QString::number(i));
        // Stays hidden until syncLoading() picks the page to show.
        page->hide();
        m_pages << page;
    }
}

QWidget* QueltHome::buildSidebar() {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(14, 18, 14, 18);
    col->setSpacing(6);
    auto* back = new TovraGlassIconButton(strokeSvg(QueltIcons::back(), 2.2), u"返回"_s, 36);
    back->setObjectName(u"quelt-side-back"_s);
    connect(back, &Pressable::activated, this, [this] { VelmorPageImpl::closeVelmor(this); });
    col->addWidget(back, 0, Qt::AlignLeft);
    col->addSpacing(12);
    auto* brand = VelmorPageImpl::brand(false);
    brand->setContentsMargins(6, 0, 0, 0);
    col->addWidget(brand);
    col->addSpacing(18);
    for (int i = 0; i < 5; ++i) {
        // Slips the breathing card in before the last entry. It is not a page, so it is not added
        // to m_sideItems and takes no index.
        if (i == 4) {
            auto* card = new VelmorPageImpl::BreatheCard;
            connect(card, &Pressable::activated, this, &QueltHome::breathe);
            col->addWidget(card);
        }
        auto* item = new QueltPressItem(i, QueltRules::pageLabels()[i], VelmorPageImpl::pageIcons()[i]);
        connect(item, &Pressable::activated, this, [this, i] { setPage(i); });
        m_sideItems << item;
        col->addWidget(item);
    }
    col->addStretch(1);
    auto* pomo = new VelmorPageImpl::PomoSideCard([this] { openPage(); });
    m_pomoSide = pomo;
    col->addWidget(pomo);
    // Needed besides the controller's signal because the time beside the second entry follows the
    // pomodoro state.
    connect(&PomodoroState::instance(), &Notifier::changed, this, [this] { syncNavigation(); });
    return new VelmorPageImpl::SideFrame(body);
}

QWidget* QueltHome::buildLandscapeHeader() {
    auto* w = new QWidget;
    w->setObjectName(u"quelt-landscape-header"_s);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(20, 10, 20, 4);
    row->setSpacing(10);
    m_headerBrand = VelmorPageImpl::brand(true);
    row->addWidget(m_headerBrand);
    row->addStretch(1);
    row->addWidget(new QueltPomoTicker(false, [this] { openPage(); }));
    auto* breathe = new TovraGlassIconButton(strokeSvg(QueltIcons::breathe()), u"呼吸练习"_s, 40);
    breathe->setObjectName(u"quelt-header-breathe"_s);
    breathe->setToolTip(u"呼吸练习"_s);
    connect(breathe, &Pressable::activated, this, &QueltHome::breathe);
    row->addWidget(breathe);
    row->addWidget(new QueltTopClock(false));
    // Room at the row's end: the window buttons outside the test harness,
    // and always clear of the right panel's shadow, so a tick of the clock
    // never repaints the panel.
    row->addSpacing((Platform::isTest() ? 0 : 118) + 24);
    return w;
}

QWidget* QueltHome::buildMiniPlayer() {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    auto* leftBody = new QWidget;
    auto* left = new QHBoxLayout(leftBody);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(12);
    left->addWidget(new AppIcon(QueltIcons::lotus(), 24, std::nullopt));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_miniTitle = queltText({}, 15, {}, 700);
    m_miniTitle->setWordWrap(false);
    // Ignores the text's own width, so a long mix title cannot widen the bar or push out the time
    // and the play button.
    m_miniTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_miniSub = queltText({}, 12, VelmorPageImpl::soft);
    m_miniSub->setWordWrap(false);
    m_miniSub->setObjectName(u"quelt-mini-sub"_s);
    texts->addWidget(m_miniTitle);
    texts->addWidget(m_miniSub);
    left->addLayout(texts, 1);
    // An empty pill without glass or padding serves as the tap surface; the icon and texts are
    // laid out inside it.
    auto* leftTap = new QueltPill({}, {}, {.padding = QMargins(0, 0, 0, 0), .glass = false});
    // The left part of the bar is one tap target that shows 此刻.
    leftTap->setObjectName(u"quelt-mini-open"_s);
    leftTap->setAccessibleName(u"打开此刻"_s);
    auto* lt = new QVBoxLayout(leftTap);
    lt->setContentsMargins(0, 0, 0, 0);
    lt->addWidget(leftBody);
    leftTap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(leftTap, &Pressable::activated, this, [this] { setPage(0); });
    row->addWidget(leftTap, 1);
    m_miniTime = queltText({}, 15, {}, 700);
    m_miniTime->setWordWrap(false);
    m_miniTime->setObjectName(u"quelt-mini-time"_s);
    row->addWidget(m_miniTime);
    m_miniPlay = new QueltPlayButton(48);
    row->addWidget(m_miniPlay);
    auto* glass = new TovraGlass(body, 32);
    glass->setPadding(QMargins(0, 0, 0, 0));
    glass->setObjectName(u"quelt-mini-player"_s);
    return glass;
}

// Called on every resize of the page, so an unchanged orientation returns before the costly
// relayout.
void QueltHome::setLandscape(bool on) {
    if (on == m_landscape) return;
    m_landscape = on;
    relayout();
}

// Depends on both band and page, which is why setPage() calls relayout() as well as refresh().
bool QueltHome::miniPlayerShown() const { return QueltRules::miniPlayerShown(m_band, m_page); }

QWidget* QueltHome::pageWidget(int page) const { return m_pages.value(QueltRules::normalizedPage(page)); }
QWidget* QueltHome::currentPageWidget() const { return pageWidget(m_page); }
QScrollArea* QueltHome::scrollOf(int page) const { return m_scrolls.value(QueltRules::normalizedPage(page)); }
bool QueltHome::switchRunning() const { return m_switch->isRunning(); }

// m_page is stored first because every later step reads it. The new page is made visible before
// its effect is attached, the layout is redone because the mini player depends on the page, and
// listeners are told last, when everything is in place. A repeated page only refreshes the
// navigation marks.
void QueltHome::setPage(int page) {
    if (page == m_page) {
        syncNavigation();
        return;
    }
    const int from = m_page;
    m_page = page;
    syncNavigation();
    syncLoading();
    startSwitch(from);
    relayout();
    refresh();
    emit pageChanged(m_page);
}

// Shows page 1, the pomodoro; nothing happens if it is already open.
void QueltHome::openPage() {
    if (m_page != 1) setPage(1);
}

// Clears the category filter before the page appears, so the library opens on all categories. A
// search text stays in force.
void QueltHome::openLibrary() {
    setCategory(u"全部"_s);
    setPage(2);
}

void QueltHome::setCategory(const QString& category) {
    if (category == m_category) return;
    m_category = category;
    m_libraryTab->sync();
    emit libraryFilterChanged();
}

// Compares the trimmed text, so a trailing space typed after a word does not rebuild the library
// or emit the signal.
void QueltHome::setQuery(const QString& query) {
    const QString q = query.trimmed();
    if (q == m_query) return;
    m_query = q;
    m_libraryTab->sync();
    emit libraryFilterChanged();
}

void QueltHome::startSwitch(int from) {
    Q_UNUSED(from);
    // Until the controller is ready the loading view is what the user sees, so that is what moves.
    QWidget* view = controller().ready() ? currentPageWidget() : m_loading;
    if (m_effect) {
        // Detaching deletes the effect, since the widget owns it. A switch that interrupts another
        // must therefore clear m_effect too, or the motion callback would write to a deleted
        // object.
        for (QWidget* p : m_pages) if (p->graphicsEffect() == m_effect) p->setGraphicsEffect(nullptr);
        if (m_loading->graphicsEffect() == m_effect) m_loading->setGraphicsEffect(nullptr);
        m_effect = nullptr;
    }
    const int ms = TovraMotion::guard(280);
    // With a duration of zero the page simply stands in its final place, without an effect.
    if (ms <= 0) return;
    m_effect = new QueltSwitchEffect;
    // Set before attaching, so the first frame is already drawn at the shifted start.
    m_effect->t = 0;
    view->setGraphicsEffect(m_effect);
    // Runs linearly because the effect applies its own easing; a curve here would ease twice.
    m_switch->animate(0, 1, ms, TovraCurves::linear(), [this, view] {
        if (view->graphicsEffect() == m_effect) view->setGraphicsEffect(nullptr);
        m_effect = nullptr;
    });
}

// Shows either the loading view or one page. An out-of-range page number is normalised on reading,
// so some page is visible once the controller is ready.
void QueltHome::syncLoading() {
    const bool ready = controller().ready();
    m_loading->setVisible(!ready);
    for (int i = 0; i < m_pages.size(); ++i) m_pages[i]->setVisible(ready && i == QueltRules::normalizedPage(m_page));
}

// Marks the current page in both the tab bar and the side rail, whichever is visible, so neither
// is stale after a change of width. The side entry shows the time in a paused phase too, unlike
// the tab label.
void QueltHome::syncNavigation() {
    const int page = QueltRules::normalizedPage(m_page);
    m_tabBar->setCurrentIndex(page);
    const PomodoroState& s = PomodoroState::instance();
    const bool active = QueltRules::pomodoroActive(s.running(), int(std::ceil(s.remaining())), s.totalSeconds());
    for (auto* item : m_sideItems) {
        item->setCurrent(item->index() == page);
        if (item->index() == 1) item->setTrailing(active ? s.timeText() : QString());
    }
}

// Places everything by hand from the width band. In the extra wide band a window of 1400 px gives
// the rail 218 and the right panel 316, and leaves 866 for the column. The band must be set first,
// because miniPlayerShown() reads it.
void QueltHome::relayout() {
    m_band = QueltRules::band(width());
    const bool wide = m_band != QueltRules::Band::narrow;
    const bool extra = m_band == QueltRules::Band::extraWide;
    const int sideW = wide ? 194 + 24 : 0;
    const int rightW = extra ? 300 + 16 : 0;
    m_sidebar->setVisible(wide);
    if (wide) m_sidebar->setGeometry(12, 12, 194, height() - 24);
    // Read before the visibility changes. refresh() skips the panel while it is hidden, so it has
    // to catch up at the moment it reappears.
    const bool rightWasHidden = m_right->isHidden();
    m_right->setVisible(extra);
    if (extra && rightWasHidden) m_rightPanel->sync();
    if (extra) m_right->setGeometry(width() - 300 - 16, 12, 300, height() - 24);
    // The lower bound of 0 covers windows narrower than the side parts together.
    m_column->setGeometry(sideW, 0, std::max(0, width() - sideW - rightW), height());
    m_header->setVisible(m_landscape);
    // The side rail already carries the brand in the wide bands.
    m_headerBrand->setVisible(!wide);
    const int headerH = m_landscape ? std::max(64, m_header->sizeHint().height()) : 0;
    m_header->setGeometry(0, 0, m_column->width(), headerH);
    m_area->setGeometry(0, headerH, m_column->width(), m_column->height() - headerH);
    m_loading->setGeometry(m_area->rect());
    const bool mini = miniPlayerShown();
    // Scroll room at the end of each page so its last item can clear the bars. In the narrow band
    // 160 is the mini player's offset of 72, its height of 64 and a gap of 24; without the player
    // 72 is enough.
    const int bottomReserve = wide ? 34 : (mini ? 160 : 72);
    for (int i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->setGeometry(m_area->rect());
        auto* holder = m_scrolls[i]->widget();
        // The favourites list gets a smaller top margin because the fixed heading above it already
        // has the page's usual one.
        holder->layout()->setContentsMargins(wide ? 34 : 20, i == 3 ? 16 : (wide ? 32 : 14), wide ? 34 : 20, bottomReserve);
    }
    m_favoritesHead->layout()->setContentsMargins(wide ? 34 : 20, wide ? 32 : 14, wide ? 34 : 20, 0);
    m_homeTab->setExtraWide(extra);
    m_mini->setVisible(mini);
    if (mini) {
        const int h = 64;
        // In the narrow band the player sits higher to stay above the tab bar.
        const int bottom = wide ? 8 : 72;
        m_mini->setGeometry(16, m_column->height() - bottom - h, m_column->width() - 32, h);
        m_mini->raise();
    }
    m_tabBar->setVisible(!wide);
    if (!wide) {
        const int h = GlassTabBar::kWidgetHeight;
        m_tabBar->setGeometry(0, height() - h, width(), h);
        // The tab bar overlaps the column at the window's foot, so it has to be on top to be seen
        // and tapped.
        m_tabBar->raise();
    }
    syncLoading();
}

void QueltHome::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

// Escape leaves the mixer as the back button does; other keys go on to the default handling.
void QueltHome::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        VelmorPageImpl::closeVelmor(this);
        return;
    }
    QWidget::keyPressEvent(e);
}

// Copies the controller's state into the visible parts. The library, the favourites and the right
// panel are skipped while out of sight, and setPage() and relayout() bring them up to date when
// they appear.
void QueltHome::refresh() {
    ++m_refreshes;
    const QueltController& q = controller();
    syncLoading();
    syncNavigation();
    m_homeTab->sync();
    if (!m_right->isHidden()) m_rightPanel->sync();
    if (m_page == 2) m_libraryTab->sync();
    if (m_page == 3) m_favoritesTab->sync();
    m_miniTitle->setText(q.title());
    // With three tracks and a timer that is not yet counting this reads "3 种声音 · 播放后计时"; once the
    // status is no longer armed the ending becomes "定时中".
    QString sub = QString::number(q.tracks().size()) + u" 种声音"_s;
    if (q.hasTimer()) sub += q.status() == u"armed"_s ? u" · 播放后计时"_s : u" · 定时中"_s;
    m_miniSub->setText(sub);
    m_miniTime->setVisible(q.hasTimer());
    m_miniTime->setText(q.hasTimer() ? clockText(q.remaining()) : QString());
    m_miniPlay->sync();
}

void QueltHome::breathe() {
    auto t = showBreathingDialog(this);
    Q_UNUSED(t);
}

// ---------------------------------------------------------------- commands

QCoro::Task<bool> QueltHome::act(QString command, QVariantMap args) {
    // The home widget may be destroyed while the command is under way, so after the await it is
    // reached through this guard. The arguments are taken by value because the coroutine outlives
    // the caller's expression.
    QPointer<QueltHome> self(this);
    const bool ok = co_await QueltController::instance().send(command, args);
    if (ok) co_return true;
    // Uses the controller's own message when there is one and a general text otherwise.
    const QString text = QueltController::instance().message().value_or(u"操作没有完成，请再试一次。"_s);
    if (!self) co_return false;
    // The track limit is recognised by the wording of the message, so this phrase must match the
    // controller's text. This case offers a button that leads to page 0, where the mix can be
    // changed.
    if (text.contains(u"最多同时播放"_s)) {
        TovraSnackBar::showMessage(self, {.text = text, .actionLabel = u"调整混音"_s, .action = [self] { if (self) self->setPage(0); },
                                   .durationMs = 4000, .keep = true});
        co_return false;
    }
    self->toast(text);
    co_return false;
}

// Hides the message on screen first, so the new one takes its place.
void QueltHome::toast(const QString& text) {
    TovraSnackBar::hideCurrent();
    TovraSnackBar::showMessage(this, {.text = text, .durationMs = 3000});
}

// Sends the volume and, if the mix has become silent by it, pauses and explains why. The pause
// goes straight to the controller, so its failure raises no message of its own. The result tells
// about the volume command alone.
QCoro::Task<bool> QueltHome::setTrackVolume(QString id, int value) {
    QPointer<QueltHome> self(this);
    const QString command = QStringLiteral("volume");
    const QVariantMap args{{QStringLiteral("id"), id}, {QStringLiteral("value"), value}};
    const bool ok = co_await act(command, args);
    if (ok && self && QueltRules::muteAfterVolume(QueltController::instance())) {
        const QString pause = QStringLiteral("pause");
        co_await QueltController::instance().send(pause);
        if (self) self->toast(u"当前已静音。调高音量后，再点击播放。"_s);
    }
    co_return ok;
}

// Follows setTrackVolume() with a simpler test. For a value of 0 during playback it sends
// "master", then "pause", shows the hint and returns true; at 0 while already paused it stops
// after "master".
QCoro::Task<bool> QueltHome::setMasterVolume(int value) {
    QPointer<QueltHome> self(this);
    const QString command = QStringLiteral("master");
    const QVariantMap args{{QStringLiteral("value"), value}};
    const bool ok = co_await act(command, args);
    if (ok && self && value == 0 && QueltController::instance().playing()) {
        const QString pause = QStringLiteral("pause");
        co_await QueltController::instance().send(pause);
        if (self) self->toast(u"当前已静音。调高音量后，再点击播放。"_s);
    }
    co_return ok;
}
