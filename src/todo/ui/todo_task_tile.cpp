#include "todo/ui/todo_task_tile.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_editor_sheet.h"
#include "todo/ui/todo_shared.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/motion_views.h"

using namespace Qt::StringLiterals;

namespace {
constexpr double kTileChipH = 22;
// Least height of the bottom row: the 26 px state chip with 1 px above and below it.
constexpr double kTileSlotH = 28;

TovraTextStyle tileTitleStyle(const TovraColors& c, bool compact, bool bold) {
    return TovraContext::body(c, {.color = bold ? c.ink : c.inkSoft, .height = 1.35, .size = compact ? 14.0 : 15.0,
                                  .weight = bold ? 700 : 400});
}
TovraTextStyle tileNoteStyle(const TovraColors& c) {
    return TovraContext::body(c, {.color = c.inkSoft, .height = 1.4, .size = 13});
}
TovraTextStyle tileChipStyle(const TovraColors& c, const QColor& color) {
    return TovraContext::body(c, {.color = color, .height = 1.2, .size = 12, .weight = 500});
}

// The state is captured by value and the colours are looked up on each call, so the chip follows
// the palette it is given. A change of state needs a new function, which syncChip() installs.
TodoPillStyle tileStateChipStyle(TodoTaskState state) {
    return [state](const TovraColors& c, bool) {
        const QColor tone = todoRoleColor(c, TodoTodayRules::look(state).color);
        TodoPillLook l;
        l.fill = ColorMath::withAlpha(tone, 40);
        l.border = ColorMath::withAlpha(tone, 90);
        l.dot = tone;
        l.text = state == TodoTaskState::done ? c.ink2 : c.accentInk;
        l.weight = 700;
        l.size = 12;
        l.trailing = TodoPillLook::Trailing::chevronDown;
        l.trailingColor = l.text;
        return l;
    };
}

}  // namespace

// ---------------------------------------------------------------- card

