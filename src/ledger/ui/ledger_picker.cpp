/*
 * Lets the user choose a day, a time of day or both in a modal dialog and hands the choice to a
 * waiting coroutine. The show functions push a route, suspend until it closes and cut the result
 * down to what their caller asked for. Inside the dialog one LedgerPickerState holds the choice:
 * arrows, day cells and quick choices change it first and then bring the calendar or the wheels in
 * line, while the wheels write their numbers into it through changed. The confirm button reads the
 * result from that state, not from the widgets.
 */
#include "ledger/ui/ledger_picker.h"
#include "theme/color_math.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_look.h"
#include "ledger/ledger_view_rules.h"
#include "theme/motion.h"
#include "theme/ui/native.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"

namespace {

// ---- calendar pieces

class LedgerArrow : public Pressable {
public:
    LedgerArrow(const QString& path, const QString& label, QWidget* parent) : Pressable(parent), m_path(path) {
        setStyle({.pressedScale = 0.9, .radius = 14, .hoverLift = 2});
        setActive(true);
        setAccessibleName(label);
        // The 16 pixel icon has 6 pixels on either side, 6 + 16 + 6 = 28, so this size and the
        // rectangle in paintContent have to change together.
        setFixedSize(28, 28);
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        AppIcon::paint(p, QRectF(6, 6, 16, 16), strokeSvg(m_path, 2.0), TovraContext::c(this).inkSoft);
    }

private:
    QString m_path;
};

// One square of the calendar. Day 0 is a blank outside the month: it keeps its place among the
// seven columns but is inactive, unnamed and paints nothing.
class LedgerDayCell : public Pressable {
public:
    LedgerDayCell(int day, QWidget* parent) : Pressable(parent), m_day(day) {
        setStyle({.pressedScale = 0.92, .radius = 15, .hoverLift = 0, .hoverShadow = false});
        setActive(day > 0);
        if (day > 0) setAccessibleName(QString::number(day));
    }
    int day() const { return m_day; }
    void setMarks(bool selected, bool today) {
        m_selected = selected;
        m_today = today;
        update();
    }
    bool isSelectedDay() const { return m_selected; }
    // If today is also the selected day, the filled disc wins and there is no ring. paintContent
    // makes the same choice, so the two have to agree.
    bool isTodayRing() const { return m_today && !m_selected; }

protected:
    void paintContent(QPainter& p) override {
        if (m_day <= 0) return;
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(width() / 2.0 - 15, height() / 2.0 - 15, 30, 30);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawEllipse(circle);
        } else if (m_today) {
            p.setPen(QPen(ColorMath::withAlpha(c.accent, 160), 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // Selection is tested first, so a selected 1st gets the ink meant for the accent disc and
        // not the softer one of the first day.
        const QColor ink = m_selected ? c.onAccent : m_day == 1 ? c.inkSoft : c.ink2;
        TovraText::paint(p, circle, QString::number(m_day), LedgerTypeX::lui(this, 13, {.color = ink, .weight = m_selected ? 700 : 400}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
    }

private:
    int m_day;
    bool m_selected = false, m_today = false;
};

// Places the dialog's cells in seven columns with 1 pixel between them. It reaches them through a
// pointer and neither creates nor deletes any; code that changes the list has to set rows and call
// relayout.
class LedgerDayGrid : public QWidget {
public:
    explicit LedgerDayGrid(QWidget* parent) : QWidget(parent) {
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Fixed);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    int rows = 5;
    QList<Pressable*>* cells = nullptr;
    bool hasHeightForWidth() const override { return true; }
    // Seven columns leave six gaps, hence w - 6. For five rows at width 350 a side is 344 / 7 =
    // 49.14, and 5 * 49.14 plus 4 gaps is 249.71, rounded to 250.
    int heightForWidth(int w) const override { return int(std::round(rows * ((w - 6) / 7.0) + (rows - 1))); }
    QSize sizeHint() const override { return QSize(350, heightForWidth(350)); }
    void relayout() {
        if (!cells) return;
        const double side = (width() - 6) / 7.0;
        for (int i = 0; i < cells->size(); ++i) {
            const int col = i % 7, row = i / 7;
            // Both edges are rounded from the exact position, so errors do not add up along a row.
            // At width 350 the second column runs from 50.14 to 99.29, placed as 50 to 99, and the
            // seventh ends at 350.
            const int x0 = int(std::round(col * (side + 1))), x1 = int(std::round(col * (side + 1) + side));
            const int y0 = int(std::round(row * (side + 1))), y1 = int(std::round(row * (side + 1) + side));
            (*cells)[i]->setGeometry(x0, y0, x1 - x0, y1 - y0);
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
};

class LedgerWeekdayRow : public QWidget {
public:
    explicit LedgerWeekdayRow(QWidget* parent) : QWidget(parent) { setFixedHeight(22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The week starts on Monday here, so the lead from ledgerMonthGrid has to count from
        // Monday too.
        static const QStringList names = {"一", "二", "三", "四", "五", "六", "日"};
        // The day grid's gaps are ignored. At width 350 the first name is centred at 25 and the
        // first day at 24.57, which still lines up within half a pixel.
        const double w = width() / 7.0;
        const TovraTextStyle s = TovraNativeType::ui(this, 13, {.color = TovraContext::c(this).inkSoft, .weight = 700});
        for (int i = 0; i < 7; ++i) TovraText::paint(p, QRectF(i * w, 0, w, height()), names[i], s, {.alignment = Qt::AlignCenter, .maxLines = 1});
    }
};

class LedgerQuickTimeChip : public Pressable {
public:
    LedgerQuickTimeChip(const QString& label, QWidget* parent) : Pressable(parent), m_label(label) {
        setStyle({.pressedScale = 0.95, .radius = 19, .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setAccessibleName(label);
        setFixedHeight(38);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ColorMath::withAlpha(c.accent, 70), 1));
        p.setBrush(c.surface2);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        TovraText::paint(p, QRectF(rect()).adjusted(8, 0, -8, 0), m_label, LedgerTypeX::lui(this, 14, {.color = c.ink2, .weight = 700}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }

private:
    QString m_label;
};

class LedgerTimeBox : public QWidget {
public:
    explicit LedgerTimeBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(ColorMath::withAlpha(c.bg2, c.dark ? 130 : 90));
        p.drawRoundedRect(r, AppRadii::inner(), AppRadii::inner());
    }
};

}  // namespace

// ---------------------------------------------------------------- wheel

LedgerNumberWheel::LedgerNumberWheel(int count, int initial, const QString& name, QWidget* parent)
    : QWidget(parent), m_count(count), m_selected(std::clamp(initial, 0, count - 1)) {
    // count must be at least 1, since std::clamp needs an upper bound that is not below the lower
    // one. An initial value out of range moves to the nearest end: 30 on a wheel of 24 starts at
    // 23.
    setObjectName(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(74);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_motion = new MotionValue(this, [this] {
        update();
        report();
    }, double(m_selected));
}

// The position in items, fractions included: 8.5 is halfway between 8 and 9. During a drag the
// pointer decides, even if an earlier animation is still running.
double LedgerNumberWheel::offset() const { return m_dragging ? m_dragOffset : m_motion->value(); }

void LedgerNumberWheel::setOffset(double items) {
    m_dragOffset = std::clamp(items, 0.0, double(m_count - 1));
    update();
    report();
}

// Finds the item nearest the centre, 8 for 8.4 and 9 for 8.6, and stays silent if it is the old
// one, so callers may call it freely. m_selected is stored before the signal, so a slot that asks
// selected() gets the new number.
void LedgerNumberWheel::report() {
    const int now = std::clamp(int(std::lround(offset())), 0, m_count - 1);
    if (now == m_selected) return;
    m_selected = now;
    emit changed(now);
}

void LedgerNumberWheel::jumpTo(int index) {
    index = std::clamp(index, 0, m_count - 1);
    // Ends a drag first; offset() would otherwise go on reading m_dragOffset and report would miss
    // the jump.
    m_dragging = false;
    m_motion->jumpTo(index);
    update();
    report();
}

void LedgerNumberWheel::step(int delta) {
    // Counts from the motion's target, not from where the drum is now. Two quick steps from 10
    // lead to 12, even if the first has only reached 10.3.
    const int to = std::clamp(int(std::lround(m_motion->target())) + delta, 0, m_count - 1);
    m_motion->animateTo(to, TovraMotion::guard(160), TovraCurves::easeOutCubic());
    update();
    report();
}

void LedgerNumberWheel::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    // One event moves one item whatever the size of its delta, and turning up leads to smaller
    // numbers. It is accepted even without vertical movement, so a scrolling parent does not move
    // as well.
    if (dy != 0) step(dy > 0 ? -1 : 1);
    e->accept();
}

void LedgerNumberWheel::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    m_dragStartY = e->position().y();
    // Starts from the value on show, so a drum caught in mid-animation does not jump. m_dragOffset
    // is filled before m_dragging is set, because offset() reads it from then on.
    m_dragStartOffset = m_motion->value();
    m_dragOffset = m_dragStartOffset;
    m_dragging = true;
}

void LedgerNumberWheel::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragStartY) return;
    // The numbers follow the pointer: 26 pixels down from 10 gives 10 - 26 / 26 = 9. Measuring
    // from the press, not from the last move, keeps rounding errors from adding up.
    setOffset(m_dragStartOffset - (e->position().y() - *m_dragStartY) / kItemHeight);
}

void LedgerNumberWheel::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragStartY) return;
    const bool tap = std::abs(e->position().y() - *m_dragStartY) < 4;
    const double at = m_dragOffset;
    m_dragStartY.reset();
    m_dragging = false;
    // The motion knows nothing of the drag, and offset() reads it again now that m_dragging is
    // off. Without this jump the drum would settle from its old position instead of the one it was
    // dropped at.
    m_motion->jumpTo(at);
    if (tap) {
        // A tap above or below the centre moves one item that way.
        const double dy = e->position().y() - height() / 2.0;
        // Up to 13 pixels from the centre still belongs to the middle number. At height 74 the
        // centre is 37: a tap at 60 is 23 below and steps on, a tap at 40 is 3 below and just
        // settles.
        if (std::abs(dy) > kItemHeight / 2) {
            step(dy > 0 ? 1 : -1);
            return;
        }
    }
    m_motion->animateTo(std::round(at), TovraMotion::guard(160), TovraCurves::easeOutCubic());
}

void LedgerNumberWheel::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up: step(-1); break;
    case Qt::Key_Down: step(1); break;
    case Qt::Key_PageUp: step(-5); break;
    case Qt::Key_PageDown: step(5); break;
    case Qt::Key_Home: jumpTo(0); break;
    case Qt::Key_End: jumpTo(m_count - 1); break;
    // The base class leaves other keys unaccepted, so a parent can still act on them; the return
    // skips the accept below.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void LedgerNumberWheel::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The outline of the middle band depends on the focus, so it has to be repainted.
    update();
}
void LedgerNumberWheel::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

bool LedgerNumberWheel::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

void LedgerNumberWheel::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    const double cy = height() / 2.0;
    const QRectF band(0, cy - 15, width(), 30);
    p.setPen(hasFocus() ? QPen(ColorMath::withAlpha(c.accent, 160), 1) : Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(c.accent2, 30));
    p.drawRoundedRect(band, AppRadii::xs(), AppRadii::xs());
    // A drum whose diameter is 2.4 times the box height.
    const double radius = 2.4 * height() / 2;
    const double off = offset();
    // Takes three items beyond the rounded position on either side, within the ends: 5 to 12 for
    // 8.4. That is more than the box can show, and the clip hides the surplus.
    const int first = std::max(0, int(std::floor(off)) - 3);
    const int last = std::min(m_count - 1, int(std::ceil(off)) + 3);
    for (int i = first; i <= last; ++i) {
        // The angle on the drum. At height 74 the radius is 88.8, so the item below the centre
        // lies at 26 / 88.8 = 0.29 radians; the sine puts it 25.6 pixels down and the cosine
        // squeezes it to 96 percent of its height.
        const double theta = (i - off) * kItemHeight / radius;
        // From a quarter turn on, the cosine is zero or negative and would flatten or mirror the
        // number.
        if (std::abs(theta) >= std::numbers::pi / 2) continue;
        const double y = cy + radius * std::sin(theta);
        const double scale = std::cos(theta);
        const bool current = i == m_selected;
        const TovraTextStyle s = current ? LedgerTypeX::lhand(this, c.ink, 18, {.weight = 700})
                                         : LedgerTypeX::lhand(this, c.inkSoft, 16, {.weight = 400});
        p.save();
        p.translate(width() / 2.0, y);
        p.scale(1.0, scale);
        TovraText::paint(p, QRectF(-width() / 2.0, -kItemHeight / 2, width(), kItemHeight),
                         QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), s, {.alignment = Qt::AlignCenter, .maxLines = 1});
        p.restore();
    }
}

