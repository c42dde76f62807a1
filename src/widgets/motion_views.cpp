/*
 * Animates widgets by drawing them faded, shifted or scaled through a graphics effect, without
 * touching their layout geometry except in the column, whose rows also change height. The
 * containers share one pattern: a MotionValue runs, its callback turns the value into a
 * MotionLook, and applyMotionLook installs, updates or removes the effect. Stagger, reveal and pop
 * rest at value 1 and rewind to 0 when their entrance starts. The column animates rows in and out
 * by key, and the cross-fade swaps one child for another. Heroes fly a picture between two routes
 * while both real widgets are held at zero opacity.
 */
#include "widgets/motion_views.h"

#include <QEvent>
#include <QHash>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "theme/motion.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "toolkit/notifier.h"

namespace {

const QEasingCurve& quint() {
    static const QEasingCurve c = TovraCurves::easeOutQuint();
    return c;
}

// E(t), with t >= 1 exactly at rest.
double eased(double t) {
    // The end is returned as an exact 1 because callers test for e >= 1 to drop the effect; a
    // curve value a hair below 1 would leave it installed.
    if (t >= 1) return 1;
    if (t <= 0) return 0;
    return quint().valueForProgress(t);
}

// Natural height of a child at a width.
int naturalHeight(const QWidget* w, int width) {
    // Height-for-width wins over the size hint, and the minimum height is a floor for both: a hint
    // of 20 with a minimum of 32 gives 32. A null child counts as 0, so its row collapses.
    if (!w) return 0;
    if (w->hasHeightForWidth()) return std::max(w->heightForWidth(width), w->minimumHeight());
    return std::max(w->sizeHint().height(), w->minimumHeight());
}

// A wrapper with one child filling it.
QVBoxLayout* fill(QWidget* host, QWidget* child) {
    // Adding the child to the layout makes the host its parent, so the child is destroyed together
    // with the host.
    auto* box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (child) box->addWidget(child);
    return box;
}

}  // namespace

// ---------------------------------------------------------------- effect

void TovraMotionEffect::setLook(const MotionLook& look) {
    // Only a look that reaches further than the last one needs new bounds; a smaller one still
    // fits in the area already announced.
    const bool grow = look.scale > m_look.scale || std::abs(look.offset.x()) > std::abs(m_look.offset.x()) ||
                      std::abs(look.offset.y()) > std::abs(m_look.offset.y());
    m_look = look;
    if (grow) updateBoundingRect();
    update();
}

QRectF TovraMotionEffect::boundingRectFor(const QRectF& r) const {
    // The offset widens both sides whatever its sign, and growth is split between them. At scale
    // 1.1, width 200 and offset -6, each side gains 10 + 6 = 16. A scale below 1 adds nothing.
    const double dx = std::abs(m_look.offset.x());
    const double dy = std::abs(m_look.offset.y());
    const double gx = std::max(0.0, m_look.scale - 1) * r.width() / 2;
    const double gy = std::max(0.0, m_look.scale - 1) * r.height() / 2;
    return r.adjusted(-dx - gx, -dy - gy, dx + gx, dy + gy);
}

void TovraMotionEffect::draw(QPainter* p) {
    // Below half a step of the painter's 256 opacity steps nothing would show.
    if (p->opacity() * m_look.opacity * 256 < 0.5) return;
    // A picture of another size than the widget's is stale.
    if (!m_shot.isNull() && m_shot.deviceIndependentSize() != sourceBoundingRect(Qt::LogicalCoordinates).size())
        m_shot = QPixmap();
    // Always through a picture: controls inside paint through effects of
    // their own, which must not share this painter.
    QPoint at = m_shotAt;
    // In still mode the first picture is kept and later frames only blend and move it. Otherwise
    // m_shot stays null and the source is pictured again for each draw.
    QPixmap pm = m_shot;
    if (pm.isNull()) {
        // NoPad keeps the picture at the widget's own size, which the stale check above compares
        // against.
        pm = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
        if (m_still) {
            m_shot = pm;
            m_shotAt = at;
        }
    }
    if (pm.isNull()) return;
    const QRectF box(at, pm.deviceIndependentSize());
    p->save();
    p->setOpacity(p->opacity() * std::min(1.0, m_look.opacity));
    // Within a quarter pixel of its full size the picture is copied, not resampled.
    const bool scaled = std::abs(m_look.scale - 1) * std::max(box.width(), box.height()) / 2 >= 0.25;
    // The scaling is done about the centre of the box, which is moved to the origin and back. For
    // a box 200 wide, scale 0.998 shifts the edges by 0.2 and is copied, while 0.99 shifts them by
    // 1 and is resampled.
    if (scaled) {
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->translate(m_look.offset);
        p->translate(box.center());
        p->scale(m_look.scale, m_look.scale);
        p->translate(-box.center());
        p->drawPixmap(box, pm, QRectF(pm.rect()));
    } else {
        // A move alone is drawn at whole pixels: a copy, not a resample.
        p->drawPixmap(box.topLeft() + QPointF(std::round(m_look.offset.x()), std::round(m_look.offset.y())), pm);
    }
    p->restore();
}

