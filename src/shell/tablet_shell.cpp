/*
 * Builds the navigation columns that stand beside the pages, and supplies the tab icons, labels
 * and badge sizes they draw with. A tap on a tab row only emits tabSelected with the tab's index;
 * the highlight moves when setCurrentIndex is called, which passes the new state down to the rows.
 * Each row or rail item holds a selection value between 0 and 1 that setSelected animates and
 * paintContent reads to blend colours and sizes. Account texts and the unread count come from
 * AppState and DataState, and are read again when a watched state changes. The back rail overlay
 * works from the route observer instead: page depth, popup depth and page name decide whether it
 * shows.
 */
#include "shell/tablet_shell.h"

#include "app/app_keys.h"
#include "app/assistant_entry.h"
#include "account/ui/me_page.h"
#include "services/api.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "state/data_state.h"
#include "theme/breakpoints.h"
#include "theme/color_math.h"
#include "theme/desktop_visual.h"
#include "theme/glass.h"
#include "theme/motion.h"
#include "theme/ui/native.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/motion_views.h"
#include "shell/floating_rail_frame.h"
#include "widgets/window_insets.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A rail's vertical list: no frame, no fill, no sideways scrolling.
QScrollArea* railScroll(QWidget* column) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The column must follow the viewport's size: it takes the full width, and a stretch at its
    // end has spare height to fill when the list is short.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // A style sheet without a selector also reaches the child widgets, so the column and its rows
    // get no background of their own either.
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setWidget(column);
    return scroll;
}

