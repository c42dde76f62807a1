/*
 * Puts the home page together in one of two layouts: stacked, with the hero scrolling above the
 * cards panel, or split, with the hero in a fixed column beside the scrolling cards. Each show,
 * resize or scope change runs layoutNow(), which decides the layout, calls build() when the split
 * mode flips, and sets the geometry. Scrolling moves the clip of the panel's backdrop, and
 * overshoot zooms the picture. Gestures on the hero cycle the background or let the user pick one.
 */
#include "home/ui/home_page.h"

#include "app/feature_entries.h"
#include <QPointer>
#include <QTimer>

#include "home_background/ambient_background_state.h"
#include "home_background/blend_image_state.h"
#include "home/ui/feathered_edges.h"
#include "home/ui/home_bento.h"
#include "home/ui/home_card_factory.h"
#include "home/ui/home_header.h"
#include "home/home_hero_gestures.h"
#include "home/home_texts.h"
#include "home/ui/weather_card.h"
#include "account/ui/me_page.h"
#include "services/haptics.h"
#include "state/app_state.h"
#include "services/media.h"
#include "widgets/app_toast.h"
#include "theme/desktop_visual.h"
#include "theme/field_tone.h"
#include "theme/glass.h"
#include "theme/ui/layout_scope.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/field_scope.h"
#include "widgets/glass_surface.h"
#include "home_background/ui/home_background.h"
#include "widgets/pressable.h"
#include "widgets/window_insets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double kCardRadius = 26;

AmbientParams _stackedParams() { return {.veil = true, .darkVeil = true, .darkDim = 0.24, .cover = true}; }

// The softness is read from the glass variant at the time of the call, so the page sets these
// parameters again when the variant changes.
AmbientParams _panelParams() {
    return {.cover = true, .soft = currentGlassVariant() != TovraGlassVariant::transparent};
}

// The tint is worked out from the colours passed in and does not follow the theme by itself;
// HomePage::event sets it anew.
AmbientParams _splitParams(const TovraColors& c) {
    AmbientParams a{.cover = true, .soft = true};
    if (c.dark) {
        a.tint = 0.2;
        a.tintColor = QColor(0xFF3A3A3A);
    } else {
        a.tint = 0.4;
        a.tintColor = TovraFieldX::field(c, FieldTone::deep).fill;
    }
    return a;
}

AmbientParams _splitHeroParams() { return {.veil = true, .darkVeil = true, .darkDim = 0.24, .cardFrame = true}; }

// Holds the page background (the zoom moves it inside); off the desktop the
// picture itself lays the theme colour under it.
class BackgroundHost : public QWidget {
public:
    explicit BackgroundHost(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
};

// The cards panel: top corners of 40 over a faint wash of the deep field.
class CardsPanel : public QWidget {
public:
    explicit CardsPanel(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("home-panel")); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QColor fill = TovraFieldX::field(c, FieldTone::deep).fill;
        fill.setAlphaF(0.08);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(HomePagePaths::panel(QRectF(rect()), HomeLayout::kPanelRadius), fill);
    }
};

// The hero: pointer events are watched by the gestures and passed on.
class HeroArea : public QWidget {
public:
    HeroArea(HomeHeroGestures* g, QWidget* parent = nullptr) : QWidget(parent), m_g(g) {
        setObjectName(QStringLiteral("home-hero"));
    }
    HomeHeader* header = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The event's timestamp is in milliseconds and the gestures get microseconds: 1500 becomes
        // 1500000.
        m_g->pointerDown(e->position(), qint64(e->timestamp()) * 1000);
        e->ignore();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        m_g->pointerMove(e->position());
        e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        m_g->pointerUp();
        e->ignore();
    }
    void resizeEvent(QResizeEvent*) override {
        // The header is assigned after construction, so a resize may come before there is one.
        if (header) header->setGeometry(rect());
    }

private:
    HomeHeroGestures* m_g;
};

