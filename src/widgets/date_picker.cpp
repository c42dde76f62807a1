/*
 * Draws a month calendar and the date picker card built round it. The grid holds the state: the
 * selected day, the month on show and whether a list of years replaces the days. Mouse and keys go
 * through its setters, which keep the selection between the first and last day and emit changed();
 * the picker answers with sync(), which brings its title and arrows into line. A text field can
 * take the calendar's place, and parseTyped() reads it. Confirming runs accept(), which emits
 * picked() or, for a bad typed date, shows an error.
 */
#include "widgets/date_picker.h"

#include "theme/color_math.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "widgets/app_icon.h"
#include "widgets/pressable.h"
#include "widgets/text_button.h"
#include "widgets/tovra_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr int kWidth = 328;
constexpr int kHeaderH = 112;
constexpr int kSide = 24;

const QString kPrevPath = QStringLiteral("<path d=\"M15 6l-6 6 6 6\"/>");
const QString kNextPath = QStringLiteral("<path d=\"M9 6l6 6-6 6\"/>");
const QString kDownPath = QStringLiteral("<path d=\"M7 10l5 5 5-5\"/>");
const QString kUpPath = QStringLiteral("<path d=\"M7 14l5-5 5 5\"/>");
const QString kEditPath = QStringLiteral("<path d=\"M12 20h9\"/><path d=\"M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z\"/>");
const QString kCalendarPath =
    QStringLiteral("<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3\"/><path d=\"M8 3v3M16 3v3M3.5 10h17\"/>");

// Months are represented by their first day, so two dates lie in the same month exactly when their
// monthOf() values are equal, and months compare in order.
QDate monthOf(QDate d) { return QDate(d.year(), d.month(), 1); }

// A round icon action (previous and next month).
class IconAction : public Pressable {
public:
    // Changes the icon and the accessible name together, as the mode button needs when its action
    // flips.
    void setPaths(const QString& paths, const QString& label) {
        m_paths = paths;
        setAccessibleName(label);
        update();
    }
    IconAction(const QString& paths, const QString& label, QWidget* parent = nullptr)
        : Pressable(parent), m_paths(paths) {
        setAccessibleName(label);
        setFixedSize(40, 40);
        setActive(true);
        sync();
    }
    // The hover fill is computed from the current ink colour and stored in the style, so it has to
    // be set again when the skin changes. The icon colour is read afresh at each paint.
    void sync() {
        const TovraColors c = TovraContext::c(this);
        setStyle({.pressedScale = 0.92, .radius = 20, .hoverFill = ColorMath::withAlpha(c.ink, 18), .hoverLift = 0,
                  .hoverShadow = false});
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const QRectF r = contentRect();
        const QColor ink = isActive() ? c.ink2 : ColorMath::withOpacity(c.inkSoft, 0.45);
        AppIcon::paint(p, QRectF(r.center().x() - 11, r.center().y() - 11, 22, 22), strokeSvg(m_paths), ink);
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) sync();
        return Pressable::event(e);
    }

private:
    QString m_paths;
};

// "2026年12月" with an arrow: opens and closes the year list.
class MonthToggle : public Pressable {
public:
    explicit MonthToggle(QWidget* parent = nullptr) : Pressable(parent) {
        setFixedHeight(40);
        setActive(true);
        const TovraColors c = TovraContext::c(this);
        setStyle({.pressedScale = 0.96, .radius = 20, .hoverFill = ColorMath::withAlpha(c.ink, 18), .hoverLift = 0,
                  .hoverShadow = false});
    }
    void set(const QString& text, bool open) {
        m_text = text;
        m_open = open;
        setAccessibleName(text + (open ? QStringLiteral("，收起年份") : QStringLiteral("，选择年份")));
        // The 48 px cover the 12 px before the text and the 30 px kept for the arrow in
        // paintContent(), with 6 px to spare. Without the new width a longer month, such as one
        // with two digits, could be cut off.
        setFixedWidth(int(std::ceil(TovraText::measure(m_text, style(), 0, {.maxLines = 1}).width())) + 48);
        update();
    }

protected:
    TovraTextStyle style() const {
        const TovraColors c = TovraContext::c(this);
        return TovraContext::body(c, {.color = c.ink, .height = 1.2, .size = 14, .weight = 600});
    }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const QRectF r = contentRect();
        TovraText::paint(p, r.adjusted(12, 0, -30, 0), m_text, style(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        AppIcon::paint(p, QRectF(r.right() - 32, r.center().y() - 10, 20, 20), strokeSvg(m_open ? kUpPath : kDownPath),
                       c.ink2);
    }

private:
    QString m_text;
    bool m_open = false;
};

}  // namespace

