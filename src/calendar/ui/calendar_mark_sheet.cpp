/*
 * Builds the form sheet for one calendar mark and runs its save, delete and date-pick steps. Input
 * goes one way, from the widgets into CalendarMarkForm; the form's changed signal then calls
 * refresh, which brings the kind segments, title hint, date row and switch back in line with it.
 * The steps that wait are coroutines that hold the sheet through a QPointer and test it after each
 * wait, because the sheet can be closed meanwhile. The two functions at the end push the delete
 * question and the sheet itself as routes and wait for them to close.
 */
#include "calendar/ui/calendar_mark_sheet.h"
#include "theme/color_math.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ledger/ui/ledger_picker.h"
#include "widgets/focus_order.h"
#include "widgets/app_toast.h"
#include "theme/motion.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

QColor kindColor(const TovraColors& c, CalendarMarkKind k) {
    return k == CalendarMarkKind::countdown ? c.accent2 : c.stamp;
}

// Text that does not fit ends in an ellipsis, since the rows and segments that use this have a
// fixed height and cannot grow.
TovraTextOptions oneLine(Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
    return {.alignment = a, .maxLines = 1, .wrap = true, .ellipsis = true};
}

// Bare path markup with no svg element around it; strokeSvg takes it together with the stroke
// width when it is painted.
QString binIcon() {
    return u"<path d=\"M3 6h18M8 6V4h8v2M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6M10 11v6M14 11v6\"/>"_s;
}
QString calendarIcon() {
    return u"<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3.4\"/><path d=\"M8 3v3M16 3v3M3.5 9.5h17\"/>"_s;
}

class GrabHandle : public QWidget {
public:
    GrabHandle() { setFixedSize(40, 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TovraContext::c(this).line2);
        // A radius of 2 is half the height of 4, which makes both ends fully round.
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
    // Colours are looked up at paint time, so a skin change needs only a repaint here.
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
};

// The round bin button of an existing mark, in the stamp colour.
class DeleteButton : public Pressable {
public:
    DeleteButton() {
        setStyle({.pressedScale = 0.9, .radius = 999, .hoverLift = 0});
        setActive(true);
        setObjectName(u"calendar-mark-delete"_s);
        setAccessibleName(u"删除这个日子"_s);
        setToolTip(u"删除"_s);
        setFixedSize(36, 36);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ColorMath::withAlpha(c.stamp, 90), 1));
        p.setBrush(ColorMath::withAlpha(c.stamp, 26));
        // The half-pixel inset keeps the 1-pixel outline inside the widget: at 36 pixels the
        // circle runs from 0.5 to 35.5, and the pen covers 0 to 36.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // An 18-pixel icon at offset 9 sits in the middle of the 36-pixel button (9 + 18 + 9).
        AppIcon::paint(p, QRectF(9, 9, 18, 18), strokeSvg(binIcon(), 1.9), c.stamp);
    }
};

