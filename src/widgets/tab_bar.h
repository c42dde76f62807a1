#pragma once
// The app's tab controls. TovraSegmentedControl: a pill of two or three
// choices with a sliding indicator. TovraTabStrip: a row of tab items with a
// pill highlight that springs from tab to tab (mass 1, stiffness 289,
// damping 25.8, on the motion layer). TovraTabDock: the strip in a glass
// capsule. ZuzuAvatarButton: the round assistant button. TovraTabBar: the
// root shell's phone tab bar (sizes from its width, the unread badge).
// The controls keep no selection of their own: they signal the tapped
// index and the caller sets the new one.

#include "theme/text_style.h"
#include "toolkit/spring.h"
#include "widgets/glass_surface.h"
#include "widgets/pressable.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class MotionValue;

// ---------------------------------------------------------------- segmented control

struct TovraSegment {
    QString label;
    QString icon;          // SVG or shipped icon name; empty for none
    QString selectedIcon;  // shown while selected, when given
    QString semanticLabel;
};

class TovraSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit TovraSegmentedControl(QList<TovraSegment> segments, int selected = 0, QWidget* parent = nullptr);

    void setSelectedIndex(int i);
    int selectedIndex() const { return m_selected; }
    int count() const { return int(m_segments.size()); }
    void setIndicatorColor(std::optional<QColor> c);
    void setLabelStyles(std::optional<TovraTextStyle> selected, std::optional<TovraTextStyle> unselected);
    // A lower track (compact rows); kHeight unless set.
    void setTrackHeight(int h);
    int trackHeight() const { return m_height; }

    static constexpr int kHeight = 44;
    static constexpr int kPadding = 3;
    double segmentWidth() const;
    // The indicator's left edge inside the track, now.
    double indicatorLeft() const;
    Pressable* segmentButton(int i) const { return m_buttons.value(i); }
    TovraTextStyle labelStyle(bool selected) const;

    QSize sizeHint() const override;

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void relayout();
    QList<TovraSegment> m_segments;
    QList<Pressable*> m_buttons;
    int m_selected;
    std::optional<QColor> m_indicator;
    std::optional<TovraTextStyle> m_selectedStyle, m_unselectedStyle;
    MotionValue* m_pos = nullptr;  // in segments
    int m_height = kHeight;
};

// ---------------------------------------------------------------- tab strip

struct TovraTabItem {
    QString label;
    QString svg;  // stroke icon path elements (stroke 2.2); empty for none
    QString glyph;  // a text glyph when there is no SVG
    QString semanticLabel;
    int badge = 0;  // a count in a red circle; 0 for none
    bool dot = false;
    std::optional<QColor> dotColor = std::nullopt;  // the active colour unless given
    QString key;  // object name of the item
};

class TovraTabStrip : public QWidget {
    Q_OBJECT
public:
    TovraTabStrip(QList<TovraTabItem> items, int current, double itemWidth, int itemHeight = 62,
                  QWidget* parent = nullptr);

    void setCurrentIndex(int i);
    int currentIndex() const { return m_current; }
    void setItems(QList<TovraTabItem> items);
    void setBadge(int index, int count);
    void setItemWidth(double w);
    double itemWidth() const { return m_itemWidth; }
    void setColors(std::optional<QColor> active, std::optional<QColor> inactive);
    QColor activeColor() const;
    QColor inactiveColor() const;
    int count() const { return int(m_items.size()); }
    Pressable* item(int i) const { return m_buttons.value(i); }

    // The highlight's position now, in items (0 = the first item).
    double position() const;
    bool isSettling() const;
    // Where the highlight pill is painted for a position.
    QRectF highlightRect(double position) const;
    static SpringDescription spring() { return {.mass = 1, .stiffness = 289, .damping = 25.8}; }

    QSize sizeHint() const override;

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void rebuild();
    void relayout();
    QList<TovraTabItem> m_items;
    QList<Pressable*> m_buttons;
    int m_current;
    double m_itemWidth;
    int m_itemHeight;
    std::optional<QColor> m_active, m_inactive;
    MotionValue* m_pos = nullptr;
};

// The strip in a regular glass capsule: item width x count + 10 wide.
class TovraTabDock : public TovraDock {
    Q_OBJECT
public:
    TovraTabDock(TovraTabStrip* strip, QWidget* parent = nullptr);
    TovraTabStrip* strip() const { return m_strip; }
    void sync();  // after the strip's item width changes

private:
    TovraTabStrip* m_strip;
};

// ---------------------------------------------------------------- assistant button

class ZuzuAvatarButton : public Pressable {
    Q_OBJECT
public:
    explicit ZuzuAvatarButton(int size = 62, QWidget* parent = nullptr);
    void setDiameter(int size);
    int diameter() const { return m_size; }
    static QString sparklePath();
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return m_size / 2.0; }

private:
    int m_size;
};

// ---------------------------------------------------------------- root tab bar

// The bar spans the window's width at its bottom: the row sits 8 px above
// the bottom and 8 px in from the sides, with room above it for shadows.
class TovraTabBar : public QWidget {
    Q_OBJECT
public:
    explicit TovraTabBar(int current = 0, QWidget* parent = nullptr);

    void setCurrentIndex(int i);
    int currentIndex() const;
    TovraTabStrip* strip() const { return m_strip; }
    ZuzuAvatarButton* assistantButton() const { return m_avatar; }
    TovraTabDock* dock() const { return m_dock; }

    // Sizes from the width the bar has (the window less its 8 px margins).
    static int assistantSizeFor(double width);
    static double itemWidthFor(double width);
    // The unread badge: its text and diameter for a count.
    static QString badgeText(int count);
    static int badgeDiameter(int count);
    static QList<TovraTabItem> tabs(int unread);

    static constexpr int kHeight = 62;
    static constexpr int kMargin = 8;      // sides and bottom
    static constexpr int kShadowRoom = 16;  // above the row
    static constexpr int kWidgetHeight = kShadowRoom + kHeight + kMargin;
    QSize sizeHint() const override;

signals:
    void changed(int index);
    void assistantRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void relayout();
    TovraTabStrip* m_strip;
    TovraTabDock* m_dock;
    ZuzuAvatarButton* m_avatar;
};
