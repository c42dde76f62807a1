/*
 * Shows one volume of seven check-in days as a scrolling page, and a sheet that announces a
 * completed volume. The page keeps no copy of the records: volume() works out the shown one from
 * CheckinStore and m_requested, and rebuild() pushes it into the summary card, the sync strip, the
 * seven slots and the step buttons. A change in the store and a step through go() both end in
 * rebuild(), which deletes the slot widgets and makes new ones. Sheets and questions are
 * coroutines, so code after a co_await checks a QPointer before it touches the page. The custom
 * widgets read their colours while painting, so a skin change needs just a repaint.
 */
#include "checkin/ui/checkin_scroll_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "cards/card_catalog.h"
#include "checkin/checkin_scroll.h"
#include "checkin/checkin_store.h"
#include "cards/ui/card_face_image.h"
#include "checkin/ui/checkin_poster.h"
#include "checkin/ui/reflection_sheet.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace CheckinScrollUi {

// These strings hold the inner shapes without an svg element around them. They go through
// strokeSvg() together with a stroke width, 2 or 2.2 below.
const QString kBackIcon = u"<path d=\"M15 18l-6-6 6-6\"/>"_s;
const QString kNextIcon = u"<path d=\"M9 18l6-6-6-6\"/>"_s;
const QString kDownloadIcon = u"<path d=\"M12 4v11M7.5 10.5 12 15l4.5-4.5\"/><path d=\"M5 19h14\"/>"_s;
const QString kInfoIcon = u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 11v5M12 8h.01\"/>"_s;

// Used for measuring as well as painting, so that a width taken from measure() belongs to the same
// unwrapped, single-line layout that is drawn later.
TovraTextOptions oneLine(Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
    return {.alignment = a, .maxLines = 1, .wrap = false, .ellipsis = true};
}

// The switch has no default, so a compiler can warn when a look is added. An empty slot leaves the
// switch and takes the neutral colour at the end. The legend in VolumeCard names these same three
// colours and has to change along with them.
QColor segmentColor(const TovraColors& c, CheckinSlotLook look) {
    switch (look) {
    case CheckinSlotLook::reflected: return c.accent;
    case CheckinSlotLook::visited: return c.mint;
    case CheckinSlotLook::empty: break;
    }
    return c.surface2;
}

// A row of the page set in by the card's shadow room, so every row lines up
// with the card's box.
QWidget* insetRow(QWidget* w, int inset) {
    // The box has no parent yet; it gets one when the caller adds it to a layout. The inner layout
    // makes w a child of the box, so w is destroyed along with it.
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(inset, 0, inset, 0);
    l->addWidget(w);
    return box;
}

// ---------------------------------------------------------------- volume card

