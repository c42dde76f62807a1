/*
 * Spends a card credit and shows the drawn face in a dialog, with a prompt that can come first. A
 * yes from the prompt starts the overlay, which awaits the draw and then builds the dialog from
 * its result. In the dialog a controller holds the timing values, and its signals trigger repaints
 * that read those values back. Layout rectangles are set on resize and on app state changes;
 * painting combines them with cached pictures that are dropped when the size or the theme changes.
 * A hidden face widget loads the picture, and its updates make the dialog rebuild the card's
 * front.
 */
#include "cards/ui/card_draw_dialog.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>
#include <numbers>

#include "app/shell_hooks.h"
#include "cards/card_draw.h"
#include "cards/ui/card_face_image.h"
#include "services/haptics.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_timer.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace CardDrawUi {

const QString kClose = u"<path d='M18 6 6 18'/><path d='m6 6 12 12'/>"_s;
constexpr double kSidePad = 30;  // room around a side's picture for its shadow

// A dialog pill whose look follows the result block's fade.
class FadingPill : public AccentButton {
public:
    FadingPill(const QString& label, CardDrawController* c, QWidget* parent) : AccentButton(label, parent), m_c(c) {}

protected:
    // Read from the controller when the pill asks, so the pill does not notice a change by itself:
    // the dialog has to call update() on it while the fade runs.
    double surfaceOpacity() const override { return m_c->resultOpacity(); }

private:
    CardDrawController* m_c;
};

// Decodes the logo at no more than 108 pixels wide, twice the 54 units paintBack gives it. A 400 x
// 300 file becomes 108 x 81; the lower bound of 1 keeps a very flat file from getting height 0. If
// reading fails the result is null and paintBack leaves the logo out.
QImage logoImage() {
    QImageReader reader(u":/assets/images/logo.webp"_s);
    const QSize s = reader.size();
    if (s.isValid() && s.width() > 108) reader.setScaledSize(QSize(108, std::max(1, s.height() * 108 / s.width())));
    return reader.read();
}

// Perspective 0.0015 and a turn about the vertical axis by angle, around the origin.
QTransform turnAbout(double angle) {
    // The third column entry makes the divisor w = 1 - 0.0015 * s * x, so one edge grows while the
    // other shrinks. At 60 degrees x = 100 lands at 50 / 0.87, about 57, and x = -100 at -50 /
    // 1.13, about -44. This needs the card's middle at x = 0.
    const double c = std::cos(angle), s = std::sin(angle);
    return QTransform(c, 0, -0.0015 * s, 0, 1, 0, 0, 0, 1);
}

TovraTextStyle spaced(const TovraColors& c, double size, double spacing, const QColor& color, bool heading) {
    if (heading) return TovraContext::heading(c, {.color = color, .height = 1.2, .letterSpacing = spacing, .size = size});
    return TovraContext::body(c, {.color = color, .height = 1.3, .letterSpacing = spacing, .size = size, .weight = 500});
}

}  // namespace CardDrawUi


