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
    WebEngineModule::ensureLoaded();
    m_engine = gameWebEngineFactory()(this, m_origin, bridge);
    setFocusProxy(m_engine->widget());
}

GameWebView::~GameWebView() { delete m_engine; }

QWebEngineView* GameWebView::view() const { return m_engine->view(); }

void GameWebView::loadHtml(const QString& html) {
    ++m_loads;
    m_engine->loadHtml(html);
}

QCoro::Task<QVariant> GameWebView::evaluate(QString script) { return m_engine->evaluate(std::move(script)); }

void GameWebView::resizeEvent(QResizeEvent*) { m_engine->widget()->setGeometry(rect()); }
