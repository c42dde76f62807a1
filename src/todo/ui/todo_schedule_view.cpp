/*
 * Shows a calendar of day cells, as a week or a month, next to the chosen day's tasks on a
 * timeline. m_view holds the mode, the month and the day; user actions replace it through the
 * schedule rules and then call refresh(), which redraws title, tabs, grid and timeline from it.
 * Store changes also lead to refresh(), but are held back by a dirty flag while the view is
 * hidden. Cells are reused while the page shows the same days, whereas timeline rows are rebuilt
 * on each refresh and added in slices from a zero-delay timer. The calendar and day column are
 * built once and moved between the narrow and wide layouts.
 */
#include "todo/ui/todo_schedule_view.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_board_rules.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_shared.h"
#include "todo/ui/todo_task_tile.h"
#include "toolkit/clock.h"
#include "widgets/app_icon.h"
#include "widgets/feedback.h"
#include "widgets/field_scope.h"
#include "widgets/fit_text.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

// A timeline row has the time at the left, then the rail, then the tile. The rail's centre lies at
// 48 + 22 / 2 = 59 px and the tile starts at 48 + 22 + 8 = 78 px.
constexpr int kRailWidth = 22;
constexpr int kTimeWidth = 48;
// New timeline rows per turn of the loop: about a screen of them.
constexpr int kRowsPerSlice = 24;

const QString kScheduleEmptyIcon =
    u"<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3\"/><path d=\"M8 3v3.5M16 3v3.5M3.5 9.5h17\"/>"
    "<path d=\"M8.8 14.6l2.2 2.2 4.2-4.4\"/>"_s;

TodoPillStyle scheduleAddStyle() {
    return [](const TovraColors& c, bool) {
        TodoPillLook l;
        l.fill = ColorMath::withAlpha(c.accent, 36);
        l.border = ColorMath::withAlpha(c.accent, 100);
        l.text = c.accentInk;
        l.weight = 700;
        l.size = 14;
        l.icon = strokeSvg(TodoIcons::plus(), 2.4);
        l.iconColor = c.accentInk;
        return l;
    };
}

// Starts from the body style and swaps in the figure font families, for the day numbers in the
// cells.
TovraTextStyle scheduleFigures(const TovraColors& c, const QColor& color, double size, int weight) {
    TovraTextStyle s = TovraContext::body(c, {.color = color, .size = size, .weight = weight});
    s.families = TovraFonts::figureFamilies();
    return s;
}

}  // namespace

// ---------------------------------------------------------------- cell

TodoDayCell::TodoDayCell(const QDate& day, QWidget* parent) : Pressable(parent), m_day(day) {
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(u"todo-cell-"_s + day.toString(u"yyyy-MM-dd"_s));
    // The cell paints its own text and has no child labels, so a screen reader depends on this
    // name.
    setAccessibleName(u"%1 月 %2 日"_s.arg(day.month()).arg(day.day()));
    setStyle({.pressedScale = 0.97, .radius = 12, .hoverLift = 0, .hoverShadow = false});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A tiny minimum lets seven cells share a narrow window; without it the grid could force the
    // card wider.
    setMinimumWidth(10);
}

// Replaces everything the cell shows. Up to titles tasks become lines and the rest are counted in
// m_more: five tasks with room for three give three lines and +2, while room for none gives no
// lines and +5.
void TodoDayCell::setContent(const QList<TodoTask>& tasks, int titles, bool selected, bool today, TodoScheduleRules::Marker marker) {
    const TodoStore& store = TodoStore::instance();
    m_lines.clear();
    for (int i = 0; i < tasks.size() && i < titles; ++i)
        m_lines.append({tasks[i].title, ColorMath::argb(store.categoryOf(tasks[i].categoryId).color), tasks[i].done});
    // Clamped because a day with fewer tasks than lines would otherwise give a negative count.
    m_more = std::max(0, int(tasks.size()) - titles);
    m_selected = selected;
    m_today = today;
    m_marker = marker;
    setProperty("tovraChecked", selected);
    update();
}

