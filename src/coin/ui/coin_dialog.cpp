/*
 * Draws the coin dialog and keeps its picture in step with a CoinTossController. The controller's
 * frame signal repaints the stage and rechecks its position, while its changed signal updates the
 * captions, the button, the glow and the sparkles. The stage is not part of the dialog's layout:
 * an empty slot reserves the coin's area, and placeStage() moves the stage over it on an outer
 * host so the flight can rise above the title. That makes the dialog's destructor responsible for
 * the stage, which holds a plain pointer to the dialog's controller.
 */
#include "coin/ui/coin_dialog.h"
#include "theme/color_math.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kCoin = 154;
constexpr double kPerspective = 0.0022;
constexpr double kArea = 286;
const QPointF kSparkleAt[8] = {{0.16, 0.25}, {0.82, 0.22}, {0.12, 0.53}, {0.88, 0.5},
                               {0.24, 0.72}, {0.76, 0.72}, {0.34, 0.14}, {0.67, 0.13}};

// Rotations about x (tilt), y (spin) and z (wobble), then the perspective
// term: the projective map of the coin's plane onto the screen.
QTransform coinTransform(double tiltDeg, double spin, double wobble, bool withSpin) {
    // The tilt arrives in degrees, the spin and wobble in radians. Without withSpin the turn about
    // y is left out, which the edge-on drawing needs.
    const double a = tiltDeg * std::numbers::pi / 180;
    const double b = withSpin ? spin : 0;
    const double g = wobble;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g),
                 sg = std::sin(g);
    // R = Rx(a) * Ry(b) * Rz(g); only its first two columns touch a flat face.
    const double r00 = cb * cg, r01 = -cb * sg;
    const double r10 = sa * sb * cg + ca * sg, r11 = -sa * sb * sg + ca * cg;
    // The z parts of the two columns feed the perspective divisor 1 + kPerspective * (r20 * x +
    // r21 * y). With a spin of 60 degrees and no tilt or wobble, the rim at x = 77 has divisor
    // 0.853 and lands at 45.1, while x = -77 has 1.147 and lands at -33.6, so one side looks
    // nearer.
    const double r20 = -ca * sb * cg + sa * sg, r21 = ca * sb * sg + sa * cg;
    return QTransform(r00, r10, kPerspective * r20, r01, r11, kPerspective * r21, 0, 0, 1);
}

const QImage& logoImage() {
    // Decoded once, on first use, and shared by later paints. The scaled size keeps the aspect
    // ratio: a 480 x 320 source becomes 240 x 160. A failed read gives a null image, which the
    // painter checks for.
    static const QImage img = [] {
        QImageReader r(u":/assets/images/logo.webp"_s);
        const QSize s = r.size();
        if (s.isValid() && s.width() > 0) r.setScaledSize(QSize(240, s.height() * 240 / s.width()));
        return r.read();
    }();
    return img;
}

void drawStar(QPainter& p, const QPointF& c, double size) {
    QPainterPath path;
    // The control points sit very close to the centre, which pulls the four sides inwards into
    // thin points. At size 13 the tips are 6.5 px out and the control points about 0.73 px along
    // each axis.
    const double r = size / 2, k = r * 0.28;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + k * 0.4, c.y() - k * 0.4, c.x() + r, c.y());
    path.quadTo(c.x() + k * 0.4, c.y() + k * 0.4, c.x(), c.y() + r);
    path.quadTo(c.x() - k * 0.4, c.y() + k * 0.4, c.x() - r, c.y());
    path.quadTo(c.x() - k * 0.4, c.y() - k * 0.4, c.x(), c.y() - r);
    p.drawPath(path);
}

}  // namespace

// ---------------------------------------------------------------- stage

CoinStage::CoinStage(CoinTossController* toss, QWidget* parent) : QWidget(parent), m_toss(toss) {
    setObjectName(u"coinStage"_s);
    // The stage lies over the title and other widgets of the dialog, so mouse events have to pass
    // through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spot = new MotionValue(this, 0.25);
    m_spot->setFade(true);
    for (int i = 0; i < 8; ++i) m_sparkles.append(new MotionValue(this, 0));
    connect(toss, &CoinTossController::frame, this, qOverload<>(&QWidget::update));
    connect(toss, &CoinTossController::changed, this, &CoinStage::outcomeChanged);
}

