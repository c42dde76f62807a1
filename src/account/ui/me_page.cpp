/*
 * Builds the settings page, the side panel that can host it and a small dialog with an image.
 * MePage stacks rows into cards in one scrolling column; a change made in a control goes to
 * AppState, and refresh() reads the state back into the widgets. refresh() also runs when the
 * health of the preferences changes, when a synced document finishes a write and after the record
 * sheets close. Handlers that wait on a dialog or service keep a QPointer to the page, because the
 * page may be gone when they resume. MeSidebar moves its panel by a drag value from 0 to -1, while
 * the route made in pushMeSidebar slides the whole sidebar in and out.
 */
#include "account/ui/me_page.h"

#include "account/kept_versions.h"
#include "account/operator_info.h"
#include "account/ui/blocked_users_sheet.h"
#include "account/ui/delete_account_dialog.h"
#include "account/ui/kept_versions_sheet.h"
#include "account/ui/unreadable_records_sheet.h"
#include "account/unreadable_records.h"
#include "account/ui/legal_page.h"
#include "account/ui/login_page.h"
#include "account/ui/profile_dialog.h"
#include "services/api.h"
#include "services/notifications.h"
#include "services/prefs.h"
#include "state/data_state.h"
#include "state/app_state.h"
#include "widgets/app_toast.h"
#include "theme/color_math.h"
#include "theme/desktop_visual.h"
#include "theme/field_tone.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "update/update_check.h"
#include "update/update_service.h"
#include "widgets/app_icon.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "home_background/ui/home_background.h"
#include "widgets/modal.h"
#include "widgets/motion_views.h"
#include "widgets/paper.h"
#include "widgets/tab_bar.h"
#include "account/ui/account_avatar.h"
#include "widgets/text_view.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/window_insets.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>


namespace {

namespace Icons {
// These strings hold just the inner shapes of an SVG, with no root element, so they must pass
// through strokeSvg before painting. The row classes and IconTile take them raw, because paintTile
// does the wrapping; segments and the glass close button are given the wrapped form.
const QString door = QStringLiteral("<path d=\"M10 4H5v16h5\"/><path d=\"M14 8l4 4-4 4\"/><path d=\"M18 12H9\"/>");
const QString bin = QStringLiteral("<path d=\"M3 6h18\"/><path d=\"M8 6V4h8v2\"/><path d=\"M19 6l-1 14H6L5 6\"/><path d=\"M10 11v5M14 11v5\"/>");
const QString monitor = QStringLiteral("<rect x=\"3\" y=\"4\" width=\"18\" height=\"12\" rx=\"2\"/><path d=\"M8 20h8M12 16v4\"/>");
const QString sun = QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"4\"/><path d=\"M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4\"/>");
const QString moon = QStringLiteral("<path d=\"M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z\"/>");
const QString sparkle4 = QStringLiteral("<path d=\"M12 3c.6 4.6 2.4 6.4 7 7-4.6.6-6.4 2.4-7 7-.6-4.6-2.4-6.4-7-7 4.6-.6 6.4-2.4 7-7z\"/>");
const QString bell = QStringLiteral("<path d=\"M18 8a6 6 0 0 0-12 0c0 7-3 9-3 9h18s-3-2-3-9\"/><path d=\"M13.7 21a2 2 0 0 1-3.4 0\"/>");
const QString people = QStringLiteral("<circle cx=\"9\" cy=\"8\" r=\"3.5\"/><path d=\"M2.5 20v-1a5 5 0 0 1 5-5h3a5 5 0 0 1 5 5v1\"/><path d=\"M16 4.5a3.5 3.5 0 0 1 0 7M19 14a5 5 0 0 1 2.5 4.5V20\"/>");
const QString refresh = QStringLiteral("<path d=\"M21 12a9 9 0 1 1-2.6-6.4\"/><path d=\"M21 3v6h-6\"/>");
const QString info = QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 11v6M12 7.5v.5\"/>");
const QString lock = QStringLiteral("<rect x=\"4\" y=\"10\" width=\"16\" height=\"11\" rx=\"2.5\"/><path d=\"M8 10V7a4 4 0 0 1 8 0v3\"/>");
const QString book = QStringLiteral("<path d=\"M4 19.5A2.5 2.5 0 0 1 6.5 17H20V3H6.5A2.5 2.5 0 0 0 4 5.5z\"/><path d=\"M4 19.5A2.5 2.5 0 0 0 6.5 22H20v-5\"/>");
const QString chatHeart = QStringLiteral("<path d=\"M21 11.5a8.4 8.4 0 0 1-12.5 7.4L3 20l1.2-4.6A8.4 8.4 0 1 1 21 11.5z\"/><path d=\"M12 14.5s-3-1.7-3-3.6a1.6 1.6 0 0 1 3-.8 1.6 1.6 0 0 1 3 .8c0 1.9-3 3.6-3 3.6z\"/>");
const QString squareChat = QStringLiteral("<path d=\"M4 4h16v12H9l-5 4z\"/><path d=\"M8 9h8M8 12h5\"/>");
const QString mail = QStringLiteral("<rect x=\"3\" y=\"5\" width=\"18\" height=\"14\" rx=\"2\"/><path d=\"M3.5 6.5 12 13l8.5-6.5\"/>");
const QString chevron = QStringLiteral("<path d=\"M9 6l6 6-6 6\"/>");
const QString cross = QStringLiteral("<path d=\"M6 6l12 12M18 6L6 18\"/>");
const QString warning = QStringLiteral("<path d=\"M12 3 2 20h20z\"/><path d=\"M12 10v4.5M12 17.2v.3\"/>");
}  // namespace Icons

constexpr int kRowHeight = 58;
constexpr int kHoverMs = 140;

QColor dangerOf(const TovraColors& c) { return c.danger; }

// Paints a row's icon tile at x = 16.
void paintTile(QPainter& p, const TovraColors& c, double y, const QString& icon, bool danger) {
    // The x is fixed, so callers choose only y. They centre the tile with (height - 32) / 2, which
    // gives 13 in a row of 58 and 16 in a row of 64.
    const QRectF tile(16, y, 32, 32);
    const QColor ink = danger ? dangerOf(c) : c.accentInk;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The tile is filled with a faint form of the icon's own ink, so the danger flag tints both of
    // them together.
    p.setBrush(ColorMath::withAlpha(ink, 26));
    p.drawRoundedRect(tile, AppRadii::small(), AppRadii::small());
    // An inset of 7 on each side leaves 32 - 14 = 18 pixels for the icon, the same size as the
    // chevron at the other end of a row.
    AppIcon::paint(p, tile.adjusted(7, 7, -7, -7), strokeSvg(icon, 2), ink);
}

// The hover wash of rows: surface2 over 140 ms.
class HoverWash {
public:
    // The value is created for the widget that holds the wash, and the wash keeps a bare pointer
    // it never deletes. Hold a wash as a member of the same widget that is passed as owner.
    explicit HoverWash(QWidget* owner) : m_value(new MotionValue(owner, 0)) { m_value->setFade(true); }
    void set(bool on) { m_value->animateTo(on ? 1 : 0, kHoverMs, TovraCurves::easeOut()); }
    void paint(QPainter& p, const QRectF& r, const TovraColors& c) const {
        // Clamped because the result scales an alpha, which has to stay within 0 and 1.
        const double t = std::clamp(m_value->value(), 0.0, 1.0);
        if (t <= 0) return;
        QColor fill = c.surface2;
        // Scales the colour's own alpha instead of replacing it, so a translucent surface2 never
        // gets denser than the theme made it: alpha 0.5 at half progress paints with 0.25.
        fill.setAlphaF(fill.alphaF() * t);
        p.fillRect(r, fill);
    }

private:
    MotionValue* m_value;
};

}  // namespace