// The date row: calendar icon, the day and its weekday, "更换" at the end.
class DateRow : public Pressable {
public:
    // The form belongs to the sheet and is only borrowed here. It must exist before the row does,
    // because sync() already reads the date from it.
    explicit DateRow(CalendarMarkForm* form) : m_form(form) {
        setStyle({.pressedScale = 0.98, .radius = AppRadii::field(), .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setObjectName(u"calendar-mark-date"_s);
        setFixedHeight(50);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        sync();
    }
    // Must run after each date change. The painted text is read from the form on every paint, but
    // the accessible name is a stored copy that would otherwise keep the old day.
    void sync() {
        setAccessibleName(u"日期 "_s + m_form->dateText());
        update();
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = AppRadii::field();
        p.setPen(QPen(c.line2, 1));
        p.setBrush(c.surface2);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        AppIcon::paint(p, QRectF(14, (height() - 20) / 2.0, 20, 20), strokeSvg(calendarIcon(), 1.9), c.ink2);
        const TovraTextStyle change = TovraContext::body(c, {.color = c.accentInk, .size = 13, .weight = 700});
        // The end label is measured first, because the date gets only the room that is left. With
        // a width of 300 and cw of 30, the label starts at 256 and the date runs from 44 to 246,
        // leaving a gap of 10. The max with 0 below keeps a very narrow row from asking for a
        // negative width.
        const double cw = TovraText::measure(u"更换"_s, change, 0, oneLine()).width() + 2;
        TovraText::paint(p, QRectF(width() - 14 - cw, 0, cw, height()), u"更换"_s, change, oneLine());
        const TovraTextStyle s = TovraContext::body(c, {.color = c.ink, .size = 15, .weight = 600});
        TovraText::paint(p, QRectF(44, 0, std::max(0.0, width() - 44 - cw - 24), height()), m_form->dateText(), s, oneLine());
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return Pressable::event(e);
    }

private:
    CalendarMarkForm* m_form;
};

// "每年重复" over its line, the switch at the right; a tap anywhere flips it.
class YearlyRow : public Pressable {
public:
    explicit YearlyRow(TovraSwitch* sw) {
        setStyle({.pressedScale = 0.98, .radius = AppRadii::field(), .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setObjectName(u"calendar-mark-yearly"_s);
        setAccessibleName(u"每年重复"_s);
        setFixedHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 12, 0);
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        // Equal stretches above and below the two labels keep them centred in the fixed height of
        // 60.
        col->addStretch(1);
        col->addWidget(new TovraLabel(u"每年重复"_s, TovraLabel::body(15, {}, 600)));
        col->addWidget(new TovraLabel(u"生日、周年纪念会每年提醒一次"_s, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; })));
        col->addStretch(1);
        row->addLayout(col, 1);
        // Adding the switch to this layout makes it a child of the row, so the row owns it from
        // here on; the sheet keeps a plain pointer for refresh.
        row->addWidget(sw, 0, Qt::AlignVCenter);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = AppRadii::field();
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface2);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return Pressable::event(e);
    }
};

QCoro::Task<> runPickDate(QPointer<CalendarMarkSheet> sheet) {
    auto task = showLedgerDatePicker(sheet, sheet->form().date());
    const std::optional<QDateTime> d = co_await std::move(task);
    // Nothing picked leaves the form's date as it was. The sheet is tested first, since it may
    // have gone while the picker was open.
    if (!sheet || !d) co_return;
    sheet->form().setDate(*d);
}

QCoro::Task<> runSave(QPointer<CalendarMarkSheet> sheet) {
    auto task = sheet->form().save();
    const CalendarMarkForm::Outcome r = co_await std::move(task);
    if (!sheet) co_return;
    // A refused save keeps the sheet open with everything typed and shows the form's reason on it.
    if (!r.saved) {
        AppToast::show(sheet, r.toast);
        co_return;
    }
    // The closing toast hangs on the navigator root, because the sheet is on its way out and could
    // not carry it.
    const QWidget* anchor = Navigator::root();
    tovraCloseRoute(sheet);
    AppToast::show(anchor, r.toast);
}

// Waits twice, for the answer and then for the removal, and tests the sheet after both. Nothing is
// removed unless the answer is yes.
QCoro::Task<> runDelete(QPointer<CalendarMarkSheet> sheet) {
    auto ask = confirmCalendarDelete(sheet, sheet->form().deleteQuestion());
    const bool yes = co_await std::move(ask);
    if (!sheet || !yes) co_return;
    auto task = sheet->form().remove();
    const QString toast = co_await std::move(task);
    if (!sheet) co_return;
    const QWidget* anchor = Navigator::root();
    tovraCloseRoute(sheet);
    AppToast::show(anchor, toast);
}

}  // namespace

// ---------------------------------------------------------------- kind segment

