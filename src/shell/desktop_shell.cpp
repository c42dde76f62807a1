/*
 * Gives the desktop app its own window frame in place of the system's. TovraDesktopShell::init
 * turns a widget into a frameless window, wraps it in a QtDesktopWindow and fades it in; wrap then
 * lays a DesktopChrome over the page, and does nothing if init has not made the window. A close is
 * held back and sent out as closeRequested; WindowLifecycle takes it, asks the quit check, fades
 * the window out, lifts the hold and closes for real. The chrome watches the application's events
 * to tell presses that move the window from presses meant for the page.
 */
#include "shell/desktop_shell.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "services/platform_native.h"
#include "theme/motion.h"
#include "toolkit/ui/navigator.h"
#include "shell/unsaved_quit_dialog.h"
#include "shell/windows_title_bar.h"
#include "widgets/pressable.h"

// ---------------------------------------------------------------- Qt window

QtDesktopWindow::QtDesktopWindow(QWidget* window) : m_window(window) {
    if (window) window->installEventFilter(this);
}

void QtDesktopWindow::setOpacity(double opacity) {
    // Platforms without window opacity (offscreen, minimal) only warn on
    // every step of a fade.
    static const bool canFade = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                                QGuiApplication::platformName() != QLatin1String("minimal");
    if (m_window && canFade) m_window->setWindowOpacity(std::clamp(opacity, 0.0, 1.0));
}
void QtDesktopWindow::show() {
    if (m_window) m_window->show();
}
void QtDesktopWindow::focus() {
    if (!m_window) return;
    m_window->raise();
    m_window->activateWindow();
}
void QtDesktopWindow::setMinimumSize(QSize size) {
    if (m_window) m_window->setMinimumSize(size);
}
void QtDesktopWindow::minimize() {
    if (m_window) m_window->showMinimized();
}
void QtDesktopWindow::maximize() {
    if (m_window) m_window->showMaximized();
}
void QtDesktopWindow::unmaximize() {
    if (m_window) m_window->showNormal();
}
bool QtDesktopWindow::isMaximized() const { return m_window && m_window->isMaximized(); }
bool QtDesktopWindow::isFullScreen() const { return m_window && m_window->isFullScreen(); }

void QtDesktopWindow::maximizeVertically() {
    if (!m_window) return;
    QScreen* s = m_window->screen();
    if (!s) return;
    const QRect avail = s->availableGeometry();
    QRect g = m_window->geometry();
    // setTop and setBottom each move one edge and leave x and width alone. On a screen area of
    // rows 0 to 1039, a window at y 200 and 500 high becomes y 0 and 1040 high.
    g.setTop(avail.top());
    g.setBottom(avail.bottom());
    m_window->setGeometry(g);
}

void QtDesktopWindow::close() {
    if (!m_window) return;
    // While closing is prevented the window stays open and only the request goes out; whoever
    // answers it must call setPreventClose(false) and then close again.
    if (m_preventClose) {
        emit closeRequested();
        return;
    }
    // Set before the widget closes, so that eventFilter lets the resulting Close event through.
    m_closing = true;
    m_window->close();
}

void QtDesktopWindow::setBrightness(bool dark) {
    // The frame is ours; the native window only needs a matching backing
    // colour behind it, which setBackgroundColor gives.
    Q_UNUSED(dark);
}

void QtDesktopWindow::setBackgroundColor(const QColor& c) {
    if (!m_window) return;
    QPalette pal = m_window->palette();
    QColor opaque = c;
    // The backing colour must cover what is behind it, so any transparency in the given colour is
    // dropped.
    opaque.setAlpha(255);
    pal.setColor(QPalette::Window, opaque);
    m_window->setPalette(pal);
}

void QtDesktopWindow::startDragging() {
    // windowHandle is null until the native window exists; a drag before that does nothing.
    if (m_window && m_window->windowHandle()) m_window->windowHandle()->startSystemMove();
}

void QtDesktopWindow::startResizing(Qt::Edges edges) {
    if (m_window && m_window->windowHandle() && edges) m_window->windowHandle()->startSystemResize(edges);
}

