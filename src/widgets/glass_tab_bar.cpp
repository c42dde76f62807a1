/*
 * Lays a strip of tabs in a glass dock, with an optional round button beside it, on an inner row
 * centred in the bar. New tabs, given directly or read from a builder when its notifier fires, go
 * through rebuild(), which fills the strip, syncs the dock and then places the row. Hiding moves
 * no widget: two animated values feed a graphics effect on the row, which draws it lower and
 * fainter.
 */
#include "widgets/glass_tab_bar.h"

#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/notifier.h"

#include <QGraphicsEffect>
#include <QPainter>

// Draws the bar moved down and faded while it hides or shows.
class SlideFadeEffect : public QGraphicsEffect {
public:
    explicit SlideFadeEffect(QObject* parent) : QGraphicsEffect(parent) {}
    double offset = 0;
    double opacity = 1;
    // Extends the area downwards by the slide, as the picture is drawn that far below its source.
    QRectF boundingRectFor(const QRectF& r) const override { return r.adjusted(0, 0, 0, std::abs(offset)); }

protected:
    void draw(QPainter* p) override {
        if (opacity <= 0.001) return;
        p->save();
        // Multiplies with the painter's own opacity, so a fade already set on it is kept.
        p->setOpacity(p->opacity() * opacity);
        // Always through a picture of the bar: its glass paints through
        // effects of its own, which must not share this painter's device.
        QPoint at;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
        // The call above fills in where the picture's corner belongs; the slide is added to that.
        p->drawPixmap(QPointF(at) + QPointF(0, offset), pm);
        p->restore();
    }
};

GlassTabBar::GlassTabBar(QList<GlassTab> tabs, int current, bool showAssistant, QWidget* parent)
    : QWidget(parent), m_tabs(std::move(tabs)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedHeight(kWidgetHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QWidget(this);
    m_row->setAttribute(Qt::WA_NoSystemBackground);
    m_strip = new TovraTabStrip(itemsOf(m_tabs), current, kItemWidth, kHeight);
    m_dock = new TovraTabDock(m_strip, m_row);
    if (showAssistant) {
        m_avatar = new ZuzuAvatarButton(62, m_row);
        connect(m_avatar, &Pressable::activated, this, &GlassTabBar::assistantRequested);
    }
    connect(m_strip, &TovraTabStrip::changed, this, &GlassTabBar::changed);
    m_effect = new SlideFadeEffect(m_row);
    // The row takes ownership of the effect. It sits on the row and not on the bar, so the bar's
    // own geometry is unaffected.
    m_row->setGraphicsEffect(m_effect);
    auto sync = [this] {
        m_effect->offset = slideOffset();
        m_effect->opacity = fadeOpacity();
        m_effect->update();
    };
    // The callback reads both m_slide and m_fade, so both must exist by the time it first runs.
    m_slide = new MotionValue(this, sync, 0.0);
    m_fade = new MotionValue(this, sync, 0.0);
    relayout();
}

// An SVG icon wins: the glyph is passed on only when there is none.
QList<TovraTabItem> GlassTabBar::itemsOf(const QList<GlassTab>& tabs) {
    QList<TovraTabItem> items;
    for (const GlassTab& t : tabs)
        items.append({.label = t.label,
                      .svg = t.svg,
                      .glyph = t.svg.isEmpty() ? t.glyph : QString(),
                      .semanticLabel = t.semanticLabel,
                      .dot = t.dot,
                      .dotColor = t.dotColor,
                      .key = t.key});
    return items;
}

void GlassTabBar::rebuild() {
    ++m_rebuilds;
    if (m_builder) m_tabs = m_builder();
    m_strip->setItems(itemsOf(m_tabs));
    m_dock->sync();
    // Comes last because it reads the dock's width, which has to match the new items.
    relayout();
}

void GlassTabBar::setTabs(QList<GlassTab> tabs) {
    m_tabs = std::move(tabs);
    // Without this, rebuild() would overwrite the new tabs with the builder's.
    m_builder = nullptr;
    rebuild();
}

void GlassTabBar::setTabsBuilder(std::function<QList<GlassTab>()> builder, Notifier* listenable) {
    m_builder = std::move(builder);
    // Drops the previous notifier, which would otherwise go on triggering rebuilds. With no new
    // one, the builder runs just once, below.
    disconnect(m_listen);
    m_listenable = listenable;
    if (listenable) m_listen = connect(listenable, &Notifier::changed, this, &GlassTabBar::rebuild);
    rebuild();
}

void GlassTabBar::setCurrentIndex(int i) { m_strip->setCurrentIndex(i); }

void GlassTabBar::setColors(std::optional<QColor> active, std::optional<QColor> inactive) {
    m_strip->setColors(active, inactive);
}

void GlassTabBar::setPalette(std::optional<TovraColors> palette) {
    if (palette) TovraContext::recolor(this, *palette);
    else TovraContext::clearRecolor(this);
}

void GlassTabBar::setShown(bool visible) {
    if (visible == m_shown) return;
    m_shown = visible;
    // A hidden bar lets every tap through to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    const int ms = TovraMotion::guard(TovraMotion::tabBarHide);
    // Both run for the same time, but the slide covers most of its way early while the fade is
    // even. Calling this again midway sends both to the new target.
    m_slide->animateTo(visible ? 0.0 : 1.0, ms, TovraCurves::easeOutQuint());
    m_fade->animateTo(visible ? 0.0 : 1.0, ms, TovraCurves::linear());
}

double GlassTabBar::hideProgress() const { return m_fade->value(); }
// Fully hidden is 1.5 x 62 = 93 px down.
double GlassTabBar::slideOffset() const { return m_slide->value() * 1.5 * kHeight; }
double GlassTabBar::fadeOpacity() const { return 1.0 - m_fade->value(); }

QSize GlassTabBar::sizeHint() const { return QSize(m_row->width() + 2 * TovraTabBar::kMargin, kWidgetHeight); }

void GlassTabBar::relayout() {
    // The row keeps the shadows' room around the dock so they are not cut.
    const int room = TovraTabBar::kShadowRoom;
    int w = m_dock->width();
    if (m_avatar) w += 10 + m_avatar->width();
    m_row->resize(w + 2 * room, height());
    m_dock->move(room, room);
    if (m_avatar) m_avatar->move(room + m_dock->width() + 10, room + (kHeight - m_avatar->height()) / 2);
    // Centres the visible content, not the row with its shadow room. In a bar 400 wide, a dock of
    // 294 and a button of 62 make w = 366; the row starts at 17 - room, so the dock lands at 17.
    m_row->move((width() - w) / 2 - room, 0);
    updateGeometry();
}

void GlassTabBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}