// The volume summed up: title and counts, its range, the seven-segment bar
// and the legend. Segment colours move over 220 ms when a day changes.
class VolumeCard : public QWidget {
public:
    explicit VolumeCard(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(u"checkin-volume-card"_s);
        // A move that rests at 1 shows the m_to colour, so before the first setVolume() the seven
        // segments simply look empty.
        for (int i = 0; i < 7; ++i) m_moves.append(new MotionValue(this, 1));
        m_from.fill(CheckinSlotLook::empty, 7);
        m_to.fill(CheckinSlotLook::empty, 7);
    }
    // Compares each slot with the look it is already heading for and touches only those that
    // differ, so a rebuild with unchanged days starts no animation. If slot 2 goes from empty to
    // visited with animate set, m_from[2] becomes empty, m_to[2] visited, and the move runs from 0
    // to 1. Without animate both ends take the new look and the move jumps to 1.
    void setVolume(const CheckinVolume& v, int volumeCount, bool animate) {
        m_volume = v;
        // An empty store still counts as one volume, the same lower limit that rebuild() uses for
        // its total.
        m_count = std::max(1, volumeCount);
        for (int i = 0; i < 7; ++i) {
            const CheckinSlotLook look = checkinSlotLook(v.entries, i);
            if (look == m_to[i]) continue;
            m_from[i] = animate ? m_to[i] : look;
            m_to[i] = look;
            if (animate) m_moves[i]->animate(0, 1, 220, TovraCurves::easeOut());
            else m_moves[i]->jumpTo(1);
        }
        setAccessibleName(v.title() + u" "_s + QString::number(v.filled()) + u" / 7 天"_s);
        update();
    }
    // The colour a segment shows now (tests).
    QColor segmentNow(int i) const {
        const TovraColors c = TovraContext::c(this);
        return ColorMath::lerp(segmentColor(c, m_from[i]), segmentColor(c, m_to[i]), m_moves[i]->value());
    }
    static constexpr int kPad = 18;
    static constexpr int kBleed = 10;
    // The sum follows paintEvent() from top to bottom: title row 34, gap 6, range 18, gap 14, bar
    // 6, gap 14, legend 16, plus padding and shadow room, 164 in all. A row that changes height
    // there must change here too, or the legend leaves the box.
    QSize sizeHint() const override { return QSize(320, 2 * kBleed + 2 * kPad + 34 + 6 + 18 + 14 + 6 + 14 + 16); }
    QSize minimumSizeHint() const override { return QSize(200, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        // The shadow gets 10 px left and right, 5 above and 15 below. The page's row insets and
        // the spacings around the card are worked out from these amounts, so they have to move
        // together.
        const QRectF box = QRectF(rect()).adjusted(kBleed, kBleed / 2.0, -kBleed, -kBleed * 1.5);
        const double r = AppRadii::card();
        TovraShadowPainter::paint(p, box, r, AppShadows::sm(c));
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.sheet());
        // Moving the rectangle in by half a pixel puts the 1 px border on whole pixels, which
        // keeps it sharp.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);

        const QRectF in = box.adjusted(kPad, kPad, -kPad, -kPad);
        // Title, days filled and the number of volumes, on one baseline.
        const TovraTextStyle title = TovraContext::display(c.accentInk, 26);
        // The smaller texts use rectangles 30 high against the title's 34, all aligned to the
        // bottom. Their bottom edge lies 4 px higher, which makes up for the deeper descent of the
        // 26 px title.
        const TovraTextStyle count = TovraContext::body(c, {.color = c.ink2, .size = 14, .weight = 600});
        const TovraTextStyle soft = TovraContext::body(c, {.color = c.inkSoft, .size = 13});
        const QString titleText = m_volume.title();
        // The 2 px of slack keep a rounding difference between measuring and painting from cutting
        // the text short with an ellipsis.
        const double titleW = TovraText::measure(titleText, title, 0, oneLine()).width() + 2;
        const QRectF titleRect(in.left(), in.top(), titleW, 34);
        TovraText::paint(p, titleRect, titleText, title, oneLine(Qt::AlignLeft | Qt::AlignBottom));
        const QString volumes = QString::number(m_count) + u" 卷"_s;
        const double volumesW = TovraText::measure(volumes, count, 0, oneLine()).width() + 2;
        TovraText::paint(p, QRectF(in.right() - volumesW, in.top(), volumesW, 30), volumes, count,
                         oneLine(Qt::AlignRight | Qt::AlignBottom));
        // The days count gets what lies between the title and the volume count, less 10 px on
        // either side. It is the part that shortens first when the card is narrow.
        TovraText::paint(p, QRectF(titleRect.right() + 10, in.top(), in.width() - titleW - volumesW - 20, 30),
                         QString::number(m_volume.filled()) + u" / 7 天"_s, count,
                         oneLine(Qt::AlignLeft | Qt::AlignBottom));
        double y = in.top() + 34 + 6;
        TovraText::paint(p, QRectF(in.left(), y, in.width(), 18), m_volume.rangeLabel(), soft, oneLine());
        y += 18 + 14;

        // Seven equal segments, 5 apart.
        const double segW = (in.width() - 6 * 5) / 7.0;
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            p.setBrush(segmentNow(i));
            p.drawRoundedRect(QRectF(in.left() + i * (segW + 5), y, segW, 6), 3, 3);
        }
        y += 6 + 14;

        // Legend.
        const TovraTextStyle legend = TovraContext::body(c, {.color = c.inkSoft, .size = 12});
        double x = in.left();
        const QList<std::pair<QColor, QString>> items{{c.mint, u"来过"_s}, {c.accent, u"已回签"_s}, {c.surface2, u"还空着"_s}};
        for (const auto& [colour, label] : items) {
            // The pen has to be cleared for each item, in case painting the label before it left
            // one set; otherwise the small squares could get an outline.
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(x, y + 4, 7, 7), 1.5, 1.5);
            x += 7 + 5;
            const double w = TovraText::measure(label, legend, 0, oneLine()).width() + 1;
            TovraText::paint(p, QRectF(x, y, w, 15), label, legend, oneLine());
            x += w + 14;
        }
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }

private:
    CheckinVolume m_volume;
    int m_count = 1;
    QList<MotionValue*> m_moves;
    // m_to holds the look each slot was last given and m_from the one it is leaving. Both always
    // have seven items, in step with m_moves, because all three are filled in the constructor and
    // later only changed in place.
    QList<CheckinSlotLook> m_from, m_to;
};

// ---------------------------------------------------------------- sync strip

class SyncStrip : public QWidget {
public:
    explicit SyncStrip(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(u"checkin-sync-strip"_s);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The strip's height depends on how the message wraps, so layouts have to be told to ask
        // heightForWidth() instead of relying on the size hint alone.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // Having no text hides the strip, while an empty string would still show it. updateGeometry()
    // is needed because a new message may wrap to a different number of lines.
    void setText(const std::optional<QString>& text) {
        m_text = text.value_or(QString());
        setAccessibleName(m_text);
        setVisible(text.has_value());
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // The same numbers as in paintEvent(): 12 left, 16 for the icon, 8 between, 12 right. At a
        // width of 320 the text gets 272. If the two places differ, the text wraps to another
        // height than the one reserved.
        const double textW = w - 12 - 16 - 8 - 12;
        // The height never goes below the icon's 16 px, and the 20 added are the 10 px above and
        // below the text. A short message of at most 16 px therefore gives 36.
        return int(std::ceil(std::max(16.0, TovraText::measure(m_text, style(), textW).height()))) + 20;
    }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface2);
        p.drawRoundedRect(box, 10, 10);
        AppIcon::paint(p, QRectF(12, 11, 16, 16), strokeSvg(kInfoIcon, 2), c.inkSoft);
        TovraText::paint(p, QRectF(12 + 16 + 8, 10, width() - 12 - 16 - 8 - 12, height() - 20), m_text, style());
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }

