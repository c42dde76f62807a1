#pragma once
// The brake game "dazo": an original WebGL game that runs in the embedded
// web view under the game-space header. The page takes the one document of
// the shared cache (the shell warms it after start-up), loads it as soon as
// the web view and the document are both there, shows the arc boot view
// through three phases (assembling, starting the scene, ready once the page
// has its canvas) and answers the game's four handlers: its score, its
// board, presence and the leaderboard sheet.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class GameHead;
class GameWebArcBoot;
class GameWebBootError;
class GameWebView;
class MotionTimer;
class WebBootState;
class WebBridge;

class GameBrakeWebPage : public QWidget {
    Q_OBJECT
public:
    explicit GameBrakeWebPage(QWidget* parent = nullptr);
    ~GameBrakeWebPage() override;

    int bootPhase() const { return m_bootPhase; }
    const std::optional<QString>& bundleHtml() const { return m_bundleHtml; }
    WebBootState* boot() const { return m_boot; }
    WebBridge* bridge() const { return m_bridge; }
    GameWebView* webView() const { return m_web; }
    GameWebArcBoot* arcBoot() const { return m_arc; }
    GameWebBootError* errorView() const { return m_error; }
    GameHead* head() const { return m_head; }

    // The error view's action: boots again.
    QCoro::Task<> retry();

signals:
    // The boot phase or the boot state changed (tests wait on it).
    void bootChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    QCoro::Task<> buildBundle();
    void load();
    QCoro::Task<> onLoadFinished(bool ok);
    void setPhase(int phase);
    void sync();
    void place();
    void giveKeysTo(QWidget* w);
    void registerHandlers();

    WebBootState* m_boot;
    WebBridge* m_bridge;
    GameHead* m_head;
    QWidget* m_stack;
    GameWebView* m_web;
    GameWebArcBoot* m_arc;
    GameWebBootError* m_error;
    MotionTimer* m_readyDelay;
    int m_bootPhase = 0;
    std::optional<QString> m_bundleHtml;
};
