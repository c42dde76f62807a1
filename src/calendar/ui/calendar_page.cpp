/*
 * Draws the calendar page: a month grid with a strip for the selected day, and a list of marks
 * beside or below it depending on the width. The controller owned by the page holds the selected
 * day and the shown month; clicks and keys change it, and its signals lead back to refresh, which
 * pushes new looks into the cells and repaints the strip. Mark tiles are rebuilt on marksChanged,
 * not on each refresh. Most colours are read from the theme while painting, so a skin change
 * mostly needs a repaint. The constructor must build the header and both cards before
 * rebuildMarks, relayout and refresh touch their widgets.
 */
#include "calendar/ui/calendar_page.h"
#include "theme/color_math.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calendar/ui/calendar_mark_sheet.h"
#include "calendar/calendar_store.h"
#include "services/platform_native.h"
#include "state/app_state.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/feedback.h"
#include "widgets/focus_order.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {

// Room around the cards for their shadows (kept inside the scroll areas),
// and the smaller room between the two columns.
constexpr int kBleed = 14;
constexpr int kInnerBleed = 6;

// Countdown marks get accent2 and any other kind gets stamp. Day dots and mark tiles both ask
// here, so a mark has the same colour in the grid and in the list.
QColor pageKindColor(const TovraColors& c, CalendarMarkKind k) {
    return k == CalendarMarkKind::countdown ? c.accent2 : c.stamp;
}

// Shared by measuring and painting: a width measured with other options could differ from what the
// painted text needs.
TovraTextOptions pageOneLine(Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
    return {.alignment = a, .maxLines = 1, .wrap = true, .ellipsis = true};
}

namespace Icons {
// These are inner SVG elements without a root. The button icons go through strokeSvg, which also
// takes the stroke width, before they reach a button.
QString back() { return u"<path d=\"M15 18l-6-6 6-6\"/>"_s; }
QString forward() { return u"<path d=\"M9 18l6-6-6-6\"/>"_s; }
QString plus() { return u"<path d=\"M12 5v14M5 12h14\"/>"_s; }
QString calendarTick() {
    return u"<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3.4\"/><path d=\"M8 3v3M16 3v3M3.5 9.5h17\"/>"
           "<path d=\"M9 15l2 2 4-4\"/>"_s;
}
}  // namespace Icons

// The horizontal bar is off, so content wider than the viewport is cut off with no bar to reach
// it; relayout narrows the cards on small windows for this reason. The style sheet clears the
// viewport and the content widget, so that the page background shows through.
QScrollArea* makeScroll() {
    auto* s = new QScrollArea;
    s->setObjectName(u"calendar-scroll"_s);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    TovraScrollBehavior::apply(s);
    return s;
}

