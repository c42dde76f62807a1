#include "todo/ui/todo_focus_page.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "theme/color_math.h"
#include "theme/field_tone.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_shared.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "velmor/pomodoro_view_rules.h"
#include "velmor/quelt_controller.h"
#include "velmor/quelt_home_rules.h"
#include "velmor/sound_catalog.h"
#include "velmor/ui/pomodoro_card.h"
#include "widgets/app_icon.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/module_rail.h"
#include "widgets/paper.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/tovra_slider.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace TodoFocusImpl {

QColor softInk(const TovraColors& c) { return c.inkSoft; }
QColor accentInk(const TovraColors& c) { return c.accentInk; }

// Labels from here wrap by default. Callers that need a single line, such as the counters and step
// values, turn wrapping off again afterwards.
TovraLabel* text(const QString& s, double size, std::function<QColor(const TovraColors&)> color = {}, int weight = 400) {
    auto* l = new TovraLabel(s, TovraLabel::body(size, std::move(color), weight));
    l->setWordWrap(true);
    return l;
}

QString chevronDown() { return u"<path d='M6 9l6 6 6-6'/>"_s; }
QString target() { return u"<circle cx='12' cy='12' r='9'/><circle cx='12' cy='12' r='5.5'/><circle cx='12' cy='12' r='2'/>"_s; }

// A thin divider in the line colour.
class Line : public QWidget {
public:
    // Just the height is fixed, so the surrounding layout decides how long the line is.
    Line() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).line);
    }
};

// A small dot in the mint colour.
class MintDot : public QWidget {
public:
    MintDot() { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TovraContext::c(this).mint);
        p.drawEllipse(rect());
    }
};

// The fold's chevron, turning a quarter while open.
class Chevron : public QWidget {
public:
    // Takes the address of the owner's pointer because the chevron is built before the MotionValue
    // it follows. Until that exists, painting counts the turn as 0.
    explicit Chevron(MotionValue** turn) : m_turn(turn) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = *m_turn ? (*m_turn)->value() : 0;
        // Moving the origin to the centre of the 20 by 20 box and back makes the icon turn in
        // place instead of around its top left corner.
        p.translate(10, 10);
        // The path points down, so a closed fold (t = 0) is drawn at -90 degrees and points right.
        // At t = 0.5 it stands at -45, and fully open at 0 it points down.
        p.rotate(-90 + 90 * t);
        p.translate(-10, -10);
        AppIcon::paint(p, QRectF(0, 0, 20, 20), strokeSvg(chevronDown(), 2), TovraContext::c(this).inkSoft);
    }

private:
    MotionValue** m_turn;
};

TovraCard* focusCard(QWidget* inner, const QString& name) {
    auto* c = new TovraCard(inner);
    c->setObjectName(name);
    c->setPadding(QMargins(18, 16, 18, 16));
    return c;
}

}  // namespace TodoFocusImpl

// ---------------------------------------------------------------- fold

