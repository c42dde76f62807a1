#pragma once
// The frame of the five top-level tabs (Home, Plan, Games, Community,
// Resources). Every tab page is built once and kept; three are built ahead
// in the background. A tab change slides the new page in from a picture of
// both pages. The navigation follows the shell's size: the bottom tab bar
// (phone), the 208 px sidebar (tablet) or the right rail (dual-screen),
// published to the pages through TovraLayoutScope. The shell also runs the
// start-up chores that need a mounted screen.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

#include "theme/ui/layout_scope.h"
#include "toolkit/layout_pass.h"

class MotionValue;
class QTimer;
class TovraBackground;
class TovraDuoRightRail;
class TovraTabBar;
class TovraTabletSidebar;
class ShellSlide;

class RootShell : public QWidget {
    Q_OBJECT
public:
    enum class Layout { phone, sidebar, duo };

    explicit RootShell(int initialTab = 0, QWidget* parent = nullptr);
    ~RootShell() override;

    // Set by the boot gate on a sign-in it sees; the first shell that starts
    // signed in consumes it and forces the stores' account sync.
    static bool& pendingAccountSync();

    // Out-of-range indices and the current one are ignored.
    void switchTo(int index);
    int currentIndex() const { return m_current; }
    std::optional<int> previousIndex() const { return m_previous; }
    double direction() const { return m_direction; }
    bool isVisited(int i) const { return i >= 0 && i < 5 && m_visited[size_t(i)]; }
    // The kept page of a tab and the layer that holds it.
    QWidget* page(int i) const { return m_pages.at(size_t(i)); }
    QWidget* layer(int i) const { return m_layers.at(size_t(i)); }
    // A back request: on any tab but Home it switches to Home and is
    // consumed (true); on Home it is left to the navigator (false).
    bool handleBack();

    Layout layoutKind() const { return m_layout; }
    static Layout layoutFor(const QSizeF& size);
    QWidget* pageArea() const { return m_area; }
    TovraTabBar* tabBar() const { return m_tabBar; }
    TovraTabletSidebar* sidebar() const { return m_sidebar; }
    TovraDuoRightRail* rail() const { return m_rail; }

    // The switch's progress (1 at rest) and its slide axis.
    double switchProgress() const;
    bool isSwitching() const;
    bool slidesVertically() const { return width() > height(); }
    // The curve of the slide.
    static double settle(double t);
    // Whether a touch drag of this distance and speed is a right swipe.
    static bool isRightSwipe(double distance, double velocity) { return distance >= 46 || velocity > 380; }

    // Timers, for tests: the three pre-builds (tabs 1, 2, 3), the update
    // check and the card-prompt debounce.
    QList<QTimer*> prebuildTimers() const { return m_warmTimers; }
    QTimer* updateTimer() const { return m_updateTimer; }
    QTimer* cardPromptTimer() const { return m_cardTimer; }
    static constexpr int kSwitchMs = 220;
    static constexpr int kUpdateDelayMs = 3000;
    static constexpr int kCardPromptMs = 900;
    // The pictures decoded into the image cache 5 s after start, with the
    // width each is kept at (cache key: name + "@" + width).
    static QList<std::pair<QString, int>> warmedImages();

signals:
    void currentChanged(int index);
    // After the first painted frame.
    void firstFrame();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static QWidget* pageAt(int index);
    void markVisited(int index);
    void relayout();
    void layoutNow();
    void restack();
    void finishSwitch();
    void onAuthChanged();
    void onCardPrompt();
    void afterFirstFrame();
    void requestPermissions();
    void warmAssets();
    static void startAccountSyncs();

    int m_current = 0;
    std::optional<int> m_previous;
    double m_direction = 1;
    std::array<bool, 5> m_visited{};
    std::array<QWidget*, 5> m_pages{};
    std::array<QWidget*, 5> m_layers{};
    MotionValue* m_tabAnim = nullptr;
    ShellSlide* m_slide = nullptr;
    bool m_signedIn = false;
    bool m_firstFrameSeen = false;
    QSizeF m_lastSize;
    LayoutPass m_layoutPass;
    Layout m_layout = Layout::phone;
    TovraBackground* m_background = nullptr;
    QWidget* m_area = nullptr;
    QWidget* m_stack = nullptr;
    TovraLayoutScope* m_scope = nullptr;
    TovraTabBar* m_tabBar = nullptr;
    TovraTabletSidebar* m_sidebar = nullptr;
    TovraDuoRightRail* m_rail = nullptr;
    QList<QTimer*> m_warmTimers;
    QTimer* m_updateTimer = nullptr;
    QTimer* m_cardTimer = nullptr;
    double m_swipe = 0;
    qint64 m_swipeStart = 0;
};