TodoTileCard::TodoTileCard(const TodoTask& task, bool compact, QWidget* parent)
    : Pressable(parent), m_task(task), m_compact(compact) {
    setObjectName(u"todo-tile-card"_s);
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setLongPressEnabled(true);
    PressableStyle s;
    s.pressedScale = 0.995;
    // paintContent() works out the same radius for the box it draws; change both together or the
    // pressable surface and the painted edge part at the corners.
    s.radius = AppRadii::inner() - (compact ? 2 : 0);
    s.hoverLift = 0;
    s.hoverShadow = false;
    setStyle(s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Both looks start equal and the blend starts at its end value, so a new card paints its final
    // colours with no opening animation.
    m_look = m_was = TodoTileLook::of(task, Clock::now());
    m_blend = new MotionValue(this, 1.0);
    m_turn = new MotionValue(this, 0.0);
    // The chip stands over the card as its sibling: a surface with child
    // widgets paints them through a picture, and a picture first settles the
    // geometry of the whole window, once per tile and frame.
    m_chip = new TodoPill(TodoTodayRules::look(task.state()).label, tileStateChipStyle(task.state()), 26,
                          parent ? parent : this);
    m_chip->setObjectName(u"todo-state-chip"_s);
    m_chip->setToolTip(u"切换状态"_s);
    // A press through mousePressEvent() leaves its global point in m_pressAt. The cursor position
    // serves when no press has been recorded yet.
    connect(this, &Pressable::longPressed, this, [this] { emit menuRequested(m_pressAt.isNull() ? QCursor::pos() : m_pressAt); });
    syncChip();
}

void TodoTileCard::setTask(const TodoTask& task) {
    // An equal task can still look different, because the look also depends on the clock. If the
    // overdue mark has not changed either, the cached layout stays and nothing is repainted.
    if (task == m_task) {
        const TodoTileLook now = TodoTileLook::of(task, Clock::now());
        if (now.overdue == m_look.overdue) return;  // time passed it by: fall through and restyle
    }
    // Has to be worked out before m_task is overwritten, since it compares the old content with
    // the new.
    const bool reshape = task.title != m_task.title || task.note != m_task.note || task.subtasks.isEmpty() != m_task.subtasks.isEmpty();
    m_task = task;
    const TodoTileLook next = TodoTileLook::of(task, Clock::now());
    // Border role and fading are the two things that blend. The old look must be saved before
    // m_look is replaced below; title weight, marks and shadow switch at once. With reduced motion
    // the blend gets a duration of 0.
    if (next.border != m_look.border || next.faded != m_look.faded) {
        m_was = m_look;
        m_blend->animate(0, 1, TovraMotion::reduced() ? 0 : 160);
    }
    m_look = next;
    invalidate();
    // The chip is relabelled before placeChip() runs, because its new width decides how much room
    // the other chips get and so whether they wrap.
    syncChip();
    if (reshape) updateGeometry();
    placeChip();
    update();
}

// Turns the chevron and nothing more; showing or hiding the rows is the tile's part.
void TodoTileCard::setExpanded(bool on) {
    m_expanded = on;
    m_turn->animateTo(on ? 1 : 0, TovraMotion::reduced() ? 0 : 160);
}

// No widget has width -1, so the next geometryFor() is bound to lay out afresh. The heights by
// width go too, as they came from the same text and styles.
void TodoTileCard::invalidate() {
    m_geoWidth = -1;
    m_heights.clear();
}

// The reference points into the one cached geometry, so a call with another width or after
// invalidate() overwrites what an earlier caller holds. Comparing doubles exactly works here
// because callers pass whole widget widths.
const TodoTileCard::Geometry& TodoTileCard::geometryFor(double width) const {
    if (m_geoWidth != width) {
        m_geo = layout(width);
        m_geoWidth = width;
    }
    return m_geo;
}

// layout() reads the chip's size hint, which changes with the label, hence the invalidate(). The
// chip is only resized here; placeChip() gives it its position afterwards.
void TodoTileCard::syncChip() {
    invalidate();
    const TodoTaskState s = m_task.state();
    m_chip->setLabel(TodoTodayRules::look(s).label);
    m_chip->setStyleFn(tileStateChipStyle(s));
    m_chip->setAccessibleName(u"切换状态：%1"_s.arg(TodoTodayRules::look(s).label));
    m_chip->resize(m_chip->sizeHint());
}

QStringList TodoTileCard::chipTexts() const {
    QStringList out;
    // Uses at least 200 px so that a card not yet laid out still gives a sensible answer. The
    // texts do not depend on the width, only their places do.
    for (const Chip& c : geometryFor(std::max(width(), 200)).chips) out.append(c.text);
    return out;
}

// Stacks title, time, note and chip row from the top and returns rectangles in card coordinates. A
// part that is absent keeps its empty rectangle, and paintContent() skips it on that sign. At
// width 320, not compact, the padding is 14 and the inner width 292; with steps the title gets 266
// and the chevron spans 288 to 306, which leaves 8 px between them.
TodoTileCard::Geometry TodoTileCard::layout(double w) const {
    const TovraColors c = TovraContext::c(this);
    const double pad = m_compact ? 10 : 14;
    // The floor keeps the measuring width positive when a parent layout asks about a very narrow
    // card.
    const double iw = std::max(40.0, w - 2 * pad);
    Geometry g;
    const bool steps = !m_task.subtasks.isEmpty();
    const TovraTextStyle ts = tileTitleStyle(c, m_compact, m_look.boldTitle);
    const double titleW = iw - (steps ? 26 : 0);
    double y = pad;
    const double th = std::ceil(TovraText::measure(m_task.title, ts, titleW, {.maxLines = 2}).height());
    // An empty title still takes one line, so the chevron, centred on the first line, has its
    // room.
    g.title = QRectF(pad, y, titleW, std::max(th, ts.lineHeight()));
    if (steps) g.chevron = QRectF(w - pad - 18, y + (ts.lineHeight() - 18) / 2, 18, 18);
    y += g.title.height();
    if (!taskTimeText(m_task).isEmpty()) {
        y += 5;
        g.time = QRectF(pad, y, iw, 18);
        y += 18;
    }
    // Trimmed for the test alone: a note of nothing but spaces takes no room, while any other note
    // is measured and painted as written.
    if (!m_task.note.trimmed().isEmpty()) {
        y += 4;
        const double nh = std::ceil(TovraText::measure(m_task.note, tileNoteStyle(c), iw, {.maxLines = 2}).height());
        g.note = QRectF(pad, y, iw, nh);
        y += nh;
    }
    y += 10;
    const TodoCategory cat = TodoStore::instance().categoryOf(m_task.categoryId);
    const TodoList list = TodoStore::instance().listOf(m_task.listId);
    g.chips.append({cat.name, Chip::Kind::category, ColorMath::argb(cat.color), {}});
    g.chips.append({list.name, Chip::Kind::list, c.inkSoft, {}});
    if (m_look.keyMark) g.chips.append({u"重点"_s, Chip::Kind::meta, c.stamp, {}});
    if (m_look.overdue) g.chips.append({u"已逾期"_s, Chip::Kind::meta, c.stamp, {}});
    // 80 stands in for the width while no chip exists, should a height be asked for during
    // construction.
    const double slotW = m_chip ? m_chip->sizeHint().width() : 80;
    // Every chip line stays clear of the state chip's column, the upper lines too. With an inner
    // width of 292 and a slot of 80, 204 px remain.
    const double avail = std::max(60.0, iw - slotW - 8);
    double x = 0, line = 0;
    for (Chip& chip : g.chips) {
        const double tw = std::ceil(TovraText::measure(chip.text, tileChipStyle(c, c.ink), 0, {.maxLines = 1}).width());
        // The fixed parts leave room for the dot or icon and the insets used in paintContent(): a
        // text of 40 px makes a meta chip 54 wide and the others 74. Wider chips are cut to the
        // available width.
        const double cw = std::min(avail, chip.kind == Chip::Kind::meta ? 14 + tw : 10 + 14 + tw + 10);
        // The test on x lets the first chip of a line stay whatever its width, so no line is left
        // empty. With 204 available, chips of 74, 84 and 54 end at 74 and 164; the third would end
        // at 224 and opens the second line.
        if (x > 0 && x + cw > avail) {
            x = 0;
            ++line;
        }
        chip.rect = QRectF(pad + x, y + line * (kTileChipH + 6), cw, kTileChipH);
        x += cw + 6;
    }
    // One line of chips needs 22 but gets the slot's 28; two lines need 2 * 22 + 6 = 50.
    const double rowH = std::max((line + 1) * kTileChipH + line * 6, kTileSlotH);
    const double rowTop = y;
    // Chips sit level with the state chip on a one-line row.
    if (line == 0)
        for (Chip& chip : g.chips) chip.rect.moveTop(rowTop + (rowH - kTileChipH) / 2);
    // Measured from the row's bottom, so with several chip lines the state chip sits beside the
    // last one. For a 50 px row its top is 23 px below the row's top.
    g.chipSlot = QRectF(w - pad - slotW, rowTop + rowH - kTileSlotH + (kTileSlotH - 26) / 2, slotW, 26);
    g.height = std::ceil(rowTop + rowH + pad);
    return g;
}

// Answers from the painted geometry if the width matches, then from the heights kept by width.
// Other widths are laid out without touching m_geo, so a parent trying several widths does not
// push out the geometry that painting needs.
int TodoTileCard::heightForWidth(int w) const {
    if (w == m_geoWidth) return int(m_geo.height);
    if (const auto it = m_heights.constFind(w); it != m_heights.constEnd()) return *it;
    const int h = int(layout(w).height);
    m_heights.insert(w, h);
    return h;
}

QSize TodoTileCard::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return QSize(w, heightForWidth(w));
}