TodoFocusFold::TodoFocusFold(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent) {
    using namespace TodoFocusImpl;
    setObjectName(u"todo-focus-fold"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new TodoPill(u"更多设置"_s, [](const TovraColors& c, bool) {
        TodoPillLook l;
        l.text = c.ink;
        l.size = 14;
        l.leftAligned = true;
        return l;
    }, 36);
    head->setObjectName(u"todo-focus-fold-head"_s);
    head->setActive(true);
    head->setFocusPolicy(Qt::StrongFocus);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 4, 0);
    hl->addStretch(1);
    // m_reveal is assigned a few lines below, and its frame callback needs this chevron. Passing
    // the member's address lets each of the two know the other.
    auto* chevron = new Chevron(&m_reveal);
    // The chevron lies on top of the header pill. Without this attribute a click on it would not
    // go straight to the pill that toggles the fold.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    hl->addWidget(chevron);
    // The height follows the reveal on every frame.
    m_reveal = new MotionValue(this, [this, chevron] {
        // sizeHint() depends on the reveal value, so the parent layout has to be told to ask for
        // it again on each frame, or the cards below would not move along.
        updateGeometry();
        chevron->update();
    }, 0);
    connect(head, &Pressable::activated, this, &TodoFocusFold::toggle);
    m_header = head;
    col->addWidget(head);
    m_rows = new QWidget;
    auto* rl = new QVBoxLayout(m_rows);
    rl->setContentsMargins(0, 4, 0, 0);
    rl->setSpacing(6);
    for (QWidget* r : rows) rl->addWidget(r);
    // The fold starts closed, matching the reveal's initial value of 0. Hidden rows also stay out
    // of the tab order.
    m_rows->hide();
    col->addWidget(m_rows);
    col->addStretch(1);
    // The fixed vertical policy makes the layout keep to the height from sizeHint() rather than
    // hand the fold spare space, which is what lets the animation drive the height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Opening shows the rows before the animation so that there is something to reveal. Closing keeps
// them visible until the animation ends, and the end callback then hides them.
void TodoFocusFold::toggle() {
    m_open = !m_open;
    if (m_open) m_rows->show();
    QPointer<TodoFocusFold> self(this);
    m_reveal->animateTo(m_open ? 1 : 0, 200, TovraCurves::easeOutQuint(), [self] {
        // The callback tests m_open again instead of remembering the direction. If the fold was
        // reopened while closing, a late end of the closing run must not hide the rows. The
        // QPointer covers a fold deleted in the meantime.
        if (self && !self->m_open) self->m_rows->hide();
        if (self) self->updateGeometry();
    });
    updateGeometry();
    m_header->setAccessibleDescription(m_open ? u"已展开"_s : u"已收起"_s);
}

// The height is the header plus the revealed share of the rows. With a header of 36 and rows of
// 200, a reveal of 0.5 gives 36 + 100 = 136. Clamping keeps a value outside 0..1 from making the
// fold shorter than its header or taller than its content.
QSize TodoFocusFold::sizeHint() const {
    const int head = m_header->sizeHint().height();
    const int rows = m_rows->sizeHint().height();
    const double t = std::clamp(m_reveal->value(), 0.0, 1.0);
    return QSize(300, head + int(std::ceil(rows * t)));
}

// ---------------------------------------------------------------- page

TodoFocusPage::TodoFocusPage(bool embedded, QWidget* parent) : QWidget(parent), m_embedded(embedded) {
    using namespace TodoFocusImpl;
    setObjectName(u"todo-focus-page"_s);
    // Has to come before the build functions and sync(), which read the pomodoro state.
    PomodoroState::instance().ensureInit();
    // A constructor cannot await, so the result is held just to be dropped and building goes on at
    // once.
    auto storeInit = TodoStore::instance().ensureInit();
    Q_UNUSED(storeInit);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    // The left and right margins of 16 or 20 return in arrange() as the 32 or 40 taken off the
    // width. Change both places together.
    col->setContentsMargins(embedded ? 16 : 20, embedded ? 10 : 18, embedded ? 16 : 20, 0);
    col->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    if (!embedded) {
        auto* backBtn = new TovraGlassIconButton(strokeSvg(TodoIcons::back(), 2.2), u"返回"_s, 38);
        backBtn->setObjectName(u"todo-focus-back"_s);
        connect(backBtn, &Pressable::activated, this, &TodoFocusPage::back);
        m_backButton = backBtn;
        header->addWidget(backBtn, 0, Qt::AlignVCenter);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(new TovraLabel(u"专注"_s, TovraLabel::heading(26)));
        titles->addWidget(text(u"把注意力放回此刻。"_s, 13, softInk));
        header->addLayout(titles, 1);
    } else {
        header->addStretch(1);
    }
    // The pill starts without text. sync() at the end of the constructor sets its label and
    // decides whether it is shown.
    m_today = new TovraChip(QString());
    m_today->setObjectName(u"todo-focus-today"_s);
    header->addWidget(m_today, 0, Qt::AlignVCenter);
    col->addLayout(header);

    m_card = new PomodoroCard({.minHeight = 520});
    m_rhythm = new TovraFieldScope(FieldTone::glass, buildRhythm());
    m_doing = new TovraFieldScope(FieldTone::primary, buildDoing());
    m_stats = new TovraFieldScope(FieldTone::deep, buildStats());
    m_gridHost = new QWidget;
    m_gridHost->setMaximumWidth(1050);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, embedded ? 96 : 24);
    m_grid->setSpacing(14);
    auto* center = new QWidget;
    auto* cl = new QHBoxLayout(center);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addStretch(1);
    // With stretches of 1, 1000 and 1 the grid host takes nearly the whole width until it reaches
    // its maximum of 1050. What is left beyond that is split evenly between the two sides, which
    // centres the cards.
    cl->addWidget(m_gridHost, 1000);
    cl->addStretch(1);
    QScrollArea* scroll = makeTodoScroll(center);
    col->addWidget(scroll, 1);
    // This first call puts the cards into the grid. The rail is created further down, so its width
    // does not count yet. The call from resizeEvent() takes it into account.
    arrange();

    QWidget* body = content;
    if (!embedded) {
        auto* frame = new QWidget;
        auto* row = new QHBoxLayout(frame);
        // Everything below the window's title band; the background runs under it.
        row->setContentsMargins(0, TovraWindowInsets::top(), 0, 0);
        row->setSpacing(0);
        m_rail = makeTodoRail(u"focus"_s);
        // Leaving through the rail replaces this page instead of stacking on it: the own route is
        // looked up, the new one pushed, and then the own one removed. Choosing "focus" does
        // nothing because that is the page already shown.
        connect(m_rail, &ModuleRail::selected, this, [this](const QString& id) {
            Navigator* nav = Navigator::of(this);
            if (!nav || id == u"focus") return;
            Route* mine = nav->routeOf(this);
            // The id "data" passes 1 as the route argument. Other ids open the same route with an
            // invalid QVariant, meaning no argument.
            nav->pushNamed(u"/todo"_s, id == u"data" ? QVariant(1) : QVariant());
            if (mine) nav->removeRoute(mine);
        });
        connect(m_rail, &ModuleRail::back, this, &TodoFocusPage::back);
        row->addWidget(m_rail);
        row->addWidget(content, 1);
        body = new TovraBackground(frame);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TodoScope(body));

    connect(&PomodoroState::instance(), &Notifier::changed, this, &TodoFocusPage::sync);
    connect(&QueltController::instance(), &Notifier::changed, this, &TodoFocusPage::syncMix);
    // The signals connected above report later changes only, so colours and values are pulled once
    // by hand here.
    restyle();
    sync();
    syncMix();
}

