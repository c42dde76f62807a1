/*
 * Presents the day's sign as a card that enters, turns over and glows, inside a dialog that
 * scrolls it. The controller holds the motion values; at its frame signal the card and the stage
 * around it read them and set up graphics effects, which are dropped when the movement ends. The
 * stage paints the aura, the shadows and the focus ring, and asks the card which part of itself
 * hides them. Sizes start from the dialog's width in place(): the card picks its front first, then
 * the stage sets the card's width. A tap on the card goes to the controller, while one beside it
 * closes the dialog.
 */
#include "fortune/ui/sign_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

#include "app/assistant_entry.h"
#include "app/feature_entries.h"
#include "checkin/checkin_store.h"
#include "checkin/ui/checkin_scroll_page.h"
#include "checkin/ui/reflection_sheet.h"
#include "fortune/sign_dialog_controller.h"
#include "fortune/sign_faces.h"
#include "fortune/ui/fun_sign_sheet.h"
#include "fortune/ui/sign_front.h"
#include "fortune/ui/sign_reveal.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/modal.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {

// Longest way from press to release, as |dx| + |dy|, that still counts as a tap, for the card and
// for the dialog around it. A move of (10, 4) makes 14 and is a tap; (10, 5) is not.
constexpr int kSignTapSlop = 14;

// The turn's matrix about the card's centre (perspective, rotation about
// the vertical axis, shrink, lift).
QTransform signFlipTransform(const QSizeF& size, double v) {
    const SignFlipLook l = signFlipLook(v);
    // The front is an ordinary, unmirrored widget, so it gets another half turn. At an angle of pi
    // the cosine would be -1 and the page would read backwards; with pi added it is 1.
    const double a = l.frontFacing ? l.angle + M_PI : l.angle;
    // A point (x, y) from the centre lands at x * cos(a) / w and y / w, with w = 1 -
    // kSignFlipPerspective * sin(a) * x. As w depends on x alone, upright lines stay upright,
    // which SignTurnPicture relies on when it reads one source column per device column.
    const QTransform turn(std::cos(a), 0, -kSignFlipPerspective * std::sin(a), 0, 1, 0, 0, 0, 1);
    const QPointF c(size.width() / 2, size.height() / 2);
    // Applied from left to right: centre to the origin, shrink, turn, and back. Device y grows
    // downwards, so subtracting the lift raises the card.
    return QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(l.scale, l.scale) * turn *
           QTransform::fromTranslate(c.x(), c.y() - l.lift);
}

QTransform signEntranceTransform(const QSizeF& size, const SignEntranceLook& l) {
    const QPointF c(size.width() / 2, size.height() / 2);
    QTransform r;
    r.rotateRadians(l.rotation);
    // Same order as in the turn, but dy is added: a positive value puts the card below its resting
    // place.
    return QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(l.scale, l.scale) * r *
           QTransform::fromTranslate(c.x(), c.y() + l.dy);
}

// Free coroutines, so their arguments live in the frame rather than in a
// closure that may be gone when they resume.
QCoro::Task<std::optional<bool>> signOpenReflection(QPointer<QWidget> self) {
    // The dialog may be gone by the time the hook is called; the answer is then the empty value,
    // and no sheet is opened.
    if (!self) co_return std::nullopt;
    QCoro::Task<std::optional<bool>> sheet = showReflectionSheet(self.data());
    co_return co_await std::move(sheet);
}

QCoro::Task<> signOpenDeedChat(QPointer<QWidget> self, std::function<void()> onGoodDeed) {
    if (!self) co_return;
    AiChatOptions options;
    options.goodDeed = true;
    options.onGoodDeed = std::move(onGoodDeed);
    QCoro::Task<> chat = openAiChat(self.data(), std::move(options));
    co_await std::move(chat);
}

}  // namespace

// ---------------------------------------------------------------- effect

void SignTransformEffect::setLook(const QTransform& t, double opacity) {
    // Called at every frame of a motion, so an unchanged look returns before it causes a repaint.
    if (t == m_transform && opacity == m_opacity) return;
    m_transform = t;
    m_opacity = opacity;
    // Has to follow the new transform, because boundingRectFor() works the rectangle out from
    // m_transform.
    updateBoundingRect();
    update();
}

