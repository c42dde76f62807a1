/*
 * Runs a web game inside the common game frame and carries state between the document and native
 * widgets. The constructor wires everything, then its first theme read starts prepare(), which
 * builds the HTML asynchronously and hands it to loadInto(). When the load finishes, the boot
 * state is settled and the guard, theme and shell scripts run in the page. Scores and live state
 * come back through the bridge into the live state object, whose change signal refills the pills,
 * while the boot state's change signal switches the board's boot and error views. Without a web
 * view no document is prepared at startup and the board paints a title instead.
 */
#include "games/ui/game_liquid_page.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

#include "games/game_identity.h"
#include "games/liquid_board_metrics.h"
#include "games/liquid_web.h"
#include "games/web_boot_state.h"
#include "games/web_bridge.h"
#include "state/app_state.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "games/ui/game_web_boot.h"
#include "games/ui/game_web_view.h"
#include "services/platform_native.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/failure_text.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"

using namespace Qt::StringLiterals;

namespace GameLiquidUi {

// Returns a reference so the setter can write through it. The page reads the flag once, in its
// constructor, so it has to be set before the page is built.
bool& webInTests() {
    static bool on = false;
    return on;
}

const QString kRestartIcon = u"<path d=\"M21 12a9 9 0 1 1-2.64-6.36\"/><path d=\"M21 3v6h-6\"/>"_s;
const QString kRankIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/><path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>"_s;

}  // namespace GameLiquidUi

using namespace GameLiquidUi;

void GameLiquidPage::setWebInTestsForTests(bool on) { webInTests() = on; }

// The order of construction matters: the web view takes the bridge, the board takes the web view,
// and the frame takes the board and the live state's progress notifier.
GameLiquidPage::GameLiquidPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"gliquid-page"_s);
    m_boot = new WebBootState(this);
    m_bridge = new WebBridge(this);
    m_live = new LiquidLiveState(this);
    m_webOn = !Platform::isTest() || webInTests();
    // Created without a parent; the LiquidBoard constructor adopts it, so the widget tree owns it
    // from then on.
    if (m_webOn) m_web = new GameWebView(QUrl(QString::fromLatin1(LiquidWeb::kOrigin)), m_bridge);
    m_board = new LiquidBoard(m_web);
    m_board->setObjectName(u"gliquid-board"_s);
    QPointer<GameLiquidPage> self(this);
    m_board->setOnRetry([self] {
        if (self) self->retry();
    });

    GameScaffoldArgs a;
    a.game = QString::fromLatin1(LiquidWeb::kGame);
    a.title = u"rezar"_s;
    a.actionsTopGap = 12;
    // The frame keeps to a notifier that belongs to m_live, so m_live has to outlive the frame;
    // the destructor sees to that.
    a.liveProgress = &m_live->liveProgress();
    a.live = true;
    a.onBack = [self] {
        if (!self) return;
        // With no navigator above the page, or nothing to pop, the back action does nothing.
        if (Navigator* nav = Navigator::of(self); nav && nav->canPop()) nav->pop();
    };
    a.rankKey = QString::fromLatin1(LiquidWeb::kBoard);
    a.rankInitial = QString();
    a.rankAiSplit = false;
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    a.hideActionsWithKeyboard = false;
    a.actionsInBoard = false;
    m_frame = new GameScaffold(a, m_board, this);

    // syncPills() fills these by index, so the order score, best, next has to stay the same in
    // both places.
    m_pills = {new GameScorePill(u"分数"_s, u"0"_s, false, 62), new GameScorePill(u"最高分"_s, u"0"_s, false, 62),
               new GameScorePill(u"接下来"_s, u"—"_s, false, 96)};
    m_frame->setStats({m_pills[0], m_pills[1], m_pills[2]});
    auto* restart = new GameActionButton({.label = u"重开"_s,
                                          .onTap = [self] {
                                              if (self) self->restartGame();
                                          },
                                          .icon = kRestartIcon,
                                          .primary = false,
                                          .enabled = true,
                                          .height = 44,
                                          .expand = false});
    restart->setObjectName(u"gliquid-restart"_s);
    auto* rank = new GameActionButton({.label = u"排行榜"_s,
                                       .onTap = [self] {
                                           // The returned task is dropped on purpose: a QCoro task
                                           // starts at once and runs on without its handle, so the
                                           // tap handler need not wait for the sheet to close.
                                           if (self) showGameLeaderboard(self, QString::fromLatin1(LiquidWeb::kBoard), u"rezar"_s);
                                       },
                                       .icon = kRankIcon,
                                       .primary = false,
                                       .enabled = true,
                                       .height = 44,
                                       .expand = false});
    m_frame->setActions({restart, new GameRankAction(rank)});

    connect(m_live, &LiquidLiveState::changed, this, &GameLiquidPage::syncPills);
    connect(m_boot, &WebBootState::changed, this, &GameLiquidPage::syncBoot);

    if (m_web) {
        // The web view exists from the start: its handlers, then a load once
        // the document is there.
        m_bridge->add(u"tovraScore"_s, [self](QJsonArray args) -> QCoro::Task<QJsonValue> {
            // A call that arrives after the page has gone still gets an answer, so the script is
            // not left waiting.
            if (!self) co_return QJsonObject{{u"ok"_s, false}};
            const QJsonValue report = webArg(args);
            // A report that is no object passes a null value and an object without the key an
            // undefined one, so asInt() decides the number in both cases.
            const int score = LiquidLiveState::asInt(report.isObject() ? report.toObject().value(u"score"_s) : QJsonValue());
            QPointer<GameLiquidPage> page = self;
            std::function<void(QString)> toast = [page](const QString& text) {
                if (page) AppToast::show(page, text);
            };
            // A named task: temporaries inside a co_await expression are not
            // safe with this compiler.
            QCoro::Task<QJsonObject> submission = self->m_live->submitLiquidScore(score, std::move(toast));
            // Captures live in the lambda object, not in the coroutine frame, so self is not read
            // after this suspension. The toast holds its own guarded copy of the page, which may
            // close during the submission.
            const QJsonObject answer = co_await std::move(submission);
            co_return answer;
        });
        m_bridge->add(u"tovraLiveState"_s, [self](QJsonArray args) -> QCoro::Task<QJsonValue> {
            if (self) self->m_live->applyLiveState(webArg(args));
            co_return true;
        });
        connect(m_web, &GameWebView::loadFinished, this, &GameLiquidPage::onLoadFinished);
    }
    // The change signals only tell of later changes, so the starting state is pushed once by hand.
    syncPills();
    syncBoot();
    // This comes last because it starts prepare(), which runs synchronously up to its first
    // suspension and needs the board, the handlers and the connections in place.
    readTheme();
}