CalendarKindSegment::CalendarKindSegment(CalendarMarkKind kind, QWidget* parent)
    : Pressable(parent), m_kind(kind), m_tint(new MotionValue(this, 0)) {
    setStyle({.pressedScale = 0.97, .radius = AppRadii::inner(), .hoverLift = 0, .hoverShadow = false});
    setActive(true);
    setObjectName(u"calendar-kind-"_s + calendarMarkKindName(kind));
    setAccessibleName(calendarMarkKindLabel(kind));
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The chosen flag and the accessible description switch at once; only the tint takes time, 200 ms
// towards 1 or 0. Without animation it jumps, which the first fill of the sheet uses.
void CalendarKindSegment::setChosen(bool on, bool animate) {
    m_chosen = on;
    setAccessibleDescription(on ? u"已选"_s : QString());
    if (animate) m_tint->animateTo(on ? 1 : 0, 200, TovraCurves::easeOutCubic());
    else m_tint->jumpTo(on ? 1 : 0);
    update();
}

// Paints every state from the single tint value t: 0 is the plain look, 1 the kind's colour, and
// values between are blends.
void CalendarKindSegment::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_tint->value();
    const QColor k = kindColor(c, m_kind);
    const QColor fill = c.surface2;
    // Blends each channel in a straight line, alpha included: from 0.8 to 0.4 at t = 0.25 gives
    // 0.7.
    auto mix = [t](QColor a, QColor b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    const double r = AppRadii::inner();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(mix(c.line, k), 1 + 0.2 * t));
    p.setBrush(mix(fill, ColorMath::withAlpha(k, 36)));
    p.drawRoundedRect(box, r, r);
    // The text colour glides, but the weight has just two values and flips once t passes 0.5; at
    // exactly 0.5 it is still 500.
    const TovraTextStyle s = TovraContext::body(c, {.color = mix(c.ink2, k), .size = 15, .weight = t > 0.5 ? 700 : 500});
    TovraText::paint(p, QRectF(rect()), calendarMarkKindLabel(m_kind), s, oneLine(Qt::AlignCenter));
}

bool CalendarKindSegment::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

// ---------------------------------------------------------------- sheet