// ---------------------------------------------------------------- dialog

LedgerDateTimeDialog::LedgerDateTimeDialog(const QDateTime& initial, LedgerPickerMode mode, QWidget* parent)
    : QWidget(parent), m_state(initial, mode) {
    // m_state is ready before this body runs, and the sections below ask it whether to appear. A
    // section left out leaves its pointers null, which code shared between modes has to allow for.
    setObjectName(QStringLiteral("LedgerDateTimeDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new LedgerText(m_state.title(), [](const QWidget* w) { return LedgerTypeX::lheading(w, 22); }, this);
    title->setTextAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(12);

    if (m_state.showDate()) {
        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        m_prev = new LedgerArrow(QStringLiteral("<path d=\"m15 18-6-6 6-6\"/>"), QStringLiteral("上个月"), this);
        m_next = new LedgerArrow(QStringLiteral("<path d=\"m9 18 6-6-6-6\"/>"), QStringLiteral("下个月"), this);
        m_monthTitle = new LedgerText(m_state.monthTitle(), [](const QWidget* w) { return LedgerTypeX::lui(w, 18, {.weight = 700}); }, this);
        m_monthTitle->setObjectName(QStringLiteral("ledger-picker-month"));
        m_monthTitle->setTextAlignment(Qt::AlignCenter);
        head->addWidget(m_prev);
        head->addWidget(m_monthTitle, 1);
        head->addWidget(m_next);
        col->addLayout(head);
        col->addSpacing(4);
        col->addWidget(new LedgerWeekdayRow(this));
        col->addSpacing(2);
        auto* grid = new LedgerDayGrid(this);
        // The grid looks at the very list that rebuildGrid fills, so new cells need no handing
        // over.
        grid->cells = &m_cells;
        m_grid = grid;
        col->addWidget(grid);
        connect(m_prev, &Pressable::activated, this, [this] {
            // The state moves first, as rebuildGrid reads the month from it.
            m_state.previousMonth();
            rebuildGrid();
        });
        connect(m_next, &Pressable::activated, this, [this] {
            m_state.nextMonth();
            rebuildGrid();
        });
        // Has to follow the creation of both arrows, the month title and the grid, because
        // rebuildGrid uses them all.
        rebuildGrid();
    }
    if (m_state.showTime()) {
        if (m_state.showDate()) col->addSpacing(8);
        auto* box = new LedgerTimeBox(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(0);
        row->addWidget(new LedgerGlyph(strokeSvg(LedgerIcons::clock(), 1.9), 16, [](const TovraColors& c) { return c.accentInk; }, box));
        row->addSpacing(8);
        auto* label = new LedgerText(QStringLiteral("时间"), [](const QWidget* w) {
            return LedgerTypeX::lui(w, 12, {.color = TovraContext::c(w).inkSoft, .weight = 700});
        }, box);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(label);
        row->addSpacing(10);
        // An item's index is the hour or minute itself, so wheel and state exchange numbers
        // without conversion.
        m_hourWheel = new LedgerNumberWheel(24, m_state.hour(), QStringLiteral("小时"), box);
        m_minuteWheel = new LedgerNumberWheel(60, m_state.minute(), QStringLiteral("分钟"), box);
        auto* colon = new LedgerText(QStringLiteral(":"), [](const QWidget* w) {
            return LedgerTypeX::lhand(w, TovraContext::c(w).inkSoft, 20, {.weight = 700});
        }, box);
        colon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(m_hourWheel, 1);
        row->addSpacing(4);
        row->addWidget(colon);
        row->addSpacing(4);
        row->addWidget(m_minuteWheel, 1);
        col->addWidget(box);
        connect(m_hourWheel, &LedgerNumberWheel::changed, this, [this](int h) { m_state.setHour(h); });
        connect(m_minuteWheel, &LedgerNumberWheel::changed, this, [this](int m) { m_state.setMinute(m); });
    }
    if (m_state.showQuickChips()) {
        col->addSpacing(10);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // The position in this list decides what a chip does, since the connections below go by
        // index.
        const QStringList labels = {QStringLiteral("现在"), QStringLiteral("昨天"), QStringLiteral("今天上午")};
        for (const QString& l : labels) {
            auto* chip = new LedgerQuickTimeChip(l, this);
            m_chips.append(chip);
            row->addWidget(chip, 1);
        }
        col->addLayout(row);
        connect(m_chips[0], &Pressable::activated, this, [this] {
            // The slots of the first and third chip use both wheels unchecked, so quick chips need
            // a mode that also shows the time. The choice is stored before the wheels jump; their
            // signals then write the same numbers back. The grid is rebuilt because today may lie
            // outside the month on show.
            m_state.quickNow(Clock::now());
            m_hourWheel->jumpTo(m_state.hour());
            m_minuteWheel->jumpTo(m_state.minute());
            rebuildGrid();
        });
        connect(m_chips[1], &Pressable::activated, this, [this] {
            // Yesterday can lie in the month before, as on the 1st, so new marks alone would not
            // do. The wheels stay where they are.
            m_state.quickYesterday(Clock::now());
            rebuildGrid();
        });
        connect(m_chips[2], &Pressable::activated, this, [this] {
            m_state.quickMorning();
            // These numbers are written out and have to agree with quickMorning(). A wheel that
            // moves also reports to m_state: from 14:30 the jumps send 9 and then 0.
            m_hourWheel->jumpTo(9);
            m_minuteWheel->jumpTo(0);
        });
    }
    col->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new AccentButton(QStringLiteral("取消"), this);
    m_cancel->setOutline(true);
    m_cancel->setHeight(48);
    m_ok = new AccentButton(QStringLiteral("确定"), this);
    m_ok->setHeight(48);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_ok, 1);
    col->addLayout(buttons);
    connect(m_cancel, &Pressable::activated, this, &LedgerDateTimeDialog::cancelled);
    // The result is read at the press of the button, so it holds the choice as it stands then.
    connect(m_ok, &Pressable::activated, this, [this] { emit confirmed(m_state.result()); });
}

// Counts on whole weeks in m_cells; without a calendar the list is empty and the result 0.
int LedgerDateTimeDialog::rows() const { return int(m_cells.size()) / 7; }

void LedgerDateTimeDialog::rebuildGrid() {
    // Without a calendar m_monthTitle is null as well, so nothing below may run.
    if (!m_grid) return;
    const LedgerMonthGrid g = ledgerMonthGrid(m_state.month());
    // Cells that already have this shape are kept, and keyboard focus with them. For a lead of 2,
    // 30 days and 35 cells that means day 1 at index 2, a blank at 1, day 30 at 31 and a blank at
    // 32. The size is compared first, which keeps these indexes inside the list.
    const bool same = m_cells.size() == g.cells && !m_cells.isEmpty() &&
                      static_cast<LedgerDayCell*>(m_cells[g.lead])->day() == 1 &&
                      (g.lead == 0 || static_cast<LedgerDayCell*>(m_cells[g.lead - 1])->day() == 0) &&
                      static_cast<LedgerDayCell*>(m_cells[g.lead + g.days - 1])->day() == g.days &&
                      (g.lead + g.days == g.cells || static_cast<LedgerDayCell*>(m_cells[g.lead + g.days])->day() == 0);
    if (!same) {
        // The cells are deleted at once, so a day cell's slot must not lead here: it would delete
        // the sender of the signal being handled. Choosing a day calls just sync().
        qDeleteAll(m_cells);
        m_cells.clear();
        // Chains the tab order from the left arrow through the days to the right arrow, leaving
        // out blanks.
        QWidget* prev = m_prev;
        for (int i = 0; i < g.cells; ++i) {
            auto* cell = new LedgerDayCell(g.dayAt(i), m_grid);
            const int day = cell->day();
            if (day > 0) {
                connect(cell, &Pressable::activated, this, [this, day] {
                    m_state.selectDay(day);
                    sync();
                });
                cell->installEventFilter(this);
                if (prev) setTabOrder(prev, cell);
                prev = cell;
            }
            // A child added to a parent that is already visible stays hidden until it is shown.
            cell->show();
            m_cells.append(cell);
        }
        if (prev && m_next) setTabOrder(prev, m_next);
        auto* grid = static_cast<LedgerDayGrid*>(m_grid);
        grid->rows = g.rows();
        // Another number of rows needs another height, which this asks the layout for. With the
        // same number no resize follows, so relayout has to place the new cells itself.
        grid->updateGeometry();
        grid->relayout();
    }
    // Kept cells need this too, as two months can share a shape but differ in title and marks.
    m_monthTitle->setText(m_state.monthTitle());
    sync();
}

// Compares full dates, so an equal day number in another month is not marked. The clock is read on
// each call, and the ring moves on at the first call after midnight.
void LedgerDateTimeDialog::sync() {
    const QDate today = Clock::now().date();
    const QDate month = m_state.month();
    for (Pressable* p : m_cells) {
        auto* cell = static_cast<LedgerDayCell*>(p);
        if (cell->day() <= 0) continue;
        const QDate d(month.year(), month.month(), cell->day());
        cell->setMarks(d == m_state.pick(), d == today);
    }
}

bool LedgerDateTimeDialog::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The cast serves a lookup by address; an object that is not a cell gives -1 and its key
        // passes on.
        const int i = int(m_cells.indexOf(static_cast<Pressable*>(o)));
        int delta = 0;
        if (k->key() == Qt::Key_Left) delta = -1;
        else if (k->key() == Qt::Key_Right) delta = 1;
        else if (k->key() == Qt::Key_Up) delta = -7;
        else if (k->key() == Qt::Key_Down) delta = 7;
        if (i >= 0 && delta != 0) {
            // Right from a Sunday reaches the Monday in the next row. With day 1 at index 2, Left
            // finds the blank at 1 and Up gives -5, so focus stays put; the key is consumed all
            // the same. Moving the focus does not choose the day.
            const int j = i + delta;
            if (j >= 0 && j < m_cells.size() && static_cast<LedgerDayCell*>(m_cells[j])->day() > 0)
                m_cells[j]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------- entry points

namespace {

Route* pushLedgerPicker(const QWidget* context, const QDateTime& initial, LedgerPickerMode mode) {
    // initial and mode are captured by value, so the builder does not depend on this call's
    // arguments when it runs.
    return pushTovraDialog(context, [initial, mode](Route&) -> QWidget* {
        auto* body = new LedgerDateTimeDialog(initial, mode);
        auto* dialog = new PaperDialog(new LedgerScope(body), {.padding = QMargins(20, 36, 20, 18),
                                                               .maxWidth = mode == LedgerPickerMode::time ? 320 : 390,
                                                               .showClose = true});
        // Confirming closes the route with a value and cancelling with none, which awaitPicker
        // turns into nullopt.
        QObject::connect(body, &LedgerDateTimeDialog::confirmed, dialog, [dialog](const QDateTime& r) { tovraCloseRoute(dialog, QVariant(r)); });
        QObject::connect(body, &LedgerDateTimeDialog::cancelled, dialog, [dialog] { tovraCloseRoute(dialog); });
        dialog->setDefaultButton(body->okButton());
        return dialog;
    });
}

QCoro::Task<std::optional<QDateTime>> awaitPicker(const QWidget* context, QDateTime initial, LedgerPickerMode mode) {
    // A QCoro task starts at once and context is not used after the first suspension, so it need
    // not outlive the dialog.
    Route* route = pushLedgerPicker(context, initial, mode);
    const QVariant v = co_await tovraAwaitRoute(route);
    if (!v.isValid() || !v.canConvert<QDateTime>()) co_return std::nullopt;
    co_return v.toDateTime();
}

}  // namespace

QCoro::Task<std::optional<QDateTime>> showLedgerDatePicker(const QWidget* context, QDateTime initial) {
    auto task = awaitPicker(context, initial, LedgerPickerMode::date);
    const std::optional<QDateTime> r = co_await std::move(task);
    if (!r) co_return std::nullopt;
    // Built without a zone, so the midnight is in local time whatever initial used.
    co_return QDateTime(r->date(), QTime(0, 0));
}

QCoro::Task<std::optional<QTime>> showLedgerTimePicker(const QWidget* context, QDateTime initial) {
    auto task = awaitPicker(context, initial, LedgerPickerMode::time);
    const std::optional<QDateTime> r = co_await std::move(task);
    if (!r) co_return std::nullopt;
    // Seconds are dropped: 14:37:52 becomes 14:37:00.
    co_return QTime(r->time().hour(), r->time().minute());
}

QCoro::Task<std::optional<QDateTime>> showLedgerDateTimePicker(const QWidget* context, QDateTime initial) {
    auto task = awaitPicker(context, initial, LedgerPickerMode::dateTime);
    const std::optional<QDateTime> r = co_await std::move(task);
    // Passed on uncut, so the seconds are those that LedgerPickerState::result() gives.
    co_return r;
}