TovraGlassIconButton* roundButton(const QString& icon, const QString& tip) {
    auto* b = new TovraGlassIconButton(strokeSvg(icon, 2.2), tip, 38);
    b->setToolTip(tip);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- day cell

CalendarDayCell::CalendarDayCell(QWidget* parent) : Pressable(parent) {
    // The hover lift and shadow are off because cells touch their neighbours. Cells take no focus
    // either: the grid is one tab stop and holds the keyboard for all of them.
    setStyle({.pressedScale = 0.94, .radius = 10, .hoverLift = 0, .hoverShadow = false});
    setActive(true);
    setFocusPolicy(Qt::NoFocus);
}

void CalendarDayCell::setLook(const Look& look) {
    m_look = look;
    // The cells are reused when the month changes, so the object name follows the date and not the
    // position. A cell looked up by name before a month change may stand for another day
    // afterwards.
    setObjectName(u"cal-day-"_s + look.day.date.toString(u"yyyy-MM-dd"_s));
    QString name = CalendarGrid::monthDay(look.day.date);
    if (!look.label.text.isEmpty()) name += u' ' + look.label.text;
    setAccessibleName(name);
    update();
}

// Paints from back to front: the fill, the selection edge, the keyboard ring, then the number, dot
// and label in a scaled block. It reads nothing but m_look and the theme, so setLook has to run
// before the cell shows a real day.
void CalendarDayCell::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Today and the selected day share the accent fill, which is why their text switches to
    // onAccent; the edge drawn next is what tells the selected one apart.
    const bool hot = m_look.today || m_look.selected;
    const QRectF box = QRectF(rect()).adjusted(2, 1.5, -2, -1.5);
    if (hot) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawRoundedRect(box, 10, 10);
    }
    if (m_look.selected) {
        p.setPen(QPen(c.accent2, 1.1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.55, 0.55, -0.55, -0.55), 10, 10);
    }
    if (m_look.ring) {
        // The grid has the keyboard: a ring just outside the selected day.
        p.setPen(QPen(ColorMath::withAlpha(c.accentInk, 150), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1.25, -1.25, 1.25, 1.25), 11, 11);
    }

    QColor numberInk = hot ? c.onAccent : (m_look.day.outside ? ColorMath::withAlpha(c.inkSoft, 150) : c.ink);
    const TovraTextStyle num = TovraContext::body(c, {.color = numberInk, .size = 14, .weight = hot ? 700 : 600});
    const QString number = QString::number(m_look.day.day);
    const double numW = TovraText::measure(number, num, 0, pageOneLine()).width();
    // The dot's 6 units count towards the row width, so number and dot are centred as a pair and
    // the number moves 3 to the left when a dot appears.
    const double dotW = m_look.dot ? 6 : 0;
    const bool hasLabel = !m_look.day.outside && !m_look.label.text.isEmpty();
    const double labelH = hasLabel ? 12 : 0;
    // With content 40 high in a box 38 high, the scale is (38 - 2) / 40 = 0.9. Content that
    // already fits keeps a scale of 1, since the value is capped there.
    const double contentH = num.lineHeight() + labelH;
    // Shrink the content, never the cell, when the row is too low.
    const double scale = std::min(1.0, (box.height() - 2) / contentH);
    p.save();
    // From here the origin is the middle of the box, so the coordinates below are relative to the
    // centre and are scaled around it. The restore at the end undoes both.
    p.translate(box.center());
    p.scale(scale, scale);
    const double top = -contentH / 2;
    const double rowW = numW + dotW;
    QRectF numRect(-rowW / 2, top, numW + 1, num.lineHeight());
    TovraText::paint(p, numRect, number, num, pageOneLine());
    if (m_look.dot) {
        const QColor dot = hot ? c.onAccent : pageKindColor(c, *m_look.dot);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(numRect.right() + 3, top + num.lineHeight() / 2 - 3), 2, 2);
    }
    if (hasLabel) {
        QColor ink;
        switch (m_look.label.tone) {
        case CalendarLabelTone::festival: ink = c.accentInk; break;
        case CalendarLabelTone::term: ink = c.mintInk; break;
        default: ink = c.inkSoft; break;
        }
        // On the accent fill the tone's own colour gives way to onAccent, so festival and term
        // labels look alike on today and on the selected day.
        if (hot) ink = c.onAccent;
        const TovraTextStyle s = TovraContext::body(c, {.color = ink, .height = 1.2, .size = 9, .weight = 500});
        // The painter is already scaled, so the box width is divided by the scale to get it in the
        // painter's units. A box 45 wide at scale 0.9 is 50 units, which leaves 46 for the label.
        const double w = box.width() / scale - 4;
        TovraText::paint(p, QRectF(-w / 2, top + num.lineHeight(), w, labelH), m_look.label.text, s,
                         pageOneLine(Qt::AlignHCenter | Qt::AlignVCenter));
    }
    p.restore();
}

bool CalendarDayCell::event(QEvent* e) {
    // The colours are looked up in paintContent, so a repaint is enough to take on a new skin.
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

// ---------------------------------------------------------------- month grid

CalendarMonthGrid::CalendarMonthGrid(CalendarPageController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(u"calendar-grid"_s);
    setAccessibleName(u"月历"_s);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed at six rows, so a month that needs fewer weeks does not make the strip
    // and the cards below jump.
    setFixedHeight(6 * kRowHeight);
    for (int i = 0; i < CalendarGrid::kCells; ++i) {
        auto* cell = new CalendarDayCell(this);
        // The date is read from the cell at the moment of the click. Capturing it here would keep
        // the date the cell had when it was built, while refresh gives cells new dates.
        connect(cell, &Pressable::activated, this, [this, cell] { m_controller->selectDay(cell->look().day.date); });
        m_cells.append(cell);
    }
    refresh();
}

// Searches the days now shown, including those of the neighbouring months. The result is null for
// a date outside the grid, so callers must check it.
CalendarDayCell* CalendarMonthGrid::cellFor(const QDate& d) const {
    for (auto* c : m_cells)
        if (c->look().day.date == d) return c;
    return nullptr;
}

// Rebuilds the look of each cell from the controller and the store; nothing is kept from the look
// before. It needs to run after any change to the month, the selection, the marks or the focus.
void CalendarMonthGrid::refresh() {
    const QList<CalDay> days = m_controller->cells();
    const QList<CalendarMark> marks = CalendarStore::instance().marks();
    const QDate today = CalendarPageController::today();
    for (int i = 0; i < m_cells.size() && i < days.size(); ++i) {
        CalendarDayCell::Look look;
        look.day = days[i];
        look.today = days[i].date == today;
        look.selected = days[i].date == m_controller->selected();
        const QList<CalendarMark> on = CalendarGrid::marksOn(days[i].date, marks);
        // A day with several marks still gets one dot, in the colour of the first mark that
        // marksOn returns.
        if (!on.isEmpty()) look.dot = on.first().kind;
        // Days of the neighbouring months keep an empty label, which also leaves it out of their
        // accessible name.
        if (!days[i].outside) look.label = CalendarGrid::cellLabel(days[i].date);
        // The ring depends on focus as well as on the selection, which is why both focus handlers
        // call refresh.
        look.ring = hasFocus() && look.selected;
        m_cells[i]->setLook(look);
    }
}

void CalendarMonthGrid::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const double w = width() / 7.0;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int col = i % 7, row = i / 7;
        // Both edges are rounded from the exact column position, so neighbours share an edge and
        // no gap or overlap builds up. At 300 wide a column is 42.86: the edges are 0, 43, 86,
        // 129, 171, 214, 257 and 300, so one column is 42 wide and the others 43.
        const int x0 = int(std::round(col * w)), x1 = int(std::round((col + 1) * w));
        m_cells[i]->setGeometry(x0, row * kRowHeight, x1 - x0, kRowHeight);
    }
}