class FooterLink : public Pressable {
public:
    explicit FooterLink(QWidget* parent = nullptr) : Pressable(parent) {
        setObjectName(QStringLiteral("home-footer"));
        setAccessibleName(HomeTexts::footer());
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 8, .hoverLift = 2, .hoverShadow = false});
        setFixedHeight(20);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        TovraText::paint(p, QRectF(rect()), HomeTexts::footer(), TovraContext::body(c, {.color = c.inkSoft, .size = 11}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }
};

}  // namespace

// The tone scope is made first so that the card is born inside it; its layout then keeps the card
// at the scope's size. The grid receives the scope, not the card, as the view of the slot.
QWidget* HomePage::cardFor(const HomeSlot& slot, HomeForm form, QWidget* parent) {
    auto* scope = new TovraFieldScope(homeCardTone(slot.id), nullptr, parent);
    scope->setObjectName(QStringLiteral("home-field:") + homeCardName(slot.id));
    QWidget* body = slot.id == HomeCardId::weather ? new WeatherCard(scope) : makeHomeCard(slot, form, scope);
    scope->layout()->addWidget(body);
    return scope;
}

QPainterPath HomePagePaths::panel(const QRectF& r, double radius) {
    QPainterPath path;
    // Keeps the two corners from overlapping in a small box: a radius of 40 in a box of 300 by 60
    // becomes 30.
    const double rr = std::min(radius, std::min(r.width(), r.height()) / 2);
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + rr);
    // Qt counts angles anticlockwise from three o'clock. The arc starts at 180, the left side, and
    // sweeps -90 up to the top edge; the second one runs from the top to the right side. The
    // bottom corners stay square.
    path.arcTo(QRectF(r.left(), r.top(), 2 * rr, 2 * rr), 180, -90);
    path.lineTo(r.right() - rr, r.top());
    path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("home-page"));
    m_gestures = new HomeHeroGestures(this);
    connect(m_gestures, &HomeHeroGestures::doubleTapped, this, &HomePage::onDoubleTap);
    connect(m_gestures, &HomeHeroGestures::longPressed, this, &HomePage::onLongPress);
    connect(&BlendImageState::bottomEdge(), &Notifier::changed, this, [this] { relayout(); });
    connect(&glassVariantNotifier(), &Notifier::changed, this, [this] {
        if (m_panelBg) m_panelBg->setParams(_panelParams());
    });
    m_bgLayer = new BackgroundHost(this);
    m_topBar = new HomeTopBar(14, false, this);
    // Comes last: layoutNow() uses the background layer and the top bar, and this first pass
    // builds the body.
    relayout();
}

HomePage::~HomePage() = default;

// In split mode the grid's form comes from the width of the card column and can differ from the
// decided form, so the grid itself is asked first.
HomeForm HomePage::gridForm() const { return m_bento ? m_bento->form() : m_decision.form; }

void HomePage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // showEvent runs each time the page appears; the unique connection keeps relayout from being
    // called several times per change.
    if (auto* scope = TovraLayoutScope::maybeOf(this))
        connect(scope, &TovraLayoutScope::changed, this, &HomePage::relayout, Qt::UniqueConnection);
    m_topBar->refresh();
    if (m_header) m_header->refresh();
    relayout();
    // Once, after the first frame: the lantern event's greeting of the day.
    if (!m_welcomeAsked) {
        m_welcomeAsked = true;
        QPointer<HomePage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) openFeature(FeatureEntry::lanternWelcome, self);
        });
    }
}

void HomePage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