// The app logo at a size, from the shipped picture; an accent tile when
// the picture is missing.
QPixmap logoPixmap(int size, double radius, const TovraColors& c, qreal dpr) {
    // The key holds everything the picture depends on. The accent is part of it because the
    // fallback tile is filled with it, so a new accent must not find the old tile.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(size).arg(radius).arg(dpr).arg(c.accent.rgba());
    if (auto it = cache.find(key); it != cache.end()) return *it;
    // The pixmap is allocated in device pixels but painted in logical ones: size 44 at ratio 2
    // makes 88 x 88 pixels, while the clip and the drawing below still use 0 to 44.
    QPixmap out(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    // Loaded once, at the first call. If that load fails the image stays null, and each later
    // picture uses the accent tile too.
    static const QImage logo(QStringLiteral(":/assets/images/logo.webp"));
    if (!logo.isNull()) p.drawImage(QRectF(0, 0, size, size), logo);
    else p.fillRect(QRectF(0, 0, size, size), c.accent);
    // The painter has to let go of the pixmap before it is copied into the cache and returned.
    p.end();
    cache.insert(key, out);
    return out;
}

// Callers use the result as a colour blend weight and multiply it by 255 for an alpha, so a value
// outside 0 to 1 must not get through.
double selectionValue(MotionValue* v) { return std::clamp(v->value(), 0.0, 1.0); }

// Leaves its pen and brush set on the painter, and relies on the caller for antialiasing. The text
// is centred in the circle, so the circle has to be sized for the count by one of the two diameter
// functions.
void paintBadge(QPainter& p, const QRectF& circle, int count, const TovraColors& c, const TovraTextStyle& style) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(circle);
    TovraText::paint(p, circle, tovraBadgeText(count), style, {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
}

}  // namespace

// ---------------------------------------------------------------- helpers

QString tovraTabIcon(int index) {
    // These are bare SVG shapes without a root element; the items wrap them with strokeSvg when
    // they paint. The order must match tovraTabLabel, as both are looked up with the same tab
    // index. Any index outside 0 to 4 gives a null string.
    switch (index) {
    case 0: return QStringLiteral("<path d=\"M3 10.5 12 3l9 7.5\"/><path d=\"M5 10v10h14V10\"/>");
    case 1:
        return QStringLiteral("<path d=\"M8 3v3M16 3v3M3.5 9.5h17\"/><rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" "
                              "rx=\"3.4\"/><path d=\"M8.6 14.2l2.4 2.4 4.6-4.8\"/>");
    case 2:
        return QStringLiteral("<path d=\"M6 12h4M8 10v4\"/><circle cx=\"15.5\" cy=\"10.5\" r=\"1\"/><circle cx=\"17.5\" "
                              "cy=\"13.5\" r=\"1\"/><rect x=\"2\" y=\"6\" width=\"20\" height=\"12\" rx=\"4\"/>");
    case 3:
        return QStringLiteral("<path d=\"M21 11.5a8.4 8.4 0 0 1-9 8.4 9.9 9.9 0 0 1-4.1-.9L3 20l1-4.3A8.4 8.4 0 0 1 3 "
                              "11.5a8.4 8.4 0 0 1 9-8.4 8.4 8.4 0 0 1 9 8.4z\"/><path d=\"M12 14.2s-2.8-1.6-2.8-3.3a1.7 "
                              "1.7 0 0 1 2.8-1.4 1.7 1.7 0 0 1 2.8 1.4c0 1.7-2.8 3.3-2.8 3.3z\"/>");
    case 4:
        return QStringLiteral("<rect x=\"3\" y=\"3\" width=\"7.2\" height=\"7.2\" rx=\"1.8\"/><rect x=\"13.8\" y=\"3\" "
                              "width=\"7.2\" height=\"7.2\" rx=\"1.8\"/><rect x=\"3\" y=\"13.8\" width=\"7.2\" height=\"7.2\" "
                              "rx=\"1.8\"/><rect x=\"13.8\" y=\"13.8\" width=\"7.2\" height=\"7.2\" rx=\"1.8\"/>");
    default: return {};
    }
}

QString tovraTabLabel(int index) {
    // The list's value() returns an empty string for an index out of range, negative ones
    // included, where operator[] would not be allowed.
    static const QStringList labels = {QStringLiteral("首页"), QStringLiteral("计划"), QStringLiteral("游戏"),
                                       QStringLiteral("社区"), QStringLiteral("资源库")};
    return labels.value(index);
}

QString tovraBackArrowIcon() { return QStringLiteral("<path d=\"M19 12H5\"/><path d=\"M12 19l-7-7 7-7\"/>"); }

QString tovraSparkleIcon() {
    return QStringLiteral("<path d=\"M12 3l1.9 5.8a2 2 0 0 0 1.3 1.3L21 12l-5.8 1.9a2 2 0 0 0-1.3 1.3L12 21l-1.9-5.8a2 2 "
                          "0 0 0-1.3-1.3L3 12l5.8-1.9a2 2 0 0 0 1.3-1.3L12 3z\"/>");
}

// 99 is shown as "99" and 100 as "99+". Zero and negative counts would be printed as they are, so
// the items test for at least 1 before they paint a badge.
QString tovraBadgeText(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }
// The steps follow the number of characters tovraBadgeText gives: 7 takes 20 px, 42 takes 26 and
// 100, shown as "99+", takes 32. If the limit of 100 moves in one function, it has to move in all
// three.
int sidebarBadgeDiameter(int count) { return count < 10 ? 20 : count < 100 ? 26 : 32; }
int railBadgeDiameter(int count) { return count < 10 ? 14 : count < 100 ? 20 : 26; }
// The minimum of 84 is exactly a 72 px rail item plus the 12 px right margin of the right rail and
// the back rail. An inset of 0 gives 84 and one of 100 gives 100.
double tovraRailWidth(double rightInset) { return std::max(rightInset, 84.0); }

// ---------------------------------------------------------------- sidebar item

SidebarItem::SidebarItem(const QString& label, const QString& icon, bool ownHighlight, QWidget* parent)
    : Pressable(parent), m_label(label), m_icon(icon), m_own(ownHighlight), m_sel(new MotionValue(this, 0)) {
    setActive(true);
    setAccessibleName(label);
    // The name is built from the visible label, so changing a label also changes the name the row
    // is found by.
    setObjectName(QStringLiteral("sidebar:") + label);
    setFixedHeight(kRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyle({.pressedScale = 0.96, .radius = AppRadii::inner(), .hoverLift = 2, .hoverShadow = false});
    // Set here so the property exists from the start; setSelected(false) on a new row returns
    // early and would never write it.
    setProperty("tovraSelected", false);
}

void SidebarItem::setSelected(bool on) {
    // A repeated call must not start the animation again. SidebarNav depends on this, as it calls
    // setSelected on all its rows at each change.
    if (on == m_selected) return;
    m_selected = on;
    // The property and m_selected switch at once, while the look follows as m_sel runs to its new
    // value.
    setProperty("tovraSelected", on);
    m_sel->animateTo(on ? 1 : 0, TovraMotion::guard(160), TovraCurves::softOut());
    update();
}

void SidebarItem::setBadge(int count) {
    if (count == m_badge) return;
    m_badge = count;
    update();
}

void SidebarItem::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    // One value drives the whole row: tile fill, border, icon colour and size, the dot and the
    // label colour all run between their resting and selected look with t.
    const double t = selectionValue(m_sel);
    const QRectF r = contentRect();
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = AppRadii::inner();
    // Rows built with ownHighlight draw their own frame and tint. Rows inside SidebarNav pass
    // false, because the nav paints one highlight that slides between them and a second one here
    // would double it. At t = 0.5 the fill alpha is 23 and the border alpha 127.
    if (m_own && t > 0) {
        p.setPen(QPen(ColorMath::withAlpha(c.accent, int(255 * t)), 1));
        p.setBrush(ColorMath::withAlpha(c.accent, int(46 * t)));
        // The half pixel inset puts the 1 px stroke fully inside the rectangle and on whole
        // pixels, where it stays sharp.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    // Icon tile.
    const QRectF tile(12, (r.height() - 32) / 2, 32, 32);
    QColor restBorder = c.line;
    // The order matters in integer arithmetic: 180 / 255 on its own would be 0. An alpha of 255
    // becomes 180, and 100 becomes 70.
    restBorder.setAlpha(restBorder.alpha() * 180 / 255);
    p.setPen(QPen(ColorMath::lerp(restBorder, c.accent, t), 1));
    p.setBrush(ColorMath::lerp(c.surface2, c.accent, t));
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::small(), AppRadii::small());
    // The icon grows from 18 to 19.08 px. It is placed from the tile's centre, so it grows evenly
    // and does not drift.
    const double s = 18 * (1 + 0.06 * t);
    AppIcon::paint(p, QRectF(tile.center().x() - s / 2, tile.center().y() - s / 2, s, s), strokeSvg(m_icon, 2.0),
                   ColorMath::lerp(c.inkSoft, c.onAccent, t));
    // Badge or dot at the end.
    double right = r.right() - 12;
    // A badge takes the place of the selection dot, even on a selected row. Both branches move
    // "right" leftwards by what they drew plus a 6 px gap, so that the label ends before it: a
    // count of 42 takes 26 + 6 = 32 px.
    if (m_badge >= 1) {
        const int d = sidebarBadgeDiameter(m_badge);
        paintBadge(p, QRectF(right - d, (r.height() - d) / 2, d, d), m_badge, c,
                   TovraNativeType::ui(10, {.color = c.onAccent, .letterSpacing = 0, .weight = 700}));
        right -= d + 6;
    } else if (t > 0.01) {
        // The dot grows from about 2.75 to 5 px around a fixed centre, so the label gives up the
        // same 11 px (5 plus the 6 px gap) at any size of it.
        const double d = 5 * (0.55 + 0.45 * t);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.accent, int(255 * t)));
        p.drawEllipse(QPointF(right - 2.5, r.height() / 2), d / 2, d / 2);
        right -= 11;
    }
    const double x = tile.right() + 12;
    // On a very narrow row "right" can fall left of x; the lower limit of 0 keeps the rectangle's
    // width from going negative.
    TovraText::paint(p, QRectF(x, 0, std::max(0.0, right - x), r.height()), m_label,
                     TovraContext::body(c, {.color = ColorMath::lerp(c.ink, c.accent, t), .height = 1.2, .size = 16}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// ---------------------------------------------------------------- sidebar nav

SidebarNav::SidebarNav(QList<SidebarItem*> items, int selected, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_top(new MotionValue(this, 0)), m_opacity(new MotionValue(this, 0)) {
    // The rows arrive without a parent. They must become children of the nav, as resizeEvent
    // places them in its coordinates.
    for (SidebarItem* it : m_items) it->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(m_items.size()) * SidebarItem::kStep);
    setSelectedIndex(selected);
}

void SidebarNav::setSelectedIndex(int i) {
    // Any index without a row here counts as "none". The sidebar uses this for its fifth tab: the
    // nav holds four rows, so index 4 becomes -1 and the highlight fades out.
    const int sel = i >= 0 && i < m_items.size() ? i : -1;
    // Has to be read before m_selected changes. It is true only while the highlight is fully gone:
    // nothing selected, opacity heading for 0 and no fade running. During a fade-out it is false,
    // so a new selection picks the moving highlight up where it is.
    const bool first = m_selected == -1 && m_opacity->target() == 0 && !m_opacity->isRunning();
    m_selected = sel;
    for (int k = 0; k < m_items.size(); ++k) m_items[k]->setSelected(k == sel);
    const int ms = TovraMotion::guard(200);
    const QEasingCurve curve = TovraCurves::emphasizedDecelerate();
    if (sel >= 0) {
        // An unseen highlight appears at its row directly; sliding it there would show it
        // travelling down from a row that was not selected.
        if (first) m_top->jumpTo(sel * SidebarItem::kStep);
        else m_top->animateTo(sel * SidebarItem::kStep, ms, curve);
    } else {
        m_top->animateTo(0, ms, curve);
    }
    // Position and opacity share one duration and curve, so a highlight that leaves fades while it
    // moves to the top.
    m_opacity->animateTo(sel >= 0 ? 1 : 0, ms, curve);
    update();
}

double SidebarNav::highlightTop() const { return m_top->value(); }
double SidebarNav::highlightOpacity() const { return std::clamp(m_opacity->value(), 0.0, 1.0); }

QSize SidebarNav::sizeHint() const { return QSize(180, int(m_items.size()) * SidebarItem::kStep); }

void SidebarNav::resizeEvent(QResizeEvent*) {
    // The rows are placed by hand. The highlight's target in setSelectedIndex is computed from the
    // same kStep, so the two formulas have to change together or the frame misses its row.
    for (int k = 0; k < m_items.size(); ++k) m_items[k]->setGeometry(0, k * SidebarItem::kStep, width(), SidebarItem::kRowHeight);
}

void SidebarNav::paintEvent(QPaintEvent*) {
    const double o = highlightOpacity();
    // A parent paints before its children, so the highlight lies under the rows' icons and labels.
    // Nothing is drawn once it has faded out.
    if (o <= 0) return;
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(o);
    p.setPen(QPen(c.accent, 1));
    // The same alpha of 46 that a row with its own highlight reaches at t = 1, so both kinds look
    // alike when selected.
    p.setBrush(ColorMath::withAlpha(c.accent, 46));
    p.drawRoundedRect(QRectF(0.5, highlightTop() + 0.5, width() - 1, SidebarItem::kRowHeight - 1), AppRadii::inner(),
                      AppRadii::inner());
}

// ---------------------------------------------------------------- sidebar

namespace {

// The brand header: logo, "Tovra" and the tagline.
class BrandHeader : public Pressable {
public:
    BrandHeader(bool floating, QWidget* parent) : Pressable(parent), m_floating(floating) {
        setActive(true);
        setAccessibleName(QStringLiteral("Tovra"));
        setObjectName(QStringLiteral("sidebar-brand"));
        setStyle({.pressedScale = 0.96, .radius = AppRadii::inner(), .hoverLift = 2, .hoverShadow = false});
        const QMargins pad = floating ? QMargins(12, 4, 6, 8) : QMargins(6, 2, 6, 14);
        m_pad = pad;
        // The 44 is the logo's height, which paintContent uses again. With the padding, the header
        // is 56 px high when floating and 60 px otherwise.
        setFixedHeight(44 + pad.top() + pad.bottom());
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = m_floating ? AppRadii::inner() : 12;
        p.drawPixmap(QPointF(m_pad.left(), m_pad.top()), logoPixmap(44, radius, c, devicePixelRatioF()));
        const double x = m_pad.left() + 44 + 10;
        const TovraTextStyle title = TovraContext::heading(c, {.color = c.ink, .height = 1.1, .size = 24});
        const TovraTextStyle tag = TovraContext::body(c, {.color = c.inkSoft, .size = 13});
        const double th = title.lineHeight(), gh = tag.lineHeight();
        // Centres the two lines, with 2 px between them, against the 44 px logo. Lines of 26 and
        // 16 px fill it exactly and start level with its top; taller ones start above it by half
        // the excess.
        const double top = m_pad.top() + (44 - th - 2 - gh) / 2;
        const double w = width() - x - m_pad.right();
        TovraText::paint(p, QRectF(x, top, w, th), QStringLiteral("Tovra"), title, {.maxLines = 1, .wrap = false});
        TovraText::paint(p, QRectF(x, top + th + 2, w, gh), QStringLiteral("今天也要开心"), tag, {.maxLines = 1, .wrap = false});
    }

private:
    bool m_floating;
    QMargins m_pad;
};

}  // namespace

// The account card's glass, avatar and two lines.
class AccountText : public Pressable {
public:
    AccountText(bool floating, QWidget* parent) : Pressable(parent), m_floating(floating) {
        setActive(true);
        setObjectName(QStringLiteral("sidebar-account"));
        // The 38 px avatar plus 12 px above and below, matching the hero's position at (12, 12).
        // The two text lines have to fit in the same 62 px.
        setFixedHeight(38 + 24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const double r = floating ? AppRadii::inner() : AppRadii::card();
        setStyle({.pressedScale = 0.96, .radius = r, .hoverLift = 2, .hoverShadow = true});
        // The picture is decoded at 114 px, three times the avatar's side.
        avatar = new TovraAccountAvatar({.size = 38, .radius = floating ? AppRadii::inner() : 11, .decodeWidth = 114});
        // It flies into the Me panel's profile card as the panel opens.
        auto* hero = new TovraHero(QStringLiteral("profile::me"), avatar, this);
        hero->setGeometry(12, 12, 38, 38);
    }
    QString name() const {
        const AppState& app = AppState::instance();
        return app.signedIn() ? app.displayName() : QStringLiteral("游客漫游中");
    }
    // The state of this device's data comes first while anything is wrong with it.
    QString status() const {
        if (const DataState data = DataState::current(); !data.isSaved()) return data.badge;
        return AppState::instance().signedIn() ? QStringLiteral("账号已同步") : QStringLiteral("登录后同步社区与排行");
    }
    // Public because the sidebar keeps this pointer as its own m_avatar.
    TovraAccountAvatar* avatar;

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const double r = m_floating ? AppRadii::inner() : AppRadii::card();
        TovraFlatGlass::paint(p, contentRect(), r, c.dark, TovraGlassMaterial::regular, currentGlassVariant());
        // The text starts 10 px after the avatar, at x = 60, and ends 12 px before the right edge.
        const double x = 12 + 38 + 10, w = width() - x - 12;
        const TovraTextStyle ns = TovraContext::heading(c, {.color = c.ink, .height = 1.25, .size = 14});
        // The same test that status() makes first, so the danger colour and heavier weight appear
        // exactly when the data badge is the text shown.
        const bool warn = !DataState::current().isSaved();
        const TovraTextStyle ss = TovraContext::body(c, {.color = warn ? c.danger : c.inkSoft, .height = 1.45, .size = 11, .weight = warn ? 600 : 400});
        // The status may wrap to a second line. It is measured at the real width first, so that
        // name and status are centred as one block whether it takes one line or two.
        const QSizeF sm = TovraText::measure(status(), ss, w, {.maxLines = 2});
        const double total = ns.lineHeight() + 2 + sm.height();
        const double top = (height() - total) / 2;
        TovraText::paint(p, QRectF(x, top, w, ns.lineHeight()), name(), ns, {.maxLines = 1, .wrap = false});
        TovraText::paint(p, QRectF(x, top + ns.lineHeight() + 2, w, sm.height() + 1), status(), ss, {.maxLines = 2});
    }

private:
    bool m_floating;
};

// Creates all the rows first and then arranges them in one of two ways. When floating, rows and
// account card share one glass panel; otherwise the rows scroll between the brand header and a
// fixed account card. The choice is read once into m_floating, which the layout, the child widgets
// and paintEvent all depend on.
TovraTabletSidebar::TovraTabletSidebar(int current, QWidget* parent)
    : QWidget(parent), m_current(current), m_floating(TovraDesktopVisual::active()) {
    setObjectName(QStringLiteral("tablet-sidebar"));
    setFixedWidth(kWidth);
    // Qt then fills nothing before paintEvent, and whatever lies behind the sidebar shows through
    // where no child paints.
    setAttribute(Qt::WA_NoSystemBackground);
    for (int i = 0; i < 5; ++i) {
        auto* item = new SidebarItem(tovraTabLabel(i), tovraTabIcon(i), false);
        connect(item, &Pressable::activated, this, [this, i] { emit tabSelected(i); });
        m_tabs.append(item);
    }
    // Only the first four tabs join the nav with its sliding highlight. The fifth is added as a
    // separate row below it, and setCurrentIndex has to serve both.
    m_nav = new SidebarNav(m_tabs.mid(0, 4), current);
    m_search = new SidebarItem(QStringLiteral("全站搜索"), QStringLiteral("<circle cx=\"11\" cy=\"11\" r=\"8\"/><path d=\"M21 21l-4.3-4.3\"/>"), true);
    m_assistant = new SidebarItem(QStringLiteral("ZuZu"), tovraSparkleIcon(), true);
    connect(m_search, &Pressable::activated, this, [this] {
        // The root navigator is preferred, and the one around this widget is the fallback. With
        // neither, the tap does nothing.
        if (Navigator* nav = Navigator::root() ? Navigator::root() : Navigator::of(this)) nav->pushNamed(QStringLiteral("/search"));
    });
    connect(m_assistant, &Pressable::activated, this, [this] { showAiChat(this); });
    m_brand = new BrandHeader(m_floating, this);
    // The brand header acts as a second button for tab 0.
    connect(m_brand, &Pressable::activated, this, [this] { emit tabSelected(0); });
    m_accountText = new AccountText(m_floating, nullptr);
    m_account = m_accountText;
    m_avatar = m_accountText->avatar;
    connect(m_account, &Pressable::activated, this, [this] { showMeSidebar(this); });

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(m_nav);
    m_tabs[4]->setFixedHeight(SidebarItem::kRowHeight);
    col->addWidget(m_tabs[4]);
    col->addSpacing(8);
    col->addWidget(m_search);
    col->addSpacing(8);
    col->addWidget(m_assistant);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    if (m_floating) {
        // There is no right margin in the floating form. The window's top inset is added to the 12
        // px, so the brand header starts below it.
        outer->setContentsMargins(12, 12 + TovraWindowInsets::top(), 0, 20);
        outer->addWidget(m_brand);
        auto* inner = new QWidget;
        auto* il = new QVBoxLayout(inner);
        il->setContentsMargins(0, 0, 0, 0);
        il->setSpacing(0);
        il->addWidget(column);
        // Takes up the spare height, which holds the account card at the bottom of the glass.
        il->addStretch(1);
        il->addWidget(m_account);
        auto* glass = new TovraFloatingGlass(inner, AppRadii::card());
        glass->setPadding(QMargins(12, 12, 12, 12));
        outer->addWidget(glass, 1);
    } else {
        outer->setContentsMargins(16, 16 + TovraWindowInsets::top(), 16, 16);
        outer->addWidget(m_brand);
        outer->addWidget(new TovraDivider(nullptr, TovraContext::c(this).line));
        outer->addSpacing(14);
        col->addSpacing(10);
        // The scroll area stretches the column to the viewport's height; this takes the excess, so
        // the rows stay together at the top.
        col->addStretch(1);
        auto* scroll = railScroll(column);
        outer->addWidget(scroll, 1);
        outer->addSpacing(8);
        outer->addWidget(m_account);
    }
    // Reading order: brand, tabs, search, assistant, account.
    QWidget* prev = m_brand;
    for (QWidget* w : {static_cast<QWidget*>(m_tabs[0]), static_cast<QWidget*>(m_tabs[1]), static_cast<QWidget*>(m_tabs[2]),
                       static_cast<QWidget*>(m_tabs[3]), static_cast<QWidget*>(m_tabs[4]), static_cast<QWidget*>(m_search),
                       static_cast<QWidget*>(m_assistant), static_cast<QWidget*>(m_account)}) {
        // Each call links one pair, so the loop builds the chain step by step. Qt accepts a pair
        // only when both widgets are in the same window, so this has to come after the layouts
        // have taken the rows in.
        setTabOrder(prev, w);
        prev = w;
    }
    // The card's status depends on the account and on the state of the saved data, so sync listens
    // to both AppScope and the Prefs health notifier.
    AppScope::watch(this, [this] { sync(); });
    connect(&Prefs::health(), &Notifier::changed, this, [this] { sync(); });
    // The first state is set through the same two methods that later changes use. They reach into
    // the nav, the tabs and the account card, so all of these must exist by now.
    setCurrentIndex(current);
    sync();
}

// Gives null for an index that has no tab.
SidebarItem* TovraTabletSidebar::item(int tab) const { return m_tabs.value(tab); }

void TovraTabletSidebar::setCurrentIndex(int i) {
    m_current = i;
    // Index 4 clears the nav and lights the separate fifth row; 0 to 3 do the reverse. No
    // tabSelected is emitted, so a handler of that signal can call this without a loop.
    m_nav->setSelectedIndex(i);
    m_tabs[4]->setSelected(i == 4);
}

QString TovraTabletSidebar::accountName() const { return m_accountText->name(); }
QString TovraTabletSidebar::accountStatus() const { return m_accountText->status(); }

void TovraTabletSidebar::sync() {
    // Tab 3 is the one that carries the unread count. A count that has not changed is ignored by
    // the row, so calling sync often costs little.
    m_tabs[3]->setBadge(AppState::instance().unread());
    // The card paints its texts itself, so assistive technology can get them only through these
    // properties. The repaint below makes the card read the same name and status again.
    m_account->setAccessibleName(accountName());
    m_account->setAccessibleDescription(accountStatus());
    m_account->update();
}

void TovraTabletSidebar::paintEvent(QPaintEvent*) {
    // In the floating form the glass panel has its own edge. Otherwise one hairline is drawn along
    // the right side, in white at about 16 % opacity in the dark theme and 55 % in the light one.
    if (m_floating) return;
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    const double hw = TovraNative::hairline(this);
    p.fillRect(QRectF(width() - hw, 0, hw, height()), QColor(255, 255, 255, c.dark ? 0x29 : 0x8C));
}

// ---------------------------------------------------------------- rail item

TovraDuoRailItem::TovraDuoRailItem(const QString& label, const QString& icon, bool selected, int badge, QWidget* parent)
    : Pressable(parent), m_label(label), m_icon(icon), m_selected(selected), m_badge(badge),
      m_sel(new MotionValue(this, selected ? 1 : 0)) {
    setActive(true);
    setAccessibleName(label);
    setObjectName(QStringLiteral("rail:") + label);
    setFixedSize(72, kHeight);
    setStyle({.pressedScale = 0.96, .radius = 21, .hoverLift = 0, .hoverShadow = false});
    // m_sel was already created at its end value, so an item built as selected looks so from its
    // first paint, without an animation.
    setProperty("tovraSelected", selected);
}

void TovraDuoRailItem::setSelected(bool on) {
    if (on == m_selected) return;
    m_selected = on;
    setProperty("tovraSelected", on);
    m_sel->animateTo(on ? 1 : 0, TovraMotion::guard(TovraMotion::indicatorLength), TovraCurves::emphasizedDecelerate());
    update();
}

void TovraDuoRailItem::setBadge(int count) {
    m_badge = count;
    update();
}

// The circle sits at the item's top edge and the badge starts 5 px above it, outside the widget's
// own rectangle. The additional 8 px at the top leave room for that.
QMarginsF TovraDuoRailItem::bleed() const { return Pressable::bleed() + QMarginsF(4, 8, 4, 0); }

void TovraDuoRailItem::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const double t = selectionValue(m_sel);
    p.setRenderHint(QPainter::Antialiasing);
    // In the 72 px item the circle runs from x = 15 to 57. It touches the top edge, and the label
    // starts 3 px below it, at 45.
    const QRectF circle((width() - 42) / 2.0, 0, 42, 42);
    if (t > 0) {
        p.setPen(QPen(ColorMath::withAlpha(c.accent, int(255 * t)), 1));
        p.setBrush(ColorMath::withAlpha(c.accent, int(255 * t)));
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const double s = 22 * (1 + 0.06 * t);
    AppIcon::paint(p, QRectF(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s), strokeSvg(m_icon, 2.0),
                   ColorMath::lerp(c.inkSoft, c.onAccent, t));
    if (m_badge > 0) {
        const int d = railBadgeDiameter(m_badge);
        // The badge's right edge stays at x = 66 and larger counts grow to the left: 14 px covers
        // 52 to 66, and 26 px covers 40 to 66. It thus stays inside the item's 72 px width.
        paintBadge(p, QRectF(circle.right() + 9 - d, circle.top() - 5, d, d), m_badge, c,
                   TovraContext::body(c, {.color = c.onAccent, .height = 1.0, .size = 9, .weight = 700}));
    }
    TovraText::paint(p, QRectF(0, 45, width(), 14), m_label,
                     TovraContext::body(c, {.color = ColorMath::lerp(c.inkSoft, c.accent, t), .height = 1.1, .size = 12}),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false});
}

// ---------------------------------------------------------------- rails

void TovraRailPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The line runs down the left edge, the side that faces the page.
    p.fillRect(QRectF(0, 0, 1, height()), TovraContext::c(this).line);
}