// The round icon tile alone (the theme row changes its icon).
class IconTile : public QWidget {
public:
    IconTile(QString icon, bool danger, QWidget* parent = nullptr) : QWidget(parent), m_icon(std::move(icon)), m_danger(danger) {
        setFixedSize(32, 32);
        // Lets the mouse through to the row or card behind, so the tile does not make a dead spot
        // in it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setIcon(const QString& icon) {
        m_icon = icon;
        update();
    }
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // paintTile draws at x = 16 for whole rows; shifting by -16 puts the tile at the left edge
        // of this 32 pixel widget.
        p.translate(-16, 0);
        paintTile(p, TovraContext::c(this), 0, m_icon, m_danger);
    }

private:
    QString m_icon;
    bool m_danger;
};

// A settings row: tile, title, value, trailing view or chevron.
class SettingsRow : public Pressable {
public:
    SettingsRow(QString icon, QString title, QString value, bool danger, std::function<void()> tap, QWidget* parent = nullptr)
        : Pressable(parent), m_icon(std::move(icon)), m_title(std::move(title)), m_value(std::move(value)), m_danger(danger),
          m_tap(std::move(tap)), m_wash(this) {
        // MePage::row() finds rows by this prefix and title, so a changed prefix has to be changed
        // there as well.
        setObjectName(QStringLiteral("me-row:") + m_title);
        setAccessibleName(m_title);
        // An empty tap makes a static row: it is not active, takes no focus, shows no chevron and
        // gets no hover wash. The version row is built this way.
        setActive(bool(m_tap));
        if (!m_tap) setFocusPolicy(Qt::NoFocus);
        // A row keeps its size and place when pressed or hovered, which leaves the feedback to the
        // wash and keeps the rows of a card aligned.
        setStyle({.pressedScale = 1.0, .radius = 0, .hoverLift = 0, .hoverShadow = false});
        setFixedHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (m_tap) connect(this, &Pressable::activated, this, [this] { m_tap(); });
    }
    void setTrailing(QWidget* w) {
        m_trailing = w;
        w->setParent(this);
        relayout();
    }
    void setValue(const QString& v) {
        m_value = v;
        update();
    }
    QString title() const { return m_title; }

protected:
    void stateChanged(State old, Cause cause) override {
        Pressable::stateChanged(old, cause);
        // The isActive() test keeps a static row from lighting up as if it could be clicked.
        m_wash.set(isActive() && isHovered());
    }
    void resizeEvent(QResizeEvent* e) override {
        Pressable::resizeEvent(e);
        relayout();
    }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        m_wash.paint(p, contentRect(), c);
        paintTile(p, c, (height() - 32) / 2.0, m_icon, m_danger);
        // From here on, right is the edge that text may reach. In a row 400 wide it starts at 384,
        // the chevron takes 366 to 384, and text then ends at 358.
        double right = width() - 16;
        // A trailing view takes the place of the chevron, and the text stops 10 pixels before it.
        if (m_trailing) right = m_trailing->x() - 10;
        else if (m_tap) {
            AppIcon::paint(p, QRectF(right - 18, (height() - 18) / 2.0, 18, 18), strokeSvg(Icons::chevron, 2), c.inkSoft);
            right -= 26;
        }
        // Text starts at 60: the margin of 16, the tile of 32 and a gap of 12. The dividers and
        // the other row classes repeat this 60 as a plain number.
        const double x = 16 + 32 + 12;
        const TovraTextStyle ts = TovraContext::body(c, {.color = m_danger ? dangerOf(c) : c.ink, .height = 1.3, .size = 15, .weight = 500});
        double titleRight = right;
        if (!m_value.isEmpty()) {
            const TovraTextStyle vs = TovraContext::body(c, {.color = c.inkSoft, .height = 1.3, .size = 14});
            // The extra pixel keeps rounding from cutting a value that just fits. The cap stops a
            // long value from pushing out the title: with text from 60 to 358, the value gets at
            // most 298 * 0.6 = 178.8, and the title keeps 298 - 178.8 - 10 = 109.2.
            const double vw = std::min(TovraText::measure(m_value, vs, 0, {.maxLines = 1}).width() + 1, (right - x) * 0.6);
            TovraText::paint(p, QRectF(right - vw, 0, vw, height()), m_value, vs,
                             {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
            titleRight = right - vw - 10;
        }
        // In a very narrow row the title's space can turn negative, so the width stops at 0.
        TovraText::paint(p, QRectF(x, 0, std::max(0.0, titleRight - x), height()), m_title, ts,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    }

private:
    void relayout() {
        if (!m_trailing) return;
        const QSize s = m_trailing->sizeHint();
        // The trailing view gets its preferred width but no more than half of the row, so there is
        // room left for the title.
        const int w = std::min(s.width(), width() / 2);
        m_trailing->setGeometry(width() - 16 - w, (height() - s.height()) / 2, w, s.height());
    }
    QString m_icon, m_title, m_value;
    bool m_danger;
    std::function<void()> m_tap;
    // A QPointer, so a trailing view deleted elsewhere reads as null here, and painting goes back
    // to the chevron.
    QPointer<QWidget> m_trailing;
    HoverWash m_wash;
};

// A row with a title, a subtitle and a switch.
class SwitchRow : public QWidget {
public:
    SwitchRow(QString icon, QString title, QString subtitle, QWidget* parent = nullptr)
        : QWidget(parent), m_icon(std::move(icon)), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_wash(this) {
        setObjectName(QStringLiteral("me-row:") + m_title);
        setFixedHeight(64);
        // Makes Qt send the HoverEnter and HoverLeave events that event() turns into the wash. The
        // row itself handles no clicks; the switch does.
        setAttribute(Qt::WA_Hover);
        toggle = new TovraSwitch(false, this);
        toggle->setAccessibleName(m_title);
        toggle->setObjectName(QStringLiteral("me-switch:") + m_title);
    }
    TovraSwitch* toggle;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter) m_wash.set(true);
        if (e->type() == QEvent::HoverLeave) m_wash.set(false);
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent*) override {
        toggle->move(width() - 16 - toggle->width(), (height() - toggle->height()) / 2);
    }
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        m_wash.paint(p, QRectF(rect()), c);
        paintTile(p, c, (height() - 32) / 2.0, m_icon, false);
        // The text ends 12 pixels before the switch, so its width depends on the position
        // resizeEvent() gave the switch.
        const double x = 60, w = toggle->x() - 12 - x;
        const TovraTextStyle ts = TovraContext::body(c, {.color = c.ink, .height = 1.3, .size = 15, .weight = 500});
        const TovraTextStyle ss = TovraContext::body(c, {.color = c.inkSoft, .height = 1.3, .size = 12});
        // The two lines and the gap of 2 between them are centred as one block, not each on its
        // own.
        const double total = ts.lineHeight() + 2 + ss.lineHeight();
        const double top = (height() - total) / 2;
        TovraText::paint(p, QRectF(x, top, w, ts.lineHeight()), m_title, ts, {.maxLines = 1, .wrap = false});
        TovraText::paint(p, QRectF(x, top + ts.lineHeight() + 2, w, ss.lineHeight()), m_subtitle, ss, {.maxLines = 1, .wrap = false});
    }

private:
    QString m_icon, m_title, m_subtitle;
    HoverWash m_wash;
};

