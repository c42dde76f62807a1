#pragma once
// The app-wide state object: one instance, a change notifier. Screens reach it
// through AppScope (AppState::instance()) and rebuild when it notifies.

#include <QString>

#include "toolkit/notifier.h"

enum class ThemeModeSetting { System, Light, Dark };

class AppState : public Notifier {
    Q_OBJECT
public:
    static AppState& instance();

    ThemeModeSetting themeMode() const { return m_themeMode; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool popupActive() const { return m_popupActive; }
    bool foreground() const { return m_foreground; }

    // Whether any popup route is open; does not notify.
    void setPopupActive(bool v) { m_popupActive = v; }
    // Whether the app is in the foreground; does not notify.
    void setForeground(bool v) { m_foreground = v; }

    // Tests.
    void setThemeModeForTests(ThemeModeSetting m) {
        m_themeMode = m;
        notify();
    }
    void setReduceMotionForTests(bool v) {
        m_reduceMotion = v;
        notify();
    }

private:
    AppState() = default;
    ThemeModeSetting m_themeMode = ThemeModeSetting::System;
    bool m_reduceMotion = false;
    bool m_popupActive = false;
    bool m_foreground = true;
};

using AppScope = AppState;