QRectF SignTransformEffect::boundingRectFor(const QRectF& r) const {
    // The resting box stays part of the area, and two units more on each side leave room for
    // smoothed edges.
    return r.united(m_transform.mapRect(r)).adjusted(-2, -2, 2, 2);
}

void SignTransformEffect::draw(QPainter* p) {
    // With nothing to change, the source is drawn directly and the detour through a pixmap is
    // saved.
    if (m_transform.isIdentity() && m_opacity >= 1) {
        drawSource(p);
        return;
    }
    QPoint offset;
    const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pm.isNull()) return;
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setRenderHint(QPainter::Antialiasing);
    p->setOpacity(p->opacity() * m_opacity);
    // The look comes first, in the widget's own coordinates, and then whatever transform the
    // painter already had. The opacity above is multiplied in for the same reason.
    p->setWorldTransform(m_transform * p->worldTransform());
    p->drawPixmap(offset, pm);
    p->restore();
}

// ---------------------------------------------------------------- turn

SignTurnEffect::SignTurnEffect(SignCardView* card) : QGraphicsEffect(card), m_card(card) {}

void SignTurnEffect::setTransform(const QTransform& t) {
    if (t == m_transform) return;
    m_transform = t;
    updateBoundingRect();
    update();
}

QRectF SignTurnEffect::boundingRectFor(const QRectF& r) const {
    return r.united(m_transform.mapRect(r)).adjusted(-2, -2, 2, 2);
}

// Tells whether the stored picture of the faces can serve another frame. It must match the card in
// pixel ratio, size, side shown and reveal value, and nothing visible in the shown face may be
// moving. Otherwise draw() renders the faces again.
bool SignTurnEffect::faceIsCurrent(qreal dpr) const {
    const QImage& faces = m_picture.faces();
    // The size is rounded just as in draw(); a different rounding here could make the picture look
    // out of date at every frame.
    if (faces.isNull() || faces.devicePixelRatio() != dpr || m_picture.facesSize() != (QSizeF(m_card->size()) * dpr).toSize())
        return false;
    const QWidget* shown = m_card->front() && m_card->front()->isVisible() ? static_cast<QWidget*>(m_card->front())
                                                                           : m_card->back();
    if (shown != m_faceShown) return false;
    const SignDialogController* c = m_card->controller();
    if (c && c->reveal()->value() != m_faceReveal) return false;
    // A spinner, a fade or a hover inside: the faces are not still.
    for (const MotionValue* m : shown->findChildren<MotionValue*>())
        if (m->isRunning()) {
            // A running motion is ignored only if it belongs to a hidden widget. One whose parent
            // is no widget counts as visible, at the cost of a new rendering.
            const auto* owner = qobject_cast<const QWidget*>(m->parent());
            if (!owner || owner->isVisible()) return false;
        }
    return true;
}