private:
    // Measuring and painting share this style, so the reserved height and the drawn lines agree.
    TovraTextStyle style() const {
        const TovraColors c = TovraContext::c(this);
        return TovraContext::body(c, {.color = c.ink2, .height = 1.4, .size = 12.5});
    }
    QString m_text;
};

// ---------------------------------------------------------------- day slots

// One filled day: its face (or its sign title on pale yellow), the date, the
// sign's kind, a stamp, the title, the step and the reflection.
class DayCell : public Pressable {
public:
    explicit DayCell(const CheckinDayEntry& entry, QWidget* parent = nullptr) : Pressable(parent), m_entry(entry) {
        setObjectName(u"checkin-day-"_s + entry.date);
        setStyle({.pressedScale = 0.96, .radius = AppRadii::inner(), .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(checkinDateLabel(entry.date) + u" "_s + entry.signTitle);
        m_hover = new MotionValue(this, 0);
        setFixedHeight(kHeight);
        // When no card is found, m_face stays null and paintContent() draws the sign's title on a
        // tile in the same 62 by 82 place.
        if (const std::optional<CardFace> face = CardCatalog::byId(entry.cardId.value_or(QString()))) {
            m_face = new CardFaceImage(*face, 200, 8, this);
            // Days without a reflection get the muted picture. The cell never updates this itself:
            // once a reflection is saved, the page's rebuild() makes a new cell from the new
            // entry.
            if (!entry.reflected()) m_face->setColorMatrix(checkinMutedMatrix());
            // The picture is a child widget lying over the cell, so without this it would receive
            // the mouse events and clicks on it would not press the day.
            m_face->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_face->setGeometry(kPad, kPad, 62, 82);
        }
    }
    const CheckinDayEntry& entry() const { return m_entry; }
    CardFaceImage* face() const { return m_face; }
    static constexpr int kPad = 12;
    // The picture's height plus padding, 106 in all. The text rows in paintContent() are placed by
    // fixed steps inside this height.
    static constexpr int kHeight = 82 + 2 * kPad;

protected:
    void stateChanged(State old, Cause cause) override {
        Pressable::stateChanged(old, cause);
        // Only a change of the hover bit starts the fade. Press and focus changes arrive here as
        // well and would otherwise restart it.
        if (bool(old & Hovered) != isHovered()) m_hover->animateTo(isHovered() ? 1 : 0, 160, TovraCurves::easeOut());
    }
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const double r = AppRadii::inner();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(ColorMath::lerp(c.sheet(), c.surface2, m_hover->value()));
        p.drawRoundedRect(box, r, r);

        const QRectF pic(kPad, kPad, 62, 82);
        if (!m_face) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.tintYellow);
            p.drawRoundedRect(pic, 8, 8);
            const TovraTextStyle t = TovraContext::body(c, {.color = c.ink2, .height = 1.3, .size = 11, .weight = 600});
            TovraText::paint(p, pic.adjusted(6, 6, -6, -6), m_entry.signTitle, t,
                             {.alignment = Qt::AlignCenter, .maxLines = 3, .wrap = true, .ellipsis = true});
        }

        // The text column starts at 12 + 62 + 12 = 86 and ends 12 px before the right edge.
        const double x = pic.right() + 12;
        const double w = width() - x - kPad;
        const TovraTextStyle date = TovraContext::body(c, {.color = c.ink, .size = 13, .weight = 700});
        const TovraTextStyle tag = TovraContext::body(c, {.color = c.accentInk, .size = 11, .weight = 600});
        double y = kPad + 2;
        const QString dateText = checkinDateLabel(m_entry.date);
        const double dateW = TovraText::measure(dateText, date, 0, oneLine()).width() + 1;
        TovraText::paint(p, QRectF(x, y, dateW, 20), dateText, date, oneLine());
        // The kind as a small pill.
        const QString kind = m_entry.kindLabel();
        // The 14 extra pixels give the pill 7 px on each side of its text.
        const double tagW = TovraText::measure(kind, tag, 0, oneLine()).width() + 14;
        const QRectF tagRect(x + dateW + 8, y + 1, tagW, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accentLt);
        p.drawRoundedRect(tagRect, 9, 9);
        TovraText::paint(p, tagRect, kind, tag, oneLine(Qt::AlignCenter));
        // The stamp is placed by the middle of its right side, on the right edge of the text
        // column and level with the date. Entries without a stamp text leave the place blank.
        if (const std::optional<QString> stamp = checkinStampText(m_entry)) paintStamp(p, c, *stamp, QPointF(x + w, y + 10));
        y += 24;

