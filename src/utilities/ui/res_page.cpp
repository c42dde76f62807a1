/*
 * Builds the resource library tab from lists of items: a mod, a tool or a driver becomes a painted
 * tile, and a tap on it opens the item. The tiles read theme colours while painting and leave
 * their position to the grid widgets, which also answer height-for-width and turn arrow keys into
 * focus moves. The page puts the grids into cards inside a scroll area. Its relayout derives
 * margins, content width and column count from the layout scope; it runs at construction, on
 * resize, on show and when the scope changes. The driver lists stand apart, as they take their
 * columns from their own width.
 */
#include "utilities/ui/res_page.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/resource_open.h"
#include "data/resource_library.h"
#include "services/platform_native.h"
#include "theme/color_math.h"
#include "theme/ui/layout_scope.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "utilities/res_page_rules.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/motion_views.h"
#include "widgets/pressable.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace ResPageUi {

// Path fragments only. strokeSvg receives them with a stroke width at each paint, so one shape can
// be drawn at different weights.
const QString kDownload = u"<path d=\"M12 4v11\"/><path d=\"M7 10l5 5 5-5\"/><path d=\"M5 20h14\"/>"_s;
const QString kUpRight = u"<path d=\"M7 17L17 7\"/><path d=\"M8 7h9v9\"/>"_s;

// Shared by measuring and painting, so that a pill sized from a measured text is painted under the
// same one-line rule.
const TovraTextOptions kOneLine{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};

// Fills the lowest pixel row of the widget. The tiles call it last, so the line lies over their
// hover highlight and contents.
void hairline(QPainter& p, const QWidget* w, const TovraColors& c) {
    p.fillRect(QRectF(0, w->height() - 1, w->width(), 1), c.line);
}

// The cover is decoded once, in the constructor, and only scaled while painting. The tile paints
// its own panel, cover, tag, name and pill, and has no child widgets.
class ModTile : public Pressable {
public:
    explicit ModTile(const ModItem& m) : m_item(m) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 18, .hoverLift = 2, .hoverShadow = true});
        setAccessibleName(m.name);
        setObjectName(u"res-mod:"_s + m.name);
        // The size is read before the pixels, so a large picture is decoded straight to 600 px
        // wide: 1200 x 800 becomes 600 x 400. If the file can't be read, m_cover stays null and
        // the painting falls back to a plain tint.
        QImageReader reader(u":/"_s + m.image);
        if (reader.canRead()) {
            const QSize s = reader.size();
            if (s.width() > 600) reader.setScaledSize(QSize(600, s.height() * 600 / std::max(1, s.width())));
            m_cover = reader.read();
        }
    }
    bool hasCover() const { return !m_cover.isNull(); }