// The cells draw themselves, so the grid adds nothing and the card behind it shows through.
void CalendarMonthGrid::paintEvent(QPaintEvent*) {}

void CalendarMonthGrid::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // hasFocus() already gives the new state when this event arrives, so the refresh puts the ring
    // on the selected cell; the handler below removes it in the same way.
    refresh();
}

void CalendarMonthGrid::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    refresh();
}

bool CalendarMonthGrid::event(QEvent* e) {
    // The scroll areas around would take arrows and page keys for
    // scrolling; the grid hands them to the page instead.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Return: case Qt::Key_Enter: {
            e->accept();
            // Accepting ShortcutOverride tells Qt to deliver the key as an ordinary KeyPress
            // instead of firing a shortcut. Returning here leaves the action to that second event,
            // so one press moves the day once.
            if (e->type() == QEvent::ShortcutOverride) return true;
            QWidget* w = parentWidget();
            while (w && !qobject_cast<CalendarPage*>(w)) w = w->parentWidget();
            // Sends the key straight to the page, past the scroll areas in between. Returning true
            // afterwards stops Qt from offering the same key to the parents again.
            if (w) QCoreApplication::sendEvent(w, e);
            return true;
        }
        default: break;
        }
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------- selected strip

CalendarSelectedStrip::CalendarSelectedStrip(CalendarPageController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(u"calendar-strip"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize CalendarSelectedStrip::sizeHint() const { return QSize(300, 58); }

void CalendarSelectedStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.surface2);
    p.drawRoundedRect(box, AppRadii::small(), AppRadii::small());

    // The strip keeps no copy of these texts. It asks the controller at each paint, so the page
    // needs only an update() after a change.
    const QString detail = m_controller->stripDetail();
    const QString marks = m_controller->stripMarks();
    const double pad = 14;
    const TovraTextStyle head = TovraContext::body(c, {.color = c.ink, .size = 15, .weight = 700});
    const TovraTextStyle wd = TovraContext::body(c, {.color = c.ink2, .size = 13, .weight = 500});
    const TovraTextStyle sub = TovraContext::body(c, {.color = c.mintInk, .size = 12});
    const TovraTextStyle mk = TovraContext::body(c, {.color = c.stamp, .size = 12, .weight = 600});
    // With no detail text the date line is centred alone; otherwise the two lines and the 4
    // between them are centred as one block.
    const double lines = detail.isEmpty() ? head.lineHeight() : head.lineHeight() + 4 + sub.lineHeight();
    double y = (height() - lines) / 2;

    // The marks take at most 45 % on the right; the date line keeps the rest.
    double right = width() - pad;
    if (!marks.isEmpty()) {
        // In a strip 300 wide the marks may take 135. The right limit then moves from 286 to 286 -
        // 135 - 12 = 139, and a longer text ends in an ellipsis.
        const double mw = std::min(TovraText::measure(marks, mk, 0, pageOneLine()).width() + 1, width() * 0.45);
        TovraText::paint(p, QRectF(right - mw, 0, mw, height()), marks, mk, pageOneLine(Qt::AlignRight | Qt::AlignVCenter));
        right -= mw + 12;
    }
    double x = pad;
    const QString date = m_controller->stripDate();
    const double dw = TovraText::measure(date, head, 0, pageOneLine()).width() + 1;
    TovraText::paint(p, QRectF(x, y, std::min(dw, right - x), head.lineHeight()), date, head, pageOneLine());
    // Moves on by the full measured width even if the date was cut. A cut date thus puts x past
    // the right limit, and the weekday and the today chip are left out instead of being drawn over
    // the marks.
    x += dw + 8;
    const QString weekday = m_controller->stripWeekday();
    const double ww = TovraText::measure(weekday, wd, 0, pageOneLine()).width() + 1;
    if (x < right) TovraText::paint(p, QRectF(x, y, std::min(ww, right - x), head.lineHeight()), weekday, wd, pageOneLine());
    x += ww + 8;
    // The chip comes last in the row, so it is the first thing to go when space runs short; the
    // weekday follows, and the date stays and is shortened.
    if (m_controller->selectedIsToday() && x + 34 <= right) {
        const TovraTextStyle chip = TovraContext::body(c, {.color = c.accentInk, .size = 11, .weight = 700});
        const double cw = TovraText::measure(u"今天"_s, chip, 0, pageOneLine()).width() + 14;
        const QRectF pill(x, y + (head.lineHeight() - 18) / 2, cw, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.accent, 38));
        p.drawRoundedRect(pill, 9, 9);
        TovraText::paint(p, pill, u"今天"_s, chip, pageOneLine(Qt::AlignCenter));
    }
    if (!detail.isEmpty()) {
        y += head.lineHeight() + 4;
        TovraText::paint(p, QRectF(pad, y, std::max(0.0, right - pad), sub.lineHeight()), detail, sub, pageOneLine());
    }
}