// Left to Qt, the children would go in the order they were added, and m_live was added before the
// frame.
GameLiquidPage::~GameLiquidPage() {
    // The frame goes first: it reads the progress notifier as it closes.
    delete m_frame;
    m_frame = nullptr;
}

GameWebBootError* GameLiquidPage::errorView() const { return m_board->errorView(); }
GameWebLinearBoot* GameLiquidPage::bootView() const { return m_board->bootView(); }

// The first call records the theme and starts the document; later calls act only when dark really
// flips. A skin change from one light skin to another leaves m_dark false and runs no script.
void GameLiquidPage::readTheme() {
    if (!m_webOn) return;
    const bool dark = TovraContext::c(this).dark;
    if (!m_themeSeen) {
        m_themeSeen = true;
        m_dark = dark;
        prepare();
    } else if (dark != m_dark) {
        // A flip during the build or load is not lost: the value is kept here and onLoadFinished()
        // applies it to the finished page.
        m_dark = dark;
        applyThemeMode();
    }
}

// Callers drop this task, so failures are caught inside and turned into the boot error instead of
// leaving the coroutine.
QCoro::Task<> GameLiquidPage::prepare() {
    QPointer<GameLiquidPage> self(this);
    m_boot->resetBoot();
    try {
        QCoro::Task<QString> build = LiquidWeb::buildDocument(m_dark);
        QString html = co_await std::move(build);
        // The page may have been closed while the document was built, so no member is touched
        // before this check.
        if (!self) co_return;
        // Set only on success. After a failed first build it stays empty, which is how retry()
        // knows it has to build again.
        m_pageHtml = std::move(html);
        if (m_web) loadInto();
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (self) m_boot->markBootFailed(text);
    }
}

void GameLiquidPage::loadInto() {
    if (!m_web || !m_pageHtml) return;
    // Needed here as well as in prepare(), because retry() can come straight to this method with
    // the old error still set.
    m_boot->resetBoot();
    // The best score is put into a copy for each load and m_pageHtml stays as built, so a reload
    // carries the current best and not the one from the first load.
    m_web->loadHtml(documentWithKeptBest(*m_pageHtml, AppState::instance().localBest(QString::fromLatin1(LiquidWeb::kBoard))));
}