// ---------------------------------------------------------------- grid

TovraCalendarGrid::TovraCalendarGrid(QDate initial, QDate first, QDate last, QWidget* parent)
    : QWidget(parent), m_first(first), m_last(last) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and the hover mark would
    // not follow the pointer.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("日历"));
    setFixedSize(sizeHint());
    m_selected = clampDay(initial);
    m_month = monthOf(m_selected);
}

// Brings a date into the range; an invalid one becomes the first day. It relies on m_first not
// being after m_last, which the picker's constructor sees to.
QDate TovraCalendarGrid::clampDay(QDate d) const {
    if (!d.isValid()) d = m_first;
    if (d < m_first) return m_first;
    if (d > m_last) return m_last;
    return d;
}

void TovraCalendarGrid::setSelected(QDate d) {
    d = clampDay(d);
    // Compares the month on show as well as the day: with 5 March selected and April on show,
    // choosing 5 March again turns the page back, and listeners must hear of it.
    const bool same = d == m_selected && monthOf(d) == m_month;
    m_selected = d;
    m_month = monthOf(d);
    keepYearVisible();
    update();
    if (!same) emit changed();
}

void TovraCalendarGrid::setShownMonth(QDate month) {
    QDate m = monthOf(month);
    // Clamps whole months rather than days, so a month that is only partly in range can still be
    // shown. Free paging lifts both limits.
    if (!m_freePaging && m < monthOf(m_first)) m = monthOf(m_first);
    if (!m_freePaging && m > monthOf(m_last)) m = monthOf(m_last);
    if (m == m_month) return;
    m_month = m;
    update();
    emit changed();
}

void TovraCalendarGrid::setMondayFirst(bool on) {
    m_mondayFirst = on;
    update();
}

// Emits changed() although the selection stays as it is, because the picker's toggle and arrows
// depend on the mode.
void TovraCalendarGrid::setYearMode(bool on) {
    if (m_yearMode == on) return;
    m_yearMode = on;
    if (on) {
        // The year on show sits in the middle of the list where it can.
        const int rows = (m_last.year() - m_first.year()) / 3 + 1;
        const int row = (m_month.year() - m_first.year()) / 3;
        m_yearTop = std::clamp(row - kYearRows / 2 + 1, 0, std::max(0, rows - kYearRows));
    }
    update();
    emit changed();
}

// Scrolls the year list by the least that brings the shown year into view. Years stand three to a
// row, counted from the first year: with a range from 1900 to 2026 there are 126 / 3 + 1 = 43
// rows, and 2026 is in row 42, the last. The final clamp keeps the list from scrolling past its
// end.
void TovraCalendarGrid::keepYearVisible() {
    const int rows = (m_last.year() - m_first.year()) / 3 + 1;
    const int row = (m_month.year() - m_first.year()) / 3;
    if (row < m_yearTop) m_yearTop = row;
    if (row >= m_yearTop + kYearRows) m_yearTop = row - kYearRows + 1;
    m_yearTop = std::clamp(m_yearTop, 0, std::max(0, rows - kYearRows));
}

