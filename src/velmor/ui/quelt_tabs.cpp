/*
 * Builds the pages of a sound-mixing screen (a start page, a searchable library, a list of saved
 * mixes) with their cards and painted picture. The widgets mirror state held elsewhere: each
 * page's sync() reads QueltController, and the library also QueltHome, then updates labels, icons
 * and visibility. Clicks travel the other way, mostly as calls on QueltHome. Every page
 * constructor ends with sync(), so the members it touches must exist by then. The library and
 * saved mixes remember what they last showed and rebuild cards only when that differs. Scene cards
 * come from a callback, so their layout copes with having none.
 */
#include "velmor/ui/quelt_tabs.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "theme/color_math.h"
#include "theme/field_tone.h"
#include "theme/glass.h"
#include "theme/text_style.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "velmor/quelt_controller.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/quelt_mix_panel.h"
#include "velmor/ui/velmor_page.h"
#include "widgets/app_icon.h"
#include "widgets/field_scope.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/menu.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace QueltTabsImpl {
// Handed to queltText() and the pills as a function rather than a finished colour, so the colour
// is worked out from whichever TovraColors the caller passes in.
QColor soft(const TovraColors& c) { return c.inkSoft; }
QColor accent(const TovraColors& c) { return QueltLook::accent(c); }

// Counterpart of queltText() for text that is painted by hand: the hero picture and the scene
// cards draw without label widgets and need a bare style to measure line heights and paint with.
TovraTextStyle queltStyle(const TovraColors& c, double size, QColor color, int weight) {
    TovraBodyArgs a;
    a.size = size;
    a.weight = weight;
    a.color = color;
    return TovraContext::body(c, a);
}

// Arrow keys move the focus between the cards of a grid or a list: to the
// nearest card that takes the focus in the key's direction, which the
// scroll view then brings into sight. Past the last card the focus stays.
class ArrowFocus : public QObject {
public:
    // The host is both the QObject parent and the watched widget, so the filter is deleted with it
    // and callers need not keep the pointer. The cards come from a function that is asked again on
    // every arrow key, which lets a page replace its cards without telling this object.
    ArrowFocus(QWidget* host, std::function<QList<QWidget*>()> cards) : QObject(host), m_host(host), m_cards(std::move(cards)) {
        host->installEventFilter(this);
    }

protected:
    // Key presses reach the host when the focused child leaves them unhandled and Qt passes them
    // up the parent chain. Returning false lets the key travel on. Once a card holds the focus the
    // key counts as used, even when there is no card to move to, so the surrounding scroll view
    // does not react to it as well.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != m_host || e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        // Arrow keys can carry the keypad modifier (macOS sets it for the ordinary arrows too), so
        // that flag is masked out. With any other modifier, such as Shift or Ctrl, the key is left
        // alone.
        if ((key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) ||
            (k->modifiers() & ~Qt::KeypadModifier))
            return false;
        QWidget* focus = QApplication::focusWidget();
        const QList<QWidget*> cards = m_cards();
        QWidget* from = nullptr;
        // Focus may sit on a button inside a card, so the card that contains the focused widget
        // counts as the starting point too. If the focus is in none of the cards, the key is not
        // handled here.
        for (QWidget* c : cards)
            if (focus && (c == focus || c->isAncestorOf(focus))) from = c;
        if (!from) return false;
        // geometry() is relative to the parent, so the distances below only make sense while all
        // the cards share one parent, as they do in the grid host and the list host.
        const QPointF c = QRectF(from->geometry()).center();
        QWidget* best = nullptr;
        double bestScore = 0;
        for (QWidget* w : cards) {
            if (w == from || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
            const QPointF d = QRectF(w->geometry()).center() - c;
            // Both distances are measured from centre to centre: "along" is positive in the
            // direction of the key, "across" is the sideways offset without a sign.
            const double along = key == Qt::Key_Left ? -d.x() : key == Qt::Key_Right ? d.x() : key == Qt::Key_Up ? -d.y() : d.y();
            const double across = key == Qt::Key_Left || key == Qt::Key_Right ? std::abs(d.y()) : std::abs(d.x());
            // Within the row (or the column) first, then the nearest.
            if (along <= 1 || across > along * 2) continue;
            // Sideways offset costs four times as much as distance. With cards 200 wide and 180
            // high and gaps of 12, Down gives the card straight below 192 + 4 * 0 = 192, and its
            // diagonal neighbour 192 + 4 * 212 = 1040, so the column is kept.
            const double score = along + 4 * across;
            if (!best || score < bestScore) {
                best = w;
                bestScore = score;
            }
        }
        if (best) {
            best->setFocus(Qt::TabFocusReason);
            // Walks up to the closest enclosing scroll area and stops there, so an outer scroll
            // area is not moved. The 24 leaves some space above or below the card instead of
            // putting it flush with the edge.
            for (QWidget* p = best->parentWidget(); p; p = p->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                    scroll->ensureWidgetVisible(best, 0, 24);
                    break;
                }
        }
        k->accept();
        return true;
    }

private:
    QWidget* m_host;
    std::function<QList<QWidget*>()> m_cards;
};

// Returns a scroll area without a parent that owns the content; the caller has to place it in a
// layout. It scrolls along one axis only, and the bar of the other axis is switched off.
QScrollArea* clearScroll(QWidget* content, bool horizontal) {
    auto* s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    s->setVerticalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    s->viewport()->setAutoFillBackground(false);
    s->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    s->setWidget(content);
    // Has to come after setWidget(), because QScrollArea turns autoFillBackground on for the
    // widget it is given. Done earlier, the content would still end up with an opaque background.
    content->setAutoFillBackground(false);
    TovraScrollBehavior::apply(s);
    return s;
}

// A glass card area (regular material) holding a layout.
TovraGlassPanel* glassCard(QWidget* child, double radius, const QMargins& padding) {
    auto* panel = new TovraGlassPanel(child, radius);
    panel->setPadding(padding);
    return panel;
}

// Decoded once, on the first paint that needs it, and kept until the program ends. A failed read
// is kept as well: the null image stays, and the hero picture paints its gradient instead on every
// later paint.
const QImage& heroImage() {
    static const QImage img = [] {
        const QString path = u":/assets/velmor/rain-quelt.webp"_s;
        // A copy already held by the image cache under the same path plus "@1200" is used first
        // and saves the decoding. Whoever fills that entry must use exactly this key.
        const QImage cached = ImageCache::instance().find(path + u"@1200"_s);
        if (!cached.isNull()) return cached;
        QImageReader reader(path);
        const QSize size = reader.size();
        // Lets the reader scale while decoding, so the full-size picture need not be kept. A 2400
        // x 1600 source becomes 1200 x 1600 * 1200 / 2400 = 800. Smaller pictures are not
        // enlarged, and the max() keeps a very flat one from reaching height 0.
        if (size.isValid() && size.width() > 1200)
            reader.setScaledSize(QSize(1200, std::max(1, size.height() * 1200 / size.width())));
        return reader.read();
    }();
    return img;
}
}  // namespace QueltTabsImpl