bool CalendarSelectedStrip::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- mark tile

CalendarMarkTile::CalendarMarkTile(const CalendarMark& mark, const QDate& today, QWidget* parent)
    : Pressable(parent), m_mark(mark), m_today(today) {
    setStyle({.pressedScale = 0.96, .radius = AppRadii::inner(), .hoverLift = 1});
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(u"cal-mark-"_s + mark.id);
    setAccessibleName(mark.title + u' ' + CalendarDates::labelFor(mark, today));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

// The sign of the day count is dropped: both 12 and -12 show as "12". Zero shows the word for
// today, and unitText is then empty so that no unit stands under it.
QString CalendarMarkTile::figureText() const {
    const int n = CalendarDates::daysFor(m_mark, m_today);
    return n == 0 ? u"今天"_s : QString::number(std::abs(n));
}

QString CalendarMarkTile::unitText() const {
    return CalendarDates::daysFor(m_mark, m_today) == 0 ? QString() : CalendarDates::unitFor(m_mark, m_today);
}

// yearCount may hold no value; the empty string then makes paintContent leave out the row and its
// height.
QString CalendarMarkTile::yearText() const {
    const auto n = CalendarDates::yearCount(m_mark, m_today);
    return n ? u"第 %1 年"_s.arg(*n) : QString();
}

QString CalendarMarkTile::dateLine() const {
    return CalendarDates::fullDate(m_mark.date) + (m_mark.yearly ? u" · 每年"_s : QString());
}

// A note adds 18 to the height. The constructor fixes the height from this, so the note must be
// known when the tile is built.
QSize CalendarMarkTile::sizeHint() const { return QSize(300, m_mark.note.isEmpty() ? 68 : 86); }

void CalendarMarkTile::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor k = pageKindColor(c, m_mark.kind);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = AppRadii::inner();
    p.setPen(QPen(ColorMath::withAlpha(k, 70), 1));
    p.setBrush(ColorMath::withAlpha(k, 14));
    p.drawRoundedRect(box, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(k);
    p.drawRoundedRect(QRectF(12, (height() - 38) / 2.0, 3, 38), 1.5, 1.5);

    // Right column: the figure, the unit, the year number.
    const TovraTextStyle fig = TovraContext::display(k, figureText().size() > 3 ? 22 : 26, {.height = 1.1});
    const TovraTextStyle small = TovraContext::body(c, {.color = c.inkSoft, .size = 11, .weight = 500});
    const QString unit = unitText(), year = yearText();
    // The column is as wide as its widest row, and the text on the left gets what remains. It
    // therefore has to be measured before the left side is laid out.
    const double figW = std::max({TovraText::measure(figureText(), fig, 0, pageOneLine()).width(),
                                  TovraText::measure(unit, small, 0, pageOneLine()).width(),
                                  TovraText::measure(year, small, 0, pageOneLine()).width()}) + 2;
    const double colH = fig.lineHeight() + (unit.isEmpty() ? 0 : small.lineHeight()) + (year.isEmpty() ? 0 : small.lineHeight());
    double fy = (height() - colH) / 2;
    const double fx = width() - 14 - figW;
    const auto rightAligned = pageOneLine(Qt::AlignRight | Qt::AlignVCenter);
    TovraText::paint(p, QRectF(fx, fy, figW, fig.lineHeight()), figureText(), fig, rightAligned);
    fy += fig.lineHeight();
    if (!unit.isEmpty()) {
        TovraText::paint(p, QRectF(fx, fy, figW, small.lineHeight()), unit, small, rightAligned);
        fy += small.lineHeight();
    }
    if (!year.isEmpty()) TovraText::paint(p, QRectF(fx, fy, figW, small.lineHeight()), year, small, rightAligned);

    // Left column: title and kind chip, the date line, the note.
    const double left = 26, textRight = fx - 12;
    const TovraTextStyle title = TovraContext::body(c, {.color = c.ink, .size = 15, .weight = 700});
    const TovraTextStyle line = TovraContext::body(c, {.color = c.ink2, .size = 12});
    const TovraTextStyle note = TovraContext::body(c, {.color = c.inkSoft, .size = 12});
    const TovraTextStyle chip = TovraContext::body(c, {.color = k, .size = 10, .weight = 700});
    const double blockH = title.lineHeight() + 4 + line.lineHeight() + (m_mark.note.isEmpty() ? 0 : 2 + note.lineHeight());
    double y = (height() - blockH) / 2;
    const QString label = calendarMarkKindLabel(m_mark.kind);
    const double chipW = TovraText::measure(label, chip, 0, pageOneLine()).width() + 12;
    // The chip keeps its full width and the title gives way. In a tile 300 wide with a figure
    // column of 50, fx is 236 and textRight 224; a chip of 40 then leaves the title 224 - 26 - 40
    // - 8 = 150. The lower bound of 0 covers very narrow tiles.
    const double titleW = std::min(TovraText::measure(m_mark.title, title, 0, pageOneLine()).width() + 1,
                                   std::max(0.0, textRight - left - chipW - 8));
    TovraText::paint(p, QRectF(left, y, titleW, title.lineHeight()), m_mark.title, title, pageOneLine());
    // Placed right after the title as drawn, so a short title has the chip close by and a
    // shortened one still leaves room for it.
    const QRectF pill(left + titleW + 8, y + (title.lineHeight() - 18) / 2, chipW, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(k, 36));
    p.drawRoundedRect(pill, 9, 9);
    TovraText::paint(p, pill, label, chip, pageOneLine(Qt::AlignCenter));
    y += title.lineHeight() + 4;
    TovraText::paint(p, QRectF(left, y, std::max(0.0, textRight - left), line.lineHeight()), dateLine(), line, pageOneLine());
    if (!m_mark.note.isEmpty()) {
        y += line.lineHeight() + 2;
        TovraText::paint(p, QRectF(left, y, std::max(0.0, textRight - left), note.lineHeight()), m_mark.note, note, pageOneLine());
    }
}

bool CalendarMarkTile::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

// ---------------------------------------------------------------- sync badge

CalendarSyncBadge::CalendarSyncBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(u"calendar-sync"_s);
    // Gives the badge a name and a size from the start; the page's refresh sets the real values
    // later.
    setState(false, false);
}