// A row with a tile, a title and a segmented control at its right.
class SegmentRow : public QWidget {
public:
    SegmentRow(IconTile* tile, QString title, TovraSegmentedControl* segments, int segmentsWidth, QWidget* parent = nullptr)
        : QWidget(parent), m_tile(tile), m_title(std::move(title)), m_segments(segments), m_segWidth(segmentsWidth) {
        setObjectName(QStringLiteral("me-row:") + m_title);
        setFixedHeight(64);
        // Both widgets are handed over: they become children of the row, which positions them by
        // hand in resizeEvent() instead of through a layout.
        tile->setParent(this);
        segments->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        m_tile->move(16, (height() - 32) / 2);
        // The wanted width gives way in a narrow row so that the tile and some of the title still
        // fit. A wish of 168 holds from a row width of 298; at 280 the control shrinks to 150.
        const int w = std::min(m_segWidth, width() - 130);
        m_segments->setGeometry(width() - 16 - w, (height() - TovraSegmentedControl::kHeight) / 2, w, TovraSegmentedControl::kHeight);
    }
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        // 70 is the text start of 60 plus a gap of 10 before the control. The title's width stops
        // at 0 when the row has no space for it.
        TovraText::paint(p, QRectF(60, 0, std::max(0, m_segments->x() - 70), height()), m_title,
                         TovraContext::body(c, {.color = c.ink, .height = 1.3, .size = 15, .weight = 500}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    }

private:
    IconTile* m_tile;
    QString m_title;
    TovraSegmentedControl* m_segments;
    int m_segWidth;
};

// The signed-in user's avatar, name and hint; opens sign-in or the profile.
class ProfileCell : public Pressable {
public:
    explicit ProfileCell(QWidget* parent = nullptr) : Pressable(parent), m_wash(this) {
        setObjectName(QStringLiteral("me-profile"));
        setActive(true);
        setStyle({.pressedScale = 1.0, .radius = 0, .hoverLift = 0, .hoverShadow = false});
        setFixedHeight(84);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        avatar = new TovraAccountAvatar({.size = 52, .radius = 16, .decodeWidth = 160, .iconSize = 22, .letterSize = 20, .guestText = QStringLiteral("友")});
        hero = new TovraHero(QStringLiteral("profile::me"), avatar, this);
        hero->setFixedSize(52, 52);
        // Whether the user is signed in is read at the moment of the click, so one connection
        // serves guests and signed-in users, also after the account changes.
        connect(this, &Pressable::activated, this, [this] {
            if (AppState::instance().signedIn()) showProfileModal(this);
            else showAuthModal(this);
        });
        refresh();
    }
    QString name() const {
        const auto& u = AppState::instance().user();
        // No user means a guest, and the text shown then doubles as the accessible name set in
        // refresh().
        return u ? u->name : QStringLiteral("未登录");
    }
    QString hint() const {
        return AppState::instance().signedIn() ? QStringLiteral("今天也把日子过成喜欢的样子")
                                               : QStringLiteral("点击登录 / 注册，收藏与记录会跟着你");
    }
    // The avatar square's letter: the user's, else "友".
    QString avatarText() const {
        const QString t = avatar->fallbackText();
        return t.isEmpty() ? QStringLiteral("友") : t;
    }
    // Name and hint are not stored here: painting reads them from AppState each time. A repaint is
    // therefore enough to show a new account, and only the accessible name has to be set again.
    void refresh() {
        setAccessibleName(name());
        update();
    }
    TovraAccountAvatar* avatar;
    TovraHero* hero;

protected:
    void stateChanged(State old, Cause cause) override {
        Pressable::stateChanged(old, cause);
        // No isActive() test as in SettingsRow, because this cell is made active in its
        // constructor and can be clicked by guests too.
        m_wash.set(isHovered());
    }
    void resizeEvent(QResizeEvent* e) override {
        Pressable::resizeEvent(e);
        hero->move(16, (height() - 52) / 2);
    }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        m_wash.paint(p, contentRect(), c);
        const bool signedIn = AppState::instance().signedIn();
        double right = width() - 16;
        // A guest's cell has no chevron, so its text gets 26 pixels more: at a width of 400 that
        // is 302 instead of 276.
        if (signedIn) {
            AppIcon::paint(p, QRectF(right - 18, (height() - 18) / 2.0, 18, 18), strokeSvg(Icons::chevron, 2), c.inkSoft);
            right -= 26;
        }
        const double x = 16 + 52 + 14, w = std::max(0.0, right - x);
        const TovraTextStyle ns = TovraContext::heading(c, {.color = c.ink, .height = 1.25, .size = 18});
        const TovraTextStyle hs = TovraContext::body(c, {.color = c.inkSoft, .height = 1.3, .size = 13});
        // Name, gap and hint are centred as one block beside the avatar.
        const double total = ns.lineHeight() + 4 + hs.lineHeight();
        const double top = (height() - total) / 2;
        TovraText::paint(p, QRectF(x, top, w, ns.lineHeight()), name(), ns, {.maxLines = 1, .wrap = false});
        TovraText::paint(p, QRectF(x, top + ns.lineHeight() + 4, w, hs.lineHeight()), hint(), hs, {.maxLines = 1, .wrap = false});
    }

private:
    HoverWash m_wash;
};