// The colours given to the pill and the switches follow the theme.
void TodoFocusPage::restyle() {
    const TovraColors c = TovraContext::c(this);
    m_today->setTextColor(c.accentInk);
    // The tint is stronger on dark themes, 22 % against 14 %. The text on it uses accentInk in
    // both cases.
    m_today->setFill(ColorMath::withOpacity(c.accent, c.dark ? 0.22 : 0.14));
    for (TovraSwitch* s : m_switches) s->setOnColor(c.accent);
}

bool TodoFocusPage::event(QEvent* e) {
    // The pill and the switches hold colours handed to them as plain values, so they have to be
    // set again on a skin change. The event still goes on to QWidget afterwards.
    if (e->type() == TovraContext::skinChangeEvent()) restyle();
    return QWidget::event(e);
}

// Leaves the rhythm line, the mix controls and the four switches empty or off. sync() and
// syncMix() give them their values once the page is complete.
QWidget* TodoFocusPage::buildRhythm() {
    using namespace TodoFocusImpl;
    PomodoroState& pomo = PomodoroState::instance();
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(text(u"节奏"_s, 17, {}, 700));
    m_rhythmLine = text(QString(), 13, softInk);
    m_rhythmLine->setObjectName(u"todo-focus-rhythm"_s);
    titles->addWidget(m_rhythmLine);
    head->addLayout(titles, 1);
    auto* adjust = new TodoPill(u"调时长"_s, [](const TovraColors& c, bool) {
        TodoPillLook l;
        l.text = c.accentInk;
        l.border = ColorMath::withOpacity(c.accent, 0.5);
        l.size = 13;
        return l;
    }, 30);
    adjust->setObjectName(u"todo-focus-durations"_s);
    adjust->setActive(true);
    adjust->setFocusPolicy(Qt::StrongFocus);
    // Nothing waits for the dialog's result, since the dialog writes each step straight into
    // PomodoroState and the page hears of it through the changed signal.
    connect(adjust, &Pressable::activated, this, [this] {
        auto t = openDurations(this);
        Q_UNUSED(t);
    });
    head->addWidget(adjust, 0, Qt::AlignVCenter);
    col->addLayout(head);

    auto* mix = new QHBoxLayout;
    mix->setSpacing(8);
    m_mixToggle = new TodoPill(u"播放混音"_s, TodoPills::choice(), 32);
    m_mixToggle->setObjectName(u"todo-focus-mix-toggle"_s);
    m_mixToggle->setActive(true);
    m_mixToggle->setFocusPolicy(Qt::StrongFocus);
    // Sends the command without touching the pill. Its text and selection follow in syncMix() when
    // the controller reports a change, so they show the controller's state and not the click.
    connect(m_mixToggle, &Pressable::activated, this, [] {
        auto t = QueltController::instance().send(u"toggle"_s);
        Q_UNUSED(t);
    });
    auto* change = new TodoPill(u"切换"_s, TodoPills::choice(), 32);
    change->setObjectName(u"todo-focus-mix-pick"_s);
    change->setActive(true);
    change->setFocusPolicy(Qt::StrongFocus);
    connect(change, &Pressable::activated, this, [this] {
        auto t = openMixPicker(this);
        Q_UNUSED(t);
    });
    m_master = new TovraSlider(0, 100);
    m_master->setObjectName(u"todo-focus-master"_s);
    connect(m_master, &TovraSlider::valueChanged, this, [](double v) {
        // The slider works in doubles while the command carries a whole number. Rounding makes
        // 62.6 into 63, where a plain cast would give 62.
        QVariantMap args{{u"value"_s, int(std::lround(v))}};
        auto t = QueltController::instance().send(u"master"_s, args);
        Q_UNUSED(t);
    });
    m_masterText = text(QString(), 13, softInk, 500);
    m_masterText->setWordWrap(false);
    // Reserving 28 pixels keeps the slider from changing length as the number gains or loses a
    // digit, as long as the number fits in that width.
    m_masterText->setMinimumWidth(28);
    m_masterText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mix->addWidget(m_mixToggle);
    mix->addWidget(change);
    mix->addWidget(m_master, 1);
    mix->addWidget(m_masterText);
    col->addLayout(mix);
    col->addWidget(new Line);

    QList<QWidget*> rows;
    struct Row {
        QString key, title, subtitle;
        std::function<void(bool)> set;
    };
    // The key ties a row together: it ends the object name, indexes m_switches and is looked up
    // again in sync(). The setters may use pomo after this function returns because it refers to
    // the singleton, not to a local object.
    const QList<Row> table = {
        {u"auto"_s, u"自动开始下一阶段"_s, u"专注和休息自动衔接"_s, [&pomo](bool on) { pomo.setAutoStart(on); }},
        {u"play"_s, u"专注时播放混音"_s, u"开始专注时自动播放当前混音"_s, [&pomo](bool on) { pomo.setPlayWithFocus(on); }},
        {u"pause"_s, u"休息时暂停混音"_s, u"让耳朵也一起休息"_s, [&pomo](bool on) { pomo.setPauseOnBreak(on); }},
        {u"chime"_s, u"结束提示音"_s, u"专注或休息结束时响一声"_s, [&pomo](bool on) { pomo.setChime(on); }},
    };
    for (const Row& r : table) {
        auto* w = new QWidget;
        w->setObjectName(u"todo-focus-switch-"_s + r.key);
        auto* rl = new QHBoxLayout(w);
        rl->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(text(r.title, 14, {}, 700));
        texts->addWidget(text(r.subtitle, 12, softInk));
        rl->addLayout(texts, 1);
        // The false here is a placeholder until sync() sets the stored value.
        auto* sw = new TovraSwitch(false);
        sw->setAccessibleName(r.title);
        // The setter is copied into the connection because the table is a local that ends with
        // this function.
        connect(sw, &TovraSwitch::toggled, this, [set = r.set](bool on) { set(on); });
        rl->addWidget(sw, 0, Qt::AlignVCenter);
        m_switches.insert(r.key, sw);
        rows << w;
    }
    m_fold = new TodoFocusFold(rows);
    col->addWidget(m_fold);
    return focusCard(inner, u"todo-focus-rhythm-card"_s);
}

