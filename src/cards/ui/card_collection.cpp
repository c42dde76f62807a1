/*
 * Builds the card collection dialog, its grids of tiles and the zoomed preview of an owned card.
 * The dialog shows a skeleton until the catalogue has loaded, then puts the scrolling body into
 * its panel. The body works out all positions by arithmetic in one layout pass and creates tiles
 * only near the visible area, keyed by section and face index. Changes of the app state make it
 * read the catalogue and the owned ids again, and the tiles are relit in place while the faces
 * stay the same. A change of width class or column count replaces the whole body.
 */
#include "cards/ui/card_collection.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "cards/card_draw.h"
#include "cards/ui/card_draw_dialog.h"
#include "cards/ui/card_face_image.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/card_flight.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/modal.h"
#include "widgets/pan_zoom_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace CardCollectionUi {

constexpr int kHeaderTop = 22;  // the header row's top, under the title band

const QString kBack = u"<path d='M19 12H5'/><path d='M12 19l-7-7 7-7'/>"_s;
const QString kClose = u"<path d='M18 6 6 18'/><path d='m6 6 12 12'/>"_s;
const QString kLock =
    u"<rect x='5' y='10.5' width='14' height='10' rx='3'/><path d='M8 10.5V8a4 4 0 0 1 8 0v2.5'/><path d='M12 14.5v2.2'/>"_s;
// Put in front of the heading families when section names are painted; the first family that is
// installed wins, so the later ones are fallbacks.
const QStringList kRounded = {u"RoundedCN"_s, u"Noto Sans SC"_s, u"PingFang SC"_s, u"Microsoft YaHei"_s, u"Segoe UI"_s};

// Black at 60 % alpha (0x99 is 153 of 255) on a dark skin and 40 % (0x66 is 102) on a light one.
// The collection and the preview share it.
QColor barrierFor(const QWidget* w) {
    return TovraContext::c(w).dark ? QColor(0, 0, 0, 0x99) : QColor(0, 0, 0, 0x66);
}

TovraTextStyle soft(const TovraColors& c, double size) {
    return TovraContext::body(c, {.color = c.inkSoft, .height = 1.3, .size = size});
}

// The pill is sized from its text: 7 px on each side, 20 px high, 6 px in from the tile's top
// right corner. It grows to the left, so a longer text keeps the right edge in place.
void paintBadge(QPainter& p, const QRectF& tile, const QString& text, const TovraColors& c) {
    const TovraTextStyle s = TovraContext::body(c, {.color = Qt::white, .height = 1.0, .size = 10, .weight = 600});
    const TovraTextOptions one{.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false};
    const QSizeF t = TovraText::measure(text, s, 0, one);
    const QRectF pill(tile.right() - 6 - t.width() - 14, tile.top() + 6, t.width() + 14, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x73));
    p.drawRoundedRect(pill, 10, 10);
    TovraText::paint(p, pill, text, s, one);
}

// The zoomable picture of the preview.
class ZoomPicture : public TovraPanZoomView {
public:
    // The image belongs to the caller, CardZoom, which creates it as its own hidden child. Since
    // the image does not show itself, its updated signal has to repaint this view.
    ZoomPicture(CardFaceImage* image, double proportion, QWidget* parent)
        : TovraPanZoomView(parent), m_image(image), m_r(proportion) {
        setScaleLimits(0.9, 4.0);
        setObjectName(u"card-zoom-picture"_s);
        connect(image, &CardFaceImage::updated, this, qOverload<>(&QWidget::update));
    }
    // The largest rectangle of proportion m_r (width over height) that fits the view, centred. A
    // 400 x 400 view with 0.75 first gives a height of 533, which is too tall, so it becomes 300 x
    // 400 with its left edge at 50.
    QRectF box() const {
        double w = width(), h = w / m_r;
        if (h > height()) {
            h = height();
            w = h * m_r;
        }
        return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
    }

protected:
    void paintScene(QPainter& p) override {
        const QRectF b = box();
        QPainterPath clip;
        clip.addRoundedRect(b, AppRadii::inner(), AppRadii::inner());
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(clip);
        m_image->paintInto(p, b);
    }
    // A tap on the picture closes the preview; taps beside this view reach
    // CardZoom::mouseReleaseEvent, which does the same.
    void sceneTap(QPointF) override { tovraCloseRoute(this); }

private:
    CardFaceImage* m_image;
    double m_r;
};

}  // namespace CardCollectionUi