bool QtDesktopWindow::eventFilter(QObject* o, QEvent* e) {
    if (o == m_window) {
        // A close that comes from the system arrives as an event and not through close(). Ignoring
        // it keeps the window open, and the request takes the same path as one from our own
        // button.
        if (e->type() == QEvent::Close && m_preventClose && !m_closing) {
            e->ignore();
            emit closeRequested();
            return true;
        }
        if (e->type() == QEvent::WindowStateChange) {
            // This event also comes for changes such as minimising, so the states are compared
            // with the last known ones and a signal goes out only on a real change. The member is
            // updated before the slots run.
            const bool max = m_window->isMaximized();
            const bool full = m_window->isFullScreen();
            if (max != m_wasMax) emit maximizedChanged(m_wasMax = max);
            if (full != m_wasFull) emit fullScreenChanged(m_wasFull = full);
        }
    }
    return QObject::eventFilter(o, e);
}

// ---------------------------------------------------------------- geometry

QRect DesktopShellGeometry::dragStrip(QSize window) {
    // A window narrower than the controls' inset gets a strip of width 0, which contains no point.
    return QRect(0, 0, std::max(0, window.width() - kControlsInset), kBand);
}

Qt::Edges DesktopShellGeometry::resizeEdgesAt(QSize window, QPoint pos) {
    // The right and bottom limits are exclusive: in a window 800 wide, x 799 is on the right edge
    // and x 800 is outside. The sides are then tested independently, so a corner collects two
    // flags.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= window.width() || pos.y() >= window.height()) return {};
    Qt::Edges e;
    if (pos.x() < kFrame) e |= Qt::LeftEdge;
    if (pos.x() >= window.width() - kFrame) e |= Qt::RightEdge;
    if (pos.y() < kFrame) e |= Qt::TopEdge;
    if (pos.y() >= window.height() - kFrame) e |= Qt::BottomEdge;
    return e;
}

bool DesktopShellGeometry::inDragStrip(QSize window, QPoint pos) {
    // The resize frame wins where it overlaps the strip, so the topmost pixels resize the window
    // and do not move it.
    return !resizeEdgesAt(window, pos) && dragStrip(window).contains(pos);
}

