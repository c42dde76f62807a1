#pragma once
// Glass surfaces as widgets: TovraGlass (the one flat glass box, holding a
// child), the glass panel, the floating glass, the dock, the card and the
// glass group. Each repaints when the glass variant, the theme or the
// palette of its subtree changes.

#include "theme/glass.h"
#include "widgets/pressable.h"

#include <QMargins>
#include <optional>

class QVBoxLayout;

class TovraGlass : public TovraSurface {
    Q_OBJECT
public:
    explicit TovraGlass(QWidget* child = nullptr, double radius = 22,
                        TovraGlassMaterial material = TovraGlassMaterial::regular, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    void setRadius(double r);
    void setMaterial(TovraGlassMaterial m);
    void setPadding(const QMargins& m);
    void setTint(std::optional<QColor> tint);
    void setOpacity(double o);
    // Fixed width and height; without them the box takes its child's size
    // plus the padding.
    void setBoxSize(std::optional<int> width, std::optional<int> height);
    void setShadows(std::optional<TovraShadows> shadows);

    TovraGlassGradient gradient() const;
    int repaintsOnVariant() const { return m_variantRepaints; }

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return m_radius; }
    bool m_floating = false;

private:
    QWidget* m_child = nullptr;
    QVBoxLayout* m_layout = nullptr;
    double m_radius;
    TovraGlassMaterial m_material;
    std::optional<QColor> m_tint;
    double m_opacity = 1;
    std::optional<TovraShadows> m_shadows;
    int m_variantRepaints = 0;
};

// A regular glass at 0.72 behind a deep floating shadow (menus, popovers).
class TovraFloatingGlass : public TovraGlass {
    Q_OBJECT
public:
    explicit TovraFloatingGlass(QWidget* child = nullptr, double radius = 22, QWidget* parent = nullptr);
};

// A glass panel: glass with margin, and for light palettes the readable-text
// scope (faint text at full strength, a wash of bg behind it with the
// transparent variant) and the white veil.
class TovraGlassPanel : public TovraGlass {
    Q_OBJECT
public:
    explicit TovraGlassPanel(QWidget* child = nullptr, double radius = 22,
                             TovraGlassMaterial material = TovraGlassMaterial::regular, QWidget* parent = nullptr);
    void setReadableText(bool on);
    void setWhiteVeil(bool on);

protected:
    void paintContent(QPainter& p) override;

private:
    void applyReadable();
    bool m_readable = false;
    bool m_veil = false;
};

// The round-ended bar that holds a row of actions.
class TovraDock : public TovraGlass {
    Q_OBJECT
public:
    TovraDock(int width, int height, QWidget* child = nullptr, QWidget* parent = nullptr);
};

// Marks a page whose glass surfaces belong together; with flat glass it only
// holds its child.
class TovraGlassGroup : public QWidget {
    Q_OBJECT
public:
    explicit TovraGlassGroup(QWidget* child, QWidget* parent = nullptr);
};

// A glass card: radius automatic (the card radius, 26 in a field scope),
// padding 24 by default; with a tap handler it presses to 0.98 and lifts 2.
class TovraCard : public Pressable {
    Q_OBJECT
public:
    explicit TovraCard(QWidget* child = nullptr, QWidget* parent = nullptr);
    void setChild(QWidget* child);
    void setPadding(const QMargins& m);
    // 0 is automatic.
    void setRadius(double r);
    double radius() const;
    void setTappable(bool on);
    void setClipChild(bool on) { m_clip = on; }

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return radius(); }
    bool event(QEvent* e) override;

private:
    void sync();
    QWidget* m_child = nullptr;
    QVBoxLayout* m_layout = nullptr;
    double m_radius = 0;
    bool m_tappable = false;
    bool m_clip = false;
};

// A pill label: fill surface2, border line, text ink2 at 12 px medium.
class TovraChip : public QWidget {
    Q_OBJECT
public:
    explicit TovraChip(const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setTextColor(std::optional<QColor> c);
    void setFill(std::optional<QColor> c);
    void setBorder(std::optional<QColor> c);
    void setPadding(double h, double v);
    void setFontSize(double s);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_label;
    std::optional<QColor> m_text, m_fill, m_border;
    double m_padH = 12, m_padV = 6, m_size = 12;
};