// The returned widget has no parent until the caller adds it to a layout. trailing may be null;
// otherwise it becomes part of the heading and is deleted with it, which matters for callers that
// keep a pointer to it, like the sort button of the favourites.
QWidget* queltPageHeading(const QString& title, const QString& subtitle, QWidget* trailing) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    auto* t = new TovraLabel(title, TovraLabel::heading(28));
    t->setObjectName(u"quelt-heading"_s);
    t->setWordWrap(true);
    col->addWidget(t);
    col->addWidget(queltText(subtitle, 14, QueltTabsImpl::soft));
    row->addLayout(col, 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignBottom);
    return w;
}

// Holds only the tile and two texts. Callers that want an action add their button below it in
// their own layout, so they must clear that button separately when the state changes.
QWidget* queltEmptyState(const QString& title, const QString& text, const QString& icon) {
    auto* w = new QWidget;
    w->setObjectName(u"quelt-empty"_s);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 50, 0, 50);
    col->setSpacing(12);
    auto* tile = new QueltTile(icon, QueltTabsImpl::accent, 80, 40);
    col->addWidget(tile, 0, Qt::AlignHCenter);
    auto* t = queltText(title, 20, {}, 700);
    t->setAlignment(Qt::AlignHCenter);
    col->addWidget(t);
    auto* b = queltText(text, 14, QueltTabsImpl::soft, 400, 1.5);
    b->setAlignment(Qt::AlignHCenter);
    col->addWidget(b);
    return w;
}

// ---------------------------------------------------------------- hero

QueltHeroPicture::QueltHeroPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(u"quelt-hero"_s);
    setAccessibleDescription(u"雨落在窗外，窗边放着书和一杯茶的水彩画"_s);
    // A layout asks for heightForWidth() only when the size policy announces it. Without this flag
    // the picture would be laid out from its size hint and lose its aspect ratio.
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void QueltHeroPicture::setTexts(const QString& kicker, const QString& title, const QString& status) {
    // The home tab calls this on every sync, so unchanged texts leave early and cost no repaint.
    if (kicker == m_kicker && title == m_title && status == m_status) return;
    m_kicker = kicker;
    m_title = title;
    m_status = status;
    setAccessibleName(title);
    update();
}

// The shape follows the width of the window, not the width offered: from 600 up it is a wide
// strip, below that nearly square. A width of 690 in a wide window gives 690 / 2.3 = 300, and 324
// in a narrow one gives 324 / 1.35 = 240.
int QueltHeroPicture::heightForWidth(int w) const {
    const QWidget* win = window();
    const double ratio = (win ? win->width() : w) >= 600 ? 2.3 : 1.35;
    return int(std::round(w / ratio));
}

void QueltHeroPicture::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    // Must stay equal to the radius of the glass card the home tab puts around the picture, or the
    // two outlines would part at the top corners.
    const double r = AppRadii::card() + 4;
    QPainterPath clip;
    // The rounded shape reaches r below the widget, so its lower corners fall outside and only the
    // top ones look round. The lower edge stays straight, because the row of buttons continues the
    // same card beneath it.
    clip.addRoundedRect(box.adjusted(0, 0, 0, r), r, r);
    p.setClipPath(clip);
    const QImage& img = QueltTabsImpl::heroImage();
    if (!img.isNull()) {
        // Cover, centred horizontally, at 0.25 on the vertical −1..1 scale;
        // scaled once per size, not in every frame.
        const qreal dpr = devicePixelRatioF();
        // Counted in device pixels, as QPixmap::size() is, so the comparison below also notices a
        // move to a screen with another scale factor and not just a resize.
        const QSize want = (box.size() * dpr).toSize();
        if (m_scaled.size() != want) {
            // The larger of the two factors fills the box in both directions. A 1200 x 800 image
            // for a 690 x 300 box takes max(0.575, 0.375) = 0.575 and becomes 690 x 460. Of the
            // 160 spare rows, 160 * 1.25 / 2 = 100 are cut off at the top and 60 at the bottom.
            const double s = std::max(double(want.width()) / img.width(), double(want.height()) / img.height());
            const QImage scaled = img.scaled((QSizeF(img.size()) * s).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const int x = (scaled.width() - want.width()) / 2;
            const int y = int((scaled.height() - want.height()) * (0.25 + 1) / 2);
            m_scaled = QPixmap::fromImage(scaled.copy(x, y, want.width(), want.height()));
            // Without the ratio the pixmap would be drawn at its device pixel size, twice too
            // large on a screen with factor 2.
            m_scaled.setDevicePixelRatio(dpr);
        }
        p.drawPixmap(box.topLeft(), m_scaled);
    } else {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, ColorMath::lerp(c.accentLt, c.bg, 0.2));
        g.setColorAt(1, c.accent2);
        p.fillRect(box, g);
    }
    // Darkens only the lower part, from nothing at 45 % of the height to 153 / 255 = 60 % black at
    // the bottom edge, so the white texts stay readable over a bright picture.
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.45, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 153));
    p.fillRect(box, shade);
    const double pad = 20;
    const TovraTextStyle ks = QueltTabsImpl::queltStyle(c, 13, QColor(255, 255, 255, 220), 700);
    TovraTextStyle ts = QueltTabsImpl::queltStyle(c, 26, Qt::white, 700);
    const TovraTextStyle ss = QueltTabsImpl::queltStyle(c, 13, QColor(255, 255, 255, 230), 400);
    const double sh = ss.lineHeight(), th = ts.lineHeight(), kh = ks.lineHeight();
    double y = box.bottom() - pad - sh;
    TovraText::paint(p, QRectF(pad, y, box.width() - 2 * pad, sh), m_status, ss, {.maxLines = 1});
    y -= th + 2;
    // The shadow is the same title in translucent black, 1.5 lower. It has to be painted before
    // the white one to lie behind it.
    TovraTextStyle shadow = ts.withColor(QColor(0, 0, 0, 90));
    TovraText::paint(p, QRectF(pad, y + 1.5, box.width() - 2 * pad, th), m_title, shadow, {.maxLines = 1});
    TovraText::paint(p, QRectF(pad, y, box.width() - 2 * pad, th), m_title, ts, {.maxLines = 1});
    y -= kh + 2;
    TovraText::paint(p, QRectF(pad, y, box.width() - 2 * pad, kh), m_kicker, ks, {.maxLines = 1});
}

// ---------------------------------------------------------------- scene card

