/*
 * Draws the placeholders for content that is still loading and the message shown in place of
 * content. A skeleton joins a shared ticker when shown and leaves it when hidden or destroyed. The
 * ticker only asks for repaints; each paint works out the position of its highlight from the
 * clock, so no shape keeps animation state of its own. The presets build widget trees from these
 * shapes, and the tile grid places its shapes by hand because their height follows from the width.
 * The empty state stacks a badge, centred texts and an optional button, and its texts look up
 * their style again at each measure and paint.
 */
#include "widgets/feedback.h"

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/notifier.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The one ticker of every skeleton: it runs while a skeleton is on show and
// motion is not reduced, and repaints them all on each frame.
class SkeletonTicker : public QObject {
public:
    // Since the object is never deleted, a skeleton destroyed late in shutdown can still call
    // remove() on it; a plain static object could be gone by then.
    static SkeletonTicker& instance() {
        static SkeletonTicker* t = new SkeletonTicker;  // lives for the whole process
        return *t;
    }
    // The set ignores a widget added twice, so repeated show events need no counting. The first
    // widget in starts the frames unless motion is reduced.
    void add(QWidget* w) {
        m_shown.insert(w);
        decide();
    }
    // Removing a widget that is not in the set does nothing, which matters because a skeleton that
    // is hidden and later destroyed calls this twice. The last widget out stops the frames.
    void remove(QWidget* w) {
        m_shown.remove(w);
        decide();
    }
    bool running() const { return m_frames->isRunning(); }

private:
    SkeletonTicker() {
        // The animated value itself is not read: a frame is only a cue to repaint, and the shapes
        // take their phase from the clock.
        m_frames = new MotionValue(this, [this] {
            // update() only queues a paint, so the set does not change while it is being walked.
            for (QWidget* w : std::as_const(m_shown)) w->update();
        });
        // A switch to reduced motion stops the frames, so without this extra repaint the shapes
        // would stay frozen in mid-shimmer instead of turning flat.
        connect(&TovraMotion::changes(), &Notifier::changed, this, [this] {
            decide();
            for (QWidget* w : std::as_const(m_shown)) w->update();
        });
    }
    // Brings the frames in line with the set and the motion setting. It acts only when the wanted
    // and the actual state differ, so a second skeleton coming on show does not restart the loop.
    void decide() {
        const bool want = !m_shown.isEmpty() && !TovraMotion::lite();
        if (want && !m_frames->isRunning()) m_frames->loop(TovraSkeleton::kPeriodMs);
        else if (!want && m_frames->isRunning()) m_frames->jumpTo(0);
    }
    // Not owned. A widget must leave the set before it dies, as the frame callback calls update()
    // on every pointer in it.
    QSet<QWidget*> m_shown;
    MotionValue* m_frames = nullptr;
};