// ---------------------------------------------------------------- tile

CardTile::CardTile(const CardFace& face, bool owned, QWidget* parent) : Pressable(parent), m_face(face), m_owned(!owned) {
    setActive(true);
    PressableStyle st;
    st.radius = AppRadii::small();
    setStyle(st);
    m_image = new CardFaceImage(this);
    // The image widget only loads and paints: it stays hidden and paintContent draws it between
    // the tile's own layers. That is why its updated signal must repaint the tile.
    m_image->hide();
    m_image->setBorderRadius(AppRadii::small());
    connect(m_image, &CardFaceImage::updated, this, qOverload<>(&QWidget::update));
    connect(this, &Pressable::activated, this, &CardTile::open);
    // The initialiser stored the opposite value in m_owned, so this first call gets past the early
    // return in setOwned and sets the name, the look and the face.
    setOwned(owned);
}

// Does nothing when the state is unchanged, so rebuild can call it on each tile without loading
// pictures again. On a change it switches the object name, the accessible name and the picture's
// look together.
void CardTile::setOwned(bool owned) {
    if (owned == m_owned) return;
    m_owned = owned;
    setObjectName((owned ? u"card-tile-owned:"_s : u"card-tile-locked:"_s) + m_face.id);
    setAccessibleName(m_face.name + u" "_s + m_face.label() + (owned ? u"，已收集"_s : u"，未解锁"_s));
    m_image->setDecodeWidth(owned ? 320 : 240);
    // A locked face is shown in grey at 34 % opacity; an owned one has no colour matrix and full
    // opacity.
    m_image->setColorMatrix(owned ? std::nullopt : std::optional<ColorMatrix>(ColorMatrix::luminanceGrey()));
    m_image->setImageOpacity(owned ? 1.0 : 0.34);
    m_image->setPlaceholderIcon(owned);  // a locked tile shows its lock there
    // A new decode width asks for its own picture.
    m_image->setFace(std::nullopt);
    m_image->setFace(m_face);
    update();
}

TovraShadows CardTile::surfaceShadows() const {
    return m_owned ? AppShadows::sm(TovraContext::c(this)) : TovraShadows{};
}

double CardTile::surfaceRadius() const { return AppRadii::small(); }

// Paints from back to front: backing, picture, veil, lock, badge, border. The badge and border
// come last so that the veil of a locked tile does not darken them.
void CardTile::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF r = QRectF(rect());
    const double radius = AppRadii::small();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    // The locked picture is mostly transparent, so it needs a backing; surface2 is blended over
    // the sheet colour to give it one.
    if (!m_owned) p.fillPath(shape, ColorMath::alphaBlend(c.surface2, c.sheet()));
    m_image->paintInto(p, r);
    if (!m_owned) {
        p.fillPath(shape, c.dark ? QColor(0, 0, 0, 0x99) : QColor(0, 0, 0, 0x66));
        // The lock's disc is 30 % of the tile's width, kept within 26 to 40 px: a 100 px tile gets
        // 30, an 80 px tile would get 24 and is raised to 26.
        const double d = std::clamp(r.width() * 0.3, 26.0, 40.0);
        const QRectF lock(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 0x33));
        p.drawEllipse(lock);
        // The insets are 24 % at the sides, 22 % above and 26 % below, so the icon sits slightly
        // above the disc's centre.
        AppIcon::paint(p, lock.adjusted(d * 0.24, d * 0.22, -d * 0.24, -d * 0.26), strokeSvg(CardCollectionUi::kLock, 2), Qt::white);
    }
    CardCollectionUi::paintBadge(p, r, m_owned ? u"已收集"_s : u"未解锁"_s, c);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_owned ? ColorMath::withAlpha(c.accent, 120) : c.line2, 1));
    // Moving the outline in by half a pixel puts the 1 px pen inside the tile instead of half over
    // its edge, where it would be cut off.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// A locked tile only explains itself with a toast. An owned one opens the preview, which starts