namespace QueltTabsImpl {
// Paints its tile and texts by hand in one pass. The scene is copied into the card and never
// changes, so the card has no sync(); different contents need a new card.
class SceneCard : public Pressable {
public:
    SceneCard(const QueltRules::Scene& scene, FieldTone tone, QWidget* toneSource)
        : m_scene(scene), m_tone(tone), m_source(toneSource) {
        setActive(true);
        setObjectName(u"quelt-scene:"_s + scene.title);
        setAccessibleName(scene.title);
        setStyle({.pressedScale = 0.98, .radius = AppRadii::card(), .hoverLift = 2});
        // layoutScenes() places cards with the same sceneCardHeight(1). The two values have to
        // match, because a fixed height wins over the geometry that is set there.
        setFixedHeight(int(QueltRules::sceneCardHeight(1)));
    }

protected:
    void paintContent(QPainter& p) override {
        // The tone is worked out from the colours of the source widget, not from the card, which
        // sits inside a scope carrying a tone of its own. The QPointer is empty once the source is
        // gone, and the card's own colours step in.
        const TovraColors base = TovraContext::c(m_source ? m_source.data() : this);
        const FieldSwatch sw = TovraFieldX::field(base, m_tone);
        const TovraColors c = TovraContext::c(this);
        const QRectF box = contentRect();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(box, AppRadii::card(), AppRadii::card());
        p.fillPath(path, ColorMath::withOpacity(sw.fill, 0.92));
        TovraFlatGlass::paint(p, box, AppRadii::card(), c.dark, TovraGlassMaterial::clear, currentGlassVariant(),
                              std::nullopt, 0.5, false);
        const QRectF tile(box.left() + 16, box.top() + 16, 38, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withOpacity(sw.accent, 0.9));
        p.drawRoundedRect(tile, 12, 12);
        AppIcon::paint(p, tile.adjusted(9, 9, -9, -9), AppIcon::documentFor(QueltIcons::sceneIcon(m_scene.icon)), sw.onAccent);
        const TovraTextStyle ms = queltStyle(c, 12, ColorMath::withOpacity(sw.ink, 0.75), 700);
        // The box starts 96 from the right edge and is 80 wide, so the right-aligned minutes end
        // 16 from the edge, the same inset as the tile on the left.
        TovraText::paint(p, QRectF(box.right() - 96, tile.top(), 80, tile.height()), QString::number(m_scene.minutes) + u" 分钟"_s,
                         ms, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1});
        const TovraTextStyle ts = queltStyle(c, 16, sw.ink, 700);
        const TovraTextStyle ss = queltStyle(c, 12, ColorMath::withOpacity(sw.ink, 0.72), 400);
        // Both texts hang from the bottom edge, with the subtitle lowest and the title 4 above it,
        // so they keep their place against the edge whatever the card height is.
        const double bottom = box.bottom() - 16;
        TovraText::paint(p, QRectF(box.left() + 16, bottom - ss.lineHeight(), box.width() - 32, ss.lineHeight()), m_scene.subtitle, ss,
                         {.maxLines = 1});
        TovraText::paint(p, QRectF(box.left() + 16, bottom - ss.lineHeight() - 4 - ts.lineHeight(), box.width() - 32, ts.lineHeight()),
                         m_scene.title, ts, {.maxLines = 1});
    }
    double surfaceRadius() const override { return AppRadii::card(); }

private:
    QueltRules::Scene m_scene;
    FieldTone m_tone;
    QPointer<QWidget> m_source;
};
}  // namespace QueltTabsImpl

// ---------------------------------------------------------------- home tab