// Reads the tasks once and builds fixed rows from them. The pointers collected below are used
// within this function only; the titles and the count that outlive it are copied.
QWidget* TodoFocusPage::buildDoing() {
    using namespace TodoFocusImpl;
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new AppIcon(strokeSvg(target(), 1.8), 20, std::nullopt));
    head->addWidget(text(u"进行中的任务"_s, 16, {}, 700), 1);
    QList<const TodoTask*> doing;
    for (const TodoTask& t : TodoStore::instance().tasks())
        if (t.state() == TodoTaskState::doing) doing << &t;
    // Counts the running tasks in full, while the rows below stop at six. With nine running tasks
    // the header says 9 above six rows.
    m_doingCount = text(doing.isEmpty() ? u"无"_s : QString::number(doing.size()), 13, softInk, 500);
    m_doingCount->setWordWrap(false);
    m_doingCount->setObjectName(u"todo-focus-doing-count"_s);
    head->addWidget(m_doingCount);
    col->addLayout(head);
    if (doing.isEmpty()) {
        auto* none = text(u"还没有进行中的任务。去待办把任务改成「进行中」，再回来专注。"_s, 13, softInk);
        none->setObjectName(u"todo-focus-doing-empty"_s);
        col->addWidget(none);
    }
    for (int i = 0; i < std::min<int>(6, int(doing.size())); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new MintDot, 0, Qt::AlignVCenter);
        auto* title = new TovraLabel(doing[i]->title, TovraLabel::body(14));
        title->setWordWrap(false);
        title->setMinimumWidth(20);
        // Ignoring the title's own width keeps a long title from widening the card. The label
        // takes what the row has left, and the tooltip carries the full text.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        title->setToolTip(doing[i]->title);
        row->addWidget(title, 1);
        col->addLayout(row);
        // Holds the titles that got a row, so it has at most six entries even when the count is
        // higher.
        m_doingTitles << doing[i]->title;
    }
    return focusCard(inner, u"todo-focus-doing"_s);
}