// Called by layoutNow() for the first pass and whenever the split mode flips. It makes the widgets
// and their stacking; sizes and margins are set right after it by the rest of that pass.
void HomePage::build(bool split) {
    // The body and the layers of the other layout go; the grid is built anew.
    delete m_body;
    delete m_pageBg;
    delete m_panelBg;
    // These are plain pointers that do not clear themselves, and gridForm(), onScroll() and
    // applyZoom() test them for null.
    m_body = nullptr;
    m_pageBg = nullptr;
    m_panelBg = nullptr;
    m_heroBg = nullptr;
    m_feather = nullptr;
    m_heroColumn = nullptr;
    m_header = nullptr;
    m_heroArea = nullptr;
    m_bento = nullptr;
    m_panel = nullptr;
    m_footer = nullptr;
    m_scroll = nullptr;
    // Recorded here so that the next layoutNow() compares its decision with what has really been
    // built.
    m_split = split;
    m_overscroll = 0;

    const TovraColors c = TovraContext::c(this);
    m_pageBg = new TovraAmbientBackground(split ? _splitParams(c) : _stackedParams(), m_bgLayer);
    m_pageBg->setObjectName(QStringLiteral("home-page-background"));
    if (!split) {
        m_panelBg = new TovraAmbientBackground(_panelParams(), this);
        m_panelBg->setObjectName(QStringLiteral("home-panel-backdrop"));
    }

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("home-body"));
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("home-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    TovraScrollBehavior::apply(m_scroll);
    m_scroll->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &HomePage::onScroll);
    // A change of content or viewport height moves the range, so the panel's clip is worked out
    // again then too.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &HomePage::onScroll);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* hero = new HeroArea(m_gestures);
    m_heroArea = hero;
    if (split) {
        m_heroColumn = new QWidget(m_body);
        m_heroColumn->setObjectName(QStringLiteral("home-hero-column"));
        m_heroBg = new TovraAmbientBackground(_splitHeroParams());
        m_heroBg->setObjectName(QStringLiteral("home-hero-background"));
        m_feather = new FeatheredEdges(m_heroBg, kCardRadius, HomeLayout::kFeather, m_heroColumn);
        // A revision is given only once the background has settled; until then nullopt says that
        // the picture may still change.
        m_feather->setChildRevision([bg = m_heroBg]() -> std::optional<quint64> {
            if (!bg->isSettled()) return std::nullopt;
            return bg->pictureRevision();
        });
        // Parented after the feathered picture, so the hero area lies above it and gets the
        // pointer events.
        hero->setParent(m_heroColumn);
    } else {
        col->addWidget(hero);
    }
    m_header = new HomeHeader(14, hero);
    hero->header = m_header;
    // The header fills the whole hero, so presses have to go through it to the gestures below.
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The margin of 14 is only a start; layoutNow() sets the decided one.
    m_panel = buildPanel(m_decision.form, 14);
    col->addWidget(m_panel);
    col->addStretch(1);
    m_scroll->setWidget(content);

    // From back to front: page background, the panel's backdrop, the body, the top bar. The
    // backdrop has to lie under the body because the cards scroll over it.
    m_bgLayer->lower();
    if (m_panelBg) m_panelBg->stackUnder(m_body);
    m_topBar->raise();
    m_bgLayer->show();
    // Widgets added to a parent that is already visible stay hidden until shown, and build() also
    // runs while the page is on screen.
    m_pageBg->show();
    if (m_panelBg) m_panelBg->show();
    m_body->show();
    m_built = true;
}

QWidget* HomePage::buildPanel(HomeForm form, double margin) {
    auto* panel = new CardsPanel;
    auto* col = new QVBoxLayout(panel);
    col->setSpacing(0);
    col->setContentsMargins(0, 0, 0, 0);
    auto* gridBox = new QWidget;
    auto* gl = new QVBoxLayout(gridBox);
    gl->setContentsMargins(int(margin), 14, int(margin), 108);
    m_bento = new HomeBento(form, [form](const HomeSlot& slot, QWidget* parent) { return cardFor(slot, form, parent); });
    // layoutNow() finds gridBox by going up two parents from m_bento, through this group. One more
    // wrapper here would make it miss the margins.
    gl->addWidget(new TovraGlassGroup(m_bento));
    col->addWidget(gridBox);
    col->addSpacing(18);
    auto* footer = new FooterLink;
    m_footer = footer;
    connect(footer, &Pressable::activated, this, [this] { showAppreciationSheet(this); });
    col->addWidget(footer, 0, Qt::AlignHCenter);
    col->addSpacing(18);
    footer->setFixedWidth(200);
    return panel;
}