QRect TovraCalendarGrid::cellRect(QDate d) const {
    if (m_yearMode || monthOf(d) != m_month) return {};
    // Empty cells before the 1st. Qt numbers Monday 1 to Sunday 7, so a month that starts on a
    // Wednesday has 2 with Monday first and 3 with Sunday first; the remainder turns Sunday's 7
    // into 0. With 2 empty cells the 10th has index 11, which is column 4 of the second row.
    const int lead = m_mondayFirst ? m_month.dayOfWeek() - 1 : m_month.dayOfWeek() % 7;
    const int i = lead + d.day() - 1;
    return QRect((i % 7) * kCell, kHeadRow + (i / 7) * kCell, kCell, kCell);
}

QDate TovraCalendarGrid::dayAt(QPoint p) const {
    // Positions left of or above the days are refused before dividing, since integer division
    // would round a small negative offset to column or row 0.
    if (m_yearMode || p.y() < kHeadRow || p.x() < 0 || p.x() >= 7 * kCell) return {};
    const int i = ((p.y() - kHeadRow) / kCell) * 7 + p.x() / kCell;
    // Reverses cellRect(): index 11 with 2 empty cells before the 1st gives day 10. Cells before
    // the 1st or after the month's end fall outside the range tested next.
    const int day = i - (m_mondayFirst ? m_month.dayOfWeek() - 1 : m_month.dayOfWeek() % 7) + 1;
    if (day < 1 || day > m_month.daysInMonth()) return {};
    return QDate(m_month.year(), m_month.month(), day);
}

QRect TovraCalendarGrid::yearRect(int year) const {
    const int i = year - m_first.year();
    const int row = i / 3 - m_yearTop;
    // A year before the first is tested through i, because -1 / 3 is 0 and would pass for the top
    // row. Years scrolled out of view get an empty rectangle, which paintEvent() skips.
    if (!m_yearMode || i < 0 || year > m_last.year() || row < 0 || row >= kYearRows) return {};
    const int w = width() / 3;
    return QRect((i % 3) * w, row * kYearRowH + 2, w, kYearRowH);
}

int TovraCalendarGrid::yearAt(QPoint p) const {
    // Zero stands for no year, and mousePressEvent() tests for it. The 2 px are the same top
    // offset that yearRect() adds, so both must change together.
    if (!m_yearMode || p.x() < 0 || p.y() < 2) return 0;
    const int row = (p.y() - 2) / kYearRowH;
    if (row >= kYearRows) return 0;
    // The column is capped because the width may not divide by three: at 280 px a column is 93 px
    // wide, and x = 279 would otherwise give column 3, a year of the next row.
    const int year = m_first.year() + (m_yearTop + row) * 3 + std::min(2, p.x() / (width() / 3));
    return year <= m_last.year() ? year : 0;
}