CardDrawDialog::CardDrawDialog(const CardFace& face, bool alreadyOwned, QWidget* parent)
    : QWidget(parent), m_card(face), m_alreadyOwned(alreadyOwned) {
    setObjectName(u"card-draw"_s);
    setAccessibleName(u"卡面抽取"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_controller = new CardDrawController(this);
    m_face = new CardFaceImage(this);
    m_face->hide();  // it loads the picture; the turning card paints it
    // The width goes in before the face, because setFace uses the decode width at once for the
    // cache key and the load.
    m_face->setDecodeWidth(900);
    m_face->setFace(face);
    m_logo = CardDrawUi::logoImage();
    m_close = new TovraGlassIconButton(CardDrawUi::kClose, u"关闭"_s, 36, this);
    m_close->setObjectName(u"card-draw-close"_s);
    connect(m_close, &Pressable::activated, this, &CardDrawDialog::close);
    m_again = new CardDrawUi::FadingPill(QString(), m_controller, this);
    m_again->setObjectName(u"card-draw-again"_s);
    m_again->setOutline(true);
    connect(m_again, &Pressable::activated, this, &CardDrawDialog::again);
    m_keep = new CardDrawUi::FadingPill(u"收下卡面"_s, m_controller, this);
    m_keep->setObjectName(u"card-draw-keep"_s);
    connect(m_keep, &Pressable::activated, this, &CardDrawDialog::close);
    // The pills are separate widgets, so repainting the dialog is not relied on for their opacity:
    // they get their own update while the result block fades in.
    connect(m_controller, &CardDrawController::frame, this, [this] {
        update();
        if (m_controller->revealed() && m_controller->resultOpacity() < 1) {
            m_again->update();
            m_keep->update();
        }
    });
    connect(m_controller, &CardDrawController::changed, this, [this] {
        if (m_controller->revealed()) {
            m_again->update();
            m_keep->update();
            // Focus moves on to the keep button just when the dialog itself still has it, so a
            // user who has already tabbed to another button stays there.
            if (hasFocus()) m_keep->setFocus(Qt::OtherFocusReason);
        }
        update();
    });
    connect(m_controller, &CardDrawController::pulse, this, [](const QString& kind) { Haptics::impact(kind); });
    // This also fires for each step of the face's fade, so the front is composed anew until the
    // picture is fully in. An update sent from setFace above comes before this connection, when no
    // front has been cached yet.
    connect(m_face, &CardFaceImage::updated, this, [this] {
        m_frontImage = QImage();
        update();
    });
    // The order matters: syncButtons shows or hides the draw-again pill, and relayout reads that
    // to centre the row. The cached pictures stay valid here, since the card's size comes from the
    // window size and the face, not from the credits.
    connect(&AppState::instance(), &AppState::changed, this, [this] {
        syncButtons();
        relayout();
    });
    Haptics::impact(u"medium"_s);
    syncButtons();
    setTabOrder(m_again, m_keep);
    setTabOrder(m_keep, m_close);
}

CardDrawDialog::~CardDrawDialog() = default;

QString CardDrawDialog::titleText() const { return m_controller->revealed() ? u"卡面已收下"_s : u"卡面抽取"_s; }
// The ownership flag is fixed when the dialog is built, so the text is known before the card
// turns; paintEvent holds it back until the result opacity is above 0.
QString CardDrawDialog::statusText() const { return m_alreadyOwned ? u"这张之前已经收集过"_s : u"已收入卡面收藏"_s; }
bool CardDrawDialog::hintShown() const { return !m_controller->revealed(); }
QRectF CardDrawDialog::cardRect() const { return m_cardRect; }

void CardDrawDialog::syncButtons() {
    const int credits = AppState::instance().cardCredits();
    m_again->setVisible(credits > 0);
    m_again->setLabel(u"再抽一次 ("_s + QString::number(credits) + u")"_s);
}

// Hides QWidget::close, so the cross, the keep button and the keys end the route instead of just
// closing the widget.
void CardDrawDialog::close() { tovraCloseRoute(this); }

void CardDrawDialog::again() {
    // The root navigator outlives this dialog; the next draw opens on it.
    QPointer<Navigator> root(Navigator::root());
    close();
    if (!root) return;
    // The timer hangs on the navigator and not on this dialog, which may be destroyed during the
    // 200 ms wait. The callback captures no dialog member for the same reason, and checks root
    // again before it opens the next draw.
    auto* timer = new MotionTimer(root);
    timer->start(200, [root, timer] {
        timer->deleteLater();
        if (root) showCardDrawOverlay(root);
    });
}

void CardDrawDialog::resizeEvent(QResizeEvent*) {
    dropCaches();
    relayout();
}

// The four pictures have sizes and theme colours baked in, so they go together and are rebuilt at
// the next paint that needs them. The logo stays, as it depends on neither.
void CardDrawDialog::dropCaches() {
    m_backImage = QImage();
    m_frontImage = QImage();
    m_haloImage = QImage();
    m_groundImage = QImage();
}

bool CardDrawDialog::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        dropCaches();
        update();
    }
    return QWidget::event(e);
}