void HomePage::relayout() {
    // build() replaces the body; a nested pass would place the old one.
    m_layoutPass.run([this] { layoutNow(); });
}

// The order matters: the decision comes first, then a rebuild if needed, then the geometry, and
// last applyZoom() and onScroll(), which read the sizes just set.
void HomePage::layoutNow() {
    const QSizeF win = window() ? QSizeF(window()->size()) : QSizeF(size());
    const TovraLayoutScope* scope = TovraLayoutScope::maybeOf(this);
    m_decision = HomeLayout::decide(scope ? std::optional<TovraLayout>(scope->layout()) : std::nullopt, win);
    // Only a flip between stacked and split rebuilds the cards; other changes of form go through
    // setForm(), which keeps them.
    if (!m_built || m_decision.split != m_split) build(m_decision.split);

    const double W = width(), H = height();
    // The desktop window's title band is the page's safe-area inset.
    const double T = TovraWindowInsets::top();
    m_bgLayer->setGeometry(rect());
    m_topBar->setGeometry(0, int(T), int(W), int(HomeLayout::kTopBarHeight));
    m_topBar->setMargin(m_decision.margin);
    m_topBar->setSplit(m_split);
    const int top = int(T + HomeLayout::kTopBarHeight);
    m_body->setGeometry(0, top, int(W), std::max(0, int(H) - top));

    auto* gridBox = m_bento->parentWidget() ? m_bento->parentWidget()->parentWidget() : nullptr;
    auto* gl = gridBox ? qobject_cast<QVBoxLayout*>(gridBox->layout()) : nullptr;
    const int bottomPad = m_decision.sideNav ? 92 : 108;

    if (!m_split) {
        m_hero = m_heroMemory.apply(
            HomeLayout::heroHeight(m_decision.form, win, T, BlendImageState::bottomEdge().value()), win);
        // The widget gets whole pixels, so 412.6 becomes 413, while m_hero keeps the exact height
        // for the clip in onScroll().
        m_heroArea->setFixedHeight(int(std::round(m_hero)));
        m_header->setMargin(m_decision.margin);
        m_bento->setForm(m_decision.form);
        if (gl) gl->setContentsMargins(int(m_decision.margin), 14, int(m_decision.margin), bottomPad);
        m_scroll->setGeometry(0, 0, int(W), m_body->height());
    } else {
        const double bodyH = m_body->height();
        m_splitHeroW = HomeLayout::splitHeroWidth(bodyH, m_decision.width);
        const double c = HomeLayout::splitCardWidth(W, m_splitHeroW);
        m_heroColumn->setGeometry(0, 0, int(m_splitHeroW), int(bodyH));
        // The picture and the hero area share one rectangle set 16 px inside the column: a column
        // of 500 by 800 leaves 468 by 768.
        const QRect inner = QRect(0, 0, int(m_splitHeroW), int(bodyH)).adjusted(16, 16, -16, -16);
        m_feather->setGeometry(inner);
        m_heroArea->setGeometry(inner);
        m_header->setMargin(std::min(m_decision.margin, 16.0));
        // The grid's form follows the width left beside the hero, not the window's.
        m_bento->setForm(HomeLayout::splitForm(c));
        if (gl) gl->setContentsMargins(14, 14, 14, bottomPad);
        m_scroll->setGeometry(int(m_splitHeroW + 16), 0, std::max(0, int(c)), int(bodyH));
        const bool desktop = TovraDesktopVisual::active();
        m_pageBg->setVisible(!desktop);
    }
    applyZoom();
    onScroll();
}

bool HomePage::event(QEvent* e) {
    // The split background's tint follows the theme.
    if (e->type() == TovraContext::skinChangeEvent() && m_built && m_split && m_pageBg)
        m_pageBg->setParams(_splitParams(TovraContext::c(this)));
    return QWidget::event(e);
}