protected:
    // Must match the radius in setStyle and the one of the painted panel, or the outlines no
    // longer coincide.
    double surfaceRadius() const override { return 18; }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the 1 px pen on whole pixels, so the border is sharp and isn't
        // cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(box, 18, 18);
        const double pad = 7;
        const double coverW = width() - 2 * pad;
        // The cover is twice as wide as high. A tile 200 px wide has a cover of 186 x 93 after the
        // 7 px padding on each side.
        const QRectF cover(pad, pad, coverW, coverW / 2);
        QPainterPath clip;
        clip.addRoundedRect(cover, 13, 13);
        p.save();
        p.setClipPath(clip);
        if (m_cover.isNull()) {
            p.fillRect(cover, c.tintGreen);
        } else {
            const QSizeF img = m_cover.size();
            // The larger ratio fills the cover fully and lets the other side overflow. For a 186 x
            // 93 cover and a 600 x 400 image the ratios are 0.31 and 0.2325; 0.31 gives 186 x 124,
            // so the clip cuts 15.5 px at the top and at the bottom.
            const double scale = std::max(cover.width() / img.width(), cover.height() / img.height());
            const QSizeF drawn = img * scale;
            p.drawImage(QRectF(cover.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_cover);
        }
        // Ends the clip. Without this the name and the pill, which lie below the cover, would not
        // appear.
        p.restore();
        // The tag chip in the cover's corner.
        const TovraTextStyle tagStyle = TovraContext::body(c, {.color = c.ink, .size = 10, .weight = 600});
        const double tw = TovraText::measure(m_item.tag, tagStyle, 0, kOneLine).width();
        // The 16 px added to the text width return as 8 px on each side when the text is painted
        // below.
        const QRectF chip(cover.left() + 8, cover.top() + 8, tw + 16, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.sheet(), 225));
        p.drawRoundedRect(chip, 10, 10);
        TovraText::paint(p, chip.adjusted(8, 0, -8, 0), m_item.tag, tagStyle, kOneLine);
        // The name, then the download pill.
        const double pillH = 26;
        const double nameTop = cover.bottom() + 6;
        // The pill is placed from the bottom edge and the name from the cover down, so the name's
        // box takes whatever height is left between them. The row height has to leave enough for a
        // line of text.
        const double pillTop = height() - pad - pillH;
        TovraText::paint(p, QRectF(pad + 4, nameTop, width() - 2 * pad - 8, pillTop - nameTop - 2), m_item.name,
                         TovraContext::heading(c, {.size = 16}), kOneLine);
        const TovraTextStyle pillStyle = TovraContext::body(c, {.color = c.accentInk, .size = 11, .weight = 600});
        const QString pillText = u"网盘下载"_s;
        // The terms are the download icon, a gap, the arrow, a gap and two 10 px ends, 50 px
        // besides the text. They must agree with the offsets used below: icon at 10, text at 26,
        // arrow 20 from the right. The cap keeps the pill inside a narrow tile, where the text box
        // shrinks instead.
        const double pw = std::min(TovraText::measure(pillText, pillStyle, 0, kOneLine).width() + 12 + 4 + 10 + 4 + 20,
                                   width() - 2 * pad - 4);
        const QRectF pill(pad + 2, pillTop, pw, pillH);
        p.setBrush(ColorMath::withAlpha(c.accentLt, c.dark ? 80 : 200));
        p.drawRoundedRect(pill, pillH / 2, pillH / 2);
        AppIcon::paint(p, QRectF(pill.left() + 10, pill.top() + 7, 12, 12), strokeSvg(kDownload, 2), c.accentInk);
        // The box is 10 px wider than the measured text, but the text itself ends 4 px before the
        // arrow.
        TovraText::paint(p, QRectF(pill.left() + 26, pill.top(), pw - 40, pillH), pillText, pillStyle, kOneLine);
        AppIcon::paint(p, QRectF(pill.right() - 20, pill.top() + 8, 10, 10), strokeSvg(kUpRight, 2.4), c.accentInk);
    }
    // Colours are looked up on each paint, so a skin change needs just a repaint. The event still
    // goes on to the base class.
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return Pressable::event(e);
    }

private:
    ModItem m_item;
    QImage m_cover;
};

// Paints a badge, a name and a description at fixed heights, the last ending at 93 px, with the
// hairline on the bottom row. The row height given to the tools' grid must leave room for them.
class ToolTile : public Pressable {
public:
    explicit ToolTile(const ToolItem& t) : m_item(t) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 14, .hoverLift = 0, .hoverShadow = false});
        setAccessibleName(t.name);
        // The description may be cut to one line on screen, so it is also handed to assistive
        // tools in full.
        setAccessibleDescription(t.desc);
        setObjectName(u"res-tool:"_s + t.name);
    }

protected:
    double surfaceRadius() const override { return 14; }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered() || isPressed()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ColorMath::withAlpha(c.accentLt, c.dark ? 50 : 120));
            // The highlight ends 3 px above the bottom edge and so stays clear of the hairline.
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -3), 14, 14);
        }
        const QRectF badge(10, 14, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.accentLt, c.dark ? 90 : 230));
        p.drawEllipse(badge);
        // Half the icon's 18 px is taken off the badge's centre, (28, 32), so the icon starts at
        // (19, 23).
        AppIcon::paint(p, QRectF(badge.center() - QPointF(9, 9), QSizeF(18, 18)), strokeSvg(m_item.icon, 2), c.accentInk);
        TovraText::paint(p, QRectF(10, 56, width() - 20, 20), m_item.name, TovraContext::body(c, {.color = c.ink, .size = 15, .weight = 500}), kOneLine);
        TovraText::paint(p, QRectF(10, 77, width() - 20, 16), m_item.desc, TovraContext::body(c, {.color = c.inkSoft, .size = 11}), kOneLine);
        hairline(p, this, c);
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return Pressable::event(e);
    }

private:
    ToolItem m_item;
};