CalendarMarkSheet::CalendarMarkSheet(std::optional<CalendarMark> mark, std::optional<QDate> day, QWidget* parent)
    : QWidget(parent), m_form(std::move(mark)) {
    setObjectName(u"CalendarMarkSheet"_s);
    // The given day counts only for a new mark; an existing one keeps its own date. This has to
    // come before the date row is built, which reads the date in its constructor. The time of day
    // is just filler, as a mark stores only the day.
    if (day && m_form.isNew()) m_form.setDate(QDateTime(*day, Clock::now().time()));

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 10, 20, 22);
    col->setSpacing(14);
    col->addWidget(new GrabHandle, 0, Qt::AlignHCenter);

    auto* head = new QHBoxLayout;
    m_heading = new TovraLabel(m_form.heading(), TovraLabel::heading(20));
    m_heading->setObjectName(u"calendar-mark-heading"_s);
    head->addWidget(m_heading, 1);
    // For a new mark m_delete stays null, so the tab order and the connections below test it.
    if (!m_form.isNew()) {
        m_delete = new DeleteButton;
        head->addWidget(m_delete);
    }
    col->addLayout(head);

    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(10);
    m_countdown = new CalendarKindSegment(CalendarMarkKind::countdown);
    m_anniversary = new CalendarKindSegment(CalendarMarkKind::anniversary);
    kinds->addWidget(m_countdown, 1);
    kinds->addWidget(m_anniversary, 1);
    col->addLayout(kinds);

    m_title = new TovraField({.label = u"标题"_s, .hint = m_form.titleHint(), .maxLength = 20, .maxLines = 1});
    m_title->setObjectName(u"calendar-mark-title"_s);
    // The texts are filled in before textChanged is connected further down, so the first fill does
    // not come back to the form as an edit.
    m_title->setText(m_form.title());
    col->addWidget(m_title);

    auto* dateBox = new QVBoxLayout;
    dateBox->setSpacing(6);
    dateBox->addWidget(new TovraLabel(u"日期"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }, 600)));
    m_dateRow = new DateRow(&m_form);
    dateBox->addWidget(m_dateRow);
    col->addLayout(dateBox);

    m_switch = new TovraSwitch(m_form.yearly());
    m_switch->setObjectName(u"calendar-mark-yearly-switch"_s);
    m_switch->setOnColor(TovraContext::c(this).mint);
    m_yearlyRow = new YearlyRow(m_switch);
    col->addWidget(m_yearlyRow);

    m_note = new TovraField({.label = u"备注"_s, .hint = u"想对这个日子说点什么（可选）"_s, .maxLength = 40, .maxLines = 2});
    m_note->setObjectName(u"calendar-mark-note"_s);
    m_note->setText(m_form.note());
    col->addWidget(m_note);

    // The save label, like the heading, is read from the form once; refresh does not touch either.
    m_save = new AccentButton(m_form.saveLabel());
    m_save->setObjectName(u"calendar-mark-save"_s);
    col->addWidget(m_save);
    col->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    // The body already has its layout here, as QScrollArea asks; a layout added after setWidget
    // could leave the body invisible.
    scroll->setWidget(body);
    // Must follow setWidget, which turns this property on by itself; set earlier, the body would
    // cover the sheet's paper with its own background.
    body->setAutoFillBackground(false);
    TovraScrollBehavior::apply(scroll);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(scroll);

    // Each call puts its second widget right after its first, so the pairs have to run as one
    // chain from top to bottom. Without a delete button the chain starts at the countdown segment.
    if (m_delete) setTabOrder(m_delete, m_countdown);
    setTabOrder(m_countdown, m_anniversary);
    setTabOrder(m_anniversary, m_title->editor());
    setTabOrder(m_title->editor(), m_dateRow);
    setTabOrder(m_dateRow, m_yearlyRow);
    setTabOrder(m_yearlyRow, m_switch);
    setTabOrder(m_switch, m_note->editor());
    setTabOrder(m_note->editor(), m_save);
    // The sheet opens ready to type the title.
    tovraFocusEntry(this, m_title->editor());

    connect(m_countdown, &Pressable::activated, this, [this] { m_form.setKind(CalendarMarkKind::countdown); });
    connect(m_anniversary, &Pressable::activated, this, [this] { m_form.setKind(CalendarMarkKind::anniversary); });
    connect(m_title, &TovraField::textChanged, &m_form, &CalendarMarkForm::setTitle);
    connect(m_note, &TovraField::textChanged, &m_form, &CalendarMarkForm::setNote);
    if (m_title->lineEdit()) connect(m_title->lineEdit(), &QLineEdit::returnPressed, this, &CalendarMarkSheet::save);
    connect(m_dateRow, &Pressable::activated, this, &CalendarMarkSheet::pickDate);
    // The row asks for the opposite of the form's value, while the switch below sends its own new
    // state. Both end in setYearly, so the form stays the one holder of the setting.
    connect(m_yearlyRow, &Pressable::activated, this, [this] { m_form.setYearly(!m_form.yearly()); });
    connect(m_switch, &TovraSwitch::toggled, &m_form, &CalendarMarkForm::setYearly);
    if (m_delete) connect(m_delete, &Pressable::activated, this, &CalendarMarkSheet::remove);
    connect(m_save, &Pressable::activated, this, &CalendarMarkSheet::save);
    connect(&m_form, &CalendarMarkForm::changed, this, [this] { refresh(true); });
    // The first pass runs without animation, so the sheet opens with its segments already in their
    // final colours.
    refresh(false);
}

// Copies the form's state to the widgets, touching a segment only when it disagrees so that other
// edits do not restart its animation. After a switch to anniversary, countdown is false: the first
// segment is still chosen and is cleared, the second is not yet chosen and is set. Without
// animation both are set regardless.
void CalendarMarkSheet::refresh(bool animate) {
    const bool countdown = m_form.kind() == CalendarMarkKind::countdown;
    if (m_countdown->isChosen() != countdown || !animate) m_countdown->setChosen(countdown, animate);
    if (m_anniversary->isChosen() == countdown || !animate) m_anniversary->setChosen(!countdown, animate);
    // The hint follows the kind at once; the typed title stays.
    if (m_title->lineEdit()) m_title->lineEdit()->setPlaceholderText(m_form.titleHint());
    // The member is declared as a plain Pressable because DateRow is local to this file; the cast
    // holds as long as the constructor puts a DateRow there.
    static_cast<DateRow*>(m_dateRow)->sync();
    // A switch that already agrees is left alone, so setOn is for changes from elsewhere, such as
    // a tap on the row.
    if (m_switch->isOn() != m_form.yearly()) {
        m_switch->setOn(m_form.yearly());
    }
}