void SignTurnEffect::draw(QPainter* p) {
    const qreal dpr = p->device() ? p->device()->devicePixelRatio() : m_card->devicePixelRatioF();
    if (!faceIsCurrent(dpr)) {
        // The faces as the card would draw them at rest, without the overlay.
        m_picture.resetFaces((QSizeF(m_card->size()) * dpr).toSize(), dpr);
        // This image shares the memory of m_picture, so rendering into it fills the stored picture
        // itself.
        QImage area = m_picture.facesArea();
        // With DrawChildren alone no window background is painted, so pixels that no child covers
        // stay clear.
        m_card->faces()->render(&area, QPoint(), QRegion(), QWidget::DrawChildren);
        m_faceShown = m_card->front() && m_card->front()->isVisible() ? static_cast<QWidget*>(m_card->front())
                                                                      : m_card->back();
        // Together with m_faceShown this records what the picture shows, for faceIsCurrent() to
        // compare at the next frame.
        m_faceReveal = m_card->controller() ? m_card->controller()->reveal()->value() : -1;
    }
    const QImage* faces = &m_picture.faces();
    SignCardOverlay* overlay = m_card->overlay();
    if (overlay->drawsSomething()) {
        // The beam or the sparkles of a reveal still running as the card turns.
        m_frame = m_picture.faces().copy();
        // Painted on a copy, since anything added to the stored faces would stay there for the
        // frames that reuse them.
        QPainter fp(&m_frame);
        // The margin counts device pixels while this painter works in logical units: at a ratio of
        // 2, the 2 pixels are 1 unit.
        fp.translate(SignTurnPicture::kMargin / dpr, SignTurnPicture::kMargin / dpr);
        overlay->paintOn(fp);
        // The painter has to be finished before the image is read below.
        fp.end();
        faces = &m_frame;
    }
    const SignDialogController* c = m_card->controller();
    const std::optional<SignShine> shine = c ? signShineAt(c->flip()->value(), c->flip()->isRunning()) : std::nullopt;
    const QTransform device = p->deviceTransform();
    // The clip is known in logical coordinates and has to be mapped to device pixels. Without a
    // clip the rectangle is invalid, which turned() takes as no limit.
    const QRect bounds = p->hasClipping() ? device.mapRect(p->clipBoundingRect()).toAlignedRect() : QRect();
    QPoint at;
    const QImage& turned =
        m_picture.turned(*faces, dpr, m_transform * device, bounds, shine, TovraContext::c(m_card).surface, &at);
    if (turned.isNull()) return;
    // Pixel for pixel at its device position.
    p->save();
    p->resetTransform();
    // Once the world transform is reset, deviceTransform() holds only what the painter adds by
    // itself, such as the pixel ratio. Putting its inverse after the shift cancels that, so just
    // the move to `at` remains.
    p->setWorldTransform(QTransform::fromTranslate(at.x(), at.y()) * p->deviceTransform().inverted());
    p->drawImage(QPointF(0, 0), turned);
    p->restore();
}

// ---------------------------------------------------------------- card

double SignCardView::radius() {
    // Decided once per run, by the window at the first opening.
    static const double r = AppRadii::card();
    return r;
}

