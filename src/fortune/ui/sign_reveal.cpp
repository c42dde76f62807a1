/*
 * Draws the animated pieces of the sign card, plus a few still ones such as placeholder bars, a
 * faint aura and a small stamp. The moving widgets share one clock, the controller's reveal value:
 * its frame signal makes them look at the value again, and all but the card-wide overlay turn it
 * into their own progress with a delay. The title, the seal and the overlay also remember what
 * they last drew, so one more repaint follows the end of the motion and idle frames cost none.
 * Without a controller the delayed widgets show their finished state and the overlay stays empty.
 */
#include "fortune/ui/sign_reveal.h"

#include <QConicalGradient>
#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "fortune/sign_dialog_controller.h"
#include "fortune/sign_faces.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/motion_views.h"

using namespace Qt::StringLiterals;

namespace {

// Gives a widget's own progress within the shared reveal. With no controller it answers 1, which
// callers treat as finished, so the content is shown at rest instead of staying hidden.
double signRevealValueOf(const SignDialogController* c, int delayMs) {
    if (!c) return 1;
    return signRevealLocal(c->reveal()->value(), SignDialogController::kRevealMs, delayMs);
}

TovraTextStyle signTitleStyle(const TovraColors& c) {
    TovraTextStyle s = TovraContext::display(c.ink, 23, {.weight = 700, .height = 1.25});
    return s;
}

// Measuring and painting must use the same options and style, or the height reserved for the title
// would not match the lines drawn. Text beyond two lines ends in an ellipsis.
TovraTextOptions signTitleOptions() {
    TovraTextOptions o;
    o.maxLines = 2;
    o.ellipsis = true;
    return o;
}

}  // namespace

// ---------------------------------------------------------------- reveal item

SignRevealItem::SignRevealItem(SignDialogController* controller, QWidget* child, int delayMs, double rise,
                               QWidget* parent)
    : QWidget(parent), m_controller(controller), m_child(child), m_delayMs(delayMs), m_rise(rise) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    if (controller) connect(controller, &SignDialogController::frame, this, &SignRevealItem::sync);
    // Applies the starting look at once; otherwise the child could show at full opacity until the
    // first frame signal arrives.
    sync();
}

double SignRevealItem::local() const { return signRevealValueOf(m_controller, m_delayMs); }

void SignRevealItem::sync() {
    const double l = local();
    MotionLook look;
    if (l < 1) {
        static const QEasingCurve cubic = TovraCurves::easeOutCubic();
        const double e = cubic.valueForProgress(l);
        look.opacity = std::max(e, 0.0001);  // fully hidden still counts as moving
        look.offset = QPointF(0, m_rise * (1 - e));
    }
    // Skips the work only when both the new look and the one already applied are at rest. The
    // first frame at progress 1 still goes through, because the applied look is a moving one, and
    // that call puts the widget back to normal.
    if (look.atRest() && motionLookOf(this).atRest()) return;
    applyMotionLook(this, look, isStill());
}

// Tells applyMotionLook whether the content is unchanging. The search covers the whole subtree,
// not just direct children, so a motion value deep inside the child counts too.
bool SignRevealItem::isStill() const {
    // Its picture can be kept while it fades in, unless something inside
    // moves on its own (a nested item, a spinner, a hover).
    if (!findChildren<SignRevealItem*>().isEmpty()) return false;
    for (const MotionValue* m : findChildren<MotionValue*>())
        if (m->isRunning()) return false;
    return true;
}

// ---------------------------------------------------------------- writing title

SignWritingTitle::SignWritingTitle(SignDialogController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts call heightForWidth only when the size policy carries this flag. Without it the
    // title would get the height from sizeHint, measured at 300, even in a narrower column where
    // it wraps.
    QSizePolicy sp = sizePolicy();
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setAccessibleName(u"签题"_s);
    if (controller)
        connect(controller, &SignDialogController::frame, this, [this] {
            // The second test covers the frame on which progress reaches 1: the last paint was
            // partial, so one more is needed to show the whole title. After that, frames cause no
            // repaint.
            if (progress() < 1 || m_lastDrawnPartial) update();
        });
}