class DriverRow : public Pressable {
public:
    explicit DriverRow(const DriverItem& d) : m_item(d) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 12, .hoverLift = 0, .hoverShadow = false});
        setAccessibleName(d.name);
        setObjectName(u"res-driver:"_s + d.name);
        // DriverList steps its rows by the same 48 px. Change both together, or the rows overlap
        // or drift apart.
        setFixedHeight(48);
    }

protected:
    double surfaceRadius() const override { return 12; }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered() || isPressed()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ColorMath::withAlpha(c.accentLt, c.dark ? 50 : 120));
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -3), 12, 12);
        }
        const QString badge = m_item.isClient ? u"客户端"_s : u"网页"_s;
        const TovraTextStyle bs = TovraContext::body(c, {.color = c.ink2, .size = 10, .weight = 600});
        const double bw = TovraText::measure(badge, bs, 0, kOneLine).width() + 16;
        // The row is laid out from the right: arrow, badge, then the name in what remains. At 300
        // px wide with a 46 px badge, the arrow starts at 278, the badge at 224, and the name runs
        // from 6 to 216, 8 px short of the badge.
        const QRectF arrow(width() - 22, (height() - 14) / 2.0, 14, 14);
        const QRectF pill(arrow.left() - 8 - bw, (height() - 20) / 2.0, bw, 20);
        TovraText::paint(p, QRectF(6, 0, pill.left() - 14, height()), m_item.name,
                         TovraContext::body(c, {.color = c.ink, .size = 15, .weight = 500}), kOneLine);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface2);
        p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        TovraText::paint(p, pill, badge, bs, {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
        AppIcon::paint(p, arrow, strokeSvg(kUpRight, 2.2), c.accentInk);
        hairline(p, this, c);
    }
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return Pressable::event(e);
    }

private:
    DriverItem m_item;
};

}  // namespace ResPageUi


// Arrow keys move the focus through a grid's items: left and right by one,
// up and down by a row.
static bool resGridArrow(QObject* watched, QEvent* e, const QList<QWidget*>& items, int columns) {
    // Returning false lets the event go on to the item itself, so keys other than the arrows keep
    // their usual effect.
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    const qsizetype at = items.indexOf(static_cast<QWidget*>(watched));
    if (at < 0) return false;
    // Items are numbered in reading order, so left and right pass from one row to the next: with 2
    // columns, Left from item 2 goes to item 1, the end of the row above.
    qsizetype to = at;
    if (key == Qt::Key_Left) to = at - 1;
    else if (key == Qt::Key_Right) to = at + 1;
    else if (key == Qt::Key_Up) to = at - columns;
    else if (key == Qt::Key_Down) to = at + columns;
    else return false;
    // A target outside the list leaves the focus where it is, yet the key is still consumed. With
    // 5 items in 2 columns, Down from item 3 would be 5 and does nothing.
    if (to >= 0 && to < items.size()) items[to]->setFocus(Qt::TabFocusReason);
    return true;
}

