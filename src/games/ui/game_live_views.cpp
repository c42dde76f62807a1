/*
 * Shows who is playing now, either as a horizontal bar of chips or as a vertical rail of rows. In
 * both views setPlayers() deletes the old item widgets, builds new ones from the JSON array and
 * switches between the scroll area and the empty text. Each item paints its own box, disc and text
 * through the helpers at the top, with theme and game colours looked up at paint time. A picture,
 * when the player has one, is a child widget lying exactly over the painted disc. Sizes are
 * therefore worked out in more than one place, and the numbers in size hints, child positions and
 * painting have to agree.
 */
#include "games/ui/game_live_views.h"
#include "theme/color_math.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "games/game_avatar.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_image.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

// The natural width on one line: wrapping and ellipsis are off, so the text is not shortened to
// fit. Size hints and painting both use it and so get the same numbers.
double textWidth(const QString& t, const TovraTextStyle& s) {
    return TovraText::measure(t, s, 0, {.maxLines = 1, .wrap = false, .ellipsis = false}).width();
}

// Centres one line vertically in r by its line height, and cuts it with an ellipsis if it is too
// wide. With a line height of 18 in a box 32 high, the text starts 7 below the top.
void lineAt(QPainter& p, const QRectF& r, const QString& t, const TovraTextStyle& s) {
    const double lh = s.lineHeight();
    TovraText::paint(p, QRectF(r.left(), r.center().y() - lh / 2, r.width(), lh), t, s,
                     {.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 1, .wrap = false, .ellipsis = true});
}

// Callers use this before they set a brush: drawPath() fills with the painter's current brush,
// which would cover the fill given here.
void liveRoundBox(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in on each side, so that the 1 pixel border falls on whole pixels and is not
    // cut at the widget's edge.
    const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
    // Capping the radius lets callers pass 999 for a pill: a box 32 high is 31 after the inset, so
    // the radius becomes 15.5.
    const double rr = std::min(radius, in.height() / 2);
    path.addRoundedRect(in, rr, rr);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// A disc in the game's colour with the initial; the avatar widget lies on it.
void paintDisc(QPainter& p, const QRectF& disc, const GameIdentity& id, const QString& initial, bool avatarShown,
               const TovraColors& c) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(id.primary));
    p.drawEllipse(disc);
    // The initial stays until the picture is really on show, so a slow or failed load still leaves
    // a readable disc.
    if (avatarShown) return;
    const TovraTextStyle s = TovraContext::body(c, {.color = gameOnPrimaryInk(id), .size = 11, .weight = 700});
    const double lh = s.lineHeight();
    TovraText::paint(p, QRectF(disc.left(), disc.center().y() - lh / 2, disc.width(), lh), initial, s,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false, .ellipsis = false});
}

// Returns null when the player has no picture URL, so callers have to test the result. Otherwise
// the image is a child of owner, which deletes it.
AppImage* avatarFor(QWidget* owner, const LivePlayer& player, int diameter) {
    const QString url = playerAvatarUrl(player.avatar);
    if (url.isEmpty()) return nullptr;
    auto* img = new AppImage(owner);
    // Decodes at three times the disc's size, 72 pixels for a disc of 24, which leaves enough
    // detail for dense screens.
    img->setDecodeWidth(diameter * 3);
    img->setFit(AppImage::Fit::cover);
    // Clicks and drags on the picture go to the widget below it, as if it were part of the
    // painting.
    img->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Round: the picture is clipped by a mask of the disc.
    img->setFixedSize(diameter, diameter);
    img->setMask(QRegion(0, 0, diameter, diameter, QRegion::Ellipse));
    img->setSource(url);
    // Repaints the owner once the picture is there, so that paintDisc() can leave out the initial.
    // With owner as context the connection ends when it is destroyed.
    QObject::connect(img, &AppImage::shown, owner, [owner] { owner->update(); });
    return img;
}

// A scroll area without frame, bars or background. The caller has to give it a parent or a layout;
// only the vertical kind gets the app's scroll behaviour.
QScrollArea* bareScroll(Qt::Orientation o) {
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    // The type selector keeps the transparent background to the scroll area, so the widgets inside
    // do not inherit it.
    s->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    if (o == Qt::Vertical) TovraScrollBehavior::apply(s);
    return s;
}

}  // namespace