// Runs on each changed signal, both when a toss starts (no outcome) and when it settles. The glow
// fades between its dim and bright levels accordingly.
void CoinStage::outcomeChanged() {
    const bool has = m_toss->outcome().has_value();
    m_spot->animateTo(has ? 0.7 : 0.25, 250);
    // m_hadOutcome makes the sparkles start only when a result first appears. They start together
    // but last from 420 to 595 ms, 25 ms apart, so they finish one after another.
    if (has && !m_hadOutcome)
        for (int i = 0; i < m_sparkles.size(); ++i)
            m_sparkles[i]->animate(0, 1, 420 + 25 * i, QEasingCurve(QEasingCurve::OutBack));
    // A new toss clears the outcome, and jumping to 0 readies the sparkles to grow again.
    if (!has)
        for (MotionValue* s : m_sparkles) s->jumpTo(0);
    m_hadOutcome = has;
    update();
}

bool CoinStage::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

void CoinStage::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The coin area is the bottom 286 px; the rest is headroom for the flight.
    const double w = width(), h = height(), top = h - kArea;
    const bool has = m_toss->outcome().has_value();

    // The glow spot and the coin's shadow stay on the ground.
    p.save();
    // The opacity applies to the glow and its core, and is undone by restore() before the shadow
    // is drawn, so the shadow keeps its strength.
    p.setOpacity(m_spot->value());
    const QPointF spot(w / 2, h - 36);
    QRadialGradient glow(spot, 9 + 7 + 28);
    glow.setColorAt(0, ColorMath::withAlpha(c.accent, has ? 65 : 0));
    glow.setColorAt(1, ColorMath::withAlpha(c.accent, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(spot, 44, 44);
    p.setBrush(ColorMath::withAlpha(c.accent, has ? 42 : 18));
    p.drawEllipse(spot, 9, 9);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x4D));
    p.drawEllipse(QPointF(w / 2, h - 24), 7, 7);

    // The coin, centred in its 158 px box in the middle of the area.
    const double spin = m_toss->spinAngle();
    // The lift is negative in flight, so adding it moves the coin up the screen; at the peak of
    // -152 px it rises well beyond the area's middle.
    const QPointF centre(w / 2, top + kArea / 2 + m_toss->liftNow());
    const bool edgeOn = coinEdgeOn(spin);
    p.save();
    p.translate(centre);
    // The coin's transform is on the left of the product, so it acts first, in coordinates centred
    // on the coin, and the translation follows. In the other order the perspective would depend on
    // where the coin is on the stage.
    p.setTransform(coinTransform(m_toss->tiltNow(), spin, m_toss->wobbleNow(), !edgeOn) * p.transform());
    // Near edge-on, a flat disc of 154 px would shrink to about 12 px or less and vanish at
    // exactly 90 degrees. A 14 px bar is drawn in its place, and the spin is left out of the
    // transform so that the bar is not squashed too.
    if (edgeOn) {
        const QRectF bar(-7, -75, 14, 150);
        QRadialGradient halo(QPointF(0, 0), 90);
        halo.setColorAt(0, ColorMath::withAlpha(c.accent, 70));
        halo.setColorAt(1, ColorMath::withAlpha(c.accent, 0));
        p.setBrush(halo);
        p.drawEllipse(QPointF(0, 0), 40, 90);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        g.setColorAt(0, c.accent2);
        g.setColorAt(0.5, c.accentLt);
        g.setColorAt(1, c.accent2);
        p.setBrush(g);
        p.drawRoundedRect(bar, 7, 7);
    } else {
        const double r = kCoin / 2;
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(QPointF(0, 8), r, r);
        QLinearGradient g(QPointF(-r, -r), QPointF(r, r));
        g.setColorAt(0, c.accentLt);
        g.setColorAt(0.5, c.accent);
        g.setColorAt(1, c.accent2);
        p.setBrush(g);
        p.setPen(QPen(c.accent2, 5));
        // Half of the 5 px pen falls outside the path, so shrinking the radius by 2.5 puts the
        // rim's outer edge at exactly 77 px.
        p.drawEllipse(QPointF(0, 0), r - 2.5, r - 2.5);
        p.setPen(Qt::NoPen);
        if (coinShowsFront(spin)) {
            const QImage& logo = logoImage();
            if (!logo.isNull()) {
                // The inset of 20 px leaves a circle of 114 px for the logo, clear of the rim.
                const QRectF face(-r + 20, -r + 20, kCoin - 40, kCoin - 40);
                QPainterPath clip;
                clip.addEllipse(face);
                p.setClipPath(clip);
                p.drawImage(face, logo);
                p.setClipping(false);
            }
        } else {
            // With the back showing, the spin has a negative cosine and mirrors x. This flip
            // cancels it, so the word reads the right way round.
            p.scale(-1, 1);
            QFont f = TovraContext::heading(c, {.size = 32}).font();
            f.setPixelSize(32);
            f.setBold(true);
            p.setFont(f);
            p.setPen(c.onAccent);
            p.drawText(QRectF(-r, -r, kCoin, kCoin), Qt::AlignCenter, u"Tovra"_s);
        }
    }
    p.restore();

    // Sparkles once the coin rests with a result.
    if (has && m_toss->tossProgress() >= 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accentLt);
        for (int i = 0; i < m_sparkles.size(); ++i) {
            const double v = m_sparkles[i]->value();
            const double size = (i % 2 == 0 ? 13 : 6);
            // The table holds fractions of the area for a sparkle's top left corner; half the size
            // is added to get the centre. At a width of 328 the first one is centred at x = 52.48
            // + 6.5 = 58.98.
            const QPointF at(kSparkleAt[i].x() * w + size / 2, top + kSparkleAt[i].y() * kArea + size / 2);
            p.save();
            // OutBack overshoots 1 before it settles. The opacity is clamped to its valid range,
            // while the scale keeps the overshoot as a small pop.
            p.setOpacity(std::clamp(v, 0.0, 1.0));
            p.translate(at);
            p.scale(v, v);
            if (i % 2 == 0) drawStar(p, QPointF(0, 0), size);
            else p.drawEllipse(QPointF(0, 0), size / 2, size / 2);
            p.restore();
        }
    }
}

