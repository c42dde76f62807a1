/*
 * Builds the two picker widgets and the coroutines that open them and wait for an answer. A widget
 * closes its own route: with a value when confirmed, with none when cancelled. The coroutine then
 * looks at the type of the QVariant that comes back and reports anything unexpected as nullopt.
 * Neither widget keeps a copy of the current choice; the calendar grid and the two wheels hold it,
 * and it is read at the moment of closing.
 */
#include "todo/ui/todo_pickers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "theme/ui/tovra_context.h"
#include "todo/ui/todo_shared.h"
#include "toolkit/clock.h"
#include "widgets/app_icon.h"
#include "widgets/date_picker.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/wheel_picker.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- calendar

TodoCalendar::TodoCalendar(const TodoPickerRules::DateRange& range, QWidget* parent) : QWidget(parent), m_range(range) {
    setObjectName(u"todo-calendar"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* prev = new TovraGlassIconButton(strokeSvg(TodoIcons::chevronLeft(), 2.2), u"上个月"_s, 34);
    auto* next = new TovraGlassIconButton(strokeSvg(TodoIcons::chevronRight(), 2.2), u"下个月"_s, 34);
    prev->setObjectName(u"todo-calendar-prev"_s);
    next->setObjectName(u"todo-calendar-next"_s);
    m_prev = prev;
    m_next = next;
    m_title = new TovraLabel(QString(), TovraLabel::body(17, {}, 700));
    m_title->setAlignment(Qt::AlignCenter);
    head->addWidget(prev);
    head->addWidget(m_title, 1);
    head->addWidget(next);
    col->addLayout(head);

    m_grid = new TovraCalendarGrid(range.initial, range.first, range.last);
    m_grid->setMondayFirst(true);
    m_grid->setFreePaging(true);
    col->addWidget(m_grid, 0, Qt::AlignHCenter);

    auto* foot = new QHBoxLayout;
    foot->setSpacing(8);
    m_today = new TovraTextButton(u"回到今天"_s);
    m_today->setObjectName(u"todo-calendar-today"_s);
    m_cancel = new TovraTextButton(u"取消"_s);
    m_cancel->setObjectName(u"todo-calendar-cancel"_s);
    m_ok = new AccentButton(u"确定"_s);
    m_ok->setObjectName(u"todo-calendar-ok"_s);
    m_ok->setHeight(40);
    foot->addWidget(m_today);
    foot->addStretch(1);
    foot->addWidget(m_cancel);
    foot->addWidget(m_ok);
    col->addLayout(foot);

    connect(prev, &Pressable::activated, this, [this] { pageMonth(-1); });
    connect(next, &Pressable::activated, this, [this] { pageMonth(1); });
    // Moves the selection and leaves the dialog open, so the day still has to be confirmed.
    connect(m_today, &Pressable::activated, this, &TodoCalendar::backToToday);
    connect(m_cancel, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    connect(m_ok, &Pressable::activated, this, [this] { tovraCloseRoute(this, picked()); });
    // The title is rewritten from this signal and once at the end of the constructor. pageMonth
    // and backToToday touch the grid alone, so they depend on it emitting changed.
    connect(m_grid, &TovraCalendarGrid::changed, this, &TodoCalendar::sync);
    // Activating a day closes the dialog just as the OK button does. The result is read from the
    // grid's selection, not from the signal, so the selection must already be up to date when this
    // fires.
    connect(m_grid, &TovraCalendarGrid::activatedDay, this, [this] { tovraCloseRoute(this, picked()); });
    setFocusProxy(m_grid);
    // The title label was created empty and the connection reports later changes only, so the
    // first month name has to be set here.
    sync();
}

QDate TodoCalendar::picked() const { return m_grid->selected(); }

QDate TodoCalendar::shownMonth() const { return m_grid->shownMonth(); }

// addMonths carries over the year: one step back from January 2025 gives December 2024.
void TodoCalendar::pageMonth(int delta) { m_grid->setShownMonth(m_grid->shownMonth().addMonths(delta)); }

void TodoCalendar::backToToday() { m_grid->setSelected(Clock::today()); }

QString TodoCalendar::monthTitle() const { return TodoPickerRules::monthTitle(m_grid->shownMonth()); }

void TodoCalendar::sync() { m_title->setText(monthTitle()); }

QCoro::Task<std::optional<QDate>> showTodoDatePicker(const QWidget* context, std::optional<QDate> initial) {
    const TodoPickerRules::DateRange range = TodoPickerRules::dateRange(Clock::now(), initial);
    // The range is captured by value, so the builder does not refer to locals of the coroutine.
    auto build = [range](Route&) -> QWidget* {
        auto* cal = new TodoCalendar(range);
        auto* paper = new PaperDialog(new TodoScope(cal), {.padding = QMargins(20, 44, 20, 18), .maxWidth = 400});
        paper->setDefaultButton(cal->okButton());
        // Focus is requested in a later turn of the event loop, because the dialog is still being
        // put together here and has not been handed to the route. The QPointer makes the call do
        // nothing if the grid has gone by then.
        QMetaObject::invokeMethod(cal->grid(), [grid = QPointer<QWidget>(cal->grid())] {
            if (grid) grid->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return paper;
    };
    const QVariant v = co_await showTovraDialog(context, build);
    // The type is tested before converting: an invalid variant would turn into a null QDate, and
    // the caller would take that for a picked day.
    if (v.typeId() != QMetaType::QDate) co_return std::nullopt;
    co_return v.toDate();
}

// ---------------------------------------------------------------- time sheet

TodoTimeSheet::TodoTimeSheet(const QString& hm, QWidget* parent) : QWidget(parent) {
    setObjectName(u"todo-time-sheet"_s);
    const auto [hour, minute] = TodoPickerRules::parseTime(hm);
    QStringList hours, minutes;
    // Both lists start at 0 and have no gaps, so an item's index is the hour or minute itself.
    // 07:30 puts the wheels at indexes 7 and 30, and text() turns the indexes straight back into a
    // time. Adding or reordering items would break both directions.
    for (int h = 0; h < 24; ++h) hours.append(TodoPickerRules::hourItem(h));
    for (int m = 0; m < 60; ++m) minutes.append(TodoPickerRules::minuteItem(m));

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 10, 18, 18);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(new TovraLabel(u"选择时间"_s, TovraLabel::body(17, {}, 700)), 1);
    m_done = new TovraTextButton(u"完成"_s);
    m_done->setObjectName(u"todo-time-done"_s);
    m_done->setBold(true);
    head->addWidget(m_done);
    col->addLayout(head);
    auto* wheels = new QHBoxLayout;
    wheels->setSpacing(12);
    m_hour = new TovraWheelPicker(hours, hour, 40);
    m_minute = new TovraWheelPicker(minutes, minute, 40);
    m_hour->setObjectName(u"todo-wheel-hour"_s);
    m_minute->setObjectName(u"todo-wheel-minute"_s);
    m_hour->setAccessibleName(u"小时"_s);
    m_minute->setAccessibleName(u"分钟"_s);
    for (TovraWheelPicker* w : {m_hour, m_minute}) {
        // Key events go to the focused widget, so the wheels must accept focus for the Enter
        // filter installed on them to work.
        w->setFocusPolicy(Qt::StrongFocus);
        w->setBandTinted(true);
        wheels->addWidget(w, 1);
    }
    col->addLayout(wheels, 1);
    body->setFixedHeight(300);

    // On the sheet's own opaque fill: the wheels stay readable over another sheet.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body);
    connect(m_done, &Pressable::activated, this, [this] { tovraCloseRoute(this, text()); });
    setFocusProxy(m_hour);
}

QString TodoTimeSheet::text() const { return TodoPickerRules::timeText(m_hour->selectedIndex(), m_minute->selectedIndex()); }

namespace {
// Enter on a wheel is "完成", so the keyboard never has to leave the wheels.
class TodoWheelEnter : public QObject {
public:
    // The sheet is also the QObject parent, so the filter is destroyed with it and the raw pointer
    // does not outlive its target.
    explicit TodoWheelEnter(TodoTimeSheet* sheet) : QObject(sheet), m_sheet(sheet) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Key_Enter is the one on the numeric keypad. Other keys return false and go on to the
        // wheel.
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        tovraCloseRoute(m_sheet, m_sheet->text());
        return true;
    }

private:
    TodoTimeSheet* m_sheet;
};
}  // namespace

QCoro::Task<std::optional<QString>> showTodoTimePicker(const QWidget* context, QString hm) {
    auto build = [hm](Route&) -> QWidget* {
        auto* sheet = new TodoTimeSheet(hm);
        auto* enter = new TodoWheelEnter(sheet);
        sheet->hourWheel()->installEventFilter(enter);
        sheet->minuteWheel()->installEventFilter(enter);
        QMetaObject::invokeMethod(sheet->hourWheel(), [w = QPointer<QWidget>(sheet->hourWheel())] {
            if (w) w->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return new TodoScope(sheet);
    };
    const QVariant v = co_await showTovraSheet(context, {.maxWidth = 520}, build);
    // An invalid variant would convert to an empty string, so the type decides whether a time was
    // chosen.
    if (v.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return v.toString();
}