// The state of this device's data while anything is wrong with it: what the
// badge says, then the cause and what happens next.
class DataStateCard : public TovraCard {
public:
    DataStateCard() {
        setObjectName(QStringLiteral("me-data-state"));
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        row->addWidget(new IconTile(Icons::warning, true), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(4);
        // Text styles are passed as functions of the widget rather than as fixed values, so the
        // colours come from the theme that applies to that widget.
        title = new TovraTextView({}, [](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::heading(c, {.color = c.danger, .height = 1.3, .size = 15});
        });
        title->setObjectName(QStringLiteral("me-data-state-title"));
        detail = new TovraTextView({}, [](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::body(c, {.color = c.inkSoft, .height = 1.45, .size = 13});
        });
        detail->setObjectName(QStringLiteral("me-data-state-detail"));
        texts->addWidget(title);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        setChild(body);
        setPadding(QMargins(0, 0, 0, 0));
        // The gap above it goes and comes with it.
        gap = new QWidget;
        gap->setFixedHeight(12);
    }
    // The card and its gap follow the same isSaved() test; if only one of them did, the page would
    // show a blank strip or a card stuck to the profile. The badge and detail also feed the
    // accessible texts, so a screen reader gets what the card shows.
    void present(const DataState& state) {
        title->setText(state.badge);
        detail->setText(state.detail);
        setAccessibleName(state.badge);
        setAccessibleDescription(state.detail);
        setVisible(!state.isSaved());
        gap->setVisible(!state.isSaved());
    }
    TovraTextView* title;
    TovraTextView* detail;
    // Not a child of the card. MePage puts it into its own column just above the card, and from
    // then on the page's content widget owns it.
    QWidget* gap;
};

// The page title "设置" with the round close button.
class MeTitle : public QWidget {
public:
    explicit MeTitle(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("me-title"));
        close = new TovraGlassIconButton(strokeSvg(Icons::cross, 2), QStringLiteral("关闭设置"), 40, this);
        close->setObjectName(QStringLiteral("me-close"));
        close->setToolTip(QStringLiteral("关闭设置"));
        setFixedHeight(56);
    }
    // BleedSlot lifts the fixed height of the widget it carries, so the page passes this constant
    // as the height to reserve in the column.
    static constexpr int kHeight = 56;
    void setLarge(bool on) {
        m_large = on;
        update();
    }
    TovraGlassIconButton* close;

protected:
    void resizeEvent(QResizeEvent*) override {
        // Works from contentsRect() and not rect(), since BleedSlot makes this widget larger than
        // its place and marks the extra room as contents margins. Using rect() would put the
        // button out in the shadow room.
        const QRect r = contentsRect();
        // QRect::right() is the last pixel inside, one less than the edge, hence the + 1: with
        // left 0 and width 100 it returns 99, and a button 40 wide lands at x = 60.
        close->move(r.right() + 1 - close->width(), r.top() + (r.height() - close->height()) / 2);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        // The title ends 8 pixels before the close button, so it can never run beneath it.
        TovraText::paint(p, QRectF(r.left(), r.top(), close->x() - 8 - r.left(), r.height()), QStringLiteral("设置"),
                         TovraContext::heading(this, {.height = 1.1, .size = m_large ? 40.0 : 32.0}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    }

private:
    bool m_large = false;
};

namespace {

// Keeps a layout place for a widget that sits on the place's parent grown by
// a margin (its contents margins), so the shadows painted beyond a card or a
// button are not cut off at the edge of the scope or row that holds them. The
// grown widget stays below its siblings, which keep their clicks.
class BleedSlot : public QWidget {
public:
    // The child must not be put into a layout by the caller. The slot holds the place there, and
    // the child becomes the slot's sibling as soon as the slot gets a parent.
    BleedSlot(QWidget* child, QMargins room, int height) : m_child(child), m_room(room) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The slot lies over the child in the same area and would otherwise swallow the clicks
        // meant for it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        child->setContentsMargins(room);
        // Lifts a fixed height the child may have set for itself. MeTitle fixes 56, and
        // setGeometry() would cut the grown height of 18 + 56 + 18 = 92 back to that.
        child->setMinimumHeight(0);
        child->setMaximumHeight(QWIDGETSIZE_MAX);
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        // Sent when the slot is added to the column's widget. The child moves to the same parent,
        // which also gives it an owner.
        case QEvent::ParentChange:
            m_child->setParent(parentWidget());
            place();
            break;
        case QEvent::Move:
        case QEvent::Resize: place(); break;
        // The child is a sibling and not a descendant, so Qt does not hide or show it together
        // with the slot; it has to be passed on by hand.
        case QEvent::Show:
        case QEvent::Hide: m_child->setVisible(isVisibleTo(parentWidget())); break;
        default: break;
        }
        return QWidget::event(e);
    }

private:
    void place() {
        // Move and Resize can come before the slot has a parent, or while the child still belongs
        // to another one. Its geometry would then be in the wrong coordinates.
        if (!parentWidget() || m_child->parentWidget() != parentWidget()) return;
        // Both widgets share a parent, so the slot's geometry can be used directly. The title's
        // slot at (18, 20), 600 by 56, with margins 0, 18, 36, 18 gives the child (18, 2), 636 by
        // 92.
        m_child->setGeometry(geometry().marginsAdded(m_room));
        // setParent() hides a widget in Qt, so the child has to be shown again. isVisibleTo() asks
        // about the slot's own state, which works even while the page itself is not on screen yet.
        m_child->setVisible(isVisibleTo(parentWidget()));
        // The grown margins overlap the neighbours above and below; at the bottom of the stack the
        // child cannot cover them or take their clicks.
        m_child->lower();
    }
    QWidget* m_child;
    QMargins m_room;
};

// One-pixel divider under the titles.
QWidget* rowDivider() {
    auto* holder = new QWidget;
    holder->setFixedHeight(1);
    auto* l = new QHBoxLayout(holder);
    // Starts the line where the row texts start, to the right of the icon tile.
    l->setContentsMargins(60, 0, 0, 0);
    l->addWidget(new TovraDivider);
    return holder;
}

// A card of rows, clipped to its corners.
QWidget* groupCard(const QList<QWidget*>& rows) {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        // Dividers are added once, between neighbours, and are not tied to the rows. Hiding a
        // single row would leave its divider behind, so the page hides whole cards instead.
        if (i > 0) col->addWidget(rowDivider());
        col->addWidget(rows[i]);
    }
    auto* card = new TovraCard(body);
    card->setPadding(QMargins(0, 0, 0, 0));
    // The hover wash is a plain rectangle, and without clipping it would paint over the rounded
    // corners at the first and last row.
    card->setClipChild(true);
    return card;
}

QWidget* sectionLabel(const QString& text) {
    auto* v = new TovraTextView(text, [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.inkSoft, .height = 1.3, .size = 13, .weight = 500});
    });
    v->setContentsMargins(4, 0, 0, 0);
    return v;
}