// ---------------------------------------------------------------- caption

CoinCaption::CoinCaption(double size, bool heading, int fadeMs, QWidget* parent)
    : QWidget(parent), m_size(size), m_heading(heading), m_fadeMs(fadeMs) {
    m_fade = new MotionValue(this, 1);
    m_fade->setFade(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// One line at one and a half times the font size: 18 px high for size 12, 27 px for size 18. The
// fixed height keeps the dialog from shifting when a text is empty.
QSize CoinCaption::sizeHint() const { return QSize(200, int(std::ceil(m_size * 1.5))); }

void CoinCaption::setText(const QString& text, const QColor& color) {
    // Without this test a repeated sync() with the same values would restart the fade. A change of
    // colour alone still cross-fades, so a new skin blends in.
    if (text == m_text && color == m_color) return;
    // The outgoing text and colour have to be saved before they are overwritten, because
    // paintEvent() draws both during the fade.
    m_old = m_text;
    m_oldColor = m_color;
    m_text = text;
    m_color = color;
    setAccessibleName(text);
    m_fade->animate(0, 1, m_fadeMs);
    update();
}

void CoinCaption::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto style = [&](const QColor& col) {
        return m_heading ? TovraContext::heading(c, {.color = col, .height = 1.3, .size = m_size})
                         : TovraContext::body(c, {.color = col, .size = m_size});
    };
    const TovraTextOptions o{.alignment = Qt::AlignCenter, .maxLines = 1};
    const double v = m_fade->value();
    // The old text fades out as the new one fades in. The first text has no predecessor and just
    // appears gradually.
    if (v < 1 && !m_old.isEmpty()) {
        p.setOpacity(1 - v);
        TovraText::paint(p, rect(), m_old, style(m_oldColor), o);
    }
    p.setOpacity(v);
    TovraText::paint(p, rect(), m_text, style(m_color), o);
}

// ---------------------------------------------------------------- dialog

CoinDialog::CoinDialog(std::optional<std::uint64_t> seed, QWidget* parent) : QWidget(parent) {
    setObjectName(u"coinDialog"_s);
    m_toss = new CoinTossController(this, seed);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new TovraLabel(u"抛硬币"_s, TovraLabel::heading(24), this);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(4);
    m_line = new CoinCaption(12, false, 180, this);
    m_line->setObjectName(u"coinLine"_s);
    col->addWidget(m_line);
    // This empty widget holds 286 px open in the column. It is what placeStage() measures, since
    // the stage itself is outside the layout.
    m_slot = new QWidget(this);
    m_slot->setFixedHeight(int(kArea));
    col->addWidget(m_slot);
    m_stage = new CoinStage(m_toss, this);
    m_label = new CoinCaption(18, true, 240, this);
    m_label->setObjectName(u"coinLabel"_s);
    col->addWidget(m_label);
    col->addSpacing(18);
    m_button = new AccentButton(u"再抛一次"_s, this);
    m_button->setObjectName(u"coinFlip"_s);
    m_button->setHeight(48);
    col->addWidget(m_button);
    connect(m_button, &Pressable::activated, m_toss, &CoinTossController::flip);
    connect(m_toss, &CoinTossController::changed, this, &CoinDialog::sync);
    connect(m_toss, &CoinTossController::frame, this, &CoinDialog::placeStage);
    // The captions and button are filled before the timer is armed, so the dialog shows its
    // resting state until the automatic toss begins.
    sync();
    m_toss->start();
}

CoinDialog::~CoinDialog() {
    // Stopping the controller first keeps its animations from driving the stage and the dialog
    // while they are taken apart.
    m_toss->dispose();
    // Once moved to the host, the stage is no longer deleted as a child of the dialog, and it
    // would outlive the controller it points to. The guarded pointer is null if the host has
    // already destroyed it.
    if (m_stage && m_stage->parentWidget() != this) delete m_stage.data();
}

bool CoinDialog::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) sync();
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize || e->type() == QEvent::Show) {
        // The flight rises above the area, over the title.
        QTimer::singleShot(0, this, [this] { placeStage(); });
    }
    return QWidget::event(e);
}