// from the tile's current rectangle.
void CardTile::open() {
    if (!m_owned) {
        AppToast::show(this, u"抽到这张后才会点亮"_s);
        return;
    }
    if (!isVisible() || width() <= 0 || height() <= 0) return;  // not laid out yet
    const QRectF start = TovraCardFlight::rectOf(this);
    // The builder captures a copy of the face, not the tile, so it does not depend on the tile
    // still existing when it runs; rebuild may delete tiles.
    const CardFace face = m_face;
    TovraCardMorph::showPreview(this, CardCollectionUi::barrierFor(this), [face]() -> QWidget* { return new CardZoom(face); }, start);
}

// ---------------------------------------------------------------- draw pill

CardDrawPill::CardDrawPill(QWidget* parent) : Pressable(parent) {
    setActive(true);
    setObjectName(u"card-collection-draw"_s);
    PressableStyle st;
    st.radius = 18;
    setStyle(st);
}

// The new label changes sizeHint, but the pill is not in a layout: CardCollectionBody::placeHeader
// has to run afterwards to give it the new width, as rebuild does.
void CardDrawPill::setCredits(int n) {
    m_label = u"抽卡 "_s + QString::number(n);
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

QSize CardDrawPill::sizeHint() const {
    const TovraTextStyle s = TovraContext::heading(TovraContext::c(this), {.size = 14});
    // Left padding 14, icon 18, gap 6, the text, right padding 16. paintContent starts the text at
    // 38 and ends it 12 before the right edge, so a 50 px text gives a 104 px pill with 54 px for
    // the text. Keep the two sums in step.
    return QSize(int(std::ceil(TovraText::measure(m_label, s, 0).width())) + 14 + 18 + 6 + 16, 36);
}

void CardDrawPill::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, c.accent);
    g.setColorAt(1, c.accent2);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    AppIcon::paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), strokeSvg(CardFaceImage::sparkleIcon(), 2), c.onAccent);
    TovraText::paint(p, QRectF(14 + 18 + 6, 0, width() - 38 - 12, height()), m_label,
                     TovraContext::heading(c, {.color = c.onAccent, .height = 1.0, .size = 14}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// ---------------------------------------------------------------- body

CardCollectionBody::CardCollectionBody(bool wide, double windowWidth, QWidget* parent)
    : QWidget(parent), m_wide(wide), m_windowWidth(windowWidth) {
    setObjectName(u"card-collection-body"_s);
    // The column count is fixed for the life of this body and comes from the window's width, not
    // the body's own. CardCollectionDialog::resizeEvent builds a new body when another count is
    // needed.
    m_columns = CardRules::collectionColumns(windowWidth);
    m_margin = wide ? 26 : 16;
    m_rowGap = wide ? 16 : 10;
    m_colGap = wide ? 14 : 9;
    m_back = new TovraGlassIconButton(CardCollectionUi::kBack, u"返回"_s, 40, this);
    m_back->setObjectName(u"card-collection-back"_s);
    connect(m_back, &Pressable::activated, this, &CardCollectionBody::backRequested);
    m_title = new TovraLabel(u"卡面收藏"_s, TovraLabel::heading(wide ? 26 : 21), this);
    m_title->setObjectName(u"card-collection-title"_s);
    m_count = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }), this);
    m_count->setObjectName(u"card-collection-count"_s);
    m_pill = new CardDrawPill(this);
    connect(m_pill, &Pressable::activated, this, &CardCollectionBody::drawRequested);
    // Must come last: rebuild writes to the count label and the pill and places the whole header.
    rebuild();
}

QString CardCollectionBody::countText() const { return m_count->text(); }

// Holds only the tiles created so far, in the hash's arbitrary order; use tileAt for a particular
// face.
QList<CardTile*> CardCollectionBody::tiles() const { return m_tiles.values(); }