// This order of indexes is shared with the segments of the theme control, the modes table in its
// handler and themeIcon(). A new mode or another order has to be changed in each of them.
int themeIndexOf(ThemeModeSetting m) {
    switch (m) {
    case ThemeModeSetting::System: return 0;
    case ThemeModeSetting::Light: return 1;
    case ThemeModeSetting::Dark: return 2;
    }
    // Reached when the value is none of the listed modes; it then counts as following the system.
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- page

QString MePage::versionLabel(const QString& version) {
    // An empty version gives an empty label, and the row then draws no value at all. Otherwise
    // \"dev\" gets its own word and a version such as 1.4.0 becomes v1.4.0.
    if (version.isEmpty()) return {};
    if (version == QLatin1String("dev")) return QStringLiteral("开发版");
    return QStringLiteral("v") + version;
}

QString MePage::themeIcon(int modeIndex) {
    // An index outside the range is pulled in rather than refused: -1 gives the monitor and 7
    // gives the moon.
    switch (std::clamp(modeIndex, 0, 2)) {
    case 1: return Icons::sun;
    case 2: return Icons::moon;
    default: return Icons::monitor;
    }
}

QString MePage::currentThemeIcon() const { return m_themeTile ? m_themeTile->icon() : QString(); }

QList<QPair<QString, QString>> MePage::contacts() {
    return {{QStringLiteral("KOOK"), OperatorInfo::kook()},
            {QStringLiteral("微信"), OperatorInfo::wechat()},
            {QStringLiteral("邮箱"), OperatorInfo::email()}};
}

MePage::MePage(bool asSidePanel, QWidget* parent) : QWidget(parent), m_asSidePanel(asSidePanel) {
    setObjectName(asSidePanel ? QStringLiteral("me-page-panel") : QStringLiteral("me-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Inside the floating desktop panel, MeSidebar paints an ambient background and a veil behind
    // the page, and an opaque page would hide them.
    const bool transparent = asSidePanel && TovraDesktopVisual::active();
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the content widget would fill themselves with the palette
    // colour and cover the TovraBackground around them.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(new TovraBackground(m_scroll, transparent ? std::optional<QColor>(QColor(Qt::transparent)) : std::nullopt));

    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(0);
    // The row callbacks capture this guarded pointer and test it first, so a callback that runs
    // after the page is gone does nothing.
    QPointer<MePage> self(this);

    m_title = new MeTitle;
    connect(m_title->close, &Pressable::activated, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->maybePop();
    });
    // Room for the close button's shadow, up to the profile card.
    m_column->addWidget(new BleedSlot(m_title, QMargins(0, 18, 36, 18), MeTitle::kHeight));
    m_column->addSpacing(18);

    // Account.
    m_profile = new ProfileCell;
    m_profileGroup = new TovraFieldScope(FieldTone::primary, groupCard({m_profile}));
    // The cell's fixed height of 84 is already in effect here, before any layout has run. The
    // column reserves those 84, while the card's widget grows to 26 + 84 + 46 = 156 to give its
    // shadow room.
    m_column->addWidget(new BleedSlot(m_profileGroup, QMargins(36, 26, 36, 46), m_profile->height()));
    m_rows.append(m_profile);
    // What is wrong with this device's data, for as long as it lasts.
    m_dataState = new DataStateCard;
    m_column->addWidget(m_dataState->gap);
    m_column->addWidget(m_dataState);
    // The state of the data can change while the page is open, for example when a write fails or
    // works again, and the card has to follow without a reload.
    connect(&Prefs::health(), &Notifier::changed, this, [this] { refresh(); });
    auto* logout = new SettingsRow(Icons::door, QStringLiteral("退出登录"), {}, true, [self] {
        if (self) self->confirmLogout();
    });
    auto* remove = new SettingsRow(Icons::bin, kMeDeleteAccountTitle, {}, true, [self] {
        if (self) self->deleteAccount();
    });
    // m_rows is the list that row() searches; a row missing from it is still shown but cannot be
    // found by title.
    m_rows << logout << remove;
    m_accountActions = groupCard({logout, remove});
    m_column->addSpacing(12);
    m_column->addWidget(m_accountActions);
    // Versions a sync replaced, shown only while there are any.
    m_keptRow = new SettingsRow(Icons::refresh, QStringLiteral("找回被替换的内容"), {}, false, [self] {
        if (self) self->openKeptVersions();
    });
    // Records no store can read, kept until the user restores or lets them go.
    m_unreadableRow = new SettingsRow(Icons::refresh, QStringLiteral("无法读取的记录"), {}, false, [self] {
        if (self) self->openUnreadableRecords();
    });
    m_rows << m_keptRow << m_unreadableRow;
    m_keptGroup = groupCard({m_keptRow});
    m_unreadableGroup = groupCard({m_unreadableRow});
    // A finished write may change the number of kept or unreadable records, so the counts are read
    // again. The connections are made to the documents listed at this moment.
    for (SyncedDocumentCore* d : SyncedDocumentCore::documents())
        connect(d, &SyncedDocumentCore::writeFinished, this, [this] { refresh(); });
    m_column->addSpacing(12);
    // One gap between the two cards, none around a hidden one.
    auto* keptCards = new QWidget;
    auto* keptColumn = new QVBoxLayout(keptCards);
    keptColumn->setContentsMargins(0, 0, 0, 0);
    // A layout's own spacing is skipped around hidden widgets, unlike the fixed space from
    // addSpacing(). With one card hidden the other sits flush, and with both hidden the holder
    // adds no gap of its own.
    keptColumn->setSpacing(12);
    keptColumn->addWidget(m_keptGroup);
    keptColumn->addWidget(m_unreadableGroup);
    m_column->addWidget(keptCards);
    m_column->addSpacing(24);

    // Preferences.
    m_column->addWidget(sectionLabel(QStringLiteral("偏好")));
    m_column->addSpacing(8);
    // Index 0 is a starting value here and in the two segmented controls; the refresh() at the end
    // of the constructor sets the real ones.
    m_themeTile = new IconTile(themeIcon(0), false);
    m_theme = new TovraSegmentedControl({{.icon = strokeSvg(Icons::monitor), .semanticLabel = QStringLiteral("跟随系统")},
                                         {.icon = strokeSvg(Icons::sun), .semanticLabel = QStringLiteral("浅色")},
                                         {.icon = strokeSvg(Icons::moon), .semanticLabel = QStringLiteral("深色")}},
                                        0);
    m_theme->setObjectName(QStringLiteral("me-theme"));
    // The handler writes the choice and leaves the tile alone. The icon and the selected segment
    // are set in refresh() from the stored mode, so they show what AppState holds.
    connect(m_theme, &TovraSegmentedControl::changed, this, [](int i) {
        // The reverse of themeIndexOf(), so the order must match. The clamp keeps the index inside
        // the table.
        static const ThemeModeSetting modes[] = {ThemeModeSetting::System, ThemeModeSetting::Light, ThemeModeSetting::Dark};
        AppState::instance().setThemeMode(modes[std::clamp(i, 0, 2)]);
    });
    auto* themeRow = new SegmentRow(m_themeTile, QStringLiteral("主题"), m_theme, 168);
    m_glass = new TovraSegmentedControl({{.label = QStringLiteral("色调")}, {.label = QStringLiteral("透明")}}, 0);
    m_glass->setObjectName(QStringLiteral("me-glass"));
    connect(m_glass, &TovraSegmentedControl::changed, this, [](int i) {
        // Index 1 stands for transparent, and refresh() uses the same mapping in the other
        // direction.
        AppState::instance().setGlassVariant(i == 1 ? TovraGlassVariant::transparent : TovraGlassVariant::tinted);
    });
    auto* glassRow = new SegmentRow(new IconTile(Icons::sparkle4, false), QStringLiteral("玻璃样式"), m_glass, 148);
    auto* notifyRow = new SwitchRow(Icons::bell, QStringLiteral("通知提醒"), QStringLiteral("桌面端以应用内提醒呈现"));
    m_notify = notifyRow->toggle;
    connect(m_notify, &TovraSwitch::toggled, this, [self](bool on) {
        if (self) self->setNotifications(on);
    });
    auto* motionRow = new SwitchRow(Icons::sparkle4, QStringLiteral("减弱动态效果"), QStringLiteral("关闭页面滑动、缩放与呼吸动画"));
    m_reduce = motionRow->toggle;
    connect(m_reduce, &TovraSwitch::toggled, this, [](bool on) { AppState::instance().setReduceMotion(on); });
    m_column->addWidget(groupCard({themeRow, glassRow, notifyRow, motionRow}));
    m_column->addSpacing(24);

    // Resources.
    auto* blocked = new SettingsRow(Icons::people, QStringLiteral("黑名单"), {}, false, [self] {
        if (self) showBlockedUsersSheet(self);
    });
    auto* update = new SettingsRow(Icons::refresh, QStringLiteral("检查更新"), {}, false, [self] {
        if (self) checkForUpdates(self, true);
    });
    m_rows << blocked << update;
    m_column->addWidget(groupCard({blocked, update}));
    m_column->addSpacing(24);

    // About.
    m_versionRow = new SettingsRow(Icons::info, QStringLiteral("当前版本"), {}, false, {});
    auto* privacy = new SettingsRow(Icons::lock, QStringLiteral("隐私政策"), {}, false, [self] {
        if (self) showLegalPage(self, LegalDoc::privacy);
    });
    auto* terms = new SettingsRow(Icons::book, QStringLiteral("用户协议"), {}, false, [self] {
        if (self) showLegalPage(self, LegalDoc::terms);
    });
    m_rows << m_versionRow << privacy << terms;
    m_column->addWidget(sectionLabel(QStringLiteral("关于")));
    m_column->addSpacing(8);
    m_column->addWidget(groupCard({m_versionRow, privacy, terms}));
    m_column->addSpacing(24);

    // Contacts.
    m_column->addWidget(sectionLabel(QStringLiteral("联系我们")));
    m_column->addSpacing(8);
    QList<QWidget*> contactRows;
    // Matched to contacts() by position, so both need the same order. A contact added there needs
    // an icon here, or the loop reads past the end of this array.
    const QString icons[] = {Icons::chatHeart, Icons::squareChat, Icons::mail};
    const auto list = contacts();
    for (int i = 0; i < list.size(); ++i) {
        // Copied into the callback, since the list is local to the constructor and the click comes
        // later. An empty value shows the same notice in the row and in the toast instead of being
        // copied.
        const QString value = list[i].second;
        // A value the operator left out is said so, and there is nothing to copy.
        auto* row = new SettingsRow(icons[i], list[i].first, value.isEmpty() ? OperatorInfo::notFilledIn() : value,
                                    false, [self, value] {
                                        if (!self) return;
                                        if (value.isEmpty()) AppToast::show(self, OperatorInfo::notFilledIn());
                                        else copyText(value, self, QStringLiteral("已复制 ") + value);
                                    });
        m_rows << row;
        contactRows << row;
    }
    m_column->addWidget(groupCard(contactRows));
    // Takes up the spare height in a tall window, so the cards stay together at the top instead of
    // spreading out.
    m_column->addStretch(1);
    m_scroll->setWidget(content);

    // Reading order: close, then the rows top to bottom.
    QWidget* prev = m_title->close;
    QList<QWidget*> order = {m_profile, logout, remove, m_theme->segmentButton(0), m_theme->segmentButton(1),
                             m_theme->segmentButton(2), m_glass->segmentButton(0), m_glass->segmentButton(1),
                             m_notify, m_reduce, blocked, update, privacy, terms};
    order << contactRows;
    // Each call links just one pair, so the chain is built from front to back, with every widget
    // following the one before it.
    for (QWidget* w : order) {
        setTabOrder(prev, w);
        prev = w;
    }
    AppScope::watch(this, [this] { refresh(); });
    // Has to come after the widgets are built, because refresh() uses the rows, cards and controls
    // made above without testing them for null.
    refresh();
    // The task is dropped on purpose of nothing waiting for it: a QCoro task starts at once and
    // runs on without a holder, and the page appears without waiting for the version.
    loadVersion();
}

Pressable* MePage::profileCell() const { return m_profile; }
QWidget* MePage::dataStateCard() const { return m_dataState; }

Pressable* MePage::row(const QString& title) const {
    for (Pressable* r : m_rows)
        if (r->accessibleName() == title || r->objectName() == QStringLiteral("me-row:") + title) return r;
    return nullptr;
}

// Takes everything from the current state and no arguments, so its many triggers can call it in
// any order and as often as they like. A new control that mirrors a setting has to be read back
// here.
void MePage::refresh() {
    const AppState& app = AppState::instance();
    // A guest's data lives only on this device: no sign-out or deletion.
    m_accountActions->setVisible(app.signedIn());
    m_dataState->present(DataState::current());
    const int kept = KeptVersions::count();
    const int unreadable = UnreadableRecords::count();
    // A count of zero hides the whole card and clears its value, so an old number cannot flash up
    // when the card returns.
    m_keptGroup->setVisible(kept > 0);
    m_keptRow->setValue(kept > 0 ? QString::number(kept) : QString());
    m_unreadableGroup->setVisible(unreadable > 0);
    m_unreadableRow->setValue(unreadable > 0 ? QString::number(unreadable) : QString());
    m_profile->refresh();
    const int theme = themeIndexOf(app.themeMode());
    m_theme->setSelectedIndex(theme);
    m_themeTile->setIcon(themeIcon(theme));
    m_glass->setSelectedIndex(app.glassVariant() == TovraGlassVariant::transparent ? 1 : 0);
    m_notify->setOn(app.notificationsEnabled());
    m_reduce->setOn(app.reduceMotion());
}

void MePage::relayout() {
    const double w = width();
    const double side = w >= 700 ? 32 : 18;
    // Keeps the column at 720 or less and centres it once there is space. A width of 1000 gives
    // margins of 140; 750 gives max(32, 15) = 32; at 600 the second term is -60, so the side
    // margin of 18 stays.
    const double margin = std::max(side, (w - 720) / 2);
    // The top margin adds the window's inset, so the title stays clear of whatever the window
    // reserves there.
    m_column->setContentsMargins(int(margin), (w >= 700 ? 40 : 20) + TovraWindowInsets::top(), int(margin), 40);
    m_title->setLarge(w >= 700);
}

void MePage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

QCoro::Task<> MePage::loadVersion() {
    QPointer<MePage> self(this);
    const InstalledVersion v = co_await UpdateService::installedVersion();
    // The page may have been closed while the version was read, and m_version and the row are gone
    // with it.
    if (!self) co_return;
    m_version = versionLabel(v.version);
    m_versionRow->setValue(m_version);
}

QCoro::Task<> MePage::setNotifications(bool on) {
    QPointer<MePage> self(this);
    // The setting is stored first and pending notifications are cancelled after that. Neither step
    // uses the page, so both finish even if it closes meanwhile; only the toast needs it.
    co_await AppState::instance().setNotificationsEnabled(on);
    if (!on) co_await Notifications::cancelAll();
    if (self) AppToast::show(self, on ? QStringLiteral("应用内提醒已开启") : QStringLiteral("已关闭通知提醒"));
}

namespace {

struct MeChoiceButton {
    QString text;
    // Handed to whoever waits for the dialog. The caller fixes its type: confirmLogout() uses
    // bools in its first dialog and strings in its second.
    QVariant result;
    bool outline = false;
    bool danger = false;  // the button that ends something: signing out, discarding
};

// A small paper dialog: a title, a line of text and a row of buttons, each
// closing the dialog with its result (the last one is the default).
std::function<QWidget*(Route&)> meChoiceDialog(QString title, QString text, QList<MeChoiceButton> buttons) {
    // The builder runs after this function has returned, so it captures copies of the texts and
    // buttons, not references.
    return [title, text, buttons](Route&) -> QWidget* {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(new TovraTextView(title, [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); },
                                         {.alignment = Qt::AlignHCenter | Qt::AlignTop}));
        col->addSpacing(8);
        col->addWidget(new TovraTextView(text,
                                         [](const QWidget* w) {
                                             const TovraColors c = TovraContext::c(w);
                                             return TovraContext::body(c, {.color = c.ink2, .size = 14});
                                         },
                                         {.alignment = Qt::AlignHCenter | Qt::AlignTop}));
        col->addSpacing(20);
        auto* row = new QWidget;
        // Two buttons fit side by side; three or more are stacked, since their longer labels would
        // not fit in a paper 376 wide.
        auto* layout = buttons.size() > 2 ? static_cast<QBoxLayout*>(new QVBoxLayout(row)) : new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(buttons.size() > 2 ? 10 : 12);
        AccentButton* last = nullptr;
        for (const MeChoiceButton& b : buttons) {
            auto* button = new AccentButton(b.text);
            button->setOutline(b.outline);
            button->setDanger(b.danger);
            layout->addWidget(button, 1);
            // The click comes long after this loop, so the handler holds its own copy of the
            // result.
            const QVariant result = b.result;
            QObject::connect(button, &Pressable::activated, button, [button, result] { tovraCloseRoute(button, result); });
            last = button;
        }
        col->addWidget(row);
        auto* paper = new PaperDialog(body, {.padding = QMargins(24, 28, 24, 24), .maxWidth = 376, .showClose = false});
        // An empty list of buttons leaves last null, and the dialog then has no default button.
        if (last) paper->setDefaultButton(last);
        return paper;
    };
}

}  // namespace

// Signs out in steps: ask, push what is unsynced, ask again if something is left, then log out.
// The page is tested again after each wait that it is used after, and leaving at any question
// keeps the user signed in.
QCoro::Task<> MePage::confirmLogout() {
    QPointer<MePage> self(this);
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    auto ask = meChoiceDialog(QStringLiteral("退出登录？"), QStringLiteral("退出后仍会保留社区内容"),
                             {{QStringLiteral("取消"), false, true}, {QStringLiteral("退出"), true, false, true}});
    const QVariant result = co_await showTovraDialog(this, ask);
    // The type is tested as well as the value, because a dialog closed without a button need not
    // return a bool. Anything but a clear yes counts as cancel.
    if (!self || !(result.typeId() == QMetaType::Bool && result.toBool())) co_return;
    auto& app = AppState::instance();
    // The last edits go up first; what cannot is the user's to decide.
    const int left = co_await app.pushBeforeSignOut();
    if (!self) co_return;
    // Keeping is the default, so changes are discarded only on an explicit choice in the second
    // dialog.
    bool keep = true;
    if (left > 0) {
        auto unsynced = meChoiceDialog(QStringLiteral("还有 %1 处改动没有同步").arg(left),
                                      QStringLiteral("现在连不上服务器，这些改动还只在这台设备上。保留的话，下次登录这个账号时会自动同步。"),
                                      {{QStringLiteral("取消"), QStringLiteral("cancel"), true},
                                       {QStringLiteral("不保留，直接退出"), QStringLiteral("discard"), true, true},
                                       {QStringLiteral("保留在本机并退出"), QStringLiteral("keep")}});
        const QVariant choice = co_await showTovraDialog(this, unsynced);
        if (!self) co_return;
        const QString picked = choice.toString();
        // Only the two known answers go on. Cancel, or closing the dialog without a choice, leaves
        // the user signed in and the changes where they are.
        if (picked != QLatin1String("keep") && picked != QLatin1String("discard")) co_return;
        keep = picked == QLatin1String("keep");
    }
    // AppState is a single shared instance, so the reference stays good across the wait even when
    // the page does not.
    co_await app.logout(keep);
    // Mentions kept changes only if there were some: with 3 left and keep chosen the long text
    // appears; with 0 left, or after discarding, the short one.
    const QString done = keep && left > 0 ? QStringLiteral("已退出登录，改动保留在本机") : QStringLiteral("已退出登录");
    if (self) AppToast::show(self, done);
}

QCoro::Task<> MePage::openKeptVersions() {
    QPointer<MePage> self(this);
    co_await showKeptVersionsSheet(this);
    // The sheet may have changed how many versions are left, so the row's count and the card's
    // visibility are read again.
    if (self) self->refresh();
}

QCoro::Task<> MePage::openUnreadableRecords() {
    QPointer<MePage> self(this);
    co_await showUnreadableRecordsSheet(this);
    if (self) self->refresh();
}

QCoro::Task<> MePage::deleteAccount() {
    // The dialog shows the success toast itself.
    co_await showDeleteAccountDialog(this);
}

// ---------------------------------------------------------------- side panel

double MeSidebar::panelWidthFor(double w) { return w >= 600 ? std::min(w * 0.5, 420.0) : w * 0.88; }

MeSidebar::MeSidebar(QWidget* parent) : QWidget(parent), m_floating(TovraDesktopVisual::active()) {
    setObjectName(QStringLiteral("me-sidebar"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The drag position as a share of the panel's width: 0 is open and -1 is fully out to the
    // left. Each change, by finger or by animation, calls place().
    m_drag = new MotionValue(this, [this] { place(); }, 0);
    m_page = new MePage(true);
    if (m_floating) {
        auto* frame = new QWidget;
        frame->setObjectName(QStringLiteral("me-panel"));
        // Children stack in the order they join the frame: the background, then the veil, then the
        // page on top. The first two let the mouse through.
        auto* bg = new TovraAmbientBackground({.soft = true}, frame);
        bg->setAttribute(Qt::WA_TransparentForMouseEvents);
        bg->setObjectName(QStringLiteral("me-panel-ambient"));
        struct Veil : QWidget {
            using QWidget::QWidget;
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                // A veil in the theme's tone calms the background behind the text: alpha 77 of 255
                // is about 30 percent in dark, and 102 is 40 percent in light.
                p.fillRect(rect(), TovraContext::c(this).dark ? QColor(28, 28, 30, 77) : QColor(255, 255, 255, 102));
            }
        };
        auto* veil = new Veil(frame);
        veil->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_page->setParent(frame);
        // Stands in for a layout, because the three widgets have to lie on top of each other in
        // the same area. It is a child of the frame and is deleted with it.
        struct Fill : QObject {
            QWidget *a, *b, *c;
            Fill(QWidget* f, QWidget* a, QWidget* b, QWidget* c) : QObject(f), a(a), b(b), c(c) {}
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Resize) {
                    auto* f = static_cast<QWidget*>(o);
                    // When Qt delivers the resize event, the frame already has its new size, so
                    // rect() can be used at once.
                    for (QWidget* w : {a, b, c}) w->setGeometry(f->rect());
                    QPainterPath path;
                    path.addRoundedRect(QRectF(f->rect()), AppRadii::modal(), AppRadii::modal());
                    // The mask cuts the frame and its children to the rounded shape, which the
                    // corners of the page would otherwise stick out of. It depends on the size, so
                    // it is made anew on each resize.
                    f->setMask(QRegion(path.toFillPolygon().toPolygon()));
                }
                // The filter only watches; the frame still handles its own resize.
                return false;
            }
        };
        frame->installEventFilter(new Fill(frame, bg, veil, m_page));
        m_panel = new TovraGlassGroup(frame, this);
    } else {
        auto* glass = new TovraGlass(m_page, 28, TovraGlassMaterial::regular);
        m_panel = new TovraGlassGroup(glass, this);
    }
    m_panel->setObjectName(QStringLiteral("me-sidebar-panel"));
    // Presses land on rows and switches deep inside the panel, which handle them themselves. A
    // filter on the application sees these events first, which lets a drag start on top of any
    // control. Qt removes the filter when this object is destroyed.
    qApp->installEventFilter(this);
}