        const TovraTextStyle title = TovraContext::body(c, {.color = c.ink, .size = 15, .weight = 700});
        TovraText::paint(p, QRectF(x, y, w, 22), m_entry.signTitle, title, oneLine());
        y += 23;
        const TovraTextStyle small = TovraContext::body(c, {.color = c.ink2, .size = 12});
        // The lines below the title close up when one is missing. With a step the reflection
        // starts at y = 79 and ends at 96; without one it moves up to 61.
        if (!m_entry.actionText.isEmpty()) {
            TovraText::paint(p, QRectF(x, y, w, 17), m_entry.actionText, small, oneLine());
            y += 18;
        }
        const QString reflection = checkinReflectionLine(m_entry);
        if (!reflection.isEmpty())
            TovraText::paint(p, QRectF(x, y, w, 17), reflection, small.withColor(c.accentInk), oneLine());
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return Pressable::event(e);
    }

private:
    // A small turned box: accent for a reflected day, mint for a done one.
    void paintStamp(QPainter& p, const TovraColors& c, const QString& text, QPointF rightCentre) {
        // The look is chosen by comparing the text itself, so this literal must stay equal to the
        // wording checkinStampText() gives for a reflected day. Any other text gets the mint look.
        const bool reflected = text == QLatin1String("已回签");
        const QColor ink = reflected ? c.accent : c.mintInk;
        QColor border = reflected ? c.accent : c.mint;
        border.setAlpha(160);
        const TovraTextStyle s = TovraContext::body(c, {.color = ink, .size = 11, .weight = 700});
        const double w = TovraText::measure(text, s, 0, oneLine()).width() + 12;
        p.save();
        // The origin moves to the stamp's centre before the turn, so it rotates about its own
        // middle. The angle is given in radians and converted for Qt: -0.035 is about -2 degrees,
        // a slight tilt counter-clockwise. save() and restore() keep the shift and tilt away from
        // the title and lines painted afterwards.
        p.translate(rightCentre.x() - w / 2, rightCentre.y());
        p.rotate(-0.035 * 180 / M_PI);
        const QRectF r(-w / 2, -10, w, 20);
        p.setPen(QPen(border, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 3, 3);
        TovraText::paint(p, r, text, s, oneLine(Qt::AlignCenter));
        p.restore();
    }

    CheckinDayEntry m_entry;
    MotionValue* m_hover;
    CardFaceImage* m_face = nullptr;
};

// An empty slot: a dashed outline, the slot's number and a kind word.
class EmptyCell : public QWidget {
public:
    explicit EmptyCell(int index, QWidget* parent = nullptr) : QWidget(parent), m_index(index) {
        setObjectName(u"checkin-empty-"_s + QString::number(index));
        // The index counts from 0 and the wording from 1, so index 2 reads as slot 3. paintEvent()
        // draws this accessible name as the visible label too, so changing it changes both.
        setAccessibleName(u"第 "_s + QString::number(index + 1) + u" 格还空着"_s);
        setFixedHeight(74);
    }
    int index() const { return m_index; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        // Each dash takes several walks along the outline, so the path is kept between paints. The
        // stored size starts out invalid, which makes the first paint build it.
        if (m_dashSize != size() || m_dashColor != c.line2) {
            m_dashes = dashedOutline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14);
            m_dashSize = size();
            m_dashColor = c.line2;
        }
        p.setPen(QPen(c.line2, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(m_dashes);

        const QRectF circle(16, (height() - 38) / 2.0, 38, 38);
        p.setPen(QPen(c.line, 1));
        p.drawEllipse(circle);
        const TovraTextStyle num = TovraContext::body(c, {.color = c.inkSoft, .size = 14, .weight = 700});
        TovraText::paint(p, circle, QString::number(m_index + 1), num, oneLine(Qt::AlignCenter));
        const TovraTextStyle text = TovraContext::body(c, {.color = c.inkSoft, .size = 13});
        QColor faint = c.inkSoft;
        faint.setAlpha(150);
        const TovraTextStyle right = TovraContext::body(c, {.color = faint, .size = 12});
        const double rightW = TovraText::measure(u"不必补"_s, right, 0, oneLine()).width() + 2;
        // The circle ends at 54, so the label starts at 66. Of the 32 px taken off, 16 are the
        // right margin and 16 the gap before the note on the right.
        TovraText::paint(p, QRectF(circle.right() + 12, 0, width() - circle.right() - 12 - rightW - 32, height()),
                         accessibleName(), text, oneLine());
        TovraText::paint(p, QRectF(width() - 16 - rightW, 0, rightW, height()), u"不必补"_s, right,
                         oneLine(Qt::AlignRight | Qt::AlignVCenter));
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }

private:
    // Dashes 5 long with gaps of 4 along a rounded outline; the last is cut
    // at the outline's end.
    static QPainterPath dashedOutline(const QRectF& r, double radius) {
        QPainterPath outline;
        outline.addRoundedRect(r, radius, radius);
        QPainterPath out;
        const double length = outline.length();
        // A step of 9 is one dash of 5 and one gap of 4. On an outline 100 long the dashes start
        // at 0, 9, 18 and so on up to 99, and the last one is cut to 1.
        for (double at = 0; at < length; at += 9) {
            const double end = std::min(at + 5, length);
            const int steps = 4;
            out.moveTo(outline.pointAtPercent(outline.percentAtLength(at)));
            // Each dash is made of four short lines, so that it follows the curve at the rounded
            // corners instead of cutting across.
            for (int i = 1; i <= steps; ++i)
                out.lineTo(outline.pointAtPercent(outline.percentAtLength(at + (end - at) * i / steps)));
        }
        return out;
    }

    int m_index;
    QPainterPath m_dashes;
    QSize m_dashSize;
    QColor m_dashColor;
};

}  // namespace CheckinScrollUi