Qt::CursorShape DesktopShellGeometry::cursorFor(Qt::Edges e) {
    const bool l = e & Qt::LeftEdge, r = e & Qt::RightEdge, t = e & Qt::TopEdge, b = e & Qt::BottomEdge;
    // Corners must come first: Top with Left also satisfies the plain left test below and would
    // get the horizontal cursor.
    if ((l && t) || (r && b)) return Qt::SizeFDiagCursor;
    if ((r && t) || (l && b)) return Qt::SizeBDiagCursor;
    if (l || r) return Qt::SizeHorCursor;
    if (t || b) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

// ---------------------------------------------------------------- fade

WindowFade::WindowFade(DesktopWindow* window, int ms, double from, double to, QObject* parent)
    : QObject(parent), m_window(window), m_values(values(ms, from, to)) {}

// One step per 16 ms, rounded up and kept within 1 to 60: 100 ms gives 7 steps, 0 ms gives 1, and
// 2000 ms would give 125 but is held to 60, so no fade runs longer than about 960 ms.
int WindowFade::steps(int ms) { return std::clamp(int(std::ceil(ms / 16.0)), 1, 60); }

// Gives steps + 1 opacities. The start value is not among them, as i begins at 1, and the target
// is added once more at the end so that rounding in the sum cannot leave the window slightly off
// it. For 32 ms from 0 to 1 that is the eased value at one half, then 1, then 1.
std::vector<double> WindowFade::values(int ms, double from, double to) {
    const int n = steps(ms);
    const QEasingCurve curve = TovraCurves::easeOutQuint();
    std::vector<double> out;
    out.reserve(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n;
        const double e = (t == 0.0 || t == 1.0) ? t : curve.valueForProgress(t);
        out.push_back(from + (to - from) * e);
    }
    out.push_back(to);
    return out;
}

// Call this once per fade: it makes a new timer and does not wind m_next back. The first value is
// set at once and the rest by the timer, so the 8 values of a 100 ms fade take 7 ticks, about 112
// ms.
void WindowFade::start() {
    m_timer = new QTimer(this);
    m_timer->setInterval(16);
    auto step = [this] {
        if (!m_window || m_next >= m_values.size()) {
            m_timer->stop();
            emit finished();
            return;
        }
        m_window->setOpacity(m_values[m_next++]);
        if (m_next >= m_values.size()) {
            m_timer->stop();
            emit finished();
        }
    };
    connect(m_timer, &QTimer::timeout, this, step);
    step();
    if (m_next < m_values.size()) m_timer->start();
}

// ---------------------------------------------------------------- lifecycle

WindowLifecycle::WindowLifecycle(DesktopWindow* window, QObject* parent) : QObject(parent), m_window(window) {
    if (window) connect(window, &DesktopWindow::closeRequested, this, &WindowLifecycle::onWindowClose);
}

void WindowLifecycle::onWindowClose() {
    // Further requests are dropped while the question is open or the fade-out runs, so repeated
    // clicks cannot open a second question or start a second fade.
    if (m_closing || m_asking || !m_window) return;
    if (m_check) {
        askThenClose();
        return;
    }
    fadeAndClose();
}

QCoro::Task<> WindowLifecycle::askThenClose() {
    // The lifecycle may be destroyed while the question is open; after the wait no member may be
    // touched until this pointer has been tested.
    QPointer<WindowLifecycle> self(this);
    m_asking = true;
    // A coroutine lambda keeps its captures in the function object and not in its own frame. This
    // local copy keeps them alive until the answer, even if m_check is replaced meanwhile.
    QuitCheck check = m_check;
    const bool goOn = co_await check();
    if (!self) co_return;
    // Cleared for a refusal too, so that the next close asks again.
    m_asking = false;
    if (goOn && m_window) fadeAndClose();
}

void WindowLifecycle::fadeAndClose() {
    m_closing = true;
    auto* fade = new WindowFade(m_window, TovraDesktopShell::kFadeOutMs, 1, 0, this);
    // The hold must be lifted before close(). Otherwise close() would only emit closeRequested
    // again, onWindowClose would drop it because m_closing is set, and the window would stay open
    // but invisible. The fade is deleted later because this runs inside its own signal.
    connect(fade, &WindowFade::finished, this, [this, fade] {
        fade->deleteLater();
        if (!m_window) return;
        m_window->setPreventClose(false);
        m_window->close();
    });
    fade->start();
}

// ---------------------------------------------------------------- chrome

namespace {

// Marks the band where a press on the page's background moves the window; a
// double-click there toggles maximised. It takes no input itself: presses reach
// the page first, and the chrome decides from what lies under the pointer
// (DesktopChrome::movesWindowAt), so a page's controls in the band keep their clicks.
class WindowDragArea : public QWidget {
public:
    WindowDragArea(DesktopWindow* window, QWidget* parent) : QWidget(parent), m_window(window) {
        setObjectName(QStringLiteral("windowDragArea"));
        setAttribute(Qt::WA_NoSystemBackground);
        // Besides letting presses through, this makes childAt skip the area, so movesWindowAt
        // finds the page's widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    QPointer<DesktopWindow> m_window;
};

// Is this the kind of widget a press is meant for?
bool desktopChromeIsControl(const QWidget* w) {
    // A widget of any class can keep its presses in the band by setting this property to true.
    if (w->property("tovraControl").toBool()) return true;
    if (qobject_cast<const Pressable*>(w)) return true;
    if (w->inherits("QAbstractButton") || w->inherits("QLineEdit") || w->inherits("QTextEdit") ||
        w->inherits("QPlainTextEdit") || w->inherits("QAbstractSpinBox") || w->inherits("QComboBox") ||
        w->inherits("QAbstractSlider") || w->inherits("QTabBar") || w->inherits("QAbstractItemView"))
        return true;
    // Custom tap targets show the pointing hand.
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// One edge or corner of the resize frame.
class ResizeHandle : public QWidget {
public:
    ResizeHandle(DesktopWindow* window, Qt::Edges edges, QWidget* parent)
        : QWidget(parent), m_window(window), m_edges(edges) {
        setObjectName(QStringLiteral("resizeHandle"));
        setCursor(DesktopShellGeometry::cursorFor(edges));
        setAttribute(Qt::WA_NoSystemBackground);
    }
    Qt::Edges edges() const { return m_edges; }

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && m_window) m_window->startResizing(m_edges);
        // Other buttons are accepted as well, so that they do not pass on to the parent.
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // Compares the whole set of edges, so corners, which hold two flags, and the left and
        // right sides do nothing here.
        if (m_window && (m_edges == Qt::TopEdge || m_edges == Qt::BottomEdge)) m_window->maximizeVertically();
        e->accept();
    }

private:
    QPointer<DesktopWindow> m_window;
    Qt::Edges m_edges;
};

}  // namespace

// The root owns the chrome and its widgets, so they go away together with it.
DesktopChrome::DesktopChrome(QWidget* root, DesktopWindow* window) : QObject(root), m_root(root), m_window(window) {
    m_drag = new WindowDragArea(window, root);
    auto* controls = new TovraWindowControls(window, root);
    controls->setObjectName(QStringLiteral("windowControls"));
    m_controls = controls;
    const Qt::Edges all[] = {Qt::TopEdge,
                             Qt::BottomEdge,
                             Qt::LeftEdge,
                             Qt::RightEdge,
                             Qt::TopEdge | Qt::LeftEdge,
                             Qt::TopEdge | Qt::RightEdge,
                             Qt::BottomEdge | Qt::LeftEdge,
                             Qt::BottomEdge | Qt::RightEdge};
    for (Qt::Edges e : all) m_handles.push_back(new ResizeHandle(window, e, root));
    // The root's resizes and keys, and presses and Tab keys anywhere in the
    // window, pass here first.
    qApp->installEventFilter(this);
    layout();
    // Children made after their parent is shown stay hidden until asked.
    m_drag->show();
    m_controls->show();
    for (QWidget* w : m_handles) w->show();
}

void DesktopChrome::layout() {
    if (!m_root) return;
    const QSize s = m_root->size();
    const int f = DesktopShellGeometry::kFrame;
    m_drag->setGeometry(DesktopShellGeometry::dragStrip(s));
    const QSize cs = m_controls->sizeHint();
    // Keeps 10 pixels free at the right: in a window 1000 wide, controls 120 wide start at x 870.
    m_controls->setGeometry(s.width() - 10 - cs.width(), 4, cs.width(), cs.height());
    for (QWidget* w : m_handles) {
        const Qt::Edges e = static_cast<ResizeHandle*>(w)->edges();
        // Sides run between the corners and corners are squares of f. In a 1000 by 700 window the
        // right side is at x 1000 - f and y f, with height 700 - 2f; the top right corner is at x
        // 1000 - f and y 0, f by f.
        const int x = (e & Qt::LeftEdge) ? 0 : (e & Qt::RightEdge) ? s.width() - f : f;
        const int y = (e & Qt::TopEdge) ? 0 : (e & Qt::BottomEdge) ? s.height() - f : f;
        const int width = (e & (Qt::LeftEdge | Qt::RightEdge)) ? f : s.width() - 2 * f;
        const int height = (e & (Qt::TopEdge | Qt::BottomEdge)) ? f : s.height() - 2 * f;
        w->setGeometry(x, y, width, height);
    }
    // Page widgets added later would lie on top, so the chrome is raised on every layout. The
    // handles come last and thus stay above the controls where the two meet.
    m_drag->raise();
    m_controls->raise();
    for (QWidget* w : m_handles) w->raise();
}

// True means that there was a page to leave and a pop was asked for; what maybePop decided is not
// reported.
bool DesktopChrome::back() {
    Navigator* nav = Navigator::root();
    if (!nav || !nav->canPop()) return false;
    nav->maybePop();
    return true;
}

bool DesktopChrome::movesWindowAt(QPoint pos) const {
    if (!m_root || !DesktopShellGeometry::inDragStrip(m_root->size(), pos)) return false;
    QWidget* hit = m_root->childAt(pos);
    // Walks up from the deepest widget, so a press on a label inside a button counts as one on the
    // button. With no child under the pointer the loop is skipped and the bare root moves the
    // window.
    for (QWidget* w = hit; w && w != m_root; w = w->parentWidget())
        if (desktopChromeIsControl(w)) return false;
    return true;
}

bool DesktopChrome::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type type = e->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && o->isWidgetType()) {
        auto* w = static_cast<QWidget*>(o);
        auto* m = static_cast<QMouseEvent*>(e);
        // The filter sees the whole application, so presses outside the root's tree are sorted out
        // first. Dialogs are among them, as isAncestorOf does not reach into another window.
        if (m_root && m_window && m->button() == Qt::LeftButton && (w == m_root || m_root->isAncestorOf(w)) &&
            w != m_drag) {
            // The event's position is relative to the pressed widget, while the strip is measured
            // in the root's coordinates.
            const QPoint at = w->mapTo(m_root, m->position().toPoint());
            if (movesWindowAt(at)) {
                if (type == QEvent::MouseButtonPress) {
                    m_window->startDragging();
                } else if (m_window->isMaximized()) {
                    m_window->unmaximize();
                } else {
                    m_window->maximize();
                }
                // Consumed, so the page does not also react to a press that moved or resized the
                // window.
                return true;
            }
        }
        return false;
    }
    if (o == m_root) {
        // ChildAdded is sent while the child may still be under construction, so the layout waits
        // for the event loop. A resize is also laid out at once below, so that the frame follows
        // the window without delay.
        if (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded) QTimer::singleShot(0, this, [this] { layout(); });
        if (e->type() == QEvent::Resize) layout();
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Arrow keys on the keypad carry an extra modifier; without removing it, Alt and the
            // keypad's Left would not count as back.
            const auto mods = k->modifiers() & ~Qt::KeypadModifier;
            const bool backKey = (k->key() == Qt::Key_Escape && mods == Qt::NoModifier) || k->key() == Qt::Key_Back ||
                                 (k->key() == Qt::Key_Left && mods == Qt::AltModifier);
            if (backKey) {
                back();
                // A back key is consumed even when there is no page to leave.
                return true;
            }
        }
    }
    return QObject::eventFilter(o, e);
}