void TovraCalendarGrid::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraTextOptions centred{.alignment = Qt::AlignCenter, .maxLines = 1};
    const QColor faint = ColorMath::withOpacity(c.ink, 0.32);
    if (m_yearMode) {
        for (int y = m_first.year(); y <= m_last.year(); ++y) {
            const QRect r = yearRect(y);
            if (r.isEmpty()) continue;
            const QRectF pill = QRectF(r).adjusted(10, 3, -10, -3);
            const bool sel = y == m_selected.year();
            if (sel) {
                QPainterPath path;
                path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
                p.fillPath(path, c.accent2);
            } else if (r.contains(m_hover)) {
                QPainterPath path;
                path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
                p.fillPath(path, ColorMath::withAlpha(c.ink, 16));
            }
            if (sel && hasFocus()) {
                p.setPen(QPen(c.accent, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(pill.adjusted(-3, -3, 3, 3), pill.height() / 2 + 3, pill.height() / 2 + 3);
            }
            TovraText::paint(p, r, QString::number(y),
                             TovraContext::body(c, {.color = sel ? c.onAccent : c.ink, .height = 1.2, .size = 15,
                                                    .weight = sel ? 700 : 500}),
                             centred);
        }
        return;
    }
    static const QString heads[7] = {QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                     QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")};
    for (int i = 0; i < 7; ++i)
        TovraText::paint(p, QRectF(i * kCell, 0, kCell, kHeadRow), heads[m_mondayFirst ? (i + 1) % 7 : i],
                         TovraContext::body(c, {.color = c.inkSoft, .height = 1.2, .size = 12, .weight = 500}), centred);
    const QDate today = Clock::today();
    for (int day = 1; day <= m_month.daysInMonth(); ++day) {
        // Days outside the range are still drawn, in the faint ink, but get no hover mark.
        const QDate d(m_month.year(), m_month.month(), day);
        const QRectF r = QRectF(cellRect(d));
        const QRectF dot = r.adjusted(2, 2, -2, -2);
        const bool sel = d == m_selected;
        const bool enabled = d >= m_first && d <= m_last;
        if (sel) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent2);
            p.drawEllipse(dot);
            if (hasFocus()) {
                p.setPen(QPen(c.accent, 2));
                p.setBrush(Qt::NoBrush);
                // The dot is inset by 2 px and this 2 px line runs 1 px outside it, so the focus
                // ring fills the gap and ends at the cell's edge.
                p.drawEllipse(dot.adjusted(-1, -1, 1, 1));
            }
        } else {
            if (enabled && r.contains(m_hover)) {
                p.setPen(Qt::NoPen);
                p.setBrush(ColorMath::withAlpha(c.ink, 16));
                p.drawEllipse(dot);
            }
            if (d == today) {
                p.setPen(QPen(enabled ? c.accent2 : faint, 1));
                p.setBrush(Qt::NoBrush);
                // Moved in by half the pen's width, so the ring's outer edge matches the dot.
                p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        }
        // The order decides when several apply: selected wins over out of range, and out of range
        // wins over today.
        const QColor ink = sel ? c.onAccent : !enabled ? faint : d == today ? c.accentInk : c.ink;
        TovraText::paint(p, r, QString::number(day),
                         TovraContext::body(c, {.color = ink, .height = 1.2, .size = 14, .weight = sel ? 700 : 400}),
                         centred);
    }
}

void TovraCalendarGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    e->accept();
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    if (m_yearMode) {
        if (const int y = yearAt(pos)) {
            // Starts from the 1st, since the selected day may not exist in the new year: from 29
            // February 2024 to 2023 the day becomes min(29, 28) = 28. setSelected() then clamps
            // the result to the range.
            QDate d(y, m_selected.month(), 1);
            d = d.addDays(std::min(m_selected.day(), d.daysInMonth()) - 1);
            setSelected(d);
            setYearMode(false);
        }
        return;
    }
    const QDate d = dayAt(pos);
    // The range is tested here because setSelected() would clamp, and a press on a day out of
    // range would select the nearest limit instead of doing nothing.
    if (d.isValid() && d >= m_first && d <= m_last) setSelected(d);
}

void TovraCalendarGrid::mouseMoveEvent(QMouseEvent* e) {
    m_hover = e->position().toPoint();
    update();
}

void TovraCalendarGrid::leaveEvent(QEvent*) {
    // A point outside each cell, so no hover mark stays behind when the pointer leaves.
    m_hover = QPoint(-1, -1);
    update();
}

void TovraCalendarGrid::wheelEvent(QWheelEvent* e) {
    if (!m_yearMode) return QWidget::wheelEvent(e);
    e->accept();
    const int rows = (m_last.year() - m_first.year()) / 3 + 1;
    // Moves one row per event, whatever the size of the delta, and stops where the last row
    // reaches the bottom.
    m_yearTop = std::clamp(m_yearTop + (e->angleDelta().y() < 0 ? 1 : -1), 0, std::max(0, rows - kYearRows));
    update();
}

