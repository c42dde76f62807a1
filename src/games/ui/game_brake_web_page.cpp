/*
 * Runs a WebGL game in an embedded web view and steers its start-up. The document comes from a
 * coroutine, is loaded into the web view, and the finished load is probed for a canvas before the
 * page counts as ready. Progress is kept twice: m_bootPhase feeds the arc view, while m_boot holds
 * loading, failure and ready, and its changed signal runs sync(), which picks the view to show.
 * buildBundle() and onLoadFinished() may resume after the page is gone, so they test a QPointer
 * before they touch members again.
 */
#include "games/ui/game_brake_web_page.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "games/brake_web.h"
#include "games/game_identity.h"
#include "games/game_live_presence.h"
#include "games/web_boot_state.h"
#include "games/web_bridge.h"
#include "state/app_state.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_web_boot.h"
#include "games/ui/game_web_view.h"
#include "services/refresh_rate.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/failure_text.h"
#include "toolkit/motion_timer.h"
#include "toolkit/ui/navigator.h"

using namespace Qt::StringLiterals;

GameBrakeWebPage::GameBrakeWebPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"gbrake-page"_s);
    GameIdentityScope::set(this, identityOf(QString::fromLatin1(BrakeWeb::kGame)));
    // The attribute promises Qt that the page covers its whole area itself; event() keeps that
    // promise by filling rect() on every paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_boot = new WebBootState(this);
    m_bridge = new WebBridge(this);
    m_readyDelay = new MotionTimer(this);

    // The callbacks below live in other objects. The QPointer turns null once the page is
    // destroyed, so a late call does nothing.
    QPointer<GameBrakeWebPage> self(this);
    m_head = new GameHead(
        [self] {
            if (!self) return;
            if (Navigator* nav = Navigator::of(self); nav && nav->canPop()) nav->pop();
        },
        this);
    // The web view, the arc and the error view are siblings in this one container, so place() can
    // lay them over each other with the same rectangle.
    m_stack = new QWidget(this);
    m_web = new GameWebView(QUrl(QString::fromLatin1(BrakeWeb::kOrigin)), m_bridge, m_stack);
    m_arc = new GameWebArcBoot(0, {u"正在准备赛道资源"_s, u"正在初始化三维场景"_s, u"准备就绪"_s}, u"dazo · 原版赛道"_s, m_stack);
    // The boot view lets the pointer through to the game below it.
    m_arc->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_error = new GameWebBootError({.title = u"游戏加载失败"_s,
                                    .message = QString(),
                                    .actionLabel = u"重新加载"_s,
                                    .onAction = [self] {
                                        if (self) self->retry();
                                    },
                                    .padding = QMargins(32, 0, 32, 0),
                                    .maxLines = std::nullopt,
                                    .gapAfterTitle = 8,
                                    .gapAfterMessage = 16},
                                   m_stack);

    connect(m_boot, &WebBootState::changed, this, &GameBrakeWebPage::sync);
    connect(m_web, &GameWebView::loadFinished, this, [this](bool ok, const QString&) { onLoadFinished(ok); });

    // The web view exists from here on: handlers first, then the load (which
    // waits for the document).
    registerHandlers();
    load();

    RefreshRate::acquire();
    buildBundle();
    // buildBundle() returns at its first suspension, so this sets the initial visibility without
    // waiting for the document.
    sync();
}

GameBrakeWebPage::~GameBrakeWebPage() {
    RefreshRate::release();
    // sendLeave() may throw, and an exception that left a destructor would end the program.
    try {
        GameLivePresence::sendLeave(QString::fromLatin1(BrakeWeb::kGame));
    } catch (...) {
    }
}

void GameBrakeWebPage::registerHandlers() {
    QPointer<GameBrakeWebPage> self(this);
    // Captures nothing of the page, so nothing has to be tested after the suspension.
    m_bridge->add(u"tovraScore"_s, [](QJsonArray args) -> QCoro::Task<QJsonValue> {
        QCoro::Task<QJsonObject> submission = submitBrakeScore(webArg(args));
        const QJsonObject answer = co_await std::move(submission);
        co_return answer;
    });
    m_bridge->add(u"tovraLeaderboard"_s, [](QJsonArray args) { return brakeLeaderboardAnswer(std::move(args)); });
    m_bridge->add(u"tovraLive"_s, [](QJsonArray) { return brakeLiveAnswer(); });
    m_bridge->add(u"tovraRank"_s, [self](QJsonArray) -> QCoro::Task<QJsonValue> {
        // With the page gone the sheet is skipped, yet the game still gets its answer.
        if (self) showGameLeaderboard(self, QString::fromLatin1(BrakeWeb::kBoard), u"dazo"_s);
        co_return QJsonObject{{u"ok"_s, true}};
    });
}