// Does nothing for unchanged text, so it can be called on every refresh. New text may wrap
// differently, hence the new layout request as well as the repaint.
void SignWritingTitle::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleDescription(text);
    updateGeometry();
    update();
}

// The title passes a delay of 170 where the seal passes 60; both read the same reveal value, so
// these numbers alone set their order.
double SignWritingTitle::progress() const { return signRevealValueOf(m_controller, 170); }

// An empty title is measured as a single space, so that the measurement has a character to work
// with. Rounding up keeps a fractional height from cutting off the last line.
int SignWritingTitle::heightForWidth(int w) const {
    const TovraTextStyle s = signTitleStyle(TovraContext::c(this));
    return int(std::ceil(TovraText::measure(m_text.isEmpty() ? u" "_s : m_text, s, w, signTitleOptions()).height()));
}

QSize SignWritingTitle::sizeHint() const {
    const TovraTextStyle s = signTitleStyle(TovraContext::c(this));
    const QSizeF one = TovraText::measure(m_text.isEmpty() ? u" "_s : m_text, s, 300, signTitleOptions());
    return QSize(int(std::ceil(one.width())), int(std::ceil(one.height())));
}

bool SignWritingTitle::event(QEvent* e) {
    // The text style is built from the current skin, so the title's measured size may change along
    // with its colour.
    if (TovraContext::isSkinChange(e)) {
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

void SignWritingTitle::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    const TovraTextStyle s = signTitleStyle(c);
    const double x = progress();
    QPainter p(this);
    if (x >= 1) {
        m_lastDrawnPartial = false;
        TovraText::paint(p, QRectF(rect()), m_text, s, signTitleOptions());
        return;
    }
    // Set before the early return below, so a title that has drawn nothing yet still counts as
    // unfinished and is repainted even if progress jumps straight to 1.
    m_lastDrawnPartial = true;
    if (x <= 0) return;
    // The text drawn on its own layer, then cut by the sweep's gradient.
    const qreal dpr = devicePixelRatioF();
    // The layer is sized in device pixels and given the same ratio, so the drawing below can use
    // widget coordinates and stay sharp. It has to be cleared first, since a new QImage holds
    // undefined pixels.
    QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        TovraText::paint(lp, QRectF(rect()), m_text, s, signTitleOptions());
        // From here on, painting keeps the text already in the layer and multiplies it by the
        // alpha of what is drawn; the black of the gradient never shows. This needs a separate
        // layer: on the widget itself it would also cut into the background.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // The soft edge is 0.14 of the width, but no wider than the part uncovered so far. At x =
        // 0.5 and a width of 200, the text is solid up to 72, fades out by 100 and is clear
        // beyond.
        const double soft = std::min(x, 0.14);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, Qt::black);
        g.setColorAt(std::clamp(x - soft, 0.0, 1.0), Qt::black);
        g.setColorAt(std::clamp(x, 0.0, 1.0), Qt::transparent);
        g.setColorAt(1, Qt::transparent);
        lp.fillRect(rect(), g);
    }
    p.drawImage(0, 0, layer);
}

// ---------------------------------------------------------------- seal