// ---------------------------------------------------------------- page

CheckinScrollPage::CheckinScrollPage(std::optional<int> volume, QWidget* parent)
    : QWidget(parent), m_requested(volume) {
    using namespace CheckinScrollUi;
    setObjectName(u"CheckinScrollPage"_s);
    setFocusPolicy(Qt::StrongFocus);

    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(0);

    // Header.
    auto* header = new QWidget;
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(12);
    m_backButton = new TovraGlassIconButton(strokeSvg(kBackIcon, 2.2), u"返回"_s, 40);
    m_backButton->setObjectName(u"checkin-scroll-back"_s);
    connect(m_backButton, &Pressable::activated, this, &CheckinScrollPage::back);
    hr->addWidget(m_backButton, 0, Qt::AlignTop);
    auto* title = new TovraPageTitle(u"我的长卷"_s, u"把每一次来过的日子，按七天收成一卷。"_s);
    title->setObjectName(u"checkin-scroll-title"_s);
    hr->addWidget(title, 1);
    m_posterButton = new TovraButton(QString(), TovraButtonStyle::ink);
    m_posterButton->setIcon(strokeSvg(kDownloadIcon, 2.2));
    m_posterButton->setWidth(36);
    m_posterButton->setHeight(36);
    m_posterButton->setAccessibleName(u"保存纪念图"_s);
    m_posterButton->setToolTip(u"保存纪念图"_s);
    m_posterButton->setObjectName(u"checkin-scroll-poster"_s);
    connect(m_posterButton, &Pressable::activated, this, &CheckinScrollPage::openPoster);
    hr->addWidget(m_posterButton, 0, Qt::AlignTop);
    m_column->addWidget(insetRow(header, VolumeCard::kBleed));
    // The card keeps 5 px of shadow room above its box, so 13 here makes a visible gap of 18.
    m_column->addSpacing(18 - VolumeCard::kBleed / 2);

    m_card = new VolumeCard;
    m_column->addWidget(m_card);
    m_column->addSpacing(14 - VolumeCard::kBleed * 3 / 2);
    m_strip = new SyncStrip;
    m_column->addWidget(insetRow(m_strip, VolumeCard::kBleed));
    m_column->addSpacing(18);

    auto* slotsBox = new QWidget;
    m_slotColumn = new QVBoxLayout(slotsBox);
    m_slotColumn->setContentsMargins(0, 0, 0, 0);
    m_slotColumn->setSpacing(10);
    m_column->addWidget(insetRow(slotsBox, VolumeCard::kBleed));
    m_column->addSpacing(20);

    // Volume steps.
    auto* nav = new QWidget;
    auto* nr = new QHBoxLayout(nav);
    nr->setContentsMargins(0, 0, 0, 0);
    nr->setSpacing(10);
    m_prev = new TovraButton(u"上一卷"_s, TovraButtonStyle::surface);
    m_prev->setIcon(strokeSvg(kBackIcon, 2.2));
    m_prev->setHeight(40);
    m_prev->setObjectName(u"checkin-prev-volume"_s);
    connect(m_prev, &Pressable::activated, this, [this] { go(-1); });
    m_next = new TovraButton(u"下一卷"_s, TovraButtonStyle::surface);
    m_next->setIcon(strokeSvg(kNextIcon, 2.2));
    m_next->setLayoutDirection(Qt::RightToLeft);  // the arrow after the label
    m_next->setHeight(40);
    m_next->setObjectName(u"checkin-next-volume"_s);
    connect(m_next, &Pressable::activated, this, [this] { go(1); });
    m_navLabel = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }, 600));
    m_navLabel->setObjectName(u"checkin-volume-of"_s);
    m_navLabel->setAlignment(Qt::AlignCenter);
    nr->addWidget(m_prev);
    nr->addWidget(m_navLabel, 1);
    nr->addWidget(m_next);
    m_column->addWidget(insetRow(nav, VolumeCard::kBleed));
    m_column->addSpacing(22);

    // The poster's two ways out.
    m_posterRow = new QWidget;
    auto* pr = new QHBoxLayout(m_posterRow);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(12);
    auto* save = new TovraButton(u"保存纪念图"_s, TovraButtonStyle::primary);
    save->setObjectName(u"checkin-poster-save"_s);
    save->setHeight(48);
    save->setExpand(true);
    auto* share = new TovraButton(u"分享"_s, TovraButtonStyle::outline);
    share->setObjectName(u"checkin-poster-share"_s);
    share->setHeight(48);
    share->setExpand(true);
    connect(save, &Pressable::activated, this, &CheckinScrollPage::openPoster);
    connect(share, &Pressable::activated, this, &CheckinScrollPage::openPoster);
    pr->addWidget(save, 1);
    pr->addWidget(share, 1);
    m_column->addWidget(insetRow(m_posterRow, VolumeCard::kBleed));
    m_column->addSpacing(10);

    auto* closing = new TovraLabel(u"七天一卷，不要求连续；漏掉的格子不会把前面的记录清空。"_s,
                                   TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    closing->setWordWrap(true);
    closing->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(insetRow(closing, VolumeCard::kBleed));
    m_column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"checkin-scroll-view"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content has to follow the viewport's width, or its margins, wrapped texts and stretching
    // rows would not adapt when the window changes.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // QScrollArea turns on background filling for the widget it is given. The transparent
    // backgrounds let the TovraBackground around the scroll area show through.
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    TovraScrollBehavior::apply(m_scroll);
    m_scroll->setWidget(m_content);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new TovraBackground(m_scroll));

    connect(&CheckinStore::instance(), &Notifier::changed, this, &CheckinScrollPage::rebuild);
    relayout();
    // This must come after the widgets are made and placed in their layouts. rebuild() uses nearly
    // all of them and calls setVisible() on some, and showing a widget that has no parent would
    // open it as a window of its own.
    rebuild();
    // Giving the page focus puts the keyboard on the back button. That button outlives rebuild(),
    // unlike the slots.
    setFocusProxy(m_backButton);
}

