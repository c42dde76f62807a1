/*
 * Builds and paints a tappable week strip under a headline, and keeps both in step with the date
 * and the stored marks. The card's refresh is the one path for data: it reads the clock and the
 * store, then hands each cell its day, today and a label through setDay. It runs at construction,
 * on each store change and on each show. A cell keeps what it was given plus one eased value, from
 * which paintEvent blends its colours between plain and today. Colours are looked up while
 * painting, so a skin change needs only a repaint.
 */
#include "calendar/ui/calendar_today_card.h"
#include "theme/color_math.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "calendar/calendar_store.h"
#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

// Blends linearly, alpha included: t = 0 gives a, t = 1 gives b, and t is not clamped here. Alpha
// 255 towards 200 at t = 0.5 gives about 227.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

TovraTextOptions todayOneLine() {
    return {.alignment = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = true, .ellipsis = true};
}

// A small tinted square with a calendar icon.
class CalendarBadge : public QWidget {
public:
    CalendarBadge() { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.accent, 38));
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        AppIcon::paint(p, QRectF(6, 6, 18, 18),
                       strokeSvg(u"<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3.4\"/>"
                                 "<path d=\"M8 3v3M16 3v3M3.5 9.5h17\"/>"_s, 2),
                       c.accentInk);
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
};

}  // namespace

// ---------------------------------------------------------------- week cell

CalendarWeekCell::CalendarWeekCell(QWidget* parent) : QWidget(parent), m_fill(new MotionValue(this, 0)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(74);
}

// Both dates are stored before isToday() compares them. A cell stands for a place in the week, not
// for a date: when today moves from Saturday to Sunday, the last cell eases to 0, the first to 1,
// and all seven take new dates.
void CalendarWeekCell::setDay(const QDate& day, const QDate& today, const CalendarDayLabel& label) {
    m_day = day;
    m_today = today;
    m_label = label;
    setObjectName(u"week-cell-"_s + day.toString(u"yyyy-MM-dd"_s));
    setAccessibleName(CalendarGrid::monthDay(day) + (label.text.isEmpty() ? QString() : u' ' + label.text));
    // A repeated call with the same state leaves a running ease alone, because only a changed
    // target starts a new one.
    const double to = isToday() ? 1 : 0;
    // The first placement shows the state at once; later moves of today ease.
    if (!m_placed) m_fill->jumpTo(to);
    else if (m_fill->target() != to) m_fill->animateTo(to, 160, TovraCurves::softOut());
    m_placed = true;
    update();
}

double CalendarWeekCell::fill() const { return m_fill->value(); }

void CalendarWeekCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const double t = m_fill->value();
    const QRectF box = QRectF(rect()).adjusted(3, 4, -3, -4);
    const double r = std::min(AppRadii::small(), 10.0);
    // The glow fades in with the fill; save and restore keep its opacity off the rest of the cell.
    if (t > 0.01) {
        p.save();
        p.setOpacity(t);
        TovraShadowPainter::paint(p, box, r, AppShadows::glow(c));
        p.restore();
    }
    // The outline fades out as the accent comes in: at t = 0.25 it keeps three quarters of its
    // alpha, and above 0.99 no pen is used.
    QColor border = c.line;
    border.setAlphaF(border.alphaF() * (1 - t));
    p.setPen(t > 0.99 ? QPen(Qt::NoPen) : QPen(border, 1));
    p.setBrush(mix(c.surface2, c.accent, t));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);

    const QColor on = c.onAccent;
    const TovraTextStyle letter = TovraContext::body(c, {.color = mix(c.inkSoft, ColorMath::withAlpha(on, 200), t), .size = 11, .weight = 600});
    // The weight follows isToday() and so switches at once, while the colour eases with t.
    const TovraTextStyle num = TovraContext::body(c, {.color = mix(c.ink, on, t), .size = 16, .weight = isToday() ? 800 : 600});
    QColor ink;
    // The tone decides the label's colour on a plain day only; the mix below takes every tone to
    // onAccent as the fill rises.
    switch (m_label.tone) {
    case CalendarLabelTone::mark: ink = c.stamp; break;
    case CalendarLabelTone::festival: ink = c.accentInk; break;
    case CalendarLabelTone::term: ink = c.mintInk; break;
    default: ink = c.inkSoft; break;
    }
    const TovraTextStyle small = TovraContext::body(c, {.color = mix(ink, on, t), .size = 10, .weight = 500});
    // The three lines stack down from here by their own line heights plus 1, so a change of one
    // font size moves the lines under it.
    double y = box.top() + 6;
    const QRectF inner = box.adjusted(3, 0, -3, 0);
    TovraText::paint(p, QRectF(inner.left(), y, inner.width(), letter.lineHeight()), CalendarGrid::weekLetter(m_day), letter, todayOneLine());
    y += letter.lineHeight() + 1;
    TovraText::paint(p, QRectF(inner.left(), y, inner.width(), num.lineHeight()), QString::number(m_day.day()), num, todayOneLine());
    y += num.lineHeight() + 1;
    if (!m_label.text.isEmpty())
        TovraText::paint(p, QRectF(inner.left(), y, inner.width(), small.lineHeight()), m_label.text, small, todayOneLine());
}

bool CalendarWeekCell::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- card

CalendarTodayCard::CalendarTodayCard(QWidget* parent) : TovraCard(nullptr, parent) {
    setObjectName(u"calendar-today-card"_s);
    setAccessibleName(u"今日日历"_s);
    // Starts the store without waiting for it: the card first shows the marks held now, and each
    // changed signal refreshes it.
    auto task = CalendarStore::instance().ensureInit();
    Q_UNUSED(task);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new CalendarBadge);
    m_headline = new TovraLabel(QString(), TovraLabel::body(16, {}, 700));
    m_headline->setObjectName(u"calendar-today-headline"_s);
    // Ignored lets the layout shrink the label below its text width, so a long headline cannot
    // widen the card.
    m_headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(m_headline, 1);
    head->addWidget(new AppIcon(u"<path d=\"M9 18l6-6-6-6\"/>"_s, 18));
    col->addLayout(head);
    auto* week = new QHBoxLayout;
    week->setSpacing(4);
    for (int i = 0; i < 7; ++i) {
        auto* cell = new CalendarWeekCell;
        m_cells.append(cell);
        week->addWidget(cell, 1);
    }
    col->addLayout(week);
    setChild(body);
    setPadding(QMargins(18, 16, 18, 14));
    setTappable(true);
    // The navigator is looked up at the tap, since the card may have no parent yet while it is
    // being built; without one the tap does nothing.
    connect(this, &Pressable::activated, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->pushNamed(u"/calendar"_s);
    });
    connect(&CalendarStore::instance(), &Notifier::changed, this, &CalendarTodayCard::refresh);
    // Must stay after the headline and the cells are made, as refresh writes to both.
    refresh();
}

QString CalendarTodayCard::headline() const { return m_headline->text(); }

// Reads the date once, so the headline, the week and the cell marked as today agree even if
// midnight passes during the call.
void CalendarTodayCard::refresh() {
    const QDate today = Clock::today();
    m_headline->setText(CalendarGrid::todayHeadline(today));
    const QList<CalendarMark> marks = CalendarStore::instance().marks();
    const QList<QDate> days = CalendarGrid::weekOf(today);
    for (int i = 0; i < 7 && i < m_cells.size(); ++i)
        m_cells[i]->setDay(days[i], today, CalendarGrid::weekCellLabel(days[i], marks));
}

void CalendarTodayCard::showEvent(QShowEvent* e) {
    TovraCard::showEvent(e);
    // The date may have turned since the card was last shown.
    refresh();
}