// The constructor drops the returned task, so errors are caught in here and turned into a failed
// boot; otherwise they would go unnoticed.
QCoro::Task<> GameBrakeWebPage::buildBundle() {
    QPointer<GameBrakeWebPage> self(this);
    try {
        QString html = co_await BrakeBundle::text();
        if (!self) co_return;
        // Stored before load() runs, because load() reads m_bundleHtml and returns without it.
        // Keeping it also lets retry() skip the build.
        m_bundleHtml = std::move(html);
        setPhase(1);
        load();
    } catch (...) {
        const QString text = failureText(std::current_exception());
        qDebug().noquote() << "brake bundle build failed: " + text;
        if (self) m_boot->markBootFailed(u"内置页面构建失败："_s + text);
    }
}

void GameBrakeWebPage::load() {
    // Needs both the view and the document, so calling it too early is harmless: buildBundle()
    // calls it again once the text is there.
    if (!m_web || !m_bundleHtml) return;
    // The local best is read on each load, so a retry hands the game the current figure.
    m_web->loadHtml(documentWithKeptBest(*m_bundleHtml, AppState::instance().localBest(QString::fromLatin1(BrakeWeb::kBoard))));
}

QCoro::Task<> GameBrakeWebPage::onLoadFinished(bool) {
    QPointer<GameBrakeWebPage> self(this);
    setPhase(1);
    // The double negation makes the script's answer a plain bool. A result of another type, such
    // as an invalid QVariant, then counts as no canvas below.
    QCoro::Task<QVariant> check = m_web->evaluate(u"!!document.querySelector('canvas')"_s);
    const QVariant hasCanvas = co_await std::move(check);
    if (!self) co_return;
    if (!(hasCanvas.typeId() == QMetaType::Bool && hasCanvas.toBool())) {
        m_boot->markBootFailed(u"页面已加载但画布未初始化（WebGL 不可用？）"_s, true);
        co_return;
    }
    // A short beat so the scene's first frames are on screen under the ring.
    m_readyDelay->start(260, [self] {
        if (!self) return;
        self->setPhase(2);
        self->m_boot->markBootReady();
        self->giveKeysTo(self->m_web);
    });
}

QCoro::Task<> GameBrakeWebPage::retry() {
    m_boot->resetBoot();
    // A delay still running from the previous attempt would otherwise mark the new one as ready.
    m_readyDelay->stop();
    setPhase(m_bundleHtml ? 1 : 0);
    if (!m_bundleHtml) co_await buildBundle();
    else load();
}

void GameBrakeWebPage::setPhase(int phase) {
    // buildBundle() and onLoadFinished() both ask for phase 1; the second request ends here and
    // emits nothing.
    if (phase == m_bootPhase) return;
    m_bootPhase = phase;
    m_arc->setPhase(phase);
    emit bootChanged();
}

// Failure wins over loading, so the arc and the error view are never up together. When the failure
// clears, a focus proxy still aimed at the error view is dropped, or the page's focus would go to
// a hidden widget.
void GameBrakeWebPage::sync() {
    const bool failed = m_boot->bootError().has_value();
    m_arc->setVisible(m_boot->bootLoading() && !failed);
    m_error->setVisible(failed);
    if (!failed && focusProxy() == m_error) setFocusProxy(nullptr);
    if (failed) {
        m_error->setMessage(*m_boot->bootError());
        m_error->raise();
        giveKeysTo(m_error);
    }
    emit bootChanged();
}

void GameBrakeWebPage::giveKeysTo(QWidget* w) {
    // The page hands its keyboard on to what it shows (also when it gets it
    // back after a dialog), but never takes it from a dialog over it.
    setFocusProxy(w);
    QWidget* f = QApplication::focusWidget();
    if (isVisible() && (!f || f == this || isAncestorOf(f))) w->setFocus();
}

void GameBrakeWebPage::place() {
    const int headH = m_head->sizeHint().height();
    m_head->setGeometry(0, 0, width(), headH);
    // The clamp covers a page shorter than its head: 50 px under a 64 px head gives height 0, not
    // -14.
    m_stack->setGeometry(0, headH, width(), std::max(0, height() - headH));
    const QRect r(QPoint(0, 0), m_stack->size());
    m_web->setGeometry(r);
    m_arc->setGeometry(r);
    m_error->setGeometry(r);
}

void GameBrakeWebPage::resizeEvent(QResizeEvent*) { place(); }

void GameBrakeWebPage::keyPressEvent(QKeyEvent* e) {
    // Esc leaves the game (the page hands back keys it does not use).
    if (e->key() == Qt::Key_Escape) {
        if (Navigator* nav = Navigator::of(this); nav && nav->canPop()) nav->pop();
        // Accepted even when there is nothing to pop, so Esc does not travel on to a parent.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool GameBrakeWebPage::event(QEvent* e) {
    if (e->type() == QEvent::Paint) {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).surface);
        return true;
    }
    // The fill colour is looked up while painting, so a new skin needs only a repaint.
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}