// Stacks the logo, a scrolling column of four tabs and the avatar button. The fifth tab has no
// item here, so a current index of 4 leaves every item unselected. The unread count is given to
// item 3 at construction and kept up by the watch at the end.
TovraDuoRightRail::TovraDuoRightRail(int current, double topInset, QWidget* parent)
    : TovraRailPanel(parent), m_current(current), m_topInset(topInset) {
    setObjectName(QStringLiteral("duo-rail"));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    auto* logo = new QWidget;
    logo->setFixedSize(36, 36);
    logo->setObjectName(QStringLiteral("duo-rail-logo"));
    struct LogoPaint : QObject {
        using QObject::QObject;
        // Paints the logo into a plain widget without a subclass. The colours and pixel ratio are
        // read at each paint, so they follow the widget's present theme and screen.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                auto* w = static_cast<QWidget*>(o);
                QPainter p(w);
                p.drawPixmap(0, 0, logoPixmap(36, AppRadii::inner(), TovraContext::c(w), w->devicePixelRatioF()));
                // Reports the event as handled, so the widget's own paintEvent does not run after
                // it.
                return true;
            }
            return false;
        }
    };
    // The filter is a child of the widget it watches, so both are deleted together.
    logo->installEventFilter(new LogoPaint(logo));
    outer->addWidget(logo, 0, Qt::AlignHCenter);
    outer->addSpacing(10);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto* item = new TovraDuoRailItem(tovraTabLabel(i), tovraTabIcon(i), i == current, i == 3 ? AppState::instance().unread() : 0);
        connect(item, &Pressable::activated, this, [this, i] { emit tabSelected(i); });
        col->addWidget(item, 0, Qt::AlignHCenter);
        m_items.append(item);
    }
    col->addStretch(1);
    auto* scroll = railScroll(column);
    outer->addWidget(scroll, 1);
    outer->addSpacing(8);
    auto* button = new Pressable;
    button->setActive(true);
    button->setObjectName(QStringLiteral("duo-rail-avatar"));
    button->setAccessibleName(QStringLiteral("我的"));
    button->setFixedSize(44, 44);
    button->setStyle({.pressedScale = 0.96, .radius = 22, .hoverLift = 2, .hoverShadow = true});
    // Decoded at 132 px, three times its side. It sits in a hero with the same "profile::me" tag
    // as the sidebar's account card.
    m_avatar = new TovraAccountAvatar({.size = 44, .radius = 22, .decodeWidth = 132, .iconSize = 20, .letterSize = 18, .border = true});
    (new TovraHero(QStringLiteral("profile::me"), m_avatar, button))->setGeometry(0, 0, 44, 44);
    connect(button, &Pressable::activated, this, [this] {
        if (Navigator* nav = Navigator::root() ? Navigator::root() : Navigator::of(this)) nav->pushNamed(QStringLiteral("/me"));
    });
    m_avatarButton = button;
    outer->addWidget(button, 0, Qt::AlignHCenter);
    AppScope::watch(this, [this] { m_items[3]->setBadge(AppState::instance().unread()); });
    // The layout has Qt's default margins until this call.
    relayoutInset();
}

