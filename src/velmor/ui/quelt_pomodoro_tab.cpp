/*
 * Builds the focus timer's tab: a timer card, a settings card and a record of past sessions, plus
 * the two dialogs that change durations. Switches, buttons and the volume slider write straight to
 * the PomodoroState singleton. Its change notification then runs sync(), which copies the stored
 * values back into the widgets, so the state stays the one source of what is shown. The builders
 * have to run before arrange(), restyle() and sync(), which use the widgets without null checks.
 * The durations panel listens to the same state and rebuilds itself, so it needs no link back to
 * the tab.
 */
#include "velmor/ui/quelt_pomodoro_tab.h"
#include "widgets/centred_panel.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "velmor/pomodoro_state.h"
#include "velmor/pomodoro_view_rules.h"
#include "velmor/quelt_controller.h"
#include "velmor/ui/pomodoro_card.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/quelt_settings_tab.h"
#include "velmor/ui/quelt_tabs.h"
#include "velmor/ui/velmor_page.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"
#include "widgets/tovra_slider.h"

using namespace Qt::StringLiterals;

namespace QueltPomoTabImpl {

// Handed to queltText as a function and not as a colour, so the choice is made from whichever
// palette it is called with.
QColor softInk(const TovraColors& c) { return c.inkSoft; }
QColor queltTabInk2(const TovraColors& c) { return c.ink2; }

// This and the icon strings below hold just the inner shapes of an SVG, with no root element. They
// have to go through strokeSvg, which is also given the stroke width, before an AppIcon or icon
// button can use them.
QString autoIcon() { return u"<path d='M19.5 9A8 8 0 0 0 5 7.5'/><path d='M4.5 4v3.5H8'/><path d='M4.5 15A8 8 0 0 0 19 16.5'/><path d='M19.5 20v-3.5H16'/>"_s; }
QString pauseCircle() { return u"<circle cx='12' cy='12' r='9'/><path d='M10 9v6M14 9v6'/>"_s; }
QString bellRing() { return u"<path d='M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15z'/><path d='M10 20.5a2 2 0 0 0 4 0'/><path d='M3 8.5A9 9 0 0 1 5.5 4M21 8.5A9 9 0 0 0 18.5 4'/>"_s; }
QString bell() { return u"<path d='M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15z'/><path d='M10 20.5a2 2 0 0 0 4 0'/>"_s; }
QString speaker() { return u"<path d='M4 9.5h3.5L12 5.5v13l-4.5-4H4z'/><path d='M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11'/>"_s; }
QString speakerLow() { return u"<path d='M5 9.5h3.5L13 5.5v13l-4.5-4H5z'/><path d='M16.5 9.5a3.5 3.5 0 0 1 0 5'/>"_s; }
QString minus() { return u"<path d='M6 12h12'/>"_s; }
QString plus() { return u"<path d='M6 12h12M12 6v12'/>"_s; }

// A thin line in the line colour.
class Rule : public QWidget {
public:
    // Fixes the thin side at one pixel and leaves the other to the layout, so the same class
    // serves between rows and between columns.
    explicit Rule(bool vertical = false) : m_vertical(vertical) {
        if (vertical) setFixedWidth(1);
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is looked up at paint time, so nothing has to be stored or refreshed here
        // when the theme changes.
        p.fillRect(rect(), TovraContext::c(this).line);
    }

private:
    bool m_vertical;
};

// Makes one large figure of the record. It reads "0" until sync() writes the real number, and the
// name serves as its object name.
TovraLabel* statValue(const QString& name) {
    auto* l = new TovraLabel(u"0"_s, [](const TovraColors& c) { return TovraContext::hand(c, QueltLook::accent(c), 26); });
    l->setObjectName(name);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

}  // namespace QueltPomoTabImpl

// ---------------------------------------------------------------- chart

PomodoroWeekChart::PomodoroWeekChart(QWidget* parent) : QWidget(parent) {
    setObjectName(u"pomodoro-week-chart"_s);
    // 88 is what paintEvent() draws into: bars stand on y = 64, and the day labels start at 70 and
    // are 18 high.
    setMinimumHeight(88);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Seven entries are made up front, so setDays() and paintEvent() can index both lists without
    // checking their size.
    for (int i = 0; i < 7; ++i) {
        m_days << 0;
        m_bars << new MotionValue(this, 6);
    }
}

// Takes minutes per day, oldest first, with today at index 6. A short list is padded at the front
// so its last entry stays on today: {30, 45} becomes {0, 0, 0, 0, 0, 30, 45}. Of a list longer
// than seven, the first seven entries are kept.
void PomodoroWeekChart::setDays(const QList<int>& minutes) {
    QList<int> days = minutes.mid(0, 7);
    while (days.size() < 7) days.prepend(0);
    // One maximum for the whole week, so the bar heights can be compared with each other.
    const int max = PomodoroViewRules::chartMax(days);
    const QDate today = Clock::now().date();
    for (int i = 0; i < 7; ++i) {
        const double h = PomodoroViewRules::barHeight(days[i], max);
        // Compares with the height the bar is heading for, not the one it has now. sync() calls
        // this on each notification, and comparing with the moving value would restart an
        // animation already under way. The small tolerance absorbs floating-point noise.
        if (std::abs(h - m_bars[i]->target()) > 1e-9) m_bars[i]->animateTo(h, 300, TovraCurves::easeOutQuint());
    }
    // The spoken description lists a date and minutes for each bar, because the painted chart has
    // no child widgets a screen reader could read. It is put together again when the minutes
    // differ from the last ones.
    if (days != m_days) {
        m_days = days;
        QStringList said;
        for (int i = 0; i < 7; ++i) {
            // Index 6 gives an offset of 0, which is today, and index 0 gives -6. With today at 3
            // March in a common year, the first bar is 25 February.
            const QDate d = today.addDays(i - 6);
            said << QString::number(d.month()) + u" 月 "_s + QString::number(d.day()) + u" 日，专注 "_s +
                        QString::number(days[i]) + u" 分钟"_s;
        }
        setAccessibleName(u"最近 7 天"_s);
        setAccessibleDescription(said.join(u'；'));
        update();
    }
}

// Reports the target height, so the answer does not depend on how far an animation has run. An
// index outside the list yields a null pointer from value() and so 0.
double PomodoroWeekChart::barHeight(int i) const { return m_bars.value(i) ? m_bars[i]->target() : 0; }

bool PomodoroWeekChart::event(QEvent* e) {
    // paintEvent() reads the palette afresh, so a repaint is all a theme change needs.
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

void PomodoroWeekChart::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    const QColor bar = QueltLook::accent(c);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Each day gets a seventh of the width, with a 15 wide bar centred in it. At a width of 350 a
    // column is 50, so the bar for i = 2 starts at 100 + 17.5 = 117.5.
    const double colW = width() / 7.0;
    const QDate today = Clock::now().date();
    TovraBodyArgs a;
    a.size = 11;
    a.color = c.inkSoft;
    const TovraTextStyle st = TovraContext::body(c, a);
    for (int i = 0; i < 7; ++i) {
        const double h = m_bars[i]->value();
        // y grows downwards, so subtracting the height from 64 keeps the bars on one baseline
        // while they grow upwards.
        const QRectF r(colW * i + (colW - 15) / 2, 64 - h, 15, h);
        // The zero test comes first, so a day without minutes takes the line colour even if it is
        // today. Otherwise today gets the full accent and earlier days the same accent at 45
        // percent.
        QColor fill = m_days[i] == 0 ? c.line : (i == 6 ? bar : ColorMath::withOpacity(bar, 0.45));
        QPainterPath path;
        path.addRoundedRect(r, AppRadii::xs(), AppRadii::xs());
        p.fillPath(path, fill);
        const QString label = i == 6 ? u"今"_s : QString::number(today.addDays(i - 6).day());
        TovraText::paint(p, QRectF(colW * i, 70, colW, 18), label, st, {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
    }
}

// ---------------------------------------------------------------- switch row

QueltPomoSwitchRow::QueltPomoSwitchRow(const QString& icon, const QString& title, std::function<void(bool)> onChange,
                                       QWidget* parent)
    : QWidget(parent) {
    // Lays out icon, title with subtitle, and switch. The row keeps no setting of its own: a flip
    // goes out through onChange, and the stored value comes back through setState().
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    // Aligned to the top, so the icon stays beside the title when the subtitle wraps to more
    // lines.
    row->addWidget(new AppIcon(strokeSvg(icon, 1.8), 22, std::nullopt), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = queltText(title, 15, {}, 500);
    texts->addWidget(t);
    m_sub = queltText(QString(), 12, QueltPomoTabImpl::softInk);
    m_sub->setWordWrap(true);
    texts->addWidget(m_sub);
    row->addLayout(texts, 1);
    m_switch = new TovraSwitch(false);
    m_switch->setAccessibleName(title);
    // The callback is moved into the lambda, so it lives as long as the connection. Having the row
    // as context ends the connection when the row is destroyed.
    connect(m_switch, &TovraSwitch::toggled, this, [onChange = std::move(onChange)](bool on) { onChange(on); });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

// Brings the row in line with the stored setting. The subtitle is passed along each time because
// some of them depend on the state, such as the number of tracks or the notification permission.
void QueltPomoSwitchRow::setState(bool on, const QString& subtitle) {
    m_switch->setOn(on);
    m_sub->setText(subtitle);
}

QString QueltPomoSwitchRow::subtitle() const { return m_sub->text(); }

// ---------------------------------------------------------------- tab

QueltPomodoroTab::QueltPomodoroTab(QueltHome* home, QWidget* parent) : QWidget(parent), m_home(home) {
    setObjectName(u"quelt-pomodoro-tab"_s);
    PomodoroState& pomo = PomodoroState::instance();
    // Has to come before the widgets are filled, since the sync() at the end of the constructor
    // reads its values from this state.
    pomo.ensureInit();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(18);
    m_todayPill = new TovraChip(QString());
    m_todayPill->setObjectName(u"quelt-pomo-today"_s);
    col->addWidget(queltPageHeading(u"专注"_s, u"把注意力放回此刻。"_s, m_todayPill));

    // The same minimum height as the settings card, so the two start out level when they stand
    // side by side.
    m_card = new PomodoroCard({.minHeight = 580});
    m_settings = buildSettings();
    m_stats = buildStats();
    auto* grid = new QWidget;
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(16);
    col->addWidget(grid);
    auto* note = queltText(u"提示：计时在切换到其他页面或后台后仍会继续；系统仍可能因省电策略暂停音频，请勿将计时用作系统闹钟。"_s, 12,
                           QueltPomoTabImpl::softInk);
    note->setWordWrap(true);
    col->addWidget(note);
    col->addStretch(1);
    // Both use the grid, the cards, the pill and the clear button, so they cannot move above the
    // code that creates those.
    arrange();
    restyle();

    connect(&pomo, &Notifier::changed, this, &QueltPomodoroTab::sync);
    // The mixer is watched as well because the subtitle of the "play" switch is made from its
    // number of tracks.
    connect(&QueltController::instance(), &Notifier::changed, this, &QueltPomodoroTab::sync);
    // Fills the labels and switches at once; until here they hold empty text or placeholder
    // values.
    sync();
}

// Builds the settings card with placeholder values and stores the widgets that sync() updates
// later. The handlers only write to PomodoroState and leave the labels alone.
QWidget* QueltPomodoroTab::buildSettings() {
    using namespace QueltPomoTabImpl;
    PomodoroState& pomo = PomodoroState::instance();
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(queltText(u"节奏"_s, 17, {}, 700));
    m_rhythm = queltText(QString(), 13, softInk);
    m_rhythm->setObjectName(u"quelt-pomo-rhythm"_s);
    titles->addWidget(m_rhythm);
    head->addLayout(titles, 1);
    auto* tune = new TovraGlassIconButton(strokeSvg(QueltIcons::tune(), 2), u"调节时长与间隔"_s, 38);
    tune->setObjectName(u"quelt-pomo-tune"_s);
    tune->setToolTip(u"调节时长与间隔"_s);
    connect(tune, &Pressable::activated, this, [this] {
        // A QCoro task starts at once and carries on after its handle is gone, so the click
        // handler returns while the panel is still open. The other handlers that drop a task rely
        // on the same thing.
        auto t = openDurations(this);
        Q_UNUSED(t);
    });
    head->addWidget(tune, 0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addWidget(new Rule);

    // The key serves twice: as the end of the object name and as the index into m_switches. sync()
    // looks rows up with operator[] and uses the result directly, so a key it names but that was
    // never added here would give a null pointer.
    auto add = [&](const QString& key, const QString& icon, const QString& title, std::function<void(bool)> fn) {
        auto* row = new QueltPomoSwitchRow(icon, title, std::move(fn));
        row->setObjectName(u"quelt-pomo-switch-"_s + key);
        m_switches.insert(key, row);
        col->addWidget(row);
    };
    // Capturing pomo by reference refers to the singleton and not to the local name, so the
    // callback still works after this method has returned.
    add(u"auto"_s, autoIcon(), u"自动开始下一阶段"_s, [&pomo](bool on) { pomo.setAutoStart(on); });
    add(u"play"_s, QueltIcons::headphones(), u"专注时播放当前混音"_s, [&pomo](bool on) { pomo.setPlayWithFocus(on); });
    add(u"pause"_s, pauseCircle(), u"休息时暂停混音"_s, [&pomo](bool on) { pomo.setPauseOnBreak(on); });
    col->addWidget(new Rule);
    add(u"chime"_s, bellRing(), u"结束提示音"_s, [&pomo](bool on) { pomo.setChime(on); });

    m_chimeBox = new QWidget;
    m_chimeBox->setObjectName(u"quelt-pomo-chime-options"_s);
    auto* cc = new QVBoxLayout(m_chimeBox);
    // The left margin of 34 is the switch row's 22 wide icon plus its spacing of 12, which puts
    // these options under the titles.
    cc->setContentsMargins(34, 0, 0, 0);
    cc->setSpacing(6);
    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(8);
    // The selected look is fixed when a button is made. Starting with the bell selected is just a
    // placeholder: if the stored kind is wood, the first sync() replaces both buttons.
    m_bell = queltSelectButton(u"清铃"_s, true, [&pomo] { pomo.setChimeKind(u"bell"_s); });
    m_wood = queltSelectButton(u"木鱼"_s, false, [&pomo] { pomo.setChimeKind(u"wood"_s); });
    m_bell->setObjectName(u"quelt-pomo-kind-bell"_s);
    m_wood->setObjectName(u"quelt-pomo-kind-wood"_s);
    kinds->addWidget(m_bell);
    kinds->addWidget(m_wood);
    kinds->addStretch(1);
    auto* preview = new TovraGlassIconButton(strokeSvg(speaker(), 1.8), u"试听提示音"_s, 36);
    preview->setObjectName(u"quelt-pomo-preview"_s);
    preview->setToolTip(u"试听提示音"_s);
    connect(preview, &Pressable::activated, this, [] {
        auto t = PomodoroState::instance().chimePreview();
        Q_UNUSED(t);
    });
    kinds->addWidget(preview);
    cc->addLayout(kinds);
    auto* vol = new QHBoxLayout;
    vol->setSpacing(8);
    vol->addWidget(new AppIcon(strokeSvg(speakerLow(), 1.8), 20, std::nullopt));
    m_volume = new TovraSlider(0, 100);
    m_volume->setObjectName(u"quelt-pomo-volume"_s);
    // Twenty divisions over 0 to 100 make steps of 5.
    m_volume->setDivisions(20);
    m_volume->setLabelFn([](double v) { return QString::number(int(std::lround(v))) + u"%"_s; });
    // Stores the volume while the slider is still moving. Rounding before the cast matters, as a
    // double a hair under 35 would otherwise be cut to 34.
    connect(m_volume, &TovraSlider::valueChanged, this,
            [](double v) { PomodoroState::instance().setChimeVolume(int(std::lround(v))); });
    // The preview waits for the end of the drag, so passing over many steps does not ask for a
    // sound at each one.
    connect(m_volume, &TovraSlider::dragEnded, this, [](double) {
        auto t = PomodoroState::instance().chimePreview();
        Q_UNUSED(t);
    });
    vol->addWidget(m_volume, 1);
    m_volumeText = queltText(QString(), 13, queltTabInk2, 500);
    m_volumeText->setMinimumWidth(40);
    m_volumeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    vol->addWidget(m_volumeText);
    cc->addLayout(vol);
    col->addWidget(m_chimeBox);
    add(u"notify"_s, bell(), u"番茄钟通知"_s, [&pomo](bool on) { pomo.setNotify(on); });
    col->addStretch(1);

    auto* card = new TovraCard(inner);
    card->setObjectName(u"quelt-pomo-settings"_s);
    card->setPadding(QMargins(18, 16, 18, 16));
    card->setMinimumHeight(580);
    return card;
}

// Builds the record section: three figures, the week's total with its chart, the hint for an empty
// record and the clear button. The numbers come from sync().
QWidget* QueltPomodoroTab::buildStats() {
    using namespace QueltPomoTabImpl;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(0);
    // The first part of each pair is the key under which sync() and statText() find the label, so
    // renaming one means changing it there too.
    const QList<std::pair<QString, QString>> labels = {
        {u"today"_s, u"今天分钟"_s}, {u"count"_s, u"完成次数"_s}, {u"streak"_s, u"连续天数"_s}};
    for (int i = 0; i < labels.size(); ++i) {
        // The divider goes in front of each column but the first, so none stands at the outer
        // edges.
        if (i) figures->addWidget(new Rule(true));
        auto* fc = new QVBoxLayout;
        fc->setSpacing(2);
        TovraLabel* v = statValue(u"quelt-pomo-stat-"_s + labels[i].first);
        m_stat.insert(labels[i].first, v);
        fc->addWidget(v);
        auto* l = queltText(labels[i].second, 12, softInk);
        l->setAlignment(Qt::AlignHCenter);
        fc->addWidget(l);
        // Equal stretch keeps the three columns the same width whatever the number of digits.
        figures->addLayout(fc, 1);
    }
    col->addLayout(figures);
    auto* weekRow = new QHBoxLayout;
    weekRow->addWidget(queltText(u"最近 7 天"_s, 13, queltTabInk2, 500));
    weekRow->addStretch(1);
    m_weekTotal = queltText(QString(), 13, softInk);
    m_weekTotal->setObjectName(u"quelt-pomo-week"_s);
    weekRow->addWidget(m_weekTotal);
    col->addLayout(weekRow);
    m_chart = new PomodoroWeekChart;
    col->addWidget(m_chart);
    m_empty = queltText(u"完成一次专注后，这里会留下记录。"_s, 13, softInk);
    m_empty->setObjectName(u"quelt-pomo-empty"_s);
    col->addWidget(m_empty);
    m_clear = new TovraTextButton(u"清空记录"_s);
    m_clear->setObjectName(u"quelt-pomo-clear"_s);
    connect(m_clear, &Pressable::activated, this, [this] {
        auto t = clearAll();
        Q_UNUSED(t);
    });
    col->addWidget(m_clear, 0, Qt::AlignRight);
    return queltSettingSection(u"专注记录"_s, body, u"quelt-pomo-stats"_s);
}

// Asks first and erases the history only after a yes. The tab may be destroyed while the question
// is open, so a QPointer is tested after the wait, and no member is touched from then on.
QCoro::Task<> QueltPomodoroTab::clearAll() {
    QPointer<QueltPomodoroTab> self(this);
    TovraConfirmArgs args;
    args.title = u"清空专注记录"_s;
    args.text = u"所有已完成的专注记录都会被删除，统计将从零开始。"_s;
    args.confirm = u"清空"_s;
    args.danger = true;
    args.objectName = u"quelt-pomo-clear-confirm"_s;
    auto asked = showTovraConfirm(this, args);
    const bool yes = co_await asked;
    if (!yes || !self) co_return;
    auto cleared = PomodoroState::instance().clearHistory();
    co_await cleared;
}

QString QueltPomodoroTab::rhythmText() const { return m_rhythm->text(); }

// Returns the text now shown for a key. "week" and "empty" have labels of their own outside
// m_stat, and an unknown key gives an empty string.
QString QueltPomodoroTab::statText(const QString& key) const {
    if (key == u"week") return m_weekTotal->text();
    // isHidden() reports whether the hint itself was hidden, whereas isVisible() would also be
    // false whenever the tab is not on screen.
    if (key == u"empty") return m_empty->isHidden() ? QString() : m_empty->text();
    TovraLabel* l = m_stat.value(key);
    return l ? l->text() : QString();
}

// Copies the whole state into the widgets. A notification does not say what changed, so this has
// to work for any change and be harmless to repeat.
void QueltPomodoroTab::sync() {
    const PomodoroState& s = PomodoroState::instance();
    const QueltController& q = QueltController::instance();
    m_todayPill->setLabel(PomodoroViewRules::todayPill(s.todayMinutes()));
    m_rhythm->setText(PomodoroViewRules::rhythmLine(s.focusMinutes(), s.shortMinutes(), s.longEvery()));
    m_switches[u"auto"_s]->setState(s.autoStart(), u"专注和休息自动衔接，适合不想被打断的节奏。"_s);
    m_switches[u"play"_s]->setState(s.playWithFocus(), PomodoroViewRules::playSubtitle(int(q.tracks().size())));
    m_switches[u"pause"_s]->setState(s.pauseOnBreak(), u"让耳朵也一起休息。"_s);
    m_switches[u"chime"_s]->setState(s.chime(), u"一声轻轻的提示，不改变正在播放的声音。"_s);
    m_switches[u"notify"_s]->setState(s.notifyOn(), PomodoroViewRules::notifySubtitle(s.permission(), s.notifyOn()));
    // The kind and volume options make sense only with the chime on, so the whole box goes away
    // without it.
    m_chimeBox->setVisible(s.chime());
    // The bell should be selected exactly when the kind is not wood, so equal values mean the
    // buttons are out of date: wood stored as true while the bell is still selected gives true ==
    // true. The lookup below takes the first item of the chime box as the row of choices, so that
    // row has to stay first.
    if (m_bell->isSelected() == s.chimeWood()) {
        // The choice buttons carry their selected look from when they were made.
        auto* row = qobject_cast<QHBoxLayout*>(m_chimeBox->layout()->itemAt(0)->layout());
        PomodoroState* pomo = &PomodoroState::instance();
        QueltPill* bell = queltSelectButton(u"清铃"_s, !s.chimeWood(), [pomo] { pomo->setChimeKind(u"bell"_s); });
        QueltPill* wood = queltSelectButton(u"木鱼"_s, s.chimeWood(), [pomo] { pomo->setChimeKind(u"wood"_s); });
        bell->setObjectName(u"quelt-pomo-kind-bell"_s);
        wood->setObjectName(u"quelt-pomo-kind-wood"_s);
        // Read before the old buttons are hidden, because hiding a focused widget takes the focus
        // away from it.
        const bool focused = m_bell->hasFocus() || m_wood->hasFocus();
        // replaceWidget() hands the old layout item to the caller, which has to delete it. The
        // button itself is not deleted by that.
        delete row->replaceWidget(m_bell, bell);
        delete row->replaceWidget(m_wood, wood);
        // Deletion is put off because this may be running inside the click handler of one of these
        // very buttons. They are hidden as well, or they would stay on screen until the event loop
        // gets round to deleting them.
        m_bell->deleteLater();
        m_wood->deleteLater();
        m_bell->hide();
        m_wood->hide();
        m_bell = bell;
        m_wood = wood;
        // Passes keyboard focus on to the button that is now selected, so someone working by
        // keyboard does not lose their place.
        if (focused) (s.chimeWood() ? m_wood : m_bell)->setFocus();
    }
    m_volume->setValue(s.chimeVolume());
    m_volumeText->setText(QString::number(s.chimeVolume()) + u"%"_s);

    m_stat[u"today"_s]->setText(QString::number(s.todayMinutes()));
    m_stat[u"count"_s]->setText(QString::number(s.todayCount()));
    m_stat[u"streak"_s]->setText(QString::number(s.streakDays()));
    const QList<int> week = s.weekMinutes();
    int total = 0;
    for (int m : week) total += m;
    m_weekTotal->setText(u"本周 "_s + QString::number(total) + u" 分钟"_s);
    m_chart->setDays(week);
    // An empty history shows the hint and turns the clear button inactive, as there is nothing to
    // erase.
    const bool none = s.sessions().isEmpty();
    m_empty->setVisible(none);
    m_clear->setActive(!none);
}

// Places the three cards for the present width: two columns from 680, one below that. m_wideShown
// is empty before the first call, so that call does place them. Later calls return early unless
// the width has crossed 680, which spares the grid a rebuild on each resize step.
void QueltPomodoroTab::arrange() {
    m_wide = width() >= 680;
    if (m_wideShown && *m_wideShown == m_wide) return;
    m_wideShown = m_wide;
    m_grid->removeWidget(m_card);
    m_grid->removeWidget(m_settings);
    m_grid->removeWidget(m_stats);
    // A grid keeps its stretch factors after the widgets are taken out. Without this reset the
    // second column would still claim its share of 5 in the narrow layout, though it is empty
    // there.
    for (int i = 0; i < 3; ++i) {
        m_grid->setColumnStretch(i, 0);
        m_grid->setRowStretch(i, 0);
    }
    if (m_wide) {
        m_grid->addWidget(m_card, 0, 0, Qt::AlignTop);
        m_grid->addWidget(m_settings, 0, 1, Qt::AlignTop);
        // Spans both columns below the two cards.
        m_grid->addWidget(m_stats, 1, 0, 1, 2);
        // The free width is shared 6 to 5. In a grid 896 wide, 880 remain after the spacing of 16,
        // giving 480 and 400 if the minimum widths allow it.
        m_grid->setColumnStretch(0, 6);
        m_grid->setColumnStretch(1, 5);
    } else {
        m_grid->addWidget(m_card, 0, 0);
        m_grid->addWidget(m_settings, 1, 0);
        m_grid->addWidget(m_stats, 2, 0);
        m_grid->setColumnStretch(0, 1);
    }
}

// The colours given to the pill and the clear button follow the theme.
void QueltPomodoroTab::restyle() {
    const TovraColors c = TovraContext::c(this);
    m_todayPill->setTextColor(QueltLook::accent(c));
    m_todayPill->setFill(QueltLook::soft(c));
    m_clear->setColor(c.inkSoft);
}

bool QueltPomodoroTab::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) restyle();
    return QWidget::event(e);
}

void QueltPomodoroTab::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The constructor placed the cards before the tab had its final size, so this is where the
    // choice of columns is put right once a real width is known.
    arrange();
}

// ---------------------------------------------------------------- durations

namespace QueltPomoTabImpl {

// The durations panel's body: three rows of presets, the note while a phase
// runs and the long-break interval stepper. Rebuilt on every change.
class Durations : public QWidget {
public:
    // The connection has this widget as its context, so it ends when the panel closes and the
    // widget is destroyed.
    Durations() {
        setObjectName(u"quelt-pomo-durations"_s);
        m_col = new QVBoxLayout(this);
        m_col->setContentsMargins(0, 0, 0, 0);
        m_col->setSpacing(14);
        connect(&PomodoroState::instance(), &Notifier::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        const PomodoroState& s = PomodoroState::instance();
        // The key gathers the values this panel shows, such as "25,5,15,4i" when idle and the same
        // with "r" while running. If it is unchanged, the widgets are left alone, so notifications
        // about other things do not replace a button under the pointer. A newly shown value has to
        // be added to the key, or its changes would not appear.
        const QString key = QString::number(s.focusMinutes()) + u","_s + QString::number(s.shortMinutes()) + u","_s +
                            QString::number(s.longMinutes()) + u","_s + QString::number(s.longEvery()) +
                            (s.running() ? u"r"_s : u"i"_s);
        if (key == m_key) return;
        m_key = key;
        // takeAt() gives up ownership of the item, hence the delete; for the stretch at the end
        // widget() is null. The widgets go through deleteLater() because the click that led here
        // may have come from one of them.
        while (QLayoutItem* item = m_col->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        const bool running = s.running();
        m_col->addWidget(row(u"专注时长"_s, u"focus"_s, s.focusMinutes(), running));
        m_col->addWidget(row(u"短休息"_s, u"short"_s, s.shortMinutes(), running));
        m_col->addWidget(row(u"长休息"_s, u"long"_s, s.longMinutes(), running));
        if (running) {
            auto* note = queltText(u"暂停或结束后可以调整时长。"_s, 13, softInk);
            note->setObjectName(u"quelt-pomo-running-note"_s);
            m_col->addWidget(note);
        }
        m_col->addWidget(new Rule);
        auto* every = new QWidget;
        auto* er = new QHBoxLayout(every);
        er->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->addWidget(queltText(u"长休息间隔"_s, 15, {}, 500));
        auto* sub = queltText(u"每完成 "_s + QString::number(s.longEvery()) + u" 轮专注，进入一次长休息。"_s, 12, softInk);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        er->addLayout(texts, 1);
        auto* stepper = new QWidget;
        auto* sr = new QHBoxLayout(stepper);
        sr->setContentsMargins(4, 2, 4, 2);
        sr->setSpacing(6);
        // The stepper's handlers capture this number by value, so they work from the figure on
        // display: at 4, minus asks for 3 and plus for 5. The label is not edited in place but
        // made anew by the next rebuild().
        const int n = s.longEvery();
        auto* less = new TovraGlassIconButton(strokeSvg(minus(), 2), u"减少轮数"_s, 32);
        less->setObjectName(u"quelt-pomo-every-minus"_s);
        less->setToolTip(u"减少轮数"_s);
        // Together with the test on the plus button this keeps the stepper between 2 and 8: at 3
        // minus is still active and leads to 2, where it becomes inactive.
        less->setActive(n > 2);
        connect(less, &Pressable::activated, this, [n] { PomodoroState::instance().setLongEvery(n - 1); });
        auto* value = queltText(QString::number(n), 16, {}, 700);
        value->setObjectName(u"quelt-pomo-every"_s);
        value->setMinimumWidth(22);
        value->setAlignment(Qt::AlignCenter);
        auto* more = new TovraGlassIconButton(strokeSvg(plus(), 2), u"增加轮数"_s, 32);
        more->setObjectName(u"quelt-pomo-every-plus"_s);
        more->setToolTip(u"增加轮数"_s);
        more->setActive(n < 8);
        connect(more, &Pressable::activated, this, [n] { PomodoroState::instance().setLongEvery(n + 1); });
        sr->addWidget(less);
        sr->addWidget(value);
        sr->addWidget(more);
        er->addWidget(new TovraGlassPanel(stepper, 22), 0, Qt::AlignVCenter);
        m_col->addWidget(every);
        m_col->addStretch(1);
    }

    // Makes the choices for one duration. mode is the key passed to PomodoroState and to the view
    // rules, and it also ends up in the object names.
    QWidget* row(const QString& label, const QString& mode, int current, bool running) {
        auto* w = new QWidget;
        w->setObjectName(u"quelt-pomo-duration-"_s + mode);
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        col->addWidget(queltText(label, 14, {}, 500));
        // A wrap: on a narrow window the choices go on to a second line.
        auto* wrap = new TovraWrap(8);
        const QList<int> presets = PomodoroViewRules::presets(mode);
        // A duration that matches no preset selects the last button, which then shows the number
        // in place of its usual caption. If 33 is stored and is not a preset, that button reads
        // "33 分钟" and a line below says the value is a custom one.
        const bool custom = !presets.contains(current);
        for (int m : presets) {
            // While a phase runs the button is given an empty function, so there is no
            // setDuration() call behind it.
            QueltPill* b = queltSelectButton(QString::number(m) + u" 分钟"_s, m == current,
                                             running ? std::function<void()>() : [mode, m] { PomodoroState::instance().setDuration(mode, m); });
            b->setObjectName(u"quelt-pomo-preset-"_s + mode + u'-' + QString::number(m));
            wrap->addWidget(b);
        }
        // The edit dialog is opened from the panel's body and not from the button, since the
        // buttons are replaced when a duration changes. The pointer is checked first because the
        // dialog needs a live widget to open from.
        QPointer<QWidget> self(this);
        QueltPill* c = queltSelectButton(custom ? QString::number(current) + u" 分钟"_s : u"自定义"_s, custom,
                                         running ? std::function<void()>() : [self, mode] {
                                             if (!self) return;
                                             auto t = QueltPomodoroTab::editDuration(self, mode);
                                             Q_UNUSED(t);
                                         });
        c->setObjectName(u"quelt-pomo-custom-"_s + mode);
        wrap->addWidget(c);
        col->addWidget(wrap);
        if (custom) col->addWidget(queltText(u"当前为自定义时长"_s, 12, softInk));
        return w;
    }

    QVBoxLayout* m_col = nullptr;
    QString m_key;
};

}  // namespace QueltPomoTabImpl

// Opens the durations panel and finishes when it closes. The context pointer is used only before
// the first co_await, so it need not outlive the panel.
QCoro::Task<> QueltPomodoroTab::openDurations(const QWidget* context) {
    using namespace QueltPomoTabImpl;
    TovraGeneralDialogArgs args;
    // The backdrop is the page's own background at 92 percent, with the colour picked once on
    // opening.
    args.barrierColor = ColorMath::withOpacity(TovraContext::c(context).bg, 0.92);
    args.barrierDismissible = true;
    args.barrierLabel = "关闭时长设置";
    TovraContentBuilder build = [](Route&) -> QWidget* {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(14);
        auto* head = new QHBoxLayout;
        auto* titles = new QVBoxLayout;
        titles->setSpacing(4);
        titles->addWidget(queltText(u"时长与间隔"_s, 20, {}, 700));
        titles->addWidget(queltText(u"只调整专注、休息和长休节奏。"_s, 13, softInk));
        head->addLayout(titles, 1);
        auto* close = new TovraGlassIconButton(strokeSvg(QueltIcons::close(), 2), u"关闭"_s, 36);
        close->setObjectName(u"quelt-pomo-durations-close"_s);
        close->setToolTip(u"关闭"_s);
        QObject::connect(close, &Pressable::activated, close, [close] { tovraCloseRoute(close); });
        head->addWidget(close, 0, Qt::AlignTop);
        col->addLayout(head);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(u"quelt-pomo-durations-scroll"_s);
        // The body follows the width of the viewport, which lets the preset buttons wrap; with the
        // horizontal bar switched off there is no sideways scrolling to fall back on.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
        TovraScrollBehavior::apply(scroll);
        auto* body = new Durations;
        body->setAutoFillBackground(false);
        scroll->setWidget(body);
        col->addWidget(scroll, 1);
        auto* panel = new TovraGlassPanel(inner, AppRadii::modal());
        panel->setObjectName(u"quelt-pomo-durations-panel"_s);
        panel->setPadding(QMargins(22, 20, 22, 20));
        // Each side the smaller of the room inside the window's edges and 560.
        auto* box = new TovraCentredPanel(panel, QSize(560, 560));
        box->setObjectName(u"quelt-pomo-durations-box"_s);
        return box;
    };
    // Fades in while growing from 96 percent to full size. Where the eased value is 0.5, opacity
    // is 0.5 and scale 0.98. The clamp keeps progress within 0 to 1 before the curve is read.
    TovraTransitionBuilder look = [](double t) {
        static const QEasingCurve ease = TovraCurves::easeOutCubic();
        const double k = std::clamp(t, 0.0, 1.0);
        return PopupLook{.opacity = ease.valueForProgress(k), .scale = 0.96 + 0.04 * ease.valueForProgress(k), .offset = {}, .offsetFraction = {}};
    };
    Route* route = pushTovraGeneralDialog(context, args, std::move(build), std::move(look));
    // Without a route there is nothing to wait for.
    if (!route) co_return;
    auto closed = tovraAwaitRoute(route);
    co_await closed;
}

// Asks for a number of minutes for one mode and stores it. mode is taken by value because it is
// needed again after the wait, when a string held by the caller could be gone.
QCoro::Task<> QueltPomodoroTab::editDuration(const QWidget* context, QString mode) {
    using namespace QueltPomoTabImpl;
    const PomodoroState& s = PomodoroState::instance();
    // A mode other than "short" or "long" is treated as focus.
    const int current = mode == u"short" ? s.shortMinutes() : mode == u"long" ? s.longMinutes() : s.focusMinutes();
    TovraContentBuilder build = [mode, current](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(u"quelt-pomo-edit"_s);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        col->addWidget(queltText(PomodoroViewRules::durationTitle(mode), 19, {}, 700));
        auto* fieldRow = new QHBoxLayout;
        auto* field = new TovraTextField(QString(), QString());
        field->setObjectName(u"quelt-pomo-edit-field"_s);
        field->lineEdit()->setText(QString::number(current));
        // Just a hint to on-screen keyboards; other text can still be typed or pasted, so the
        // input is parsed with a check below.
        field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        // With the old number selected, the first key typed replaces it.
        field->lineEdit()->selectAll();
        fieldRow->addWidget(field, 1);
        fieldRow->addWidget(queltText(u"分钟"_s, 14, softInk));
        col->addLayout(fieldRow);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new TovraTextButton(u"取消"_s);
        cancel->setObjectName(u"quelt-pomo-edit-cancel"_s);
        auto* ok = new AccentButton(u"确定"_s);
        ok->setObjectName(u"quelt-pomo-edit-ok"_s);
        ok->setHasHandler(true);
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        col->addLayout(buttons);
        // Gives a number only if the whole trimmed text is one: " 30 " gives 30, while an empty
        // field, "3a" or a value too large for int gives nothing. A negative number passes here
        // and is left to clampTyped().
        auto parsed = [field]() -> std::optional<int> {
            bool okNum = false;
            const int v = field->text().trimmed().toInt(&okNum);
            return okNum ? std::optional<int>(v) : std::nullopt;
        };
        QObject::connect(cancel, &Pressable::activated, body, [body] { tovraCloseRoute(body); });
        // The button closes the dialog in either case; text that is no number sends an empty
        // QVariant, which the code after the wait treats like a cancel.
        QObject::connect(ok, &Pressable::activated, body, [body, parsed] {
            const std::optional<int> v = parsed();
            tovraCloseRoute(body, v ? QVariant(*v) : QVariant());
        });
        QObject::connect(field, &TovraTextField::submitted, body, [body, parsed] {
            // Text that is not a number keeps the dialog open.
            if (const std::optional<int> v = parsed()) tovraCloseRoute(body, *v);
        });
        auto* d = new PaperDialog(body, {.padding = QMargins(24, 24, 24, 20), .maxWidth = 340, .showClose = false});
        // The field is not yet part of a shown window here, so focus is set on the next turn of
        // the event loop. The QPointer covers a dialog that is gone by then.
        QTimer::singleShot(0, field->lineEdit(), [line = QPointer<QLineEdit>(field->lineEdit())] {
            if (line) line->setFocus();
        });
        return d;
    };
    auto asked = showTovraDialog(context, build);
    const QVariant v = co_await asked;
    // An invalid value means there is no number to store, so the duration stays as it was.
    if (!v.isValid()) co_return;
    // The typed number goes through clampTyped() for this mode before it is stored, so the saved
    // value can differ from what was entered.
    PomodoroState::instance().setDuration(mode, PomodoroViewRules::clampTyped(mode, v.toInt()));
}