double MeSidebar::dragValue() const { return m_drag->value(); }

void MeSidebar::place() {
    // Guards against a call before the panel exists, as the drag value is created first and
    // place() is its callback.
    if (!m_panel) return;
    const double w = m_width;
    // The floating panel rests 12 pixels from the edge and has that much further to go. With a
    // width of 420, a value of -1 gives x = 12 - 432 = -420, just out of view.
    const double shift = dragValue() * (m_floating ? w + 12 : w);
    if (m_floating) m_panel->setGeometry(int(12 + shift), 12, int(w), std::max(0, height() - 24));
    else m_panel->setGeometry(int(shift), 0, int(w), height());
}

void MeSidebar::resizeEvent(QResizeEvent*) {
    // From 600 up the panel takes half the width, at most 420; below that it takes 88 percent,
    // which leaves a strip to tap for closing. So 1000 gives 420, 700 gives 350 and 400 gives 352.
    m_width = panelWidthFor(width());
    place();
}

void MeSidebar::mousePressEvent(QMouseEvent* e) {
    // Outside the panel: the barrier.
    e->accept();
    // Presses that no control in the panel accepts bubble up to this widget too, so the position
    // decides whether it was a press beside the panel.
    if (!m_panel->geometry().contains(e->position().toPoint()))
        if (Navigator* nav = Navigator::of(this)) nav->maybePop();
}