// Reads the catalogue, the owned ids and the credits afresh. It runs once from the constructor and
// again on each AppState::changed.
void CardCollectionBody::rebuild() {
    const QList<CardCategory> cats = CardCatalog::categories();
    m_owned = CardRules::ownedIds();
    QList<Section> next;
    for (const CardCategory& cat : cats) {
        Section s;
        s.name = cat.name;
        s.faces = cat.cards;
        s.owned = CardRules::ownedCount(cat.cards, m_owned);
        next.append(s);
    }
    // Only the faces are compared, not the names or owned counts, so a newly owned card keeps the
    // existing tiles. If the faces differ, a key such as 1:3 could mean another face, so the tiles
    // are dropped and created again on demand.
    bool same = next.size() == m_sections.size();
    for (int i = 0; same && i < next.size(); ++i) same = next[i].faces == m_sections[i].faces;
    if (!same) {
        qDeleteAll(m_tiles);
        m_tiles.clear();
    }
    m_sections = next;
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it) it.value()->setOwned(m_owned.contains(it.value()->face().id));
    const QList<CardFace> all = CardCatalog::all();
    m_count->setText(u"已收集 "_s + QString::number(CardRules::ownedCount(all, m_owned)) + u" / "_s +
                     QString::number(all.size()) + u" · 抽到才会点亮"_s);
    const int credits = AppState::instance().cardCredits();
    m_pill->setCredits(credits);
    // Visibility is set before placeHeader, which gives the pill's width to the title when the
    // pill is hidden.
    m_pill->setVisible(credits > 0);
    placeHeader();
    updateGeometry();
    // The new sections have zero positions until a layout pass fills them, and tiles can only be
    // placed after that. heightForWidth runs this pass as well as returning the height; a changed
    // height also goes through resizeEvent.
    if (width() > 0) {
        const int h = heightForWidth(width());
        if (h != height()) resize(width(), h);
        else layoutFor(width());
        ensureVisibleTiles();
    }
    update();
}

// Despite being const, this rewrites the stored positions for the width asked about. resizeEvent
// runs layoutFor again with the real width before it places tiles.
int CardCollectionBody::heightForWidth(int w) const {
    return int(std::ceil(const_cast<CardCollectionBody*>(this)->layoutFor(w)));
}

// Walks down the page once, storing each section's top, the tile size and the footer's top, and
// returns the full height. With width 380, margin 16, gap 9 and 3 columns a tile is (380 - 32 -
// 18) / 3 = 110 wide and 146.67 high. tileRect and paintEvent rely on these values.
double CardCollectionBody::layoutFor(int width) {
    double y = CardCollectionUi::kHeaderTop + TovraWindowInsets::top();
    m_headerBottom = y + 52;
    y = m_headerBottom + 14;
    m_tileW = std::max(1.0, (width - 2 * m_margin - (m_columns - 1) * m_colGap) / m_columns);
    // All tiles share this shape, whatever proportion their own face has, which keeps the rows
    // even.
    m_tileH = m_tileW / 0.75;
    for (Section& s : m_sections) {
        s.top = y;
        y += 28 + 12;
        s.gridTop = y;
        // Rounds up: 7 faces in 3 columns give (7 + 2) / 3 = 3 rows. An empty section gives 0
        // rows, and the max below keeps its gap from going negative.
        const int rows = int((s.faces.size() + m_columns - 1) / m_columns);
        y += rows * m_tileH + std::max(0, rows - 1) * m_rowGap + 26;
    }
    // Room for the message that paintEvent shows when there are no sections; the 220 must match
    // the height used there.
    if (m_sections.isEmpty()) y += 220;
    m_footerTop = y + 6;
    return m_footerTop + 40 + 24;
}

// Needs a layout pass first. With 3 columns, face 7 is in row 2, column 1, both counted from 0.
QRectF CardCollectionBody::tileRect(const Section& s, int i) const {
    const int row = i / m_columns, col = i % m_columns;
    return QRectF(m_margin + col * (m_tileW + m_colGap), s.gridTop + row * (m_tileH + m_rowGap), m_tileW, m_tileH);
}