void TovraCalendarGrid::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    QDate d = m_selected;
    if (m_yearMode) {
        int y = d.year();
        switch (e->key()) {
        case Qt::Key_Left: y -= 1; break;
        case Qt::Key_Right: y += 1; break;
        case Qt::Key_Up: y -= 3; break;
        case Qt::Key_Down: y += 3; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            e->accept();
            // Closes the list and keeps the year already selected. The event is accepted, so it
            // does not travel up to the picker, whose Enter would confirm the date.
            setYearMode(false);
            return;
        default: return QWidget::keyPressEvent(e);
        }
        e->accept();
        // The year is clamped first and the day by setSelected(): with a first day of 10 May 2020,
        // going left from 3 March 2021 gives 3 March 2020 and then 10 May 2020.
        y = std::clamp(y, m_first.year(), m_last.year());
        QDate n(y, d.month(), 1);
        setSelected(n.addDays(std::min(d.day(), n.daysInMonth()) - 1));
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left: d = d.addDays(-1); break;
    case Qt::Key_Right: d = d.addDays(1); break;
    case Qt::Key_Up: d = d.addDays(-7); break;
    case Qt::Key_Down: d = d.addDays(7); break;
    // Qt shortens the day where the target month lacks it: one month back from 31 March 2026 is 28
    // February.
    case Qt::Key_PageUp: d = shift ? d.addYears(-1) : d.addMonths(-1); break;
    case Qt::Key_PageDown: d = shift ? d.addYears(1) : d.addMonths(1); break;
    case Qt::Key_Home: d = QDate(d.year(), d.month(), 1); break;
    case Qt::Key_End: d = QDate(d.year(), d.month(), d.daysInMonth()); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        emit activatedDay();
        return;
    default: return QWidget::keyPressEvent(e);
    }
    e->accept();
    // A step past either limit stays on that limit, and a step over the end of a month turns the
    // page, since setSelected() also sets the month on show.
    setSelected(d);
}

void TovraCalendarGrid::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The ring round the selection is drawn only with focus, so gaining or losing it needs a
    // repaint.
    update();
}

void TovraCalendarGrid::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// ---------------------------------------------------------------- picker

TovraDatePicker::TovraDatePicker(QDate initial, QDate first, QDate last, QWidget* parent) : QWidget(parent) {
    if (!first.isValid()) first = QDate(1900, 1, 1);
    // A missing or reversed end leaves a range of one day, so the clamping in the grid has ordered
    // limits.
    if (!last.isValid() || last < first) last = first;
    m_first = first;
    m_last = last;
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("选择日期"));
    setFixedWidth(kWidth);

    auto* v = new QVBoxLayout(this);
    // The top margin keeps the layout out of the header, which paintEvent() draws by hand.
    v->setContentsMargins(12, kHeaderH + 4, 12, 8);
    v->setSpacing(0);
    m_calendar = new QWidget(this);
    auto* cal = new QVBoxLayout(m_calendar);
    cal->setContentsMargins(0, 0, 0, 0);
    cal->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 0, 4);
    bar->setSpacing(0);
    m_yearToggle = new MonthToggle(this);
    m_prev = new IconAction(kPrevPath, QStringLiteral("上个月"), this);
    m_next = new IconAction(kNextPath, QStringLiteral("下个月"), this);
    bar->addWidget(m_yearToggle);
    bar->addStretch(1);
    bar->addWidget(m_prev);
    bar->addWidget(m_next);
    cal->addLayout(bar);
    m_grid = new TovraCalendarGrid(initial, first, last, this);
    cal->addWidget(m_grid, 0, Qt::AlignHCenter);
    v->addWidget(m_calendar);
    m_inputBox = new QWidget(this);
    auto* in = new QVBoxLayout(m_inputBox);
    in->setContentsMargins(12, 8, 12, 0);
    in->setSpacing(6);
    m_field = new TovraField({.label = QStringLiteral("输入日期"), .hint = QStringLiteral("年/月/日")});
    in->addWidget(m_field);
    m_errorLabel = new QLabel;
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setObjectName(QStringLiteral("dateInputError"));
    in->addWidget(m_errorLabel);
    in->addStretch(1);
    m_inputBox->hide();
    v->addWidget(m_inputBox);
    v->addSpacing(4);
    m_modeToggle = new IconAction(kEditPath, QStringLiteral("切换到输入模式"), this);
    // Placed by hand, as the header is outside the layout. It spans x from 272 to 312, while the
    // large date painted beside it ends at 328 - 24 - 44 = 260.
    m_modeToggle->move(kWidth - kSide + 8 - 40, 52);
    connect(m_modeToggle, &Pressable::activated, this, [this] { setInputMode(!m_inputMode); });
    // The header shows the typed date, so it is repainted with each change of the text.
    connect(m_field, &TovraField::textChanged, this, [this] { update(); });
    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    actions->addStretch(1);
    m_cancel = new TovraTextButton(QStringLiteral("取消"), this);
    m_ok = new TovraTextButton(QStringLiteral("确定"), this);
    actions->addWidget(m_cancel);
    actions->addWidget(m_ok);
    v->addLayout(actions);

    connect(m_yearToggle, &Pressable::activated, this, [this] { setYearMode(!yearMode()); });
    connect(m_prev, &Pressable::activated, this, &TovraDatePicker::pagePrevious);
    connect(m_next, &Pressable::activated, this, &TovraDatePicker::pageNext);
    connect(m_cancel, &Pressable::activated, this, &TovraDatePicker::cancelled);
    connect(m_ok, &Pressable::activated, this, &TovraDatePicker::accept);
    connect(m_grid, &TovraCalendarGrid::changed, this, &TovraDatePicker::sync);
    connect(m_grid, &TovraCalendarGrid::activatedDay, this, &TovraDatePicker::accept);
    // Set explicitly because the mode button is created after the calendar's widgets but comes
    // first on the card.
    setTabOrder(m_modeToggle, m_yearToggle);
    setTabOrder(m_yearToggle, m_prev);
    setTabOrder(m_prev, m_next);
    setTabOrder(m_next, m_grid);
    setTabOrder(m_grid, m_cancel);
    setTabOrder(m_cancel, m_ok);
    setFocusProxy(m_grid);
    // The grid emitted nothing while it was built and was not yet connected, so the first title
    // and arrow state are set here.
    sync();
}