// Tiles in columns at a fixed aspect ratio; answers height-for-width.
class SkeletonGrid : public QWidget {
public:
    // At least one column and a positive aspect are forced here, because both are divisors in the
    // size sums below.
    SkeletonGrid(int columns, int tiles, double aspect, QMargins padding)
        : m_columns(std::max(1, columns)), m_aspect(aspect > 0 ? aspect : 1), m_padding(padding) {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
        for (int i = 0; i < tiles; ++i) {
            auto* shape = new TovraSkeleton(std::nullopt, 10, AppRadii::inner(), false, this);
            // The skeleton's constructor fixed its height at 10 px. Lifting the maximum lets
            // resizeEvent() stretch the shape to fill its tile.
            shape->setMaximumHeight(QWIDGETSIZE_MAX);
            auto* bar = new TovraSkeleton(std::nullopt, 11, std::nullopt, false, this);
            bar->setWidthFactor(0.6);
            m_tiles.append(std::make_pair(shape, bar));
        }
    }
    bool hasHeightForWidth() const override { return true; }
    // The row count is rounded up: 5 tiles in 2 columns give (5 + 1) / 2 = 3 rows. With 10 px
    // padding, aspect 1 and a width of 320, a tile is 145 wide, so the height is 20 + 3 * 145 + 2
    // * 10 = 475. No tiles leave just the padding.
    int heightForWidth(int w) const override {
        const int rows = (int(m_tiles.size()) + m_columns - 1) / m_columns;
        if (rows == 0) return m_padding.top() + m_padding.bottom();
        return int(std::ceil(m_padding.top() + m_padding.bottom() + rows * tileWidth(w) / m_aspect + (rows - 1) * kGap));
    }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    // Tiles fill row by row: with 3 columns, tile 4 lands in column 1 of row 1. Positions are
    // computed as fractions and rounded per tile, so rounding errors do not add up across the
    // grid.
    void resizeEvent(QResizeEvent*) override {
        const double tw = tileWidth(width()), th = tw / m_aspect;
        for (int i = 0; i < m_tiles.size(); ++i) {
            const double x = m_padding.left() + (i % m_columns) * (tw + kGap);
            const double y = m_padding.top() + (i / m_columns) * (th + kGap);
            // The tile's height is shared out as shape, 8 px gap and 11 px bar: a 145 px tile
            // leaves 126 for the shape. The floor at 0 covers tiles lower than gap and bar
            // together.
            const int shapeH = std::max(0, int(std::lround(th)) - 8 - 11);
            m_tiles[i].first->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(tw)), shapeH);
            m_tiles[i].second->setGeometry(int(std::lround(x)), int(std::lround(y)) + shapeH + 8, int(std::lround(tw)), 11);
        }
    }

private:
    static constexpr int kGap = 10;
    // Gaps lie only between columns, hence one fewer than there are columns. A width smaller than
    // padding and gaps gives 0 rather than a negative tile.
    double tileWidth(int w) const {
        return std::max(0.0, (w - m_padding.left() - m_padding.right() - (m_columns - 1) * kGap) / double(m_columns));
    }
    int m_columns;
    double m_aspect;
    QMargins m_padding;
    QList<std::pair<TovraSkeleton*, TovraSkeleton*>> m_tiles;
};

// The presets cast this widget's layout to QVBoxLayout without a check, so it has to stay one. Top
// alignment keeps the rows together when the widget is given more height than they need.
QWidget* column(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->setAlignment(Qt::AlignTop);
    return w;
}

}  // namespace

// ---------------------------------------------------------------- skeleton

TovraSkeleton::TovraSkeleton(std::optional<int> width, int height, std::optional<double> radius, bool circle,
                             QWidget* parent)
    : QWidget(parent), m_width(width), m_height(height), m_radius(radius), m_circle(circle) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // For a circle with a width the height argument is ignored, so both sides are equal.
    const int h = circle && width ? *width : height;
    if (width) setFixedSize(*width, h);
    else {
        setFixedHeight(h);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

// By the time the base destructor runs, hideEvent() of this class is no longer reached, so a
// skeleton destroyed while on show has to leave the ticker here or its pointer would dangle there.
TovraSkeleton::~TovraSkeleton() { SkeletonTicker::instance().remove(this); }

// Only the painted part shrinks; the widget keeps its full width in the layout.
void TovraSkeleton::setWidthFactor(double f) {
    m_factor = std::clamp(f, 0.0, 1.0);
    update();
}

// The second modulo brings moments before the epoch into range too: -100 gives -100, then 1300, so
// the phase is about 0.93. The result is at least 0 and below 1.
double TovraSkeleton::phaseAt(qint64 ms) {
    const qint64 m = ((ms % kPeriodMs) + kPeriodMs) % kPeriodMs;
    return double(m) / kPeriodMs;
}

double TovraSkeleton::phase() { return phaseAt(Clock::nowMs()); }

bool TovraSkeleton::ticking() { return SkeletonTicker::instance().running(); }

bool TovraSkeleton::shimmering() const { return !TovraMotion::lite(); }

// Alpha 179 is about 70 %, so on a light palette some of the background shows through the shape.
QColor TovraSkeleton::baseColor(const TovraColors& c) {
    return c.dark ? c.surface2 : ColorMath::withAlpha(c.accentLt, 179);
}

QColor TovraSkeleton::highlightColor(const TovraColors& c) {
    return ColorMath::lerp(baseColor(c), QColor(Qt::white), c.dark ? 0.06 : 0.5);
}

double TovraSkeleton::radius() const { return m_radius.value_or(AppRadii::xs()); }

QSize TovraSkeleton::sizeHint() const {
    const int h = m_circle && m_width ? *m_width : m_height;
    return QSize(m_width.value_or(100), h);
}

// Both the shape and the highlight are measured on the narrowed box, so a bar at 60 % has the band
// cross just those 60 %.
void TovraSkeleton::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width() * m_factor, height());
    QPainterPath shape;
    if (m_circle) shape.addEllipse(box);
    else {
        // Capping the radius at half the shorter side makes a low bar end in half circles at most:
        // 6 px for a bar 12 px high.
        const double r = std::min(radius(), std::min(box.width(), box.height()) / 2);
        shape.addRoundedRect(box, r, r);
    }
    const QColor base = baseColor(c);
    if (!shimmering()) {
        p.fillPath(shape, base);
        return;
    }
    const auto [from, to] = bandAt(phase());
    // Turns alignment units into pixels. On a 200 px box at phase 0.5 the band runs from -0.6 to
    // 0.6, which is 40 to 160. Its bright centre travels from -20 at phase 0 to 220 at phase 1, so
    // it enters and leaves outside the box.
    auto px = [&box](double a) { return box.left() + (a + 1) / 2 * box.width(); };
    QLinearGradient g(px(from), 0, px(to), 0);
    // Padding continues the end colours, so whatever lies beyond the band is painted in the base
    // colour.
    g.setSpread(QGradient::PadSpread);
    g.setColorAt(0, base);
    g.setColorAt(0.5, highlightColor(c));
    g.setColorAt(1, base);
    p.fillPath(shape, g);
}