// The two fields must be set first, because text() and sizeHint() read them. In compact form only
// the dot is painted, so the words move to the tooltip; the accessible name carries them in both
// forms.
void CalendarSyncBadge::setState(bool signedIn, bool compact) {
    m_signedIn = signedIn;
    m_compact = compact;
    setAccessibleName(text());
    setToolTip(compact ? text() : QString());
    updateGeometry();
    setFixedSize(sizeHint());
    update();
}

QString CalendarSyncBadge::text() const { return m_signedIn ? u"已同步"_s : u"仅本机"_s; }

QSize CalendarSyncBadge::sizeHint() const {
    if (m_compact) return QSize(18, 30);
    const TovraTextStyle s = TovraContext::body(TovraContext::c(this), {.size = 12, .weight = 600});
    // The 36 covers the 24 before the text and 12 more. A text of 40 gives a badge of 76, and
    // paintEvent then has 76 - 30 = 46 for it, so the text is not shortened.
    return QSize(int(TovraText::measure(text(), s, 0, pageOneLine()).width()) + 36, 30);
}

void CalendarSyncBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QColor dot = m_signedIn ? c.mint : c.inkSoft;
    if (!m_compact) {
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface2);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    const double cx = m_compact ? width() / 2.0 : 15;
    p.drawEllipse(QPointF(cx, height() / 2.0), 3, 3);
    if (!m_compact) {
        const TovraTextStyle s = TovraContext::body(c, {.color = c.ink2, .size = 12, .weight = 600});
        TovraText::paint(p, QRectF(24, 0, width() - 30, height()), text(), s, pageOneLine());
    }
}

bool CalendarSyncBadge::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        // The width was measured with the skin's text style, so it is measured again before the
        // repaint.
        setFixedSize(sizeHint());
        update();
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------- page