SignCardView::SignCardView(SignDialogController* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
    setObjectName(u"sign-card"_s);
    setAccessibleName(u"今日签卡"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Both sides share this parent, so the turn effect can render them without the overlay, which
    // is its sibling. The front is missing until setLayoutFor() knows the window's width.
    m_faces = new QWidget(this);
    m_back = new SignBack(controller, &SignCardView::radius, m_faces);
    m_back->setCornerRadius(radius());
    m_overlay = new SignCardOverlay(controller, &SignCardView::radius, this);
    if (controller) {
        connect(controller, &SignDialogController::frame, this, &SignCardView::syncFlip);
        connect(controller, &Notifier::changed, this, &SignCardView::syncFlip);
    }
}

void SignCardView::setLayoutFor(int windowWidth) {
    const bool compact = windowWidth < kSignWideFrom;
    // Compares the sides of the threshold on which the old and the new width lie, so it has to
    // come before m_windowWidth is overwritten.
    const bool stickerChanged = (windowWidth >= kSignStickerBigFrom) != (m_windowWidth >= kSignStickerBigFrom);
    m_windowWidth = windowWidth;
    // The front is rebuilt only when the width crosses one of the two thresholds; other changes of
    // width keep the page and its state.
    if (m_front && m_front->compact() == compact && !stickerChanged) return;
    delete m_front;
    m_front = new SignJournalFront(m_controller, compact, windowWidth, m_faces);
    connect(m_front, &SignJournalFront::funSignRequested, this, &SignCardView::funSignRequested);
    connect(m_front, &SignJournalFront::scrollRequested, this, &SignCardView::scrollRequested);
    // A new child starts on top of its siblings; this puts the front below the back.
    m_front->lower();
    m_front->installEventFilter(this);
    m_front->setCornerRadius(radius());
    updateGeometry();
    // The new front hasn't been shown or placed yet: syncFlip() gives it the visibility that fits
    // the turn, and the direct call after it sets its geometry. resizeEvent() doesn't use its
    // argument, so null will do.
    syncFlip();
    resizeEvent(nullptr);
}

int SignCardView::heightForWidth(int w) const {
    if (!m_front) return 400;
    return std::max(360, m_front->heightForWidth(w));
}

QSize SignCardView::sizeHint() const { return QSize(400, heightForWidth(400)); }

SignDialogController* SignCardView::controller() const { return m_controller; }

QRegion SignCardView::opaqueRegion() const {
    // Only the journal page is known to cover its box; a card's picture
    // may still be on its way.
    if (!m_front || !m_front->isVisible()) return {};
    // Two bands form a cross that leaves out the four corner squares, where the rounding lets the
    // stage show through. With a radius of 20, a card of 400 by 500 gives 400 by 460 and 360 by
    // 500.
    const int r = int(std::ceil(radius()));
    const QRect across = rect().adjusted(0, r, 0, -r);
    const QRect down = rect().adjusted(r, 0, -r, 0);
    if (!m_flipEffect) return QRegion(across) + QRegion(down);
    // Turning: the largest upright box inside each band's turned outline,
    // a pixel in from its smoothed edges, within the card's box.
    const QTransform& t = m_flipEffect->transform();
    QRegion out;
    for (const QRect& band : {across, down}) {
        // QRect::right() and bottom() name the last pixel inside, so 1 is added to reach the true
        // edge.
        const QPointF tl = t.map(QPointF(band.topLeft())), tr = t.map(QPointF(band.right() + 1, band.top()));
        const QPointF bl = t.map(QPointF(band.left(), band.bottom() + 1)), br = t.map(QPointF(band.right() + 1, band.bottom() + 1));
        // The perspective makes the sides of the outline uneven, so each limit takes the inner one
        // of its two corners; the box must never claim a pixel that the card leaves open.
        const double left = std::max(std::min(tl.x(), tr.x()), std::min(bl.x(), br.x()));
        const double right = std::min(std::max(tl.x(), tr.x()), std::max(bl.x(), br.x()));
        const double upper = std::max(tl.y(), tr.y());
        const double lower = std::min(bl.y(), br.y());
        // Both corners are inclusive pixels. A left edge at 10.3 gives 12; a right edge at 200.6
        // gives 198, whose far side is 199.
        const QRect box(QPoint(int(std::ceil(left)) + 1, int(std::ceil(upper)) + 1),
                        QPoint(int(std::floor(right)) - 2, int(std::floor(lower)) - 2));
        // Near edge-on the box turns inside out and is left out, so the stage then paints behind
        // the whole card.
        if (box.isValid()) out += box & rect();
    }
    return out;
}

bool SignCardView::hitsStep(const QPoint& p) const {
    QWidget* box = m_front ? m_front->stepBox() : nullptr;
    if (!box || !m_front->isVisible()) return false;
    // The step box lies deeper in the front, so its position is mapped to the card's coordinates,
    // in which the tap is given.
    const QRect r(box->mapTo(this, QPoint(0, 0)), box->size());
    return r.contains(p);
}

void SignCardView::resizeEvent(QResizeEvent*) {
    m_faces->setGeometry(rect());
    m_back->setGeometry(m_faces->rect());
    if (m_front) m_front->setGeometry(m_faces->rect());
    m_overlay->setGeometry(rect());
    // The overlay must stay above the faces, also after a new front has been added.
    m_overlay->raise();
}

void SignCardView::syncFlip() {
    if (!m_controller) return;
    MotionValue* flip = m_controller->flip();
    const double v = flip->value();
    // Other motion (the aura, the reveal) leaves the card's picture alone.
    if (v == m_lastFlip && !flip->isRunning() && m_front && m_front->isVisible() == signFlipLook(v).frontFacing)
        return;
    m_lastFlip = v;
    const SignFlipLook look = signFlipLook(v);
    if (m_front) m_front->setVisible(look.frontFacing);
    m_back->setVisible(!look.frontFacing);
    // The value must lie strictly between the ends, so the effect is already gone on a frame that
    // reports 0 or 1.
    const bool moving = flip->isRunning() && v > 0 && v < 1;
    // On the card itself, so a turning face may reach past the card's box
    // (the near edge grows under the perspective) into the stage around it.
    // At rest the faces paint in place.
    if (moving) {
        if (!m_flipEffect) {
            m_flipEffect = new SignTurnEffect(this);
            setGraphicsEffect(m_flipEffect);
        }
        m_flipEffect->setTransform(signFlipTransform(size(), v));
    } else if (m_flipEffect) {
        setGraphicsEffect(nullptr);
        // Setting another effect deletes the old one. opaqueRegion() also reads this pointer to
        // tell a turning card from a still one.
        m_flipEffect = nullptr;
    }
    m_overlay->update();
    // The shadows and the region hidden by the card depend on the turn, and the stage paints both.
    if (QWidget* stage = parentWidget()) stage->update();
}

bool SignCardView::eventFilter(QObject* o, QEvent* e) {
    // The front's content grew or shrank (the reading arrived): the card
    // and the stage around it take the new height.
    if (o == m_front && e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        if (auto* stage = qobject_cast<SignStage*>(parentWidget())) stage->relayout();
    }
    // The event is only watched, never swallowed, so the front still handles its own layout.
    return QWidget::eventFilter(o, e);
}

void SignCardView::paintEvent(QPaintEvent*) {
    // Under the faces: only seen through the rounded corners' cut while still.
}

void SignCardView::mousePressEvent(QMouseEvent* e) {
    m_pressed = true;
    // Accepting ends the press here; it doesn't travel on to the stage and the other widgets whose
    // presses the dialog watches.
    e->accept();
    m_pressAt = e->position().toPoint();
}

void SignCardView::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (!m_pressed) return;
    m_pressed = false;
    const QPoint at = e->position().toPoint();
    // A drag, or a release outside the card, leaves the card as it is.
    if ((at - m_pressAt).manhattanLength() > kSignTapSlop || !rect().contains(at)) return;
    // The step box takes taps of its own kind, so a tap there must not count as one on the card.
    if (hitsStep(at)) return;
    if (m_controller) m_controller->onCardTap();
}

