/*
 * Builds the draw page around a PlayDrawController, which holds the state. The buttons call the
 * controller, it signals a change, and sync() copies the result, button label, cooldown line and
 * record list state into the widgets. The controller's callbacks for toasts, haptics and
 * visibility are set before it is opened. Sharing takes another path: the result card is rendered
 * to a PNG in memory and handed to the share sheet, and failures end in a toast.
 */
#include "games/ui/play_page.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/share_sheet.h"
#include "services/haptics.h"
#include "theme/box_painter.h"
#include "theme/shadow_painter.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/failure_text.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {

// The icons are bare SVG shapes without a root element; the ghost buttons and the panel's refresh
// icon pass theirs through strokeSvg() before painting.
const QString kPlayImageIcon =
    u"<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"3\"/><circle cx=\"9\" cy=\"10\" r=\"2\"/>"
    u"<path d=\"m21 16-5-5-8 9\"/>"_s;
const QString kPlayRefreshIcon = u"<path d=\"M21 12a9 9 0 1 1-2.64-6.36\"/><path d=\"M21 3v6h-6\"/>"_s;
const QString kPlayBackIcon = u"<path d=\"M19 12H5\"/><path d=\"m11 18-6-6 6-6\"/>"_s;
const QString kPlayDiceIcon =
    u"<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"3.5\"/><circle cx=\"9\" cy=\"9\" r=\"1\"/>"
    u"<circle cx=\"15\" cy=\"15\" r=\"1\"/><circle cx=\"15\" cy=\"9\" r=\"1\"/><circle cx=\"9\" cy=\"15\" r=\"1\"/>"_s;
constexpr int kPlayMaxWidth = 560;

}  // namespace

// ---------------------------------------------------------------- result view

PlayResultView::PlayResultView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"play-result"_s);
    setMinimumHeight(132);
    // Starts at 1, the end of a fade, so the current text is painted at full strength before any
    // change has happened.
    m_fade = new MotionValue(this, 1);
}

// sync() calls this on every controller change, so an unchanged result must return early or the
// fade would start over. Only a new text fades; a change of the drawing flag alone recolours the
// text at once. A text that arrives during a fade makes the present one the old one, and the one
// before it is dropped.
void PlayResultView::setResult(const QString& text, bool drawing) {
    if (text == m_text && drawing == m_drawing) return;
    if (text != m_text) {
        m_old = m_text;
        m_oldDrawing = m_drawing;
        m_fade->animate(0, 1, 180, QEasingCurve::OutCubic);
    }
    m_text = text;
    m_drawing = drawing;
    setAccessibleName(text);
    update();
}

void PlayResultView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const TovraTextOptions centred{.alignment = Qt::AlignCenter};
    auto draw = [&](const QString& text, bool drawing, double opacity) {
        // Skips the old text once the fade is over, and the empty text before the first result.
        if (text.isEmpty() || opacity <= 0) return;
        const TovraTextStyle st = TovraContext::display(drawing ? c.inkSoft : c.ink,
                                                        PlayDrawController::resultTextSize(text), {.weight = 700, .height = 1.5});
        p.setOpacity(opacity);
        TovraText::paint(p, QRectF(rect()), text, st, centred);
    };
    const double t = m_fade->value();
    // The two opacities add up to 1: at t = 0.25 the old text is drawn at 0.75 and the new one at
    // 0.25. Each keeps its own size and colour.
    draw(m_old, m_oldDrawing, 1 - t);
    draw(m_text, m_drawing, t);
}

// ---------------------------------------------------------------- ghost button

PlayGhostButton::PlayGhostButton(const QString& label, const QString& icon, QWidget* parent)
    : Pressable(parent), m_label(label), m_icon(icon) {
    setAccessibleName(label);
    setActive(true);
    PressableStyle s;
    s.pressedScale = 0.96;
    setStyle(s);
    setFixedHeight(48);
}

QSize PlayGhostButton::sizeHint() const {
    const TovraTextStyle st = TovraContext::body(TovraContext::c(this), {.size = 12, .weight = 500});
    // Label width rounded up, plus 15 for the icon, 6 for the gap and 36 for the ends: a label of
    // 40.2 px gives 41 + 57 = 98. The text style must match the one in paintContent(), or the
    // label no longer fits.
    return {int(std::ceil(TovraText::measure(m_label, st, 0).width())) + 15 + 6 + 36, 48};
}