QSize TovraDatePicker::sizeHint() const { return QSize(kWidth, QWidget::sizeHint().height()); }

QDate TovraDatePicker::selected() const { return m_grid->selected(); }
QDate TovraDatePicker::shownMonth() const { return m_grid->shownMonth(); }
bool TovraDatePicker::yearMode() const { return m_grid->yearMode(); }

// Compares months, so paging back stays possible until the month holding the first day is on show.
// The year list has no months to page through.
bool TovraDatePicker::canPagePrevious() const { return yearMode() ? false : shownMonth() > monthOf(m_first); }
bool TovraDatePicker::canPageNext() const { return yearMode() ? false : shownMonth() < monthOf(m_last); }

void TovraDatePicker::pagePrevious() {
    if (canPagePrevious()) m_grid->setShownMonth(shownMonth().addMonths(-1));
}

void TovraDatePicker::pageNext() {
    if (canPageNext()) m_grid->setShownMonth(shownMonth().addMonths(1));
}

void TovraDatePicker::setYearMode(bool on) { m_grid->setYearMode(on); }

QString TovraDatePicker::headerText(QDate d) {
    static const QString week[7] = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                    QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                    QStringLiteral("周日")};
    // Needs a valid date: dayOfWeek() is 0 for an invalid one and would index before the array.
    // paintEvent() checks this before calling.
    return QStringLiteral("%1月%2日%3").arg(d.month()).arg(d.day()).arg(week[d.dayOfWeek() - 1]);
}

QString TovraDatePicker::monthText(QDate d) { return QStringLiteral("%1年%2月").arg(d.year()).arg(d.month()); }

void TovraDatePicker::sync() {
    // The cast relies on the constructor having stored a MonthToggle here.
    static_cast<MonthToggle*>(m_yearToggle)->set(monthText(shownMonth()), yearMode());
    m_prev->setActive(canPagePrevious());
    m_next->setActive(canPageNext());
    m_prev->setVisible(!yearMode());
    m_next->setVisible(!yearMode());
    update();
}