void SignCardView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        if (m_controller) m_controller->onCardTap();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SignCardView::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The focus ring lies outside the card's box and is painted by the stage, so that is what must
    // repaint.
    if (QWidget* stage = parentWidget()) stage->update();
}

void SignCardView::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (QWidget* stage = parentWidget()) stage->update();
}

// ---------------------------------------------------------------- stage

SignStage::SignStage(SignDialogController* controller, SignCardView* card, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_card(card) {
    card->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), which follows the height of the card's content.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    if (controller) connect(controller, &SignDialogController::frame, this, [this] {
            syncEntrance();
            syncAura();
        });
    // Sets the entrance look before the first paint, without waiting for a frame signal.
    syncEntrance();
}

void SignStage::relayout() {
    updateGeometry();
    // Called directly, because new card content may leave the stage's own size unchanged and then
    // no resize event would come.
    resizeEvent(nullptr);
}

void SignStage::setCardWidth(int w) {
    if (w == m_cardWidth) return;
    m_cardWidth = w;
    updateGeometry();
    resizeEvent(nullptr);
}

// The width offered is ignored: the height follows from the width set for the card, plus room for
// the aura above and below.
int SignStage::heightForWidth(int) const { return m_card->heightForWidth(m_cardWidth) + 2 * kAuraReach; }

QSize SignStage::sizeHint() const { return QSize(m_cardWidth + 2 * kAuraReach, heightForWidth(m_cardWidth)); }

void SignStage::resizeEvent(QResizeEvent*) {
    const int h = m_card->heightForWidth(m_cardWidth);
    m_card->setGeometry((width() - m_cardWidth) / 2, kAuraReach, m_cardWidth, h);
    // The aura's size follows the card's, so its picture is dropped and made again at the next
    // paint.
    m_auraPicture = QPixmap();
}

bool SignStage::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        m_auraPicture = QPixmap();
        update();
    }
    return QWidget::event(e);
}