// A failed load keeps m_pageHtml, so retry() loads the same document again. The scripts wait for
// success because they need a loaded document to act on.
void GameLiquidPage::onLoadFinished(bool ok, const QString& error) {
    if (!ok) {
        m_boot->markBootFailed(error);
        return;
    }
    m_boot->markBootReady();
    run(LiquidWeb::selectionGuardScript());
    applyThemeMode();
    run(LiquidWeb::standardShellScript());
}

// Does nothing without a web view, so restart and theme changes can call it unconditionally.
void GameLiquidPage::run(const QString& script) {
    if (m_web) m_web->evaluate(script);
}

void GameLiquidPage::applyThemeMode() { run(LiquidWeb::themeScript(m_dark)); }

void GameLiquidPage::restartGame() { run(LiquidWeb::restartScript()); }

void GameLiquidPage::retry() {
    if (m_web && m_pageHtml) loadInto();
    else prepare();
}

void GameLiquidPage::syncPills() {
    m_pills[0]->setValue(m_live->scoreText());
    m_pills[1]->setValue(m_live->bestText());
    m_pills[2]->setValue(m_live->nextText());
}

void GameLiquidPage::syncBoot() {
    // The board is updated before the signal goes out, so listeners already find the new views.
    m_board->setBoot(m_boot->bootLoading(), m_boot->bootError());
    emit bootChanged();
}

void GameLiquidPage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

bool GameLiquidPage::event(QEvent* e) {
    // The event still goes to QWidget afterwards, so the normal handling of the change is kept.
    if (TovraContext::isSkinChange(e)) readTheme();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- board box

LiquidBoard::LiquidBoard(GameWebView* web, QWidget* parent) : QWidget(parent), m_web(web) {
    if (m_web) m_web->setParent(this);
    m_bootView = new GameWebLinearBoot(u"正在准备果冻铺"_s, u"rezar · 软体合并"_s, this);
    m_error = new GameWebBootError({.title = u"果冻铺没有开门"_s,
                                    .message = QString(),
                                    .actionLabel = u"重试"_s,
                                    .onAction = [this] {
                                        if (m_onRetry) m_onRetry();
                                    },
                                    .padding = QMargins(24, 24, 24, 24),
                                    .maxLines = 3,
                                    .gapAfterTitle = 6,
                                    .gapAfterMessage = 14},
                                   this);
    // Without a web view nothing will ever load, so the boot view stays hidden; setBoot() returns
    // early for the same reason.
    m_bootView->setVisible(m_web != nullptr);
    m_error->hide();
    setFocusPolicy(Qt::NoFocus);
    // The board takes no focus by itself; focus given to it goes on to the web view, so keys reach
    // the game.
    if (m_web) setFocusProxy(m_web);
}

void LiquidBoard::setOnRetry(std::function<void()> f) { m_onRetry = std::move(f); }

// An error wins over loading, so the two views are never shown together; with neither, the web
// view is left uncovered.
void LiquidBoard::setBoot(bool loading, const std::optional<QString>& error) {
    if (!m_web) return;
    m_bootView->setVisible(loading && !error);
    m_error->setVisible(error.has_value());
    if (error) {
        m_error->setMessage(*error);
        // The web view and the boot view are siblings in the same box, so the error has to be
        // lifted above them to be seen and tapped.
        m_error->raise();
    }
}

// Takes the metrics' size for the full width, caps only the height to what is there, and centres
// the result. If the metrics give 430 by 645 in a widget of 500 by 600, the box is 430 by 600 at x
// 35, y 0.
QRect LiquidBoard::boxRect() const {
    const QSizeF s = LiquidBoardMetrics::boardSizeFor(width());
    const double h = std::min(s.height(), double(height()));
    return QRectF((width() - s.width()) / 2.0, (height() - h) / 2.0, s.width(), h).toRect();
}

int LiquidBoard::heightForWidth(int w) const { return int(LiquidBoardMetrics::boardSizeFor(w).height()); }
QSize LiquidBoard::sizeHint() const { return QSize(430, 645); }

void LiquidBoard::resizeEvent(QResizeEvent*) {
    // All three views share one rectangle, so the boot and error views cover the web view exactly.
    const QRect box = boxRect();
    if (m_web) m_web->setGeometry(box);
    m_bootView->setGeometry(box);
    m_error->setGeometry(box);
}

void LiquidBoard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box = boxRect();
    QPainterPath clip;
    clip.addRoundedRect(box, 16, 16);
    p.fillPath(clip, c.surface);
    if (!m_web) {
        TovraText::paint(p, box, u"rezar"_s, TovraContext::heading(c, {.color = c.ink, .size = 20}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
    }
}