void CardCollectionBody::placeHeader() {
    // Below the window's title band.
    const int top = CardCollectionUi::kHeaderTop + TovraWindowInsets::top();
    m_back->setGeometry(int(m_margin), top + 6, 40, 40);
    // Asks isHidden, not isVisible, because a shown pill still counts as not visible while its
    // window has not appeared yet.
    const int pillW = m_pill->isHidden() ? 0 : m_pill->sizeHint().width();
    const int textX = int(m_margin) + 40 + 12;
    // The title and count get what is left between the back button and the pill. In a narrow
    // window this can fall below zero, hence the max in the calls below.
    const int textW = width() - textX - int(m_margin) - (pillW ? pillW + 12 : 0);
    const int titleH = m_wide ? 34 : 28;
    m_title->setGeometry(textX, top, std::max(0, textW), titleH);
    m_count->setGeometry(textX, top + titleH + 2, std::max(0, textW), 18);
    if (pillW) m_pill->setGeometry(width() - int(m_margin) - pillW, top + 8, pillW, 36);
}

// layoutFor comes first because tileRect reads the positions it stores. The tiles' keys are valid
// indexes here, since rebuild clears the tiles whenever the faces change.
void CardCollectionBody::resizeEvent(QResizeEvent*) {
    layoutFor(width());
    placeHeader();
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it) {
        const QStringList k = it.key().split(u':');
        it.value()->setGeometry(tileRect(m_sections[k[0].toInt()], k[1].toInt()).toRect());
    }
    ensureVisibleTiles();
}

// The scroll area scrolls by moving this widget inside its viewport.
void CardCollectionBody::moveEvent(QMoveEvent*) { ensureVisibleTiles(); }

void CardCollectionBody::ensureVisibleTiles() {
    const QWidget* viewport = parentWidget();
    // The negated position is the viewport's corner in this widget's coordinates: scrolled down by
    // 300, pos().y() is -300 and the visible area starts at 300.
    ensureTiles(viewport ? QRect(-pos(), viewport->size()) : rect());
}

void CardCollectionBody::ensureTiles(const QRect& visible) {
    // Adds one screen height above and below so tiles exist before they scroll in: 800 px visible
    // from 300 covers -500 to 1900. Tiles that scroll away are kept.
    const QRectF near = QRectF(visible).adjusted(0, -visible.height(), 0, visible.height());
    for (int si = 0; si < m_sections.size(); ++si) {
        const Section& s = m_sections[si];
        for (int i = 0; i < s.faces.size(); ++i) {
            const QString key = QString::number(si) + u':' + QString::number(i);
            if (m_tiles.contains(key)) continue;
            const QRectF r = tileRect(s, i);
            if (!r.intersects(near)) continue;
            auto* tile = new CardTile(s.faces[i], m_owned.contains(s.faces[i].id), this);
            tile->setGeometry(r.toRect());
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            tile->show();
            m_tiles.insert(key, tile);
        }
    }
    // Reading order for Tab: header, then the tiles in grid order.
    QWidget* prev = m_pill->isHidden() ? static_cast<QWidget*>(m_back) : m_pill;
    // The chain is set again on every call, because tiles are created in scrolling order and a new
    // one may belong before existing ones.
    setTabOrder(m_back, m_pill);
    for (int si = 0; si < m_sections.size(); ++si)
        for (int i = 0; i < m_sections[si].faces.size(); ++i)
            if (CardTile* t = m_tiles.value(QString::number(si) + u':' + QString::number(i))) {
                setTabOrder(prev, t);
                prev = t;
            }
}

// Returns null for an index out of range. A missing tile is created through ensureTiles with its
// own rectangle, which also creates neighbours within one tile height.
CardTile* CardCollectionBody::tileAt(int section, int index) {
    if (section < 0 || section >= m_sections.size()) return nullptr;
    const Section& s = m_sections[section];
    if (index < 0 || index >= s.faces.size()) return nullptr;
    const QString key = QString::number(section) + u':' + QString::number(index);
    if (!m_tiles.contains(key)) ensureTiles(tileRect(s, index).toRect());
    return m_tiles.value(key);
}

