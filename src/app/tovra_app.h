#pragma once
// The root view: the window's navigator with the boot gate as its first
// route, the overlay views above every page, theme and motion following the
// app state, and the memory guard.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/boot_gate.h"
#include "state/app_state.h"

class Navigator;
class MemoryGuard;

class TovraApp : public QWidget {
    Q_OBJECT
public:
    explicit TovraApp(QWidget* parent = nullptr);
    ~TovraApp() override;

    Navigator* navigator() const { return m_nav; }
    // The back-rail overlay around the corner guard around the navigator.
    QWidget* duoOverlay() const { return m_duo; }
    // Applies the light or dark look; installed by whoever owns the themes.
    static void setThemeApplier(std::function<void(bool dark)> applier);
    // Palette revision source (the ambient palette); 0 when none.
    static void setPaletteRevisionSource(std::function<int()> source);
    int themeRebuilds() const { return m_themeRebuilds; }
    // How the boot gate starts. Under the test harness the gate stays on its
    // splash unless a test hands in hooks.
    static void setBootHooksForTests(std::optional<BootGateHooks> hooks);
    class SplashGate* gate() const;
    static constexpr int kThemeChangeMs = 220;

    // Clamps a platform text scale into the range the layouts are made for.
    static double clampTextScale(double factor) { return std::clamp(factor, 0.9, 1.15); }

public slots:
    void syncTheme();
    void onPaletteChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Theme notices come from anywhere, constructors and layouts included,
    // and the rebuild takes a picture of the window (which delivers pending
    // resizes): it waits for the event loop, one rebuild for any number of
    // notices.
    void requestThemeRebuild();
    void rebuildTheme(bool animate);

    Navigator* m_nav = nullptr;
    QWidget* m_duo = nullptr;
    MemoryGuard* m_guard = nullptr;
    ThemeModeSetting m_themeMode;
    bool m_reduceMotion;
    int m_paletteRevision = 0;
    int m_themeRebuilds = 0;
    bool m_rebuildQueued = false;
};