SignSeal::SignSeal(SignDialogController* controller, bool compact, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_compact(compact) {
    // The size depends on m_compact, which the initializer list has already set. As it is fixed, a
    // new level needs only a repaint and no new layout.
    setFixedSize(sizeHint());
    setAccessibleName(u"签印"_s);
    if (controller)
        connect(controller, &SignDialogController::frame, this, [this] {
            if (progress() < 1 || m_lastDrawnPartial) update();
        });
}

QSize SignSeal::sizeHint() const { return m_compact ? QSize(96, 96) : QSize(84, 84); }

void SignSeal::setLevel(const QString& level) {
    if (level == m_level) return;
    m_level = level;
    setAccessibleDescription(level);
    update();
}

double SignSeal::progress() const { return signRevealValueOf(m_controller, 60); }

bool SignSeal::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

void SignSeal::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    const double b = progress();
    // Recorded before the early return, so that a seal still invisible at progress 0 gets its
    // closing repaint too.
    m_lastDrawnPartial = b < 1;
    if (b <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double side = width();
    if (b < 1) {
        static const QEasingCurve out = TovraCurves::easeOut();
        static const QEasingCurve back = TovraCurves::easeOutBack();
        const double e = out.valueForProgress(b);
        const double k = back.valueForProgress(std::clamp(b, 0.0, 1.0));
        // The expanding, fading ring.
        p.save();
        // The ring grows from 0.82 to 1.32 of its size while its opacity falls from 0.45 to 0. The
        // save and restore around it keep its scale from reaching the seal.
        p.setOpacity(0.45 * (1 - e));
        p.translate(centre);
        p.scale(0.82 + 0.5 * e, 0.82 + 0.5 * e);
        p.setPen(QPen(ColorMath::withAlpha(c.stamp, 150), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), side / 2 - 5, side / 2 - 5);
        p.restore();
        // The seal dropping onto the page.
        p.setOpacity(std::min(2.4 * b, 1.0));
        // These transforms are left in place on purpose of the text and rule below, which are
        // drawn through them. Moving the origin to the centre and back makes the seal turn and
        // shrink about its middle. It starts about 4 degrees clockwise and 1.3 times too large;
        // the back curve overshoots 1, so the seal dips slightly below full size before settling.
        p.translate(centre);
        p.rotate(qRadiansToDegrees(0.07 * (1 - e)));
        p.scale(1.3 - 0.3 * k, 1.3 - 0.3 * k);
        p.translate(-centre);
    }
    const QColor red = c.danger;
    const double levelSize = m_compact ? 38 : 34;
    const double ruleW = m_compact ? 38 : 32;
    TovraTextStyle small = TovraContext::body(c, {.color = red, .letterSpacing = 3, .size = 10, .weight = 600});
    TovraTextStyle big = TovraContext::heading(c, {.color = red, .height = 1.1, .size = levelSize});
    TovraTextOptions centred;
    centred.alignment = Qt::AlignHCenter | Qt::AlignTop;
    centred.maxLines = 1;
    centred.wrap = false;
    // The level name scaled down to fit the box.
    const QSizeF bigSize = TovraText::measure(m_level, big, 0, centred);
    // A compact seal has 92 of its 96 units for the name: one measuring 115 at size 38 is set at
    // 38 * 92 / 115 = 30.4. An empty level has no width to exceed the limit, so the division never
    // sees zero.
    if (bigSize.width() > side - 4) big.size = big.size * (side - 4) / bigSize.width();
    const double smallH = small.lineHeight();
    // Taken after the shrinking, so a smaller name also gives a shorter block and stays vertically
    // centred.
    const double bigH = big.lineHeight();
    // Label, gap of 2, level name, gap of 4 and the rule's height of 2. The steps of y below must
    // add up to the same amounts, or the block is no longer centred.
    const double total = smallH + 2 + bigH + 4 + 2;
    double y = (height() - total) / 2;
    TovraText::paint(p, QRectF(0, y, side, smallH), u"今日签"_s, small, centred);
    y += smallH + 2;
    TovraText::paint(p, QRectF(0, y, side, bigH), m_level, big, centred);
    y += bigH + 4;
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRoundedRect(QRectF((side - ruleW) / 2, y, ruleW, 2), 1, 1);
}

// ---------------------------------------------------------------- skeleton

SignSkeletonBar::SignSkeletonBar(const Size& size, QWidget* parent) : QWidget(parent), m_size(size) {
    // Only a plain width makes the bar fixed. A bar that fills its space or takes a share of it
    // has to expand, because its painted width follows from the width the layout gives it.
    setSizePolicy(size.width > 0 && !size.fill && size.widthFactor <= 0 ? QSizePolicy::Fixed
                                                                         : QSizePolicy::Expanding,
                  QSizePolicy::Fixed);
    setFixedHeight(size.height);
    if (m_size.width > 0 && !m_size.fill && m_size.widthFactor <= 0) setFixedWidth(m_size.width);
}

QSize SignSkeletonBar::sizeHint() const { return QSize(std::max(m_size.width, 40), m_size.height); }

// Fill wins over the factor, and the factor over the plain width. With a factor of 0.6 in a widget
// 200 wide the bar covers 120; a plain width is capped at the widget's own.
QRectF SignSkeletonBar::barRect() const {
    if (m_size.fill) return QRectF(rect());
    if (m_size.widthFactor > 0) return QRectF(0, 0, width() * m_size.widthFactor, height());
    return QRectF(0, 0, std::min(m_size.width, width()), height());
}

bool SignSkeletonBar::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

void SignSkeletonBar::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QColor fill = c.line2;
    // Scales the colour's own alpha instead of replacing it. An opaque line colour ends at about
    // 43% on a light skin and 24% on a dark one.
    fill.setAlphaF(fill.alphaF() * (c.dark ? 60.0 : 110.0) / 255.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(barRect(), 4, 4);
}

// ---------------------------------------------------------------- overlay

SignCardOverlay::SignCardOverlay(SignDialogController* controller, std::function<double()> radius, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_radius(std::move(radius)) {
    // The overlay lies over the card, so clicks have to pass through to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (controller)
        connect(controller, &SignDialogController::frame, this, [this] {
            // m_drew holds the answer from the frame before. When the effects stop, it is still
            // true for one frame, and that repaint wipes the last beam or sparkles off the card.
            const bool now = drawsSomething();
            if (now || m_drew) update();
            m_drew = now;
        });
}

// Asks the same functions that paintOn draws from, without painting. The particles depend on the
// widget's size as well as on the reveal value.
bool SignCardOverlay::drawsSomething() const {
    if (!m_controller) return false;
    const double r = m_controller->reveal()->value();
    return signEdgeAt(r).has_value() || !signSparklesAt(r, width(), height()).particles.isEmpty();
}

void SignCardOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintOn(p);
}

void SignCardOverlay::paintOn(QPainter& p) const {
    if (!m_controller) return;
    const TovraColors c = TovraContext::c(this);
    const double w = width(), h = height();
    const double radius = m_radius ? m_radius() : 22;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), radius, radius);
    p.setRenderHint(QPainter::Antialiasing);

    const double v = m_controller->reveal()->value();
    // The circling beam.
    if (const auto edge = signEdgeAt(v)) {
        p.save();
        p.setClipPath(outline);
        p.setOpacity(edge->opacity);
        const QPointF centre(w / 2, h / 2);
        // A sweep from angle 0 clockwise: Qt's conical gradient runs
        // counter-clockwise, so the stops are mirrored.
        const double start = -qRadiansToDegrees(edge->rotation);
        QConicalGradient g(centre, start);
        const QColor a = c.accent;
        const double stops[5] = {0, 0.38, 0.5, 0.62, 1};
        // The beam peaks at stop 0.5 and is clear at 0.38 and 0.62, so it spans 0.24 of the turn,
        // about 86 degrees.
        const int alphas[5] = {0, 0, 215, 0, 0};
        for (int i = 0; i < 5; ++i) g.setColorAt(1 - stops[i], ColorMath::withAlpha(a, alphas[i]));
        // The sweep is clear outside its middle quarter: only the wedge
        // opposite the start angle (0.24 of the turn, and a little more)
        // is filled, pixel by pixel as the whole box would be.
        const double mid = qDegreesToRadians(start + 180);
        // Half the beam is 43.2 degrees; 3 more on each side put the wedge's edges where the
        // gradient is already clear. Change the stops above and this angle has to follow.
        const double half = qDegreesToRadians(0.12 * 360 + 3);
        // The full diagonal is twice the distance from the centre to a corner, so the straight
        // segments between the arc points still lie well outside the box.
        const double reach = std::hypot(w, h);
        QPolygonF wedge;
        wedge << centre;
        for (int i = 0; i <= 12; ++i) {
            const double t = mid - half + 2 * half * i / 12;
            // Angles run counter-clockwise on screen, where y grows downwards.
            wedge << centre + QPointF(std::cos(t), -std::sin(t)) * reach;
        }
        // The wedge's sides fall in the clear part of the gradient, so they need no smoothing. The
        // restore below turns it on again for the sparkles and also drops the clip and the beam's
        // opacity.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPolygon(wedge);
        p.restore();
    }

    // The sparkle burst.
    const SignSparkleFrame f = signSparklesAt(v, w, h);
    if (f.glowRadius > 0) {
        const QPointF centre(w / 2, h / 2);
        // The gradient's radius depends only on the box, 47 or so for a short side of 300, while
        // the disc drawn has the frame's own radius. A smaller disc therefore shows just the
        // bright middle of the glow.
        const double full = 0.34 * 0.46 * std::min(w, h);
        QRadialGradient g(centre, full);
        g.setColorAt(0, ColorMath::withAlpha(c.accent, f.glowAlpha));
        g.setColorAt(1, ColorMath::withAlpha(c.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(centre, f.glowRadius, f.glowRadius);
    }
    for (const SignSparkle& s : f.particles) {
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.accent, s.alpha));
        p.drawEllipse(s.pos, s.radius, s.radius);
        if (s.cross > 0) {
            QPen pen(ColorMath::withAlpha(c.accent, s.crossAlpha), 1.1);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(s.pos - QPointF(s.cross, 0), s.pos + QPointF(s.cross, 0));
            p.drawLine(s.pos - QPointF(0, s.cross), s.pos + QPointF(0, s.cross));
        }
    }
}