// The slot is in card coordinates, so a sibling chip has to be shifted by the card's position in
// their common parent. Card and chip must therefore keep the same parent.
void TodoTileCard::placeChip() {
    const Geometry& g = geometryFor(width());
    const QPoint at = m_chip->parentWidget() == this ? QPoint() : pos();
    m_chip->setGeometry(g.chipSlot.toRect().translated(at));
    const int h = int(g.height);
    // setFixedHeight() leads back here through resizeEvent(). The second pass finds the height
    // already right, and this test ends the loop.
    if (height() != h) {
        setFixedHeight(h);
    }
}

void TodoTileCard::resizeEvent(QResizeEvent* e) {
    Pressable::resizeEvent(e);
    placeChip();
}

void TodoTileCard::moveEvent(QMoveEvent* e) {
    Pressable::moveEvent(e);
    // A sibling does not travel with the card, so the chip has to be moved along by hand.
    placeChip();
}

TovraShadows TodoTileCard::surfaceShadows() const {
    if (!m_look.shadow) return {};
    return AppShadows::sm(TovraContext::c(this));
}

void TodoTileCard::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_blend->value();
    const double radius = AppRadii::inner() - (m_compact ? 2 : 0);
    // Fading scales the surface's own alpha instead of replacing it: 255 becomes 150, and an
    // already translucent surface gets fainter in proportion.
    auto fillOf = [&c](const TodoTileLook& l) {
        return l.faded ? ColorMath::withAlpha(c.surface2, c.surface2.alpha() * 150 / 255) : c.surface2;
    };
    const QColor fill = t >= 1 ? fillOf(m_look) : ColorMath::lerp(fillOf(m_was), fillOf(m_look), t);
    const QColor border =
        t >= 1 ? todoRoleColor(c, m_look.border) : ColorMath::lerp(todoRoleColor(c, m_was.border), todoRoleColor(c, m_look.border), t);
    // Half a pixel inwards, so that the 1 px border falls on whole pixels and is not clipped at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, m_look.border == TodoColorRole::line ? 1 : 1.4));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    // The style turns hover lift and hover shadow off, so this thin wash of ink is how the card
    // shows hovering.
    if (isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.ink, 8));
        p.drawRoundedRect(box, radius, radius);
    }

    const Geometry& g = geometryFor(width());
    TovraText::paint(p, g.title, m_task.title, tileTitleStyle(c, m_compact, m_look.boldTitle), {.maxLines = 2});
    if (!g.chevron.isEmpty()) {
        p.save();
        // The origin moves to the chevron's centre first, so the icon turns in place; halfway
        // through the animation, at 0.5, it stands at 90 degrees.
        p.translate(g.chevron.center());
        p.rotate(180 * m_turn->value());
        AppIcon::paint(p, QRectF(-9, -9, 18, 18), TodoIcons::chevronDown(), c.inkSoft);
        p.restore();
    }
    if (!g.time.isEmpty()) {
        const QColor dot = m_look.overdue ? c.stamp : c.inkSoft;
        const QColor ink = m_look.overdue ? c.stamp : c.ink;
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(g.time.left() + 3.5, g.time.center().y()), 3.5, 3.5);
        TovraText::paint(p, g.time.adjusted(13, 0, 0, 0), taskTimeText(m_task), TovraContext::hand(c, ink, 14),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }
    if (!g.note.isEmpty()) TovraText::paint(p, g.note, m_task.note, tileNoteStyle(c), {.maxLines = 2});
    for (const Chip& chip : g.chips) {
        // The insets below belong to the widths reckoned in layout(); changing one without the
        // other cuts the text or leaves a gap.
        const QRectF r = chip.rect;
        switch (chip.kind) {
        case Chip::Kind::category:
            p.setPen(Qt::NoPen);
            p.setBrush(ColorMath::withAlpha(chip.color, 36));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p.setBrush(chip.color);
            p.drawEllipse(QPointF(r.left() + 13, r.center().y()), 3.5, 3.5);
            TovraText::paint(p, r.adjusted(22, 0, -8, 0), chip.text, tileChipStyle(c, c.ink2),
                             {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
            break;
        case Chip::Kind::list:
            p.setPen(QPen(c.line, 1));
            p.setBrush(ColorMath::withAlpha(c.surface, c.surface.alpha()));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
            AppIcon::paint(p, QRectF(r.left() + 7, r.center().y() - 6, 12, 12), TodoIcons::list(), c.inkSoft);
            TovraText::paint(p, r.adjusted(22, 0, -8, 0), chip.text, tileChipStyle(c, c.ink2),
                             {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
            break;
        case Chip::Kind::meta:
            p.setPen(Qt::NoPen);
            p.setBrush(chip.color);
            p.drawEllipse(QPointF(r.left() + 4, r.center().y()), 3.5, 3.5);
            TovraText::paint(p, r.adjusted(13, 0, 0, 0), chip.text, tileChipStyle(c, c.inkSoft),
                             {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
            break;
        }
    }
}

void TodoTileCard::mousePressEvent(QMouseEvent* e) {
    // Stored before the button is looked at, because the long press handler reads it later, when
    // the event is gone.
    m_pressAt = e->globalPosition().toPoint();
    // The right button never reaches Pressable, so opening the menu does not also begin a tap or a
    // long press.
    if (e->button() == Qt::RightButton) {
        e->accept();
        emit menuRequested(m_pressAt);
        return;
    }
    Pressable::mousePressEvent(e);
}

void TodoTileCard::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier))) {
        e->accept();
        // A key has no pointer position, so the menu opens at the card's centre.
        emit menuRequested(mapToGlobal(QPoint(width() / 2, height() / 2)));
        return;
    }
    Pressable::keyPressEvent(e);
}

bool TodoTileCard::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        // The cached chips hold colours taken from the old palette, so a repaint alone would bring
        // those back. The order matters: drop the cache, restyle the chip, then place it by a
        // fresh layout.
        invalidate();
        syncChip();
        placeChip();
        update();
    }
    return Pressable::event(e);
}