void SignStage::syncEntrance() {
    if (!m_controller) return;
    MotionValue* entrance = m_controller->entrance();
    const double u = entrance->value();
    // A value below 1 counts as moving even before the motion runs, so the stage doesn't flash at
    // its resting place first. With reduced motion no effect is used at all.
    const bool moving = entrance->isRunning() || u < 1;
    if (moving && !Motion::reduced()) {
        if (!m_entranceEffect) {
            m_entranceEffect = new SignTransformEffect(this);
            setGraphicsEffect(m_entranceEffect);
        }
        const SignEntranceLook look = signEntranceLook(u);
        m_entranceEffect->setLook(signEntranceTransform(size(), look), look.opacity);
    } else if (m_entranceEffect) {
        setGraphicsEffect(nullptr);
        m_entranceEffect = nullptr;
    }
}

void SignStage::syncAura() {
    if (!m_controller) return;
    const double a = m_controller->aura()->value();
    // The aura's look depends on the reveal as well, so a running reveal repaints it even while
    // its own value stands still.
    if (a == m_lastAura && !m_controller->reveal()->isRunning()) return;
    m_lastAura = a;
    // Only the ring around the card repaints; the card itself stays put.
    const QRect card = m_card->geometry();
    const QRect outer = card.adjusted(-kAuraReach, -kAuraReach, kAuraReach, kAuraReach);
    const int inset = int(SignCardView::radius());
    QRegion ring(outer);
    // The card's inner cross is cut out, but its four corner squares stay in the ring, since the
    // aura shows past the rounded corners.
    ring -= QRegion(card.adjusted(inset, inset, -inset, -inset));
    ring -= QRegion(card.adjusted(0, inset, 0, -inset));
    ring -= QRegion(card.adjusted(inset, 0, -inset, 0));
    update(ring);
}

void SignStage::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = m_card->geometry();
    const QRectF outer = card.adjusted(-kAuraReach, -kAuraReach, kAuraReach, kAuraReach);
    // The aura and the shadows are drawn only where the card leaves them to be seen.
    const QRegion hidden = m_card->opaqueRegion().translated(m_card->pos());
    if (!hidden.isEmpty()) p.setClipRegion(QRegion(rect()) - hidden);
    // The aura, one still picture turned, breathed and brightened. Its
    // clear border smooths the turned edges, so the painter need not: its
    // own smoothing splits the fill into many small runs.
    if (m_controller) {
        const qreal dpr = devicePixelRatioF();
        const double border = kAuraBorder / dpr;
        if (m_auraPicture.isNull() || m_auraColor != c.accent) {
            // Measured in device pixels, with the clear border on every side. The same border in
            // logical units shifts the drawing inside the picture, and its placing below.
            m_auraPicture = QPixmap((outer.size() * dpr).toSize() + QSize(2 * kAuraBorder, 2 * kAuraBorder));
            m_auraPicture.setDevicePixelRatio(dpr);
            m_auraPicture.fill(Qt::transparent);
            QPainter ap(&m_auraPicture);
            ap.translate(border, border);
            paintSignAura(ap, outer.size(), c.accent);
            m_auraColor = c.accent;
        }
        const SignAuraLook look = signAuraLook(m_controller->aura()->value(), m_controller->reveal()->value());
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setOpacity(look.opacity);
        // The origin moves to the aura's centre, so that turning and scaling leave the centre in
        // place; the picture is then drawn half its size back.
        p.translate(outer.center());
        p.rotate(qRadiansToDegrees(look.rotation));
        p.scale(look.scale, look.scale);
        p.drawPixmap(QPointF(-outer.width() / 2 - border, -outer.height() / 2 - border), m_auraPicture);
        p.restore();
    }
    // The card's shadows follow its turn.
    double squeeze = 1;
    if (m_controller) {
        const SignFlipLook l = signFlipLook(m_controller->flip()->value());
        // Width of the turned card as a share of its full width: at 60 degrees and scale 1 it is
        // 0.5, so a card of 400 casts a shadow of 200.
        squeeze = std::abs(std::cos(l.angle)) * l.scale;
    }
    QRectF shadowBox = card;
    shadowBox.setWidth(card.width() * squeeze);
    // setWidth() moves only the right edge, so the box is centred again.
    shadowBox.moveCenter(card.center());
    const double r = SignCardView::radius();
    TovraShadows shadows{{ColorMath::withAlpha(AppShadows::tone(c), c.dark ? 120 : 40), QPointF(0, 18), 40, -6},
                         {ColorMath::withAlpha(AppShadows::tone(c), c.dark ? 80 : 26), QPointF(0, 4), 12, 0}};
    // Almost edge-on the shadow is left out. The radius is held to half the width, or the two
    // corners of a narrow box would overlap.
    if (squeeze > 0.05) TovraShadowPainter::paint(p, shadowBox, std::min(r, shadowBox.width() / 2), shadows);
    p.setClipping(false);
    // The focus ring around the card.
    if (m_card->hasFocus()) {
        p.setPen(QPen(c.accent, 2.5));
        p.setBrush(Qt::NoBrush);
        // The radius grows by the same 4 as the box, which keeps the ring parallel to the card's
        // corners.
        p.drawRoundedRect(card.adjusted(-4, -4, 4, 4), r + 4, r + 4);
    }
}

