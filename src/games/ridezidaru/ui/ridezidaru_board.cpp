/*
 * Builds the game board as a stack of full-size child widgets: a painted pond, fading layers for
 * play, intro, title and toast, and two overlays made on demand for the end card and the level
 * select. The controller holds the state; the layers read it and send taps back through its
 * methods. A change in the controller or its HUD runs refresh(), which sets what is shown, lays
 * out each layer and then syncs the overlays. The frame notifier takes the lighter onFrame() path,
 * which repaints the pond and updates what moves. Sizes derive from one scale factor based on the
 * board's width.
 */
#include "games/ridezidaru/ui/ridezidaru_board.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "games/game_identity.h"
#include "games/ridezidaru/levels.h"
#include "games/ridezidaru/pond_painter.h"
#include "games/ridezidaru/ridezidaru_controller.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/motion_views.h"
#include "games/ridezidaru/ui/ringwave_controls.h"
#include "widgets/text_button.h"
#include "games/ui/game_controls.h"
#include "widgets/tovra_label.h"

using namespace ridezidaru;
using namespace RingLook;

namespace {

// Shared by the two cached pond pictures, the title's wash and both overlays. They are drawn over
// one another, so their corners line up only while they use the same radius.
constexpr double kBoardRadius = 18;
const QEasingCurve kOutCubic(QEasingCurve::OutCubic);

// Colours and accent come from this one identity entry; the key string has to match the entry's
// key in the identity table.
const GameIdentity& ringIdentity() { return identityOf(QStringLiteral("gridezidaru")); }

// The accent is optional in the identity; without one, gold from the game's look is used.
QColor accentColor() {
    const GameIdentity& id = ringIdentity();
    return QColor::fromRgba(id.accent.value_or(gold));
}

// The style is captured by value and the theme colours passed to the function are ignored, so
// these labels keep the game's own colours when the app theme changes. They let mouse events
// through, so text lying over a control or the pond does not swallow a press.
TovraLabel* label(const QString& text, const TovraTextStyle& style, QWidget* parent) {
    auto* l = new TovraLabel(text, [style](const TovraColors&) { return style; }, parent);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// Replaces the style function rather than editing a style, so refresh() can be called again with
// another scale or colour and the last call wins.
void restyle(TovraLabel* l, const TovraTextStyle& style) {
    l->setStyleFn([style](const TovraColors&) { return style; });
}

// Plain text cut to one line at `width` with an ellipsis.
void setElided(TovraLabel* l, const QString& text, int width) {
    // A width below zero is treated as 0. The accessible name keeps the full text, so a screen
    // reader does not get the shortened form.
    l->setText(l->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width)));
    l->setAccessibleName(text);
}

// Total over the maximum: with 7 stars the text is "7/" followed by kMaxStars.
QString starText(int total) { return QStringLiteral("%1/%2").arg(total).arg(RidezidaruController::kMaxStars); }

