// The web engine side of GameWebView; part of the web engine module.
#include "games/ui/game_web_view.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QKeyEvent>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWheelEvent>
#include <cstdio>
#include <memory>

#include "games/web_bridge.h"
#include "games/ui/held_key_filter.h"
#include "toolkit/notifier.h"

using namespace Qt::StringLiterals;

namespace GameWebViewUi {

// Nothing of a game page goes to the network: its code and data are in the
// document, and the origin is a name that never resolves.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != u"data"_s && scheme != u"blob"_s && scheme != u"qrc"_s) info.block(true);
    }
};

// One profile for every game page: off the record, so nothing is written to
// disk but what the page keeps in its own storage for the session.
QWebEngineProfile* gameProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(qApp);
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setUrlRequestInterceptor(new OfflineInterceptor(p));
        QObject::connect(p, &QWebEngineProfile::downloadRequested, p, [](QWebEngineDownloadRequest* d) { d->cancel(); });
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::WebGLEnabled, true);
        s->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, true);
        s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

        // The channel library and our call helper run before any script of a
        // document.
        auto addScript = [p](const QString& name, const QString& path) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return;
            QWebEngineScript script;
            script.setName(name);
            script.setSourceCode(QString::fromUtf8(f.readAll()));
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::MainWorld);
            script.setRunsOnSubFrames(false);
            p->scripts()->insert(script);
        };
        addScript(u"tovra-channel"_s, u":/qtwebchannel/qwebchannel.js"_s);
        addScript(u"tovra-host"_s, u":/assets/web/tovra-host.js"_s);
        return p;
    }();
    return profile;
}

class GameWebPage : public QWebEnginePage {
public:
    GameWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

protected:
    // Only the document handed in from memory: no link, form or script
    // takes the page anywhere else.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        const QString scheme = url.scheme();
        if (scheme == u"data"_s) return true;
        return !isMainFrame && scheme == u"about"_s;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                  const QString&) override {
        if (GameWebView::consoleEcho()) std::fprintf(stderr, "[web:%d] %s\n", line, qPrintable(message));
    }
};

// The view, its page and channel, and the zoom keys it swallows.
class Engine : public QObject, public GameWebEngine {
public:
    Engine(GameWebView* host, const QUrl& origin, WebBridge* bridge) : QObject(host), m_host(host), m_origin(origin) {
        m_view = new QWebEngineView(host);
        m_view->setPage(new GameWebPage(gameProfile(), m_view));
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setAcceptDrops(false);
        m_channel = new QWebChannel(this);
        if (bridge) m_channel->registerObject(u"tovraHost"_s, bridge);
        m_view->page()->setWebChannel(m_channel);
        m_view->page()->setBackgroundColor(Qt::transparent);
        connect(m_view->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) m_lastError = info.errorString();
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) m_lastError.clear();
        });
        connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            watchFocusProxy();
            emit m_host->loadFinished(ok, ok ? QString() : (m_lastError.isEmpty() ? u"页面加载失败"_s : m_lastError));
        });
    }
    ~Engine() override {
        // The page goes first, while the channel it uses still exists.
        delete m_view;
    }
    QWidget* widget() override { return m_view; }
    QWebEngineView* view() override { return m_view; }

    void loadHtml(const QString& html) override {
        m_lastError.clear();
        m_view->page()->setContent(html.toUtf8(), u"text/html;charset=utf-8"_s, m_origin);
    }

    QCoro::Task<QVariant> evaluate(QString script) override {
        struct EvalState {
            Notifier done;
            bool finished = false;
            QVariant value;
        };
        // The coroutine holds the state; the callbacks only reach it while it
        // lives, so nothing keeps it (and its notifier) alive from a connection.
        auto state = std::make_shared<EvalState>();
        std::weak_ptr<EvalState> weak = state;
        auto finish = [weak](const QVariant& v) {
            const std::shared_ptr<EvalState> s = weak.lock();
            if (!s || s->finished) return;
            s->value = v;
            s->finished = true;
            s->done.notify();
        };
        QPointer<QWebEnginePage> page = m_view->page();
        page->runJavaScript(script, QWebEngineScript::MainWorld, finish);
        QObject::connect(page, &QObject::destroyed, &state->done, [finish] { finish(QVariant()); });
        if (!state->finished) co_await qCoro(&state->done, &Notifier::changed);
        co_return QVariant(state->value);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != m_filtered) return QObject::eventFilter(o, e);
        // The game's scale is fixed: Ctrl with the wheel or with +, - and 0
        // does not zoom the page.
        if (e->type() == QEvent::Wheel && (static_cast<QWheelEvent*>(e)->modifiers() & Qt::ControlModifier)) return true;
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->modifiers() & Qt::ControlModifier) &&
                (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus || k->key() == Qt::Key_Equal || k->key() == Qt::Key_0))
                return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    void watchFocusProxy() {
        QWidget* proxy = m_view->focusProxy();
        if (!proxy || proxy == m_filtered) return;
        if (m_filtered) m_filtered->removeEventFilter(this);
        delete m_keys;
        proxy->installEventFilter(this);
        // Esc leaves the page, and a key held under auto-repeat stays held.
        m_keys = new HeldKeyFilter(proxy, m_host);
        m_filtered = proxy;
    }

    GameWebView* m_host;
    QUrl m_origin;
    QWebEngineView* m_view;
    QWebChannel* m_channel;
    QPointer<QObject> m_filtered;
    QString m_lastError;
    QPointer<HeldKeyFilter> m_keys;
};

}  // namespace GameWebViewUi

GameWebEngine* makeGameWebEngine(GameWebView* host, const QUrl& origin, WebBridge* bridge) {
    return new GameWebViewUi::Engine(host, origin, bridge);
}
