#pragma once
// The four painters of the breathing page: the backdrop over the whole page,
// the session ring, the aura and the orb's core. Each takes the breath value
// b (0 emptiest, 1 fullest) or a progress and its colours and paints into the
// given square or page; the blurred glows are drawn once per size and colour
// and laid on at their opacity, so a frame blurs nothing.

#include <QColor>
#include <QPainter>
#include <QSizeF>

namespace BreathPaint {

// A colour mixed from c1 towards c2 by t, alpha included.
QColor mix(const QColor& c1, const QColor& c2, double t);

struct BackdropLook {
    QColor accent, bg, soft;
    bool dark = false;
};
void backdrop(QPainter& p, const QSizeF& size, double b, const BackdropLook& look);

struct RingLook {
    QColor accent, line, inkSoft;
};
// p: the session's progress 0..1; nothing past the track and ticks at 0.
void sessionRing(QPainter& p, double side, double progress, const RingLook& look);

void aura(QPainter& p, double side, double b, const QColor& accent);

struct CoreLook {
    QColor accent, surface, soft, line;
    bool dark = false;
    bool active = false;
};
// The core in a square of side d (0.72 × the orb area before scaling).
void core(QPainter& p, double d, double b, double phaseProgress, const CoreLook& look);

}  // namespace BreathPaint