// Arrows move the focus through the grids: left and right along the faces,
// up and down by a row, across categories.
void CardCollectionBody::keyPressEvent(QKeyEvent* e) {
    // The focused tile is looked up by its key; without one, or for a key other than an arrow, the
    // event goes to the base class.
    int section = -1, index = -1;
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
        if (it.value()->hasFocus()) {
            const QStringList k = it.key().split(u':');
            section = k[0].toInt();
            index = k[1].toInt();
        }
    const int key = e->key();
    if (section < 0 || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)) {
        QWidget::keyPressEvent(e);
        return;
    }
    // One list of (section, index) in reading order.
    QList<std::pair<int, int>> order;
    int at = 0;
    for (int si = 0; si < m_sections.size(); ++si)
        for (int i = 0; i < m_sections[si].faces.size(); ++i) {
            if (si == section && i == index) at = int(order.size());
            order.append({si, i});
        }
    // Positions count through all sections. Take 3 columns and sections of 7 and 5 faces. Down
    // from face 5 of the first has no face 8, so it goes to 5 + 2 + 2 = 9, column 2 of the next
    // section's first row. Up from face 1 of the second aims at column 1 of the last row above,
    // face 7, and is held to the last one, 6.
    int next = at;
    if (key == Qt::Key_Left) next = at - 1;
    else if (key == Qt::Key_Right) next = at + 1;
    else if (key == Qt::Key_Down) next = index + m_columns < m_sections[section].faces.size() ? at + m_columns
                                       : (section + 1 < m_sections.size() ? at + (int(m_sections[section].faces.size()) - index) + std::min(index % m_columns, int(m_sections[section + 1].faces.size()) - 1) : at);
    else if (key == Qt::Key_Up) next = index - m_columns >= 0 ? at - m_columns
                                     : (section > 0 ? at - index - int(m_sections[section - 1].faces.size()) +
                                                          std::min(int((m_sections[section - 1].faces.size() - 1) / m_columns) * m_columns + index % m_columns,
                                                                   int(m_sections[section - 1].faces.size()) - 1)
                                                    : at);
    // Left on the first face and Right on the last stay where they are.
    next = std::clamp(next, 0, int(order.size()) - 1);
    // The target may be outside the created area, so tileAt creates it before it takes the focus
    // and the nearest scroll area brings it into view.
    if (CardTile* t = tileAt(order[next].first, order[next].second)) {
        t->setFocus(Qt::TabFocusReason);
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(t, 0, int(m_rowGap));
                break;
            }
    }
    // Accepted even when the focus did not move, so the arrow key does not travel on and scroll
    // the area.
    e->accept();
}

void CardCollectionBody::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    for (const Section& s : m_sections) {
        const QRectF row(m_margin, s.top, width() - 2 * m_margin, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(QPointF(row.left() + 4, row.center().y()), 4, 4);
        TovraTextStyle name = TovraContext::heading(c, {.height = 1.2, .size = m_wide ? 18.0 : 15.0});
        name.families = CardCollectionUi::kRounded + name.families;
        // The name may take up to 60 % of the row, which leaves room for the count and the line
        // after it.
        const double nameW = TovraText::measure(s.name, name, row.width() * 0.6, one).width();
        TovraText::paint(p, QRectF(row.left() + 16, row.top(), nameW + 2, row.height()), s.name, name, one);
        const QString count = QString::number(s.owned) + u"/"_s + QString::number(s.faces.size());
        const TovraTextStyle cs = CardCollectionUi::soft(c, 12);
        const double countW = TovraText::measure(count, cs, 0, one).width();
        const double cx = row.left() + 16 + nameW + 8;
        TovraText::paint(p, QRectF(cx, row.top() + 1, countW + 2, row.height()), count, cs, one);
        // The rule fills the rest of the row. With a margin of 16, a 60 px name and a 24 px count,
        // the count starts at 100 and the line at 136; no line is drawn when nothing is left.
        const double lineX = cx + countW + 12;
        if (lineX < row.right()) p.fillRect(QRectF(lineX, row.center().y(), row.right() - lineX, 1), c.line);
    }
    if (m_sections.isEmpty())
        TovraText::paint(p, QRectF(m_margin, m_headerBottom + 14, width() - 2 * m_margin, 220),
                         u"卡面目录暂时没加载出来，联网后再试"_s, CardCollectionUi::soft(c, 14),
                         {.alignment = Qt::AlignCenter, .maxLines = 0, .wrap = true});
    TovraText::paint(p, QRectF(m_margin, m_footerTop, width() - 2 * m_margin, 40),
                     u"卡面通过每日打卡、转运、完成游戏、发图文动态、公开菜谱和找 ZuZu 聊天获得"_s, CardCollectionUi::soft(c, 11.5),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 0, .wrap = true});
}