// Turning it on again keeps a picture already held, so applyMotionLook can pass the flag on every
// frame without forcing a new one.
void TovraMotionEffect::setStill(bool on) {
    m_still = on;
    if (!on) m_shot = QPixmap();
}

// Takes the picture ahead of the first draw. It does nothing outside still mode, for an empty
// widget, or when a picture of the right size is already held.
void TovraMotionEffect::takePicture(QWidget* w) {
    if (!m_still || !w || w->size().isEmpty()) return;
    if (!m_shot.isNull() && m_shot.deviceIndependentSize() == QSizeF(w->size())) return;
    // Drawn once: rendered through this effect, the widget would go into a
    // second picture first.
    const bool was = isEnabled();
    setEnabled(false);
    m_shot = motionPictureOf(w);
    // The earlier state is put back rather than plain true, so an effect that was disabled stays
    // so.
    setEnabled(was);
    m_shotAt = QPoint();
}

// The layout is settled first so the children are in their final places. The pixmap is sized in
// device pixels: a 100 by 40 widget at ratio 2 gives 200 by 80, still 100 by 40 in logical units.
// Only children are drawn over the transparent fill, without the window background. A null or
// empty widget gives a null pixmap.
QPixmap motionPictureOf(QWidget* w) {
    if (!w || w->size().isEmpty()) return {};
    if (QLayout* l = w->layout()) l->activate();
    const qreal dpr = w->devicePixelRatioF();
    QPixmap pm(w->size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    w->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    return pm;
}

// Takes effect only in still mode, so setStill(true) must come first. The picture should match the
// widget's logical size, or draw() drops it as stale.
void TovraMotionEffect::setPicture(QPixmap pm) {
    if (!m_still) return;
    m_shot = std::move(pm);
    m_shotAt = QPoint();
}

void TovraMotionEffect::sourceChanged(ChangeFlags flags) {
    // A new size or a new widget tree makes the picture stale.
    if (flags) m_shot = QPixmap();
    QGraphicsEffect::sourceChanged(flags);
}

// At rest the effect is removed altogether, so the widget paints directly again. QWidget owns its
// effect and deletes the old one when another is set; an effect of a different kind on w would
// therefore be lost once a moving look is applied. That is why the containers put looks on
// wrappers and not on the caller's child.
void applyMotionLook(QWidget* w, const MotionLook& look, bool still) {
    if (!w) return;
    auto* effect = dynamic_cast<TovraMotionEffect*>(w->graphicsEffect());
    if (look.atRest()) {
        if (effect) w->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new TovraMotionEffect(w);
        effect->setStill(still);
        effect->setLook(look);
        w->setGraphicsEffect(effect);
        return;
    }
    effect->setStill(still);
    effect->setLook(look);
}

MotionLook motionLookOf(const QWidget* w) {
    // A widget without this effect reports the default look, the same one the containers use for
    // rest.
    if (auto* effect = w ? dynamic_cast<TovraMotionEffect*>(w->graphicsEffect()) : nullptr) return effect->look();
    return {};
}

// ---------------------------------------------------------------- stagger

TovraStagger::TovraStagger(const QList<QWidget*>& children, QWidget* parent) : TovraStagger(children, Options{}, parent) {}

TovraStagger::TovraStagger(const QList<QWidget*>& children, const Options& options, QWidget* parent)
    : QWidget(parent), m_options(options) {
    const int n = std::max<int>(1, int(children.size()));
    // The last child starts after n - 1 steps and then needs its full time. Four children with a
    // step of 40 and an item time of 300 take 4 * 40 + 300 - 40 = 420 ms. The count is at least 1,
    // so an empty list still gives one item's time.
    m_totalMs = n * options.stepMs + options.itemMs - options.stepMs;
    m_controller = new MotionValue(this, [this] { sync(); }, 1.0);
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    for (QWidget* c : children) addChild(c);
}

// m_totalMs is not worked out again here. A child added after construction takes the next index,
// and its time window is clamped to the end of the existing run.
void TovraStagger::addChild(QWidget* child) {
    if (!child) return;
    // Each child has a wrapper of its own, so one child's fade repaints only it.
    auto* slot = new QWidget(this);
    fill(slot, child);
    m_slots.append(slot);
    m_box->addWidget(slot);
    applyMotionLook(slot, lookOf(int(m_slots.size()) - 1));
}

bool TovraStagger::isRunning() const { return m_controller->isRunning(); }

MotionLook TovraStagger::lookOf(int i) const {
    // Each child's window is a fraction of the whole run. With a step of 40, an item time of 300
    // and a total of 420, child 1 moves from 40/420 = 0.095 to 340/420 = 0.81. An empty window
    // counts as finished, which also avoids a division by zero.
    const double total = std::max(1, m_totalMs);
    const double start = std::clamp(i * m_options.stepMs / total, 0.0, 1.0);
    const double end = std::clamp(start + m_options.itemMs / total, 0.0, 1.0);
    const double v = m_controller->value();
    const double t = end > start ? std::clamp((v - start) / (end - start), 0.0, 1.0) : 1.0;
    const double e = eased(t);
    if (e >= 1) return {};
    // Opacity starts at 0.35, not 0. At e = 0.5 it is 0.675 and half of the shift and rise
    // remains.
    return {.opacity = 0.35 + 0.65 * e, .scale = 1, .offset = QPointF(m_options.shift * (1 - e), m_options.rise * (1 - e))};
}

void TovraStagger::sync() {
    // Children that have finished get the rest look and lose their effect while later ones are
    // still moving.
    for (int i = 0; i < m_slots.size(); ++i) applyMotionLook(m_slots[i], lookOf(i));
}

void TovraStagger::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started) return;
    // The entrance belongs to the first show only. The flag is set before the reduced-motion test,
    // so an entrance skipped there is not made up on a later show.
    m_started = true;
    if (!m_options.animate || Motion::reduced()) {
        m_controller->jumpTo(1.0);
        return;
    }
    m_controller->jumpTo(0.0);
    m_controller->animateTo(1.0, m_totalMs);
}

