#pragma once
// The jelly-merge game "rezar": an original web game with soft, liquid
// tiles in the embedded web view, inside the common game frame. The page
// assembles its document once, keeps the live state the game reports for
// the three pills and the presence line, submits one score at a time,
// follows light and dark live, and restarts from the action strip.

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QWidget>
#include <optional>

class GameScaffold;
class GameScorePill;
class GameWebBootError;
class GameWebLinearBoot;
class GameWebView;
class LiquidBoard;
class LiquidLiveState;
class WebBootState;
class WebBridge;

class GameLiquidPage : public QWidget {
    Q_OBJECT
public:
    explicit GameLiquidPage(QWidget* parent = nullptr);
    ~GameLiquidPage() override;

    // Under the test harness the board holds a placeholder unless a test
    // asks for the real web view.
    static void setWebInTestsForTests(bool on);

    GameScaffold* frame() const { return m_frame; }
    LiquidLiveState* live() const { return m_live; }
    WebBootState* boot() const { return m_boot; }
    WebBridge* bridge() const { return m_bridge; }
    GameWebView* webView() const { return m_web; }
    LiquidBoard* board() const { return m_board; }
    QList<GameScorePill*> pills() const { return m_pills; }
    const std::optional<QString>& pageHtml() const { return m_pageHtml; }
    bool darkMode() const { return m_dark; }
    GameWebBootError* errorView() const;
    GameWebLinearBoot* bootView() const;

    // The error view's action: reload the kept document, or assemble again.
    void retry();
    // The "重开" action.
    void restartGame();

signals:
    void bootChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    QCoro::Task<> prepare();
    void loadInto();
    void onLoadFinished(bool ok, const QString& error);
    void applyThemeMode();
    void readTheme();
    void syncPills();
    void syncBoot();
    void run(const QString& script);

    WebBootState* m_boot;
    WebBridge* m_bridge;
    LiquidLiveState* m_live;
    GameScaffold* m_frame = nullptr;
    LiquidBoard* m_board = nullptr;
    GameWebView* m_web = nullptr;
    QList<GameScorePill*> m_pills;
    std::optional<QString> m_pageHtml;
    bool m_dark = false;
    bool m_themeSeen = false;
    bool m_webOn = false;
};

// The board box: the web panel (or the test placeholder) at the size the
// metrics give for the offered width, with the boot and error views over it.
class LiquidBoard : public QWidget {
    Q_OBJECT
public:
    LiquidBoard(GameWebView* web, QWidget* parent = nullptr);
    QRect boxRect() const;
    GameWebLinearBoot* bootView() const { return m_bootView; }
    GameWebBootError* errorView() const { return m_error; }
    void setBoot(bool loading, const std::optional<QString>& error);
    void setOnRetry(std::function<void()> f);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    GameWebView* m_web;
    GameWebLinearBoot* m_bootView;
    GameWebBootError* m_error;
    std::function<void()> m_onRetry;
};