// ---------------------------------------------------------------- shell

namespace {
// Lives until the program ends. The lifecycle is a child of the window object, which deletes it,
// so the pointer here owns nothing.
struct ShellGlobals {
    std::unique_ptr<QtDesktopWindow> window;
    WindowLifecycle* lifecycle = nullptr;
    bool listenerInstalled = false;
};
ShellGlobals& globals() {
    static ShellGlobals g;
    return g;
}
}  // namespace

bool TovraDesktopShell::enabled() { return !Platform::isTest(); }

DesktopWindow* TovraDesktopShell::window() { return globals().window.get(); }

void TovraDesktopShell::init(QWidget& w) {
    if (!enabled()) return;
    auto& g = globals();
    // Later calls keep the first wrapper, so init expects the same widget each time.
    if (!g.window) g.window = std::make_unique<QtDesktopWindow>(&w);
    DesktopWindow* win = g.window.get();
    // Window options: our own title bar, size, centring, minimum size, title.
    if (w.isFullScreen() || w.isMaximized() || w.isMinimized()) w.showNormal();
    // Changing window flags hides a widget that is already shown, so this has to come before
    // show().
    w.setWindowFlag(Qt::FramelessWindowHint, true);
    w.resize(kSize);
    // Opens on the screen with the mouse pointer, or on the primary one when the pointer is on
    // none.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        w.move(avail.center() - QPoint(kSize.width() / 2, kSize.height() / 2));
    }
    win->setMinimumSize(kMinimumSize);
    w.setWindowTitle(QStringLiteral("Tovra"));
    // Ready: transparent, shown, focused, then faded in.
    win->setOpacity(0);
    win->show();
    win->focus();
    auto* fade = new WindowFade(win, kFadeInMs, 0, 1, win);
    // The fade is a child of the window object and would otherwise stay until that is destroyed.
    QObject::connect(fade, &WindowFade::finished, fade, &QObject::deleteLater);
    fade->start();
    win->setMinimumSize(kMinimumSize);
    if (!g.listenerInstalled) {
        g.listenerInstalled = true;
        // From here on a close is only a request, so the lifecycle that answers it is made right
        // after. The flag above keeps a second init from adding another one, which would ask and
        // fade a second time.
        win->setPreventClose(true);
        g.lifecycle = new WindowLifecycle(win, win);
        // Changes the disk refused are lost by a quit: the user decides.
        QPointer<QWidget> root(&w);
        g.lifecycle->setQuitCheck([root]() -> QCoro::Task<bool> {
            // With the root gone there is no window to ask in, so the quit goes ahead.
            if (!root) co_return true;
            co_return co_await confirmQuitWithUnsaved(root);
        });
    }
}

void TovraDesktopShell::wrap(QWidget& root) {
    if (!enabled() || !window()) return;
    // Not leaked: the chrome is a child of the root. Call this once per root, since another chrome
    // would add a second set of controls and handles.
    new DesktopChrome(&root, window());
}