// ---------------------------------------------------------------- aura

void paintSignAura(QPainter& p, const QSizeF& box, const QColor& color) {
    // The box is taken to start at the painter's origin, so callers must translate first to place
    // the aura elsewhere. With a radius of 0.62 of the short side, the glow reaches past the box
    // on that axis unless the painter is clipped.
    const QPointF c(box.width() / 2, box.height() / 2);
    const double r = 0.62 * std::min(box.width(), box.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(c, r);
    g.setColorAt(0, ColorMath::withAlpha(color, 34));
    g.setColorAt(0.55, ColorMath::withAlpha(color, 12));
    g.setColorAt(1, ColorMath::withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    for (int i = 0; i < 24; ++i) {
        // A sine of the index varies the rays' strength and length without random numbers, so
        // every repaint gives the same picture. Alpha runs between 8 and 22.
        const double k = 0.5 + 0.5 * std::sin(0.9 * i);
        const double a = 2 * M_PI * i / 24;
        const QPointF dir(std::cos(a), std::sin(a));
        p.setPen(QPen(ColorMath::withAlpha(color, int(std::lround(8 + 14 * k))), 1.2));
        p.drawLine(c + dir * (0.46 + 0.02 * k) * r, c + dir * (0.66 + 0.06 * k) * r);
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 16; ++i) {
        // Each dot turns about 137 degrees from the one before while moving slowly outwards, so
        // consecutive dots land far apart. Size and alpha swell towards the middle of the run: dot
        // 0 has radius 1.2 and alpha 16, dot 8 has 2.8 and 86.
        const double a = 2.399 * i;
        const double d = (0.5 + 0.18 * i / 16.0) * r;
        const double s = std::sin(M_PI * i / 16.0);
        p.setBrush(ColorMath::withAlpha(color, int(std::lround(16 + 70 * s))));
        p.drawEllipse(c + QPointF(std::cos(a), std::sin(a)) * d, 1.2 + 1.6 * s, 1.2 + 1.6 * s);
    }
    p.restore();
}

// ---------------------------------------------------------------- reflected stamp

SignReflectedStamp::SignReflectedStamp(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAccessibleName(u"已回签"_s);
}

bool SignReflectedStamp::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

void SignReflectedStamp::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the tilt. Turned by about 3 degrees, the corners of a box 60 wide
    // move up or down by some 1.7, which would be cut off at the widget's edge without a margin.
    const QRectF box = QRectF(rect()).adjusted(4, 3, -4, -3);
    p.translate(box.center());
    p.rotate(qRadiansToDegrees(-0.055));
    p.translate(-box.center());
    p.setPen(QPen(ColorMath::withAlpha(c.accent, 170), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 3, 3);
    TovraTextStyle s = TovraContext::body(c, {.color = c.accent, .letterSpacing = 1, .size = 8, .weight = 700});
    TovraTextOptions o;
    o.alignment = Qt::AlignCenter;
    o.maxLines = 1;
    o.wrap = false;
    TovraText::paint(p, box, u"已回签"_s, s, o);
}