QueltHomeTab::QueltHomeTab(QueltHome* home, QWidget* parent) : QWidget(parent), m_home(home) {
    setObjectName(u"quelt-home-tab"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(queltPageHeading(u"为现在，留一点安静。"_s, u"给自己，留一小片安静。"_s));
    col->addSpacing(20);

    auto* heroBody = new QWidget;
    auto* heroCol = new QVBoxLayout(heroBody);
    heroCol->setContentsMargins(0, 0, 0, 0);
    heroCol->setSpacing(0);
    m_hero = new QueltHeroPicture;
    heroCol->addWidget(m_hero);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(18, 16, 18, 12);
    actions->setSpacing(12);
    m_timer = new QueltPill(u"定时"_s, QueltIcons::timer(), {.padding = QMargins(16, 12, 16, 12)});
    m_timer->setObjectName(u"quelt-timer-action"_s);
    // The timer and save buttons get the same stretch, which keeps the play button in the middle
    // while there is room, even though the timer label changes its length.
    actions->addWidget(m_timer, 1, Qt::AlignLeft);
    m_play = new QueltPlayButton(58);
    actions->addWidget(m_play, 0, Qt::AlignCenter);
    auto* save = new QueltPill(u"保存"_s, QueltIcons::bookmark(), {.padding = QMargins(16, 12, 16, 12)});
    save->setObjectName(u"quelt-hero-save"_s);
    actions->addWidget(save, 1, Qt::AlignRight);
    heroCol->addLayout(actions);
    m_captionRow = new QWidget;
    auto* cap = new QHBoxLayout(m_captionRow);
    cap->setContentsMargins(20, 0, 20, 16);
    cap->setSpacing(8);
    cap->addWidget(new AppIcon(QueltIcons::timer(), 16, std::nullopt), 0, Qt::AlignTop);
    m_caption = queltText({}, 13, QueltTabsImpl::soft);
    m_caption->setObjectName(u"quelt-timer-caption"_s);
    cap->addWidget(m_caption, 1);
    heroCol->addWidget(m_captionRow);
    // No padding, so the picture touches the edges of the card. The rows below bring their own
    // margins.
    auto* heroCard = QueltTabsImpl::glassCard(heroBody, AppRadii::card() + 4, QMargins(0, 0, 0, 0));
    col->addWidget(heroCard);
    // The connections end with this tab, but the home object could go first, so each handler
    // checks the guarded pointer before it calls into it.
    QPointer<QueltHome> h(home);
    connect(m_timer, &Pressable::activated, this, [h] { if (h) { auto t = h->timerSheet(); Q_UNUSED(t); } });
    connect(save, &Pressable::activated, this, [h] { if (h) { auto t = h->saveMix(); Q_UNUSED(t); } });

    m_mixBlock = new QWidget;
    auto* mixCol = new QVBoxLayout(m_mixBlock);
    mixCol->setContentsMargins(0, 28, 0, 0);
    mixCol->setSpacing(12);
    auto* mixHead = new QHBoxLayout;
    mixHead->addWidget(queltText(u"当前声音"_s, 18, {}, 700), 1);
    m_mixCount = queltText({}, 13, QueltTabsImpl::soft);
    m_mixCount->setWordWrap(false);
    m_mixCount->setObjectName(u"quelt-home-count"_s);
    mixHead->addWidget(m_mixCount);
    mixCol->addLayout(mixHead);
    // The panel is handed the address of the scroll offset held by the home object, not its value,
    // so that object has to stay in place for as long as the panel may read it.
    m_mix = new QueltMixPanel(home, true, &home->scrollOffset());
    auto* mixCard = new TovraCard(m_mix);
    mixCard->setPadding(QMargins(20, 14, 20, 18));
    mixCol->addWidget(mixCard);
    col->addWidget(m_mixBlock);

    col->addSpacing(28);
    auto* sceneHead = new QHBoxLayout;
    sceneHead->addWidget(queltText(u"为此刻，选一套声音"_s, 18, {}, 700), 1);
    auto* all = new QueltPill(u"全部声音"_s, QueltIcons::arrowRight(),
                              {.padding = QMargins(12, 6, 12, 6), .iconSize = 16, .textSize = 14, .color = QueltTabsImpl::accent});
    all->setObjectName(u"quelt-all-sounds"_s);
    connect(all, &Pressable::activated, this, [h] { if (h) h->openLibrary(); });
    sceneHead->addWidget(all);
    col->addLayout(sceneHead);
    col->addSpacing(12);
    // Until this callback has run, m_sceneHost is unset and layoutScenes() has nothing to do. The
    // placeholder height is first worked out for an assumed width of 600; resizeEvent() replaces
    // it with one for the real width.
    m_scenes = new QueltLazyBelowFold(&home->scrollOffset(), 420, QueltRules::scenePlaceholder(600, 1), [this]() -> QWidget* {
        m_sceneHost = new QWidget;
        const QList<FieldTone> tones{FieldTone::primary, FieldTone::light, FieldTone::warm, FieldTone::deep};
        int i = 0;
        for (const QueltRules::Scene& s : QueltRules::scenes()) {
            // The card and its scope take the same tone: i++ picks it for the card, and tones[i -
            // 1] reads the same entry again for the scope.
            auto* card = new QueltTabsImpl::SceneCard(s, tones[i++], m_home);
            auto* scope = new TovraFieldScope(tones[i - 1], card);
            // The scope, not the card, is the child of the host. layoutScenes() reaches it through
            // the card's parentWidget(), so nothing may be put between the two.
            scope->setParent(m_sceneHost);
            QPointer<QueltHome> hh(m_home);
            const QueltRules::Scene scene = s;
            connect(card, &Pressable::activated, card, [hh, scene] { if (hh) { auto t = hh->loadScene(scene); Q_UNUSED(t); } });
            m_sceneCards << card;
        }
        m_sceneColumns = 0;
        // Queued so that the cards are placed only after the host has been returned and taken over
        // by its new owner. With this tab as the context object, the call is dropped if the tab is
        // deleted first.
        QMetaObject::invokeMethod(this, [this] { layoutScenes(); }, Qt::QueuedConnection);
        return m_sceneHost;
    });
    m_scenes->setObjectName(u"quelt-scenes"_s);
    col->addWidget(m_scenes);
    col->addSpacing(24);
    auto* note = new QHBoxLayout;
    note->setSpacing(8);
    note->addWidget(new AppIcon(QueltIcons::info(), 16, std::nullopt), 0, Qt::AlignTop);
    note->addWidget(queltText(u"离开此页后声音仍会继续；锁屏与后台表现取决于系统省电策略，请勿将计时用作闹钟。"_s, 12, QueltTabsImpl::soft, 400, 1.5), 1);
    col->addLayout(note);
    col->addStretch(1);
    // Fills in the texts and hides the caption row before the first show. It needs to stay last,
    // since it uses the hero, the timer, the caption, the play button and the mix panel.
    sync();
}

QList<QWidget*> QueltHomeTab::sceneCards() const { return m_sceneCards; }

// In the extra-wide layout the tab hides its own mix block. sync() skips the panel while it is
// hidden, so the panel is brought up to date at the moment it returns; if it was showing already,
// nothing is missing.
void QueltHomeTab::setExtraWide(bool on) {
    const bool wasHidden = m_mixBlock->isHidden();
    m_mixBlock->setVisible(!on);
    if (!on && wasHidden) m_mix->sync();
}

// Sets the placeholder height as well as the cards, so the room reserved for the scenes fits the
// new width even while they are not built yet.
void QueltHomeTab::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_scenes->setPlaceholderHeight(QueltRules::scenePlaceholder(width(), 1));
    layoutScenes();
}

// Places the cards by hand rather than with a grid layout. It runs after every resize and once
// after the cards are made, and can be repeated freely because everything is computed afresh from
// the tab's width.
void QueltHomeTab::layoutScenes() {
    if (!m_sceneHost) return;
    const int cols = QueltRules::sceneColumns(width());
    const int cardH = int(QueltRules::sceneCardHeight(1));
    // Rounds up, so a last row that is only partly filled still counts: 5 cards in 2 columns give
    // (5 + 1) / 2 = 3 rows.
    const int rows = (int(m_sceneCards.size()) + cols - 1) / cols;
    const int w = width();
    // The gaps of 12 come off first and the rest is shared out. A width of 600 with 2 columns
    // gives (600 - 12) / 2 = 294 per card, and the second column starts at 294 + 12 = 306.
    const double cw = (w - (cols - 1) * 12.0) / cols;
    for (int i = 0; i < m_sceneCards.size(); ++i) {
        QWidget* scope = m_sceneCards[i]->parentWidget();
        const int r = i / cols, cidx = i % cols;
        scope->setGeometry(int(cidx * (cw + 12)), r * (cardH + 12), int(cw), cardH);
        m_sceneCards[i]->setGeometry(0, 0, int(cw), cardH);
        // Changing the parent hides a widget in Qt, so the scopes have been hidden since the
        // callback adopted them and need an explicit show().
        scope->show();
    }
    m_sceneColumns = cols;
    // There is one gap fewer than there are rows. The height has to be fixed here because the host
    // has no layout that could report one to the page.
    m_sceneHost->setFixedHeight(rows * cardH + (rows - 1) * 12);
}

// Pulls everything from the controller in one go and keeps no copy, so it may be called after any
// change, in any order with the other tabs.
void QueltHomeTab::sync() {
    const QueltController& q = QueltController::instance();
    m_hero->setTexts(q.playing() ? u"正在播放"_s : u"此刻"_s, q.title(), QueltRules::homeStatus(q));
    // An expired timer counts as on as well, so the button keeps its bold accent look after the
    // time has run out, until the status changes.
    const bool timerOn = q.hasTimer() || q.status() == u"expired"_s;
    m_timer->setLabel(QueltRules::timerActionText(q));
    // The look is built from scratch each time. Leaving the colour unset when the timer is off is
    // what takes the accent away again.
    QueltPill::Look look{.padding = QMargins(16, 12, 16, 12), .weight = timerOn ? 700 : 400};
    if (timerOn) look.color = QueltTabsImpl::accent;
    m_timer->setLook(look);
    const auto caption = QueltRules::timerCaption(q);
    m_captionRow->setVisible(caption.has_value());
    m_caption->setText(caption.value_or(QString()));
    m_play->sync();
    m_mixCount->setText(QString::number(q.tracks().size()) + u" / 6 种"_s);
    // isHidden() is true only when the block itself was hidden, not when the whole tab is off
    // screen. The panel is therefore kept current on a tab that is not showing, and left alone
    // only in the extra-wide layout.
    if (!m_mixBlock->isHidden()) m_mix->sync();
}

