/*
 * Puts an engine that another module builds behind a plain widget. The constructor decides once
 * whether there is one: the module must load and have set its factory, and a view built without an
 * engine keeps none. Later calls test that pointer, so loads then fail through loadFinished and
 * scripts give an invalid value.
 */
#include "games/ui/game_web_view.h"

#include "services/web_engine_module.h"

using namespace Qt::StringLiterals;

namespace {
GameWebView::EngineFactory& gameWebEngineFactory() {
    static GameWebView::EngineFactory f = nullptr;
    return f;
}
bool& gameWebConsoleEcho() {
    static bool on = qEnvironmentVariableIsSet("TOVRA_WEB_CONSOLE");
    return on;
}
}  // namespace

void GameWebView::setEngineFactory(EngineFactory factory) { gameWebEngineFactory() = factory; }
void GameWebView::setConsoleEcho(bool on) { gameWebConsoleEcho() = on; }
bool GameWebView::consoleEcho() { return gameWebConsoleEcho(); }

GameWebView::GameWebView(QUrl origin, WebBridge* bridge, QWidget* parent) : QWidget(parent), m_origin(std::move(origin)) {
    setObjectName(u"gameWebView"_s);
    // Without the engine the view stays empty and every load reports why.
    if (!WebEngineModule::ensureLoaded() || !gameWebEngineFactory()) return;
    m_engine = gameWebEngineFactory()(this, m_origin, bridge);
    setFocusProxy(m_engine->widget());
}

GameWebView::~GameWebView() { delete m_engine; }

QWebEngineView* GameWebView::view() const { return m_engine ? m_engine->view() : nullptr; }

void GameWebView::loadHtml(const QString& html) {
    ++m_loads;
    if (m_engine) {
        m_engine->loadHtml(html);
        return;
    }
    // Queued, so the failure arrives after loadHtml() has returned, and a caller may connect to
    // loadFinished after the call; deleting the view first drops it.
    QMetaObject::invokeMethod(this, [this] { emit loadFinished(false, WebEngineModule::failureText()); }, Qt::QueuedConnection);
}

QCoro::Task<QVariant> GameWebView::evaluate(QString script) {
    if (!m_engine) co_return QVariant();
    co_return co_await m_engine->evaluate(std::move(script));
}

void GameWebView::resizeEvent(QResizeEvent*) {
    if (m_engine) m_engine->widget()->setGeometry(rect());
}