// A non-scrolling grid: fixed columns, gaps and a row height that may follow
// the width (the mod tiles').
class ResGrid : public QWidget {
public:
    using RowHeight = std::function<double(double width, int columns)>;
    ResGrid(int hgap, int vgap, RowHeight rowHeight) : m_hgap(hgap), m_vgap(vgap), m_rowHeight(std::move(rowHeight)) {}
    // The order of the calls fixes both the position and the arrow order. Nothing is placed here;
    // that waits for the next resize or change of columns.
    void add(QWidget* w) {
        w->setParent(this);
        w->installEventFilter(this);
        m_items.append(w);
    }
    bool eventFilter(QObject* watched, QEvent* e) override { return resGridArrow(watched, e, m_items, std::max(1, m_columns)); }
    // A new count changes the height but perhaps not the width, so no resize event can be relied
    // on. The parent layout is told to ask for the height again, and the items are placed at once.
    void setColumns(int c) {
        if (c == m_columns) return;
        m_columns = c;
        updateGeometry();
        place(width(), true);
    }
    int columns() const { return m_columns; }
    bool hasHeightForWidth() const override { return true; }
    // Height queries run the same code as the placing, without moving anything, so the reported
    // height fits the rows that are later laid out.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(400, place(400, false)); }
    QSize minimumSizeHint() const override { return QSize(100, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Measures the grid and, when apply is set, also moves the items. With a width of 400, 2
    // columns, gaps of 12 and rows of 150, the cells are 194 wide and the second column starts at
    // 206; 3 items need 2 rows, so the result is 312.
    int place(int width, bool apply) const {
        const int cols = std::max(1, m_columns);
        const double cw = (width - (cols - 1) * double(m_hgap)) / cols;
        const double rh = m_rowHeight(width, cols);
        int rows = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            const int r = i / cols, col = i % cols;
            rows = r + 1;
            // Each position is rounded from its exact value, so errors don't add up along a row.
            // With a width of 401, 3 columns and gaps of 12, the columns start at 0, 138 and 275,
            // and the items are cut to 125 px.
            if (apply) m_items[i]->setGeometry(int(std::round(col * (cw + m_hgap))), int(std::round(r * (rh + m_vgap))), int(cw), int(rh));
        }
        // Gaps count only between rows. An empty grid returns 0 here, since the formula would
        // subtract a gap.
        return rows == 0 ? 0 : int(std::ceil(rows * rh + (rows - 1) * m_vgap));
    }
    int m_hgap, m_vgap;
    RowHeight m_rowHeight;
    // Holds until the page's first relayout. Asking for the same count then returns early, and the
    // resize event does the placing.
    int m_columns = 2;
    QList<QWidget*> m_items;
};

// A driver list: N = floor(width / 260) columns (1 to 4), 24 apart.
class DriverList : public QWidget {
public:
    void add(QWidget* w) {
        w->setParent(this);
        w->installEventFilter(this);
        m_items.append(w);
    }
    // Asks for the columns at each key press, so Up and Down step by the row length in use at the
    // current width.
    bool eventFilter(QObject* watched, QEvent* e) override { return resGridArrow(watched, e, m_items, columns()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(400, place(400, false)); }
    QSize minimumSizeHint() const override { return QSize(100, 0); }
    int columns() const { return ResPageRules::driverColumns(width()); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Works like the grid's place, but picks the columns from the width it is given. That lets a
    // height query for another width count its own rows: 5 items in 2 columns make 3 rows, 144 px.
    // A single column takes the whole width.
    int place(int width, bool apply) const {
        const int n = ResPageRules::driverColumns(width);
        const double rw = n > 1 ? ResPageRules::driverRowWidth(width, n) : width;
        int rows = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            const int r = i / n, col = i % n;
            rows = r + 1;
            if (apply) m_items[i]->setGeometry(int(std::round(col * (rw + 24))), r * 48, int(rw), 48);
        }
        return rows * 48;
    }
    QList<QWidget*> m_items;
};

namespace ResPageUi {

// Stacks the children under a section title and wraps them in a padded card. The name becomes the
// card's object name.
QWidget* card(const QString& title, std::initializer_list<QWidget*> children, const QString& name) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(new TovraSectionHeader(title, 20));
    for (QWidget* w : children) l->addWidget(w);
    auto* c = new TovraCard(body);
    c->setObjectName(name);
    c->setPadding(QMargins(18, 18, 18, 18));
    return c;
}

}  // namespace ResPageUi

// Builds the widget tree from the outside in and ends with relayout, which needs m_content,
// m_column and m_grids to be set.
ResPage::ResPage(bool inShell, QWidget* parent) : QWidget(parent), m_inShell(inShell) {
    using namespace ResPageUi;
    setObjectName(u"res-page"_s);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"res-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, which the grids need to choose their heights. With
    // no horizontal bar, the content has to fit that width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    TovraScrollBehavior::apply(m_scroll);
    auto* bg = new TovraBackground(m_scroll);
    root->addWidget(bg);

    auto* holder = new QWidget;
    auto* hl = new QHBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    m_content->setObjectName(u"res-content"_s);
    // The stretches of 1, 100 and 1 give the content nearly the full width until it meets the
    // maximum set in relayout. Beyond that the two sides share the rest, which centres it.
    hl->addStretch(1);
    hl->addWidget(m_content, 100);
    hl->addStretch(1);
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(16);

    // Header.
    auto* header = new QWidget;
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(4, 0, 4, 0);
    hr->addWidget(new TovraLabel(u"资源库"_s, TovraLabel::heading(28)));
    hr->addStretch(1);
    hr->addWidget(new TovraLabel(u"全部资源"_s, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; })), 0, Qt::AlignBottom);

    // The tap handlers hold this guarded pointer, which turns null once the page is destroyed.
    QPointer<ResPage> self(this);
    auto* mods = new ResGrid(ResPageRules::kModGap, ResPageRules::kModGap, [](double w, int c) { return ResPageRules::modRowHeight(w, c); });
    mods->setObjectName(u"res-mods"_s);
    for (const ModItem& m : modItems()) {
        auto* tile = new ModTile(m);
        // Copied for the handler, which runs long after the loop's reference is gone.
        const QString title = u"《"_s + m.name + u"》Mod"_s, url = m.url;
        connect(tile, &Pressable::activated, this, [self, title, url] {
            if (self) openTovraResource(self, title, url);
        });
        mods->add(tile);
    }
    // No vertical gap: the tiles' hairlines separate the rows.
    auto* tools = new ResGrid(ResPageRules::kToolGap, 0, [](double, int) { return double(ResPageRules::kToolRowHeight); });
    tools->setObjectName(u"res-tools"_s);
    for (const ToolItem& t : toolItems()) {
        auto* tile = new ToolTile(t);
        connect(tile, &Pressable::activated, this, [self, t] {
            if (self) openTovraTool(self, t);
        });
        tools->add(tile);
    }
    auto driverList = [this, self](std::span<const DriverItem> items, const QString& name) {
        auto* list = new DriverList;
        list->setObjectName(name);
        for (const DriverItem& d : items) {
            auto* row = new DriverRow(d);
            connect(row, &Pressable::activated, this, [self, d] {
                if (self) openTovraResource(self, d.name, d.url, d.isClient);
            });
            list->add(row);
        }
        return list;
    };
    auto* webHeading = new TovraLabel(u"网页驱动"_s, TovraLabel::heading(16));
    auto* clientHeading = new TovraLabel(u"客户端驱动"_s, TovraLabel::heading(16));
    // Only these two follow the page's column count.
    m_grids = {mods, tools};
    QList<QWidget*> children = {header,
                                card(u"游戏 Mod"_s, {mods}, u"res-mods-card"_s),
                                card(u"小工具"_s, {tools}, u"res-tools-card"_s),
                                card(u"外设驱动"_s, {webHeading, driverList(webDrivers(), u"res-web-drivers"_s), clientHeading,
                                                   driverList(clientDrivers(), u"res-client-drivers"_s)},
                                     u"res-drivers-card"_s)};
    auto* stagger = new TovraStagger(children);
    m_column->addWidget(stagger);
    m_column->addStretch(1);
    m_scroll->setWidget(holder);
    relayout();
}

