#pragma once
// The three round window buttons at the top right: minimise, maximise or
// restore, close. They follow the window's maximised and full-screen state
// (hidden in full screen) and push the theme's brightness and surface colour
// to the native window after a frame whenever either changes.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "widgets/pressable.h"

class DesktopWindow;
class MotionValue;

class WindowControl : public Pressable {
    Q_OBJECT
public:
    WindowControl(const QString& label, const QString& iconMarkup, bool danger, QWidget* parent = nullptr);
    void setControl(const QString& label, const QString& iconMarkup);
    QString label() const { return m_label; }
    QString iconMarkup() const { return m_icon; }
    bool danger() const { return m_danger; }
    // The row's hover opacity, applied to the whole button.
    void setRowOpacity(double o) {
        m_rowOpacity = o;
        update();
    }
    QSize sizeHint() const override { return QSize(32, 32); }

    struct Colors {
        QColor fill, border, icon;
    };
    // Resting (hover 0) and hovered (hover 1) looks for a palette.
    static Colors restColors(const TovraColors& c, bool danger);
    static Colors hoverColors(const TovraColors& c, bool danger);

protected:
    void stateChanged(State old, Cause cause) override;
    void paintContent(QPainter& p) override;

private:
    QString m_label;
    QString m_icon;
    bool m_danger;
    double m_rowOpacity = 0.55;
    MotionValue* m_fillHover = nullptr;
    MotionValue* m_iconHover = nullptr;
};

class TovraWindowControls : public QWidget {
    Q_OBJECT
public:
    explicit TovraWindowControls(DesktopWindow* window, QWidget* parent = nullptr);
    bool maximized() const { return m_maximized; }
    bool fullScreen() const { return m_fullScreen; }
    WindowControl* minimizeButton() const { return m_min; }
    WindowControl* maximizeButton() const { return m_max; }
    WindowControl* closeButton() const { return m_close; }
    int nativeThemePushes() const { return m_pushes; }
    QSize sizeHint() const override;

    static const QString& minimizeIcon();
    static const QString& maximizeIcon();
    static const QString& restoreIcon();
    static const QString& closeIcon();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void sync();
    void syncNativeTheme();
    void toggleMaximize();

    QPointer<DesktopWindow> m_window;
    bool m_maximized = false;
    bool m_fullScreen = false;
    std::optional<bool> m_sentDark;
    std::optional<QColor> m_sentSurface;
    int m_pushes = 0;
    WindowControl* m_min = nullptr;
    WindowControl* m_max = nullptr;
    WindowControl* m_close = nullptr;
    MotionValue* m_opacity = nullptr;
};
