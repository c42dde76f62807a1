/*
 * Paints the three boot states of a web game as plain widgets over the soft colour from
 * GameIdentityScope: a turning ring with a phase label, a sweeping bar, and an error column with a
 * button. The two waiting views each own a MotionValue that is set looping on show and put back to
 * 0 on hide, and their paint code turns its current value into a picture. The error view has no
 * motion. One layout function there serves both the painted text and the real child button, so the
 * two stay in step when the size or the message changes.
 */
#include "games/ui/game_web_boot.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "games/game_identity.h"
#include "games/game_web_arc_painter.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"

using namespace Qt::StringLiterals;

namespace GameWebBootUi {

// A rounded speedometer: the dial's upper arc, its needle and hub.
const QString kSpeedometer =
    u"<path d=\"M4.6 17.4a8.6 8.6 0 1 1 14.8 0\"/><path d=\"M12 13.6l3.6-4.4\"/>"
    "<path d=\"M12 12.3a1.3 1.3 0 1 1 0 2.6a1.3 1.3 0 1 1 0-2.6z\"/><path d=\"M7.4 9.4l.9.8\"/><path d=\"M16.6 9.4l-.9.8\"/>"_s;

// Replaces the colour's own alpha instead of scaling it, so 70 means 70 of 255 whatever alpha c
// carried.
QColor withAlpha(QRgb c, int alpha) {
    QColor q = QColor::fromRgba(c);
    q.setAlpha(alpha);
    return q;
}

}  // namespace GameWebBootUi

using namespace GameWebBootUi;

// ---------------------------------------------------------------- arc boot

GameWebArcBoot::GameWebArcBoot(int phase, QStringList labels, QString subtitle, QWidget* parent)
    : QWidget(parent), m_phase(phase), m_labels(std::move(labels)), m_subtitle(std::move(subtitle)) {
    setObjectName(u"gameWebArcBoot"_s);
    m_c = new MotionValue(this, 0);
}

// Stores the phase as given, even outside 0..2, since label() does the clamping. An unchanged
// phase costs no repaint.
void GameWebArcBoot::setPhase(int phase) {
    if (phase == m_phase) return;
    m_phase = phase;
    update();
}

// With three labels, phase 7 is clamped to 2 and gives the last one. With only two labels, index 2
// is past the end and the result is an empty string, not an out-of-range read.
QString GameWebArcBoot::label() const {
    const int i = std::clamp(m_phase, 0, 2);
    return i < m_labels.size() ? m_labels[i] : QString();
}

double GameWebArcBoot::spin() const { return m_c->value(); }

void GameWebArcBoot::showEvent(QShowEvent*) { m_c->loop(1400); }
void GameWebArcBoot::hideEvent(QHideEvent*) { m_c->jumpTo(0); }

void GameWebArcBoot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GameIdentity& id = GameIdentityScope::of(this);
    const TovraColors c = TovraContext::c(this);
    p.fillRect(rect(), QColor::fromRgba(id.soft));
    const TovraTextStyle labelStyle =
        TovraContext::body(c, {.color = QColor::fromRgba(id.deep), .size = 15, .weight = 700});
    const TovraTextStyle subStyle = TovraContext::body(c, {.color = id.primaryInk(), .size = 11});
    const double labelH = labelStyle.lineHeight(), subH = subStyle.lineHeight();
    // Height of the whole column: ring 112, gap 18, label, gap 6, subtitle. The steps added to y
    // below repeat these numbers, so a change to one must be made in both or the column sits off
    // centre. With line heights of 20 and 15 the total is 171, and in a height of 400 the ring
    // starts at 114.5.
    const double total = 112 + 18 + labelH + 6 + subH;
    double y = (height() - total) / 2.0;
    const QRectF ring((width() - 112) / 2.0, y, 112, 112);
    const double t = m_c->value();
    GameWebArcPainter{t, withAlpha(id.deep, 70), QColor::fromRgba(id.primary), QColor::fromRgba(id.deep)}.paint(p, ring);
    // The speedometer breathes with the ring.
    p.save();
    // Opacity is 0.75 at t = 0, 1.0 at t = 0.5 and 0.75 again at t = 1, so there is no jump where
    // the loop starts over.
    p.setOpacity(0.75 + 0.25 * (1 - 2 * std::abs(t - 0.5)));
    AppIcon::paint(p, QRectF(ring.center() - QPointF(18, 18), QSizeF(36, 36)), strokeSvg(kSpeedometer, 2),
                      QColor::fromRgba(id.primary));
    // Ends the reduced opacity before the texts are drawn, which keep full strength.
    p.restore();
    y += 112 + 18;
    TovraText::paint(p, QRectF(8, y, width() - 16, labelH), label(), labelStyle,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
    y += labelH + 6;
    TovraText::paint(p, QRectF(8, y, width() - 16, subH), m_subtitle, subStyle,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
}

// ---------------------------------------------------------------- linear boot

GameWebLinearBoot::GameWebLinearBoot(QString title, QString subtitle, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)) {
    setObjectName(u"gameWebLinearBoot"_s);
    m_run = new MotionValue(this, 0);
}