// ---------------------------------------------------------------- subtask row

TodoSubtaskRow::TodoSubtaskRow(const TodoSubtask& subtask, QWidget* parent) : Pressable(parent), m_subtask(subtask) {
    setObjectName(u"todo-subtask"_s);
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    PressableStyle s;
    s.pressedScale = 0.995;
    s.radius = AppRadii::small();
    s.hoverLift = 0;
    s.hoverShadow = false;
    setStyle(s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // m_check is still null here, so a step that is already done gets its check mark on this first
    // call.
    setSubtask(subtask);
}

void TodoSubtaskRow::setSubtask(const TodoSubtask& subtask) {
    // Read before m_subtask is replaced. The mark pops in when a step turns done, not on every
    // refresh of one that already was.
    const bool popIn = subtask.done && (!m_check || !m_subtask.done);
    m_subtask = subtask;
    setAccessibleName(subtask.title + (subtask.done ? u"（已完成）"_s : QString()));
    if (!subtask.done) {
        delete m_check;
        m_check = nullptr;
        // Cleared together with the mark, since event() recolours the icon through this pointer.
        m_checkIcon = nullptr;
    } else if (popIn) {
        delete m_check;
        m_checkIcon = new AppIcon(strokeSvg(TodoIcons::check(), 2.6), 16, TovraContext::c(this).mintInk);
        m_check = new TovraPop(m_checkIcon, this);
        m_check->setFixedSize(18, 18);
        m_check->show();
    }
    setFixedHeight(heightForWidth(width() > 0 ? width() : 300));
    // A call without an event just moves the check mark to the new height's middle; the base class
    // and the height logic are skipped.
    resizeEvent(nullptr);
    update();
}

bool TodoSubtaskRow::event(QEvent* e) {
    // The icon got its colour when it was made and has to be told of a new one. The rest of the
    // row reads the palette while painting.
    if (TovraContext::isSkinChange(e) && m_checkIcon) m_checkIcon->setColor(TovraContext::c(this).mintInk);
    return Pressable::event(e);
}

// 58 is the text's left edge at 28 plus 30 kept on the right for the check mark; 16 is 8 px above
// and below. A measured height of 35.1 rounds up to 36 and gives a row of 52. paintContent() uses
// the same insets.
int TodoSubtaskRow::heightForWidth(int w) const {
    const TovraColors c = TovraContext::c(this);
    const TovraTextStyle st = TovraContext::body(c, {.height = 1.35, .size = 13});
    return int(std::ceil(std::max(st.lineHeight(), TovraText::measure(m_subtask.title, st, w - 58, {.maxLines = 2}).height()))) + 16;
}

QSize TodoSubtaskRow::sizeHint() const { return QSize(300, heightForWidth(width() > 0 ? width() : 300)); }

void TodoSubtaskRow::resizeEvent(QResizeEvent* e) {
    if (e) Pressable::resizeEvent(e);
    if (m_check) m_check->move(width() - 28, (height() - 18) / 2);
    // Reacts to a new width alone. The resize caused by setFixedHeight() keeps the width, so it
    // does not come round again.
    if (e && e->oldSize().width() != width()) setFixedHeight(heightForWidth(width()));
}

void TodoSubtaskRow::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool done = m_subtask.done;
    p.setPen(QPen(done ? c.line : c.line2, 1));
    p.setBrush(done ? ColorMath::withAlpha(c.surface2, c.surface2.alpha() * 120 / 255) : c.surface);
    p.drawRoundedRect(box, AppRadii::small(), AppRadii::small());
    p.setPen(Qt::NoPen);
    p.setBrush(done ? c.mint : c.inkSoft);
    p.drawEllipse(QPointF(16, height() / 2.0), 3.5, 3.5);
    TovraText::paint(p, QRectF(28, 8, width() - 58, height() - 16), m_subtask.title,
                     TovraContext::body(c, {.color = done ? c.inkSoft : c.ink2, .height = 1.35, .size = 13}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 2});
}