// ---------------------------------------------------------------- dialog

SignDialog::SignDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(u"sign-dialog"_s);
    // Promises Qt that every pixel is painted here, so paintEvent() must fill the whole exposed
    // area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The hooks may be called after the dialog has closed, so they hold a guarded pointer and test
    // it.
    QPointer<QWidget> self(this);
    SignDialogHooks hooks;
    hooks.openReflection = [self] { return signOpenReflection(self); };
    hooks.openDeedChat = [self](std::function<void()> onGoodDeed) { return signOpenDeedChat(self, std::move(onGoodDeed)); };
    hooks.leaveFor = [self](const QString& route) {
        if (!self) return;
        Navigator* nav = Navigator::root();
        // The navigator is looked up before the route closes, since the dialog can't be relied on
        // for it afterwards.
        if (!nav) nav = Navigator::of(self);
        tovraCloseRoute(self);
        if (nav) nav->pushNamed(route);
    };
    hooks.toast = [self](const QString& text) {
        if (self) AppToast::show(self, text);
    };
    m_controller = new SignDialogController(std::move(hooks), this);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(content);
    // The stage already carries the aura's reach above and below the card, so half of that reach
    // is taken off the margin.
    col->setContentsMargins(0, 16 - SignStage::kAuraReach / 2, 0, 16 - SignStage::kAuraReach / 2);
    col->setSpacing(0);
    m_card = new SignCardView(m_controller);
    m_stage = new SignStage(m_controller, m_card);
    // Equal stretches above and below centre the stage when the window is taller than the card.
    col->addStretch(1);
    col->addWidget(m_stage);
    col->addStretch(1);
    m_scroll->setWidget(content);
    // Presses beside the card may land on any of these three widgets, so the dialog watches them
    // all.
    m_scroll->viewport()->installEventFilter(this);
    content->installEventFilter(this);
    m_stage->installEventFilter(this);

    connect(m_card, &SignCardView::funSignRequested, this, [this] { openFunSigns(); });
    connect(m_card, &SignCardView::scrollRequested, this, [this] {
        // The scroll page opens in the dialog's place, from the navigator's own context.
        Navigator* nav = Navigator::root();
        if (!nav) nav = Navigator::of(this);
        tovraCloseRoute(this);
        if (nav) openCheckinScroll(nav);
    });
    // Started last, when the card, the stage and their connections are there to follow it.
    m_controller->start();
}

SignDialog::~SignDialog() = default;

void SignDialog::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    place();
    if (!m_firstFrameDone) {
        m_firstFrameDone = true;
        QPointer<SignDialog> self(this);
        // Waits for the event loop, so the controller hears of the first frame only after this
        // show event has been dealt with.
        QTimer::singleShot(0, this, [self] {
            if (self) self->m_controller->firstFrame();
        });
        m_card->setFocus(Qt::OtherFocusReason);
    }
}