// Stacks title, card, name, status, buttons and hint from top to bottom as one centred column.
// Space for the result and the hint is reserved from the start, so nothing shifts when the card is
// revealed.
void CardDrawDialog::relayout() {
    const QSizeF screen = size();
    const QSizeF card = CardRules::drawCardSize(screen, m_card);
    // The window's buttons own the band at the top: the cross sits below them.
    const int band = TovraWindowInsets::top();
    m_close->setGeometry(width() - 16 - 36, band + 16, 36, 36);
    // These terms must match the steps added to y below; without the card they come to 192. If a
    // row or gap changes in one place and not the other, the block drifts off its intended height.
    const double content = 16 + 18 + card.height() + 22 + 20 + 4 + 18 + 16 + 46 + 14 + 18;
    const double top = band + 68;
    const double free = std::max(0.0, height() - top - content);
    // Two fifths of the spare height go above the block. With height 800, no band and a 400 high
    // card, top is 68, content 592 and free 140, so the title starts at 124 and the card at 158.
    // In a window that is too low free is 0 and the block runs down from top.
    double y = top + free * 2 / 5;
    m_titleRect = QRectF(0, y, width(), 16);
    y += 16 + 18;
    m_cardRect = QRectF((width() - card.width()) / 2, y, card.width(), card.height());
    y += card.height() + 22;
    m_nameRect = QRectF(16, y, width() - 32, 20);
    y += 24;
    m_statusRect = QRectF(16, y, width() - 32, 18);
    y += 18 + 16;
    const int keepW = 124;
    // isHidden reports the button's own flag, so this also works before the dialog is on screen,
    // when isVisible would be false. At width 1000 both pills start at 364 and 512; the keep pill
    // alone starts at 438.
    const int againW = m_again->isHidden() ? 0 : 136;
    const int gap = againW ? 12 : 0;
    int x = (width() - keepW - againW - gap) / 2;
    m_again->setHeight(44);
    m_keep->setHeight(44);
    if (againW) {
        m_again->setWidth(againW);
        m_again->setGeometry(x, int(y), againW, 44);
        x += againW + gap;
    }
    m_keep->setWidth(keepW);
    m_keep->setGeometry(x, int(y), keepW, 44);
    y += 46 + 14;
    m_hintRect = QRectF(0, y, width(), 18);
    update();
}

void CardDrawDialog::mousePressEvent(QMouseEvent* e) {
    // The test uses the card's box at rest, not the moving picture, so the target stays put during
    // the intro. Once the front shows, a press does nothing, but it is still accepted and does not
    // travel on to the parent.
    if (!m_controller->showFront() && m_cardRect.contains(e->position())) m_controller->reveal();
    e->accept();
}

void CardDrawDialog::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

void CardDrawDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        // The same keys first turn the card and, after the reveal, close the dialog.
        if (!m_controller->revealed()) m_controller->reveal();
        else close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- painting