bool MeSidebar::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter gets the events of the whole application, including objects that are no widgets.
    // Only the panel and what lies inside it matter here.
    if (!w || !(w == m_panel || m_panel->isAncestorOf(w))) return false;
    if (e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) return false;
        // A press is only noted and passed on, so a plain click still reaches its control. If the
        // control ignores it, Qt offers it to the parents and this runs again with the same
        // values.
        m_pressed = true;
        m_dragging = false;
        m_pressAt = m->globalPosition();
        m_lastX = m_pressAt.x();
        m_lastT = m->timestamp();
        m_speed = 0;
        // Not assumed to be 0: the panel may be caught while it is still sliding back from an
        // earlier drag.
        m_startValue = dragValue();
    } else if (e->type() == QEvent::MouseMove && m_pressed) {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF d = m->globalPosition() - m_pressAt;
        // A drag needs more than 10 pixels and a mostly sideways path, so clicks and vertical
        // scrolling are left alone: (-12, 5) starts one and (-12, 15) does not. Once started, it
        // stays a drag until the release.
        if (!m_dragging && std::abs(d.x()) > 10 && std::abs(d.x()) > std::abs(d.y())) m_dragging = true;
        if (m_dragging) {
            // At least 1 ms, because two moves can carry the same timestamp and the next line
            // divides by this.
            const qint64 dt = std::max<qint64>(1, qint64(m->timestamp()) - m_lastT);
            // Speed in pixels per second over the last step, negative to the left: -30 pixels in
            // 16 ms gives -1875. The release uses the latest value.
            m_speed = (m->globalPosition().x() - m_lastX) * 1000.0 / double(dt);
            m_lastX = m->globalPosition().x();
            m_lastT = m->timestamp();
            // The distance counts as a share of the panel's width: -105 pixels at 420 moves the
            // value by -0.25. The upper limit of 0 stops the panel from being pulled right past
            // its resting place.
            m_drag->jumpTo(std::clamp(m_startValue + d.x() / std::max(1.0, m_width), -1.0, 0.0));
            // Keeps the move from the control under the pointer, which would otherwise scroll or
            // react during the drag.
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease && m_pressed) {
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            // Position and speed both go into the decision; if it says no, the panel slides back
            // to 0 from where it was let go.
            if (closesOnRelease(dragValue(), m_speed)) {
                if (Navigator* nav = Navigator::of(this)) nav->maybePop();
            } else {
                m_drag->animateTo(0, TovraMotion::guard(220), TovraCurves::easeOutQuint());
            }
            return true;  // a drag is no tap
        }
    }
    return false;
}