// Accepts 2026/2/5, 2026-02-05 and 2026年2月5日 alike, with spaces round the parts. The pattern
// checks only the shape: 2026/02/30 matches, but QDate makes an invalid date of it, so callers
// test isValid() for both kinds of failure.
QDate TovraDatePicker::parseTyped(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})\\s*[/\\-.年]\\s*(\\d{1,2})\\s*[/\\-.月]\\s*(\\d{1,2})\\s*日?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Writes a form that parseTyped() reads back, such as 2026/02/05, so switching to the field and
// straight back keeps the selection.
static QString typedText(QDate d) {
    return QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

void TovraDatePicker::setInputMode(bool on) {
    if (m_inputMode == on) return;
    if (!on) {
        // Back to the calendar: a valid typed day becomes the selection.
        const QDate d = parseTyped(m_field->text());
        // Text that is invalid or out of range is dropped here without an error, and the earlier
        // selection stays.
        if (d.isValid() && d >= m_first && d <= m_last) m_grid->setSelected(d);
    }
    m_inputMode = on;
    m_error.clear();
    m_errorLabel->clear();
    m_calendar->setVisible(!on);
    m_inputBox->setVisible(on);
    static_cast<IconAction*>(m_modeToggle)->setPaths(on ? kCalendarPath : kEditPath,
                                                     on ? QStringLiteral("切换到日历模式") : QStringLiteral("切换到输入模式"));
    if (on) {
        m_field->setText(typedText(selected()));
        // Focus follows the visible half, and the selected text lets typing replace the whole
        // date.
        m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
        m_field->lineEdit()->selectAll();
    } else {
        m_grid->setFocus(Qt::OtherFocusReason);
    }
    update();
}

// Serves the OK button, Enter on the grid and Enter caught by the picker. A selection from the
// grid is already clamped and goes out at once; typed text has to pass the format test and then
// the range test, and a failure keeps the picker waiting with a message.
void TovraDatePicker::accept() {
    if (!m_inputMode) {
        emit picked(selected());
        return;
    }
    const QDate d = parseTyped(m_field->text());
    if (!d.isValid()) m_error = QStringLiteral("格式无效。");
    else if (d < m_first || d > m_last) m_error = QStringLiteral("超出范围。");
    else m_error.clear();
    const TovraColors c = TovraContext::c(this);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.danger.name()));
    m_errorLabel->setText(m_error);
    if (m_error.isEmpty()) emit picked(d);
}

void TovraDatePicker::keyPressEvent(QKeyEvent* e) {
    // Enter on the numeric keypad arrives with KeypadModifier set, so that one is let through as
    // well.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TovraDatePicker::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) {
        // Only these three are icon actions (a class without its own meta
        // object, so a search by type would return every pressable).
        for (Pressable* a : {m_prev, m_next, m_modeToggle})
            if (a) static_cast<IconAction*>(a)->sync();
        update();
    }
    return QWidget::event(e);
}

void TovraDatePicker::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = AppRadii::inner();
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), r, r);
    // The card's fill comes first, as the header band and both texts are painted over it.
    p.fillPath(card, c.sheet());
    // The header in accentLt, clipped to the card's top corners.
    p.save();
    p.setClipPath(card);
    p.fillRect(QRectF(0, 0, width(), kHeaderH), c.accentLt);
    p.restore();
    TovraText::paint(p, QRectF(kSide, 18, width() - 2 * kSide, 20),
                     m_inputMode ? QStringLiteral("输入日期") : QStringLiteral("选择日期"),
                     TovraContext::body(c, {.color = c.ink, .height = 1.2, .size = 13, .weight = 500}), {.maxLines = 1});
    // In input mode this is the text as typed so far, and a plain word stands in while it is not a
    // valid date. The range is not tested here, only in accept().
    const QDate typed = m_inputMode ? parseTyped(m_field->text()) : selected();
    TovraText::paint(p, QRectF(kSide, 50, width() - 2 * kSide - 44, 44),
                     typed.isValid() ? headerText(typed) : QStringLiteral("日期"),
                     TovraContext::body(c, {.color = c.ink, .height = 1.2, .size = 30, .weight = 500}), {.maxLines = 1});
}
