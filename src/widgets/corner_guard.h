#pragma once
// Small wrappers. TovraDuoCornerGuard gives its child 16 px more room on the
// left, top and bottom when the window is a dual-screen device's;
// TovraBackdropBlur holds the dimming layer of full-screen overlays and, on
// the desktop, draws it unchanged.

#include <QWidget>

class QVBoxLayout;

class TovraDuoCornerGuard : public QWidget {
    Q_OBJECT
public:
    explicit TovraDuoCornerGuard(QWidget* child, bool enabled = true, QWidget* parent = nullptr);
    QMargins guardMargins() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QVBoxLayout* m_layout;
    bool m_enabled;
};

class TovraBackdropBlur : public QWidget {
    Q_OBJECT
public:
    explicit TovraBackdropBlur(QWidget* child, QWidget* parent = nullptr);
};