// ---------------------------------------------------------------- chip

GameLiveChip::GameLiveChip(const LivePlayer& player, QWidget* parent) : QWidget(parent), m_player(player) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(player.name);
    m_avatar = avatarFor(this, player, 24);
    // The same 4, 4 at which paintEvent() draws the disc; the two have to move together.
    if (m_avatar) m_avatar->move(4, 4);
}

// Adds up the same parts as paintEvent(). The closing 12 is the right margin of 11 plus the spare
// pixel given to the name. A name 40.2 wide and progress 20 wide make 98.2 + 12, rounded up to
// 111; painting then has 20.8 left for the progress.
QSize GameLiveChip::sizeHint() const {
    const TovraColors c = TovraContext::c(this);
    double w = 4 + 24 + 5 + textWidth(m_player.name, TovraContext::body(c, {.size = 12, .weight = 700}));
    if (m_player.own) w += 5 + textWidth(u"你"_s, TovraContext::body(c, {.size = 9, .weight = 700})) + 10;
    if (!m_player.progress.isEmpty()) w += 5 + textWidth(m_player.progress, TovraContext::body(c, {.size = 11}));
    return QSize(int(std::ceil(w + 12)), 32);
}

void GameLiveChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QRectF box(rect());
    // The own chip gets a faint tint of the game's colour, alpha 38 of 255, with a full-strength
    // border.
    if (m_player.own) liveRoundBox(p, box, 999, ColorMath::withAlpha(QColor(id.primary), 38), QColor(id.primary));
    else liveRoundBox(p, box, 999, c.surface2, c.line);
    paintDisc(p, QRectF(4, 4, 24, 24), id, m_player.initial,
              m_avatar && m_avatar->phase() == AppImage::Phase::shown, c);
    double x = 4 + 24 + 5;
    const TovraTextStyle ns = TovraContext::body(c, {.color = c.ink, .size = 12, .weight = 700});
    // One spare pixel, so that rounding does not make lineAt() shorten a name that fits.
    const double nw = textWidth(m_player.name, ns) + 1;
    lineAt(p, QRectF(x, 0, nw, height()), m_player.name, ns);
    x += nw;
    if (m_player.own) {
        const TovraTextStyle bs = TovraContext::body(c, {.color = gameOnPrimaryInk(id), .size = 9, .weight = 700});
        // The 10 is 5 on each side of the text; the text is drawn 5 in, and sizeHint() counts the
        // same 10.
        const double bw = textWidth(u"你"_s, bs) + 10;
        const double bh = bs.lineHeight() + 2;
        x += 5;
        const QRectF badge(x, height() / 2.0 - bh / 2, bw, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(id.primary));
        p.drawRoundedRect(badge, bh / 2, bh / 2);
        lineAt(p, badge.adjusted(5, 0, 0, 0), u"你"_s, bs);
        x += bw;
    }
    if (!m_player.progress.isEmpty()) {
        x += 5;
        lineAt(p, QRectF(x, 0, width() - x - 11, height()), m_player.progress,
               TovraContext::body(c, {.color = c.inkSoft, .size = 11}));
    }
}

// ---------------------------------------------------------------- bar