CheckinScrollPage::~CheckinScrollPage() = default;

// Worked out again at each call, so the result follows the store. Callers that need several values
// from one state should take a single copy, as rebuild() does with shown.
CheckinVolume CheckinScrollPage::volume() const {
    using namespace CheckinScrollUi;
    const CheckinStore& store = CheckinStore::instance();
    return checkinShownVolume(store.volumes(), store.currentVolume(), m_requested);
}

void CheckinScrollPage::go(int delta) {
    using namespace CheckinScrollUi;
    const CheckinStore& store = CheckinStore::instance();
    // Steps from the volume actually shown, because m_requested may be empty. When there is no
    // target in that direction, the request and the page stay as they are.
    if (const std::optional<int> target = checkinSteppedVolume(store.volumes(), volume().number, delta)) {
        m_requested = *target;
        rebuild();
    }
}

// Safe to repeat at any time after construction, since it replaces the slots and sets every other
// value anew. The volume is read once at the top so the card, slots and buttons describe the same
// one.
void CheckinScrollPage::rebuild() {
    using namespace CheckinScrollUi;
    const CheckinStore& store = CheckinStore::instance();
    const QList<CheckinVolume> volumes = store.volumes();
    const CheckinVolume shown = volume();
    const int total = std::max(1, int(volumes.size()));
    // Colours move only while the page is visible. During construction it is not, so the first
    // volume appears at its final colours.
    m_card->setVolume(shown, total, isVisible());
    m_strip->setText(checkinSyncStripText({.syncing = store.syncing(),
                                           .guest = !store.account().has_value(),
                                           .problem = store.syncProblem(),
                                           .message = store.syncMessage(),
                                           .conflictDate = store.conflictDate()}));

    // The seven slots; the one that had the keyboard keeps it.
    int focused = -1;
    // The position is remembered, not the day, because the widgets are about to be deleted. After
    // a step to another volume, the focus therefore stays on the same slot number.
    for (int i = 0; i < m_slots.size(); ++i)
        if (m_slots[i]->hasFocus()) focused = i;
    // Deleting a widget also takes it out of its layout, so m_slotColumn is empty when the new
    // slots are added.
    for (QWidget* w : std::as_const(m_slots)) delete w;
    m_slots.clear();
    for (int i = 0; i < 7; ++i) {
        QWidget* slot = nullptr;
        if (i < shown.entries.size()) {
            auto* cell = new DayCell(shown.entries.at(i));
            const CheckinDayEntry entry = shown.entries.at(i);
            // The lambda holds its own copy of the entry, as shown ends with this function while
            // the cell lives on.
            connect(cell, &Pressable::activated, this, [this, entry] { openEntry(entry); });
            slot = cell;
        } else {
            slot = new EmptyCell(i);
        }
        m_slotColumn->addWidget(slot);
        m_slots.append(slot);
    }
    // If the slot has become an empty one, it accepts no focus and the keyboard is not put back on
    // a slot.
    if (focused >= 0 && m_slots[focused]->focusPolicy() != Qt::NoFocus) m_slots[focused]->setFocus();
    // New widgets join the end of the tab chain, behind the buttons at the bottom. Linking them
    // again gives the order seen on the page: with three filled days it runs poster button, slots
    // 1 to 3, previous volume. Empty slots are passed over.
    QWidget* before = m_posterButton;
    for (QWidget* s : std::as_const(m_slots)) {
        if (s->focusPolicy() == Qt::NoFocus) continue;
        setTabOrder(before, s);
        before = s;
    }
    setTabOrder(before, m_prev);

    const int n = shown.number;
    m_navLabel->setText(u"第 "_s + QString::number(n) + u" / "_s + QString::number(total) + u" 卷"_s);
    // The shown number is compared with the number of volumes, which relies on volumes being
    // numbered from 1 without gaps. With three volumes, number 3 leaves the next button without a
    // handler.
    m_prev->setHasHandler(n > 1);
    m_next->setHasHandler(n < total);
    const bool posters = CheckinFlags::scrollEnabled();
    m_posterButton->setVisible(posters);
    m_posterRow->setVisible(posters);
}