CalendarPage::CalendarPage(QWidget* parent) : QWidget(parent), m_controller(new CalendarPageController(this)) {
    setObjectName(u"CalendarPage"_s);
    setFocusPolicy(Qt::StrongFocus);

    auto* content = new QWidget;
    m_outer = new QVBoxLayout(content);
    m_outer->setSpacing(0);
    m_header = buildHeader();
    m_outer->addWidget(m_header);

    m_leftScroll = makeScroll();
    m_rightScroll = makeScroll();
    auto* left = new QWidget;
    m_leftColumn = new QVBoxLayout(left);
    m_leftColumn->setContentsMargins(0, 0, 0, 0);
    m_leftColumn->setSpacing(0);
    auto* right = new QWidget;
    m_rightColumn = new QVBoxLayout(right);
    m_rightColumn->setContentsMargins(0, 0, 0, 0);
    m_rightColumn->setSpacing(0);
    m_monthScope = new TovraFieldScope(FieldTone::light, buildMonthCard());
    m_marksScope = new TovraFieldScope(FieldTone::deep, buildMarksCard());
    m_leftColumn->addWidget(m_monthScope);
    // The marks start below the month, as in the narrow layout; relayout moves this same widget to
    // the right column when the window is wide.
    m_leftColumn->addWidget(m_marksScope);
    m_leftColumn->addStretch(1);
    // The stretch keeps the marks at the top of the right column, so relayout must insert them
    // before it, at index 0.
    m_rightColumn->addStretch(1);
    m_leftScroll->setWidget(left);
    m_rightScroll->setWidget(right);
    // QScrollArea::setWidget turns autoFillBackground on, so it can be turned off only after that
    // call; otherwise the columns would cover the page background.
    left->setAutoFillBackground(false);
    right->setAutoFillBackground(false);
    m_body = new QHBoxLayout;
    // The columns share the width 6 to 5. A hidden scroll area takes no space, so the left one
    // fills the row in the narrow layout.
    m_body->addWidget(m_leftScroll, 6);
    m_body->addWidget(m_rightScroll, 5);
    m_outer->addLayout(m_body, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new TovraBackground(content));

    connect(m_controller, &CalendarPageController::changed, this, &CalendarPage::refresh);
    // The tiles are replaced before the refresh. A plain change, such as a moved selection, skips
    // the rebuild, so the tiles and their keyboard focus survive it.
    connect(m_controller, &CalendarPageController::marksChanged, this, [this] {
        rebuildMarks();
        refresh();
    });
    connect(&AppState::instance(), &Notifier::changed, this, &CalendarPage::refresh);
    rebuildMarks();
    relayout();
    refresh();
    // The page opens on the grid, where the arrows move the day.
    tovraFocusEntry(this, m_grid);
}

QWidget* CalendarPage::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    // relayout takes the same 8 and kBleed off the outer margins, so the header's content lands on
    // the intended edges. Change the numbers in both places together.
    row->setContentsMargins(kBleed, 8, kBleed, 8);
    row->setSpacing(10);
    m_back = roundButton(Icons::back(), u"返回首页"_s);
    m_back->setObjectName(u"calendar-back"_s);
    connect(m_back, &Pressable::activated, this, &CalendarPage::back);
    row->addWidget(m_back);
    auto* title = new TovraLabel(u"日历"_s, TovraLabel::heading(22));
    title->setObjectName(u"calendar-title"_s);
    row->addWidget(title);
    row->addStretch(1);
    m_badge = new CalendarSyncBadge;
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_todayPill = new TovraButton(u"回到今天"_s, TovraButtonStyle::surface);
    m_todayPill->setObjectName(u"calendar-back-to-today"_s);
    m_todayPill->setHeight(34);
    connect(m_todayPill, &Pressable::activated, m_controller, &CalendarPageController::goToday);
    row->addWidget(m_todayPill, 0, Qt::AlignVCenter);
    m_add = roundButton(Icons::plus(), u"添加倒数日或纪念日"_s);
    m_add->setObjectName(u"calendar-add"_s);
    // The day is read at the click, so the sheet starts from the current selection; the empty mark
    // asks for a new entry.
    connect(m_add, &Pressable::activated, this, [this] { openSheet(std::nullopt, m_controller->selected()); });
    row->addWidget(m_add);
    return header;
}

QWidget* CalendarPage::buildMonthCard() {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    auto* prev = m_prev = new TovraGlassIconButton(strokeSvg(Icons::back(), 2.2), u"上个月"_s, 32);
    prev->setObjectName(u"calendar-prev-month"_s);
    connect(prev, &Pressable::activated, this, [this] { m_controller->shiftMonth(-1); });
    m_monthLabel = new TovraLabel(QString(), TovraLabel::heading(18));
    m_monthLabel->setObjectName(u"calendar-month-label"_s);
    auto* next = m_next = new TovraGlassIconButton(strokeSvg(Icons::forward(), 2.2), u"下个月"_s, 32);
    next->setObjectName(u"calendar-next-month"_s);
    connect(next, &Pressable::activated, this, [this] { m_controller->shiftMonth(1); });
    // This button stays in the month bar at any width, so there is a way back to today when
    // refresh hides the header's pill on a narrow page.
    auto* today = new TovraTextButton(u"今天"_s);
    today->setObjectName(u"calendar-today"_s);
    connect(today, &Pressable::activated, m_controller, &CalendarPageController::goToday);
    bar->addWidget(prev);
    bar->addWidget(m_monthLabel);
    bar->addWidget(next);
    bar->addStretch(1);
    bar->addWidget(today);
    col->addLayout(bar);
    col->addSpacing(10);

    auto* heads = new QHBoxLayout;
    // With no spacing and equal stretch, each head takes a seventh of the width and stands over
    // its column of cells. The first and last columns are coloured as the weekend, so the week
    // runs from Sunday to Saturday.
    heads->setSpacing(0);
    for (int i = 0; i < 7; ++i) {
        const bool weekend = i == 0 || i == 6;
        auto* h = new TovraLabel(CalendarGrid::weekHeads()[i],
                                 TovraLabel::body(12, [weekend](const TovraColors& c) { return weekend ? c.accentInk : c.inkSoft; }, 600));
        h->setAlignment(Qt::AlignCenter);
        h->setFixedHeight(24);
        heads->addWidget(h, 1);
    }
    col->addLayout(heads);
    col->addSpacing(4);
    // The controller must exist by now: the grid fills its cells from it at once.
    m_grid = new CalendarMonthGrid(m_controller);
    col->addWidget(m_grid);
    col->addSpacing(10);
    m_strip = new CalendarSelectedStrip(m_controller);
    col->addWidget(m_strip);

    m_monthCard = new TovraCard(body);
    m_monthCard->setObjectName(u"calendar-month-card"_s);
    m_monthCard->setPadding(QMargins(16, 16, 16, 16));
    return m_monthCard;
}