// Shown and hidden by fading; an input layer takes no input while hidden.
// A layer spans the whole board, so presses on a shown input layer away from
// its controls are handed to the pond below: a drag there walks the bell.
class FadeLayer : public QWidget {
public:
    // The value starts at 1 and m_target at true, so a new layer counts as shown: a first
    // setShown(true) returns at once, while a first setShown(false) fades it out from full
    // opacity. A layer built without input lets the mouse through for its whole life; one with
    // input has this switched by sync().
    FadeLayer(QWidget* parent, int ms, bool input) : QWidget(parent), m_ms(ms), m_input(input) {
        m_v = new MotionValue(this, [this] { sync(); }, 1);
        if (!input) setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The cursor is copied once, at this call. If the lower widget changes its cursor later, this
    // layer keeps the old one.
    void passPointerTo(QWidget* below) {
        m_below = below;
        if (below) setCursor(below->cursor());
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { pass(e); }
    void mouseMoveEvent(QMouseEvent* e) override { pass(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { pass(e); }

private:
    // Without a target the event is ignored, so Qt offers it to the parent. With one, the event
    // stays accepted: Qt then sends the moves and the release of that press to this layer too, and
    // forwarding all three gives the pond a complete drag.
    void pass(QMouseEvent* e) {
        if (!m_below) {
            e->ignore();
            return;
        }
        // Both are children of the board.
        const QPointF at = m_below->mapFromParent(mapToParent(e->position()));
        // Only the local position is rewritten. The global position, buttons, modifiers and device
        // are kept, so the receiver sees the same press in its own coordinates.
        QMouseEvent copy(e->type(), at, e->globalPosition(), e->button(), e->buttons(), e->modifiers(), e->pointingDevice());
        QCoreApplication::sendEvent(m_below, &copy);
    }

public:
    // refresh() calls this on each state change, so the early return on an unchanged target
    // matters: without it each refresh would start the fade again. The direct sync() applies the
    // new visibility and input state at once instead of at the first animation step.
    void setShown(bool on) {
        if (on == m_target) return;
        m_target = on;
        m_v->animateTo(on ? 1 : 0, m_ms);
        sync();
    }
    bool shownTarget() const { return m_target; }
    double opacity() const { return m_v->value(); }

protected:
    // Runs on each step of the fade and right after a change of target. A layer on its way out
    // stays visible until its opacity is at most 0.001, but an input layer stops taking the mouse
    // as soon as the target flips, so its controls cannot be pressed while they fade.
    void sync() {
        const double v = m_v->value();
        const bool visible = m_target || v > 0.001;
        if (isVisible() != visible) setVisible(visible);
        if (m_input) setAttribute(Qt::WA_TransparentForMouseEvents, !m_target);
        applyMotionLook(this, MotionLook{.opacity = std::clamp(v, 0.0, 1.0), .scale = 1, .offset = {}});
    }

    int m_ms;
    bool m_input;
    // The state last asked for. The opacity in m_v trails behind it during a fade, so code that
    // needs to know whether the layer is wanted should read this and not isVisible().
    bool m_target = true;
    MotionValue* m_v;
    // A QPointer, so it reads as null once the widget below is deleted and pass() falls back to
    // ignoring the event.
    QPointer<QWidget> m_below;
};

}  // namespace

// ---- Pond ------------------------------------------------------------------

class PondLayer : public QWidget {
public:
    // The controller is held by reference, here and in the other layers, so it has to outlive the
    // board.
    PondLayer(RidezidaruController& c, QWidget* parent) : QWidget(parent), m_c(c) {
        setCursor(Qt::CrossCursor);
        setObjectName(QStringLiteral("kw-pond"));
        // Tells Qt not to clear the background before painting. paintEvent() must then cover the
        // whole widget, which it does because base() fills its entire pixmap, corners included.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The board's round corners are baked into the two cached pictures
        // (the pond never reaches them), so the frame paints with no clip.
        QPainter p(this);
        const double dpr = devicePixelRatioF();
        p.setRenderHint(QPainter::Antialiasing);
        p.drawPixmap(0, 0, base(dpr));
        // The pond gets the board's area less 4 on each side: a board of 362 by 600 gives a pond
        // of 354 by 592. It is drawn between the two pictures, so the shades and the rim lie over
        // it.
        PondPainter(m_c.engine(), QRectF(4, 4, width() - 8, height() - 8), !m_c.showTitle(), &m_c.echoStones()).paint(p);
        p.drawPixmap(0, 0, shades(dpr));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The mouse uses pointer id 0 throughout; the move and the release must pass the same id
        // to belong to this press.
        m_c.pointerDown(0, RidezidaruController::PointerKind::mouse, e->buttons(), e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override { m_c.pointerMove(0, e->position()); }
    void mouseReleaseEvent(QMouseEvent*) override { m_c.pointerUp(0); }

private:
    QPainterPath roundedBoard() const {
        QPainterPath round;
        round.addRoundedRect(QRectF(rect()), kBoardRadius, kBoardRadius);
        return round;
    }
    // The window's colour in the corners and the backdrop inside them: it
    // changes with size and palette.
    const QPixmap& base(double dpr) {
        const QRgb window = palette().window().color().rgba();
        // A hit needs the same size, pixel ratio and window colour. The stored ratio starts at 0,
        // so the first call builds the picture. The returned reference points at the member and
        // shows the new picture after the next rebuild.
        if (m_baseSize == size() && m_baseDpr == dpr && m_baseWindow == window && !m_base.isNull()) return m_base;
        m_baseSize = size();
        m_baseDpr = dpr;
        m_baseWindow = window;
        // Rounded up so that a fractional pixel ratio leaves no bare strip at the right or bottom:
        // a width of 361 at 1.5 is 541.5 and becomes 542 device pixels.
        QPixmap pm(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))));
        pm.setDevicePixelRatio(dpr);
        // Filled before the clip is set, so the corners outside the rounded path keep the window
        // colour and the smoothed edge blends into it.
        pm.fill(palette().window().color());
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(roundedBoard());
        p.drawPixmap(0, 0, m_backdrop.pixmapFor(size(), dpr));
        // The painter has to finish before the pixmap is copied into the cache, since a pixmap
        // that is still being painted on cannot simply be shared.
        p.end();
        m_base = pm;
        return m_base;
    }
    // Tint, the two shades and the board's rim: they change only with size.
    const QPixmap& shades(double dpr) {
        // The palette is not part of this key, because nothing drawn here depends on the window
        // colour. If a palette colour is ever used below, it has to join the check as it does in
        // base().
        if (m_shadeSize == size() && m_shadeDpr == dpr) return m_shades;
        m_shadeSize = size();
        m_shadeDpr = dpr;
        const double W = width(), H = height(), s = RidezidaruBoard::uiScale(W);
        QPixmap pm(QSize(int(std::ceil(W * dpr)), int(std::ceil(H * dpr))));
        pm.setDevicePixelRatio(dpr);
        // A new pixmap has undefined contents. It must start out transparent, since it is laid
        // over the finished pond.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(roundedBoard());
        QLinearGradient tint(QPointF(0, 0), QPointF(0, 0.42 * H));
        tint.setColorAt(0, at(ringIdentity().primary, 0.16));
        tint.setColorAt(1, at(ringIdentity().primary, 0));
        p.fillRect(QRectF(0, 0, W, H), tint);
        // The scaled height is capped by a share of the board: at scale 1 a board 600 high gets
        // min(150, 216) = 150, one 300 high gets min(150, 108) = 108. With the bottom shade capped
        // at 0.48 of the height, the two cover at most 0.84 of it and do not meet.
        const double top = std::min(150 * s, 0.36 * H);
        QLinearGradient ts(QPointF(0, 0), QPointF(0, top));
        ts.setColorAt(0, QColor::fromRgba(0xCC030A0B));
        ts.setColorAt(1, at(deepWater, 0));
        p.fillRect(QRectF(0, 0, W, top), ts);
        // The same cap for the lower shade: at scale 1 a height of 600 gives min(250, 288) = 250,
        // and 400 gives min(250, 192) = 192.
        const double bottom = std::min(250 * s, 0.48 * H);
        QLinearGradient bs(QPointF(0, H - bottom), QPointF(0, H));
        bs.setColorAt(0, at(deepWater, 0));
        bs.setColorAt(1, QColor::fromRgba(0xF2030A0B));
        p.fillRect(QRectF(0, H - bottom, W, bottom), bs);
        QColor rim = accentColor();
        rim.setAlphaF(0.28f);
        // The clip follows the same curve as the rim and would shave the outer half of its
        // smoothed corners. The half-unit inset below puts the one-unit line on whole pixels
        // instead of straddling two.
        p.setClipping(false);
        p.setPen(QPen(rim, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), kBoardRadius, kBoardRadius);
        p.end();
        m_shades = pm;
        return m_shades;
    }

    RidezidaruController& m_c;
    BackdropCache m_backdrop;
    QPixmap m_base;
    QSize m_baseSize;
    double m_baseDpr = 0;
    QRgb m_baseWindow = 0;
    QPixmap m_shades;
    QSize m_shadeSize;
    double m_shadeDpr = 0;
};

// ---- HUD -------------------------------------------------------------------

class HudLayer : public FadeLayer {
public:
    // Creates the labels empty; their texts come with the first refresh(). The sound button only
    // asks the controller to toggle, and its icon changes when refresh() next reads soundOn().
    HudLayer(RidezidaruController& c, QWidget* parent) : FadeLayer(parent, 400, true), m_c(c) {
        m_level = label({}, sans(13, QColor::fromRgba(mint), 600), this);
        m_name = label({}, serif(20, QColor::fromRgba(paper), 700), this);
        m_name->setObjectName(QStringLiteral("kw-hud-name"));
        m_bell = label(QStringLiteral("铃息"), sans(13, QColor::fromRgba(mint), 500), this);
        m_petalWord = label(QStringLiteral("花瓣"), sans(13, QColor::fromRgba(mint), 500), this);
        m_petals = label({}, TovraContext::hand(TovraContext::theme().colors(), QColor::fromRgba(coral), 13), this);
        m_petals->setObjectName(QStringLiteral("kw-hud-petals"));
        m_stars = label({}, TovraContext::hand(TovraContext::theme().colors(), QColor::fromRgba(gold), 13), this);
        m_stars->setObjectName(QStringLiteral("kw-hud-stars"));
        m_sound = new RingCircleButton(QStringLiteral("声音"), 32, 1, this);
        m_sound->setObjectName(QStringLiteral("kw-sound"));
        connect(m_sound, &Pressable::activated, this, [this] { m_c.toggleSound(); });
    }

    // Copies the HUD snapshot into the widgets and ends in relayout(), because new texts change
    // the size hints the positions are computed from.
    void refresh(double s) {
        const GameHudSnapshot& h = m_c.hud().value();
        m_s = s;
        // Level indexes start at 0 and are shown from 1.
        m_level->setText(QStringLiteral("第 %1 关").arg(h.levelIndex + 1));
        // The full name is kept because the width it may take is known only in relayout().
        // Shortening starts from this text each time, so a wider board brings cut letters back.
        m_nameText = h.levelName;
        m_petals->setText(QStringLiteral("%1/%2").arg(h.petalsInBay).arg(h.petalCount));
        m_stars->setText(QStringLiteral("星数 ") + starText(m_c.starTotal()));
        const bool on = m_c.soundOn();
        m_sound->setAccessibleName(on ? QStringLiteral("关闭声音") : QStringLiteral("打开声音"));
        m_sound->setIcon(on ? QStringLiteral("<path d=\"M4 9v6h4l5 4V5L8 9z\"/><path d=\"M16 9a4 4 0 0 1 0 6\"/>"
                                             "<path d=\"M18.5 6.5a8 8 0 0 1 0 11\"/>")
                            : QStringLiteral("<path d=\"M4 9v6h4l5 4V5L8 9z\"/><path d=\"M17 10l4 4M21 10l-4 4\"/>"),
                         on ? at(paper, 0.85) : at(paper, 0.42));
        while (int(m_dots.size()) < h.maxCharges) m_dots.push_back(new RingChargeDot(false, s, this));
        // Dots are added when a level needs more and hidden when it needs fewer; none are removed.
        // Going from a maximum of 12 to 8 leaves 12 widgets with the last 4 hidden, which is why
        // the counters below also test visibility.
        for (size_t i = 0; i < m_dots.size(); ++i) {
            m_dots[i]->setVisible(qint64(i) < h.maxCharges);
            m_dots[i]->setScale(s);
            m_dots[i]->setFilled(qint64(i) < h.charges);
        }
        relayout();
    }
    // Counts what is really on screen: isVisible() is false for a child of a hidden layer, so the
    // result is 0 while the HUD itself is hidden.
    int filledDots() const {
        int n = 0;
        for (auto* d : m_dots) n += d->isVisible() && d->filled() ? 1 : 0;
        return n;
    }
    int shownDots() const {
        int n = 0;
        for (auto* d : m_dots) n += d->isVisible() ? 1 : 0;
        return n;
    }

    // The right column is measured first and the left one gets the rest, but at least 60. At width
    // 362 and scale 1, a right column 80 wide starts at 362 - 14 - 80 = 268 and leaves 268 - 14 -
    // 10 = 244 for the level name and the dots. It also runs on a resize, so it uses the scale and
    // name stored by the last refresh().
    void relayout() {
        const double s = m_s;
        const int pad = int(14 * s);
        const int top = int(12 * s);
        // The button keeps a usable size at both ends: scale 0.66 would give 21 and is raised to
        // 28, while scale 1.12 would give 35.84 and is held at 34.
        const int sound = int(std::clamp(32 * s, 28.0, 34.0));
        m_sound->setMetrics(sound, s);
        const int rightW = std::max({sound, m_stars->sizeHint().width(),
                                     m_petalWord->sizeHint().width() + 6 + m_petals->sizeHint().width()});
        const int rightX = width() - pad - rightW;
        m_sound->move(width() - pad - sound, top);
        int y = top + sound + int(6 * s);
        const QSize pw = m_petalWord->sizeHint(), pc = m_petals->sizeHint();
        m_petals->setGeometry(width() - pad - pc.width(), y, pc.width(), pc.height());
        m_petalWord->setGeometry(m_petals->x() - 6 - pw.width(), y, pw.width(), pw.height());
        y += std::max(pw.height(), pc.height()) + 2;
        const QSize st = m_stars->sizeHint();
        m_stars->setGeometry(width() - pad - st.width(), y, st.width(), st.height());

        const int leftW = std::max(60, rightX - pad - int(10 * s));
        const QSize lv = m_level->sizeHint();
        const QSize nm = m_name->sizeHint();
        const int rowH = std::max(lv.height(), nm.height());
        // The two labels share a row but differ in font size. The smaller one is set against the
        // bottom of the row, 2 higher, so that it sits near the name's baseline.
        m_level->setGeometry(pad, top + rowH - lv.height() - 2, lv.width(), lv.height());
        const int nameX = pad + lv.width() + int(8 * s);
        // The width must be set before setElided(), which cuts the text to the label's current
        // width. When the level label uses up the whole column the width is 0 rather than
        // negative.
        m_name->setGeometry(nameX, top, std::max(0, pad + leftW - nameX), nm.height());
        setElided(m_name, m_nameText, m_name->width());
        const int by = top + rowH + int(6 * s);
        const QSize bl = m_bell->sizeHint();
        m_bell->setGeometry(pad, by, bl.width(), bl.height());
        // The dots wrap inside the free width, 3.4 s apart.
        const int dot = m_dots.empty() ? 0 : m_dots.front()->sizeHint().width();
        const double gap = 3.4 * s;
        const double step = 6 * s + gap;
        const double x0 = pad + bl.width() + 8 * s;
        // With a 30-wide label at scale 1, x0 is 14 + 30 + 8 = 52, and a left column ending at 258
        // gives 206 / 9.4, so 21 dots a row; the dot with index 21 opens the second row. The lower
        // bound of 1 keeps the modulo and division below from dividing by zero.
        const int perRow = std::max(1, int((pad + leftW - x0) / step));
        for (size_t i = 0; i < m_dots.size(); ++i) {
            const int col = int(i) % perRow, row = int(i) / perRow;
            // Positions are computed for the centre of a drawn dot, 6 s wide. The widget's own
            // size comes from its size hint and may differ, so half of that is taken off
            // afterwards.
            const double cx = x0 + col * step + 3 * s;
            const double cy = by + bl.height() / 2.0 + row * (bl.height() * 0.9);
            m_dots[i]->setGeometry(int(std::round(cx - dot / 2.0)), int(std::round(cy - dot / 2.0)), dot, dot);
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    RidezidaruController& m_c;
    double m_s = 1;
    QString m_nameText;
    TovraLabel *m_level, *m_name, *m_bell, *m_petalWord, *m_petals, *m_stars;
    RingCircleButton* m_sound;
    std::vector<RingChargeDot*> m_dots;
};

// ---- Hint and tutorial -------------------------------------------------------

class HintPanel : public QWidget {
public:
    explicit HintPanel(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("kw-hint")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(at(gold, 0.22), 1));
        p.setBrush(QColor::fromRgba(0xD9061415));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// A tick or ring in front of a tutorial row.
class TickMark : public QWidget {
public:
    TickMark(int side, QWidget* parent) : QWidget(parent) {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setDone(bool done) {
        m_done = done;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QString svg = m_done ? QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8 12.5l2.6 2.6L16 9.6\"/>")
                                   : QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/>");
        AppIcon::paint(p, QRectF(rect()), svg, m_done ? QColor::fromRgba(mint) : at(paper, 0.3));
    }

private:
    bool m_done = false;
};

// One panel with two contents. The first level shows a heading, a count and three steps to tick
// off; the other levels show a gold dot and the level's hint. Both sets of widgets exist from the
// start and refresh() switches their visibility. The layer takes no input, so the panel never
// blocks a drag on the pond.
class HintLayer : public FadeLayer {
public:
    HintLayer(RidezidaruController& c, QWidget* parent) : FadeLayer(parent, 600, false), m_c(c) {
        m_panel = new HintPanel(this);
        m_dot = new QWidget(m_panel);
        m_text = label({}, {}, m_panel);
        m_text->setWordWrap(true);
        m_header = label(QStringLiteral("教学 · 三步"), {}, m_panel);
        m_count = label({}, {}, m_panel);
        const QStringList rows = {QStringLiteral("拖动水面，走一步"), QStringLiteral("按住重叩，蓄满松手"),
                                  QStringLiteral("让花瓣落进湾心")};
        for (const QString& r : rows) {
            m_ticks.push_back(new TickMark(16, m_panel));
            m_rows.push_back(label(r, {}, m_panel));
        }
        m_dot->setFixedSize(8, 8);
        m_dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The dot is a plain QWidget without a class of its own; eventFilter() below does its
        // painting.
        m_dot->installEventFilter(this);
    }

    // Besides running with the board's refresh, this is called on each frame while the tutorial is
    // shown, so that the ticks keep up with the engine. Work added here runs at that rate.
    void refresh(double s, int W) {
        const GameHudSnapshot& h = m_c.hud().value();
        m_tutorial = h.levelIndex == 0;
        const Engine& e = m_c.engine();
        // Worked out anew on each call and not remembered here: the first and third follow the
        // engine's present state, the second comes from the controller. The order has to match the
        // three row texts made in the constructor.
        const bool done[3] = {e.steps > 0, m_c.knockTried(), e.petalsInBay() > 0};
        int n = 0;
        for (bool d : done) n += d ? 1 : 0;
        const double hintSize = std::max(12 * s, 13.0);
        // At scales up to 1.12 the scaled size is at most 12.32, so the rows stay at 13; the hint
        // text above starts to grow only past a scale of about 1.08.
        const double rowSize = std::max(11 * s, 13.0);
        restyle(m_text, sans(hintSize, at(paper, 0.86), 500));
        m_text->setText(levelAt(h.levelIndex).hint);
        restyle(m_header, sans(rowSize, QColor::fromRgba(gold), 700));
        restyle(m_count, sans(rowSize, QColor::fromRgba(mint), 600));
        m_count->setText(QStringLiteral("%1/3").arg(n));
        for (int i = 0; i < 3; ++i) {
            m_ticks[size_t(i)]->setDone(done[i]);
            restyle(m_rows[size_t(i)], sans(rowSize, done[i] ? QColor::fromRgba(paper) : at(paper, 0.5), 500));
        }
        m_text->setVisible(!m_tutorial);
        m_dot->setVisible(!m_tutorial);
        m_header->setVisible(m_tutorial);
        m_count->setVisible(m_tutorial);
        for (int i = 0; i < 3; ++i) {
            m_ticks[size_t(i)]->setVisible(m_tutorial);
            m_rows[size_t(i)]->setVisible(m_tutorial);
        }
        m_panel->setAccessibleName(m_tutorial ? QStringLiteral("教学 · 三步 %1/3").arg(n) : m_text->text());
        // At width 362 and scale 1 this is min(340, 334) = 334, which leaves a margin of 14 on
        // each side.
        const int pw = int(std::min(340 * s, W - 28.0));
        const int pad = 12;
        int y = pad;
        if (m_tutorial) {
            const QSize hs = m_header->sizeHint(), cs = m_count->sizeHint();
            m_header->setGeometry(pad, y, hs.width(), hs.height());
            m_count->setGeometry(pw - pad - cs.width(), y, cs.width(), cs.height());
            y += hs.height() + 6;
            for (int i = 0; i < 3; ++i) {
                const QSize rs = m_rows[size_t(i)]->sizeHint();
                // Centres the 16-high tick on the row's height; the text starts 24 from the tick's
                // left edge, leaving 8 between them.
                m_ticks[size_t(i)]->move(pad, y + (rs.height() - 16) / 2);
                m_rows[size_t(i)]->setGeometry(pad + 24, y, pw - pad * 2 - 24, rs.height());
                y += rs.height() + 4;
            }
            // The loop has already added a gap of 4 after the last row. Taking it off here makes
            // the bottom padding equal to the 12 at the top.
            y += pad - 4;
        } else {
            // The 16 taken off is the dot's 8 plus a gap of 8. A 334-wide panel leaves 334 - 24 -
            // 16 = 294 for the text, and the panel's height then follows from how the text wraps
            // at that width.
            const int tw = pw - pad * 2 - 16;
            const int th = m_text->heightForWidth(tw);
            // Aligns the dot with the first line of text, not with the whole block: at size 13 it
            // starts 9 - 4 = 5 below the text's top.
            m_dot->move(pad, y + int(hintSize * 0.7) - 4);
            m_text->setGeometry(pad + 16, y, tw, th);
            y += th + pad;
        }
        m_panel->setGeometry((width() - pw) / 2, 96, pw, y);
    }
    bool tutorial() const { return m_tutorial; }
    QWidget* panel() const { return m_panel; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_dot && e->type() == QEvent::Paint) {
            QPainter p(m_dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(gold));
            p.drawEllipse(QRectF(1, 1, 6, 6));
            // Returning true ends the handling of the paint event here. The disc is 6 wide in an
            // 8-wide widget, which leaves room for its smoothed edge.
            return true;
        }
        return FadeLayer::eventFilter(o, e);
    }

private:
    RidezidaruController& m_c;
    bool m_tutorial = false;
    HintPanel* m_panel;
    QWidget* m_dot;
    TovraLabel *m_text, *m_header, *m_count;
    std::vector<TickMark*> m_ticks;
    std::vector<TovraLabel*> m_rows;
};

// ---- Bottom bar --------------------------------------------------------------

class BottomLayer : public FadeLayer {
public:
    BottomLayer(RidezidaruController& c, QWidget* parent) : FadeLayer(parent, 400, true), m_c(c) {
        m_undo = new RingCircleButton(QStringLiteral("撤销"), 50, 1, this);
        m_undo->setObjectName(QStringLiteral("kw-undo"));
        m_restart = new RingCircleButton(QStringLiteral("重开"), 50, 1, this);
        m_restart->setObjectName(QStringLiteral("kw-restart"));
        m_select = new RingCircleButton(QStringLiteral("选关"), 50, 1, this);
        m_select->setObjectName(QStringLiteral("kw-open-select"));
        m_knock = new RingKnockButton(84, 1, this);
        m_knock->setObjectName(QStringLiteral("kw-knock"));
        // The ring is drawn from the engine at the time of painting, so it shows the current
        // charge as long as something asks the button to repaint; onFrame() does that while
        // charging.
        m_knock->setRingPainter([this](QPainter& p, QSizeF size) { paintKnockRing(p, size, m_c.engine()); });
        connect(m_undo, &Pressable::activated, this, [this] { m_c.undo(); });
        connect(m_restart, &Pressable::activated, this, [this] { m_c.restart(); });
        connect(m_select, &Pressable::activated, this, [this] { m_c.openSelect(); });
        connect(m_knock, &RingKnockButton::pressedDown, this, [this] { m_c.knockStart(); });
        connect(m_knock, &RingKnockButton::releasedUp, this, [this] { m_c.knockEnd(); });
        connect(m_knock, &RingKnockButton::cancelled, this, [this] { m_c.knockCancel(); });
        // Enter on the focused knock button: one short knock.
        connect(m_knock, &Pressable::activated, this, [this] {
            // A button that is held down is already driven by pressedDown and releasedUp, so
            // activation must not begin a second knock on top of it.
            if (m_knock->isPressed()) return;
            m_c.knockStart();
            // The controller may not have started a knock. Ending one is right only if it reports
            // that a knock is now held.
            if (m_c.knockHeld()) m_c.knockEnd();
        });
        // The shake runs on the engine's clock and is stepped by the frame notifier, so the end
        // time handed to it must be in engine time as well.
        m_shake = new RingShake(&m_c.frame(), [this] { return m_c.engine().time; },
                                [this](double o) { m_knock->setShakeOffset(o); }, this);
    }

    void refresh(double s, double K) {
        const Engine& e = m_c.engine();
        m_s = s;
        m_k = K;
        m_undo->setMetrics(50 * s, s);
        m_restart->setMetrics(50 * s, s);
        m_select->setMetrics(50 * s, s);
        m_knock->setMetrics(K, s);
        // Undo looks enabled only with something in the history and no knock being held.
        m_undo->setDisabledLook(!(!e.history.empty() && !m_c.knockHeld()));
        // Needs at least 3 charges, the number shown under the button, and a level that allows the
        // heavy knock.
        m_knock->setAvailable(e.charges >= 3 && e.level.heavy);
        m_knock->setHeld(e.charging);
        const bool coaching = m_c.showCoach() && !m_c.knockHeld();
        m_knock->setSubLabel(coaching ? QStringLiteral("按住蓄力") : QStringLiteral("3"), coaching);
        // Passed on only when the controller reports a new end time; a refresh for some other
        // reason leaves the shake alone.
        if (m_shakeUntil != m_c.knockShakeUntil()) {
            m_shakeUntil = m_c.knockShakeUntil();
            m_shake->setShakeUntil(m_shakeUntil);
        }
        // Sets the glow for the new state right away instead of waiting for the next frame.
        onFrame();
        relayout();
    }

    // Charging comes before coaching, and the resting glow is what remains. The coaching pulse 0.5
    // + 0.5 × sin(4t) stays within 0..1 and repeats about every 1.57 units of engine time; at t =
    // 0 it is 0.5.
    void onFrame() {
        const Engine& e = m_c.engine();
        const bool coaching = m_c.showCoach() && !m_c.knockHeld();
        if (e.charging) m_knock->setGlow(RingKnockButton::Glow::held);
        else if (coaching) m_knock->setGlow(RingKnockButton::Glow::coaching, 0.5 + 0.5 * std::sin(4 * e.time));
        else m_knock->setGlow(RingKnockButton::Glow::rest);
        // The glow state stays the same for the whole charge, but the ring inside the button grows
        // with the engine, so it needs a repaint on each frame.
        if (e.charging) m_knock->update();
    }

    // Three circles from the left, the knock button at the right, all with their lower edge 12
    // above the board's. At scale 1 and width 362 the circles start at 14, 73 and 132 and the
    // 84-wide knock button at 264.
    void relayout() {
        const int side = int(14 * m_s);
        const int bottom = height() - 12;
        const int c = int(std::round(50 * m_s));
        const int gap = int(std::round(9 * m_s));
        m_undo->move(side, bottom - c);
        m_restart->move(side + c + gap, bottom - c);
        m_select->move(side + 2 * (c + gap), bottom - c);
        const int k = int(std::round(m_k));
        m_knock->move(width() - side - k, bottom - k);
    }
    RingKnockButton* knock() const { return m_knock; }
    RingShake* shake() const { return m_shake; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    RidezidaruController& m_c;
    double m_s = 1, m_k = 84;
    double m_shakeUntil = 0;
    RingCircleButton *m_undo, *m_restart, *m_select;
    RingKnockButton* m_knock;
    RingShake* m_shake;
};

// ---- Intro banner ------------------------------------------------------------

class IntroLayer : public FadeLayer {
public:
    IntroLayer(RidezidaruController& c, QWidget* parent) : FadeLayer(parent, 520, false), m_c(c) {
        m_box = new QWidget(this);
        m_box->setObjectName(QStringLiteral("kw-intro"));
        m_chapter = label({}, {}, m_box);
        m_name = label({}, {}, m_box);
        m_rule = new QWidget(m_box);
        // The thin rule is a bare widget filled with its palette's window colour, so it needs no
        // paint code.
        m_rule->setAutoFillBackground(true);
        QPalette pal = m_rule->palette();
        pal.setColor(QPalette::Window, at(gold, 0.7));
        m_rule->setPalette(pal);
        m_text = label({}, {}, m_box);
        m_text->setWordWrap(true);
        for (TovraLabel* l : {m_chapter, m_name, m_text}) l->setAlignment(Qt::AlignHCenter);
        // Starts at 1 so that the box is fully visible and in place when no entrance has been
        // played.
        m_entrance = new MotionValue(this, [this] { applyEntrance(); }, 1);
    }

    void refresh(double s, int W) {
        const LevelSpec& row = levelAt(m_c.levelIndex());
        // The index starts at -1, so the first refresh counts as a new level. The entrance is
        // played on a change of level and not on each refresh, and it is skipped while the title
        // is up.
        if (m_c.levelIndex() != m_shownLevel) {
            m_shownLevel = m_c.levelIndex();
            if (!m_c.showTitle()) m_entrance->animate(0, 1, 900, kOutCubic);
        }
        restyle(m_chapter, sans(10 * s, QColor::fromRgba(gold), 600, 2 * s));
        restyle(m_name, serif(36 * s, QColor::fromRgba(paper), 700, 4 * s));
        restyle(m_text, sans(11 * s, at(paper, 0.78), 500));
        m_chapter->setText(row.chapter);
        m_name->setText(row.name);
        m_text->setText(row.intro);
        const int bw = int(std::min(300 * s, W - 36.0));
        int y = 0;
        // Stacks the labels from the top: each takes the full box width, and y moves on by its
        // height plus the gap below. The final y is the height of the box.
        auto place = [&](QWidget* w, int h, int gapBelow) {
            w->setGeometry(0, y, bw, h);
            y += h + gapBelow;
        };
        place(m_chapter, m_chapter->sizeHint().height(), int(4 * s));
        place(m_name, m_name->sizeHint().height(), int(6 * s));
        m_rule->setGeometry((bw - int(30 * s)) / 2, y, int(30 * s), 1);
        y += int(10 * s);
        place(m_text, m_text->heightForWidth(bw), 0);
        // Must be stored before applyEntrance(), which centres the box from it. A resize calls
        // applyEntrance() as well and reuses this size.
        m_boxSize = QSize(bw, y);
        m_box->setAccessibleName(row.chapter + QLatin1Char(' ') + row.name + QLatin1Char(' ') + row.intro);
        applyEntrance();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPointF c(width() / 2.0, boxCentreY());
        QRadialGradient g(c, std::max(width(), height()) * 0.55);
        g.setColorAt(0, at(0xFF020809, 0.55));
        g.setColorAt(1, at(0xFF020809, 0));
        p.fillRect(rect(), g);
        // The name's soft glow.
        if (m_name->isVisible()) {
            // The name's geometry is relative to the box, while this paints in the layer, hence
            // the shift by the box's position.
            const QRect nr = m_name->geometry().translated(m_box->pos());
            QRadialGradient ng(QPointF(nr.center()), nr.height() * 1.2);
            ng.setColorAt(0, at(paper, 0.1 * m_entrance->value()));
            ng.setColorAt(1, at(paper, 0));
            p.fillRect(nr.adjusted(-nr.height(), -nr.height() / 2, nr.height(), nr.height() / 2), ng);
        }
    }
    void resizeEvent(QResizeEvent*) override { applyEntrance(); }

private:
    // Puts the centre at 0.31 of the height, a little above the middle: 300 - 114 = 186 on a board
    // 600 high.
    double boxCentreY() const { return height() / 2.0 - 0.38 * (height() / 2.0); }
    void applyEntrance() {
        const double v = m_entrance->value();
        const int x = (width() - m_boxSize.width()) / 2;
        const int y = int(boxCentreY() - m_boxSize.height() / 2.0);
        // On a low board the box would start above the edge; its top is held at 8 or lower down.
        m_box->setGeometry(x, std::max(8, y), m_boxSize.width(), m_boxSize.height());
        // The box fades in while it moves up: it begins 10 below its place at value 0 and reaches
        // it at 1.
        applyMotionLook(m_box, MotionLook{.opacity = v, .scale = 1, .offset = QPointF(0, 10 * (1 - v))});
        update();
    }

    RidezidaruController& m_c;
    QWidget* m_box;
    TovraLabel *m_chapter, *m_name, *m_text;
    QWidget* m_rule;
    QSize m_boxSize;
    int m_shownLevel = -1;
    MotionValue* m_entrance;
};

// ---- Title -------------------------------------------------------------------

class TitleBadge : public QWidget {
public:
    explicit TitleBadge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(at(gold, 0.8), 1));
        p.setBrush(at(0xFF07181A, 0.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::small(), AppRadii::small());
        TovraText::paint(p, QRectF(rect()), QStringLiteral("铃"), serif(height() * 0.5, QColor::fromRgba(gold), 700),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }
};

// The start screen: one centred column of badge, texts and two buttons over a dark wash. refresh()
// sets texts and visibility from the saved progress, and relayout() then stacks what is left
// visible. Until progress has loaded, both buttons are held back, so a game cannot be started
// before it is known where to resume.
class TitleLayer : public FadeLayer {
public:
    TitleLayer(RidezidaruController& c, QWidget* parent) : FadeLayer(parent, 650, true), m_c(c) {
        setObjectName(QStringLiteral("kw-title"));
        m_badge = new TitleBadge(this);
        m_title = label(QStringLiteral("铃渡"), {}, this);
        m_sub = label(QStringLiteral("一 步 一 纹"), {}, this);
        m_tag = label(QStringLiteral("你走过的路，就是你的手。"), {}, this);
        m_start = new RingPrimaryButton(QStringLiteral("入 水"), 1, this);
        m_start->setObjectName(QStringLiteral("kw-start"));
        m_select = new TovraTextButton(QStringLiteral("选 关"), this);
        m_select->setObjectName(QStringLiteral("kw-title-select"));
        m_progress = label({}, {}, this);
        m_stars = label({}, {}, this);
        m_help = label(QStringLiteral("拖动水面行走 · 每一步荡开一圈铃波\n把花瓣推回湾心，别让它搁浅"), {}, this);
        for (TovraLabel* l : {m_title, m_sub, m_tag, m_progress, m_stars, m_help}) l->setAlignment(Qt::AlignHCenter);
        connect(m_start, &Pressable::activated, this, [this] { m_c.startFromTitle(); });
        connect(m_select, &Pressable::activated, this, [this] {
            // Checked again at the moment of the press, in addition to the inactive state that
            // refresh() gives the button.
            if (m_c.progressLoaded()) m_c.openSelect();
        });
    }

    void refresh(double s, bool compact) {
        const bool loaded = m_c.progressLoaded();
        const bool has = m_c.hasProgress();
        m_start->setScale(s);
        // Three states: still loading, progress to continue from, and a first start.
        m_start->setLabel(!loaded ? QStringLiteral("水面初醒") : has ? QStringLiteral("继 续") : QStringLiteral("入 水"));
        m_start->setHasHandler(loaded);
        m_select->setColor(at(mint, loaded ? 0.72 : 0.35));
        m_select->setFontSize(12 * s);
        m_select->setActive(loaded);
        const ProgressStore& pr = m_c.progress();
        // The placeholder %2 appears twice and one call fills both. The calls fill the lowest
        // number first, so their order must stay completed, level count, unlocked: 5 completed and
        // 6 unlocked read as 5/N and 6/N.
        m_progress->setText(QStringLiteral("已通关 %1/%2 · 已解锁 %3/%2").arg(pr.completedCount()).arg(kLevelCount).arg(pr.unlocked));
        m_stars->setText(QStringLiteral("累计星数 ") + starText(m_c.starTotal()) + QStringLiteral(" · 全站榜按星数排名"));
        restyle(m_title, serif((compact ? 48 : 58) * s, QColor::fromRgba(paper), 700, 6 * s));
        restyle(m_sub, sans(11 * s, QColor::fromRgba(mint), 500, 3 * s));
        restyle(m_tag, serif(14 * s, at(paper, 0.8), 500));
        restyle(m_progress, sans(10 * s, at(paper, 0.6), 500));
        restyle(m_stars, sans(10 * s, at(gold, 0.8), 500));
        restyle(m_help, sans(11 * s, at(paper, 0.42), 500));
        // Visibility has to be settled before relayout(), which leaves hidden items out of the
        // column. A compact board drops the tag line, both progress lines and the help text.
        m_tag->setVisible(!compact);
        m_progress->setVisible(has && !compact);
        m_stars->setVisible(has && !compact);
        m_help->setVisible(!compact);
        m_s = s;
        m_compact = compact;
        relayout();
    }

    void relayout() {
        const double s = m_s;
        const int badge = int((m_compact ? 34 : 42) * s);
        m_badge->setFixedSize(badge, badge);
        struct Item {
            QWidget* w;
            int gap;
        };
        const QList<Item> items = {{m_badge, int(14 * s)}, {m_title, int(4 * s)},  {m_sub, int(14 * s)},
                                   {m_tag, int(24 * s)},   {m_start, int(10 * s)}, {m_select, int(18 * s)},
                                   {m_progress, int(4 * s)}, {m_stars, int(18 * s)}, {m_help, 0}};
        int total = 0;
        // The badge is a plain widget with no size hint of its own, so its fixed size stands in
        // for one.
        auto hint = [this](QWidget* w) { return w == m_badge ? m_badge->size() : w->sizeHint(); };
        // isHidden() tells whether the item itself was hidden. isVisible() would also be false for
        // all of them while the layer is hidden, and the column would then measure 0.
        for (const Item& it : items)
            if (!it.w->isHidden()) total += hint(it.w).height() + it.gap;
        // Centres the column. If it is taller than the board, it starts 16 s from the top and runs
        // over at the bottom only.
        int y = std::max(int(16 * s), (height() - total) / 2);
        for (const Item& it : items) {
            if (it.w->isHidden()) continue;
            const QSize h = hint(it.w);
            const int w = std::min(width() - 24, h.width());
            // Labels are stretched to the board's width less 24 and centre their own text, whereas
            // the badge and the buttons keep their natural width and are centred as widgets.
            const bool full = qobject_cast<TovraLabel*>(it.w) != nullptr;
            const int ww = full ? width() - 24 : w;
            it.w->setGeometry((width() - ww) / 2, y, ww, h.height());
            y += h.height() + it.gap;
        }
    }
    RingPrimaryButton* start() const { return m_start; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(QPointF(0, 0), QPointF(0, height()));
        // Opacity runs from 80% at the top to about 19% at 0.38 of the height and 88% at the
        // bottom, so the pond shows through most a little above the middle.
        g.setColorAt(0, QColor::fromRgba(0xCC030B0C));
        g.setColorAt(0.38, QColor::fromRgba(0x30030B0C));
        g.setColorAt(1, QColor::fromRgba(0xE0030B0C));
        QPainterPath round;
        round.addRoundedRect(QRectF(rect()), kBoardRadius, kBoardRadius);
        p.fillPath(round, g);
        // The title's mint glow.
        const QRect tr = m_title->geometry();
        QRadialGradient glow(QPointF(tr.center()), tr.height() * 1.1);
        glow.setColorAt(0, at(mint, 0.12));
        glow.setColorAt(1, at(mint, 0));
        p.fillRect(tr.adjusted(-tr.height(), -tr.height() / 2, tr.height(), tr.height() / 2), glow);
    }
    void resizeEvent(QResizeEvent*) override { relayout(); }
    // The base class would ignore this press, as no lower widget is set here, and Qt would then
    // offer it to the board. Accepting it keeps it on the title.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    RidezidaruController& m_c;
    double m_s = 1;
    bool m_compact = false;
    TitleBadge* m_badge;
    TovraLabel *m_title, *m_sub, *m_tag, *m_progress, *m_stars, *m_help;
    RingPrimaryButton* m_start;
    TovraTextButton* m_select;
};

// ---- Toast -------------------------------------------------------------------

class ToastLayer : public FadeLayer {
public:
    ToastLayer(RidezidaruController& c, QWidget* parent) : FadeLayer(parent, 250, false), m_c(c) {
        m_pill = new QWidget(this);
        m_pill->setObjectName(QStringLiteral("kw-toast"));
        m_pill->installEventFilter(this);
        m_text = label({}, {}, m_pill);
        m_text->setAlignment(Qt::AlignCenter);
    }
    void refresh(double s, double K) {
        if (m_c.toast()) m_last = *m_c.toast();
        m_text->setText(m_c.toast() ? m_last : QString());
        m_pill->setAccessibleName(m_text->text());
        restyle(m_text, sans(11 * s, QColor::fromRgba(paper), 500));
        const QSize t = m_text->sizeHint();
        const int w = std::min(width() - 24, t.width() + int(28 * s));
        const int h = t.height() + int(14 * s);
        // Places the pill above the knock button. At scale 1 with an 84-wide button its lower edge
        // is 12 + 84 + 16 = 112 above the board's, which is 16 above the button.
        const int bottom = height() - int(12 * s + K + 16 * s);
        m_pill->setGeometry((width() - w) / 2, bottom - h, w, h);
        m_text->setGeometry(0, 0, w, h);
    }
    QString text() const { return m_text->text(); }

protected:
    // Draws the pill behind its label; the radius of half the height makes the ends round at
    // whatever height the text gives.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_pill && e->type() == QEvent::Paint) {
            QPainter p(m_pill);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(at(gold, 0.3), 1));
            p.setBrush(QColor::fromRgba(0xE6061415));
            const QRectF r = QRectF(m_pill->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            return true;
        }
        return FadeLayer::eventFilter(o, e);
    }

private:
    RidezidaruController& m_c;
    QWidget* m_pill;
    TovraLabel* m_text;
    QString m_last;
};

// ---- End card ------------------------------------------------------------------

namespace {

// The dark palette the card's and the level select's buttons read: the
// game's own colour as the accent.
TovraColors boardColors() {
    TovraColors c = TovraContext::appThemeFor(true).colors();
    const GameIdentity& id = ringIdentity();
    return c.copyWith({.accent = QColor::fromRgba(id.primary),
                       .accentInk = QColor::fromRgba(mint),
                       .onAccent = QColor::fromRgba(0xFFFFFDF8),
                       .dark = true});
}

// The button is made without a tap callback, so the caller has to connect to Pressable::activated.
// The key becomes the object name.
GameActionButton* actionButton(const QString& text, bool primary, const QString& key, QWidget* parent,
                               const QString& icon = {}, int height = 44) {
    auto* b = new GameActionButton({.label = text,
                                    .onTap = {},
                                    .icon = icon,
                                    .primary = primary,
                                    .enabled = true,
                                    .height = double(height),
                                    .expand = true},
                                   parent);
    b->setObjectName(key);
    return b;
}

class StarRow : public QWidget {
public:
    StarRow(int stars, double s, QWidget* parent) : QWidget(parent), m_stars(stars), m_s(s) {
        setObjectName(QStringLiteral("kw-end-stars"));
        setAccessibleName(QStringLiteral("%1 星").arg(stars));
        // Leaves room for the glow, which is wider than the circle: at scale 1 the height is 24,
        // the same as a glow of radius 5 × 2.4 = 12.
        setFixedHeight(int(std::ceil(10 * s * 1.6 + 8)));
        m_v = new MotionValue(this, 0);
        m_v->animate(0, 1, 900, QEasingCurve(QEasingCurve::OutCubic));
    }
    int stars() const { return m_stars; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double v = m_v->value();
        const double d = 10 * m_s;
        const double gap = 10 * m_s;
        // Three circles and two gaps: 50 at scale 1, which puts the centres 20 left of the middle,
        // on it and 20 right of it.
        const double total = 3 * d + 2 * gap;
        const QEasingCurve back(QEasingCurve::OutBack);
        for (int i = 0; i < 3; ++i) {
            // Staggers the stars along one animation. The first is complete at a value of about
            // 0.59; the second runs from 0.21 to 0.79 and the third from 0.41 to exactly 1. A
            // larger delay would leave the third unfinished.
            double e = std::clamp(1.7 * v - 0.35 * i, 0.0, 1.0);
            // The curve swings past 1 before it settles, which gives the small bounce. The end
            // points are left as they are, so a finished star has exactly its full size.
            if (e > 0 && e < 1) e = back.valueForProgress(e);
            const double sc = 0.45 + 0.55 * e;
            const QPointF c((width() - total) / 2 + d / 2 + i * (d + gap), height() / 2.0);
            const double r = d / 2 * sc;
            p.setOpacity(v);
            if (i < m_stars) {
                QRadialGradient g(c, r * 2.4);
                g.setColorAt(0, at(gold, 0.45));
                g.setColorAt(1, at(gold, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawEllipse(c, r * 2.4, r * 2.4);
                p.setBrush(QColor::fromRgba(gold));
                p.drawEllipse(c, r, r);
            } else {
                p.setPen(QPen(at(gold, 0.3), 1));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(c, r, r);
            }
        }
    }

private:
    int m_stars;
    double m_s;
    MotionValue* m_v;
};

// A snapshot of one finished game: texts, stars and buttons are chosen in the constructor and not
// updated afterwards. syncEnd() replaces the whole card when the outcome changes.
class EndCard : public QWidget {
public:
    EndCard(RidezidaruController& c, double s, int W) : m_s(s) {
        setObjectName(QStringLiteral("kw-end"));
        TovraContext::recolor(this, boardColors());
        const Engine& e = c.engine();
        const int n = c.levelIndex() + 1;
        const bool won = e.status == GameStatus::won;
        const bool last = c.levelIndex() == kLevelCount - 1;
        // The reason for losing is read only when the game was not won; other losses get the text
        // about spent charges.
        const bool stranded = !won && e.loseReason == LoseReason::stranded;
        const QString over = won ? QStringLiteral("第 %1 关 · 完成").arg(n) : QStringLiteral("水 面");
        const QString title = won ? (last ? QStringLiteral("全池已醒") : QStringLiteral("湾心已满"))
                                  : stranded ? QStringLiteral("花瓣搁浅") : QStringLiteral("铃息已尽");
        const QString text =
            won ? (last ? QStringLiteral("水记住了你的脚步。\n湾心重新亮起来，池水开始唱歌。")
                        : QStringLiteral("还剩 %1 点铃息。\n水面安静下来，听它慢慢合上。").arg(e.charges))
                : stranded ? QStringLiteral("它留在了浅滩上。\n再轻一点，或者换一条路。")
                           : QStringLiteral("水面安静下来，还有花瓣没有回到湾心。");
        auto* box = new QVBoxLayout(this);
        const int pad = int(20 * s);
        box->setContentsMargins(pad, int(22 * s), pad, int(16 * s));
        box->setSpacing(int(8 * s));
        auto* l1 = label(over, sans(10 * s, QColor::fromRgba(gold), 600, 2 * s), this);
        l1->setObjectName(QStringLiteral("kw-end-overline"));
        auto* l2 = label(title, serif(28 * s, QColor::fromRgba(paper), 700, 3 * s), this);
        l2->setObjectName(QStringLiteral("kw-end-title"));
        for (auto* l : {l1, l2}) {
            l->setAlignment(Qt::AlignHCenter);
            box->addWidget(l);
        }
        if (won) {
            box->addWidget(new StarRow(int(e.stars()), s, this));
            auto* total = label(QStringLiteral("累计星数 ") + starText(c.starTotal()) + QStringLiteral(" · 全站榜按星数排名"),
                                sans(10 * s, QColor::fromRgba(gold), 500), this);
            total->setObjectName(QStringLiteral("kw-end-total"));
            total->setAlignment(Qt::AlignHCenter);
            box->addWidget(total);
        }
        auto* body = label(text, sans(12 * s, at(paper, 0.82), 500), this);
        body->setObjectName(QStringLiteral("kw-end-text"));
        body->setAlignment(Qt::AlignHCenter);
        body->setWordWrap(true);
        box->addWidget(body);
        box->addSpacing(int(6 * s));
        // Undo is offered after a loss only, and only with a step to go back to. It also decides
        // the emphasis: the main button is next after a win, undo after a loss that can be undone,
        // and otherwise restart.
        const bool canUndo = !won && !e.history.empty() && !c.knockHeld();
        if (won) {
            auto* next = actionButton(last ? QStringLiteral("回到第一关") : QStringLiteral("下一关"), true,
                                      QStringLiteral("kw-next"), this);
            // The button is the context object, so the connection goes away with it. The lambda
            // refers to the controller itself, which must outlive the card.
            QObject::connect(next, &Pressable::activated, next, [&c] { c.nextLevel(); });
            box->addWidget(next);
        } else if (canUndo) {
            auto* undo = actionButton(QStringLiteral("回溯一步"), true, QStringLiteral("kw-end-undo"), this);
            QObject::connect(undo, &Pressable::activated, undo, [&c] { c.undo(); });
            box->addWidget(undo);
        }
        auto* again = actionButton(won ? QStringLiteral("再走一次") : QStringLiteral("重开"), !won && !canUndo,
                                   QStringLiteral("kw-end-restart"), this);
        QObject::connect(again, &Pressable::activated, again, [&c] { c.restart(); });
        box->addWidget(again);
        auto* sel = new TovraTextButton(QStringLiteral("选 关"), this);
        sel->setObjectName(QStringLiteral("kw-end-select"));
        sel->setColor(QColor::fromRgba(mint));
        sel->setFontSize(std::max(12 * s, 12.0));
        QObject::connect(sel, &Pressable::activated, sel, [&c] { c.openSelect(); });
        box->addWidget(sel, 0, Qt::AlignHCenter);
        const int w = int(std::min(330 * s, W - 32.0));
        // Has to be set before the size hint is asked for, as sizeHint() measures the wrapped text
        // at the current width. At scale 1 and board width 362 the card is min(330, 330) = 330
        // wide.
        setFixedWidth(w);
        m_rise = new MotionValue(this, [this] { applyMotionLook(this, MotionLook{.opacity = m_rise->value(), .scale = 1, .offset = QPointF(0, 12 * (1 - m_rise->value()))}); }, 0);
        // Started after m_rise is assigned, since the callback above reads it. The card fades in
        // while rising 12 into place, once per card built.
        m_rise->animate(0, 1, 300, kOutCubic);
    }
    QSize sizeHint() const override { return {width(), layout()->heightForWidth(width())}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor::fromRgba(0xF20C2223));
        g.setColorAt(1, QColor::fromRgba(0xF7051012));
        p.setPen(QPen(at(gold, 0.22), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, AppRadii::card(), AppRadii::card());
    }

private:
    double m_s;
    MotionValue* m_rise;
};

}  // namespace

// ---- Board -------------------------------------------------------------------

double RidezidaruBoard::uiScale(double width) { return std::clamp(width / 362.0, 0.66, 1.12); }
// Full size from scale 1 upwards; smaller scales shrink it, 0.9 to 75.6, but from about 0.86 down
// it stays at 72 so that it can still be hit.
double RidezidaruBoard::knockDiameter(double scale) { return std::clamp(84 * scale, 72.0, 84.0); }
bool RidezidaruBoard::compactTitle(QSize board) { return board.height() < 430 || board.width() < 320; }

// The order of creation is the stacking order, as later siblings lie on top: the pond at the
// bottom, the toast above the rest. The two overlays come later and are raised when they open. The
// closing refresh() fills the layers, since the signals report only later changes.
RidezidaruBoard::RidezidaruBoard(RidezidaruController& controller, QWidget* parent)
    : QWidget(parent), m_c(controller) {
    setObjectName(QStringLiteral("kw-board"));
    m_pond = new PondLayer(m_c, this);
    m_hud = new HudLayer(m_c, this);
    m_hint = new HintLayer(m_c, this);
    m_bottom = new BottomLayer(m_c, this);
    m_intro = new IntroLayer(m_c, this);
    m_title = new TitleLayer(m_c, this);
    m_toast = new ToastLayer(m_c, this);
    // Both layers span the board and take input, so without this they would keep drags meant for
    // the pond. The pond has to exist already, because its cursor is copied here.
    m_hud->passPointerTo(m_pond);
    m_bottom->passPointerTo(m_pond);
    connect(&m_c, &Notifier::changed, this, [this] { refresh(); });
    connect(&m_c.hud(), &Notifier::changed, this, [this] { refresh(); });
    connect(&m_c.frame(), &Notifier::changed, this, [this] { onFrame(); });
    refresh();
}

RidezidaruBoard::~RidezidaruBoard() = default;

// The path for animation frames: it repaints and adjusts, but neither rebuilds overlays nor
// changes which layers are shown.
void RidezidaruBoard::onFrame() {
    m_pond->update();
    m_bottom->onFrame();
    // The tutorial ticks follow the engine between HUD changes.
    if (m_hint->tutorial() && m_hint->shownTarget()) m_hint->refresh(scale(), width());
}

// Sets the targets of the layers first, then their content, and the overlays last. Hidden layers
// are refreshed too, so that their content is already right when they begin to fade in. It can be
// called at any time with nothing changed.
void RidezidaruBoard::refresh() {
    const double s = scale();
    const double K = knockDiameter(s);
    // The play controls give way to the title, the end card and the intro alike.
    const bool hidden = m_c.showTitle() || m_c.showEnd() || m_c.showIntro();
    m_hud->setShown(!hidden);
    m_bottom->setShown(!hidden);
    m_hint->setShown(m_c.showHint());
    m_intro->setShown(m_c.showIntro());
    // The level select over the title covers it: the title steps back.
    m_title->setShown(m_c.showTitle() && !m_c.showSelect());
    m_toast->setShown(m_c.toast().has_value());
    m_hud->refresh(s);
    m_hint->refresh(s, width());
    m_bottom->refresh(s, K);
    m_intro->refresh(s, width());
    m_title->refresh(s, compactTitle(size()));
    m_toast->refresh(s, K);
    syncEnd();
    syncSelect();
}

// Brings the end card in line with the controller: removes it when no end is shown, keeps it while
// its key matches and otherwise builds a new one.
void RidezidaruBoard::syncEnd() {
    if (!m_c.showEnd()) {
        delete m_end;
        return;
    }
    // Rebuilt when the level or the outcome changes under it (an undo closes
    // it; a new end builds a new card).
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(m_c.levelIndex())
                            .arg(int(m_c.engine().status))
                            .arg(m_c.engine().history.size())
                            .arg(m_c.starTotal());
    if (m_end && m_end->property("endKey").toString() == key) return;
    delete m_end;
    auto* overlay = new RingWaterOverlay(this);
    overlay->setCornerRadius(kBoardRadius);
    overlay->setProperty("endKey", key);
    auto* card = new EndCard(m_c, scale(), width());
    // Centres the card and keeps at least 8 free above and below. In an area of 362 by 400 a card
    // 330 wide that wants 420 gets 384 and sits at 16, 8.
    overlay->setContent(card, [card](QSize area) {
        const int h = std::min(card->sizeHint().height(), area.height() - 16);
        return QRect((area.width() - card->width()) / 2, (area.height() - h) / 2, card->width(), h);
    });
    overlay->setGeometry(rect());
    m_end = overlay;
    overlay->show();
    overlay->raise();
    // The new overlay went to the top, so the toast is lifted over it again, and an open level
    // select over both.
    m_toast->raise();
    if (m_select) m_select->raise();
}

// While the level select is open, each refresh rebuilds its whole content, which keeps the tiles,
// counts and open chapters current without separate updates. The overlay itself and the scroll
// position are carried over.
void RidezidaruBoard::syncSelect() {
    if (!m_c.showSelect()) {
        delete m_select;
        return;
    }
    const double s = scale();
    int scrollY = 0;
    // Read first, because the scroll area is part of the content that is deleted below.
    if (m_selectScroll) scrollY = m_selectScroll->verticalScrollBar()->value();
    // The overlay fades in once per opening; its content is rebuilt afresh.
    auto* overlay = qobject_cast<RingWaterOverlay*>(m_select.data());
    const bool opening = !overlay;
    if (opening) {
        overlay = new RingWaterOverlay(this);
        overlay->setCornerRadius(kBoardRadius);
        overlay->setObjectName(QStringLiteral("kw-select"));
    } else {
        delete overlay->content();
    }
    auto* content = new QWidget;
    TovraContext::recolor(content, boardColors());
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(int(14 * s), int(12 * s), int(14 * s), int(12 * s));
    col->setSpacing(int(10 * s));

    auto* header = new QHBoxLayout;
    auto* close = new RingCircleButton(QStringLiteral("关闭"), std::max(32 * s, 28.0), s, content);
    close->setObjectName(QStringLiteral("kw-select-close"));
    close->setIcon(QStringLiteral("close"), at(paper, 0.85));
    connect(close, &Pressable::activated, this, [this] { m_c.closeSelect(); });
    header->addWidget(close);
    header->addSpacing(int(8 * s));
    header->addWidget(label(QStringLiteral("选 关"), serif(24 * s, QColor::fromRgba(paper), 700, 2 * s), content));
    header->addStretch(1);
    auto* done = label(QStringLiteral("已通关 %1/%2").arg(m_c.progress().completedCount()).arg(kLevelCount),
                       sans(10 * s, QColor::fromRgba(gold), 600), content);
    done->setObjectName(QStringLiteral("kw-select-done"));
    header->addWidget(done);
    col->addLayout(header);

    // The continue button needs some progress to return to; a new player sees just the list.
    if (m_c.hasProgress()) {
        auto* cont = actionButton(QStringLiteral("继续 · 第 %1 关").arg(m_c.resumeIndex() + 1), true,
                                  QStringLiteral("kw-select-continue"), content, QStringLiteral("<path d=\"M5 12l10-8v16z\"/>"), 46);
        connect(cont, &Pressable::activated, this, [this] { m_c.continueFromSelect(); });
        col->addWidget(cont);
    }

    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list and its viewport would otherwise paint their own background over the overlay.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    TovraScrollBehavior::apply(scroll);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const int listW = width() - int(28 * s) - 8;
    // Four tiles and three gaps of 8 share the list's width. At board width 362 and scale 1 the
    // list is 362 - 28 - 8 = 326 and a tile (326 - 24) / 4 = 75; a tile is at least 40 wide.
    const int tileW = std::max(40, (listW - 24) / 4);
    const ProgressStore& pr = m_c.progress();
    for (const LevelChapter& ch : levelChapters()) {
        int doneCount = 0;
        for (int i : ch.indexes) doneCount += pr.isCompleted(i) ? 1 : 0;
        const bool open = m_c.isChapterExpanded(ch.title);
        auto* row = new RingChapterRow(ch.title, s, list);
        row->setObjectName(QStringLiteral("kw-chapter-") + ch.title);
        row->setState(QStringLiteral("%1/%2").arg(doneCount).arg(ch.indexes.size()), open);
        row->setFixedHeight(row->sizeHint().height());
        // Copied for the lambda, which runs long after the loop's reference to the chapter is
        // gone.
        const QString title = ch.title;
        connect(row, &Pressable::activated, this, [this, title] { m_c.toggleChapter(title); });
        rows->addWidget(row);
        if (!open) {
            rows->addSpacing(int(6 * s));
            continue;
        }
        rows->addSpacing(6);
        // Fills rows of four: a chapter with 10 levels gives rows of 4, 4 and 2. The stretch at
        // the end of a row keeps a short one to the left and in line with those above.
        for (int k = 0; k < ch.indexes.size(); k += 4) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            line->setContentsMargins(0, 0, 0, 0);
            for (int j = k; j < std::min<int>(k + 4, ch.indexes.size()); ++j) {
                const int index = ch.indexes[j];
                auto* tile = new RingLevelTile(index + 1, levelAt(index).name, s, list);
                tile->setObjectName(QStringLiteral("kw-level-%1").arg(index + 1));
                // The unlocked value works as a count over indexes from 0: with 6 unlocked,
                // indexes 0 to 5 are open, shown as levels 1 to 6.
                tile->setState(index < pr.unlocked, index == m_c.levelIndex(), pr.isCompleted(index), int(pr.starsFor(index)));
                tile->setFixedSize(tileW, int(std::round(66 * s)));
                connect(tile, &Pressable::activated, this, [this, index] { m_c.startLevel(index); });
                line->addWidget(tile);
            }
            line->addStretch(1);
            rows->addLayout(line);
            // True for the row that reaches the chapter's end: with 10 levels, k = 4 gives 8 and
            // is not the last, k = 8 gives 12 and is. The wider gap then sets off the next
            // chapter.
            const bool lastRow = k + 4 >= ch.indexes.size();
            rows->addSpacing(lastRow ? int(16 * s) : 8);
        }
    }
    // Takes up spare height, so that a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    overlay->setContent(content, [](QSize area) { return QRect(QPoint(0, 0), area); });
    overlay->setGeometry(rect());
    m_select = overlay;
    m_selectScroll = scroll;
    // Only a new overlay is shown and raised. On a rebuild it is already in place, and the
    // stacking order is left as it is.
    if (opening) {
        overlay->show();
        overlay->raise();
    }
    if (scrollY > 0) {
        // The new list has not been laid out yet, and a scroll bar limits its value to its range,
        // so restoring straight away could end at 0. The list is sized and the range set by hand
        // first: a list of 900 in a viewport of 500 allows 400, and a saved 450 becomes 400.
        list->adjustSize();
        scroll->verticalScrollBar()->setRange(0, std::max(0, list->height() - scroll->viewport()->height()));
        scroll->verticalScrollBar()->setValue(scrollY);
    }
}

void RidezidaruBoard::resizeEvent(QResizeEvent*) { relayout(); }

// Gives all layers the full board and then refreshes, since the scale follows the width.
void RidezidaruBoard::relayout() {
    for (QWidget* w : {static_cast<QWidget*>(m_pond), static_cast<QWidget*>(m_hud), static_cast<QWidget*>(m_hint),
                       static_cast<QWidget*>(m_bottom), static_cast<QWidget*>(m_intro), static_cast<QWidget*>(m_title),
                       static_cast<QWidget*>(m_toast)})
        w->setGeometry(rect());
    if (m_end) {
        // The card's key does not include the board's size, so syncEnd() would keep a card built
        // for the old one. Deleting it makes the refresh below build it again at the new scale;
        // the level select needs no such step, as it is rebuilt anyway.
        delete m_end;
    }
    refresh();
}