void CheckinScrollPage::relayout() {
    using namespace CheckinScrollUi;
    const bool roomy = width() >= 700;
    const int side = roomy ? 32 : 16;
    // The content is centred and at most 700 wide.
    const int extra = std::max(0, (width() - 2 * side - 700) / 2);
    // Rows carry the card's shadow room themselves.
    const int edge = side + extra - VolumeCard::kBleed;
    m_column->setContentsMargins(edge, (roomy ? 48 : 24) + TovraWindowInsets::top(), edge, 110);
}

void CheckinScrollPage::resizeEvent(QResizeEvent* e) {
    using namespace CheckinScrollUi;
    QWidget::resizeEvent(e);
    relayout();
}

void CheckinScrollPage::showEvent(QShowEvent* e) {
    using namespace CheckinScrollUi;
    QWidget::showEvent(e);
    // Qt sends a show event each time the page reappears, so the flag limits the flush and the
    // guest question to the first one.
    if (m_started) return;
    m_started = true;
    // After the first frame: send what waits, then maybe ask about the guest days.
    QPointer<CheckinScrollPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        CheckinStore::instance().flushNow();
        self->maybePromptGuestMerge();
    });
}

// Handled keys return without reaching the base class, which would ignore them and pass them on to
// the parent. Left and Page Up step back a volume, Right and Page Down step forward, and Up and
// Down walk the tab order set in rebuild().
void CheckinScrollPage::keyPressEvent(QKeyEvent* e) {
    using namespace CheckinScrollUi;
    switch (e->key()) {
    case Qt::Key_Escape: back(); return;
    case Qt::Key_Left:
    case Qt::Key_PageUp: go(-1); return;
    case Qt::Key_Right:
    case Qt::Key_PageDown: go(1); return;
    case Qt::Key_Down: focusNextChild(); return;
    case Qt::Key_Up: focusPreviousChild(); return;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

void CheckinScrollPage::back() { popOrHome(this); }

void CheckinScrollPage::openPoster() { showCheckinPoster(this, volume()); }

// The entry is taken by value because the coroutine goes on after the sheet closes. By then a
// store change may have run rebuild() and deleted the cell, along with the lambda that held the
// original.
QCoro::Task<> CheckinScrollPage::openEntry(CheckinDayEntry entry) {
    using namespace CheckinScrollUi;
    if (!CheckinFlags::reflectionEnabled()) co_return;
    QPointer<CheckinScrollPage> self(this);
    const std::optional<bool> saved = co_await showReflectionSheet(this, entry.date);
    // An empty optional also differs from true, so a sheet closed without an answer ends here just
    // as a false one does, with no toast.
    if (!self || saved != true) co_return;
    AppToast::show(this, entry.date == CheckinStore::instance().todayKey() ? u"今天收好了"_s : u"已更新这一天"_s);
}

QCoro::Task<> CheckinScrollPage::maybePromptGuestMerge() {
    using namespace CheckinScrollUi;
    if (m_guestMergeAsked) co_return;
    // Set before the first co_await, so a second call made while the first is still waiting cannot
    // ask again.
    m_guestMergeAsked = true;
    QPointer<CheckinScrollPage> self(this);
    const bool available = co_await CheckinStore::instance().guestMergeAvailable();
    if (!self || !available) co_return;
    const bool bring = co_await showTovraConfirm(this, {.title = u"这台设备上还有游客打卡"_s,
                                                        .text = u"要带进当前账号吗？带入后只在本机显示过去几天，跨设备同步从今天开始。"_s,
                                                        .confirm = u"带入"_s,
                                                        .cancel = u"先不带入"_s,
                                                        .danger = false,
                                                        .objectName = u"checkin-guest-merge"_s});
    // The store is used without a check on self, so the answer still takes effect if the page
    // closed in the meantime. Only the toast needs the page, and it appears only when at least one
    // day was brought in.
    if (bring) {
        const int days = co_await CheckinStore::instance().mergeGuestRecords();
        if (self && days > 0) AppToast::show(self, u"已带入 "_s + QString::number(days) + u" 天游客记录"_s);
    } else {
        co_await CheckinStore::instance().dismissGuestMerge();
    }
}

// ---------------------------------------------------------------- opening and the volume sheet

void openCheckinScroll(const QWidget* context, std::optional<int> volume) {
    using namespace CheckinScrollUi;
    Navigator* nav = Navigator::of(context);
    if (!nav) nav = Navigator::root();
    // Without a volume the route gets an invalid QVariant, which keeps "none chosen" apart from
    // any number. If neither navigator exists, nothing opens.
    if (nav) nav->pushNamed(u"/checkin/scroll"_s, volume ? QVariant(*volume) : QVariant());
}

namespace CheckinScrollUi {

// The number of the completed volume in a ring.
class VolumeRing : public QWidget {
public:
    explicit VolumeRing(int n, QWidget* parent = nullptr) : QWidget(parent), m_n(n) { setFixedSize(74, 74); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        p.setPen(QPen(c.accent, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the ellipse's line, so moving in by 1 keeps the whole stroke
        // inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        TovraText::paint(p, QRectF(rect()), QString::number(m_n), TovraContext::display(c.accentInk, 30),
                         oneLine(Qt::AlignCenter));
    }

private:
    int m_n;
};

// Only reports a choice and opens nothing itself. The buttons close the route with 0, 1 or 2, and
// the switch in showCheckinVolumeDone() gives these numbers their meaning, so both places must
// agree.
class VolumeDoneSheet : public QWidget {
public:
    explicit VolumeDoneSheet(int n, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(u"checkin-volume-done"_s);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(24, 8, 24, 20);
        col->setSpacing(0);
        col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);
        col->addSpacing(18);
        col->addWidget(new VolumeRing(n), 0, Qt::AlignHCenter);
        col->addSpacing(14);
        auto* heading = new TovraLabel(u"第 "_s + QString::number(n) + u" 卷已经集齐"_s, TovraLabel::heading(20));
        heading->setAlignment(Qt::AlignHCenter);
        col->addWidget(heading);
        col->addSpacing(6);
        auto* text = new TovraLabel(u"这七次来到 Tovra 的日子，替你收成了一卷。"_s,
                                    TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        col->addWidget(text);
        col->addSpacing(20);
        auto* open = new TovraButton(u"展开这一卷"_s, TovraButtonStyle::primary);
        open->setHeight(48);
        open->setExpand(true);
        auto* poster = new TovraButton(u"保存纪念图"_s, TovraButtonStyle::outline);
        poster->setHeight(46);
        poster->setExpand(true);
        auto* later = new TovraTextButton(u"先看看下一卷"_s);
        later->setMinimumHeight(44);
        // Each closes the sheet first; the caller opens what was chosen.
        connect(open, &Pressable::activated, this, [this] { tovraCloseRoute(this, 0); });
        connect(poster, &Pressable::activated, this, [this] { tovraCloseRoute(this, 1); });
        connect(later, &Pressable::activated, this, [this] { tovraCloseRoute(this, 2); });
        col->addWidget(open);
        col->addSpacing(10);
        col->addWidget(poster);
        col->addSpacing(6);
        col->addWidget(later, 0, Qt::AlignHCenter);
        open->setFocus(Qt::OtherFocusReason);
    }
    QSize sizeHint() const override {
        // The wrapped text makes the height depend on the width, so the height is asked for at the
        // current width. The 390 stands in only while the width is 0.
        const int w = width() > 0 ? width() : 390;
        return QSize(w, layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : layout()->sizeHint().height());
    }

};

}  // namespace CheckinScrollUi

QCoro::Task<> showCheckinVolumeDone(const QWidget* context, int number) {
    using namespace CheckinScrollUi;
    // Looked up before the sheet opens, so the poster shows the volume as it was at that moment
    // even if the store changes while the sheet is up.
    const CheckinVolume volume = checkinVolumeNumbered(CheckinStore::instance().volumes(), number);
    const bool dark = context ? TovraContext::c(context).dark : false;
    QPointer<const QWidget> ctx(context);
    TovraSheetArgs args;
    // The first two hex digits are the opacity: 0x99 is 60 percent black for dark skins, 0x66 is
    // 40 percent for light ones.
    args.barrierColor = dark ? QColor::fromRgba(0x99000000) : QColor::fromRgba(0x66000000);
    args.isScrollControlled = true;
    TovraContentBuilder build = [number](Route&) -> QWidget* { return new VolumeDoneSheet(number); };
    const QVariant choice = co_await showTovraSheet(context, args, build);
    // The validity check matters because toInt() on an invalid QVariant gives 0, and a sheet
    // closed without a choice would then open the volume. The context is checked too, as it may
    // have been destroyed while the sheet was up.
    if (!ctx || !choice.isValid()) co_return;
    switch (choice.toInt()) {
    case 0: openCheckinScroll(ctx, number); break;
    case 1: showCheckinPoster(ctx, volume); break;
    case 2: openCheckinScroll(ctx, number + 1); break;
    default: break;
    }
}