QWidget* CalendarPage::buildMarksCard() {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_count = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }, 600));
    m_count->setObjectName(u"calendar-mark-count"_s);
    col->addWidget(new TovraSectionHeader(u"倒数日 & 纪念日"_s, 18, m_count));
    auto* line = new TovraLabel(u"生日、纪念日、倒计时，到点提醒你"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }));
    col->addWidget(line);
    col->addSpacing(6);
    // Stays empty here; rebuildMarks fills it with the tiles or with the empty state.
    m_marksColumn = new QVBoxLayout;
    m_marksColumn->setSpacing(10);
    col->addLayout(m_marksColumn);
    m_marksCard = new TovraCard(body);
    m_marksCard->setObjectName(u"calendar-marks-card"_s);
    m_marksCard->setPadding(QMargins(16, 16, 16, 16));
    return m_marksCard;
}

void CalendarPage::rebuildMarks() {
    // deleteLater leaves the old tiles alive until control is back in the event loop, so a rebuild
    // started from a tile's own signal does not destroy the object still running. The list is
    // cleared at once, so nothing here reaches them again.
    for (auto* t : m_tiles) t->deleteLater();
    m_tiles.clear();
    if (m_empty) {
        m_empty->deleteLater();
        // Cleared so that the next rebuild does not delete the same widget a second time.
        m_empty = nullptr;
    }
    const QList<CalendarMark> marks = m_controller->sortedMarks();
    if (marks.isEmpty()) {
        m_empty = new TovraEmptyState({.icon = Icons::calendarTick(),
                                       .title = u"还没有记录的日子"_s,
                                       .hint = u"点右上角的 + 记一个生日、旅行或倒计时"_s,
                                       .compact = true});
        m_empty->setObjectName(u"calendar-empty"_s);
        m_marksColumn->addWidget(m_empty);
    }
    // The tab order runs from the add button through the tiles in the order shown. Each new tile
    // is linked to the one before it, so the chain has to be rebuilt with the tiles.
    QWidget* previous = m_add;
    for (const auto& m : marks) {
        auto* tile = new CalendarMarkTile(m, CalendarPageController::today());
        // The mark is captured by value, since the loop's reference would no longer be valid when
        // the tile is clicked.
        connect(tile, &Pressable::activated, this, [this, m] { openSheet(m); });
        m_marksColumn->addWidget(tile);
        m_tiles.append(tile);
        // Qt wants both widgets in the same window for this, so the tile must be in the layout
        // first.
        setTabOrder(previous, tile);
        previous = tile;
    }
    m_count->setText(m_controller->countText());
    m_count->setVisible(!m_controller->countText().isEmpty());
}

bool CalendarPage::event(QEvent* e) {
    // The add button is given fixed colours, so a repaint alone would leave it in the old skin;
    // refresh looks them up again.
    if (TovraContext::isSkinChange(e)) refresh();
    return QWidget::event(e);
}

// Brings the widgets in line with the controller, the app state and the width. It can run
// repeatedly, and it leaves the tiles alone.
void CalendarPage::refresh() {
    // The filled add button: the accent on a 16 % accent tint.
    const TovraColors c = TovraContext::c(this);
    // 16 % of 255 is 40.8, hence the 41.
    m_add->setTint(ColorMath::withAlpha(c.accent, 41));
    m_add->setIconColor(c.accent);
    const bool compact = width() < 520;
    m_badge->setState(AppState::instance().signedIn(), compact);
    // The pill needs both a wide enough page and a month other than the current one, where it
    // would have nothing to do.
    m_todayPill->setVisible(!compact && !m_controller->onCurrentMonth());
    m_monthLabel->setText(CalendarDates::monthLabel(m_controller->month()));
    // The cells hold copies of their looks and need new ones, while the strip asks the controller
    // when it paints and needs only a repaint.
    m_grid->refresh();
    m_strip->update();
}

