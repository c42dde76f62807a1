#pragma once
// The in-app web page: a top bar (back, refresh, title and address), a thin
// progress strip and the web view in a rounded panel, with a loading cover
// and an error cover. It runs untrusted sites: an off-the-record profile of
// its own (nothing shared with the app's data), no script-to-app bridge,
// downloads handed to the system, and navigation under InAppWebPolicy.

#include <QWidget>
#include <optional>

class QWebEngineView;
class QWebEngineProfile;
class QWebEngineLoadingInfo;
class Pressable;
class TovraLabel;

class InAppWebPage : public QWidget {
    Q_OBJECT
public:
    InAppWebPage(QString url, QString title, QWidget* parent = nullptr);
    ~InAppWebPage() override;

    QString url() const { return m_url; }
    QString title() const { return m_title; }
    bool loading() const { return m_loading; }
    double progress() const { return m_progress; }
    std::optional<QString> error() const { return m_error; }
    QWebEngineView* view() const { return m_view; }
    QWebEngineProfile* profile() const { return m_profile; }
    QWidget* loadingCover() const { return m_loadingCover; }
    QWidget* errorCover() const { return m_errorCover; }
    // Narrow bars hide the back label and keep 92 px clear, else 118.
    static bool narrowBar(int width) { return width < 520; }
    static int titleClearance(int width) { return narrowBar(width) ? 92 : 118; }

    // The events of the web view, also driven by tests.
    void onLoadStarted();
    void onProgress(int percent);
    void onLoadFinished();
    void onMainFrameError(const QString& description);
    // The page's renderer ended or could not start.
    void onEngineEnded(int exitCode);
    void retry();
    void refresh();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    void sync();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);

    QString m_url, m_title;
    bool m_loading = true;
    double m_progress = 0;
    std::optional<QString> m_error;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    QWidget* m_bar = nullptr;
    Pressable* m_back = nullptr;
    Pressable* m_refresh = nullptr;
    TovraLabel* m_titleLine = nullptr;
    TovraLabel* m_urlLine = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_loadingCover = nullptr;
    QWidget* m_errorCover = nullptr;
};

// Makes openTovraPage open this page (the crisp route for the live host).
// The page lives in the web engine module, loaded when the first one opens.
void installInAppWebPage();
using InAppWebPageFactory = QWidget* (*)(const QString& url, const QString& title);
void setInAppWebPageFactory(InAppWebPageFactory factory);
// The page from the module; null when no module registered it.
QWidget* makeInAppWebPage(const QString& url, const QString& title);
// What the web route shows: the page, or, when the engine cannot start, the
// stand-in with the page's error view and the reason.
QWidget* makeInAppWebContent(const QString& url, const QString& title);
