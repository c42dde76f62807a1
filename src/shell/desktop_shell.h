#pragma once
// The app's own window frame: the native window is prepared before the first
// frame (size, centring, minimum size, no system title bar, a short fade-in,
// close interception) and the root view gets the desktop chrome: a drag strip
// along the top, the round window buttons, a resize frame on every edge and
// corner and the back shortcuts. Closing always fades out first.
//
// Every window operation goes through DesktopWindow, so the chrome and the
// close path can be driven in tests with a recording window; under the test
// harness the real window is never touched.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "widgets/window_insets.h"

class QTimer;

// The window manager's operations that the app uses.
class DesktopWindow : public QObject {
    Q_OBJECT
public:
    ~DesktopWindow() override = default;
    virtual void setOpacity(double opacity) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setPreventClose(bool on) = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual void maximizeVertically() = 0;
    // Asks to close; with prevent-close on this arrives as closeRequested.
    virtual void close() = 0;
    virtual void setBrightness(bool dark) = 0;
    virtual void setBackgroundColor(const QColor& c) = 0;
    virtual void startDragging() = 0;
    virtual void startResizing(Qt::Edges edges) = 0;

signals:
    void maximizedChanged(bool maximized);
    void fullScreenChanged(bool fullScreen);
    void closeRequested();
};

// The real top-level window, moved and resized by the window system itself.
class QtDesktopWindow : public DesktopWindow {
    Q_OBJECT
public:
    explicit QtDesktopWindow(QWidget* window);
    void setOpacity(double opacity) override;
    void show() override;
    void focus() override;
    void setMinimumSize(QSize size) override;
    void setPreventClose(bool on) override { m_preventClose = on; }
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    bool isMaximized() const override;
    bool isFullScreen() const override;
    void maximizeVertically() override;
    void close() override;
    void setBrightness(bool dark) override;
    void setBackgroundColor(const QColor& c) override;
    void startDragging() override;
    void startResizing(Qt::Edges edges) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QPointer<QWidget> m_window;
    bool m_preventClose = false;
    bool m_closing = false;
    bool m_wasMax = false, m_wasFull = false;
};

// Pure geometry of the chrome.
struct DesktopShellGeometry {
    static constexpr int kBand = TovraWindowInsets::kBand;  // drag strip height and top inset
    static constexpr int kControlsInset = TovraWindowInsets::kControls;
    static constexpr int kFrame = 6;         // resize handle width
    static QRect dragStrip(QSize window);
    // The resize edges under a point; none inside the frame.
    static Qt::Edges resizeEdgesAt(QSize window, QPoint pos);
    static bool inDragStrip(QSize window, QPoint pos);
    static Qt::CursorShape cursorFor(Qt::Edges edges);
};

// Fades the window's opacity in steps of 16 ms: ceil(ms / 16) steps (1 to 60),
// eased out, then exactly `to`.
class WindowFade : public QObject {
    Q_OBJECT
public:
    WindowFade(DesktopWindow* window, int ms, double from, double to, QObject* parent = nullptr);
    static int steps(int ms);
    // The opacities sent, in order, the last one exactly `to`.
    static std::vector<double> values(int ms, double from, double to);
    void start();

signals:
    void finished();

private:
    QPointer<DesktopWindow> m_window;
    std::vector<double> m_values;
    size_t m_next = 0;
    QTimer* m_timer = nullptr;
};

// Every close request of the window: asked first when a check is set (true
// goes on), then fade out once and really close.
class WindowLifecycle : public QObject {
    Q_OBJECT
public:
    using QuitCheck = std::function<QCoro::Task<bool>()>;
    explicit WindowLifecycle(DesktopWindow* window, QObject* parent = nullptr);
    void setQuitCheck(QuitCheck check) { m_check = std::move(check); }
    void onWindowClose();
    bool closing() const { return m_closing; }
    bool asking() const { return m_asking; }

private:
    QCoro::Task<> askThenClose();
    void fadeAndClose();
    QPointer<DesktopWindow> m_window;
    QuitCheck m_check;
    bool m_closing = false;
    bool m_asking = false;
};

// The chrome on a root view: drag strip, window buttons, resize frame and
// the back shortcuts (Escape, Back, Alt+Left pop the root navigator).
class DesktopChrome : public QObject {
    Q_OBJECT
public:
    DesktopChrome(QWidget* root, DesktopWindow* window);
    QWidget* dragStrip() const { return m_drag; }
    QWidget* controls() const { return m_controls; }
    const std::vector<QWidget*>& resizeHandles() const { return m_handles; }
    // Pops the root navigator when it has a route to pop.
    static bool back();
    // Whether a press at this point of the root moves the window: inside the
    // drag strip and on no control of the page under it.
    bool movesWindowAt(QPoint pos) const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void layout();
    QPointer<QWidget> m_root;
    QPointer<DesktopWindow> m_window;
    QWidget* m_drag = nullptr;
    QWidget* m_controls = nullptr;
    std::vector<QWidget*> m_handles;
};

class TovraDesktopShell {
public:
    // False under the test harness: init and wrap then do nothing.
    static bool enabled();
    // Width at the right end of the top band that the window buttons take.
    static int windowControlsInset() { return TovraWindowInsets::controls(); }
    // The top inset every page keeps free for the drag strip.
    static int topInset() { return TovraWindowInsets::top(); }
    // Prepares the window: options, transparent start, show, focus, fade in,
    // minimum size, close interception (installed once per process).
    static void init(QWidget& window);
    // Adds the chrome to the root view.
    static void wrap(QWidget& root);
    static DesktopWindow* window();

    static constexpr QSize kSize{1200, 720};
    static constexpr QSize kMinimumSize{780, 560};
    static constexpr int kFadeInMs = 160;
    static constexpr int kFadeOutMs = 120;
};