// ---------------------------------------------------------------- sound card

class QueltSoundCard : public Pressable {
public:
    // The texts taken from the sound are set here once, while everything that depends on the mix
    // or the preview is left to sync(), which runs at the end so that a new card is complete at
    // once.
    QueltSoundCard(QueltHome* home, const SoundSpec& s) : m_home(home), m_sound(s) {
        setActive(true);
        setObjectName(u"quelt-sound:"_s + s.id);
        setAccessibleName(s.name);
        setStyle({.pressedScale = 0.98, .radius = AppRadii::card(), .hoverLift = 2});
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(16, 16, 16, 14);
        col->setSpacing(6);
        auto* top = new QHBoxLayout;
        const QString cat = s.category;
        top->addWidget(new QueltTile(s.category == kLocalCategory ? QueltRules::categoryIcon(cat) : QueltRules::categoryIcon(cat),
                                     [cat](const TovraColors& c) { return QueltRules::categoryColor(cat, c.dark); }, 40, 12));
        top->addStretch(1);
        // The accent is read through the home widget because the card has no parent yet. The icon
        // gets a fixed colour, which event() replaces when the skin changes.
        m_check = new AppIcon(QueltIcons::checkCircle(), 22, QueltLook::accent(home));
        m_check->setObjectName(u"quelt-sound-in-mix"_s);
        top->addWidget(m_check, 0, Qt::AlignTop);
        col->addLayout(top);
        col->addSpacing(4);
        auto* name = queltText(s.name, 16, {}, 700);
        name->setWordWrap(false);
        // Ignoring the width hint keeps a long name from widening its column, so the grid columns
        // stay equal. The kind line below does the same.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(name);
        auto* desc = queltText(s.description, 13, QueltTabsImpl::soft, 400, 1.4);
        desc->setObjectName(u"quelt-sound-description"_s);
        // Text of size 13 at 1.4 takes about 18 per line, so 36 reserves about two lines. A card
        // with a one-line description then keeps its buttons level with its neighbours.
        desc->setMinimumHeight(36);
        desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        col->addWidget(desc);
        m_kind = queltText({}, 12, QueltTabsImpl::soft);
        m_kind->setObjectName(u"quelt-sound-kind"_s);
        m_kind->setWordWrap(false);
        m_kind->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(m_kind);
        col->addSpacing(6);
        auto* bottom = new QHBoxLayout;
        bottom->setSpacing(8);
        QueltPill::Look small{.padding = QMargins(12, 7, 12, 7), .iconSize = 15, .textSize = 13};
        m_preview = new QueltPill(u"试听"_s, QueltIcons::play(), small);
        m_preview->setObjectName(u"quelt-sound-preview"_s);
        bottom->addWidget(m_preview);
        bottom->addStretch(1);
        QueltPill::Look addLook = small;
        addLook.color = QueltTabsImpl::accent;
        addLook.weight = 700;
        m_add = new QueltPill(u"加入"_s, QueltIcons::add(), addLook);
        m_add->setObjectName(u"quelt-sound-add"_s);
        bottom->addWidget(m_add);
        col->addLayout(bottom);
        QPointer<QueltHome> h(home);
        const QString id = s.id;
        // Whether the click starts or stops the preview is decided when it happens, from the
        // controller, and not from the label, which could lag behind until the next sync().
        connect(m_preview, &Pressable::activated, this, [h, id] {
            if (!h) return;
            const auto& pid = QueltController::instance().previewId();
            auto t = h->act(pid && *pid == id ? u"stopPreview"_s : u"preview"_s, {{u"id"_s, id}});
            Q_UNUSED(t);
        });
        connect(m_add, &Pressable::activated, this, [h, id] {
            if (!h) return;
            // A sound already in the mix is not added again; the button then leads to page 0
            // instead. That is why it stays clickable while its label says the sound was added.
            if (QueltController::instance().contains(id)) {
                h->setPage(0);
                return;
            }
            auto t = h->act(u"add"_s, {{u"id"_s, id}, {u"volume"_s, 45}});
            Q_UNUSED(t);
        });
        const SoundSpec spec = s;
        connect(this, &Pressable::activated, this, [h, spec] { if (h) { auto t = h->soundDetailSheet(spec); Q_UNUSED(t); } });
        sync();
    }
    // Refreshes only what can change while the card lives: the tick, the kind line and the two
    // buttons. While this sound is being previewed the button shows the text for the time left, so
    // it is right only as long as sync() keeps being called.
    void sync() {
        const QueltController& q = QueltController::instance();
        const bool in = q.contains(m_sound.id);
        m_check->setVisible(in);
        m_kind->setText(QueltRules::soundKind(m_sound, q.synthIds()) + u" · "_s + m_sound.category);
        const bool previewing = q.previewId() && *q.previewId() == m_sound.id;
        m_preview->setLabel(previewing ? QueltRules::previewText(q.previewLeft()) : u"试听"_s);
        m_preview->setIcon(previewing ? QueltIcons::stop() : QueltIcons::play());
        m_add->setLabel(in ? u"已加入"_s : u"加入"_s);
        m_add->setIcon(in ? QString() : QueltIcons::add());
    }
    QString previewLabel() const { return m_preview->label(); }

protected:
    // The tick holds a finished colour and not a colour function, so it would keep the old accent
    // after a skin change. The event still goes on to Pressable.
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) m_check->setColor(QueltLook::accent(this));
        return Pressable::event(e);
    }

public:
    QString addLabel() const { return m_add->label(); }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        TovraFlatGlass::paint(p, contentRect(), AppRadii::card(), c.dark, TovraGlassMaterial::regular, currentGlassVariant(),
                              std::nullopt, 1, false);
    }
    double surfaceRadius() const override { return AppRadii::card(); }

private:
    QueltHome* m_home;
    SoundSpec m_sound;
    AppIcon* m_check = nullptr;
    TovraLabel* m_kind = nullptr;
    QueltPill* m_preview = nullptr;
    QueltPill* m_add = nullptr;
};

// ---------------------------------------------------------------- library