// ---------------------------------------------------------------- reveal

TovraReveal::TovraReveal(QWidget* child, QWidget* parent) : TovraReveal(child, Options{}, parent) {}

TovraReveal::TovraReveal(QWidget* child, const Options& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_child(child) {
    // The value begins at 1, so a reveal has no effect on it until showEvent rewinds it.
    m_controller = new MotionValue(this, [this] { sync(); }, 1.0);
    fill(this, child);
}

double TovraReveal::progress() const {
    // The controller covers delay and movement in one run. With a delay of 100 and a duration of
    // 300, value 0.25 is 100 ms and gives 0, and 0.625 is 250 ms and gives 0.5. A negative delay
    // adds no time but starts the movement part-way: -90 begins at 0.3. Without a duration the
    // result is 1, which also keeps the division valid.
    const int duration = std::max(0, m_options.delayMs) + std::max(0, m_options.durationMs);
    if (duration < 1 || m_options.durationMs <= 0) return 1;
    return std::clamp((m_controller->value() * duration - m_options.delayMs) / m_options.durationMs, 0.0, 1.0);
}

MotionLook TovraReveal::look() const {
    const double e = eased(progress());
    if (e >= 1) return {};
    return {.opacity = 0.35 + 0.65 * e, .scale = 1, .offset = QPointF(m_options.dx * (1 - e), m_options.dy * (1 - e))};
}

// The look goes on the reveal itself, leaving any effect the child has of its own alone.
void TovraReveal::sync() { applyMotionLook(this, look()); }

void TovraReveal::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started) return;
    // As in the stagger, a first show under reduced motion uses up the entrance.
    m_started = true;
    if (!m_options.enabled || Motion::reduced()) {
        m_controller->jumpTo(1.0);
        return;
    }
    m_controller->jumpTo(0.0);
    m_controller->animateTo(1.0, std::max(0, m_options.delayMs) + m_options.durationMs);
}

// ---------------------------------------------------------------- pop

TovraPop::TovraPop(QWidget* child, QWidget* parent, double fromScale, bool enabled)
    : QWidget(parent), m_from(fromScale), m_enabled(enabled), m_child(child) {
    m_controller = new MotionValue(this, [this] { sync(); }, 1.0);
    fill(this, child);
    // A pop held back by reduced motion plays once motion is allowed again.
    connect(&Motion::changes(), &Notifier::changed, this, [this] {
        // A hidden pop is left for showEvent to start, so it does not play unseen.
        if (isVisible()) maybeStart();
    });
}

MotionLook TovraPop::look() const {
    const double e = eased(m_controller->value());
    if (e >= 1) return {};
    // With a start scale of 0.8, e = 0.5 gives scale 0.9 and opacity 0.7.
    return {.opacity = 0.4 + 0.6 * e, .scale = m_from + (1 - m_from) * e, .offset = {}};
}