TovraShadows PlayGhostButton::surfaceShadows() const { return AppShadows::sm(TovraContext::c(this)); }

void PlayGhostButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    TovraBoxPainter::paint(p, QRectF(rect()), height() / 2.0, {.fill = c.surface, .border = c.line});
    const TovraTextStyle st = TovraContext::body(c, {.color = c.ink2, .size = 12, .weight = 500});
    const double tw = TovraText::measure(m_label, st, 0).width();
    // Centres icon, gap and label as one block. At a width of 98 with a label of 40 the icon
    // starts at 18.5 and the label at 39.5.
    const double x = (width() - (15 + 6 + tw)) / 2;
    AppIcon::paint(p, QRectF(x, (height() - 15) / 2.0, 15, 15), strokeSvg(m_icon, 2), c.accentInk);
    TovraText::paint(p, QRectF(x + 21, 0, tw + 2, height()), m_label, st,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

// ---------------------------------------------------------------- community panel

namespace {

class PlayRefreshIcon : public Pressable {
public:
    explicit PlayRefreshIcon(QWidget* parent) : Pressable(parent) {
        setAccessibleName(u"刷新全站记录"_s);
        setActive(true);
        setFixedSize(24, 24);
    }

protected:
    void paintContent(QPainter& p) override {
        AppIcon::paint(p, QRectF(5, 5, 14, 14), strokeSvg(kPlayRefreshIcon, 2), TovraContext::c(this).inkSoft);
    }
    double surfaceRadius() const override { return 12; }
};

constexpr double kPlayHeader = 28;
// Measuring, painting and rowTexts() all stop at this many records; with different limits the
// panel's height would not fit its rows.
constexpr int kPlayRows = 20;

}  // namespace

// Keeps a reference to the controller and copies no records: each measurement and each paint reads
// the list afresh.
PlayCommunityPanel::PlayCommunityPanel(PlayDrawController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(u"play-community"_s);
    m_refresh = new PlayRefreshIcon(this);
    connect(m_refresh, &Pressable::activated, this, [this] { m_controller.refreshRemote(false); });
    m_spinner = new TovraSpinner(14, this);
    m_spinner->setColorFn([](const TovraColors& c) { return c.accent; });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Records win over everything else, so a refresh or a failed sync keeps the rows on screen.
// Without records, loading comes first, then an error, and only a list that is neither loading nor
// failed counts as empty.
QString PlayCommunityPanel::bodyState() const {
    const auto& records = m_controller.records();
    if (m_controller.loading() && records.isEmpty()) return u"loading"_s;
    if (!m_controller.remoteError() || !records.isEmpty()) return records.isEmpty() ? u"empty"_s : u"rows"_s;
    return u"error"_s;
}

QStringList PlayCommunityPanel::rowTexts() const {
    QStringList out;
    const auto& records = m_controller.records();
    for (int i = 0; i < std::min<qsizetype>(kPlayRows, records.size()); ++i) {
        const PlayRecord& r = records[i];
        out.append((r.you ? u"你"_s : r.name) + u' ' + PlayDrawController::timeText(r.ts) + u' ' + r.t);
    }
    return out;
}

bool PlayCommunityPanel::event(QEvent* e) {
    // Colours are read from the context while painting, so a new skin needs only a repaint.
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

double PlayCommunityPanel::rowHeight(const PlayRecord& r, double width) const {
    const TovraTextStyle rule = TovraContext::body(TovraContext::c(this), {.height = 1.45, .size = 12});
    // 24 for the name line, 4 between, the wrapped text and 12 below: a text 18 px high makes a
    // row of 58. The text loses 32 px of width to the disc and its gap, as in paintEvent().
    return 24 + 4 + TovraText::measure(r.t, rule, width - 32).height() + 12;
}

// Must follow the arrangement in paintEvent(). The header and its gap take 38 px, so loading comes
// to 62 and an error to 82. The 120 is an estimate for the time before sync() has created the
// empty state widget.
int PlayCommunityPanel::heightForWidth(int w) const {
    const QString state = bodyState();
    double h = kPlayHeader + 10;
    if (state == u"loading") h += 24;
    else if (state == u"empty") h += m_empty ? m_empty->sizeHint().height() : 120;
    else if (state == u"error") h += 44;
    else {
        const auto& records = m_controller.records();
        for (int i = 0; i < std::min<qsizetype>(kPlayRows, records.size()); ++i) h += rowHeight(records[i], w);
    }
    return int(std::ceil(h));
}

// Run after every controller change. The spinner and the refresh icon share one corner, so exactly
// one of them is switched on. The empty state widget exists only while the list is empty.
void PlayCommunityPanel::sync() {
    const bool loading = m_controller.loading();
    m_spinner->setVisible(loading);
    m_refresh->setVisible(!loading);
    const bool empty = bodyState() == u"empty";
    if (empty && !m_empty) {
        m_empty = new TovraEmptyState({.icon = kPlayDiceIcon, .title = u"还没有人抽"_s, .hint = u"做第一个吧"_s, .compact = true},
                                      this);
        // Qt does not show a child that is added to an already visible parent by itself.
        m_empty->show();
    } else if (!empty && m_empty) {
        delete m_empty;
        // Cleared because resizeEvent() and heightForWidth() test this pointer.
        m_empty = nullptr;
    }
    // Called directly to place a newly made empty state, as the panel's size may not change; the
    // argument is unused.
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

void PlayCommunityPanel::resizeEvent(QResizeEvent*) {
    m_refresh->move(width() - 24, 2);
    // Lands exactly on the refresh glyph, which is 14 px wide and sits 5 px inside its button:
    // width() - 24 + 5 across and 2 + 5 down.
    m_spinner->move(width() - 19, 7);
    if (m_empty) m_empty->setGeometry(0, int(kPlayHeader + 10), width(), m_empty->sizeHint().height());
}

void PlayCommunityPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    TovraText::paint(p, QRectF(0, 0, width() - 30, kPlayHeader), u"大家的抽签"_s, TovraContext::heading(c, {.size = 16}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    double y = kPlayHeader + 10;
    const QString state = bodyState();
    if (state == u"loading") {
        TovraText::paint(p, QRectF(0, y, width(), 24), u"正在同步全站记录…"_s,
                         TovraContext::body(c, {.color = c.inkSoft, .size = 13}));
        return;
    }
    if (state == u"error") {
        TovraText::paint(p, QRectF(0, y, width(), 22), u"暂时连不上全站记录"_s, TovraContext::body(c, {.color = c.ink2, .size = 13}));
        TovraText::paint(p, QRectF(0, y + 22, width(), 20), u"暂时连不上云端，稍后再试"_s,
                         TovraContext::body(c, {.color = c.inkSoft, .size = 11}));
        return;
    }
    // In the empty state the child widget paints itself, so only the header is drawn here.
    if (state != u"rows") return;
    const auto& records = m_controller.records();
    for (int i = 0; i < std::min<qsizetype>(kPlayRows, records.size()); ++i) {
        const PlayRecord& r = records[i];
        const double h = rowHeight(r, width());
        const QRectF disc(0, y, 24, 24);
        p.setPen(r.you ? Qt::NoPen : QPen(c.line2, 1));
        p.setBrush(r.you ? c.accent : c.surface2);
        p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        // Takes the last character of the name, not the first, and a question mark for an empty
        // name.
        const QString initial = r.name.isEmpty() ? u"?"_s : r.name.right(1);
        TovraText::paint(p, disc, initial, TovraContext::body(c, {.color = r.you ? c.onAccent : c.inkSoft, .size = 11, .weight = 600}),
                         {.alignment = Qt::AlignCenter, .wrap = false});
        const TovraTextStyle time = TovraContext::hand(c, c.inkSoft, 9);
        const QString when = PlayDrawController::timeText(r.ts);
        // The time is measured first and the name gets what is left: at a width of 300 with a time
        // of 40, the name has 220 px from x 32 and ends 8 px before the time.
        const double tw = TovraText::measure(when, time, 0).width();
        TovraText::paint(p, QRectF(32, y, width() - 32 - tw - 8, 24), r.you ? u"你"_s : r.name,
                         TovraContext::body(c, {.color = r.you ? c.accentInk : c.inkSoft, .size = 12, .weight = 500}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
        TovraText::paint(p, QRectF(width() - tw, y, tw, 24), when, time,
                         {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
        TovraText::paint(p, QRectF(32, y + 26, width() - 32, h - 26), r.t,
                         TovraContext::body(c, {.color = c.ink2, .height = 1.45, .size = 12}));
        y += h;
    }
}

// ---------------------------------------------------------------- page

PlayPage::PlayPage(QWidget* parent) : PlayPage(std::nullopt, parent) {}

PlayPage::PlayPage(std::optional<std::uint64_t> seed, QWidget* parent)
    : QWidget(parent), m_controller(new PlayDrawController(seed, this)) {
    setObjectName(u"play-page"_s);
    m_column = new QWidget;
    m_column->setMaximumWidth(kPlayMaxWidth);
    auto* col = new QVBoxLayout(m_column);
    // Leaves room for the back button, which resizeEvent() places by hand from the same window
    // inset; the two must shift together.
    col->setContentsMargins(20, 72 + TovraWindowInsets::top(), 20, 40);
    col->setSpacing(0);
    auto* title = new TovraLabel(u"无畏契约 · 玩法抽签"_s, [](const TovraColors& c) {
        return TovraContext::display(c.ink, 30, {.weight = 700});
    });
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(6);
    auto* line = new TovraLabel(u"不知道这局怎么玩？抽一个，整活正式开始。"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
    line->setWordWrap(true);
    col->addWidget(line);
    col->addSpacing(18);

    m_resultView = new PlayResultView;
    m_resultCard = new TovraCard(m_resultView);
    m_resultCard->setObjectName(u"play-card"_s);
    m_resultCard->setPadding(QMargins(24, 24, 24, 24));
    m_resultCard->setFixedHeight(180);
    col->addWidget(m_resultCard);
    col->addSpacing(14);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_draw = new TovraButton(u"开始抽取"_s, TovraButtonStyle::accent);
    m_draw->setObjectName(u"play-draw"_s);
    m_draw->setHeight(48);
    m_draw->setExpand(true);
    m_share = new PlayGhostButton(u"分享截图"_s, kPlayImageIcon);
    m_share->setObjectName(u"play-share"_s);
    m_refresh = new PlayGhostButton(u"刷新"_s, kPlayRefreshIcon);
    m_refresh->setObjectName(u"play-refresh"_s);
    row->addWidget(m_draw, 1);
    row->addWidget(m_share);
    row->addWidget(m_refresh);
    col->addLayout(row);
    col->addSpacing(8);
    m_cooldown = new TovraLabel({}, TovraLabel::body(11, [](const TovraColors& c) { return c.accentInk; }));
    m_cooldown->setObjectName(u"play-cooldown"_s);
    col->addWidget(m_cooldown);
    col->addSpacing(12);

    m_community = new PlayCommunityPanel(*m_controller);
    auto* communityCard = new TovraCard(m_community);
    communityCard->setPadding(QMargins(20, 18, 20, 14));
    col->addWidget(communityCard);
    col->addSpacing(16);
    auto* footer = new TovraLabel(u"玩法仅供参考，快乐第一。"_s, TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }));
    footer->setAlignment(Qt::AlignHCenter);
    col->addWidget(footer);
    col->addStretch(1);

    auto* centre = new QWidget;
    auto* centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    centreRow->addStretch(1);
    // With a stretch of 100 against 1 on each side, the column takes nearly the whole width until
    // it reaches its maximum. Beyond that the side stretches share the rest: at 1000 px it gets
    // 560 with 220 on either side.
    centreRow->addWidget(m_column, 100);
    centreRow->addStretch(1);
    centre->setAutoFillBackground(false);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the content widget inside the viewport, which would otherwise
    // hide the page's background.
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    TovraScrollBehavior::apply(m_scroll);
    m_scroll->setWidget(centre);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new TovraBackground(m_scroll));

    // A child of the page and not of the scroll area, so it stays in place while the content
    // scrolls.
    m_back = new TovraGlassIconButton(strokeSvg(kPlayBackIcon, 2.2), u"返回"_s, 40, this);
    m_back->setObjectName(u"play-back"_s);
    connect(m_back, &Pressable::activated, this, [this] { popOrHome(this); });

    connect(m_draw, &Pressable::activated, m_controller, &PlayDrawController::press);
    connect(m_share, &Pressable::activated, this, [this] { shareShot(); });
    connect(m_refresh, &Pressable::activated, m_controller, &PlayDrawController::refreshButton);
    // The callbacks are in place before open() below, so whatever it triggers can already reach
    // the page.
    m_controller->onToast = [this](const QString& text) { AppToast::show(this, text); };
    m_controller->onHaptic = [] { Haptics::impact(u"selection"_s); };
    m_controller->isShown = [this] { return isVisible(); };
    connect(m_controller, &Notifier::changed, this, &PlayPage::sync);
    // The back button is created after the others, so its place at the front of the Tab order has
    // to be set explicitly.
    setTabOrder(m_back, m_draw);
    setTabOrder(m_draw, m_share);
    setTabOrder(m_share, m_refresh);
    // Fills the widgets from the controller's initial state, without waiting for its first change
    // signal.
    sync();
    // The state is read at once; the list and the timers start here too, so
    // a page built for a transition is already filling.
    m_controller->open();
}

// The controller is a child and is destroyed only after this destructor has run; a change
// signalled in between would call sync() on a page that is already partly gone.
PlayPage::~PlayPage() { disconnect(m_controller, nullptr, this, nullptr); }

void PlayPage::sync() {
    m_resultView->setResult(m_controller->result(), m_controller->drawing());
    m_draw->setLabel(m_controller->buttonLabel());
    m_draw->setButtonStyle(m_controller->buttonAccent() ? TovraButtonStyle::accent : TovraButtonStyle::surface);
    const QString cd = m_controller->cooldownLine();
    m_cooldown->setText(cd);
    // Hidden while empty, so the label takes no height in the column.
    m_cooldown->setVisible(!cd.isEmpty());
    m_community->sync();
}

void PlayPage::resizeEvent(QResizeEvent*) {
    m_back->move(16, 16 + TovraWindowInsets::top());
    // Keeps the button above the scroll area, which covers the whole page.
    m_back->raise();
}

void PlayPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_back->raise();
}

// Renders at 2.5 times the card's logical size: a card of 300 by 180 becomes 750 by 450 pixels.
// The device pixel ratio lets render() go on working in logical units. Returns an empty array if
// encoding fails.
QByteArray PlayPage::resultPng() const {
    const double ratio = 2.5;
    QImage image(m_resultCard->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, so it must be cleared. Rendering with DrawChildren
    // alone leaves out the window background, so what the card does not paint stays transparent.
    image.fill(Qt::transparent);
    m_resultCard->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

QCoro::Task<void> PlayPage::shareShot() {
    // The page may be closed while the share sheet is open, so after the wait it is reached only
    // through this pointer.
    QPointer<PlayPage> self(this);
    try {
        const QByteArray png = resultPng();
        if (png.isEmpty()) throw ShareFailed("PNG encoding failed");
        ShareRequest request;
        request.text = u"Tovra · 玩法抽签"_s;
        // The card's rectangle in global coordinates goes along as the request's origin.
        request.origin = QRect(m_resultCard->mapToGlobal(QPoint(0, 0)), m_resultCard->size());
        request.files.append({png, u"image/png"_s, u"tovra_play_"_s + QString::number(Clock::nowMs()) + u".png"_s});
        co_await ShareSheet::present(std::move(request));
    } catch (const ShareFailed& e) {
        // Tells the cases apart by the exception's text, so this string must match the one thrown
        // when there is no share sheet. Any other text, such as the encoding failure above, gives
        // the message about the image.
        const bool noSheet = QString::fromUtf8(e.what()) == u"no share sheet"_s;
        if (self) AppToast::show(self, u"截图失败："_s + (noSheet ? u"这台设备没有可用的分享方式"_s : u"图片没能保存"_s));
    } catch (const std::exception& e) {
        if (self) AppToast::show(self, u"截图失败："_s + failureText(e));
    }
}
