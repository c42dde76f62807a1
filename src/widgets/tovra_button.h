#pragma once
// Buttons: TovraButton in eight looks, the pill AccentButton of dialog
// actions, and the round glass icon button. All are Pressables that paint
// their own content, so they scale crisply.

#include "widgets/pressable.h"

#include <QString>
#include <optional>

class MotionValue;

// ink: the ink colour filled, the label in the page's colour (small round actions).
enum class TovraButtonStyle { primary = 0, accent, mint, danger, outline, ghost, surface, ink };

// The look of one TovraButton style, by palette role.
struct TovraButtonLook {
    QColor fill, label, border;
    TovraShadows shadow;
    static TovraButtonLook of(TovraButtonStyle style, const TovraColors& c, bool enabled);
};

// A circular progress spinner painted at rect, stroke 2 px.
void paintTovraSpinner(QPainter& p, const QRectF& rect, const QColor& color, double turn);

class TovraButton : public Pressable {
    Q_OBJECT
public:
    explicit TovraButton(const QString& label, TovraButtonStyle style = TovraButtonStyle::primary,
                         QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // A shipped icon name, SVG path elements or a whole document; empty for none.
    void setIcon(const QString& svg);
    void setButtonStyle(TovraButtonStyle s);
    TovraButtonStyle buttonStyle() const { return m_style; }
    void setHeight(int h);
    // A fixed width; 0 is as wide as the content.
    void setWidth(int w);
    // Stretches to the available width.
    void setExpand(bool on);
    void setBusy(bool on);
    bool isBusy() const { return m_busy; }
    // Without a handler the button is disabled (drawn faint, no taps).
    void setHasHandler(bool on);
    bool isEnabledButton() const { return m_hasHandler && !m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceOpacity() const override { return isEnabledButton() ? 1.0 : 0.45; }
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return height() / 2.0; }

private:
    void sync();

    QString m_label;
    QString m_icon;
    TovraButtonStyle m_style;
    int m_height = 48;
    int m_width = 0;
    bool m_expand = false;
    bool m_busy = false;
    bool m_hasHandler = true;
    MotionValue* m_spin = nullptr;
};

class AccentButton : public Pressable {
    Q_OBJECT
public:
    explicit AccentButton(const QString& label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setOutline(bool on);
    void setDanger(bool on);
    // Fills with a gradient from the accent to the second accent (left to right).
    void setGradient(bool on);
    void setBusy(bool on);
    bool isBusy() const { return m_busy; }
    // Never below 44 on screen.
    void setHeight(int h);
    int buttonHeight() const { return std::max(m_height, 44); }
    // A fixed width; 0 takes the full available width.
    void setWidth(int w);
    void setHasHandler(bool on);

    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return height() / 2.0; }

private:
    void sync();

    QString m_label;
    bool m_outline = false;
    bool m_danger = false;
    bool m_gradient = false;
    bool m_busy = false;
    bool m_hasHandler = true;
    int m_height = 48;
    int m_width = 0;
    MotionValue* m_spin = nullptr;
};

class TovraGlassIconButton : public Pressable {
    Q_OBJECT
public:
    TovraGlassIconButton(const QString& svg, const QString& accessibleLabel, int diameter = 36,
                         QWidget* parent = nullptr);
    void setTint(std::optional<QColor> tint);
    // The icon's colour; ink unless given.
    void setIconColor(std::optional<QColor> c);
    void setIcon(const QString& svg);
    void setDiameter(int d);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return m_diameter / 2.0; }
    bool event(QEvent* e) override;

private:
    QString m_svg;
    int m_diameter;
    std::optional<QColor> m_tint;
    std::optional<QColor> m_iconColor;
};
