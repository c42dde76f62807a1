/*
 * Builds the cooking countdown's two bottom sheets and the coroutines that open them. The manage
 * sheet holds a running box and an ended box, and redraws from CookTimer::instance() whenever that
 * notifier changes, so the timer stays the one source of truth. The minutes sheet keeps just a
 * chosen number and hands it back as the route's result. To change the time, the manage sheet
 * writes a Change into a slot shared with showTimerManageSheet and closes; once its await ends,
 * the coroutine reads the slot, opens the minutes sheet and restarts the timer. Both sheets draw
 * on a glass panel taller than themselves, so padding, placement and height must all use the same
 * rounded-up card radius.
 */
#include "cook/ui/timer_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "cook/ui/cook_controls.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/wheel_picker.h"

using namespace Qt::StringLiterals;

namespace {

// One line of text cut with an ellipsis at the width.
class TimerSheetLine : public QWidget {
public:
    // The height is fixed from the font size, rounded up: size 11 gives 16.5, so 17 pixels. That
    // leaves room for the 1.4 line height used in paintEvent, which needs 15.4.
    TimerSheetLine(double size, QWidget* parent = nullptr) : QWidget(parent), m_size(size) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(m_size * 1.5)));
    }
    // refresh calls this on each timer change with a label that is mostly the same, so equal text
    // returns early and costs no repaint. The text is painted by hand, so the accessible name has
    // to be set along with it or a screen reader would have nothing to read.
    void setText(const QString& t) {
        if (t == m_text) return;
        m_text = t;
        setAccessibleName(t);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const TovraColors c = TovraContext::c(this);
        TovraText::paint(p, QRectF(rect()), m_text, TovraContext::body(c, {.color = c.ink2, .height = 1.4, .size = m_size}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    }
    // Colours are looked up in paintEvent and not stored, so a repaint is enough to follow a new
    // skin.
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }

private:
    double m_size;
    QString m_text;
};

// The sheets' glass: rounded at the top; its lower corners lie below the
// sheet's edge, so the bottom is square.
TovraGlassPanel* timerSheetPanel(QWidget* content, QWidget* parent) {
    // The panel becomes a child of the sheet, which then owns it. Its bottom padding is 13 plus
    // the radius: the radius part fills the strip below the sheet's edge, and 13 is what stays
    // visible under the content's own margin.
    auto* panel = new TovraGlassPanel(content, AppRadii::card());
    panel->setParent(parent);
    panel->setReadableText(true);
    const int r = int(std::ceil(AppRadii::card()));
    // The content keeps 5 of its own for the focus rings.
    panel->setPadding(QMargins(15, 0, 15, 13 + r));
    return panel;
}

// Makes the panel taller than the sheet by the rounded-up radius. A child widget is clipped to its
// parent, so the lower corners are cut off. The extra height has to equal the r in timerSheetPanel
// and the amount refresh subtracts, or the content shifts against the visible edge.
void timerSheetPlace(QWidget* panel, const QSize& size) {
    panel->setGeometry(0, 0, size.width(), size.height() + int(std::ceil(AppRadii::card())));
}

// The background is transparent because the glass panel inside the sheet draws the visible
// surface, and an opaque one would show behind its rounded top corners.
TovraSheetArgs timerSheetArgs() {
    return {.backgroundColor = QColor(Qt::transparent), .maxWidth = 560};
}

