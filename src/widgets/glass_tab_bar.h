#pragma once
// GlassTabBar: the module pages' tab bar (planner, ledger, recipes, sound
// mixer): their own tabs in the glass dock, 70 px per tab, optionally the
// assistant button. Hiding it slides it down by 1.5 times its height and
// fades it out over 180 ms; a hidden bar takes no input.

#include "theme/tokens.h"
#include "widgets/tab_bar.h"

#include <QPointer>
#include <functional>
#include <optional>

class Notifier;

struct GlassTab {
    QString label;
    QString svg;    // stroke icon path elements; empty for none
    QString glyph;  // a text glyph when there is no SVG
    bool dot = false;
    std::optional<QColor> dotColor = std::nullopt;
    QString semanticLabel;
    QString key;
};

class GlassTabBar : public QWidget {
    Q_OBJECT
public:
    GlassTabBar(QList<GlassTab> tabs, int current = 0, bool showAssistant = true, QWidget* parent = nullptr);

    void setCurrentIndex(int i);
    int currentIndex() const { return m_strip->currentIndex(); }
    void setTabs(QList<GlassTab> tabs);
    // Tabs read again whenever the listenable notifies.
    void setTabsBuilder(std::function<QList<GlassTab>()> builder, Notifier* listenable = nullptr);
    void setColors(std::optional<QColor> active, std::optional<QColor> inactive);
    // The bar and everything in it re-coloured with this palette.
    void setPalette(std::optional<TovraColors> palette);
    void setShown(bool visible);
    bool isShown() const { return m_shown; }
    // 0 at rest, 1 fully hidden (the slide before its curve).
    double hideProgress() const;
    double slideOffset() const;
    double fadeOpacity() const;

    TovraTabStrip* strip() const { return m_strip; }
    ZuzuAvatarButton* assistantButton() const { return m_avatar; }
    int rebuildCount() const { return m_rebuilds; }

    static constexpr int kItemWidth = 70;
    static constexpr int kHeight = 62;
    // Placed like the root bar: across the window's bottom, the row 8 px
    // above it, with room above for shadows.
    static constexpr int kWidgetHeight = TovraTabBar::kWidgetHeight;
    QSize sizeHint() const override;

signals:
    void changed(int index);
    // Only connected callers get this; without one the app opens the chat.
    void assistantRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    void relayout();
    static QList<TovraTabItem> itemsOf(const QList<GlassTab>& tabs);

    QList<GlassTab> m_tabs;
    std::function<QList<GlassTab>()> m_builder;
    QPointer<Notifier> m_listenable;
    QMetaObject::Connection m_listen;
    QWidget* m_row = nullptr;
    TovraTabStrip* m_strip = nullptr;
    TovraTabDock* m_dock = nullptr;
    ZuzuAvatarButton* m_avatar = nullptr;
    class SlideFadeEffect* m_effect = nullptr;
    class MotionValue* m_slide = nullptr;
    class MotionValue* m_fade = nullptr;
    bool m_shown = true;
    int m_rebuilds = 0;
};
