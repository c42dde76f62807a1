/*
 * Shared parts for game pages: a key filter, an overlay that fades panels in and out, a board base
 * class with a cached background, and painting helpers. The board draws its plate with shadow into
 * a pixmap once and reuses it until the size or the skin changes. The overlay holds at most one
 * current panel and one that is still fading out, both driven by a single opacity value.
 */
#include "games/ui/game_board_kit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "games/ui/game_scaffold.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/motion_views.h"

GameKeyRouter::GameKeyRouter(QWidget* page, std::function<bool(int, bool)> handler)
    : QObject(page), m_page(page), m_handler(std::move(handler)) {
    // Installed on the application, the filter sees a key before the focused widget does,
    // whichever child of the page has the focus.
    qApp->installEventFilter(this);
}

GameKeyRouter::~GameKeyRouter() { qApp->removeEventFilter(this); }

// Returning true swallows the key, so the handler's answer decides whether the widget still gets
// it. Keys for widgets outside the page pass untouched, as do Ctrl, Alt and Meta combinations;
// Shift isn't filtered out.
bool GameKeyRouter::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !o->isWidgetType() || !m_page->isVisible()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (w != m_page && !m_page->isAncestorOf(w)) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    return m_handler(k->key(), k->isAutoRepeat());
}

GameOverlayFade::GameOverlayFade(QWidget* parent) : QWidget(parent) {
    m_fade = new MotionValue(this, [this] { frame(); }, 0);
    hide();
}

double GameOverlayFade::opacity() const { return m_fade->value(); }

namespace {

// A panel may go from inside its own button's tap: hidden now, deleted later.
void dropGamePanel(QWidget* w) {
    if (!w) return;
    w->hide();
    w->deleteLater();
}

}  // namespace

// Takes over the panel and drops the previous one, so never pass the panel already shown. Null
// fades the current one out. With a panel up and fade false, the content is exchanged without
// starting a new fade; otherwise the opacity runs to 1 from wherever it stands.
void GameOverlayFade::setPanel(QWidget* panel, bool fade) {
    dropGamePanel(m_leaving);
    m_leaving = nullptr;
    if (!panel) {
        if (!m_panel) return;
        m_leaving = m_panel;
        m_panel = nullptr;
        // While the old panel fades, clicks already reach what lies below.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_fade->animateTo(0, 260, QEasingCurve(QEasingCurve::Linear), [this] {
            dropGamePanel(m_leaving);
            m_leaving = nullptr;
            // A panel set in the meantime must keep the overlay visible.
            if (!m_panel) hide();
        });
        frame();
        return;
    }
    const bool swap = m_panel && !fade;
    dropGamePanel(m_panel);
    m_panel = panel;
    panel->setParent(this);
    panel->setGeometry(rect());
    panel->show();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    show();
    raise();
    if (!swap) m_fade->animateTo(1, 260, QEasingCurve(QEasingCurve::Linear));
    frame();
}

void GameOverlayFade::resizeEvent(QResizeEvent*) {
    if (m_panel) m_panel->setGeometry(rect());
    if (m_leaving) m_leaving->setGeometry(rect());
}

void GameOverlayFade::frame() { applyMotionLook(this, {.opacity = m_fade->value(), .scale = 1, .offset = {}}); }

// Room for the card shadow (blur 24, 10 down) and the small one (blur 12, 4 down).
constexpr int kGameBoardPlateRoom = 52;

GameBoardView::GameBoardView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
}

void GameBoardView::setRing(bool on) {
    m_ring = on;
    update();
}

bool GameBoardView::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        // The skin's colours are baked into the pixmaps, so they have to be redrawn.
        m_plate = QPixmap();
        dropCaches();
        themeChanged();
        update();
    } else if (e->type() == QEvent::FocusIn) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        // The ring is for keyboard users: focus by Tab or shortcut turns it on, focus by mouse
        // click turns it off.
        setRing(why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason);
    } else if (e->type() == QEvent::FocusOut) {
        update();
    }
    return QWidget::event(e);
}

void GameBoardView::resizeEvent(QResizeEvent*) {
    m_plate = QPixmap();
    dropCaches();
}

QPixmap GameBoardView::picture(QSizeF size, int room, const std::function<void(QPainter&, const QRectF&)>& paint) const {
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels: a 360 by 360 box with room 52 at ratio 2 gives 928 by 928.
    QPixmap pm(QSize(int(std::ceil(size.width())) + 2 * room, int(std::ceil(size.height())) + 2 * room) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(QPointF(room, room), size));
    return pm;
}

void GameBoardView::drawPlate(QPainter& p, const QRectF& box, double radius, const QColor& fill, const QColor& border,
                              const std::function<void(QPainter&)>& extra) {
    // Only the size is compared. A different radius, fill, border or extra drawing shows up only
    // after the plate has been dropped by a resize or skin change.
    if (m_plate.isNull() || m_plateSize != box.size()) {
        m_plateSize = box.size();
        m_plate = picture(box.size(), kGameBoardPlateRoom, [&](QPainter& q, const QRectF& r) {
            paintGameBoardPlate(q, r, radius, fill, border, AppShadows::card(TovraContext::c(this)));
            if (extra) {
                // The extra drawing works in coordinates that start at the box's top left corner.
                q.translate(r.topLeft());
                extra(q);
            }
        });
    }
    p.drawPixmap(box.topLeft() - QPointF(kGameBoardPlateRoom, kGameBoardPlateRoom), m_plate);
}

void gameFollowRankInitial(GameScaffold* frame, const QString& difficulty) {
    if (frame->args().rankInitial == difficulty) return;
    GameScaffoldArgs a = frame->args();
    a.rankInitial = difficulty;
    frame->setArgs(a);
}

void paintGameBoardPlate(QPainter& p, const QRectF& box, double radius, const QColor& fill, const QColor& border,
                         const TovraShadows& shadows) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    TovraShadowPainter::paint(p, box, radius, shadows);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // The half pixel inset keeps the 1 wide border inside the box: from 0 to 300, the line's
    // centre runs from 0.5 to 299.5.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

void paintGameFocusRing(QPainter& p, const QRectF& box, double radius, const TovraColors& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.accent, 2));
    p.setBrush(Qt::NoBrush);
    // With a pen of 2 centred 3 outside, the ring covers 2 to 4 beyond the box, so that much space
    // must be free around it.
    p.drawRoundedRect(box.adjusted(-3, -3, 3, 3), radius + 3, radius + 3);
    p.restore();
}