// ---------------------------------------------------------------- tile

TodoTaskTile::TodoTaskTile(const TodoTask& task, bool compact, QWidget* parent)
    : QWidget(parent), m_task(task), m_compact(compact) {
    setObjectName(u"todo-tile-"_s + task.id);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // The tile is the parent of card and chip alike. The layout gets the card only, as the card
    // places its chip itself.
    m_card = new TodoTileCard(task, compact, this);
    m_card->setAccessibleName(task.title);
    col->addWidget(m_card);
    connect(m_card, &Pressable::activated, this, &TodoTaskTile::tapped);
    connect(m_card, &TodoTileCard::menuRequested, this, [this](QPoint at) { openMenu(at); });
    connect(m_card->stateChip(), &Pressable::activated, this, [this] { openStateMenu(); });
}

void TodoTaskTile::setTask(const TodoTask& task) {
    m_task = task;
    m_card->setAccessibleName(task.title);
    m_card->setTask(task);
    // When the last step goes, the fold closes, so that the next tap opens the editor and no empty
    // box stays behind.
    if (task.subtasks.isEmpty() && m_expanded) {
        m_expanded = false;
        m_card->setExpanded(false);
    }
    // Folded rows are left as they are; tapped() brings them up to date before they are shown
    // again.
    if (m_expanded) syncRows();
    if (m_steps) m_steps->setVisible(m_expanded);
}