void CoinDialog::placeStage() {
    // The flight rises above the coin area, over the title and past the
    // card's top, so the stage lives on the dialog's full-window host.
    QWidget* host = this;
    // The walk does not stop at the first match, so the outermost PaperDialog becomes the host.
    // Without one, the dialog hosts the stage itself.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<PaperDialog*>(w)) host = w;
    if (m_stage->parentWidget() != host) {
        // setParent() hides a widget, so show() has to follow.
        m_stage->setParent(host);
        m_stage->show();
    }
    const QRect slot(m_slot->mapTo(host, QPoint(0, 0)), m_slot->size());
    // Up to 160 px of headroom is added, less when the host's top is nearer. With the slot at y =
    // 200 the stage runs from 40 to 486; at y = 100 it runs from 0 to 386. Its bottom always meets
    // the slot's, which is why paintEvent() measures the coin area from the bottom.
    const int top = std::max(0, slot.top() - 160);
    const QRect r(slot.left(), top, slot.width(), slot.bottom() + 1 - top);
    // This runs on each animation frame, so an unchanged geometry is not set again.
    if (m_stage->geometry() != r) m_stage->setGeometry(r);
    m_stage->raise();
}

void CoinDialog::sync() {
    const TovraColors c = TovraContext::c(this);
    const CoinCopy copy = m_toss->copy();
    m_line->setText(copy.line, c.inkSoft);
    // While a toss runs the outcome is empty, which compares unequal to edge, so the normal colour
    // is used.
    const bool edge = m_toss->outcome() == CoinOutcome::edge;
    m_label->setText(copy.label, edge ? c.danger : c.accentInk);
    m_button->setLabel(m_toss->flipping() ? u"硬币飞舞中…"_s : u"再抛一次"_s);
    // The handler is switched off for the length of the toss, matching flip(), which ignores calls
    // in that time.
    m_button->setHasHandler(!m_toss->flipping());
}

QCoro::Task<> showCoinSheet(const QWidget* context) {
    TovraContentBuilder build = [](Route&) {
        PaperDialogArgs a;
        // With 24 px of padding on both sides, the widest card leaves 328 px for the dialog's
        // content.
        a.maxWidth = 376;
        a.padding = QMargins(24, 40, 24, 24);
        return new PaperDialog(new CoinDialog, a);
    };
    co_await showTovraDialog(context, build);
}