// The backdrop covers the whole page and stays still; only its clip follows the panel's top edge,
// so the cards scroll over a fixed picture. Split mode has no backdrop and nothing to do here.
void HomePage::onScroll() {
    if (!m_scroll) return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (!m_split && m_panelBg) {
        m_clipTop = HomeLayout::panelClipTop(0, m_hero, bar->value(), height());
        m_panelBg->setGeometry(rect());
        // The clip reaches one radius below the page, which keeps the bottom edge out of sight and
        // the corners round. With a radius of 40 and 60 px of panel showing, the path is 100 high
        // and keeps 40; at 60 high it would be cut to 30.
        m_panelBg->setClipPath(
            HomePagePaths::panel(QRectF(0, m_clipTop, width(), height() - m_clipTop + HomeLayout::kPanelRadius),
                                 HomeLayout::kPanelRadius));
    }
}

bool HomePage::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_scroll && e->type() == QEvent::Scroll) {
        // The scroller's overshoot: pulled past the top is a negative overshoot.
        auto* se = static_cast<QScrollEvent*>(e);
        // The sign is turned, so a pull of 30 px past the top arrives as an overscroll of 30.
        setOverscroll(-se->overshootDistance().y());
    }
    // The event is only watched; the scroller still has to handle it.
    return QWidget::eventFilter(watched, e);
}

void HomePage::setOverscroll(double v) {
    if (v == m_overscroll) return;
    m_overscroll = v;
    applyZoom();
}

// Sizes the picture inside its host: the page background when stacked, the hero's picture when
// split. A scale of 1.1 on a host of 400 by 800 gives 440 by 880 at x = -20. About the top, y is 0
// and the surplus runs off below; otherwise y is -80 and the bottom edge stays put.
void HomePage::applyZoom() {
    TovraAmbientBackground* target = m_split ? m_heroBg : m_pageBg;
    QWidget* host = m_split ? static_cast<QWidget*>(m_feather) : m_bgLayer;
    if (!target || !host) return;
    // In split mode the page background does not zoom and simply fills its layer.
    if (m_split && m_pageBg) m_pageBg->setGeometry(m_bgLayer->rect());
    const QRectF box(QPointF(0, 0), QSizeF(host->size()));
    const HomeLayout::Zoom z = HomeLayout::zoomFor(m_overscroll);
    const double w = box.width() * z.scale, h = box.height() * z.scale;
    const double x = (box.width() - w) / 2;
    const double y = z.aboutTop ? 0 : box.height() - h;
    // Rounds outwards, so a fraction of a pixel leaves no gap at the host's edges.
    target->setGeometry(QRectF(x, y, w, h).toAlignedRect());
}

void HomePage::onDoubleTap() {
    Haptics::breath();
    AmbientBackgroundState::cycle();
}

void HomePage::onLongPress() {
    Haptics::breath();
    // The returned task is dropped here; a QCoro task starts at once and runs on without its
    // handle.
    pickCustomBackground();
}

QCoro::Task<> HomePage::pickCustomBackground() {
    // The page may be destroyed while the coroutine waits, so after each co_await it is reached
    // only through this pointer.
    QPointer<HomePage> self(this);
    try {
        QCoro::Task<std::optional<QByteArray>> pick = MediaService::pickImageBytes(2400, 92);
        const std::optional<QByteArray> bytes = co_await std::move(pick);
        // No picture was chosen, so the background stays as it is and no toast appears.
        if (!bytes) co_return;
        QCoro::Task<> set = AmbientBackgroundState::setCustom(*bytes);
        // Waited for before the toast, so success is reported only once the picture is set; an
        // exception from picking or setting ends in the catch below.
        co_await std::move(set);
        if (self) AppToast::show(self, QStringLiteral("已更换首页背景，双击背景可恢复"), 4000);
    } catch (...) {
        if (self) AppToast::show(self, QStringLiteral("这张图读取失败，换一张试试"), 4000);
    }
}