void TovraSkeleton::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    SkeletonTicker::instance().add(this);
}

void TovraSkeleton::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    SkeletonTicker::instance().remove(this);
}

bool TovraSkeleton::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

// The bars are created without a parent; adding them to the layout hands them to the column. A
// column made without a parent belongs to the caller.
QWidget* TovraSkeleton::lines(QWidget* parent) {
    QWidget* col = column(parent);
    col->setAccessibleName(QString());
    auto* l = static_cast<QVBoxLayout*>(col->layout());
    l->addWidget(new TovraSkeleton(std::nullopt, 12));
    l->addSpacing(10);
    auto* second = new TovraSkeleton(std::nullopt, 12);
    second->setWidthFactor(0.6);
    l->addWidget(second);
    return col;
}

// Each card holds a 36 px circle beside two short bars, then the two text lines from lines(). The
// name bars take 12 + 6 + 9 = 27 px and are centred against the circle. The 12 px gap follows the
// last card as well.
QWidget* TovraSkeleton::feed(QWidget* parent) {
    QWidget* col = column(parent);
    auto* l = static_cast<QVBoxLayout*>(col->layout());
    for (int i = 0; i < 3; ++i) {
        QWidget* inner = column(nullptr);
        auto* il = static_cast<QVBoxLayout*>(inner->layout());
        auto* row = new QWidget;
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(12);
        rl->addWidget(new TovraSkeleton(36, 36, std::nullopt, true), 0, Qt::AlignTop);
        QWidget* names = column(nullptr);
        auto* nl = static_cast<QVBoxLayout*>(names->layout());
        auto* a = new TovraSkeleton(std::nullopt, 12);
        a->setWidthFactor(0.35);
        auto* b = new TovraSkeleton(std::nullopt, 9);
        b->setWidthFactor(0.2);
        nl->addWidget(a);
        nl->addSpacing(6);
        nl->addWidget(b);
        rl->addWidget(names, 1, Qt::AlignVCenter);
        il->addWidget(row);
        il->addSpacing(16);
        il->addWidget(lines());
        auto* card = new TovraCard(inner);
        card->setPadding(QMargins(16, 16, 16, 16));
        l->addWidget(card);
        l->addSpacing(12);
    }
    return col;
}

QWidget* TovraSkeleton::grid(int columns, int tiles, double aspect, QMargins padding, QWidget* parent) {
    auto* w = new SkeletonGrid(columns, tiles, aspect, padding);
    if (parent) w->setParent(parent);
    return w;
}

