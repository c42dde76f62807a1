/*
 * Works out the card draw: functions for sizes, the burst and the collection layout, a draw paid
 * from credit, and a controller that times the reveal. The controller brings the card in and turns
 * it on a call to reveal or when its timer runs out; once the turn ends, the burst and the result
 * fade start. frame follows the steps of the animations, while changed marks the start and end of
 * the turn and a switch of the visible side.
 */
#include "cards/card_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "services/prefs.h"
#include "state/app_state.h"
#include "theme/motion.h"
#include "toolkit/motion_timer.h"
#include "toolkit/motion_value.h"

namespace CardRules {

// A side below 1 makes the face count as 0.75, and the clamp limits extreme shapes: 2000 x 1000
// gives 0.85, not 2.
double proportion(const CardFace& face) {
    const double r = (face.w < 1 || face.h < 1) ? 0.75 : double(face.w) / face.h;
    return std::clamp(r, 0.6, 0.85);
}

QSizeF drawCardSize(const QSizeF& screen, const CardFace& face) {
    const double r = proportion(face);
    // On a 400 x 700 screen with r = 0.75 the limits are 360, 312 and 292.5, so the card is 292.5
    // x 390. The floor of 190 applies to the height limit alone; a narrow screen can still go
    // below it.
    const double w = std::min({360.0, 0.78 * screen.width(), std::max(190.0, (screen.height() - 310) * r)});
    return {w, w / r};
}

// Depends on its arguments alone: piece i takes its angle, distance and look from i, so successive
// frames move the same pieces. The list is empty at v = 0 and again from v = 1.
QList<BurstPiece> burstAt(double v, const QPointF& origin, int colours) {
    QList<BurstPiece> out;
    if (v <= 0 || colours <= 0) return out;
    static const QEasingCurve quint = TovraCurves::easeOutQuint();
    const double t = quint.valueForProgress(std::clamp(v, 0.0, 1.0));
    const double fade = std::clamp(1 - v, 0.0, 1.0);
    if (fade <= 0) return out;
    const int alpha = int(std::lround(235 * fade));
    out.reserve(kBurstPieces);
    for (int i = 0; i < kBurstPieces; ++i) {
        const double angle = 2.399963 * i + 0.13 * (i % 5);
        // Ranges from 120 to 309; piece 7 gets 120 + 259 % 190 = 189.
        const double distance = 120 + (37 * i % 190);
        const double size = i % 3 == 0 ? 3.2 : 2.0;
        const double d = distance * t;
        BurstPiece p;
        p.at = QPointF(origin.x() + std::cos(angle) * d, origin.y() + 0.82 * std::sin(angle) * d + 150 * t * t);
        p.size = size * (0.6 + 0.4 * fade);
        p.rect = i % 4 == 0;
        p.colour = i % colours;
        p.alpha = alpha;
        out.append(p);
    }
    return out;
}

int collectionColumns(double width) {
    if (width >= 760) return width >= 1100 ? 6 : 5;
    return width >= 560 ? 4 : 3;
}

CollectionPanel collectionPanel(const QSizeF& window, double cardRadius) {
    CollectionPanel p;
    p.wide = window.width() >= 760;
    const double w = p.wide ? std::min(980.0, window.width() - 64) : window.width();
    const double h = p.wide ? 0.88 * window.height() : window.height();
    // Centres the panel: a 1200 x 800 window gives 980 x 704 at (110, 48).
    p.rect = QRectF((window.width() - w) / 2, (window.height() - h) / 2, w, h);
    p.radius = p.wide ? cardRadius : 0;
    p.margin = p.wide ? 26 : 16;
    p.rowGap = p.wide ? 16 : 10;
    p.columnGap = p.wide ? 14 : 9;
    return p;
}

QSet<QString> ownedIds() {
    const QStringList ids = Prefs::getStringList(QStringLiteral("tovra_cards_owned"));
    return QSet<QString>(ids.begin(), ids.end());
}

int ownedCount(const QList<CardFace>& faces, const QSet<QString>& owned) {
    return int(std::count_if(faces.begin(), faces.end(), [&](const CardFace& f) { return owned.contains(f.id); }));
}

QCoro::Task<DrawResult> drawFromCredit() {
    // Read before the draw, so alreadyOwned tells whether the face was owned beforehand, whatever
    // the draw itself stores.
    const QSet<QString> before = ownedIds();
    DrawResult r;
    r.face = co_await AppState::instance().drawCardFromCredit();
    r.alreadyOwned = r.face && before.contains(r.face->id);
    co_return r;
}

}  // namespace CardRules

// ---------------------------------------------------------------- controller

CardDrawController::CardDrawController(QObject* parent) : QObject(parent) {
    const auto onFrame = [this] { emit frame(); };
    m_intro = new MotionValue(this, onFrame, 0);
    // onFlip runs before frame, so a repaint caused by frame already finds the right side.
    m_flip = new MotionValue(this, [this] {
        onFlip();
        emit frame();
    }, 0);
    m_glow = new MotionValue(this, onFrame, 0);
    m_burst = new MotionValue(this, onFrame, 0);
    m_result = new MotionValue(this, onFrame, 0);
    m_auto = new MotionTimer(this);
    m_intro->animate(0, 1, kIntroMs);
    m_glow->loop(kGlowMs);
    m_auto->start(kAutoTurnMs, [this] { reveal(); });
}

CardDrawController::~CardDrawController() { m_auto->stop(); }

CardDrawController::Phase CardDrawController::phase() const {
    if (m_revealed) return Phase::revealed;
    if (m_flipping) return Phase::turning;
    return m_intro->isRunning() ? Phase::entering : Phase::waiting;
}

double CardDrawController::intro() const { return std::clamp(m_intro->value(), 0.0, 1.0); }
double CardDrawController::flip() const { return m_flip->value(); }
double CardDrawController::glow() const { return m_glow->isRunning() ? m_glow->value() : 0.0; }
double CardDrawController::burst() const { return m_burst->value(); }
double CardDrawController::resultOpacity() const { return std::clamp(m_result->value(), 0.0, 1.0); }

// Serves both the timer and direct callers, and may cut in during the entrance. The flags let the
// turn start only once; later calls have no further effect.
void CardDrawController::reveal() {
    m_auto->stop();
    if (m_flipping || m_revealed) return;
    m_flipping = true;
    ++m_turns;
    emit pulse(QStringLiteral("selection"));
    emit changed();
    QPointer<CardDrawController> self(this);
    m_flip->animateTo(1, kFlipMs, TovraCurves::easeInOutQuart(), [self] {
        if (!self) return;
        // Brings the front up before the phase becomes revealed, and does nothing if the last step
        // already did. Both flags are set before the pulse, so its listeners see the final phase.
        self->onFlip();
        self->m_revealed = true;
        self->m_flipping = false;
        emit self->pulse(QStringLiteral("heavy"));
        self->m_burst->animate(0, 1, kBurstMs);
        self->m_result->animateTo(1, kResultFadeMs);
        emit self->changed();
    });
}

void CardDrawController::onFlip() {
    // The side switches past the half-way point; changed is emitted only on a real switch, though
    // this runs on every step of the turn.
    const bool front = m_flip->value() > 0.5;
    if (front == m_showFront) return;
    m_showFront = front;
    emit changed();
}