void TovraDuoRightRail::relayoutInset() {
    // The fraction of the inset is cut off, so 24.7 becomes 24. The right margin of 12 is the one
    // counted in the 84 px minimum rail width.
    layout()->setContentsMargins(0, int(m_topInset), 12, 24);
}

void TovraDuoRightRail::setTopInset(double inset) {
    m_topInset = inset;
    relayoutInset();
}

void TovraDuoRightRail::setCurrentIndex(int i) {
    m_current = i;
    for (int k = 0; k < m_items.size(); ++k) m_items[k]->setSelected(k == i);
}

TovraDuoBackRail::TovraDuoBackRail(std::function<void()> back, double topInset, QWidget* parent) : TovraRailPanel(parent) {
    setObjectName(QStringLiteral("duo-back-rail"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, int(topInset), 12, 8);
    m_back = new TovraDuoRailItem(QStringLiteral("返回"), tovraBackArrowIcon());
    // The callback is moved into the connection, which then owns it. An empty function is allowed
    // and makes the tap do nothing.
    connect(m_back, &Pressable::activated, this, [back = std::move(back)] {
        if (back) back();
    });
    l->addWidget(m_back, 0, Qt::AlignHCenter);
    l->addStretch(1);
}

bool TovraDuoBackRailOverlay::railShown(int pageDepth, int popupCount, const std::optional<QString>& pageName) {
    // Depth 2 with no popup shows the rail; depth 1, any open popup or the page named "cook" hides
    // it. A page without a name counts as an empty string and so still gets the rail.
    // TovraDuoCookRail has a back item of its own.
    return pageDepth > 1 && popupCount == 0 && pageName.value_or(QString()) != QLatin1String("cook");
}

TovraDuoBackRailOverlay::TovraDuoBackRailOverlay(QWidget* child, std::function<void()> back, QWidget* parent)
    : QWidget(parent), m_child(child) {
    // A null child is allowed: sync then handles the rail alone. With a child, the overlay becomes
    // its parent and sets its geometry from then on.
    if (child) child->setParent(this);
    // The size is not final at this point, so this inset is provisional; resizeEvent replaces it
    // with one for the real size.
    m_rail = new TovraDuoBackRail(std::move(back), TovraForm::duoRailTopInset(QSizeF(size())), this);
    TovraRouteObserver& obs = tovraRouteObserver();
    // railShown reads all three values, so a change in any of them has to run sync.
    connect(&obs.pageDepth, &Notifier::changed, this, [this] { sync(); });
    connect(&obs.popupDepth, &Notifier::changed, this, [this] { sync(); });
    connect(&obs.pageName, &Notifier::changed, this, [this] { sync(); });
    sync();
}

bool TovraDuoBackRailOverlay::isRailShown() const {
    // The test uses the overlay's own size, so a resize alone can show or hide the rail; that is
    // why resizeEvent calls sync as well.
    if (!TovraForm::duoDevice(QSizeF(size()))) return false;
    const TovraRouteObserver& obs = tovraRouteObserver();
    return railShown(obs.pageDepth.value(), obs.popupDepth.value(), obs.pageName.value());
}

void TovraDuoBackRailOverlay::sync() {
    const bool shown = isRailShown();
    m_rail->setVisible(shown);
    m_rail->raise();
    // The pushed page keeps clear of the rail instead of running under it.
    if (m_child) m_child->setGeometry(shown ? rect().adjusted(0, 0, -int(tovraRailWidth()), 0) : rect());
}

void TovraDuoBackRailOverlay::resizeEvent(QResizeEvent*) {
    sync();
    const int w = int(tovraRailWidth());
    // Set even while the rail is hidden. A route change only runs sync, which does not place the
    // rail, so its geometry has to be right beforehand.
    m_rail->setGeometry(width() - w, 0, w, height());
    if (auto* l = m_rail->layout()) {
        // Only the top margin is replaced; the right and bottom margins given in the rail's
        // constructor stay.
        QMargins m = l->contentsMargins();
        m.setTop(int(TovraForm::duoRailTopInset(QSizeF(size()))));
        l->setContentsMargins(m);
    }
}

// ---------------------------------------------------------------- cook rail

QList<TovraCookRailEntry> TovraDuoCookRail::diaryEntries() {
    // The first string is the key: it is compared with currentKey, handed to the select callback
    // and looked up by item(). "food" is also tested by name in the constructor, so renaming it
    // here alone would break its selection.
    return {
        {QStringLiteral("recipes"), QStringLiteral("食谱库"),
         QStringLiteral("<path d=\"M4 19.5A2.5 2.5 0 0 1 6.5 17H20\"/><path d=\"M6.5 2H20v20H6.5A2.5 2.5 0 0 1 4 19.5v-15A2.5 "
                        "2.5 0 0 1 6.5 2z\"/><path d=\"M9 7h7\"/><path d=\"M9 11h5\"/>")},
        {QStringLiteral("square"), QStringLiteral("食谱广场"),
         QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M3 12h18\"/><path d=\"M12 3a15 15 0 0 1 0 18a15 15 0 0 1 "
                        "0-18z\"/>")},
        {QStringLiteral("food"), QStringLiteral("吃什么"),
         QStringLiteral("<path d=\"M3 2v7c0 1.1.9 2 2 2h0a2 2 0 0 0 2-2V2\"/><path d=\"M5 2v20\"/><path d=\"M21 15V2a5 5 0 0 0-5 "
                        "5v6c0 1.1.9 2 2 2h3zm0 0v7\"/>")},
        {QStringLiteral("find"), QStringLiteral("找菜"), QStringLiteral("<circle cx=\"11\" cy=\"11\" r=\"8\"/><path d=\"M21 21l-4.3-4.3\"/>")},
        {QStringLiteral("shopping"), QStringLiteral("购物清单"),
         QStringLiteral("<circle cx=\"9\" cy=\"21\" r=\"1\"/><circle cx=\"20\" cy=\"21\" r=\"1\"/><path d=\"M1 1h4l2.68 13.39a2 2 "
                        "0 0 0 2 1.61h9.72a2 2 0 0 0 2-1.61L23 6H6\"/>")},
    };
}