void TovraPop::sync() { applyMotionLook(this, look()); }

void TovraPop::maybeStart() {
    // All conditions are tested before m_started is set. A pop refused here has not been used up,
    // and the next show or motion change tries again.
    if (m_started || !m_enabled || Motion::reduced()) return;
    m_started = true;
    m_controller->jumpTo(0.0);
    m_controller->animateTo(1.0, TovraMotion::pop);
}

void TovraPop::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    maybeStart();
}

// ---------------------------------------------------------------- animated column

namespace {

// One row: its child at its natural height, shown through a window whose
// height is a factor of it (a vertical size transition from the top).
class ColumnRow : public QWidget {
public:
    explicit ColumnRow(QWidget* parent) : QWidget(parent) {
        // Fixed height with height-for-width makes the layout give the row exactly what
        // heightForWidth returns, which is how the factor becomes visible.
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // The previous child is neither deleted nor reparented; the caller has to deal with it, as
    // setChildren does. show() is needed because setParent hides a widget.
    void setChild(QWidget* c) {
        m_child = c;
        if (!c) return;
        c->setParent(this);
        c->show();
        placeChild();
        updateGeometry();
    }
    QWidget* child() const { return m_child; }
    void setFactor(double f) {
        f = std::clamp(f, 0.0, 1.0);
        // An unchanged factor returns early and so spares the column a layout pass.
        if (f == m_factor) return;
        m_factor = f;
        updateGeometry();
    }
    double factor() const { return m_factor; }

    bool hasHeightForWidth() const override { return true; }
    // Rounded to whole pixels: a child 81 high at factor 0.5 gives 41.
    int heightForWidth(int w) const override { return int(std::lround(m_factor * naturalHeight(m_child, w))); }
    QSize sizeHint() const override {
        const QSize h = m_child ? m_child->sizeHint() : QSize(0, 0);
        // Before the first layout the row has no width yet, so the child's hinted width stands in
        // for it.
        return {h.width(), heightForWidth(width() > 0 ? width() : h.width())};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent*) override { placeChild(); }
    bool event(QEvent* e) override {
        // A child that changes its size hint changes the row.
        if (e->type() == QEvent::LayoutRequest) {
            // The row has no layout of its own, so a child's changed hint arrives as this event
            // and must be handled by hand.
            placeChild();
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    void placeChild() {
        // The child gets its full natural height whatever the factor is. The row's own edge cuts
        // it off from below, so the content does not squash while the row opens or closes.
        if (m_child) m_child->setGeometry(0, 0, width(), naturalHeight(m_child, width()));
    }
    QPointer<QWidget> m_child;
    double m_factor = 1;
};

}  // namespace

// The bookkeeping for one key. The column's list shares ownership of it, while animations hold
// only weak references. The row and controller pointers turn null by themselves if those objects
// are destroyed.
struct TovraAnimatedColumn::Entry {
    QString key;
    QPointer<ColumnRow> row;
    bool leaving = false;
    QPointer<MotionValue> controller;  // none while the row rests
};

TovraAnimatedColumn::TovraAnimatedColumn(const QList<Child>& children, QWidget* parent, int enterMs)
    : QWidget(parent), m_enterMs(enterMs) {
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    // The first build shows every child at rest.
    for (const Child& c : children) {
        auto e = std::make_shared<Entry>();
        e->key = c.key;
        e->row = new ColumnRow(this);
        e->row->setChild(c.widget);
        m_entries.append(e);
    }
    relayout();
}

TovraAnimatedColumn::~TovraAnimatedColumn() = default;

// Puts the rows into the layout in the order of m_entries. Deleting a taken item frees only the
// layout's item, not the row.
void TovraAnimatedColumn::relayout() {
    // Rows already laid out go back in as items: adding a widget again looks
    // for it through the whole layout and queues a show of it, which for a
    // column of thousands is a stall on every change.
    while (m_box->count() > 0) delete m_box->takeAt(0);
    for (const auto& e : std::as_const(m_entries)) {
        if (!e->row) continue;
        // addItem does not reparent, which is fine here because rows are created with the column
        // as their parent.
        if (e->row->testAttribute(Qt::WA_LaidOut)) m_box->addItem(new QWidgetItemV2(e->row));
        else m_box->addWidget(e->row);
    }
}

// Takes the row and its animation down but leaves the entry itself in m_entries; the caller
// removes it. Children in keepAlive are detached first, as deleting the row would delete them too.
void TovraAnimatedColumn::dropRow(const std::shared_ptr<Entry>& e, const QList<QWidget*>& keepAlive) {
    if (e->controller) e->controller->deleteLater();
    e->controller = nullptr;
    if (!e->row) return;
    // A child handed back under a new entry survives its old row.
    if (QWidget* c = e->row->child(); c && keepAlive.contains(c)) c->setParent(nullptr);
    e->row->hide();
    e->row->deleteLater();
    e->row = nullptr;
}

// Runs one row open or closed. A leaving row counts from 1 down to 0, so it retraces the entrance
// curve backwards.
void TovraAnimatedColumn::startEntry(const std::shared_ptr<Entry>& e, bool leaving) {
    ColumnRow* row = e->row;
    if (!row) return;
    QPointer<ColumnRow> r(row);
    // The frame callback needs the MotionValue that is only being constructed with it. The holder
    // is filled right afterwards, and until then the callback returns early.
    auto holder = std::make_shared<QPointer<MotionValue>>();
    // Opacity and height factor both follow E(value).
    auto frame = [r, holder]() {
        if (!r || !*holder) return;
        const double e = eased(std::clamp((*holder)->value(), 0.0, 1.0));
        r->setFactor(e);
        applyMotionLook(r, {.opacity = e, .scale = 1, .offset = {}});
    };
    // The row is the parent, so the animation cannot outlive the widget it drives.
    auto* mv = new MotionValue(row, frame, leaving ? 1.0 : 0.0);
    *holder = mv;
    e->controller = mv;
    // Applies the starting look by hand, so an entering row is already at zero height and opacity
    // before its first tick.
    frame();
    // Weak references keep a pending animation from prolonging the life of the entry or the
    // column.
    std::weak_ptr<Entry> weak = e;
    QPointer<TovraAnimatedColumn> column(this);
    auto done = [weak, column, mv]() {
        auto entry = weak.lock();
        if (!column || !entry || entry->controller != mv) return;  // superseded
        entry->controller = nullptr;
        mv->deleteLater();
        // A row that has left is removed from the list and the layout; one that has entered is set
        // exactly to rest and loses its effect.
        if (entry->leaving) {
            column->dropRow(entry, {});
            column->m_entries.removeOne(entry);
            column->relayout();
        } else if (entry->row) {
            entry->row->setFactor(1);
            applyMotionLook(entry->row, {});
        }
    };
    // The clock is linear because the frame callback applies the easing itself; a curve here would
    // ease twice.
    if (leaving) mv->animateTo(0.0, exitMs, QEasingCurve(QEasingCurve::Linear), done);
    else mv->animateTo(1.0, m_enterMs, QEasingCurve(QEasingCurve::Linear), done);
}

// Compares the new list with the current rows by key. A key that is still present keeps its row,
// and any running entrance, even when its widget is replaced; a new key gets a row that opens; a
// missing key closes its row. Keys must be unique within a list, since entries are found by key
// alone.
void TovraAnimatedColumn::setChildren(const QList<Child>& children, bool instant) {
    const bool reduced = instant || Motion::reduced();
    QHash<QString, std::shared_ptr<Entry>> byKey;
    for (const auto& e : std::as_const(m_entries)) byKey.insert(e->key, e);
    QSet<QString> newKeys;
    // Widgets in the new list must survive the removal of the rows they used to sit in, for
    // instance when a widget moves to another key.
    QList<QWidget*> newWidgets;
    for (const Child& c : children) {
        newKeys.insert(c.key);
        newWidgets.append(c.widget);
    }

    QList<std::shared_ptr<Entry>> next;
    QList<std::shared_ptr<Entry>> fresh;
    for (const Child& c : children) {
        auto old = byKey.value(c.key);
        if (old && !old->leaving && old->row) {
            if (old->row->child() != c.widget) {
                QWidget* was = old->row->child();
                old->row->setChild(c.widget);
                // A replaced widget is deleted here, unless the new list uses it again elsewhere.
                if (was && !newWidgets.contains(was)) was->deleteLater();
            }
            next.append(old);
            continue;
        }
        if (old) {
            // A key coming back while it leaves enters again from nothing.
            dropRow(old, newWidgets);
            byKey.remove(c.key);
        }
        // This entry replaces the dropped one. The old entry is still in m_entries, but the loop
        // below does not carry it over because its key is in newKeys.
        auto e = std::make_shared<Entry>();
        e->key = c.key;
        e->row = new ColumnRow(this);
        e->row->setChild(c.widget);
        next.append(e);
        if (!reduced) fresh.append(e);
    }

    // Removed rows stay where they were, right after the nearest row that
    // preceded them and is in the new list.
    auto indexOfKey = [&next](const QString& key) -> qsizetype {
        for (qsizetype i = 0; i < next.size(); ++i)
            if (next[i]->key == key) return i;
        return -1;
    };
    // Old rows a, b, c, d with a new list a, d: b goes in after a, then c after b, giving a, b, c,
    // d with b and c closing. A removed row with nothing before it goes to the front.
    std::optional<QString> previous;
    for (const auto& e : std::as_const(m_entries)) {
        if (!newKeys.contains(e->key)) {
            if (reduced) {
                dropRow(e, newWidgets);
                continue;
            }
            const qsizetype at = previous ? indexOfKey(*previous) + 1 : 0;
            next.insert(at, e);
            // A row that is already closing keeps its running animation instead of starting over
            // from full height.
            if (!e->leaving) {
                e->leaving = true;
                if (e->controller) e->controller->deleteLater();
                e->controller = nullptr;
                if (e->row) e->row->setAttribute(Qt::WA_TransparentForMouseEvents);
                startEntry(e, true);
            }
            previous = e->key;
        } else {
            previous = e->key;
        }
    }
    m_entries = next;
    // startEntry sets the height factor to 0 at once, so new rows take up no space when relayout
    // places them.
    for (const auto& e : std::as_const(fresh)) startEntry(e, false);
    relayout();
}

// Includes rows that are still closing.
QStringList TovraAnimatedColumn::keys() const {
    QStringList out;
    for (const auto& e : m_entries) out.append(e->key);
    return out;
}

bool TovraAnimatedColumn::isLeaving(const QString& key) const {
    for (const auto& e : m_entries)
        if (e->key == key) return e->leaving;
    return false;
}

// The raw linear value, not the eased height. A resting row reports 1 and an unknown key 0.
double TovraAnimatedColumn::rowValue(const QString& key) const {
    for (const auto& e : m_entries)
        if (e->key == key) return e->controller ? e->controller->value() : 1.0;
    return 0;
}

QWidget* TovraAnimatedColumn::rowOf(const QString& key) const {
    for (const auto& e : m_entries)
        if (e->key == key) return e->row;
    return nullptr;
}

QWidget* TovraAnimatedColumn::childOf(const QString& key) const {
    for (const auto& e : m_entries)
        if (e->key == key && e->row) return e->row->child();
    return nullptr;
}

// ---------------------------------------------------------------- hero

namespace {

// One shared-element flight: a picture of the destination's child moving
// between the two places above every route; it takes no input.
class HeroFlight : public QWidget {
public:
    // `hidden` lists the two heroes the flight stands in for; the caller sets them to zero
    // opacity, and the destructor brings them back.
    HeroFlight(QPixmap shuttle, QRectF from, QRectF to, QList<QPointer<TovraHero>> hidden)
        : progress(this), m_shuttle(std::move(shuttle)), m_from(from), m_to(to), m_hidden(std::move(hidden)) {
        setObjectName(QStringLiteral("tovra-hero-flight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    ~HeroFlight() override {
        // The two places show their own children again.
        for (auto& h : m_hidden)
            if (h) applyMotionLook(h, {});
    }
    QRectF rectNow() const {
        const double e = std::clamp(TovraCurves::fastOutSlowIn().valueForProgress(std::clamp(progress.value(), 0.0, 1.0)),
                                    0.0, 1.0);
        // Position and size are interpolated together. From (0, 0) 100 by 100 to (40, 200) 300 by
        // 200, halfway along the curve is (20, 100) at 200 by 150.
        return {m_from.topLeft() + (m_to.topLeft() - m_from.topLeft()) * e,
                QSizeF(m_from.width() + (m_to.width() - m_from.width()) * e,
                       m_from.height() + (m_to.height() - m_from.height()) * e)};
    }
    const QList<QPointer<TovraHero>>& hidden() const { return m_hidden; }
    MotionValue progress;

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_shuttle.isNull()) return;
        QPainter p(this);
        const double t = std::clamp(progress.value(), 0.0, 1.0);
        p.setOpacity(0.92 + 0.08 * std::clamp(TovraCurves::fastOutSlowIn().valueForProgress(t), 0.0, 1.0));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r = rectNow();
        // Scaled to cover the flying box, centred: a square thumbnail and
        // the full picture meet without stretching.
        const QSizeF src = m_shuttle.deviceIndependentSize();
        // The larger of the two ratios is the one that covers. A 200 by 100 picture in a 100 by
        // 100 box gives k = 1, and the crop is the middle 100 by 100, starting at x = 50.
        const double k = std::max(r.width() / std::max(1.0, src.width()), r.height() / std::max(1.0, src.height()));
        const QSizeF shown(r.width() / k, r.height() / k);
        const QRectF crop(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
        const double dpr = m_shuttle.devicePixelRatio();
        // drawPixmap takes its source rectangle in device pixels, so the logical crop is
        // multiplied by the ratio.
        p.drawPixmap(r, m_shuttle, QRectF(crop.topLeft() * dpr, crop.size() * dpr));
    }

private:
    QPixmap m_shuttle;
    QRectF m_from, m_to;
    QList<QPointer<TovraHero>> m_hidden;
};

// One list for the whole process. Its guarded pointers may be null once a flight is destroyed, so
// readers test each one.
QList<QPointer<HeroFlight>>& heroFlights() {
    static QList<QPointer<HeroFlight>> list;
    return list;
}

// Lays a page out now, so its heroes know where they will be.
void settleLayouts(QWidget* w) {
    if (!w) return;
    // A parent goes before its children, because their layouts need the size it gives them. Child
    // windows are laid out on their own and are skipped.
    if (w->layout()) w->layout()->activate();
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) settleLayouts(c);
}

// Collects the heroes that can take part: enabled, tagged, not empty, and lying at least partly
// inside `within`. Visibility is asked relative to root, so a page that is not on screen yet can
// still offer its heroes.
QList<TovraHero*> heroesIn(QWidget* root, QWidget* within) {
    QList<TovraHero*> out;
    if (!root) return out;
    for (TovraHero* h : root->findChildren<TovraHero*>()) {
        if (!h->flightEnabled() || h->tag().isEmpty() || !h->isVisibleTo(root) || h->width() <= 0 || h->height() <= 0)
            continue;
        // Off-screen heroes (pages of a pager beside the one on show) stay.
        const QRect r(h->mapTo(within, QPoint(0, 0)), h->size());
        if (!r.intersects(within->rect())) continue;
        out.append(h);
    }
    // findChildren returns descendants only, so a root that is itself a hero is added here.
    if (auto* self = qobject_cast<TovraHero*>(root)) out.prepend(self);
    return out;
}

void flyHeroes(Navigator* nav, Route* route, bool opening, int ms) {
    if (Motion::reduced() || ms <= 0 || !route || !route->widget()) return;
    Route* other = nullptr;
    if (opening) {
        // An opening route is paired with the one just beneath it, so the first route has no
        // partner and nothing flies. A closing route is paired with whatever top() gives.
        const qsizetype i = nav->routes().indexOf(route);
        if (i > 0) other = nav->routes()[i - 1];
    } else {
        other = nav->top();
    }
    if (!other || !other->widget()) return;
    settleLayouts(route->widget());
    const QList<TovraHero*> mine = heroesIn(route->widget(), nav);
    if (mine.isEmpty()) return;
    const QList<TovraHero*> theirs = heroesIn(other->widget(), nav);
    for (TovraHero* h : mine) {
        TovraHero* match = nullptr;
        for (TovraHero* o : theirs)
            if (o->tag() == h->tag() && !o->inFlight()) {
                match = o;
                break;
            }
        if (!match || h->inFlight()) continue;
        TovraHero* from = opening ? match : h;
        TovraHero* to = opening ? h : match;
        const QRectF a(from->mapTo(nav, QPoint(0, 0)), from->size());
        const QRectF b(to->mapTo(nav, QPoint(0, 0)), to->size());
        // The shuttle is the destination's child, pictured before both
        // places are emptied for the flight.
        QWidget* source = to->child() ? to->child() : to;
        const QPixmap shuttle = source->grab();
        auto* flight = new HeroFlight(shuttle, a, b, {from, to});
        // Zero opacity, unlike hide(), leaves both heroes their space in the layout.
        applyMotionLook(from, {.opacity = 0, .scale = 1, .offset = {}});
        applyMotionLook(to, {.opacity = 0, .scale = 1, .offset = {}});
        nav->addOverlay(flight, true);
        heroFlights().append(flight);
        QPointer<HeroFlight> f(flight);
        flight->progress.jumpTo(0);
        // Linear, since rectNow applies the curve. At the end the flight leaves the list first, so
        // inFlight() is false at once, and the heroes reappear when the deferred deletion runs the
        // destructor.
        flight->progress.animateTo(1.0, ms, QEasingCurve(QEasingCurve::Linear), [f] {
            if (!f) return;
            heroFlights().removeAll(f);
            f->hide();
            f->deleteLater();
        });
    }
}

}  // namespace

TovraHero::TovraHero(const QString& tag, QWidget* child, QWidget* parent) : QWidget(parent), m_tag(tag), m_child(child) {
    fill(this, child);
}

TovraHero::~TovraHero() = default;

bool TovraHero::inFlight() const {
    // The const_cast is only there to compare with the list's non-const pointers.
    for (const auto& f : heroFlights())
        if (f && f->hidden().contains(const_cast<TovraHero*>(this))) return true;
    return false;
}

int TovraHero::flightCount() {
    int n = 0;
    for (const auto& f : heroFlights()) n += f ? 1 : 0;
    return n;
}

QRectF TovraHero::currentFlightRect() {
    // With several flights in the air, this is the earliest started one still alive.
    for (const auto& f : heroFlights())
        if (f) return f->rectNow();
    return {};
}

void TovraHero::attach(Navigator* nav) {
    // The property marks a navigator that is already connected, so many heroes shown in it still
    // lead to one connection and one flight per pair. The navigator is also the connection's
    // context, which ends it with the navigator.
    if (!nav || nav->property("tovraHeroes").toBool()) return;
    nav->setProperty("tovraHeroes", true);
    QObject::connect(nav, &Navigator::transitionStarting, nav,
                     [nav](Route* route, bool opening, int ms) { flyHeroes(nav, route, opening, ms); });
}

void TovraHero::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Heroes connect their navigator when shown, so flights are possible only after a first hero
    // has appeared in it. A hero outside a navigator is ignored by attach().
    attach(Navigator::of(this));
}

// ---------------------------------------------------------------- cross-fade

TovraCrossFade::TovraCrossFade(int durationMs, QWidget* parent) : QWidget(parent), m_durationMs(durationMs) {
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    m_t = new MotionValue(this, [this] { sync(); }, 1.0);
}

void TovraCrossFade::dropOutgoing() {
    if (m_outgoing) {
        m_outgoing->hide();
        m_outgoing->deleteLater();
    }
    m_outgoing = nullptr;
    // Releases the height that setChild held for the fading content.
    setMinimumHeight(0);
}

void TovraCrossFade::setChild(QWidget* child, bool animate) {
    // Looks go on plain wrappers: a control's own effect stays untouched inside.
    const bool fade = animate && m_host && m_host->isVisible() && !TovraMotion::reduced() && m_durationMs > 0;
    // Any fade still under way loses its old content here, so there are at most two layers: the
    // current host, which may now become the outgoing one, and the new one.
    dropOutgoing();
    if (m_host) {
        m_box->removeWidget(m_host);
        if (fade) {
            // The old content stays where it was, beneath, taking no input, until it has faded.
            m_outgoing = m_host;
            m_outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Without this, keyboard focus could still move into content that is about to be
            // deleted.
            for (QWidget* w : m_outgoing->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
            m_outgoing->lower();
            // The old height is held as a minimum, so shorter new content does not make the area
            // shrink in the middle of the fade.
            setMinimumHeight(m_outgoing->height());
        } else {
            m_host->hide();
            // Deleting the host deletes the old child inside it as well.
            m_host->deleteLater();
        }
    }
    // A null child is allowed: the old content then fades out over nothing.
    m_child = child;
    m_host = nullptr;
    if (child) {
        m_host = new QWidget(this);
        fill(m_host, child);
        m_box->addWidget(m_host);
        // Shown now rather than on the next turn, so it can take the focus at once.
        if (isVisible()) m_host->show();
    }
    if (!fade) {
        // Ends a fade that was still running and returns the new host to the rest look.
        m_t->jumpTo(1);
        sync();
        return;
    }
    m_t->animate(0, 1, m_durationMs, TovraCurves::linear(), [this] {
        dropOutgoing();
        sync();
    });
    sync();
}

bool TovraCrossFade::isRunning() const { return m_t->isRunning(); }

double TovraCrossFade::incomingOpacity() const {
    const double t = m_t->value();
    // An exact 1 at the end lets applyMotionLook remove the effect.
    return t >= 1 ? 1 : TovraCurves::easeOut().valueForProgress(std::clamp(t, 0.0, 1.0));
}

double TovraCrossFade::outgoingOpacity() const {
    if (!m_outgoing) return 0;
    const double t = m_t->value();
    // The old content fades on a different curve from the new, so the two opacities need not add
    // up to 1.
    return t >= 1 ? 0 : 1 - TovraCurves::easeIn().valueForProgress(std::clamp(t, 0.0, 1.0));
}

void TovraCrossFade::sync() {
    if (m_host) applyMotionLook(m_host, {.opacity = incomingOpacity()});
    // The outgoing side is drawn in still mode, so its picture can be reused while it fades; the
    // incoming side stays live.
    if (m_outgoing) applyMotionLook(m_outgoing, {.opacity = std::max(0.0, outgoingOpacity())}, true);
}