void SignDialog::resizeEvent(QResizeEvent*) {
    // The card scrolls below the window's title band.
    m_scroll->setGeometry(rect().adjusted(0, TovraWindowInsets::top(), 0, 0));
    place();
}

void SignDialog::place() {
    const int w = width();
    // The order matters: setCardWidth() asks the card for its height, and the card gets that from
    // the front chosen here.
    m_card->setLayoutFor(w);
    const int max = w >= kSignWideFrom ? kSignCardMaxWide : kSignCardMaxNarrow;
    // Leaves 20 pixels on each side within the two limits: a window of 260 would give 220, which
    // is raised to 240.
    m_stage->setCardWidth(std::max(240, std::min(w - 40, max)));
}

void SignDialog::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), TovraContext::c(this).sheet());
}

bool SignDialog::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        pointerDown(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
    } else if (e->type() == QEvent::MouseButtonRelease) {
        pointerUp(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
    }
    return QWidget::eventFilter(o, e);
}

void SignDialog::mousePressEvent(QMouseEvent* e) {
    pointerDown(e->globalPosition().toPoint());
    e->accept();
}

void SignDialog::mouseReleaseEvent(QMouseEvent* e) {
    pointerUp(e->globalPosition().toPoint());
    e->accept();
}

void SignDialog::pointerDown(const QPoint& global) { m_downPos = global; }

void SignDialog::pointerUp(const QPoint& global) {
    // An ignored release can pass through several watched widgets on its way up. The first call
    // clears the position, and the later ones end here, so the dialog is closed once.
    if (!m_downPos) return;
    const QPoint down = *m_downPos;
    m_downPos.reset();
    if ((global - down).manhattanLength() > kSignTapSlop) return;  // a drag or a scroll
    // Taken at release time and in global coordinates, so it fits wherever the card has been
    // scrolled to.
    const QRect card(m_card->mapToGlobal(QPoint(0, 0)), m_card->size());
    if (card.contains(global)) return;
    close();
}

void SignDialog::close() { tovraCloseRoute(this); }

QCoro::Task<> SignDialog::openFunSigns() {
    QPointer<SignDialog> self(this);
    co_await showFunSignSheet(this);
    // The dialog may have closed while the sheet was open; m_card is touched only if it is still
    // there.
    if (self) m_card->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- entry

QCoro::Task<> showSignDialog(const QWidget* context) {
    QPointer<const QWidget> ctx(context);
    TovraGeneralDialogArgs args;
    args.barrierColor = QColor(0, 0, 0, 0);
    args.barrierDismissible = true;
    args.barrierLabel = "关闭";
    args.transitionDuration = 300;
    TovraContentBuilder page = [](Route&) -> QWidget* { return new SignDialog; };
    TovraTransitionBuilder look = [](double t) {
        // The look is asked for again and again during the transition, so the curves are built
        // only once.
        static const QEasingCurve fade = TovraCurves::easeOutQuint();
        static const QEasingCurve grow = TovraCurves::cubic(0.34, 1.56, 0.64, 1.0);
        const double k = std::clamp(t, 0.0, 1.0);
        PopupLook l;
        l.opacity = fade.valueForProgress(k);
        // Grows from 0.92 to 1. The control point at 1.56 carries the curve above 1 on the way, so
        // the dialog swells slightly past its size before it settles.
        l.scale = 0.92 + 0.08 * grow.valueForProgress(k);
        return l;
    };
    co_await showTovraGeneralDialog(context, args, page, look);
    // A day that filled a volume is told once, after the dialog has closed.
    const std::optional<int> completed = CheckinStore::instance().takeJustCompletedVolume();
    // The context is checked again because it may have been destroyed while the dialog was open.
    if (completed && CheckinFlags::scrollEnabled() && ctx) co_await showCheckinVolumeDone(ctx, *completed);
}

void installSignDialog() {
    // The returned task is not awaited: a QCoro task starts at once and runs on by itself.
    setFeatureOpener(FeatureEntry::fortune, [](QWidget* context) { showSignDialog(context); });
}