QueltLibraryTab::QueltLibraryTab(QueltHome* home, QWidget* parent) : QWidget(parent), m_home(home) {
    setObjectName(u"quelt-library-tab"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(queltPageHeading(u"声音"_s, u"选几种声音，调成自己的环境。"_s));
    col->addSpacing(18);
    m_search = new TovraTextField(u"搜索雨声、森林、风铃…"_s, strokeSvg(QueltIcons::search()));
    m_search->setObjectName(u"quelt-search"_s);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->lineEdit()->setAccessibleName(u"搜索声音"_s);
    // The query is held by the home object, so a newly made tab starts with the search that was
    // already set.
    m_search->lineEdit()->setText(home->query());
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(m_search, 1);
    m_clear = new QueltPill({}, QueltIcons::close(), {.padding = QMargins(10, 10, 10, 10), .iconSize = 18});
    m_clear->setObjectName(u"quelt-search-clear"_s);
    m_clear->setToolTip(u"清除搜索"_s);
    m_clear->setAccessibleName(u"清除搜索"_s);
    searchRow->addWidget(m_clear);
    col->addLayout(searchRow);
    QPointer<QueltHome> h(home);
    // textEdited fires only when the user types, not when code sets or clears the text. So sync()
    // can write into the line without starting another search, and the clear buttons must reset
    // the query themselves.
    connect(m_search->lineEdit(), &QLineEdit::textEdited, this, [h](const QString& t) { if (h) h->setQuery(t.trimmed()); });
    connect(m_clear, &Pressable::activated, this, [this, h] {
        m_search->lineEdit()->clear();
        if (h) h->setQuery(QString());
    });
    m_search->lineEdit()->installEventFilter(this);
    col->addSpacing(12);
    m_chipRow = new QWidget;
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 4, 0, 4);
    m_chipLayout->setSpacing(8);
    auto* chipScroll = QueltTabsImpl::clearScroll(m_chipRow, true);
    // Overrides the bar that clearScroll() allows for a horizontal area: the chips can still be
    // scrolled, but no bar takes up part of the fixed height of 52.
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(52);
    col->addWidget(chipScroll);
    col->addSpacing(14);

    auto* importBody = new QWidget;
    auto* ic = new QVBoxLayout(importBody);
    ic->setContentsMargins(0, 0, 0, 0);
    ic->setSpacing(8);
    ic->addWidget(queltText(u"把自己的声音，收进来。"_s, 17, {}, 700));
    ic->addWidget(queltText(u"音频只保存在此设备，不会上传。支持常见音频格式，单个文件不超过 50 MB，时长 5 秒到 10 分钟。"_s, 13,
                            QueltTabsImpl::soft, 400, 1.5));
    ic->addSpacing(6);
    m_importButton = new QueltPill(u"导入本地音频"_s, QueltIcons::upload(), {.padding = QMargins(16, 12, 16, 12), .color = QueltTabsImpl::accent});
    m_importButton->setObjectName(u"quelt-import"_s);
    connect(m_importButton, &Pressable::activated, this, [h] { if (h) { auto t = h->importAudio(); Q_UNUSED(t); } });
    ic->addWidget(m_importButton, 0, Qt::AlignLeft);
    m_import = QueltTabsImpl::glassCard(importBody, AppRadii::card(), QMargins(20, 18, 20, 18));
    m_import->setObjectName(u"quelt-import-card"_s);
    col->addWidget(m_import);
    m_empty = new QWidget;
    m_emptyLayout = new QVBoxLayout(m_empty);
    m_emptyLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_empty);
    col->addSpacing(14);
    m_gridHost = new QWidget;
    // Copies the cards out of a hash, so their order is arbitrary. That does no harm, since the
    // arrow keys choose by position on screen and not by order in the list.
    new QueltTabsImpl::ArrowFocus(m_gridHost, [this] {
        QList<QWidget*> out;
        for (QueltSoundCard* c : std::as_const(m_cards)) out << c;
        return out;
    });
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    col->addWidget(m_gridHost);
    col->addSpacing(20);
    auto* foot = queltText(QueltRules::libraryKindsNote(QueltController::instance().storageStandIns()), 12,
                           QueltTabsImpl::soft, 400, 1.5);
    foot->setObjectName(u"quelt-library-note"_s);
    foot->setAlignment(Qt::AlignHCenter);
    col->addWidget(foot);
    col->addStretch(1);
    sync();
}

QStringList QueltLibraryTab::chipLabels() const { return m_chipNames; }
QWidget* QueltLibraryTab::card(const QString& id) const { return m_cards.value(id); }
QWidget* QueltLibraryTab::chip(const QString& category) const { return m_chips.value(category); }

// Does nothing unless the names or the selected one changed. The selected state is fixed when a
// chip is made, so a new selection makes the whole row anew.
void QueltLibraryTab::rebuildChips() {
    const QStringList names = QueltRules::visibleChips(QueltController::instance().library());
    if (names == m_chipNames && m_chipSelected == m_home->category()) return;
    m_chipNames = names;
    m_chipSelected = m_home->category();
    // deleteLater() keeps the old chips until control is back in the event loop, so a chip whose
    // own click led here can finish its signal. The layout items are separate objects and are
    // deleted below; deleting them leaves the widgets alone.
    for (QueltPill* p : std::as_const(m_chips)) p->deleteLater();
    m_chips.clear();
    while (QLayoutItem* it = m_chipLayout->takeAt(0)) delete it;
    QPointer<QueltHome> h(m_home);
    for (const QString& n : names) {
        auto* chip = queltSelectButton(n, n == m_chipSelected, [h, n] { if (h) h->setCategory(n); });
        chip->setObjectName(u"quelt-chip:"_s + n);
        m_chips.insert(n, chip);
        m_chipLayout->addWidget(chip);
    }
    // Takes up the spare width so that a few chips stay together on the left. It is a layout item
    // too, and the loop above removes it on the next rebuild.
    m_chipLayout->addStretch(1);
}