bool CardCollectionBody::event(QEvent* e) {
    // Colours are read while painting, so a repaint is enough to take on a new skin. The event
    // still goes to the base class.
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- dialog

CardCollectionDialog::CardCollectionDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(u"card-collection"_s);
    setAccessibleName(u"卡面收藏"_s);
    m_content = new QWidget;
    m_panel = new TovraBackground(m_content, std::nullopt, this);
    m_panel->setObjectName(u"card-collection-panel"_s);
    m_skeleton = TovraSkeleton::grid(3, 9, 0.68, QMargins(16, 16, 16, 16), m_content);
    m_skeleton->setObjectName(u"card-collection-skeleton"_s);
    // Not awaited: the constructor cannot wait for the catalogue, so the skeleton stands in until
    // build replaces it.
    load();
}

QCoro::Task<> CardCollectionDialog::load() {
    // The dialog may be closed and deleted while the catalogue loads; the guarded pointer becomes
    // null then, and build is not called.
    QPointer<CardCollectionDialog> self(this);
    co_await CardCatalog::ensureLoaded();
    if (self) self->build();
}

void CardCollectionDialog::build() {
    // One body at a time: resizeEvent must clear m_body before it calls this again.
    if (m_body) return;
    if (m_skeleton) m_skeleton->deleteLater();
    m_skeleton = nullptr;
    m_scroll = new QScrollArea(m_content);
    m_scroll->setObjectName(u"card-collection-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    const QWidget* host = parentWidget() ? parentWidget() : this;
    // The page is created without a parent and may not have its final size yet, so the larger of
    // its own and the host's width decides the columns. A later resize corrects the choice if
    // needed.
    m_body = new CardCollectionBody(m_wide, std::max(width(), host->width()));
    m_scroll->setWidget(m_body);
    connect(m_body, &CardCollectionBody::backRequested, this, [this] { tovraCloseRoute(this); });
    connect(m_body, &CardCollectionBody::drawRequested, this, [this] { showCardDrawOverlay(this); });
    // The body is the receiver, so the connection ends with it and a replaced body is no longer
    // rebuilt.
    connect(&AppState::instance(), &AppState::changed, m_body, &CardCollectionBody::rebuild);
    m_scroll->show();
    place();
}

// Sizes from the outside in: the panel first, then the content from the panel's rectangle, then
// the skeleton or scroll area from the content's. It also stores the width class that build hands
// to the body.
void CardCollectionDialog::place() {
    const CardRules::CollectionPanel panel = CardRules::collectionPanel(size(), AppRadii::card());
    m_wide = panel.wide;
    m_panel->setGeometry(panel.rect.toRect());
    if (panel.radius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, panel.rect.width(), panel.rect.height()), panel.radius, panel.radius);
        // A mask clips the child widgets too, so the scrolled tiles cannot cover the rounded
        // corners. With radius 0 it must be cleared, or the shape from the earlier size would
        // stay.
        m_panel->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    } else {
        m_panel->clearMask();
    }
    m_content->setGeometry(m_panel->rect());
    if (m_skeleton) m_skeleton->setGeometry(m_content->rect());
    if (m_scroll) {
        m_scroll->setGeometry(m_content->rect());
    }
}