// The three value labels go into m_values under the keys "today", "week" and "count", which sync()
// uses to fill them.
QWidget* TodoFocusPage::buildStats() {
    using namespace TodoFocusImpl;
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(text(u"这段时间"_s, 16, {}, 700));
    auto* row = new QHBoxLayout;
    const QList<std::pair<QString, QString>> cols = {{u"today"_s, u"今日"_s}, {u"week"_s, u"本周"_s}, {u"count"_s, u"完成"_s}};
    for (const auto& [key, caption] : cols) {
        auto* kv = new QVBoxLayout;
        kv->setSpacing(2);
        auto* v = new TovraLabel(QString(), [](const TovraColors& c) {
            return TovraContext::hand(c, c.accentInk, 20, {.weight = 700});
        });
        v->setObjectName(u"todo-focus-stat-"_s + key);
        m_values.insert(key, v);
        kv->addWidget(v);
        kv->addWidget(text(caption, 12, softInk));
        row->addLayout(kv, 1);
    }
    col->addLayout(row);
    col->addWidget(text(u"计时在切到其他页面后仍会继续；系统省电策略仍可能暂停提醒，请不要把它当作闹钟。"_s, 11, softInk));
    return focusCard(inner, u"todo-focus-stats"_s);
}

QString TodoFocusPage::rhythmText() const { return m_rhythmLine->text(); }
// isHidden() tells whether the pill itself was hidden, whereas isVisible() would also be false
// while the whole page is not on screen.
QString TodoFocusPage::todayPillText() const { return m_today->isHidden() ? QString() : m_today->label(); }
QString TodoFocusPage::mixToggleText() const { return m_mixToggle->label(); }
QString TodoFocusPage::statValue(const QString& key) const {
    TovraLabel* l = m_values.value(key);
    // A key without a label yields an empty string instead of a null access.
    return l ? l->text() : QString();
}
QStringList TodoFocusPage::doingTitles() const { return m_doingTitles; }
QString TodoFocusPage::doingCount() const { return m_doingCount->text(); }

void TodoFocusPage::sync() {
    const PomodoroState& s = PomodoroState::instance();
    m_today->setLabel(PomodoroViewRules::todayPill(s.todayMinutes()));
    // With no focus minutes today the pill disappears rather than showing a zero.
    m_today->setVisible(s.todayMinutes() > 0);
    m_rhythmLine->setText(PomodoroViewRules::rhythmLine(s.focusMinutes(), s.shortMinutes(), s.longEvery()));
    // operator[] would insert a null pointer for a missing key and the call would then crash, so
    // these keys must match the table in buildRhythm(). The same holds for m_values below and
    // buildStats().
    m_switches[u"auto"_s]->setOn(s.autoStart());
    m_switches[u"play"_s]->setOn(s.playWithFocus());
    m_switches[u"pause"_s]->setOn(s.pauseOnBreak());
    m_switches[u"chime"_s]->setOn(s.chime());
    // The weekly figure is the sum of the separate entries: 25, 50 and 0 give 75.
    int week = 0;
    for (int m : s.weekMinutes()) week += m;
    m_values[u"today"_s]->setText(PomodoroViewRules::plannerValue(s.todayMinutes(), u"分钟"_s));
    m_values[u"week"_s]->setText(PomodoroViewRules::plannerValue(week, u"分钟"_s));
    m_values[u"count"_s]->setText(PomodoroViewRules::plannerValue(s.todayCount(), u"段"_s));
}

// Text, selection, slider and number all come from the controller, so a change made elsewhere
// shows up here as well.
void TodoFocusPage::syncMix() {
    const QueltController& q = QueltController::instance();
    m_mixToggle->setLabel(q.playing() ? u"暂停混音"_s : u"播放混音"_s);
    m_mixToggle->setSelected(q.playing());
    m_master->setValue(q.master());
    m_masterText->setText(QString::number(q.master()));
}

void TodoFocusPage::back() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    if (nav->canPop()) {
        nav->pop();
        return;
    }
    Route* mine = nav->routeOf(this);
    nav->pushNamed(u"/todo"_s);
    if (mine) nav->removeRoute(mine);
}