// Without a scope around the page there is no side navigation, and the width alone goes into the
// rule.
bool ResPage::isWide() const {
    const TovraLayoutScope* scope = TovraLayoutScope::maybeOf(this);
    const bool side = scope && scope->layout().hasSideNav;
    return ResPageRules::wide(side, TovraLayoutScope::widthOf(this));
}

int ResPage::columns() const { return ResPageRules::gridColumns(isWide()); }

// Sets the values afresh from the current state and keeps nothing from the last run, so repeated
// calls do no harm.
void ResPage::relayout() {
    const TovraLayoutScope* scope = TovraLayoutScope::maybeOf(this);
    const bool side = scope && scope->layout().hasSideNav;
    const bool wide = isWide();
    m_content->setMaximumWidth(ResPageRules::maxContentWidth(wide));
    // The extra right inset keeps the wide desktop layout clear of the window's
    // floating controls; on narrower forms it would only squeeze the grids.
    const int right = wide ? ResPageRules::rightInset(Platform::isTest()) : 0;
    // The title lines up with the other tabs', below the window's title band.
    const double w = scope ? scope->layout().width : width();
    // Inside the shell the top is 56 from a width of 700 and 24 below that; elsewhere it is 20.
    // The window's own inset is added in each case.
    const int top = (m_inShell ? (w >= 700 ? 56 : 24) : 20) + TovraWindowInsets::top();
    m_column->setContentsMargins(16, top, 16 + right, ResPageRules::bottomRoom(m_inShell, side));
    for (ResGrid* g : std::as_const(m_grids)) g->setColumns(ResPageRules::gridColumns(wide));
}

void ResPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void ResPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // During construction the page may not yet sit under a scope, so the connection is made here.
    // It can be shown many times, and the unique connection keeps relayout from being attached
    // twice.
    if (auto* scope = TovraLayoutScope::maybeOf(this))
        connect(scope, &TovraLayoutScope::changed, this, &ResPage::relayout, Qt::UniqueConnection);
    relayout();
}