void GameWebLinearBoot::showEvent(QShowEvent*) { m_run->loop(1500); }
void GameWebLinearBoot::hideEvent(QHideEvent*) { m_run->jumpTo(0); }

void GameWebLinearBoot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GameIdentity& id = GameIdentityScope::of(this);
    const TovraColors c = TovraContext::c(this);
    p.fillRect(rect(), QColor::fromRgba(id.soft));
    const TovraTextStyle titleStyle =
        TovraContext::body(c, {.color = QColor::fromRgba(id.deep), .size = 15, .weight = 700});
    const TovraTextStyle subStyle = TovraContext::body(c, {.color = id.primaryInk(), .size = 11});
    // Track 4, gap 14, title, gap 6, subtitle; the y steps further down must match this sum.
    const double total = 4 + 14 + titleStyle.lineHeight() + 6 + subStyle.lineHeight();
    double y = (height() - total) / 2.0;
    const QRectF track((width() - 132) / 2.0, y, 132, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(id.primary, 40));
    p.drawRoundedRect(track, 2, 2);
    // An indeterminate run: a bar 40 % of the track sweeps across and out.
    const double t = m_run->value();
    const double w = track.width() * 0.4;
    // The bar starts fully left of the track and ends fully right of it. On the 132 wide track it
    // is 52.8 wide, so its left edge runs from -52.8 through 39.6 (centred, at t = 0.5) to 132,
    // relative to the track. The intersection below cuts off what lies outside, and at both ends
    // nothing is left to draw.
    const double x0 = track.left() - w + (track.width() + w) * t;
    const QRectF bar = QRectF(x0, track.top(), w, track.height()).intersected(track);
    if (bar.width() > 0) {
        p.setBrush(QColor::fromRgba(id.primary));
        p.drawRoundedRect(bar, 2, 2);
    }
    y += 4 + 14;
    TovraText::paint(p, QRectF(8, y, width() - 16, titleStyle.lineHeight()), m_title, titleStyle,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
    y += titleStyle.lineHeight() + 6;
    TovraText::paint(p, QRectF(8, y, width() - 16, subStyle.lineHeight()), m_subtitle, subStyle,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
}

// ---------------------------------------------------------------- error view

GameWebBootError::GameWebBootError(GameWebBootErrorArgs args, QWidget* parent) : QWidget(parent), m_args(std::move(args)) {
    setObjectName(u"gameWebBootError"_s);
    m_action = new GameActionButton({.label = m_args.actionLabel,
                                     .onTap = [this] {
                                         // The callback is optional, and calling an empty
                                         // std::function would throw.
                                         if (m_args.onAction) m_args.onAction();
                                     },
                                     .primary = true,
                                     .enabled = true,
                                     .height = 44,
                                     .expand = false},
                                    this);
    m_action->setObjectName(u"gameWebBootErrorAction"_s);
    // Focus given to the view lands on the button, so the action can be reached from the keyboard.
    setFocusProxy(m_action);
}

// A new message can have another height, which shifts the button, yet no resize event follows from
// a text change. The button is therefore placed here as well before the repaint.
void GameWebBootError::setMessage(const QString& message) {
    if (message == m_args.message) return;
    m_args.message = message;
    QRectF t, m;
    QRect b;
    layoutColumn(&t, &m, &b);
    m_action->setGeometry(b);
    update();
}

// Measures title and message at the padded width and stacks them with the button, centred
// vertically. The text styles here must stay equal to those in paintEvent, or the text drawn will
// not fit the rectangles measured. All three pointers are written without a check and must be
// valid.
void GameWebBootError::layoutColumn(QRectF* title, QRectF* message, QRect* button) const {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QRectF inner = QRectF(rect()).adjusted(m_args.padding.left(), m_args.padding.top(), -m_args.padding.right(),
                                                 -m_args.padding.bottom());
    const TovraTextStyle ts = TovraContext::heading(c, {.color = QColor::fromRgba(id.deep), .size = 20});
    const TovraTextStyle ms = TovraContext::body(c, {.color = id.primaryInk(), .height = 1.5, .size = 12});
    const TovraTextOptions mo{.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = m_args.maxLines.value_or(0)};
    const double w = std::max(0.0, inner.width());
    const QSizeF tSize = TovraText::measure(m_args.title, ts, w, {.alignment = Qt::AlignHCenter});
    QSizeF mSize = TovraText::measure(m_args.message, ms, w, mo);
    const QSize bSize = m_action->sizeHint();
    double total = tSize.height() + m_args.gapAfterTitle + mSize.height() + m_args.gapAfterMessage + bSize.height();
    // Without a line limit a message too long for the room is clipped.
    if (!m_args.maxLines && total > inner.height()) {
        // Only the message gives up height; title, gaps and button keep theirs. With 200 of room,
        // a title of 30, gaps of 8 and 16, a button of 44 and a message of 150, the total is 248,
        // so the message shrinks by 48 to 102.
        mSize.setHeight(std::max(0.0, mSize.height() - (total - inner.height())));
        total = inner.height();
    }
    // The lower bound of 0 keeps a column taller than the room starting at the top padding instead
    // of above it.
    double y = inner.top() + std::max(0.0, (inner.height() - total) / 2.0);
    *title = QRectF(inner.left(), y, w, tSize.height());
    y += tSize.height() + m_args.gapAfterTitle;
    *message = QRectF(inner.left(), y, w, mSize.height());
    y += mSize.height() + m_args.gapAfterMessage;
    *button = QRect(int(std::round(inner.center().x() - bSize.width() / 2.0)), int(std::round(y)), bSize.width(),
                    bSize.height());
}

// Painting recomputes the rectangles but never moves the button, so a size change has to place it
// here.
void GameWebBootError::resizeEvent(QResizeEvent*) {
    QRectF t, m;
    QRect b;
    layoutColumn(&t, &m, &b);
    m_action->setGeometry(b);
}

void GameWebBootError::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GameIdentity& id = GameIdentityScope::of(this);
    const TovraColors c = TovraContext::c(this);
    p.fillRect(rect(), QColor::fromRgba(id.soft));
    QRectF t, m;
    QRect b;
    layoutColumn(&t, &m, &b);
    TovraText::paint(p, t, m_args.title, TovraContext::heading(c, {.color = QColor::fromRgba(id.deep), .size = 20}),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop});
    p.save();
    // The message rectangle may be shorter than its text, and without the clip the surplus lines
    // would run on into the button.
    p.setClipRect(m);
    TovraText::paint(p, m, m_args.message, TovraContext::body(c, {.color = id.primaryInk(), .height = 1.5, .size = 12}),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = m_args.maxLines.value_or(0)});
    p.restore();
}