// Two separate widths decide here. The window's width chooses between rail and back button at 900,
// and the room left for the cards chooses one or two columns at 720. A page and window 800 wide
// without embedding has no rail, leaving 800 - 40 = 760, so it gets two columns and the back
// button.
void TodoFocusPage::arrange() {
    const bool windowWide = window() && window()->width() >= 900;
    const int rail = m_rail && windowWide ? m_rail->sizeHint().width() : 0;
    const int avail = std::min(1050, width() - rail - (m_embedded ? 32 : 40));
    m_wide = avail >= 720;
    if (m_rail) m_rail->setVisible(windowWide);
    if (m_backButton) m_backButton->setVisible(!windowWide);
    // Stops when the column count is unchanged, so resizing does not rebuild the grid each time.
    // The visibility lines above must stay ahead of it, since they can change while the columns do
    // not. m_wideShown is empty at first, so the first call gets through.
    if (m_wideShown && *m_wideShown == m_wide) return;
    m_wideShown = m_wide;
    // Adding a widget again does not drop its old grid item, so the cards are taken out first.
    // They stay children of the host and keep their state.
    for (QWidget* w : {static_cast<QWidget*>(m_card), m_rhythm, m_doing, m_stats}) m_grid->removeWidget(w);
    // A grid keeps its stretches after its items are gone. Row 3, for instance, takes the spare
    // height in the wide layout but holds the stats card in the narrow one. Five covers the
    // highest row used, 4.
    for (int i = 0; i < 5; ++i) {
        m_grid->setColumnStretch(i, 0);
        m_grid->setRowStretch(i, 0);
    }
    if (m_wide) {
        // The pomodoro card spans two rows, with rhythm and running tasks stacked beside it. The
        // stats card then runs across both columns.
        m_grid->addWidget(m_card, 0, 0, 2, 1, Qt::AlignTop);
        m_grid->addWidget(m_rhythm, 0, 1, Qt::AlignTop);
        m_grid->addWidget(m_doing, 1, 1, Qt::AlignTop);
        m_grid->addWidget(m_stats, 2, 0, 1, 2);
        // Stretches of 6 and 5 split the width roughly that way: 1004 pixels less the 14 of
        // spacing leave 990, so about 540 and 450.
        m_grid->setColumnStretch(0, 6);
        m_grid->setColumnStretch(1, 5);
        // Spare height goes below the cards.
        m_grid->setRowStretch(3, 1);
    } else {
        m_grid->addWidget(m_card, 0, 0);
        m_grid->addWidget(m_rhythm, 1, 0);
        m_grid->addWidget(m_doing, 2, 0);
        m_grid->addWidget(m_stats, 3, 0);
        m_grid->setColumnStretch(0, 1);
        m_grid->setRowStretch(4, 1);
    }
}

void TodoFocusPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // By now width() already returns the new size, which arrange() measures.
    arrange();
}

// ---------------------------------------------------------------- durations dialog