void CardCollectionDialog::resizeEvent(QResizeEvent*) {
    // Remembered before place(), which overwrites m_wide.
    const bool wasWide = m_wide;
    const int columns = m_body ? m_body->columns() : 0;
    place();
    // A new width class or column count builds the body for it.
    if (m_body && (wasWide != m_wide || columns != CardRules::collectionColumns(width()))) {
        // The body is taken out and deleted with its scroll area, and both pointers are cleared so
        // that build does not return early. The new body starts at the top with new tiles.
        m_scroll->takeWidget()->deleteLater();
        m_body = nullptr;
        m_scroll->deleteLater();
        m_scroll = nullptr;
        build();
    }
}

void CardCollectionDialog::mousePressEvent(QMouseEvent* e) {
    // The dialog's area around the panel acts as the barrier: a press there closes it, while one
    // on the panel is only swallowed.
    if (!m_panel->geometry().contains(e->position().toPoint())) tovraCloseRoute(this);
    e->accept();
}

QCoro::Task<> showCardCollection(const QWidget* context) {
    AppState::instance().syncCardsFromCloud();  // not awaited: the open dialog follows the app state
    TovraGeneralDialogArgs args;
    args.barrierColor = CardCollectionUi::barrierFor(context);
    args.barrierDismissible = true;
    args.barrierLabel = "关闭卡面收藏";
    args.transitionDuration = 280;
    TovraContentBuilder page = [](Route&) -> QWidget* { return new CardCollectionDialog; };
    TovraTransitionBuilder look = [](double t) {
        static const QEasingCurve quint = TovraCurves::easeOutQuint();
        // Opacity and scale follow the same eased value: at k = 0.5 the page is half opaque and at
        // 0.985 of its size.
        const double k = quint.valueForProgress(std::clamp(t, 0.0, 1.0));
        PopupLook l;
        l.opacity = k;
        l.scale = 0.97 + 0.03 * k;
        return l;
    };
    co_await showTovraGeneralDialog(context, args, page, look);
}

// ---------------------------------------------------------------- zoom

CardZoom::CardZoom(const CardFace& face, QWidget* parent) : QWidget(parent), m_face(face) {
    setObjectName(u"card-zoom"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    m_image = new CardFaceImage(this);
    m_image->hide();
    // Much wider than the tiles' 320, because the picture can be enlarged four times. Set before
    // the face, as in CardTile::setOwned, so the face is requested at this width.
    m_image->setDecodeWidth(1200);
    m_image->setFace(face);
    m_zoom = new CardCollectionUi::ZoomPicture(m_image, CardRules::proportion(face), this);
    m_close = new TovraGlassIconButton(CardCollectionUi::kClose, u"关闭"_s, 36, this);
    m_close->setObjectName(u"card-zoom-close"_s);
    m_close->setTint(QColor(0, 0, 0, 0x59));
    m_close->setIconColor(QColor(Qt::white));
    connect(m_close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    connect(m_image, &CardFaceImage::updated, this, qOverload<>(&QWidget::update));
}

QString CardZoom::caption() const { return m_face.name + u" · "_s + m_face.label(); }

void CardZoom::resizeEvent(QResizeEvent*) {
    const int band = TovraWindowInsets::top();
    // Leaves the title band free above and 34 px below, where paintEvent writes the caption 26 px
    // high and 4 px from the bottom edge.
    m_zoom->setGeometry(rect().adjusted(0, band, 0, -34));
    m_close->setGeometry(width() - 12 - 36, band + 12, 36, 36);
    // The button lies over the zoom view's area and must be on top to be seen and clicked.
    m_close->raise();
}

void CardZoom::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const TovraTextStyle s = TovraContext::heading(c, {.color = Qt::white, .height = 1.2, .size = 15});
    TovraText::paint(p, QRectF(12, height() - 30, width() - 24, 26), caption(), s,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// Reached for releases beside the zoom view, such as on the caption.
void CardZoom::mouseReleaseEvent(QMouseEvent* e) {
    tovraCloseRoute(this);
    e->accept();
}
