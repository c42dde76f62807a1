/*
 * Draws the app's check boxes and radio buttons and adjusts a few measures, leaving everything
 * else to Fusion through the proxy base. Each override handles its own cases first and passes the
 * remaining ones on. Measures and colours are read from TovraContext::theme() at call time and no
 * copy is kept here, so a repaint after a theme change picks up the new values. The indicator size
 * given by pixelMetric is the space layouts reserve, and drawPrimitive then paints inside the
 * rectangle it is handed.
 */
#include "theme/ui/tovra_style.h"

#include "theme/ui/tovra_context.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

// The proxy takes ownership of the Fusion style created here.
TovraStyle::TovraStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int TovraStyle::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const {
    if (hint == SH_ToolTip_WakeUpDelay) return TovraContext::theme().tooltip.waitMs;
    return QProxyStyle::styleHint(hint, opt, w, ret);
}

int TovraStyle::pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const {
    switch (m) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 18;
        case PM_ScrollBarExtent: {
            const auto& s = TovraContext::theme().scrollbar;
            // The margin counts on both sides of the thumb: thickness 6 with margin 2 gives 10.
            // Fractions are cut off.
            return static_cast<int>(s.thickness + 2 * s.crossAxisMargin);
        }
        default:
            return QProxyStyle::pixelMetric(m, opt, w);
    }
}

void TovraStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    const TovraTheme& t = TovraContext::theme();
    if (pe == PE_IndicatorCheckBox) {
        const auto& look = t.checkbox;
        // A partly checked box counts as on, so it gets the filled disc, then a dash instead of
        // the tick.
        const bool on = opt->state & (State_On | State_NoChange);
        const bool enabled = opt->state & State_Enabled;
        const double bw = look.borderWidth;
        // A pen is centred on its path, so half the border plus half a pixel is taken off each
        // side. With an 18 px rectangle and a border of 2, r is 15 wide and the ring's outer edge
        // 17.
        const QRectF r = QRectF(opt->rect).adjusted(bw / 2 + 0.5, bw / 2 + 0.5, -bw / 2 - 0.5, -bw / 2 - 0.5);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (!enabled) p->setOpacity(0.38);
        if (on) {
            p->setPen(Qt::NoPen);
            p->setBrush(look.fillSelected);
            // No pen is used here, so the disc grows by half the border to match the outer size of
            // the unchecked ring.
            p->drawEllipse(r.adjusted(-bw / 2, -bw / 2, bw / 2, bw / 2));
            QPen pen(look.check, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            const QRectF c = r.adjusted(r.width() * 0.22, r.height() * 0.22, -r.width() * 0.22, -r.height() * 0.22);
            if (opt->state & State_NoChange) {
                p->drawLine(QPointF(c.left(), c.center().y()), QPointF(c.right(), c.center().y()));
            } else {
                QPainterPath tick;
                tick.moveTo(c.left(), c.top() + c.height() * 0.55);
                tick.lineTo(c.left() + c.width() * 0.38, c.bottom() - c.height() * 0.1);
                tick.lineTo(c.right(), c.top() + c.height() * 0.12);
                p->drawPath(tick);
            }
        } else {
            p->setPen(QPen(look.border, bw));
            p->setBrush(look.fillUnselected);
            p->drawEllipse(r);
        }
        p->restore();
        return;
    }
    if (pe == PE_IndicatorRadioButton) {
        const bool on = opt->state & State_On;
        const QColor ring = on ? t.radio.fillSelected : t.radio.fillUnselected;
        const QRectF r = QRectF(opt->rect).adjusted(2, 2, -2, -2);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (!(opt->state & State_Enabled)) p->setOpacity(0.38);
        p->setPen(QPen(ring, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(r);
        if (on) {
            p->setPen(Qt::NoPen);
            p->setBrush(ring);
            // These are radii: the dot ends up half as wide as r.
            p->drawEllipse(r.center(), r.width() * 0.25, r.height() * 0.25);
        }
        p->restore();
        return;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void TovraStyle::polish(QWidget* w) {
    QProxyStyle::polish(w);
    if (qobject_cast<QMenu*>(w)) {
        w->setAttribute(Qt::WA_TranslucentBackground);
    }
}