TovraDuoCookRail::TovraDuoCookRail(QList<TovraCookRailEntry> entries, const QString& currentKey, bool foodSheetOpen,
                                   std::function<void(const QString&)> select, std::function<void()> back, double topInset,
                                   QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries)) {
    setObjectName(QStringLiteral("duo-cook-rail"));
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_back = new TovraDuoRailItem(QStringLiteral("返回"), tovraBackArrowIcon());
    connect(m_back, &Pressable::activated, this, [back] {
        if (back) back();
    });
    col->addWidget(m_back, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    col->addWidget(new TovraDivider(nullptr, TovraContext::c(this).line));
    col->addSpacing(6);
    for (const TovraCookRailEntry& e : std::as_const(m_entries)) {
        // The "food" row follows the open sheet and ignores currentKey. With currentKey "recipes"
        // and the sheet open, both rows are lit; with the sheet closed, "food" stays unlit even if
        // it is the current key.
        const bool selected = e.key == QLatin1String("food") ? foodSheetOpen : e.key == currentKey;
        auto* item = new TovraDuoRailItem(e.label, e.icon, selected);
        // The key is copied into the handler, because e is only a reference inside the loop and
        // the handler outlives it.
        connect(item, &Pressable::activated, this, [select, key = e.key] {
            if (select) select(key);
        });
        col->addWidget(item, 0, Qt::AlignHCenter);
        // Items are appended in the order of m_entries; item() relies on the two lists sharing an
        // index.
        m_items.append(item);
    }
    col->addStretch(1);
    auto* scroll = railScroll(column);
    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    // The margins belong to the widget inside the frame, so the inset moves the list down while
    // the frame itself fills the whole rail.
    il->setContentsMargins(10, int(topInset), 12, 22);
    il->addWidget(scroll);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new TovraFloatingRailFrame(inner));
}

TovraDuoRailItem* TovraDuoCookRail::item(const QString& key) const {
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key == key) return m_items.value(i);
    return nullptr;
}