void TodoTaskTile::tapped() {
    if (m_task.subtasks.isEmpty()) {
        showTodoEditor(this, std::nullopt, m_task);
        return;
    }
    m_expanded = !m_expanded;
    m_card->setExpanded(m_expanded);
    if (m_expanded) syncRows();
    if (m_steps) m_steps->setVisible(m_expanded);
}

void TodoTaskTile::syncRows() {
    // The steps' box comes with the first unfolding: most tiles never unfold.
    if (!m_steps) {
        m_steps = new QWidget(this);
        m_stepsBox = new QVBoxLayout(m_steps);
        m_stepsBox->setContentsMargins(14, 0, 0, 2);
        m_stepsBox->setSpacing(6);
        // The cast holds because the constructor installs a QVBoxLayout on the tile.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_steps);
    }
    // Rows are kept when ids and order match. That lets a check mark pop in on the existing row
    // and spares the row whose own tap led to the update; any other change rebuilds the lot.
    const bool same = m_rows.size() == m_task.subtasks.size() &&
                      std::equal(m_rows.begin(), m_rows.end(), m_task.subtasks.begin(),
                                 [](TodoSubtaskRow* r, const TodoSubtask& s) { return r->subtask().id == s.id; });
    if (same) {
        for (int i = 0; i < m_rows.size(); ++i) m_rows[i]->setSubtask(m_task.subtasks[i]);
        return;
    }
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const TodoSubtask& s : m_task.subtasks) {
        auto* row = new TodoSubtaskRow(s, m_steps);
        // The handler takes its own copy of the id, as the reference into m_task does not outlive
        // the next setTask().
        const QString id = s.id;
        connect(row, &Pressable::activated, this, [id] { TodoStore::instance().toggleSubtask(id); });
        m_stepsBox->addWidget(row);
        m_rows.append(row);
    }
}

