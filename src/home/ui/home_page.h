#pragma once
// The Home tab: over the ambient background a top bar, a hero whose foot
// carries the greeting, and a rounded panel with the bento grid and the
// footer. Stacked (one scroll view) or split (hero column beside the
// scrolling cards) by the shell's layout; pulling past either end zooms the
// background; a long press on the hero picks a custom background, a double
// tap changes it.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <optional>

#include "home/home_layout.h"
#include "toolkit/layout_pass.h"

class FeatheredEdges;
class HomeBento;
class HomeHeader;
class HomeHeroGestures;
class HomeTopBar;
class Pressable;
class QScrollArea;
class TovraAmbientBackground;

class QPainterPath;
class QRectF;

struct HomePagePaths {
    // A rectangle with rounded top corners and square bottom ones.
    static QPainterPath panel(const QRectF& r, double radius);
};

class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);
    ~HomePage() override;

    const HomeLayoutDecision& decision() const { return m_decision; }
    bool isSplit() const { return m_split; }
    HomeForm gridForm() const;
    double heroHeight() const { return m_hero; }
    double overscroll() const { return m_overscroll; }
    double panelClipTop() const { return m_clipTop; }

    HomeTopBar* topBar() const { return m_topBar; }
    HomeHeader* header() const { return m_header; }
    HomeBento* bento() const { return m_bento; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* heroArea() const { return m_heroArea; }
    HomeHeroGestures* gestures() const { return m_gestures; }
    TovraAmbientBackground* pageBackground() const { return m_pageBg; }
    TovraAmbientBackground* panelBackdrop() const { return m_panelBg; }
    TovraAmbientBackground* heroBackground() const { return m_heroBg; }
    FeatheredEdges* heroFeather() const { return m_feather; }
    Pressable* footer() const { return m_footer; }

    // Lays the page out again for its size and the shell's layout. Asked
    // while a layout runs, it runs once more after that one.
    void relayout();
    // The grid's card for a slot: the kind's view on a field of its tone.
    static QWidget* cardFor(const HomeSlot& slot, HomeForm form, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void layoutNow();
    void build(bool split);
    QWidget* buildPanel(HomeForm form, double margin);
    void placeLayers();
    void onScroll();
    void setOverscroll(double v);
    void applyZoom();
    void onDoubleTap();
    void onLongPress();
    QCoro::Task<> pickCustomBackground();

    HomeLayoutDecision m_decision;
    LayoutPass m_layoutPass;
    bool m_built = false;
    bool m_split = false;
    double m_hero = 0;
    HeroHeightMemory m_heroMemory;
    double m_overscroll = 0;
    double m_clipTop = 0;
    double m_splitHeroW = 0;

    QWidget* m_bgLayer = nullptr;  // page background host (zoom clip)
    TovraAmbientBackground* m_pageBg = nullptr;
    TovraAmbientBackground* m_panelBg = nullptr;
    TovraAmbientBackground* m_heroBg = nullptr;
    FeatheredEdges* m_feather = nullptr;
    QWidget* m_heroColumn = nullptr;
    QWidget* m_body = nullptr;
    HomeTopBar* m_topBar = nullptr;
    HomeHeader* m_header = nullptr;
    QWidget* m_heroArea = nullptr;
    QWidget* m_panel = nullptr;
    HomeBento* m_bento = nullptr;
    Pressable* m_footer = nullptr;
    QScrollArea* m_scroll = nullptr;
    HomeHeroGestures* m_gestures = nullptr;
    bool m_welcomeAsked = false;
};