// Events can arrive while the constructor is still running, when m_switch is null, hence the test
// for it.
bool CalendarMarkSheet::event(QEvent* e) {
    // The switch's track is mint when on, in the palette of the moment.
    if (TovraContext::isSkinChange(e) && m_switch) m_switch->setOnColor(TovraContext::c(this).mint);
    return QWidget::event(e);
}

// Takes both texts straight from the fields, so the save does not depend on an earlier
// textChanged. The returned task is dropped on purpose: a QCoro coroutine runs on without it, and
// its QPointer does not keep the sheet alive.
void CalendarMarkSheet::save() {
    m_form.setTitle(m_title->text());
    m_form.setNote(m_note->text());
    runSave(QPointer<CalendarMarkSheet>(this));
}

void CalendarMarkSheet::remove() { runDelete(QPointer<CalendarMarkSheet>(this)); }
void CalendarMarkSheet::pickDate() { runPickDate(QPointer<CalendarMarkSheet>(this)); }

// The question is taken by value because a coroutine outlives the call that started it, and the
// builder keeps its own copy as well. The context is used only before the first wait.
QCoro::Task<bool> confirmCalendarDelete(const QWidget* context, QString question) {
    Route* route = pushTovraDialog(context, [question](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(u"calendar-delete-confirm"_s);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto* title = new TovraLabel(question, TovraLabel::heading(18));
        title->setWordWrap(true);
        col->addWidget(title);
        auto* text = new TovraLabel(u"删除后不会从云端恢复，但可以重新添加。"_s,
                                    TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
        text->setWordWrap(true);
        col->addWidget(text);
        col->addSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* no = new AccentButton(u"取消"_s);
        no->setOutline(true);
        no->setObjectName(u"calendar-delete-no"_s);
        auto* yes = new AccentButton(u"删除"_s);
        yes->setDanger(true);
        yes->setObjectName(u"calendar-delete-yes"_s);
        row->addWidget(no, 1);
        row->addWidget(yes, 1);
        col->addLayout(row);
        auto* dialog = new PaperDialog(body, {.maxWidth = 340, .showClose = true});
        // The buttons differ only in the value they close the route with; that value is what the
        // wait below receives.
        QObject::connect(no, &Pressable::activated, dialog, [dialog] { tovraCloseRoute(dialog, false); });
        QObject::connect(yes, &Pressable::activated, dialog, [dialog] { tovraCloseRoute(dialog, true); });
        return dialog;
    });
    const QVariant v = co_await tovraAwaitRoute(route);
    // A dialog closed without a value gives an invalid QVariant, which counts as no.
    co_return v.isValid() && v.toBool();
}

QCoro::Task<> showCalendarMarkSheet(const QWidget* context, std::optional<CalendarMark> mark, std::optional<QDate> day) {
    const Navigator* nav = Navigator::root();
    const int full = nav ? nav->height() : (context && context->window() ? context->window()->height() : 700);
    // Nine tenths of the available height, at most 680: 700 gives 630, while 800 would give 720
    // and is cut to 680. The height comes from the navigator, else from the context's window, else
    // it is taken as 700.
    const int h = std::min(int(full * 0.9), 680);
    // The builder captures the height, mark and day by value, so it depends on nothing the caller
    // holds.
    Route* route = pushTovraSheet(context, {.isScrollControlled = true, .useSafeArea = true}, [h, mark, day](Route&) -> QWidget* {
        auto* sheet = new CalendarMarkSheet(mark, day);
        sheet->setFixedHeight(h);
        return sheet;
    });
    co_await tovraAwaitRoute(route);
}