// Works from m_shown, so rebuildGrid() has to run first. The key is empty while there are sounds,
// "search" when a query found nothing and "plain" when there is nothing to show without a query;
// the contents are replaced only when it changes.
void QueltLibraryTab::rebuildEmpty() {
    const bool none = m_shown.isEmpty();
    const QString key = none ? (m_home->query().isEmpty() ? u"plain"_s : u"search"_s) : QString();
    if (key == m_emptyKey) return;
    m_emptyKey = key;
    while (QLayoutItem* it = m_emptyLayout->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    m_empty->setVisible(none);
    if (!none) return;
    if (key == u"search"_s) {
        m_emptyLayout->addWidget(queltEmptyState(u"没有找到这个声音"_s, u"试试搜索“雨”或“水流”，或者清除搜索。"_s, QueltIcons::search()));
        auto* clear = new QueltPill(u"清除搜索"_s, {}, {.padding = QMargins(18, 12, 18, 12)});
        clear->setObjectName(u"quelt-empty-clear"_s);
        QPointer<QueltHome> h(m_home);
        connect(clear, &Pressable::activated, this, [this, h] {
            m_search->lineEdit()->clear();
            if (h) h->setQuery(QString());
        });
        m_emptyLayout->addWidget(clear, 0, Qt::AlignHCenter);
    } else {
        m_emptyLayout->addWidget(
            queltEmptyState(u"把喜欢的声音，收进这一页"_s, u"导入一段喜欢的环境音，与内置声音一起播放。"_s, QueltIcons::search()));
    }
}

// Keeps the cards of sounds that remain visible and creates or drops only the others, so typing in
// the search does not build every card again. Kept cards still have to be put back into the
// layout, since their row and column may have changed.
void QueltLibraryTab::rebuildGrid() {
    const QueltController& q = QueltController::instance();
    const QList<SoundSpec> shown = QueltRules::shownSounds(q.library(), m_home->category(), m_home->query());
    QStringList ids;
    for (const SoundSpec& s : shown) ids << s.id;
    // Falls back to 600 while the tab has no width. Once it gets a real one, resizeEvent() calls
    // this again if the number of columns turns out different.
    const int cols = QueltRules::libraryColumns(width() > 0 ? width() : 600, 1);
    if (ids == m_shown && cols == m_columns) return;
    m_shown = ids;
    m_columns = cols;
    while (QLayoutItem* it = m_grid->takeAt(0)) delete it;
    QHash<QString, QueltSoundCard*> keep;
    // Cards that are no longer shown leave the hash at once, although they are deleted later, so
    // neither sync() nor the arrow keys touch them any more.
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it) {
        if (ids.contains(it.key())) keep.insert(it.key(), it.value());
        else it.value()->deleteLater();
    }
    m_cards = keep;
    for (int i = 0; i < shown.size(); ++i) {
        QueltSoundCard* card = m_cards.value(shown[i].id);
        if (!card) {
            card = new QueltSoundCard(m_home, shown[i]);
            m_cards.insert(shown[i].id, card);
        }
        // Fills row by row: with 3 columns, the card at index 5 goes to row 5 / 3 = 1 and column 5
        // % 3 = 2.
        m_grid->addWidget(card, i / cols, i % cols);
    }
    // A grid layout remembers the stretch of a column even when it is empty. Going from 3 columns
    // to 2, column 2 has to be set back to 0 or it would still claim a third of the width. The
    // loop covers layouts of up to four columns.
    for (int c = 0; c < 4; ++c) m_grid->setColumnStretch(c, c < cols ? 1 : 0);
}

void QueltLibraryTab::sync() {
    const QueltController& q = QueltController::instance();
    // Compared after trimming, because the stored query is trimmed too. If the user types "雨 " the
    // query is "雨", the two count as equal and the space stays; a plain comparison would delete it
    // and move the cursor while typing.
    if (m_search->lineEdit()->text().trimmed() != m_home->query()) m_search->lineEdit()->setText(m_home->query());
    m_clear->setVisible(!m_home->query().isEmpty());
    rebuildChips();
    m_import->setVisible(m_home->category() == kLocalCategory);
    m_importButton->setLabel(q.busy() ? u"正在处理音频"_s : u"导入本地音频"_s);
    // Importing is switched off while the controller is busy, so a second import cannot be started
    // from this button before the first is done.
    m_importButton->setActive(!q.busy());
    // The order matters: the grid decides which sounds are shown, and the empty state below
    // depends on that result.
    rebuildGrid();
    rebuildEmpty();
    // Runs over all cards, since the ones kept by rebuildGrid() still show the state of the
    // previous sync.
    for (QueltSoundCard* c : std::as_const(m_cards)) c->sync();
}

void QueltLibraryTab::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Most resizes only stretch the columns, which the grid layout does itself. The cards are
    // rearranged only when the number of columns changes.
    if (QueltRules::libraryColumns(width(), 1) != m_columns) rebuildGrid();
}

// ---------------------------------------------------------------- favourites

