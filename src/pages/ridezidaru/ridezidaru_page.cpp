/*
 * Hosts the game board and connects it to its controller: the page sizes and centres the board,
 * paints the background and shadow behind it, and turns Qt key events into the controller's key
 * phases. Keys arrive by two ways, the page's own handlers and an application-wide filter for its
 * child widgets, and both end in routeKey(). The page owns the controller, and the board works on
 * a reference to it, which fixes the order of teardown.
 */
#include "pages/ridezidaru/ridezidaru_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "games/game_identity.h"
#include "games/ridezidaru/ridezidaru_controller.h"
#include "pages/ridezidaru/ridezidaru_board.h"
#include "theme/shadow_painter.h"
#include "theme/tovra_context.h"

using ridezidaru::RidezidaruController;

RidezidaruPage::RidezidaruPage(QWidget* parent) : RidezidaruPage(new RidezidaruController, parent) {}

RidezidaruPage::RidezidaruPage(RidezidaruController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    init();
}

// The filter goes first, so no event reaches it during teardown. The board is deleted by hand
// because ~QWidget would delete it only after this body, when the controller it refers to is
// already gone.
RidezidaruPage::~RidezidaruPage() {
    qApp->removeEventFilter(this);
    delete m_board;
    m_board = nullptr;
    delete m_controller;
}

void RidezidaruPage::init() {
    setObjectName(QStringLiteral("ridezidaru-page"));
    // Without a QObject parent, the destructor's delete is what frees the controller.
    m_controller->setParent(nullptr);
    setFocusPolicy(Qt::StrongFocus);
    m_board = new RidezidaruBoard(*m_controller, this);
    m_controller->onFocusRequest = [this] {
        if (isVisible()) setFocus(Qt::OtherFocusReason);
    };
    qApp->installEventFilter(this);
}

QSize RidezidaruPage::boardSize(QSize page, QSize area, bool landscape, int topInset, int bottomInset) {
    double w = area.width() > 0 ? area.width() : std::max(page.width() - 32.0, 260.0);
    double h = area.height() > 0 ? double(area.height())
               : landscape   ? page.height() - topInset - 20.0 - 40.0
                             : page.height() - 64.0 - 60.0 - bottomInset - 8.0 - 40.0;
    h = std::clamp(h, 260.0, 900.0);
    w = std::min(w, std::clamp(0.75 * h, 260.0, 640.0));
    h = std::min(h, w / 0.6);
    return {int(std::floor(w)), int(std::floor(h))};
}

void RidezidaruPage::resizeEvent(QResizeEvent*) {
    const bool landscape = width() > height();
    // The page is the board area: 16 px each side, 8 px on top, unbounded height.
    const QSize area(std::min(width() - 32, 760), -1);
    QSize b = boardSize(size(), area, landscape);
    b.setHeight(std::min(b.height(), std::max(260, height() - 16)));
    // Centred, but at least 8 px from the top: 740 px on an 800 px page starts at y = 30.
    m_board->setGeometry((width() - b.width()) / 2, std::max(8, (height() - b.height()) / 2), b.width(), b.height());
}

void RidezidaruPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), TovraContext::c(this).bg);
    const GameIdentity& id = identityOf(QStringLiteral("gridezidaru"));
    QColor tint = QColor::fromRgba(id.primary);
    tint.setAlphaF(0.22f);
    // Drawn by the page around the board's geometry, because a child widget cannot paint outside
    // its own rectangle. In 0x33000000 the top byte is the alpha, 51 of 255, so black at 20%.
    TovraShadowPainter::paint(p, QRectF(m_board->geometry()), 18,
                              {{tint, QPointF(0, 4), 10, 0}, {QColor::fromRgba(0x33000000), QPointF(0, 4), 8, 0}});
}

void RidezidaruPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

namespace {

bool isGameKey(int key) {
    switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_A: case Qt::Key_D: case Qt::Key_W: case Qt::Key_S:
    case Qt::Key_Space: case Qt::Key_Z: case Qt::Key_R:
    case Qt::Key_Q: case Qt::Key_E: case Qt::Key_C: case Qt::Key_V:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Returns true when the key is used up. Combinations with Ctrl, Alt or Meta are left to the
// application; Shift is not checked.
bool RidezidaruPage::routeKey(QKeyEvent* e, bool press) {
    using Phase = RidezidaruController::KeyPhase;
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // Esc closes the level select; otherwise it is the app's (back).
    if (e->key() == Qt::Key_Escape && press && m_controller->showSelect()) {
        m_controller->closeSelect();
        return true;
    }
    // Qt repeats a held key as release-press pairs: the releases are dropped.
    if (!press && e->isAutoRepeat()) return isGameKey(e->key());
    // A key held through two repeats reaches the controller as down, repeat, repeat, up.
    const Phase phase = !press ? Phase::up : e->isAutoRepeat() ? Phase::repeat : Phase::down;
    return m_controller->handleKey(e->key(), phase);
}

void RidezidaruPage::keyPressEvent(QKeyEvent* e) {
    if (!routeKey(e, true)) QWidget::keyPressEvent(e);
}

void RidezidaruPage::keyReleaseEvent(QKeyEvent* e) {
    if (!routeKey(e, false)) QWidget::keyReleaseEvent(e);
}

// Installed on the application, so it sees the events of every object; the type check must come
// before the cast, as key events also go to objects that are not widgets. The page's own keys are
// left to its handlers. Returning true stops the event before the child gets it.
bool RidezidaruPage::eventFilter(QObject* o, QEvent* e) {
    // Game keys reach the game before a focused button of the page takes
    // Space or an arrow for itself.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && o != this && o->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(o)))
        return routeKey(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
    return QWidget::eventFilter(o, e);
}