QList<TovraMenuItem> TodoTaskTile::menuItems(const TodoTask& task, const TovraColors& c) {
    QList<TovraMenuItem> out;
    for (const TodoMenuRules::Entry& e : TodoMenuRules::taskMenu(task)) {
        // Entries other than edit and focus get the bin, so a new menu entry needs its own case
        // here.
        const QString icon = e.id == u"edit"_s ? TodoIcons::page() : e.id == u"focus"_s ? TodoIcons::flag() : TodoIcons::bin();
        out.append({.id = e.id, .label = e.label, .icon = strokeSvg(icon, 2), .objectName = u"todo-menu-"_s + e.id,
                    .color = todoRoleColor(c, e.color)});
    }
    return out;
}

// The ids made here are the ones openStateMenu() uses to mark the current state and to read the
// choice; the three places must agree.
QList<TovraMenuItem> TodoTaskTile::stateItems(const TovraColors& c) {
    QList<TovraMenuItem> out;
    for (const TodoStateLook& s : TodoTodayRules::states()) {
        const QString id = s.state == TodoTaskState::todo ? u"todo"_s : s.state == TodoTaskState::doing ? u"doing"_s : u"done"_s;
        out.append({.id = id, .label = TodoMenuRules::stateEntry(s.state), .objectName = u"todo-state-"_s + id,
                    .color = todoRoleColor(c, s.color), .dot = true});
    }
    return out;
}

QCoro::Task<> TodoTaskTile::openMenu(QPoint globalPos) {
    // The tile may be deleted while the menu is open, for instance when its task leaves the list.
    // The guard is tested after the wait, before the tile is touched again.
    QPointer<TodoTaskTile> self(this);
    // A copy, because setTask() may replace m_task during the wait; the choice then applies to the
    // task the menu was opened for.
    const TodoTask task = m_task;
    const auto choice = co_await showTovraMenuAt(this, globalPos, menuItems(task, TovraContext::c(this)), QString(), {.width = 160});
    if (!self || !choice) co_return;
    if (*choice == u"edit"_s) showTodoEditor(self, std::nullopt, task);
    else if (*choice == u"focus"_s) TodoStore::instance().toggleFocus(task);
    else if (*choice == u"delete"_s) TodoStore::instance().deleteTask(task.id);
}

QCoro::Task<> TodoTaskTile::openStateMenu() {
    QPointer<TodoTaskTile> self(this);
    const TodoTask task = m_task;
    const TodoTaskState now = task.state();
    const QString current = now == TodoTaskState::todo ? u"todo"_s : now == TodoTaskState::doing ? u"doing"_s : u"done"_s;
    const auto choice = co_await showTovraMenu(m_card->stateChip(), stateItems(TovraContext::c(this)), current, {.width = 170});
    if (!self || !choice) co_return;
    const TodoTaskState next = *choice == u"done"_s    ? TodoTaskState::done
                               : *choice == u"doing"_s ? TodoTaskState::doing
                                                       : TodoTaskState::todo;
    TodoStore::instance().setTaskState(task, next);
}