QStringList TodoDayCell::titles() const {
    QStringList out;
    for (const Line& l : m_lines) out.append(l.title);
    return out;
}

TovraShadows TodoDayCell::surfaceShadows() const {
    return m_selected ? AppShadows::glow(TovraContext::c(this)) : TovraShadows{};
}

bool TodoDayCell::event(QEvent* e) {
    // Colours are looked up while painting and not stored, so a repaint is enough to follow a skin
    // change.
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

void TodoDayCell::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The grid has no spacing of its own, so this 2 px inset makes the gap between neighbouring
    // cells and leaves room for the outline.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Selection is tested first, so today's cell shows the selected look once it is chosen.
    if (m_selected) {
        p.setPen(QPen(c.accent, 1.4));
        p.setBrush(c.accentLt);
    } else if (m_today) {
        p.setPen(QPen(ColorMath::withAlpha(c.accent, 120), 1));
        p.setBrush(ColorMath::withAlpha(c.accent, 22));
    } else {
        p.setPen(QPen(ColorMath::withAlpha(c.line, 120), 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(box, 10, 10);
    const double pad = box.width() < 60 ? 4 : 6;
    const QRectF head(box.left() + pad, box.top() + 5, box.width() - 2 * pad, 22);
    const bool strong = m_selected || m_today;
    const QString num = QString::number(m_day.day());
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent2);
        p.drawEllipse(QRectF(head.left() - 2, head.top(), 22, 22));
        TovraText::paint(p, QRectF(head.left() - 2, head.top(), 22, 22), num, scheduleFigures(c, c.onAccent, 13, 700),
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
    } else {
        TovraText::paint(p, head, num, scheduleFigures(c, strong ? c.ink : c.ink2, 13, strong ? 700 : 400),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }
    // Centre of the marker, 4 px in from the right edge of the header, so that a dot of radius 3.5
    // stays within it.
    const QPointF mark(head.right() - 4, head.center().y());
    switch (m_marker) {
    case TodoScheduleRules::Marker::none: break;
    case TodoScheduleRules::Marker::overdue:
    case TodoScheduleRules::Marker::doing:
        p.setPen(Qt::NoPen);
        p.setBrush(m_marker == TodoScheduleRules::Marker::overdue ? c.stamp : c.accent);
        p.drawEllipse(mark, 3.5, 3.5);
        break;
    case TodoScheduleRules::Marker::allDone:
        AppIcon::paint(p, QRectF(mark.x() - 6, mark.y() - 6, 12, 12), strokeSvg(TodoIcons::check(), 3), c.mintInk);
        break;
    }
    // The first line starts 5 + 22 + 4 = 31 px below the top of the box and each line takes 18 px.
    // With three lines the +n row runs from 85 to 101 px. The height and title count in the cell
    // spec therefore have to be chosen together.
    double y = head.bottom() + 4;
    for (const Line& l : m_lines) {
        const QRectF line(box.left() + pad, y, box.width() - 2 * pad, 17);
        p.setPen(Qt::NoPen);
        p.setBrush(l.dot);
        p.drawEllipse(QPointF(line.left() + 2.5, line.center().y()), 2.4, 2.4);
        // The dot ends just before 5 px, so the text begins at 7 px to stay clear of it.
        TovraText::paint(p, line.adjusted(7, 0, 0, 0), l.title,
                         TovraContext::body(c, {.color = l.done ? c.inkSoft : c.ink2, .size = 11}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        y += 18;
    }
    if (m_more > 0)
        TovraText::paint(p, QRectF(box.left() + pad, y, box.width() - 2 * pad, 16), u"+"_s + QString::number(m_more),
                         TovraContext::body(c, {.color = c.inkSoft, .size = 11, .weight = 600}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
}

// ---------------------------------------------------------------- timeline row

TodoTimelineRow::TodoTimelineRow(const TodoScheduleRules::Row& row, const TodoTask* task, QWidget* parent)
    : QWidget(parent), m_kind(row.kind) {
    using Kind = TodoScheduleRules::Row::Kind;
    m_time = row.kind == Kind::allDay ? u"全天"_s : hourMinute(row.at);
    auto* l = new QHBoxLayout(this);
    // The left margin keeps the tile off the time column and the rail, which paintEvent draws
    // directly on this widget.
    l->setContentsMargins(kTimeWidth + kRailWidth + 8, 4, 0, 4);
    l->setSpacing(0);
    // The row for the current time has no task behind it, so it returns before task is read and
    // m_tile is not created.
    if (row.kind == Kind::now) {
        setObjectName(u"todo-timeline-now"_s);
        setFixedHeight(26);
        return;
    }
    // From here on task must not be null. appendRows passes null when the plan row's task index is
    // negative, which is acceptable just for the current-time row handled above.
    m_taskId = task->id;
    m_done = task->done;
    setObjectName(u"todo-timeline-row"_s);
    m_tile = new TodoTaskTile(*task, true);
    l->addWidget(m_tile, 1);
}

void TodoTimelineRow::paintEvent(QPaintEvent*) {
    using Kind = TodoScheduleRules::Row::Kind;
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double railX = kTimeWidth + kRailWidth / 2.0;
    // The current time is a horizontal line from the rail to the right edge. It returns early, so
    // the vertical rail is interrupted in this row.
    if (m_kind == Kind::now) {
        const double y = height() / 2.0;
        TovraText::paint(p, QRectF(0, 0, kTimeWidth, height()), m_time, TovraContext::body(c, {.color = c.stamp, .size = 12, .weight = 700}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        p.setPen(QPen(c.stamp, 1.4));
        p.drawLine(QPointF(railX, y), QPointF(width(), y));
        p.setPen(Qt::NoPen);
        p.setBrush(c.stamp);
        p.drawEllipse(QPointF(railX, y), 4.5, 4.5);
        return;
    }
    // Measured from the top and not from the middle, so the time and dot stay level with the upper
    // part of the tile however tall it grows.
    const double dotY = 24;
    p.setPen(QPen(ColorMath::withAlpha(c.line2, 200), 1.4));
    // Drawn over the full height: the timeline has no spacing between rows, so the pieces join
    // into one continuous rail.
    p.drawLine(QPointF(railX, 0), QPointF(railX, height()));
    const bool allDay = m_kind == Kind::allDay;
    TovraText::paint(p, QRectF(0, dotY - 10, kTimeWidth, 20), m_time,
                     TovraContext::body(c, {.color = allDay ? c.inkSoft : c.ink, .size = allDay ? 12.0 : 13.0, .weight = allDay ? 500 : 700}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    // An outline in the background colour separates the dot from the rail, which is why the dot is
    // painted after it.
    p.setPen(QPen(c.bg, 2));
    p.setBrush(m_done ? c.mint : c.accent);
    p.drawEllipse(QPointF(railX, dotY), 5, 5);
}

bool TodoTimelineRow::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- view

TodoScheduleView::TodoScheduleView(bool wide, QWidget* parent)
    : QWidget(parent), m_wide(wide), m_view(TodoScheduleRules::initial(Clock::today())) {
    setObjectName(u"todo-schedule"_s);

    // The calendar card.
    auto* cal = new QWidget;
    auto* ccol = new QVBoxLayout(cal);
    ccol->setContentsMargins(0, 0, 0, 0);
    ccol->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    m_prev = new TovraGlassIconButton(strokeSvg(TodoIcons::chevronLeft(), 2.2), u"上一页"_s, 32);
    m_prev->setObjectName(u"todo-schedule-prev"_s);
    m_next = new TovraGlassIconButton(strokeSvg(TodoIcons::chevronRight(), 2.2), u"下一页"_s, 32);
    m_next->setObjectName(u"todo-schedule-next"_s);
    // Scaled down as a whole where a narrow header cannot hold the week's two dates.
    m_title = new TovraFitText(QString(), [](const QWidget* w) { return TovraContext::body(w, {.size = 16, .weight = 700}); });
    m_title->setObjectName(u"todo-schedule-title"_s);
    m_title->setTextAlignment(Qt::AlignCenter);
    m_title->setFit(true);
    // The zero minimum and the ignored size hint let the header squeeze the title below its
    // natural width, which gives the fitting something to do.
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_mode = new TodoSegTabs({{1, u"周"_s}, {0, u"月"_s}}, 1, true);
    m_mode->setFixedWidth(96);
    m_mode->setObjectName(u"todo-schedule-mode"_s);
    head->addWidget(m_prev);
    head->addWidget(m_title, 1);
    head->addWidget(m_next);
    head->addSpacing(4);
    head->addWidget(m_mode);
    ccol->addLayout(head);
    connect(m_prev, &Pressable::activated, this, [this] { page(-1); });
    connect(m_next, &Pressable::activated, this, [this] { page(1); });
    connect(m_mode, &TodoSegTabs::changed, this, [this](int v) { setWeekMode(v == 1); });
    auto* strip = new QHBoxLayout;
    strip->setSpacing(0);
    // Monday comes first, matching the grid where column i % 7 holds the day. Indexes 5 and 6,
    // Saturday and Sunday, get the softer ink.
    static const QString days = u"一二三四五六日"_s;
    for (int i = 0; i < 7; ++i) {
        auto* d = new TovraLabel(QString(days[i]), TovraLabel::body(12, [i](const TovraColors& c) { return i >= 5 ? c.inkSoft : c.ink2; }, 600));
        d->setAlignment(Qt::AlignCenter);
        strip->addWidget(d, 1);
    }
    ccol->addLayout(strip);
    m_gridHost = new QWidget;
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    for (int i = 0; i < 7; ++i) m_grid->setColumnStretch(i, 1);
    ccol->addWidget(m_gridHost);
    auto* calCard = new TovraCard(cal);
    calCard->setPadding(QMargins(10, 12, 10, 12));
    calCard->setTappable(false);
    // The card is a mere container here; keeping it out of the focus order lets Tab go to the
    // controls inside.
    calCard->setFocusPolicy(Qt::NoFocus);
    m_calendar = new TovraFieldScope(FieldTone::light, calCard);

    // The day column.
    m_dayColumn = new QWidget;
    auto* dcol = new QVBoxLayout(m_dayColumn);
    dcol->setContentsMargins(0, 0, 0, 0);
    dcol->setSpacing(10);
    auto* dhead = new QHBoxLayout;
    dhead->setSpacing(8);
    m_dayLabel = new TovraLabel(QString(), TovraLabel::body(18, {}, 700));
    m_dayLabel->setObjectName(u"todo-schedule-day"_s);
    m_count = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
    m_count->setObjectName(u"todo-schedule-count"_s);
    m_add = new TodoPill(u"加一条"_s, scheduleAddStyle(), 34);
    m_add->setObjectName(u"todo-schedule-add"_s);
    // The day is read when the button is pressed, so the request carries the current selection.
    connect(m_add, &Pressable::activated, this, [this] { emit addRequested(m_view.day); });
    dhead->addWidget(m_dayLabel);
    dhead->addWidget(m_count, 0, Qt::AlignBottom);
    dhead->addStretch(1);
    dhead->addWidget(m_add);
    dcol->addLayout(dhead);
    auto* tl = new QWidget;
    m_timeline = new QVBoxLayout(tl);
    m_timeline->setContentsMargins(0, 0, 0, 0);
    m_timeline->setSpacing(0);
    dcol->addWidget(new TovraFieldScope(FieldTone::glass, tl));

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The calendar and day column have no place in this widget until arrange() puts them into a
    // body.
    arrange();
    // Fires once in a following turn of the event loop. appendRows starts it again as long as rows
    // are left.
    m_moreRows.setSingleShot(true);
    m_moreRows.setInterval(0);
    connect(&m_moreRows, &QTimer::timeout, this, &TodoScheduleView::appendRows);
    connect(&TodoStore::instance(), &TodoStore::changed, this, &TodoScheduleView::storeChanged);
    refresh();
}

void TodoScheduleView::setWide(bool wide) {
    if (wide == m_wide) return;
    m_wide = wide;
    arrange();
    // The cell spec depends on the width mode, so heights and title counts must be worked out
    // again. setBottomRoom changes margins alone and does without this.
    refresh();
}

void TodoScheduleView::setBottomRoom(int px) {
    if (px == m_bottomRoom) return;
    m_bottomRoom = px;
    arrange();
}

void TodoScheduleView::arrange() {
    auto* l = static_cast<QVBoxLayout*>(layout());
    // Both parts are detached before the old body is deleted, since Qt deletes children with their
    // parent and these two must survive the move.
    m_calendar->setParent(nullptr);
    m_dayColumn->setParent(nullptr);
    if (m_body) {
        l->removeWidget(m_body);
        delete m_body;
        m_body = nullptr;
    }
    if (!m_wide) {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(16, 4, 16, m_bottomRoom);
        col->setSpacing(16);
        col->addWidget(m_calendar);
        col->addWidget(m_dayColumn);
        col->addStretch(1);
        m_body = makeTodoScroll(inner);
    } else {
        // Wide layout: two separately scrolling columns sharing the width 3 to 2. The bottom room
        // goes inside each scroll area, so the outer bottom margin is 0 and content can scroll
        // clear of it.
        m_body = new QWidget;
        auto* row = new QHBoxLayout(m_body);
        row->setContentsMargins(16, 4, 16, 0);
        row->setSpacing(16);
        auto* left = new QWidget;
        auto* lcol = new QVBoxLayout(left);
        lcol->setContentsMargins(0, 0, 0, m_bottomRoom);
        lcol->addWidget(m_calendar);
        lcol->addStretch(1);
        auto* right = new QWidget;
        auto* rcol = new QVBoxLayout(right);
        rcol->setContentsMargins(0, 0, 0, m_bottomRoom);
        rcol->addWidget(m_dayColumn);
        rcol->addStretch(1);
        row->addWidget(makeTodoScroll(left), 3);
        row->addWidget(makeTodoScroll(right), 2);
    }
    m_body->setObjectName(u"todo-schedule-body"_s);
    l->addWidget(m_body);
    // setParent(nullptr) hides a widget, so both have to be shown again explicitly.
    m_calendar->show();
    m_dayColumn->show();
}

void TodoScheduleView::page(int step) {
    // The state is replaced first and drawn afterwards. setWeekMode and select follow the same
    // order, so title, tabs, grid and timeline are drawn from one state.
    m_view = TodoScheduleRules::paged(m_view, step);
    refresh();
}

void TodoScheduleView::setWeekMode(bool week) {
    m_view = TodoScheduleRules::withMode(m_view, week);
    refresh();
}

void TodoScheduleView::select(const QDate& day) {
    m_view = TodoScheduleRules::selected(m_view, day);
    refresh();
}

// Gives null for a day that is not on the current page, and callers rely on that to detect the
// edge.
TodoDayCell* TodoScheduleView::cell(const QDate& day) const {
    for (TodoDayCell* c : m_cells)
        if (c->day() == day) return c;
    return nullptr;
}

void TodoScheduleView::storeChanged() {
    // While hidden, a change merely marks the view as outdated. Ten changes in that time cost one
    // refresh, made by showEvent.
    if (!isVisible()) {
        m_dirty = true;
        return;
    }
    refresh();
}

void TodoScheduleView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_dirty) refresh();
}

void TodoScheduleView::refresh() {
    ++m_refreshes;
    // Cleared here and not in showEvent, so a refresh from another path also settles a pending
    // one.
    m_dirty = false;
    m_title->setText(TodoScheduleRules::title(m_view.week, m_view.month, m_view.day));
    m_mode->setValue(m_view.week ? 1 : 0);
    rebuildGrid();
    rebuildTimeline();
}

void TodoScheduleView::rebuildGrid() {
    // Focus is remembered by day and not by pointer, because the focused cell may be replaced
    // below.
    QWidget* focused = QApplication::focusWidget();
    TodoDayCell* focusedCell = nullptr;
    for (TodoDayCell* c : m_cells)
        if (focused && c == focused) focusedCell = c;
    const bool hadFocus = focusedCell != nullptr;
    const QDate focusDay = hadFocus ? focusedCell->day() : QDate();
    const QList<QDate> days = TodoScheduleRules::cells(m_view.week, m_view.month, m_view.day);
    // Cells are kept while the same days stand; a new page builds new ones.
    QList<QDate> had;
    for (TodoDayCell* c : m_cells) had.append(c->day());
    QList<QDate> want;
    for (const QDate& d : days)
        if (d.isValid()) want.append(d);
    const TodoScheduleRules::CellSpec spec = TodoScheduleRules::cellSpec(m_view.week, m_wide);
    // Invalid dates stand for blank slots. The cells are kept only if both the real days and the
    // number of blanks match; otherwise the whole page is rebuilt.
    if (had != want || m_blanks != days.size() - want.size()) {
        for (TodoDayCell* c : std::as_const(m_cells)) {
            // deleteLater keeps the old cells alive until control is back in the event loop, which
            // matters because select() gets here from a cell's own activated signal. Until then
            // they are hidden, and nameless so that a lookup by object name does not find them
            // beside their successors.
            c->setObjectName(QString());
            c->hide();
            c->deleteLater();
        }
        for (QWidget* w : std::as_const(m_blankWidgets)) {
            w->hide();
            w->deleteLater();
        }
        m_cells.clear();
        m_blankWidgets.clear();
        m_blanks = 0;
        for (int i = 0; i < days.size(); ++i) {
            QWidget* w;
            if (!days[i].isValid()) {
                w = new QWidget;
                m_blankWidgets.append(w);
                ++m_blanks;
            } else {
                auto* cell = new TodoDayCell(days[i]);
                const QDate d = days[i];
                connect(cell, &Pressable::activated, this, [this, d] { select(d); });
                cell->installEventFilter(this);
                m_cells.append(cell);
                w = cell;
            }
            // Blanks take up a slot too, which keeps later days in their weekday column: index 9
            // lands in row 1, column 2.
            m_grid->addWidget(w, i / 7, i % 7);
        }
    }
    const QList<TodoTask>& tasks = TodoStore::instance().tasks();
    // Read before the loop, so the cells are compared with the same day and moment.
    const QDate today = Clock::today();
    const QDateTime now = Clock::now();
    // Runs for reused cells as well, since tasks, selection, today and the row height can change
    // while the days stay the same.
    for (TodoDayCell* c : std::as_const(m_cells)) {
        c->setFixedHeight(spec.height);
        const QList<TodoTask> mine = TodoScheduleRules::cellTasks(tasks, c->day());
        c->setContent(mine, spec.titles, c->day() == m_view.day, c->day() == today, TodoScheduleRules::marker(mine, now));
    }
    for (QWidget* b : std::as_const(m_blankWidgets)) b->setFixedHeight(spec.height);
    // Focus returns to the same day if it is still on the page; after paging away from it, no cell
    // is given focus.
    if (hadFocus)
        if (TodoDayCell* again = cell(focusDay)) again->setFocus(Qt::OtherFocusReason);
}

void TodoScheduleView::rebuildTimeline() {
    // A slice still waiting from the previous plan must not run against the new one, so the timer
    // is stopped and plan and position are reset together. An empty day returns with them in this
    // state, and pendingRows() is then 0.
    m_moreRows.stop();
    m_plan.clear();
    m_planned = 0;
    const TodoStore& store = TodoStore::instance();
    const QList<TodoTask> tasks = store.tasksOn(m_view.day);
    m_dayLabel->setText(TodoScheduleRules::dayTitle(m_view.day));
    m_count->setText(QString::number(tasks.size()) + u" 条"_s);
    for (TodoTimelineRow* r : std::as_const(m_rows)) {
        // The old rows live on until the event loop deletes them. Clearing the names of their
        // children as well keeps lookups by name from finding outdated widgets.
        for (QWidget* w : r->findChildren<QWidget*>()) w->setObjectName(QString());
        r->setObjectName(QString());
        r->hide();
        r->deleteLater();
    }
    m_rows.clear();
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (tasks.isEmpty()) {
        auto* state = new TovraEmptyState({.icon = kScheduleEmptyIcon, .title = u"这一天还没有安排"_s,
                                           .hint = u"空出来的一天，也可以留给自己"_s, .actionLabel = {}, .action = {},
                                           .compact = true});
        auto* card = new TovraCard(state);
        card->setPadding(QMargins(0, 0, 0, 0));
        card->setTappable(false);
        card->setFocusPolicy(Qt::NoFocus);
        card->setObjectName(u"todo-schedule-empty"_s);
        m_empty = card;
        m_timeline->addWidget(card);
        return;
    }
    // Plan rows refer to tasks by index, and later slices are built after this function has
    // returned. The list therefore has to be kept in a member and replaced together with the plan.
    m_dayTasks = tasks;
    m_plan = TodoScheduleRules::timeline(tasks, m_view.day, Clock::now());
    m_planned = 0;
    // The first slice is built right away, so the top of the day does not have to wait for the
    // timer.
    appendRows();
}

void TodoScheduleView::appendRows() {
    // A day of thousands is built a slice of rows per turn of the loop, from the top.
    QWidget* host = m_timeline->parentWidget();
    // A plan of 60 rows is built up to 24, then 48, then 60. The timer is started after the first
    // two slices and not after the last.
    const qsizetype end = std::min<qsizetype>(m_plan.size(), m_planned + kRowsPerSlice);
    for (; m_planned < end; ++m_planned) {
        const TodoScheduleRules::Row& r = m_plan.at(m_planned);
        auto* row = new TodoTimelineRow(r, r.task >= 0 ? &m_dayTasks.at(r.task) : nullptr, host);
        m_timeline->addWidget(row);
        m_rows.append(row);
    }
    if (m_planned < m_plan.size()) m_moreRows.start();
}

// Rows still to be built: with a plan of 60 this is 36 after the first slice and 0 at the end.
int TodoScheduleView::pendingRows() const { return int(m_plan.size() - m_planned); }

bool TodoScheduleView::eventFilter(QObject* o, QEvent* e) {
    // Arrows move between the day cells: a day sideways, a week up or down.
    if (e->type() == QEvent::KeyPress) {
        auto* cellHit = qobject_cast<TodoDayCell*>(o);
        // Replaced cells keep this filter until they are deleted, so a cell that is no longer on
        // the page is ignored.
        if (cellHit && m_cells.contains(cellHit)) {
            int step = 0;
            switch (static_cast<QKeyEvent*>(e)->key()) {
            case Qt::Key_Left: step = -1; break;
            case Qt::Key_Right: step = 1; break;
            case Qt::Key_Up: step = -7; break;
            case Qt::Key_Down: step = 7; break;
            default: break;
            }
            if (step != 0) {
                // Moves the focus and not the selection: Down on 3 March goes to 10 March. Where
                // the page has no such day the focus stays put, but the key is still consumed, so
                // it does not reach the cell or the scroll area around it.
                if (TodoDayCell* to = cell(cellHit->day().addDays(step))) to->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}