Route* pushMeSidebar(const QWidget* context) {
    // The root navigator comes first, so the panel lies over the whole window and not just over a
    // nested area. Without any navigator nothing is pushed and the caller gets null.
    Navigator* nav = Navigator::root() ? Navigator::root() : Navigator::of(context);
    if (!nav) return nullptr;
    // Read once and captured, so the durations and the look of this route agree even if the
    // setting changes while it is open, which it can do on this very page.
    const bool reduced = TovraMotion::reduced();
    const TovraColors c = context ? TovraContext::c(context) : TovraContext::c(nav);
    Route::Options o;
    o.name = QStringLiteral("/me");
    o.kind = Route::Kind::GeneralDialog;
    // Black with an alpha of 0x99, 60 percent, in dark and 0x66, 40 percent, in light.
    o.barrierColor = ColorMath::argb(c.dark ? 0x99000000 : 0x66000000);
    o.barrierDismissible = true;
    o.barrierLabel = QStringLiteral("关闭我的");
    o.forwardMs = reduced ? 0 : 220;
    o.reverseMs = reduced ? 0 : 300;
    // Linear both ways, because the look below applies its own easing; a curve here would ease the
    // progress twice.
    o.curve = TovraCurves::linear();
    o.reverseCurve = TovraCurves::linear();
    // The sidebar needs the whole area: it places the panel itself and handles presses beside it
    // in mousePressEvent().
    o.fillArea = true;
    o.look = [reduced](double t) {
        if (reduced) return PopupLook{.opacity = t};
        static const QEasingCurve curve = TovraCurves::cubic(0.32, 0.72, 0, 1);
        const double e = curve.valueForProgress(std::clamp(t, 0.0, 1.0));
        // Slides by a share of the width: at e = 0 the sidebar is one full width to the left, at
        // 0.75 a quarter, at 1 in place. This is separate from the drag value, which moves the
        // panel within the sidebar.
        return PopupLook{.opacity = 1, .offsetFraction = QPointF(-(1 - e), 0)};
    };
    return nav->push(new Route(o, [](Route&) { return new MeSidebar; }));
}

// Unlike pushMeSidebar(), which returns as soon as the route is pushed, this completes when the
// route is closed, or at once if there was no navigator.
QCoro::Task<> showMeSidebar(const QWidget* context) {
    Route* route = pushMeSidebar(context);
    if (!route) co_return;
    co_await tovraAwaitRoute(route);
}

// ---------------------------------------------------------------- appreciation

namespace {

class AppreciationImage : public QWidget {
public:
    AppreciationImage() {
        setObjectName(QStringLiteral("appreciation-image"));
        setMinimumHeight(200);
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Together with heightForWidth() this asks the layout for a square, whatever width the
        // dialog gives.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        QImage img(QStringLiteral(":/assets/images/appreciation.png"));
        // Only shrinks, once, so painting does not scale a large picture each time. 720 is still
        // almost twice the dialog's 380, which keeps it sharp on dense screens.
        if (!img.isNull() && img.width() > 720) img = img.scaledToWidth(720, Qt::SmoothTransformation);
        m_image = img;
        setAccessibleName(img.isNull() ? failedText() : QStringLiteral("赞赏码"));
    }
    static QString failedText() { return QStringLiteral("赞赏码图片加载失败，请稍后再试"); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }
    QSize sizeHint() const override { return QSize(320, 320); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The square takes the shorter side and is centred across, but stays at the top if the
        // widget is taller than wide.
        const double side = std::min(width(), height());
        const QRectF sq((width() - side) / 2, 0, side, side);
        QPainterPath clip;
        clip.addRoundedRect(sq, AppRadii::inner(), AppRadii::inner());
        // White in both themes, and drawn before the picture is tested, so the failure text has
        // the same ground.
        p.fillPath(clip, Qt::white);
        if (m_image.isNull()) {
            // The text colour is fixed rather than taken from the theme because the ground is
            // always white; a light ink from the dark theme would vanish on it.
            TovraText::paint(p, sq.adjusted(16, 0, -16, 0), failedText(),
                             TovraContext::body(c, {.color = QColor(0x55, 0x55, 0x55), .height = 1.4, .size = 14}),
                             {.alignment = Qt::AlignCenter});
            return;
        }
        p.setClipPath(clip);
        QSizeF s = m_image.size();
        // Leaves at least 12 pixels of white on each side and keeps the proportions: in a square
        // of 320 the box is 296, and a picture of 720 by 960 becomes 222 by 296.
        s.scale(sq.size() - QSizeF(24, 24), Qt::KeepAspectRatio);
        p.drawImage(QRectF(sq.center() - QPointF(s.width() / 2, s.height() / 2), s), m_image);
    }

private:
    QImage m_image;
};

}  // namespace

QCoro::Task<> showAppreciationSheet(const QWidget* context) {
    // Kept in a named variable for the same reason as the dialogs in confirmLogout(): no temporary
    // builder inside the co_await expression.
    auto build = [](Route&) -> QWidget* {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        col->addWidget(new TovraTextView(QStringLiteral("给广告费"), [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); },
                                         {.alignment = Qt::AlignHCenter | Qt::AlignTop}));
        col->addWidget(new AppreciationImage);
        return new PaperDialog(body, {.maxWidth = 380, .showClose = true});
    };
    co_await showTovraDialog(context, build);
}