GameLiveBar::GameLiveBar(QWidget* parent) : QWidget(parent) {
    setObjectName(u"gameLiveBar"_s);
    m_scroll = bareScroll(Qt::Horizontal);
    m_scroll->setParent(this);
    // The row keeps its own width, so it can grow wider than the viewport and scroll instead of
    // being squeezed.
    m_scroll->setWidgetResizable(false);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    new QHBoxLayout(m_row);
    m_row->layout()->setContentsMargins(0, 0, 0, 0);
    m_row->layout()->setSpacing(6);
    m_scroll->setWidget(m_row);
    // Repeated because QScrollArea::setWidget() turns the widget's background filling on again.
    m_row->setAutoFillBackground(false);
    m_empty = new TovraLabel(u"还没有人在玩"_s, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    m_empty->setParent(this);
    m_empty->setObjectName(u"liveEmpty"_s);
    // Starts in the empty state through the normal path, so visibility and geometry are settled
    // before any data arrives.
    setPlayers({});
}

// Asks for the explicit hidden flag and not isVisible(), which would also be false while the bar
// itself is not yet on screen.
bool GameLiveBar::showsEmptyText() const { return !m_empty->isHidden(); }

// Rebuilds all chips on each call, so pointers to earlier chips are dead afterwards.
void GameLiveBar::setPlayers(const QJsonArray& players) {
    // Immediate deletion is enough: a layout drops the item of a widget that is destroyed.
    qDeleteAll(m_chips);
    m_chips.clear();
    // Players past the limit get no chip and no hint that they exist; the empty text below goes by
    // the full array.
    const int n = std::min<int>(int(players.size()), kLiveBarMaxChips);
    for (int i = 0; i < n; ++i) {
        auto* chip = new GameLiveChip(livePlayerOf(players.at(i)), m_row);
        m_row->layout()->addWidget(chip);
        m_chips.append(chip);
    }
    m_row->adjustSize();
    m_empty->setVisible(players.isEmpty());
    m_scroll->setVisible(!players.isEmpty());
    // The row's width has changed without a resize of the bar, so the geometry is worked out again
    // by hand. The handler ignores its event, which is why null can be passed.
    resizeEvent(nullptr);
}

// A box 48 high with 16 free on each side; a bar narrower than 32 gives width 0, not a negative
// one.
QRectF GameLiveBar::boxRect() const { return QRectF(16, 0, std::max(0, width() - 32), 48); }

void GameLiveBar::resizeEvent(QResizeEvent*) {
    const QRectF box = boxRect();
    // The disc, "正在玩" and their gaps come first.
    const double lead = 14 + 7 + 6 +
                        textWidth(u"正在玩"_s, TovraContext::body(this, {.size = 12, .weight = 500})) + 10;
    // Chips get what is left after the lead and a right margin of 12. In a bar 360 wide the box is
    // 328; with a caption 36 wide the lead is 73, so the chips start at 89 and have 243.
    const QRect content = QRectF(box.left() + lead, box.top() + 8, box.width() - lead - 12, 32).toAlignedRect();
    m_scroll->setGeometry(content);
    // The scroll area does not size the row itself, so it gets its full hinted width here.
    m_row->resize(m_row->sizeHint().width(), 32);
    const QSize es = m_empty->sizeHint();
    m_empty->setGeometry(content.left() + 8, int(box.center().y() - es.height() / 2.0), std::max(0, content.width() - 8),
                         es.height());
}

void GameLiveBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QRectF box = boxRect();
    TovraShadowPainter::paint(p, box, AppRadii::inner(), AppShadows::card(c));
    liveRoundBox(p, box, AppRadii::inner(), c.surface, c.line);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(id.primary));
    p.drawEllipse(QRectF(box.left() + 14, box.center().y() - 3.5, 7, 7));
    const TovraTextStyle s = TovraContext::body(c, {.color = c.ink2, .size = 12, .weight = 500});
    // The caption starts 27 into the box, the same 14 + 7 + 6 that resizeEvent() reserves, so the
    // chips begin just after it.
    lineAt(p, QRectF(box.left() + 14 + 7 + 6, box.top(), 80, box.height()), u"正在玩"_s, s);
}

// ---------------------------------------------------------------- rail row

GameLiveRailRow::GameLiveRailRow(const LivePlayer& player, QWidget* parent) : QWidget(parent), m_player(player) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(player.name);
    m_avatar = avatarFor(this, player, 26);
    setFixedHeight(sizeHint().height());
}

// 44 high: the disc of 26 with 8 above and below, plus 2 for the border. The constructor fixes
// this height, so the rail cannot stretch a row.
QSize GameLiveRailRow::sizeHint() const { return QSize(200, 8 + 26 + 8 + 2); }

void GameLiveRailRow::resizeEvent(QResizeEvent*) {
    // Keeps the picture on the disc that paintEvent() draws; at a height of 44 both sit at 9, 9.
    if (m_avatar) m_avatar->move(9, (height() - 26) / 2);
}

void GameLiveRailRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    liveRoundBox(p, QRectF(rect()), AppRadii::inner(), c.surface2, c.line);
    const QRectF disc(9, (height() - 26) / 2.0, 26, 26);
    paintDisc(p, disc, id, m_player.initial, m_avatar && m_avatar->phase() == AppImage::Phase::shown, c);
    // QRectF::right() is left plus width, here 35, so the text starts at 41. In a row 200 wide it
    // has 150, with 9 free on the right.
    const double x = disc.right() + 6;
    const double w = width() - x - 9;
    const TovraTextStyle ns = TovraContext::body(c, {.color = c.ink, .size = 11, .weight = 700});
    // Without progress the name is centred alone, so no gap is left for a second line.
    if (m_player.progress.isEmpty()) {
        lineAt(p, QRectF(x, 0, w, height()), m_player.name, ns);
        return;
    }
    const TovraTextStyle ps = TovraContext::body(c, {.color = c.inkSoft, .size = 9});
    const double total = ns.lineHeight() + ps.lineHeight();
    // Centres the two lines as one block: line heights of 16 and 12 put the name at 8 and the
    // progress at 24 in a row of 44.
    const double top = height() / 2.0 - total / 2;
    lineAt(p, QRectF(x, top, w, ns.lineHeight()), m_player.name, ns);
    lineAt(p, QRectF(x, top + ns.lineHeight(), w, ps.lineHeight()), m_player.progress, ps);
}

// ---------------------------------------------------------------- rail

GameLiveRail::GameLiveRail(QWidget* parent) : QWidget(parent) {
    setObjectName(u"gameLiveRail"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 14, 12, 14);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    // This widget paints nothing; it only holds a place in the layout, and paintEvent() finds it
    // by name to draw the dot there.
    auto* dot = new QWidget;
    dot->setFixedSize(7, 7);
    dot->setObjectName(u"liveDot"_s);
    head->addWidget(dot, 0, Qt::AlignVCenter);
    head->addWidget(new TovraLabel(u"正在玩"_s, TovraLabel::heading(15)));
    head->addStretch();
    col->addLayout(head);
    col->addSpacing(10);
    m_scroll = bareScroll(Qt::Vertical);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    m_list = new QVBoxLayout(body);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    // The closing stretch pushes the rows to the top. setPlayers() relies on it staying the last
    // item.
    m_list->addStretch();
    m_scroll->setWidget(body);
    body->setAutoFillBackground(false);
    col->addWidget(m_scroll, 1);
    m_empty = new TovraLabel(u"还没有人在玩"_s, TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }));
    m_empty->setObjectName(u"liveEmpty"_s);
    static_cast<QLabel*>(m_empty)->setAlignment(Qt::AlignCenter);
    // The same stretch as the scroll area; since only one of the two is shown at a time, that one
    // takes all the space below the heading.
    col->addWidget(m_empty, 1);
    setPlayers({});
}

bool GameLiveRail::showsEmptyText() const { return !m_empty->isHidden(); }

// Unlike the bar it sets no limit: each entry of the array gets a row, and the list scrolls.
void GameLiveRail::setPlayers(const QJsonArray& players) {
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const QJsonValue& v : players) {
        auto* row = new GameLiveRailRow(livePlayerOf(v));
        // Inserts before the closing stretch, so rows keep the array's order. The layout also
        // gives the row its parent.
        m_list->insertWidget(m_list->count() - 1, row);
        m_rows.append(row);
    }
    m_empty->setVisible(players.isEmpty());
    m_scroll->setVisible(!players.isEmpty());
}

void GameLiveRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    // The sheet colour at alpha 238 of 255 lets a little of what lies behind show through.
    p.fillRect(rect(), ColorMath::withAlpha(c.sheet(), 238));
    p.fillRect(QRectF(0, 0, 1, height()), c.line);
    if (QWidget* dot = findChild<QWidget*>(u"liveDot"_s)) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(id.primary));
        // The dot is a direct child of the rail, so its geometry is already in the coordinates
        // this painter uses.
        p.drawEllipse(QRectF(dot->geometry()));
    }
}