// Sets margins, column count and card sizes from the current width. Margins are set on each call,
// but the two blocks guarded by flags run only when their mode changes, so dragging the window
// edge does not move widgets at every step.
void CalendarPage::relayout() {
    const double w = width();
    // Content is centred in at most 1120: a page 1400 wide gets 140 on each side, and one 800 wide
    // falls back to 16.
    const double side = std::max(16.0, (w - 1120) / 2);
    // Below the window's title band.
    const double top = (w >= 700 ? 48 : 8) + TovraWindowInsets::top();
    // Room for the window buttons at the top right.
    const double extra = Platform::isTest() ? 0 : 118;
    // The header and the cards' scopes reach kBleed further out than what
    // they show, so the shadows are not cut at their edges.
    m_outer->setContentsMargins(int(side) - kBleed, int(top) - 8, int(side + extra) - kBleed, 0);
    const bool wide = w >= 900;
    // Shadow room is full on the outer edges and small where the two cards face each other.
    // Stacked, both scopes use kBleed on both sides, so the cards line up.
    m_monthScope->layout()->setContentsMargins(kBleed, 2, wide ? kInnerBleed : kBleed, wide ? kBleed + 10 : 10);
    m_marksScope->layout()->setContentsMargins(wide ? kInnerBleed : kBleed, 2, kBleed, kBleed + 10);
    // Two columns 16 apart: the inner rooms and the spacing between them.
    m_body->setSpacing(wide ? 16 - 2 * kInnerBleed : 0);
    // A phone-wide window less the room for the window buttons: the month
    // bar and the cards draw tighter so nothing is cut at the right.
    const bool tight = !wide && w - 2 * side - extra < 360;
    // m_laidOut is set only in the next block, so on the first call both blocks run even if the
    // flags already match. Swapping the blocks would skip this one on a first pass that is not
    // tight.
    if (tight != m_tight || !m_laidOut) {
        m_tight = tight;
        const int pad = tight ? 12 : 16;
        m_monthCard->setPadding(QMargins(pad, pad, pad, pad));
        m_marksCard->setPadding(QMargins(pad, pad, pad, pad));
        m_monthLabel->setStyleFn(TovraLabel::heading(tight ? 16 : 18));
        m_prev->setDiameter(tight ? 28 : 32);
        m_next->setDiameter(tight ? 28 : 32);
    }
    if (wide != m_wide || !m_laidOut) {
        m_wide = wide;
        m_laidOut = true;
        // Inserting a widget into another layout takes it out of the old one, so the card moves
        // with its tiles and their state. Index 0 is above the right column's stretch, index 1 is
        // just below the month.
        if (wide) m_rightColumn->insertWidget(0, m_marksScope);
        else m_leftColumn->insertWidget(1, m_marksScope);
        m_rightScroll->setVisible(wide);
        m_marksScope->setTone(wide ? FieldTone::deep : FieldTone::light);
    }
    // The compact form depends on the width too, so each relayout ends with a refresh.
    refresh();
}

// Tiles pass their mark to edit it; the add button and Enter pass no mark and the selected day.
// The task is dropped because nothing here waits for the sheet: the list is rebuilt when the
// controller reports marksChanged.
void CalendarPage::openSheet(std::optional<CalendarMark> mark, std::optional<QDate> day) {
    auto task = showCalendarMarkSheet(this, std::move(mark), day);
    Q_UNUSED(task);
}

void CalendarPage::back() {
    Navigator* nav = Navigator::of(this);
    // Without a navigator around the page the button does nothing.
    if (!nav) return;
    // With no page beneath this one, the home route takes its place, so going back never ends on
    // an empty stack.
    if (nav->canPop()) nav->pop();
    else nav->pushReplacement(nav->routeNamed(u"/home"_s));
}

// Takes keys sent on by the grid as well as those that reach the page itself. Up and Down move by
// 7 days, one grid row. Other keys return before the accept, so the base class can pass them on to
// the parents.
void CalendarPage::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Left: m_controller->moveSelection(-1); break;
    case Qt::Key_Right: m_controller->moveSelection(1); break;
    case Qt::Key_Up: m_controller->moveSelection(-7); break;
    case Qt::Key_Down: m_controller->moveSelection(7); break;
    case Qt::Key_PageUp: m_controller->shiftMonth(-1); break;
    case Qt::Key_PageDown: m_controller->shiftMonth(1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: openSheet(std::nullopt, m_controller->selected()); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void CalendarPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void CalendarPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The window's top inset is read in relayout, so it is read again whenever the page is shown
    // and not only when its size changes.
    relayout();
    // focusWidget() remembers the child that last had focus inside the page. The grid is chosen
    // only if there is none, so coming back to the page keeps the user's place.
    if (!focusWidget()) m_grid->setFocus(Qt::OtherFocusReason);
}