// ---------------------------------------------------------------- empty state

namespace {

// The round badge behind the empty state's icon.
class EmptyBadge : public QWidget {
public:
    EmptyBadge(const QString& icon, int size) : m_icon(icon), m_size(size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pulled in by half a pixel on each side, so the 1 px outline, which straddles the edge of
        // the ellipse, stays inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QRadialGradient g(r.center(), m_size / 2.0);
        g.setColorAt(0, c.accentLt);
        g.setColorAt(1, ColorMath::withAlpha(c.accentLt, 102));
        p.setBrush(g);
        p.setPen(QPen(ColorMath::withAlpha(c.accent, 64), 1));
        p.drawEllipse(r);
        // The icon scales with the badge: about 27 px in the 64 px badge and about 20 px in the
        // compact 48 px one.
        const double s = m_size * 0.42;
        if (!m_icon.isEmpty())
            AppIcon::paint(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), m_icon, c.accentInk);
    }

private:
    QString m_icon;
    int m_size;
};

// Centred plain text that wraps and answers height-for-width.
class CentredText : public QWidget {
public:
    // The style is passed as a function rather than a value, so a change of palette reaches the
    // text without rebuilding it. A maximum width of 0 or less sets no limit.
    CentredText(QString text, std::function<TovraTextStyle(const QWidget*)> style, int maxWidth)
        : m_text(std::move(text)), m_style(std::move(style)), m_max(maxWidth) {
        setAccessibleName(m_text);
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
        if (maxWidth > 0) setMaximumWidth(maxWidth);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        return int(std::ceil(TovraText::measure(m_text, m_style(this), w, {.alignment = Qt::AlignHCenter}).height()));
    }
    QSize sizeHint() const override {
        const QSizeF s = TovraText::measure(m_text, m_style(this), m_max > 0 ? m_max : 0, {.alignment = Qt::AlignHCenter});
        return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TovraText::paint(p, QRectF(rect()), m_text, m_style(this), {.alignment = Qt::AlignHCenter | Qt::AlignTop});
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    QString m_text;
    std::function<TovraTextStyle(const QWidget*)> m_style;
    int m_max;
};

}  // namespace

// The arguments are moved into m_args first, so the body must read them from there; args itself
// has been emptied by then.
TovraEmptyState::TovraEmptyState(Args args, QWidget* parent) : QWidget(parent), m_args(std::move(args)) {
    const bool compact = m_args.compact;
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(24, compact ? 16 : 32, 24, compact ? 16 : 32);
    l->setSpacing(0);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    l->addWidget(new EmptyBadge(m_args.icon, compact ? 48 : 64), 0, Qt::AlignHCenter);
    l->addSpacing(compact ? 12 : 16);
    const double titleSize = compact ? 16 : 18;
    // The title size is captured by value because the style function outlives this constructor.
    l->addWidget(new CentredText(m_args.title,
                                 [titleSize](const QWidget* w) {
                                     return TovraContext::heading(w, {.size = titleSize});
                                 },
                                 0),
                 0, Qt::AlignHCenter);
    if (!m_args.hint.isEmpty()) {
        l->addSpacing(6);
        l->addWidget(new CentredText(m_args.hint,
                                     [](const QWidget* w) {
                                         const TovraColors c = TovraContext::c(w);
                                         return TovraContext::body(c, {.color = c.inkSoft, .height = 1.5, .size = 13});
                                     },
                                     320),
                     0, Qt::AlignHCenter);
    }
    // A label without an action, or an action without a label, gives no button; m_button then
    // stays null and hasAction() answers false.
    if (!m_args.actionLabel.isEmpty() && m_args.action) {
        l->addSpacing(compact ? 12 : 16);
        m_button = new TovraButton(m_args.actionLabel, TovraButtonStyle::accent);
        m_button->setHeight(compact ? 36 : 42);
        connect(m_button, &Pressable::activated, this, [this] {
            if (m_args.action) m_args.action();
        });
        l->addWidget(m_button, 0, Qt::AlignHCenter);
    }
}
