#pragma once
// The embedded web view of the web-view games. It loads only the app's own
// documents (an HTML string under a fixed origin that never resolves): every
// navigation away, every network request, pop-up and download is refused, so
// no remote page ever reaches the bridge. The page calls the host through
// window.tovraCall(name, args), which the view installs before any script of
// the document runs; the call resolves with the handler's answer or rejects
// with its failure.
//
// Settings: no zoom, no context menu, no scroll bars, scripts on, media may
// play without a gesture, local storage on, WebGL on.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class QWebEngineView;
class WebBridge;

// The web engine's side of the view, built by the web engine module (loaded
// on first use, so the app starts without Chromium).
class GameWebEngine {
public:
    virtual ~GameWebEngine() = default;
    virtual QWidget* widget() = 0;
    virtual QWebEngineView* view() = 0;
    virtual void loadHtml(const QString& html) = 0;
    virtual QCoro::Task<QVariant> evaluate(QString script) = 0;
};

class GameWebView : public QWidget {
    Q_OBJECT
public:
    GameWebView(QUrl origin, WebBridge* bridge, QWidget* parent = nullptr);
    ~GameWebView() override;

    // Loads a document from memory under the origin.
    void loadHtml(const QString& html);
    // Evaluates script in the page; an invalid value when it fails or the
    // page goes away first.
    QCoro::Task<QVariant> evaluate(QString script);

    QWebEngineView* view() const;
    QUrl origin() const { return m_origin; }
    // Documents loaded so far (tests).
    int loads() const { return m_loads; }

    // Console lines of the page reach stderr when this is on (debugging).
    static void setConsoleEcho(bool on);
    static bool consoleEcho();

    // How the module builds the engine for a view (set when it loads).
    using EngineFactory = GameWebEngine* (*)(GameWebView* host, const QUrl& origin, WebBridge* bridge);
    static void setEngineFactory(EngineFactory factory);

signals:
    // The main document finished loading; error is the web view's text of a
    // failed load.
    void loadFinished(bool ok, const QString& error);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QUrl m_origin;
    GameWebEngine* m_engine = nullptr;
    int m_loads = 0;
};