namespace QueltTabsImpl {
// Shows one saved mix as it was when the card was made: the map is copied into the handlers and
// there is no sync(). After a change the tab replaces the card, so a handler never works with a
// map older than the card.
class FavoriteCard : public Pressable {
public:
    FavoriteCard(QueltHome* home, const QVariantMap& fav, const QueltRules::FavoriteInfo& info) {
        setObjectName(u"quelt-favorite:"_s + fav.value(u"id"_s).toString());
        const QString name = fav.value(u"name"_s).toString();
        setAccessibleName(name);
        // With no tracks in the info, the card and its play button are both switched off, but the
        // menu button is not, so such a mix can still be renamed or deleted.
        setActive(!info.tracks.isEmpty());
        setStyle({.pressedScale = 0.98, .radius = AppRadii::card(), .hoverLift = 2});
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(18, 16, 18, 16);
        col->setSpacing(10);
        auto* top = new QHBoxLayout;
        top->setSpacing(12);
        // The check also protects first() in the other branch, which must not be called on an
        // empty list. With tracks, the first one gives the tile its icon and colour.
        if (info.tracks.isEmpty()) {
            top->addWidget(new QueltTile(QueltIcons::lotus(), accent, 44, 14));
        } else {
            const SoundSpec s = QueltController::instance().sound(info.tracks.first().toMap().value(u"id"_s).toString());
            const QString cat = s.category;
            top->addWidget(new QueltTile(QueltRules::categoryIcon(cat),
                                         [cat](const TovraColors& c) { return QueltRules::categoryColor(cat, c.dark); }, 44, 14));
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* title = queltText(name, 17, {}, 700);
        title->setWordWrap(false);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        const auto tone = info.tone;
        m_status = queltText(info.status, 13, [tone](const TovraColors& c) {
            if (tone == QueltRules::FavoriteInfo::Tone::warn) return c.stamp;
            if (tone == QueltRules::FavoriteInfo::Tone::accent) return QueltLook::accent(c);
            return c.inkSoft;
        });
        m_status->setObjectName(u"quelt-favorite-status"_s);
        texts->addWidget(m_status);
        top->addLayout(texts, 1);
        auto* more = new TovraGlassIconButton(strokeSvg(QueltIcons::more()), u"更多操作"_s, 36);
        more->setObjectName(u"quelt-favorite-more"_s);
        more->setToolTip(u"更多操作"_s);
        top->addWidget(more, 0, Qt::AlignTop);
        col->addLayout(top);
        auto* bottom = new QHBoxLayout;
        auto* wrap = new TovraWrap(8);
        for (const QString& cat : info.categories)
            wrap->addWidget(queltTag(cat, QueltRules::categoryIcon(cat), [cat](const TovraColors& c) { return QueltRules::categoryColor(cat, c.dark); }));
        bottom->addWidget(wrap, 1);
        m_play = new QueltPill(info.tracks.isEmpty() ? u"声音不可用"_s : u"加载并播放"_s, QueltIcons::play(),
                               {.padding = QMargins(14, 9, 14, 9), .iconSize = 16, .textSize = 14, .weight = 700, .color = accent});
        m_play->setObjectName(u"quelt-favorite-play"_s);
        m_play->setActive(!info.tracks.isEmpty());
        bottom->addWidget(m_play, 0, Qt::AlignBottom);
        col->addLayout(bottom);
        QPointer<QueltHome> h(home);
        // Shared by the card, the play button and the menu. It holds only a guarded pointer and
        // the map, nothing of the card, so a copy stays usable after the card has been deleted.
        auto load = [h, fav](bool autoplay) { if (h) { auto t = h->loadFavorite(fav, autoplay); Q_UNUSED(t); } };
        connect(m_play, &Pressable::activated, this, [load] { load(true); });
        connect(this, &Pressable::activated, this, [load] { load(true); });
        QPointer<TovraGlassIconButton> anchor(more);
        connect(more, &Pressable::activated, this, [h, fav, anchor, load] {
            if (!h || !anchor) return;
            // A coroutine does not keep the captures of its lambda alive, only its parameters.
            // Everything is therefore passed in as an argument and copied into the coroutine,
            // which can outlast this handler and even the card while the menu is open.
            [](QPointer<QueltHome> h, QVariantMap fav, QPointer<TovraGlassIconButton> anchor, std::function<void(bool)> load) -> QCoro::Task<> {
                QList<TovraMenuItem> items{{.id = u"load"_s, .label = u"仅载入"_s, .icon = QueltIcons::play(), .objectName = u"quelt-menu-load"_s},
                                           {.id = u"rename"_s, .label = u"重命名"_s, .icon = u"edit"_s, .objectName = u"quelt-menu-rename"_s},
                                           {.id = u"delete"_s, .label = u"删除收藏"_s, .icon = u"delete"_s, .objectName = u"quelt-menu-delete"_s}};
                const auto choice = co_await showTovraMenu(anchor, items, QString(), {.width = 150});
                // The home object may have gone while the menu was open, so it is checked again
                // after the wait. Closing the menu without a choice gives an empty result and ends
                // here too.
                if (!h || !choice) co_return;
                if (*choice == u"load"_s) load(false);
                else if (*choice == QLatin1String("rename")) co_await h->renameFavorite(fav);
                else if (*choice == QLatin1String("delete")) co_await h->deleteFavorite(fav);
            }(h, fav, anchor, load);
        });
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        TovraFlatGlass::paint(p, contentRect(), AppRadii::card(), c.dark, TovraGlassMaterial::regular, currentGlassVariant(),
                              std::nullopt, 1, false);
    }
    double surfaceRadius() const override { return AppRadii::card(); }

private:
    TovraLabel* m_status = nullptr;
    QueltPill* m_play = nullptr;
};
}  // namespace QueltTabsImpl

QueltFavoritesTab::QueltFavoritesTab(QueltHome* home, QWidget* parent) : QWidget(parent), m_home(home) {
    setObjectName(u"quelt-favorites-tab"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    m_sortButton = new QueltPill(QueltRules::sortLabel(QueltController::instance().favoriteSort()), QueltIcons::sort(),
                                 {.padding = QMargins(14, 9, 14, 9), .iconSize = 16, .textSize = 14});
    m_sortButton->setObjectName(u"quelt-favorite-sort"_s);
    m_sortButton->setToolTip(u"收藏排序"_s);
    QPointer<QueltPill> anchor(m_sortButton);
    // The menu ids are the very values given to setFavoriteSort(), so a new entry needs an id the
    // controller knows. The handler does not touch the label or the cards itself; both change with
    // the next sync().
    connect(m_sortButton, &Pressable::activated, this, [anchor] {
        if (!anchor) return;
        [](QPointer<QueltPill> anchor) -> QCoro::Task<> {
            QList<TovraMenuItem> items{{.id = u"recent"_s, .label = u"最近使用"_s}, {.id = u"created"_s, .label = u"最近创建"_s},
                                       {.id = u"name"_s, .label = u"名称排序"_s}};
            const auto choice = co_await showTovraMenu(anchor, items, QueltController::instance().favoriteSort(), {.width = 140});
            if (choice) QueltController::instance().setFavoriteSort(*choice);
        }(anchor);
    });
    // The sort button moves into the heading here and belongs to it from now on, while
    // m_sortButton still points to it.
    m_header = queltPageHeading(u"收藏"_s, u"你的声音配方，都在这里。"_s, m_sortButton);
    col->addWidget(m_header);
    m_list = new QWidget;
    new QueltTabsImpl::ArrowFocus(m_list, [this] { return m_cards; });
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(14);
    col->addWidget(m_list);
    col->addStretch(1);
    sync();
}

// Hands the heading over to the caller, who has to give it a new parent. sync() goes on writing to
// the sort button inside it, so the heading must live as long as this tab is synced. A second call
// would pull it out of wherever it was put.
QWidget* QueltFavoritesTab::takeHeader() {
    layout()->removeWidget(m_header);
    m_header->setParent(nullptr);
    return m_header;
}

void QueltFavoritesTab::sync() {
    const QueltController& q = QueltController::instance();
    m_sortButton->setLabel(QueltRules::sortLabel(q.favoriteSort()));
    const QVariantList favs = q.sortedFavorites();
    // Rebuild only when what the cards show changed.
    QStringList parts{q.favoriteSort(), q.currentFavoriteId().value_or(QString()), q.dirty() ? u"d"_s : u""_s,
                      q.playing() ? u"p"_s : u""_s, QString::number(q.library().size())};
    for (const QVariant& f : favs) {
        const QVariantMap m = f.toMap();
        parts << m.value(u"id"_s).toString() << m.value(u"name"_s).toString() << QString::number(m.value(u"updatedAt"_s).toLongLong())
              << QString::number(m.value(u"lastUsedAt"_s).toLongLong());
    }
    // The separator keeps neighbouring values apart, so "ab", "c" and "a", "bc" give different
    // keys. The five fixed parts alone put four separators in, so the key is never empty and the
    // first sync always builds the list.
    const QString key = parts.join(u'\x1f');
    if (key == m_key) return;
    m_key = key;
    // The cards get deleteLater() here and once more through their layout items below; Qt deletes
    // an object once however often this is asked. The loop over the layout is still needed for the
    // empty state and its button, which are not in m_cards.
    for (QWidget* c : std::as_const(m_cards)) c->deleteLater();
    m_cards.clear();
    while (QLayoutItem* it = m_listLayout->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    if (favs.isEmpty()) {
        m_listLayout->addWidget(queltEmptyState(u"还没有声音配方"_s, u"调好一份混音，再把它留下来。"_s, QueltIcons::bookmark()));
        auto* go = new QueltPill(u"去选声音"_s, QueltIcons::add(), {.padding = QMargins(18, 12, 18, 12), .color = QueltTabsImpl::accent});
        go->setObjectName(u"quelt-favorites-go"_s);
        QPointer<QueltHome> h(m_home);
        connect(go, &Pressable::activated, this, [h] { if (h) h->openLibrary(); });
        m_listLayout->addWidget(go, 0, Qt::AlignHCenter);
        // Leaves m_cards empty, so the arrow keys find no starting card and pass through to the
        // page.
        return;
    }
    for (const QVariant& f : favs) {
        const QVariantMap m = f.toMap();
        auto* card = new QueltTabsImpl::FavoriteCard(m_home, m, QueltRules::favoriteInfo(q, m));
        m_cards << card;
        m_listLayout->addWidget(card);
    }
}