TodoFocusDurations::TodoFocusDurations(QWidget* parent) : QWidget(parent) {
    using namespace TodoFocusImpl;
    setObjectName(u"todo-focus-durations-dialog"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(new TovraLabel(u"调节节奏"_s, TovraLabel::heading(20)));
    col->addWidget(text(u"专注 5–120 分钟，短休 1–30 分钟，长休 5–60 分钟。"_s, 13, softInk));
    // Each key names its step buttons, indexes the three maps and is handed to plannerBounds().
    // Except for "every", it is also the name passed to setDuration(), so a renamed key has to
    // change in all those places.
    const QList<std::pair<QString, QString>> rows = {
        {u"focus"_s, u"专注时长"_s}, {u"short"_s, u"短休时长"_s}, {u"long"_s, u"长休时长"_s}, {u"every"_s, u"每几轮长休"_s}};
    auto stepStyle = [](const TovraColors& c, bool) {
        TodoPillLook l;
        l.text = c.ink;
        l.fill = c.surface2;
        l.size = 16;
        l.weight = 700;
        l.radius = 10;
        return l;
    };
    for (const auto& [key, label] : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(text(label, 14, {}, 500), 1);
        auto* minus = new TodoPill(u"−"_s, stepStyle, 30);
        auto* plus = new TodoPill(u"+"_s, stepStyle, 30);
        minus->setFixedSize(30, 30);
        plus->setFixedSize(30, 30);
        minus->setObjectName(u"todo-focus-step-"_s + key + u"-minus"_s);
        plus->setObjectName(u"todo-focus-step-"_s + key + u"-plus"_s);
        minus->setAccessibleName(label + u" 减少"_s);
        plus->setAccessibleName(label + u" 增加"_s);
        auto* value = text(QString(), 15, {}, 700);
        value->setWordWrap(false);
        value->setMinimumWidth(34);
        value->setAlignment(Qt::AlignCenter);
        m_minus.insert(key, minus);
        m_plus.insert(key, plus);
        m_value.insert(key, value);
        // Reads the value at the moment of the click instead of keeping a copy, so it also counts
        // on from changes made elsewhere. The new value reaches the label through PomodoroState's
        // signal and sync().
        auto step = [key](int delta) {
            PomodoroState& s = PomodoroState::instance();
            const PomodoroViewRules::StepBounds b = PomodoroViewRules::plannerBounds(key);
            const int now = key == u"every" ? s.longEvery()
                            : key == u"short" ? s.shortMinutes()
                            : key == u"long"  ? s.longMinutes()
                                              : s.focusMinutes();
            const int next = now + delta;
            // A step past a bound is dropped, not clamped. With bounds of 5 and 120, pressing plus
            // at 120 would give 121, and the value stays at 120.
            if (next < b.low || next > b.high) return;
            // The number of rounds before a long break is not a duration and has its own setter.
            if (key == u"every") s.setLongEvery(next);
            else s.setDuration(key, next);
        };
        connect(minus, &Pressable::activated, this, [step] { step(-1); });
        connect(plus, &Pressable::activated, this, [step] { step(1); });
        row->addWidget(minus);
        row->addWidget(value);
        row->addWidget(plus);
        col->addLayout(row);
    }
    auto* done = new AccentButton(u"完成"_s);
    done->setObjectName(u"todo-focus-durations-done"_s);
    done->setHeight(42);
    done->setHasHandler(true);
    // Closes without a result, as every step has already been stored.
    connect(done, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    col->addSpacing(4);
    col->addWidget(done);
    connect(&PomodoroState::instance(), &Notifier::changed, this, &TodoFocusDurations::sync);
    sync();
}

// Returns null for a row key that does not exist.
QWidget* TodoFocusDurations::stepButton(const QString& row, bool plus) const {
    return plus ? m_plus.value(row) : m_minus.value(row);
}

QString TodoFocusDurations::valueText(const QString& row) const {
    TovraLabel* l = m_value.value(row);
    return l ? l->text() : QString();
}

void TodoFocusDurations::sync() {
    const PomodoroState& s = PomodoroState::instance();
    // The hash has no fixed order, which does not matter here because each row is updated
    // independently of the others.
    const QHash<QString, int> values = {{u"focus"_s, s.focusMinutes()},
                                        {u"short"_s, s.shortMinutes()},
                                        {u"long"_s, s.longMinutes()},
                                        {u"every"_s, s.longEvery()}};
    for (auto it = values.begin(); it != values.end(); ++it) {
        const PomodoroViewRules::StepBounds b = PomodoroViewRules::plannerBounds(it.key());
        m_value[it.key()]->setText(QString::number(it.value()));
        auto* minus = static_cast<Pressable*>(m_minus[it.key()]);
        auto* plus = static_cast<Pressable*>(m_plus[it.key()]);
        // At a bound the button that would cross it goes inactive. With bounds of 1 and 30, a
        // value of 1 turns minus off and leaves plus on.
        minus->setActive(it.value() > b.low);
        plus->setActive(it.value() < b.high);
        // Reads the state set just above, so it must come after setActive(). An inactive button
        // also leaves the tab order.
        minus->setFocusPolicy(minus->isActive() ? Qt::StrongFocus : Qt::NoFocus);
        plus->setFocusPolicy(plus->isActive() ? Qt::StrongFocus : Qt::NoFocus);
    }
}

// The content builder captures nothing and context is not used after the await, so the coroutine
// does not rely on the page still existing when it resumes.
QCoro::Task<> TodoFocusPage::openDurations(const QWidget* context) {
    TovraContentBuilder build = [](Route&) -> QWidget* {
        auto* body = new TodoFocusDurations;
        return new PaperDialog(new TodoScope(body), {.maxWidth = 380, .showClose = true});
    };
    auto shown = showTovraDialog(context, build);
    co_await shown;
}

// ---------------------------------------------------------------- mix picker

namespace TodoFocusImpl {

// One sound of the picker: its icon, name and category.
class SoundRow : public TodoPill {
public:
    // The icon is worked out once and kept in the style function, while the colours are read from
    // the theme passed in on each call.
    explicit SoundRow(const SoundSpec& s)
        : TodoPill(s.name, [icon = QueltRules::categoryIcon(s.category)](const TovraColors& c, bool) {
              TodoPillLook l;
              l.text = c.ink;
              l.border = c.line2;
              l.size = 15;
              l.icon = icon;
              l.iconColor = c.accentInk;
              l.leftAligned = true;
              l.radius = 14;
              return l;
          }, 52),
          m_category(s.category) {
        setActive(true);
        setFocusPolicy(Qt::StrongFocus);
        // The category is painted and not a child label, so assistive tools would not find it
        // without this description.
        setAccessibleDescription(s.category);
    }

protected:
    void paintContent(QPainter& p) override {
        TodoPill::paintContent(p);
        const TovraColors c = TovraContext::c(this);
        TovraBodyArgs a;
        a.size = 12;
        a.color = c.inkSoft;
        // The base class draws icon and name first, and the category goes on top, right aligned.
        // In a row 300 wide it ends at 284, limited to one line.
        TovraText::paint(p, QRectF(0, 0, width() - 16, height()), m_category, TovraContext::body(c, a),
                         {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1});
    }

private:
    QString m_category;
};

}  // namespace TodoFocusImpl

// Shows the sheet, waits for a sound id and then has the controller load and play it. The id
// travels as the route's result from the row's click handler to the await below.
QCoro::Task<> TodoFocusPage::openMixPicker(const QWidget* context) {
    using namespace TodoFocusImpl;
    TovraSheetArgs args;
    // The glass panel inside draws its own background, so the sheet behind it stays transparent.
    args.backgroundColor = QColor(Qt::transparent);
    args.isScrollControlled = true;
    TovraContentBuilder build = [](Route&) -> QWidget* {
        auto* inner = new QWidget;
        inner->setObjectName(u"todo-focus-mix-picker"_s);
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        col->addWidget(new TodoDragHandle, 0, Qt::AlignHCenter);
        col->addWidget(new TovraLabel(u"切换混音"_s, TovraLabel::heading(19)));
        col->addWidget(text(u"选一个声音作为当前混音，专注开始时自动播放。"_s, 13, softInk));
        auto* list = new QWidget;
        auto* ll = new QVBoxLayout(list);
        ll->setContentsMargins(0, 0, 0, 0);
        ll->setSpacing(8);
        const auto sounds = kSounds();
        // Offers at most the first 14 sounds of the catalog, or all of them if there are fewer.
        const int n = std::min<int>(14, int(sounds.size()));
        for (int i = 0; i < n; ++i) {
            auto* row = new SoundRow(sounds[i]);
            row->setObjectName(u"todo-focus-sound-"_s + sounds[i].id);
            // The id is copied for the click handler, which runs long after the local list of
            // sounds is gone.
            const QString id = sounds[i].id;
            QObject::connect(row, &Pressable::activated, row, [row, id] { tovraCloseRoute(row, id); });
            ll->addWidget(row);
        }
        col->addWidget(makeTodoScroll(list), 1);
        auto* panel = new TovraGlassPanel(inner, AppRadii::modal());
        panel->setPadding(QMargins(18, 10, 18, 18));
        auto* outer = new QWidget;
        auto* ol = new QVBoxLayout(outer);
        ol->setContentsMargins(0, 0, 0, 0);
        ol->addWidget(panel);
        // Limits the sheet to 70 % of the active window's height but not below 320. A height of
        // 1000 gives 700, and 400 would give 280 and so becomes 320. With no active window, 760 is
        // assumed, which gives 532.
        outer->setMaximumHeight(int(std::max(320.0, 0.7 * (QApplication::activeWindow() ? QApplication::activeWindow()->height() : 760))));
        return new TodoScope(outer);
    };
    auto picked = showTovraSheet(context, args, build);
    const QVariant v = co_await picked;
    // An invalid value means the sheet closed without a choice, and the current mix stays as it
    // is.
    if (!v.isValid()) co_return;
    QueltController& q = QueltController::instance();
    // The picked sound becomes the whole mix, as a single track at volume 60. The current master
    // volume is sent along so that loading does not move it.
    QVariantMap track{{u"id"_s, v.toString()}, {u"volume"_s, 60}};
    QVariantMap load{{u"tracks"_s, QVariantList{track}}, {u"master"_s, q.master()}};
    auto loaded = q.send(u"load"_s, load);
    // Loading has to finish before the playing state is read and before play is sent, or the
    // commands could act on the previous mix.
    co_await loaded;
    // Asks for the state again after loading and sends play just when nothing is playing, so a mix
    // that is already running gets no second command.
    if (!QueltController::instance().playing()) {
        auto played = QueltController::instance().send(u"play"_s);
        co_await played;
    }
}