void CardDrawDialog::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double dpr = devicePixelRatioF();
    // The halo and the burst share this point. It follows the window, not m_cardRect, so it need
    // not be the exact middle of the card.
    const QPointF centre(width() / 2.0, 0.46 * height());

    // Ground: a soft radial wash, brightest a little above the middle.
    if (m_groundImage.isNull()) {
        // RGB32 stores no alpha, which is why the wash colours below are first blended over the
        // sheet colour.
        m_groundImage = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_RGB32);
        m_groundImage.setDevicePixelRatio(dpr);
        QPainter g(&m_groundImage);
        const QPointF at(width() / 2.0, height() / 2.0 - 0.12 * height() / 2.0);
        QRadialGradient wash(at, 1.05 * std::min(width(), height()) / 2.0 * 1.0);
        // This is the radius the wash ends up with: 1.05 times half the diagonal, divided by the
        // root of 2. A 1000 x 800 window gives about 475, and beyond it the gradient keeps its
        // last colour.
        wash.setRadius(1.05 * std::hypot(width(), height()) / 2.0 / std::sqrt(2.0));
        const QColor inner = c.dark ? c.bg2 : c.surface;
        const QColor outer = c.dark ? c.bg : c.bg2;
        wash.setColorAt(0, ColorMath::alphaBlend(inner, c.sheet()));
        wash.setColorAt(0.52, ColorMath::alphaBlend(ColorMath::lerp(inner, outer, 0.5), c.sheet()));
        wash.setColorAt(1, ColorMath::alphaBlend(outer, c.sheet()));
        g.fillRect(rect(), wash);
    }
    p.drawImage(QPointF(0, 0), m_groundImage);

    // Halo: painted once, turned and breathing on the glow.
    const double R = 0.46 * std::min(width(), height());
    if (m_haloImage.isNull() && R > 0) {
        // Rings and spokes reach out to 0.74 R, so a half side of 0.8 R leaves room for the pen
        // width. The rings lie at 0.42, 0.58 and 0.74 R with alpha 26, 19 and 12.
        const double half = 0.8 * R;
        m_haloImage = QImage((QSizeF(2 * half, 2 * half) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_haloImage.setDevicePixelRatio(dpr);
        m_haloImage.fill(Qt::transparent);
        QPainter h(&m_haloImage);
        h.setRenderHint(QPainter::Antialiasing);
        const QPointF o(half, half);
        for (int i = 0; i < 3; ++i) {
            h.setPen(QPen(ColorMath::withAlpha(c.accent, 26 - 7 * i), 1.2));
            const double r = (0.42 + 0.16 * i) * R;
            h.drawEllipse(o, r, r);
        }
        h.setPen(QPen(ColorMath::withAlpha(c.accent, 22), 1.4));
        for (int i = 0; i < 18; ++i) {
            const double a = 2 * std::numbers::pi * i / 18;
            h.drawLine(o + 0.5 * R * QPointF(std::cos(a), std::sin(a)), o + 0.74 * R * QPointF(std::cos(a), std::sin(a)));
        }
    }
    if (!m_haloImage.isNull()) {
        const double g = m_controller->glow();
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(centre);
        // Turn and scale both come from the glow and agree at 0 and 1, so a wrap between the two
        // shows no jump. A glow of 0.25 gives a quarter turn at scale 1.04.
        p.rotate(360.0 * g);
        const double s = 1 + 0.04 * std::sin(2 * std::numbers::pi * g);
        p.scale(s, s);
        const QSizeF hs = m_haloImage.deviceIndependentSize();
        p.drawImage(QPointF(-hs.width() / 2, -hs.height() / 2), m_haloImage);
        p.restore();
    }

    // Title.
    TovraText::paint(p, m_titleRect, titleText(), CardDrawUi::spaced(c, 12, 4, c.inkSoft, false),
                     {.alignment = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = false});

    paintCard(p);

    // Result block: laid out from the start, only its opacity changes.
    const double ro = m_controller->resultOpacity();
    if (ro > 0) {
        p.save();
        p.setOpacity(ro);
        TovraText::paint(p, m_nameRect, m_card.name, TovraContext::heading(c, {.color = c.accentInk, .height = 1.2, .size = 17}),
                         {.alignment = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
        TovraText::paint(p, m_statusRect, statusText(), TovraContext::body(c, {.color = c.inkSoft, .size = 13}),
                         {.alignment = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
        p.restore();
    }
    if (hintShown())
        TovraText::paint(p, m_hintRect, u"轻点卡背翻开"_s, TovraContext::body(c, {.color = c.inkSoft, .size = 12}),
                         {.alignment = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = false});

    // Burst.
    if (m_controller->revealed()) {
        // piece.colour indexes this array directly, so burstAt has to return values from 0 to 4;
        // keep the two in step when a colour is added or removed.
        const QColor colours[] = {c.accent, c.mint, c.stamp, c.accentLt, c.surface};
        p.setPen(Qt::NoPen);
        for (const CardRules::BurstPiece& piece : CardRules::burstAt(m_controller->burst(), centre, 5)) {
            p.setBrush(ColorMath::withAlpha(colours[piece.colour], piece.alpha));
            if (piece.rect) {
                // Strips are 3 by 1.3 times the piece size, centred on its point: size 4 gives 12
                // x 5.2. Other pieces are dots with the size as radius.
                const double w = 3 * piece.size, h = 1.3 * piece.size;
                p.drawRect(QRectF(piece.at.x() - w / 2, piece.at.y() - h / 2, w, h));
            } else {
                p.drawEllipse(piece.at, piece.size, piece.size);
            }
        }
    }
}

void CardDrawDialog::paintCard(QPainter& p) {
    if (m_cardRect.isEmpty()) return;
    static const QEasingCurve quint = TovraCurves::easeOutQuint();
    const double c = quint.valueForProgress(m_controller->intro());
    const bool front = m_controller->showFront();
    // sideImage returns a shared copy, and binding it to a const reference keeps that copy alive
    // until the end of this method.
    const QImage& side = sideImage(front);
    if (side.isNull()) return;
    QTransform t;
    // The intro lifts the card into place. At c = 0 it sits 70 lower, at 0.78 of its size and
    // tilted by about 4 degrees; halfway it is 35 lower at 0.89; at c = 1 it rests exactly on
    // m_cardRect.
    t.translate(m_cardRect.center().x(), m_cardRect.center().y() + 70 * (1 - c));
    t.scale(0.78 + 0.22 * c, 0.78 + 0.22 * c);
    t.rotateRadians(-0.075 * (1 - c));
    // The front gets an extra half turn so that it is not mirrored. At flip 0.6 a plain angle of
    // 0.6 pi has a negative cosine and would reverse the picture; 1.6 pi has a positive one, and
    // at flip 1 the front lies flat at 2 pi.
    const double angle = std::numbers::pi * m_controller->flip() + (front ? std::numbers::pi : 0);
    const QTransform turn = CardDrawUi::turnAbout(angle);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Qt applies the left factor first: the picture turns about its own centre, then t tilts,
    // scales and moves it. The other order would take the perspective from the window's corner.
    p.setTransform(turn * t, true);
    const QSizeF s = side.deviceIndependentSize();
    p.drawImage(QPointF(-s.width() / 2, -s.height() / 2), side);
    p.restore();
}

// Composes one side with its shadow on first use and keeps it, so a turning card costs one
// transformed image per frame. It needs a non-empty m_cardRect, which paintCard checks first. A
// box of 300 x 420 gives a picture of 360 x 480 with the padding.
QImage CardDrawDialog::sideImage(bool front) {
    QImage& cache = front ? m_frontImage : m_backImage;
    if (!cache.isNull()) return cache;
    const double dpr = devicePixelRatioF();
    const QSizeF box = m_cardRect.size();
    const QSizeF full(box.width() + 2 * CardDrawUi::kSidePad, box.height() + 2 * CardDrawUi::kSidePad);
    cache = QImage((full * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    cache.setDevicePixelRatio(dpr);
    cache.fill(Qt::transparent);
    QPainter p(&cache);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(CardDrawUi::kSidePad, CardDrawUi::kSidePad, box.width(), box.height());
    if (front) paintFront(p, r);
    else paintBack(p, r);
    return cache;
}

void CardDrawDialog::paintBack(QPainter& p, const QRectF& box) {
    const TovraColors c = TovraContext::c(this);
    const double radius = AppRadii::card();
    TovraShadowPainter::paint(p, box, radius, AppShadows::card(c));
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, ColorMath::alphaBlend(c.surface2, c.sheet()));
    p.save();
    p.setClipPath(shape);
    p.setPen(QPen(ColorMath::withAlpha(c.accent, 28), 1.0));
    const double W = box.width(), H = box.height();
    // Two opposite 45 degree lines per step make the lattice. Starting at -H lets the first line
    // reach the bottom left corner, and the clip cuts off what runs outside. With W = 200 and H =
    // 300 this takes 37 steps.
    for (double x = -H; x < W + H; x += 22) {
        p.drawLine(QPointF(box.left() + x, box.top()), QPointF(box.left() + x + H, box.bottom()));
        p.drawLine(QPointF(box.left() + x + H, box.top()), QPointF(box.left() + x, box.bottom()));
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.accentLt, 1.2));
    p.drawPath(shape);
    p.setPen(QPen(ColorMath::withAlpha(c.accentLt, 120), 1));
    const double inner = AppRadii::inner();
    p.drawRoundedRect(box.adjusted(14, 14, -14, -14), inner, inner);

    // Medallion, wordmark and the category.
    const QPointF m(box.center().x(), box.center().y() - 26);
    const double mr = 44;
    QRadialGradient glow(m, mr);
    glow.setColorAt(0, ColorMath::withAlpha(c.accentLt, 150));
    glow.setColorAt(1, ColorMath::withAlpha(c.accentLt, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(m, mr, mr);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.accentLt, 1.6));
    p.drawEllipse(m, mr - 2, mr - 2);
    if (!m_logo.isNull()) {
        p.save();
        p.setOpacity(0.9);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The height follows the logo's own ratio: a 108 x 81 logo is drawn 54 x 40.5, centred on
        // the medallion.
        const double lh = 54.0 * m_logo.height() / std::max(1, m_logo.width());
        p.drawImage(QRectF(m.x() - 27, m.y() - lh / 2, 54, lh), m_logo);
        p.restore();
    }
    const TovraTextOptions one{.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false};
    TovraText::paint(p, QRectF(box.left(), m.y() + mr + 12, box.width(), 26), u"TOVRA"_s,
                     CardDrawUi::spaced(c, 19, 6, c.accentInk, true), one);
    TovraText::paint(p, QRectF(box.left(), m.y() + mr + 40, box.width(), 16), u"CARD COLLECTION"_s,
                     CardDrawUi::spaced(c, 9, 2.6, c.inkSoft, false), one);
    TovraText::paint(p, QRectF(box.left() + 26, box.bottom() - 26 - 18, box.width() - 52, 18), m_card.name,
                     TovraContext::body(c, {.color = c.ink2, .size = 11, .weight = 500}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

void CardDrawDialog::paintFront(QPainter& p, const QRectF& box) {
    const TovraColors c = TovraContext::c(this);
    const double radius = AppRadii::card();
    TovraShadowPainter::paint(p, box, radius, AppShadows::card(c));
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, c.surface2);
    QPainterPath inner;
    // The picture is clipped one unit inside the outline, so its edge stays under the border
    // stroke drawn afterwards.
    inner.addRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    p.save();
    p.setClipPath(inner);
    // paintInto intersects its clip with the one set here, so the rounded corners hold even though
    // the face widget has no radius of its own.
    m_face->paintInto(p, box);
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.62, QColor(0, 0, 0, 0));
    // The shade starts at 62% of the height and reaches 60% black at the bottom, to keep the white
    // name and number readable on a bright picture.
    shade.setColorAt(1, QColor(0, 0, 0, 0x99));
    p.fillRect(box, shade);
    p.restore();
    p.setPen(QPen(c.accentLt, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    // The name and the number along the bottom.
    const QString tag = u"#"_s + m_card.label();
    const TovraTextStyle tagStyle = TovraContext::body(c, {.color = Qt::white, .height = 1.0, .size = 11, .weight = 600});
    const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    const QSizeF ts = TovraText::measure(tag, tagStyle, 0, one);
    // The pill grows leftwards from a fixed right margin of 18. For a box from 0 to 300 and a tag
    // 40 wide it spans 224 to 282.
    const QRectF pill(box.right() - 18 - ts.width() - 18, box.bottom() - 18 - 24, ts.width() + 18, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x66));
    p.drawRoundedRect(pill, 12, 12);
    TovraText::paint(p, pill.adjusted(9, 0, -9, 0), tag, tagStyle, one);
    // The name takes what the pill leaves, less a gap of 10, so a long name cannot run under the
    // number. Its 32 high row starts 4 above the 24 high pill, which puts both on one middle line.
    TovraText::paint(p, QRectF(box.left() + 18, pill.top() - 4, pill.left() - box.left() - 28, 32), m_card.name,
                     TovraContext::heading(c, {.color = Qt::white, .height = 1.2, .size = 18}), one);
}

// ---------------------------------------------------------------- entries

QCoro::Task<> showCardDrawOverlay(const QWidget* context) {
    QPointer<const QWidget> ctx(context);
    const CardRules::DrawResult drawn = co_await CardRules::drawFromCredit();
    if (!ctx) co_return;  // the face stays owned and the credit spent
    if (!drawn.face) {
        AppToast::show(ctx, u"还没有抽卡机会"_s);
        co_return;
    }
    TovraGeneralDialogArgs args;
    args.barrierColor = QColor(0, 0, 0, 0);
    // A click on the barrier must not end the dialog: the draw is already made, and the user
    // leaves by the buttons or keys.
    args.barrierDismissible = false;
    args.barrierLabel = "收下卡面";
    args.transitionDuration = 280;
    const CardFace face = *drawn.face;
    const bool owned = drawn.alreadyOwned;
    // The builder holds its own copies of the face and the flag, so it does not depend on the draw
    // result when the route calls it.
    TovraContentBuilder page = [face, owned](Route&) -> QWidget* { return new CardDrawDialog(face, owned); };
    TovraTransitionBuilder look = [](double t) {
        static const QEasingCurve fade = TovraCurves::easeOutQuint();
        PopupLook l;
        l.opacity = fade.valueForProgress(std::clamp(t, 0.0, 1.0));
        return l;
    };
    co_await showTovraGeneralDialog(ctx, args, page, look);
}

namespace CardDrawUi {

// The prompt's content: badge, heading, line and the two buttons.
class DrawPrompt : public QWidget {
public:
    explicit DrawPrompt(int credits) {
        setObjectName(u"card-draw-prompt"_s);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* badge = new SparkleBadge(this);
        col->addWidget(badge, 0, Qt::AlignHCenter);
        col->addSpacing(14);
        auto* title = new TovraLabel(u"完成 7 局游戏"_s, TovraLabel::heading(20), this);
        title->setAlignment(Qt::AlignHCenter);
        title->setObjectName(u"card-draw-prompt-title"_s);
        col->addWidget(title);
        col->addSpacing(8);
        auto* line = new TovraLabel(u"获得一次卡面抽取机会，现在翻开一张吗？\n当前待抽 "_s + QString::number(credits) + u" 次"_s,
                                    TovraLabel::body(14, [](const TovraColors& c) { return c.ink2; }, 400, 0, 1.5), this);
        line->setAlignment(Qt::AlignHCenter);
        line->setWordWrap(true);
        line->setObjectName(u"card-draw-prompt-line"_s);
        col->addWidget(line);
        col->addSpacing(22);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        later = new AccentButton(u"稍后再抽"_s, this);
        later->setOutline(true);
        later->setObjectName(u"card-draw-later"_s);
        now = new AccentButton(u"立即抽卡"_s, this);
        now->setObjectName(u"card-draw-now"_s);
        row->addWidget(later, 1);
        row->addWidget(now, 1);
        col->addLayout(row);
        // The route's result is the answer: false here, true for the other button.
        // showCardDrawPrompt reads it back as a QVariant.
        connect(later, &Pressable::activated, this, [this] { tovraCloseRoute(this, false); });
        connect(now, &Pressable::activated, this, [this] { tovraCloseRoute(this, true); });
        setTabOrder(later, now);
    }
    AccentButton* later = nullptr;
    AccentButton* now = nullptr;

private:
    class SparkleBadge : public QWidget {
    public:
        explicit SparkleBadge(QWidget* parent) : QWidget(parent) { setFixedSize(56, 56); }

    protected:
        void paintEvent(QPaintEvent*) override {
            const TovraColors c = TovraContext::c(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(c.tintYellow);
            p.drawEllipse(rect());
            // 15 on each side centres the 26 wide icon in the 56 wide badge.
            AppIcon::paint(p, QRectF(15, 15, 26, 26), strokeSvg(CardFaceImage::sparkleIcon(), 2), c.accentInk);
        }
        bool event(QEvent* e) override {
            if (TovraContext::isSkinChange(e)) update();
            return QWidget::event(e);
        }
    };
};

}  // namespace CardDrawUi

QCoro::Task<> showCardDrawPrompt(const QWidget* context, int credits) {
    QPointer<const QWidget> ctx(context);
    TovraContentBuilder build = [credits](Route&) -> QWidget* {
        PaperDialogArgs a;
        a.maxWidth = 376;
        a.showClose = false;
        a.padding = QMargins(24, 28, 24, 24);
        auto* prompt = new CardDrawUi::DrawPrompt(credits);
        auto* dialog = new PaperDialog(prompt, a);
        dialog->setDefaultButton(prompt->now);
        return dialog;
    };
    const QVariant answer = co_await showTovraDialog(ctx, build);
    // A prompt that ends without a value counts as a no. The context is checked again because it
    // may have gone while the prompt was open.
    if (!ctx || !answer.isValid() || !answer.toBool()) co_return;
    co_await showCardDrawOverlay(ctx);
}

void installCardDrawPrompt() {
    // The task is not awaited, so the hook returns while the prompt is still open. The coroutine
    // runs on by itself and watches the context through its QPointer.
    ShellHooks::cardDrawPrompt() = [](QWidget* context, int credits) { showCardDrawPrompt(context, credits); };
}
