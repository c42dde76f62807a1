/*
 * Seats the board in the hub frame, works out its size and passes key events to the controller.
 * init builds the board on the controller, wraps it in BoardArea and gives that to the frame;
 * BoardArea then asks boardSize for its own height and for the board's rectangle. Keys arrive
 * through the page's own handlers or through the application-wide filter, and both ways end in
 * routeKey, whose result says whether the event is used up. The controller must outlive the board,
 * which holds a reference to it.
 */
#include "games/ridezidaru/ui/ridezidaru_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "games/game_identity.h"
#include "games/ridezidaru/ridezidaru_controller.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "games/ridezidaru/ui/ridezidaru_board.h"
#include "theme/shadow_painter.h"

using ridezidaru::RidezidaruController;

namespace {

const QString kTrophy = QStringLiteral(
    "<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"
    "<path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>");

// What the frame's board area holds: the board at the size the room allows,
// centred, with its two shadows.
class BoardArea : public QWidget {
public:
    BoardArea(RidezidaruPage* page, RidezidaruBoard* board) : m_page(page), m_board(board) {
        board->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // The answer depends on the page's size as well as on w, because boardFor passes a height of 0
    // and boardSize then takes it from the page. kShadowRoom is added above and below, and
    // resizeEvent starts the board that far down.
    int heightForWidth(int w) const override { return boardFor(w).height() + 2 * kShadowRoom; }
    QSize sizeHint() const override { return {640, heightForWidth(640)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize b = boardFor(width());
        m_board->setGeometry((width() - b.width()) / 2, kShadowRoom, b.width(), b.height());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = QColor::fromRgba(identityOf(QStringLiteral("gridezidaru")).primary);
        tint.setAlphaF(0.22f);
        TovraShadowPainter::paint(p, QRectF(m_board->geometry()), 18,
                                  {{tint, QPointF(0, 4), 10, 0}, {QColor::fromRgba(0x33000000), QPointF(0, 4), 8, 0}});
    }

private:
    static constexpr int kShadowRoom = 6;
    QSize boardFor(int w) const {
        const QSize page = m_page->size();
        return RidezidaruPage::boardSize(page, QSize(w, 0), page.width() > page.height());
    }
    RidezidaruPage* m_page;
    RidezidaruBoard* m_board;
};

// Only decides which releases of a repeating key are swallowed; for other events handleKey makes
// the choice.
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

RidezidaruPage::RidezidaruPage(QWidget* parent) : RidezidaruPage(new RidezidaruController, parent) {}

RidezidaruPage::RidezidaruPage(RidezidaruController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    init();
}

// The filter goes first, so events raised during teardown no longer come here. The frame goes
// before the controller, whose live progress it was given.
RidezidaruPage::~RidezidaruPage() {
    qApp->removeEventFilter(this);
    delete m_frame;
    m_frame = nullptr;
    m_board = nullptr;
    delete m_controller;
}

void RidezidaruPage::init() {
    setObjectName(QStringLiteral("ridezidaru-page"));
    // The destructor deletes the controller by hand, so it must have no QObject parent that would
    // delete it too.
    m_controller->setParent(nullptr);
    setFocusPolicy(Qt::StrongFocus);
    m_board = new RidezidaruBoard(*m_controller);
    auto* area = new BoardArea(this, m_board);

    GameScaffoldArgs a;
    a.game = QStringLiteral("gridezidaru");
    a.title = QStringLiteral("铃渡");
    a.titleSize = 20;
    a.actionsTopGap = 8;
    a.liveProgress = &m_controller->live();
    a.live = true;
    a.rankKey = QStringLiteral("ridezidaru");
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, area, this);
    auto* rank = new GameActionButton({.label = QStringLiteral("排行榜"),
                                       .onTap = [this] {
                                           showGameLeaderboard(this, RidezidaruController::kScoreKey,
                                                               QStringLiteral("铃渡"));
                                       },
                                       .icon = kTrophy,
                                       .primary = false,
                                       .enabled = true,
                                       .height = 44,
                                       .expand = false});
    rank->setObjectName(QStringLiteral("kw-rank"));
    m_frame->setActions({new GameRankAction(rank)});

    m_controller->onFocusRequest = [this] {
        // A hidden page leaves the focus alone; showEvent takes it when the page appears.
        if (isVisible()) setFocus(Qt::OtherFocusReason);
    };
    qApp->installEventFilter(this);
}

// With an unbounded area the height is the page's less 60 px and the top inset in landscape, or
// less 172 px and the bottom inset in portrait. Height then limits width to three quarters of it,
// and width limits height to w / 0.6. A portrait page 800 px high with an area 368 px wide gives h
// = 628, w = min(368, 471) = 368, h = min(628, 613.3), so 368 x 613.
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

void RidezidaruPage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

void RidezidaruPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

bool RidezidaruPage::routeKey(QKeyEvent* e, bool press) {
    using Phase = RidezidaruController::KeyPhase;
    // Combinations with Ctrl, Alt or Meta are left to the app; Shift does not stop a game key.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // Esc closes the level select; otherwise it is the app's (back).
    if (e->key() == Qt::Key_Escape && press && m_controller->showSelect()) {
        m_controller->closeSelect();
        return true;
    }
    // Qt repeats a held key as release-press pairs: the releases are dropped.
    if (!press && e->isAutoRepeat()) return isGameKey(e->key());
    // Holding Space gives down, then repeat for each repeated press, then up at the real release.
    const Phase phase = !press ? Phase::up : e->isAutoRepeat() ? Phase::repeat : Phase::down;
    return m_controller->handleKey(e->key(), phase);
}

void RidezidaruPage::keyPressEvent(QKeyEvent* e) {
    if (!routeKey(e, true)) QWidget::keyPressEvent(e);
}

void RidezidaruPage::keyReleaseEvent(QKeyEvent* e) {
    if (!routeKey(e, false)) QWidget::keyReleaseEvent(e);
}

// Sits on the application, so it must narrow the events to widgets inside this page. The page
// itself is left out because its own handlers call routeKey, and isAncestorOf is false across
// windows, so a separate window keeps its keys.
bool RidezidaruPage::eventFilter(QObject* o, QEvent* e) {
    // Game keys reach the game before a focused button of the page takes
    // Space or an arrow for itself.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && o != this && o->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(o)))
        return routeKey(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
    return QWidget::eventFilter(o, e);
}