// "+1 分钟", "+5 分钟", "修改时间": equal pills 38 high.
CookGlassButton* timerOption(const QString& label, const QString& name) {
    // The stretches on both sides keep the label in the middle at whatever width the pill is
    // given.
    auto* centred = new QWidget;
    centred->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(CookGlassButton::iconText({}, label, 11, [](const TovraColors& c) { return c.ink; }, 600));
    row->addStretch(1);
    auto* b = new CookGlassButton(centred, {.height = 38, .padding = QMargins(8, 0, 8, 0), .label = label});
    b->setObjectName(name);
    // Expanding lets the pill grow past its text. Together with the equal stretch factors in the
    // options row, this gives the three pills the same width although their labels differ in
    // length.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- minutes

CookTimerMinutesSheet::CookTimerMinutesSheet(int initialMinutes, QWidget* parent) : QWidget(parent) {
    setObjectName(u"cook-timer-minutes"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    // Wheel rows count from 0 and minutes from 1, so v - 1 is used as the index below and v has to
    // lie within 1 to 180.
    const int v = CookTimerSheet::minutesInitial(initialMinutes);
    // Set before any wheel signal can arrive: pressing start without turning the wheel must return
    // the minutes the sheet opened on, not the member's default of 1.
    m_chosen = v;
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(5, 0, 5, 5);
    col->setSpacing(6);
    col->addWidget(new TovraDragHandle);
    auto* head = new QHBoxLayout;
    head->addWidget(new TovraLabel(u"设定计时"_s, TovraLabel::heading(20)), 1);
    m_cancel = new TovraTextButton(u"取消"_s);
    m_cancel->setObjectName(u"cook-timer-minutes-cancel"_s);
    m_cancel->setFontSize(12);
    m_cancel->setColor(TovraContext::c(this).inkSoft);
    head->addWidget(m_cancel);
    col->addLayout(head);

    QStringList rows;
    rows.reserve(180);
    // Row i stands for i + 1 minutes: row 0 is 1 and row 179 is 180. The selectedChanged handler
    // below turns the index back the same way, so a change of range or step has to be made in
    // both, and in the clamp of showTimerMinutesSheet.
    for (int m = 1; m <= 180; ++m) rows.append(QString::number(m) + u" 分钟"_s);
    m_wheel = new TovraWheelPicker(rows, v - 1, 40);
    m_wheel->setObjectName(u"cook-timer-wheel"_s);
    m_wheel->setAccessibleName(u"分钟"_s);
    m_wheel->setFontSize(16);
    m_wheel->setMarkedIndex(v - 1);
    m_wheel->setFocusPolicy(Qt::StrongFocus);
    // The wheel holds the keyboard focus, so Enter reaches it and not the sheet; the filter lets
    // eventFilter see the key first.
    m_wheel->installEventFilter(this);
    col->addWidget(m_wheel, 1);

    m_start = new AccentButton(u"开始计时"_s);
    m_start->setObjectName(u"cook-timer-minutes-start"_s);
    m_start->setHeight(42);
    col->addWidget(m_start);
    m_panel = timerSheetPanel(content, this);
    setFixedHeight(kHeight);
    setTabOrder(m_cancel, m_wheel);
    setTabOrder(m_wheel, m_start);
    // Focus given to the sheet itself lands on the wheel.
    setFocusProxy(m_wheel);

    connect(m_wheel, &TovraWheelPicker::selectedChanged, this, [this](int i) { m_chosen = i + 1; });
    // Closes with no value, which showTimerMinutesSheet reads as dismissed. The start button
    // passes m_chosen as it stands at the moment of the press.
    connect(m_cancel, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    connect(m_start, &Pressable::activated, this, [this] { tovraCloseRoute(this, m_chosen); });
}

void CookTimerMinutesSheet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    timerSheetPlace(m_panel, size());
}

bool CookTimerMinutesSheet::event(QEvent* e) {
    // The button was given a plain colour value, not a function of the skin, so it has to be
    // fetched and set again on each skin change.
    if (TovraContext::isSkinChange(e)) m_cancel->setColor(TovraContext::c(this).inkSoft);
    return QWidget::event(e);
}

bool CookTimerMinutesSheet::eventFilter(QObject* watched, QEvent* e) {
    // Enter on the wheel starts the countdown: the keyboard never has to leave it.
    if (watched == m_wheel && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter. Returning true
        // stops the event here, so the wheel does not handle the same press as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tovraCloseRoute(this, m_chosen);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QCoro::Task<std::optional<int>> showTimerMinutesSheet(QWidget* context, int initialMinutes) {
    auto build = [initialMinutes](Route&) -> QWidget* {
        auto* sheet = new CookTimerMinutesSheet(initialMinutes);
        // The sheet is not yet in the route while build runs, so the focus request is queued until
        // control is back in the event loop. The QPointer covers a wheel that is gone by then.
        QMetaObject::invokeMethod(sheet->wheel(), [w = QPointer<QWidget>(sheet->wheel())] {
            if (w) w->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return sheet;
    };
    const TovraSheetArgs args = timerSheetArgs();
    const QVariant v = co_await showTovraSheet(context, args, build);
    // The type is checked before the value is read. toInt on an empty QVariant gives 0, which the
    // clamp below would turn into 1, and a dismissed sheet would then start a one-minute
    // countdown.
    if (v.typeId() != QMetaType::Int) co_return std::nullopt;
    co_return std::clamp(v.toInt(), 1, 180);
}

// ---------------------------------------------------------------- manage

CookTimerManageSheet::CookTimerManageSheet(std::shared_ptr<std::optional<Change>> change, QWidget* parent)
    : QWidget(parent), m_change(std::move(change)) {
    // Both boxes are built once and stay in the layout; refresh shows one and hides the other. The
    // close and cancel buttons and the options therefore keep their connections whatever state the
    // timer is in.
    setObjectName(u"cook-timer-manage"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(5, 0, 5, 5);
    outer->setSpacing(0);
    outer->addWidget(new TovraDragHandle);

    // Running: heading and close, label, time, the line, three options, cancel.
    m_runningBox = new QWidget;
    m_runningBox->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(m_runningBox);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(new TovraLabel(u"计时中"_s, TovraLabel::heading(20)), 1);
    auto* close = new TovraGlassIconButton(strokeSvg(CookIcons::cross(), 2.2), u"关闭"_s, 32);
    close->setObjectName(u"cook-timer-close"_s);
    head->addWidget(close);
    col->addLayout(head);
    auto* label = new TimerSheetLine(11);
    label->setObjectName(u"cook-timer-label"_s);
    // Held as a plain QWidget because TimerSheetLine is known in this source file alone. labelText
    // and refresh cast it back statically, so nothing but a TimerSheetLine may be stored here.
    m_label = label;
    col->addWidget(label);
    m_time = new TovraLabel(QString(), [](const TovraColors& c) { return TovraContext::hand(c, c.ink, 40, {.height = 1.1}); });
    m_time->setObjectName(u"cook-timer-time"_s);
    col->addWidget(m_time);
    m_remaining = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    m_remaining->setObjectName(u"cook-timer-remaining"_s);
    col->addWidget(m_remaining);
    col->addSpacing(4);
    auto* options = new QHBoxLayout;
    options->setSpacing(8);
    // The second argument becomes the object name, the key that button() searches by.
    auto* plus1 = timerOption(u"+1 分钟"_s, u"cook-timer-plus1"_s);
    auto* plus5 = timerOption(u"+5 分钟"_s, u"cook-timer-plus5"_s);
    auto* change2 = timerOption(u"修改时间"_s, u"cook-timer-change"_s);
    for (QWidget* w : {static_cast<QWidget*>(plus1), static_cast<QWidget*>(plus5), static_cast<QWidget*>(change2)})
        options->addWidget(w, 1);
    col->addLayout(options);
    col->addSpacing(4);
    auto* cancel = new AccentButton(u"取消计时"_s);
    cancel->setObjectName(u"cook-timer-cancel"_s);
    cancel->setDanger(true);
    cancel->setHeight(42);
    col->addWidget(cancel);
    outer->addWidget(m_runningBox);

    // Ended while the sheet was open.
    m_endedBox = new QWidget;
    m_endedBox->setAttribute(Qt::WA_TranslucentBackground);
    auto* ended = new QVBoxLayout(m_endedBox);
    ended->setContentsMargins(0, 10, 0, 0);
    ended->setSpacing(16);
    auto* endTitle = new TovraLabel(u"计时已结束"_s, TovraLabel::heading(18));
    endTitle->setAlignment(Qt::AlignCenter);
    ended->addWidget(endTitle);
    auto* ok = new AccentButton(u"好"_s);
    ok->setObjectName(u"cook-timer-ended-ok"_s);
    ok->setHeight(42);
    ended->addWidget(ok);
    outer->addWidget(m_endedBox);
    outer->addStretch(1);

    m_panel = timerSheetPanel(content, this);
    setTabOrder(close, plus1);
    setTabOrder(plus1, plus5);
    setTabOrder(plus5, change2);
    setTabOrder(change2, cancel);

    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    connect(ok, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    // Adding minutes leaves the sheet open. Nothing is written to the labels here; they follow
    // when the timer's changed signal runs refresh.
    connect(plus1, &Pressable::activated, this, [] { CookTimer::instance().addMinutes(1); });
    connect(plus5, &Pressable::activated, this, [] { CookTimer::instance().addMinutes(5); });
    connect(change2, &Pressable::activated, this, &CookTimerManageSheet::changeTime);
    connect(cancel, &Pressable::activated, this, [this] {
        CookTimer::instance().cancel();
        tovraCloseRoute(this);
    });
    // The sheet is the receiver, so Qt drops the connection when it is destroyed. The timer is
    // shared and would otherwise call into a deleted sheet.
    connect(&CookTimer::instance(), &Notifier::changed, this, &CookTimerManageSheet::refresh);
    // Fills in the empty labels and sets the visible box and the height before the sheet is first
    // shown.
    refresh();
}

// isVisibleTo asks whether the box would show if the sheet did. isVisible would be false until the
// sheet itself is on screen.
bool CookTimerManageSheet::running() const { return m_runningBox->isVisibleTo(this); }
QString CookTimerManageSheet::timeText() const { return m_time->text(); }
QString CookTimerManageSheet::remainingText() const { return m_remaining->text(); }
QString CookTimerManageSheet::labelText() const { return static_cast<TimerSheetLine*>(m_label)->text(); }

// Searches all descendants for a match in both name and type, so an unknown name, or the name of a
// label, gives null.
Pressable* CookTimerManageSheet::button(const QString& objectName) const {
    return findChild<Pressable*>(objectName);
}

// Copies the timer's state into the widgets: a tick means running, no tick means ended. Runs once
// at construction and then on each change.
void CookTimerManageSheet::refresh() {
    const std::optional<CookTick>& tick = CookTimer::instance().current();
    m_runningBox->setVisible(tick.has_value());
    m_endedBox->setVisible(!tick.has_value());
    if (tick) {
        // Kept as a copy and left alone when the countdown ends, so it holds the last tick seen.
        m_tick = tick;
        // One reading of the clock serves both lines, so the time and the remaining text cannot
        // disagree across a second's edge.
        const QDateTime now = Clock::now();
        static_cast<TimerSheetLine*>(m_label)->setText(tick->label);
        m_time->setText(CookTick::timeText(tick->remainingSeconds(now)));
        m_remaining->setText(CookTimerSheet::remainingLine(*tick, now));
    }
    // The panel's size hint includes the strip below the sheet's edge, so that is taken off again.
    // With a radius of 20, a hint of 340 gives 320 and the sheet is 320 high; a hint of 290 gives
    // 270 and the running minimum of 300 applies.
    const int h = m_panel->layout() ? m_panel->sizeHint().height() - int(std::ceil(AppRadii::card())) : 0;
    setFixedHeight(std::max(h, tick ? 300 : 150));
}

void CookTimerManageSheet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    timerSheetPlace(m_panel, size());
}

void CookTimerManageSheet::changeTime() {
    // Empty when no countdown has been seen since the sheet was built, and then there is no label
    // or time to carry over.
    if (!m_tick) return;
    // Written before the route closes, because showTimerManageSheet looks at the slot as soon as
    // its await ends. The slot is optional: a sheet built without one just closes.
    if (m_change) *m_change = Change{m_tick->label, CookTimerSheet::changeTimeMinutes(*m_tick, Clock::now())};
    tovraCloseRoute(this);
}

QCoro::Task<> showTimerManageSheet(QWidget* context) {
    // Shared between this coroutine and the sheet, so the choice can still be read after the sheet
    // has been destroyed.
    auto change = std::make_shared<std::optional<CookTimerManageSheet::Change>>();
    // The context widget may be deleted while the coroutine waits. The guarded pointer turns null
    // then, and the navigator's root is used in its place.
    QPointer<QWidget> where(context);
    auto build = [change](Route&) -> QWidget* { return new CookTimerManageSheet(change); };
    const TovraSheetArgs args = timerSheetArgs();
    co_await showTovraSheet(context, args, build);
    // The slot is filled by changeTime alone; after any other way of closing there is nothing more
    // to do.
    if (!*change) co_return;
    // The minutes sheet opens where the manage sheet did.
    QWidget* at = where ? where.data() : static_cast<QWidget*>(Navigator::root());
    if (!at) co_return;
    const CookTimerManageSheet::Change picked = **change;
    const std::optional<int> minutes = co_await showTimerMinutesSheet(at, picked.minutes);
    // Dismissing the minutes sheet gives no value, so start is not called and the countdown is not
    // touched from here.
    if (minutes) CookTimer::instance().start(picked.label, *minutes);
}
