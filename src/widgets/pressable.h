#pragma once
// The one tap target. Owns the state flags (over, down, focused, enabled),
// mouse and keyboard input, the click cursor, the accessible role and the
// activation signal; subclasses paint their content in paintContent() and
// react to state changes in stateChanged(). The content is painted through a
// transformed painter (pressed scale, hover growth and lift), so it stays
// vector-sharp; the hover shadow, a surface's own shadow and the focus ring
// may reach outside the widget's rectangle.

#include "theme/tokens.h"

#include <QAccessible>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class MotionValue;

// A widget that paints itself in layers through a graphics effect, so its
// shadows and transformed content may reach outside its rectangle. Child
// widgets are drawn with the content.
class TovraSurface : public QWidget {
    Q_OBJECT
public:
    explicit TovraSurface(QWidget* parent = nullptr);
    ~TovraSurface() override;

    // The content's rectangle (the whole widget unless a subclass insets it).
    virtual QRectF contentRect() const { return QRectF(rect()); }
    virtual QTransform contentTransform() const { return {}; }
    // Shadows of the surface itself, moving with the content.
    virtual TovraShadows surfaceShadows() const { return {}; }
    virtual double surfaceRadius() const { return 0; }
    // How far outside the rectangle painting may reach.
    virtual QMarginsF bleed() const;
    // Repaints on theme, palette and glass-variant changes.
    void refresh() { update(); }

protected:
    friend class SurfaceEffect;
    // Untransformed, over everything, children included (the focus ring:
    // no shadow, fill or child may cover it).
    virtual void paintRing(QPainter&) {}
    // In content coordinates, the painter already transformed: under the
    // content, the content, over the children.
    virtual void paintUnder(QPainter&) {}
    virtual void paintContent(QPainter&) {}
    virtual void paintOver(QPainter&) {}
    // Opacity of the whole surface (a disabled button is drawn faint).
    virtual double surfaceOpacity() const { return 1.0; }

    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
    // Off, Qt paints the surface and its children directly and nothing of it
    // reaches outside its rectangle.
    void setEffectOn(bool on);
    bool effectOn() const;
    void paintLayers(QPainter& p, const std::function<void(QPainter&)>& drawChildren);
    static QMarginsF reach(const TovraShadows& list);

private:
    class SurfaceEffect* m_effect = nullptr;
    bool m_painted = false;
};

// How a Pressable looks and feels; built from the tokens by each control.
struct PressableStyle {
    double pressedScale = 0.96;
    // Corner radius of the content; ring and hover shadow need one.
    std::optional<double> radius = std::nullopt;
    std::optional<QColor> hoverFill = std::nullopt;     // under the content while hovered
    std::optional<QColor> hoverOverlay = std::nullopt;  // over the content while hovered
    double hoverLift = 2;
    bool hoverShadow = true;
};

class Pressable : public TovraSurface {
    Q_OBJECT
public:
    enum StateFlag { Hovered = 1, Pressed = 2, Focused = 4, Disabled = 8 };
    Q_DECLARE_FLAGS(State, StateFlag)
    enum class Cause { Mouse, Keyboard, Focus, Enable, Style };

    explicit Pressable(QWidget* parent = nullptr);
    ~Pressable() override;

    void setStyle(const PressableStyle& s);
    const PressableStyle& pressableStyle() const { return m_style; }

    // Enabled means it reacts to taps (it has a tap or long-press handler in
    // the design's words). A disabled Pressable still shrinks while pressed.
    void setActive(bool on);
    bool isActive() const { return m_active; }
    // Long press: only when set.
    void setLongPressEnabled(bool on) { m_longPressEnabled = on; }
    // At rest (not hovered, pressed or focused, every motion settled) Qt
    // paints it and its children directly, without the layers' effect: the
    // cheap path for the many controls of a scrolling list. Nothing reaches
    // outside its rectangle then, so shadows of its own are its parent's to
    // paint.
    void setPlainAtRest(bool on);
    bool plainAtRest() const { return m_plainAtRest; }

    State state() const { return m_state; }
    // Shows hover, pressed and focus without input (the gallery, snapshots).
    void setPreviewState(State s);
    bool isHovered() const { return m_state & Hovered; }
    bool isPressed() const { return m_state & Pressed; }
    bool hasFocusRing() const { return m_state & Focused; }
    // Where the focus ring runs: around the content with a small gap, or,
    // where the widgets around would cut that off (a row flush with its
    // card, a control at its panel's edge), just inside the content's edge.
    QRectF focusRingRect() const;
    bool focusRingInside() const;

    // The current look, for tests and subclasses.
    double currentScale() const;
    double currentLift() const;
    double shadowOpacity() const;
    double hoverLayerOpacity() const;

    // The content's transform for the current scale and lift.
    QTransform contentTransform() const override;
    double surfaceRadius() const override { return m_style.radius.value_or(0); }
    QMarginsF bleed() const override;

signals:
    void activated();
    void longPressed();
    void stateChangedSignal(Pressable::State old, Pressable::State now);

protected:
    // Called after every change of the flags, before the repaint.
    virtual void stateChanged(State old, Cause cause);
    void paintRing(QPainter& p) override;
    void paintUnder(QPainter& p) override;
    void paintOver(QPainter& p) override;

    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void setFlag(StateFlag f, bool on, Cause cause);
    void retarget(bool animate);
    void syncEffect();
    void activate();

    PressableStyle m_style;
    State m_state;
    bool m_active = false;
    bool m_longPressEnabled = false;
    bool m_longFired = false;
    bool m_plainAtRest = false;
    class QTimer* m_longTimer = nullptr;
    MotionValue* m_scale = nullptr;
    MotionValue* m_lift = nullptr;
    MotionValue* m_shadow = nullptr;
    MotionValue* m_hover = nullptr;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Pressable::State)
