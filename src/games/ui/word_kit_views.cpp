/*
 * Draws and lays out the word games' board: menu, chain, answer row and result, with one of three
 * views shown by phase. Callers push content in through set() or the constructors, the views keep
 * it and repaint, and looks are looked up again from the context and identity in scope. Text
 * heights are worked out before painting, so measuring and painting code must use the same
 * paddings and gaps. The chain counts its scroll offset upward from the newest entry, so 0 always
 * means the bottom. Submitting and restarting go back to the owner through callbacks.
 */
#include "games/ui/word_kit_views.h"

#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "games/game_identity.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "theme/box_painter.h"
#include "theme/color_math.h"
#include "theme/fonts.h"
#include "theme/shadow_painter.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"

using namespace Qt::StringLiterals;

namespace {

// The given alpha, 0 to 255, replaces the one packed in c; the two are not multiplied.
QColor wordAlpha(QRgb c, int a) {
    QColor q = QColor::fromRgba(c);
    q.setAlpha(a);
    return q;
}

QColor wordAlpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

// Parses an outline on first use and keeps it for the life of the program. An empty path is cached
// too, so a character without an outline is not looked up again. Use the returned reference before
// the next call, since a later insert may move the hash's entries. The cache has no lock, so keep
// calls on the GUI thread.
const QPainterPath& wordGlyphPath(const QString& character) {
    static QHash<QString, QPainterPath> cache;
    auto it = cache.find(character);
    if (it == cache.end()) it = cache.insert(character, parseWordOutline(ordinalGlyphOutline(character)));
    return *it;
}

// Text of spans laid out as one rich run: QTextLayout with formats.
struct WordRun {
    QString text;
    TovraTextStyle style;
};

// Lays the runs out in one pass, then paints them if p is set; with a null p it just measures.
// Either way it returns the full height, and the height of rect is ignored. At width 100 with
// characters 18 wide, five fit (90), the sixth would reach 108 and opens a second line, so the
// result is two line heights. No runs give 0.
double wordRunsPaint(QPainter* p, const QRectF& rect, const QList<WordRun>& runs, Qt::Alignment align = Qt::AlignLeft) {
    // Wraps runs character by character; the texts here are short lines.
    QList<std::pair<QRectF, int>> placed;  // per character: rect and run index
    double x = 0, y = 0, lineH = 0;
    QList<int> lineStarts{0};
    QList<double> lineWidths;
    QList<std::tuple<QString, int, QPointF>> glyphs;
    for (int r = 0; r < runs.size(); ++r) {
        const QFontMetricsF fm(runs[r].style.font());
        // The tallest style so far sets the line height for the whole block, so mixed sizes share
        // one line grid.
        lineH = std::max(lineH, runs[r].style.lineHeight());
        for (const QChar ch : runs[r].text) {
            const double w = fm.horizontalAdvance(ch);
            // The half pixel absorbs rounding in the advances. The x > 0 test keeps a character
            // wider than the rect on its own line instead of opening empty lines before it.
            if (x + w > rect.width() + 0.5 && x > 0) {
                lineWidths.append(x);
                lineStarts.append(int(glyphs.size()));
                x = 0;
                y += lineH;
            }
            glyphs.append({QString(ch), r, QPointF(x, y)});
            x += w;
        }
    }
    // Closes the last line, which no wrap has ended, so lineWidths has one entry per entry in
    // lineStarts and the alignment below can index it.
    lineWidths.append(x);
    const double total = y + lineH;
    if (p) {
        int line = 0;
        for (int i = 0; i < glyphs.size(); ++i) {
            while (line + 1 < lineStarts.size() && i >= lineStarts[line + 1]) ++line;
            const auto& [s, r, at] = glyphs[i];
            double dx = 0;
            if (align & Qt::AlignHCenter) dx = (rect.width() - lineWidths[line]) / 2;
            const TovraTextStyle& st = runs[r].style;
            p->setFont(st.font());
            p->setPen(st.color);
            const QFontMetricsF fm(st.font());
            // Centres the font's height in the line, then steps down to the baseline. With a line
            // of 24, a font height of 20 and an ascent of 16, the baseline lies 2 + 16 = 18 below
            // the line's top.
            const double base = at.y() + (lineH - fm.height()) / 2 + fm.ascent();
            p->drawText(QPointF(rect.left() + dx + at.x(), rect.top() + base), s);
        }
    }
    return total;
}

}  // namespace

QColor wordHueInk(const TovraColors& c, const GameIdentity& id) { return c.dark ? id.onDark() : id.primaryInk(); }

QColor wordInk(const TovraColors& c, const GameIdentity& id) { return c.dark ? c.ink : QColor::fromRgba(id.ink); }

// The outline is in units of 1000 to the size with y pointing up, hence the negative vertical
// scale. The baseline sits 0.88 of the size below origin: at size 12 that is 10.56 px, and 500
// units become 6 px.
void paintOrdinalGlyph(QPainter& p, QPointF origin, const QString& character, double size, const QColor& color) {
    const QPainterPath& path = wordGlyphPath(character);
    if (path.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin.x(), origin.y() + 0.88 * size);
    p.scale(size / 1000.0, -size / 1000.0);
    p.fillPath(path, color);
    p.restore();
}

// ---------------------------------------------------------------- board shell

WordBoardShell::WordBoardShell(QWidget* menu, QWidget* board, QWidget* result, QWidget* parent)
    : GameBoardView(parent), m_views{menu, board, result} {
    // The shell becomes the Qt parent of the three views and so deletes them. None may be null,
    // because setPhase and place use them unchecked.
    setObjectName(u"word-board"_s);
    for (QWidget* v : m_views) v->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setPhase(0);
}

QWidget* WordBoardShell::shown() const { return m_views[m_phase]; }

// 0 is the menu, 1 the play view, and any other number the result, so m_phase is always a valid
// index for shown().
void WordBoardShell::setPhase(int phase) {
    m_phase = phase == 0 ? 0 : phase == 1 ? 1 : 2;
    for (int i = 0; i < 3; ++i) m_views[i]->setVisible(i == m_phase);
    place();
}

// The inset feeds heightForWidth, so the layout has to be told to ask for the height again.
void WordBoardShell::setKeyboardInset(double inset) {
    m_keyboard = inset;
    updateGeometry();
}

// Takes the shadow room off the width, asks the kit for the box's size and adds the bottom room
// back. A width of 360 leaves a box of 332. Rounding up keeps the box from losing a fraction of a
// pixel.
int WordBoardShell::heightForWidth(int w) const {
    const double boxW = std::max(0, w - 2 * kShadowSide);
    return int(std::ceil(wordBoardSize(boxW, std::nullopt, m_keyboard).height())) + kShadowBottom;
}

QRectF WordBoardShell::box() const {
    return QRectF(kShadowSide, 0, std::max(0, width() - 2 * kShadowSide), std::max(0, height() - kShadowBottom));
}

// Hidden views get the geometry as well, so they are already the right size when their phase
// comes.
void WordBoardShell::place() {
    const QRect b = box().toRect();
    for (QWidget* v : m_views) v->setGeometry(b);
}

void WordBoardShell::resizeEvent(QResizeEvent* e) {
    GameBoardView::resizeEvent(e);
    place();
}

void WordBoardShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    // The plate fills box() and not the whole widget; the margin around it is left for the shadow.
    drawPlate(p, box(), AppRadii::card(), c.surface, wordAlpha(id.primary, 46));
}

// ---------------------------------------------------------------- menu

WordMenuShell::WordMenuShell(QString title, QString subtitle, QList<WordRule> rules, QString footnote, QWidget* parent)
    : QWidget(parent),
      m_title(std::move(title)),
      m_subtitle(std::move(subtitle)),
      m_footnote(std::move(footnote)),
      m_rules(rules.mid(0, 4)) {
    setObjectName(u"word-menu"_s);
}

QStringList WordMenuShell::ruleTexts() const {
    QStringList out;
    for (const WordRule& r : m_rules) {
        QString s;
        for (const WordSeg& seg : r) s += seg.text;
        out.append(s);
    }
    return out;
}

// Colours and fonts are looked up while painting, so a repaint is enough to follow a new skin.
bool WordMenuShell::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// One routine both measures and paints: with a null p it draws nothing but moves y through the
// same steps. Change spacing here and the centring in paintEvent follows. Returns the content's
// height for the given width.
double WordMenuShell::layout(QPainter* p, double width) const {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const double inner = width - 48;
    const TovraTextStyle title = TovraContext::heading(c, {.color = c.ink, .size = 26});
    const TovraTextStyle sub = TovraContext::body(c, {.color = c.ink2, .size = 13});
    const TovraTextStyle foot = TovraContext::body(c, {.color = c.inkSoft, .size = 11});
    TovraTextStyle base = TovraContext::body(c, {.color = c.ink2, .size = 15});
    base.families = TovraFonts::uiFamilies();
    // Copied after the families are set, so emphasised and plain words in a rule share the same
    // fonts.
    TovraTextStyle em = base;
    em.color = wordHueInk(c, id);
    em.weight = 700;
    em.letterSpacing = 0;
    const TovraTextOptions centred{.alignment = Qt::AlignHCenter | Qt::AlignTop};
    double y = 0;
    auto block = [&](const QString& text, const TovraTextStyle& st) {
        const QSizeF s = TovraText::measure(text, st, inner, centred);
        if (p) TovraText::paint(*p, QRectF(24, y, inner, s.height()), text, st, centred);
        y += s.height();
    };
    block(m_title, title);
    y += 6;
    block(m_subtitle, sub);
    y += 18;
    for (int i = 0; i < m_rules.size(); ++i) {
        if (i > 0) y += 10;
        const QRectF mark(24, y + 2, 22, 22);
        if (p) {
            // AppRadii::xs is 8, or 32 on a desktop-wide window; the box is 22.
            TovraBoxPainter::paint(*p, mark, std::min(AppRadii::xs(), 11.0), {.fill = QColor::fromRgba(id.soft), .border = Qt::transparent});
            // Centres the numeral on the mark: its box is 0.92 of the size wide and one size high,
            // so half of it is 0.46 × 12 across and 6 down.
            paintOrdinalGlyph(*p, QPointF(mark.center().x() - 0.46 * 12, mark.center().y() - 6), ordinalMarker(i), 12,
                              id.primaryInk());
        }
        QList<WordRun> runs;
        for (const WordSeg& seg : m_rules[i]) runs.append({seg.text, seg.emphasised ? em : base});
        // The text starts after the 24 margin, the 22 mark and a gap of 10. Taking 32 off the
        // inner width makes it end 24 short of the right edge.
        const double h = wordRunsPaint(p, QRectF(24 + 22 + 10, y, inner - 32, 0), runs);
        // 24 is the mark's 22 plus its 2 px drop, so a short rule cannot let the next one run into
        // its mark.
        y += std::max(24.0, h);
    }
    y += 16;
    block(m_footnote, foot);
    return y;
}

void WordMenuShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The first pass finds the height, the second paints. In a height of 400, content of 300
    // starts at 50, while content of 390 starts at the minimum of 20.
    const double h = layout(nullptr, width());
    p.translate(0, std::max(20.0, (height() - h) / 2));
    layout(&p, width());
}

// ---------------------------------------------------------------- result

WordResultPanel::WordResultPanel(std::function<void()> onRestart, QWidget* parent) : QWidget(parent) {
    setObjectName(u"word-result"_s);
    m_restart = new GameActionButton(
        {.label = u"再来一局"_s, .onTap = std::move(onRestart), .primary = true, .enabled = true, .height = 44, .expand = true},
        this);
    m_restart->setObjectName(u"word-restart"_s);
}

// A longer title or subtitle moves the restart button, so it is placed again once the new texts
// are stored. The null event is fine because resizeEvent never reads its argument.
void WordResultPanel::set(QString title, QString subtitle, bool win, QList<WordStat> stats) {
    m_title = std::move(title);
    m_subtitle = std::move(subtitle);
    m_win = win;
    m_stats = std::move(stats);
    resizeEvent(nullptr);
    update();
}

bool WordResultPanel::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

namespace {
struct WordResultLook {
    TovraTextStyle title, sub, label, value, valueHi;
};
// Measuring and painting both take their styles from here, which keeps the heights equal. value
// and valueHi differ in colour alone, so either gives the line height of the figures.
WordResultLook wordResultLook(const QWidget* w, bool win) {
    const TovraColors c = TovraContext::c(w);
    const GameIdentity& id = GameIdentityScope::of(w);
    const QColor lose = c.dark ? c.ink : QColor::fromRgba(id.deep);
    return {TovraContext::heading(c, {.color = win ? wordHueInk(c, id) : lose, .size = 26}),
            TovraContext::body(c, {.color = c.ink2, .size = 13}), TovraContext::body(c, {.color = c.inkSoft, .size = 11}),
            TovraContext::hand(c, wordInk(c, id), 26, {.weight = 700}),
            TovraContext::hand(c, wordHueInk(c, id), 26, {.weight = 700})};
}
}  // namespace

// Returns the whole content height, button included: title, 8, subtitle, 18, label, 3, value, 20
// and the button's 44. The row of figures is counted even when there are none, so the button does
// not shift with them.
double WordResultPanel::contentHeight(double width) const {
    const WordResultLook l = wordResultLook(this, m_win);
    const double inner = width - 44;
    const TovraTextOptions centred{.alignment = Qt::AlignHCenter | Qt::AlignTop};
    double h = TovraText::measure(m_title, l.title, inner, centred).height() + 8 +
               TovraText::measure(m_subtitle, l.sub, inner, centred).height() + 18;
    h += l.label.lineHeight() + 3 + l.value.lineHeight();
    return h + 20 + 44;
}

void WordResultPanel::resizeEvent(QResizeEvent*) {
    const double h = contentHeight(width());
    // paintEvent works out the same top, and the two must stay alike for the text to line up with
    // the button. With a height of 400 and content of 240 the top is 80 and the button starts at
    // 80 + 240 - 44 = 276.
    const double top = std::max(20.0, (height() - h) / 2);
    m_restart->setGeometry(22, int(top + h - 44), std::max(0, width() - 44), 44);
}

void WordResultPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const WordResultLook l = wordResultLook(this, m_win);
    const double inner = width() - 44;
    const TovraTextOptions centred{.alignment = Qt::AlignHCenter | Qt::AlignTop};
    double y = std::max(20.0, (height() - contentHeight(width())) / 2);
    // The 200 is just room to paint in; y moves on by the height that paint returns.
    y += TovraText::paint(p, QRectF(22, y, inner, 200), m_title, l.title, centred) + 8;
    y += TovraText::paint(p, QRectF(22, y, inner, 200), m_subtitle, l.sub, centred) + 18;
    // The figures side by side, 20 apart, centred.
    QList<double> widths;
    double total = 0;
    for (const WordStat& s : m_stats) {
        // A column is as wide as the wider of its label and value, measured in the style it will
        // be painted in.
        const double w = std::max(TovraText::measure(s.label, l.label, 0).width(),
                                  TovraText::measure(s.value, s.highlight ? l.valueHi : l.value, 0).width());
        widths.append(w);
        total += w;
    }
    // The gaps lie between figures, so the max keeps an empty list from counting as minus 20.
    total += 20 * std::max<qsizetype>(0, m_stats.size() - 1);
    // In a panel 344 wide the inner width is 300; three figures of 40 take 160 with their gaps, so
    // the first starts at 22 + 70 = 92.
    double x = 22 + (inner - total) / 2;
    for (int i = 0; i < m_stats.size(); ++i) {
        const TovraTextOptions mid{.alignment = Qt::AlignHCenter | Qt::AlignTop, .wrap = false};
        TovraText::paint(p, QRectF(x, y, widths[i], l.label.lineHeight()), m_stats[i].label, l.label, mid);
        TovraText::paint(p, QRectF(x, y + l.label.lineHeight() + 3, widths[i], l.value.lineHeight()), m_stats[i].value,
                         m_stats[i].highlight ? l.valueHi : l.value, mid);
        x += widths[i] + 20;
    }
}

// ---------------------------------------------------------------- chain list

WordChainPanel::WordChainPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(u"word-chain"_s);
    // Lets the list take focus by Tab or click, without which the scroll keys would not reach it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(u"接龙记录"_s);
    m_offset = new MotionValue(this, 0);
}

double WordChainPanel::offset() const { return m_offset->value(); }

// The 24 is 12 px of room above the oldest row and 12 below the newest. With rows totalling 500 in
// a height of 300 the limit is 224, which puts the oldest row's top at 12. A chain that fits gives
// 0.
double WordChainPanel::maxOffset() const { return std::max(0.0, m_total + 24 - height()); }

bool WordChainPanel::animating() const { return m_offset->isRunning(); }

// The builder is kept, not just run once: measure() calls it again on each resize, so whatever it
// captures must live as long as the panel holds it. Index 0 must be the newest entry.
void WordChainPanel::set(int itemCount, Builder builder, QString feedback) {
    m_count = itemCount;
    m_builder = std::move(builder);
    m_feedback = std::move(feedback);
    measure();
    update();
}

// Adds up the vertical steps that paintEvent takes: 10, the tag pill, 4, the wrapped words, 10.
// Change them together or the words will leave their box.
double WordChainPanel::rowHeight(const WordChainRowData& row, double width, const QWidget* context) {
    const TovraColors c = TovraContext::c(context);
    const TovraTextStyle tag = TovraContext::body(c, {.size = 9, .weight = 700});
    QList<WordRun> runs;
    const TovraTextStyle word = TovraContext::heading(c, {.color = row.wordInk, .size = 18});
    for (const WordSpan& s : row.word) runs.append({s.text, word});
    // The 4 is the coloured stripe and the 24 is 12 px of padding on both sides.
    const double textW = width - 4 - 24;
    return 10 + std::max(tag.lineHeight() + 4, 14.0) + 4 + wordRunsPaint(nullptr, QRectF(0, 0, textW, 0), runs) + 10;
}

// Rebuilds the rows and their heights, which depend on the width because words wrap. m_rows and
// m_heights stay the same length, as paintEvent indexes both. Three rows of 60 make a total of 196
// with their two gaps.
void WordChainPanel::measure() {
    m_rows.clear();
    m_heights.clear();
    m_total = 0;
    const double w = width() - 28;
    for (int i = 0; i < m_count; ++i) {
        // An empty builder gives blank rows instead of a call that would throw.
        m_rows.append(m_builder ? m_builder(i) : WordChainRowData{});
        const double h = rowHeight(m_rows.last(), w, this);
        m_heights.append(h);
        m_total += h + (i > 0 ? 8 : 0);
    }
    // A shorter chain or a taller panel lowers the limit, and an old offset beyond it would leave
    // the list scrolled past its oldest row.
    if (m_offset->value() > maxOffset()) m_offset->jumpTo(maxOffset());
}

void WordChainPanel::resizeEvent(QResizeEvent*) { measure(); }

// Positive dy moves towards older entries. maxOffset() is never below 0, so the clamp's bounds are
// in order.
void WordChainPanel::scrollBy(double dy) {
    m_offset->jumpTo(std::clamp(m_offset->value() + dy, 0.0, maxOffset()));
    update();
}

void WordChainPanel::scrollLatest() {
    // Already at the newest entry there is nothing to animate. A NaN compares false with
    // everything, so it is tested apart and goes on to the animation.
    if (!(m_offset->value() > 0) && !std::isnan(m_offset->value())) return;
    m_offset->animate(m_offset->value(), 0, 220, QEasingCurve::OutCubic);
}

void WordChainPanel::wheelEvent(QWheelEvent* e) {
    // One wheel notch is 120 units and scrolls 48 px; a fine step of 60 scrolls 24. Turning the
    // wheel up shows older entries.
    scrollBy(e->angleDelta().y() / 120.0 * 48);
    e->accept();
}

void WordChainPanel::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up: scrollBy(40); break;
    case Qt::Key_Down: scrollBy(-40); break;
    case Qt::Key_PageUp: scrollBy(height() * 0.8); break;
    case Qt::Key_PageDown: scrollBy(-height() * 0.8); break;
    case Qt::Key_End: scrollLatest(); break;
    // Returns before the accept below, so keys the list does not use can still reach the parent.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void WordChainPanel::mousePressEvent(QMouseEvent* e) { m_dragY = e->position().y(); }

// Each move scrolls by the distance since the last one, so the rows follow the pointer: from 100
// to 130 and then 125 gives +30 and -5. Without an earlier press there is no start point and
// nothing scrolls.
void WordChainPanel::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragY) return;
    scrollBy(e->position().y() - *m_dragY);
    m_dragY = e->position().y();
}

void WordChainPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    QPainterPath clip;
    const double r = AppRadii::card();
    // The board's rounded top corners; the bottom meets the divider.
    clip.addRoundedRect(QRectF(0, 0, width(), height() + r), r, r);
    p.setClipPath(clip);
    if (hasFocus()) paintGameFocusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), AppRadii::inner(), c);
    const double w = width() - 28;
    // Rows are placed from the bottom up, starting with the newest. A positive offset pushes that
    // start below the panel's edge and brings older rows into view.
    double bottom = height() - 12 + m_offset->value();
    for (int i = 0; i < m_rows.size(); ++i) {
        const double h = m_heights[i];
        const QRectF box(14, bottom - h, w, h);
        bottom -= h + 8;
        // Later rows lie higher still, so the first one above the top ends the loop. A row below
        // the bottom is merely skipped, because older ones may be visible.
        if (box.bottom() < 0) break;
        if (box.top() > height()) continue;
        const WordChainRowData& row = m_rows[i];
        QPainterPath rounded;
        rounded.addRoundedRect(box, AppRadii::inner(), AppRadii::inner());
        p.save();
        // Trims the fill and the stripe to the row's round corners while keeping the panel's own
        // clip; the restore below brings that one back for the next row.
        p.setClipPath(rounded, Qt::IntersectClip);
        p.fillRect(box, QColor::fromRgba(id.soft));
        p.fillRect(QRectF(box.left(), box.top(), 4, box.height()), row.sideColor);
        p.restore();
        p.setPen(QPen(wordAlpha(id.deep, 70), 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1 px outline inside the box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::inner(), AppRadii::inner());
        // Header: the tag pill, then the meta text at the right.
        const TovraTextStyle tag = TovraContext::body(c, {.color = id.onPrimary(), .size = 9, .weight = 700});
        // The 16 is the 8 px on either side that the text rect takes off again when the tag is
        // painted.
        const double tagW = TovraText::measure(row.tag, tag, 0).width() + 16;
        const double tagH = tag.lineHeight() + 4;
        const QRectF pill(box.left() + 4 + 12, box.top() + 10, tagW, tagH);
        p.setPen(Qt::NoPen);
        p.setBrush(row.sideColor);
        p.drawRoundedRect(pill, tagH / 2, tagH / 2);
        TovraText::paint(p, pill.adjusted(8, 2, -8, -2), row.tag, tag, {.alignment = Qt::AlignCenter, .wrap = false});
        if (row.showMeta && !row.meta.isEmpty()) {
            const TovraTextStyle meta = TovraContext::body(c, {.color = c.inkSoft, .size = 11});
            const QRectF metaBox(pill.right() + 8, pill.top(), box.right() - 12 - pill.right() - 8, tagH);
            TovraText::paint(p, metaBox, row.meta, meta,
                             {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
        }
        QList<WordRun> runs;
        const TovraTextStyle word = TovraContext::heading(c, {.color = row.wordInk, .size = 18});
        TovraTextStyle strong = word;
        strong.color = row.strongInk;
        strong.weight = 700;
        for (const WordSpan& s : row.word) runs.append({s.text, s.strong ? strong : word});
        wordRunsPaint(&p, QRectF(box.left() + 4 + 12, pill.bottom() + 4, w - 4 - 24, 0), runs);
    }
    // The chip comes after the rows so that it lies over them, and without the clip so that its
    // shadow is not cut.
    p.setClipping(false);
    if (!m_feedback.isEmpty()) {
        const TovraTextStyle st = TovraContext::body(c, {.color = wordInk(c, id), .size = 13, .weight = 700});
        // Capping the text keeps the chip 14 px from both edges: at a width of 360 the text gets
        // at most 304 and the chip 332.
        const double tw = std::min(TovraText::measure(m_feedback, st, 0).width(), double(width() - 56));
        const QRectF chip((width() - tw - 28) / 2, 6, tw + 28, st.lineHeight() + 10);
        TovraShadowPainter::paint(p, chip, chip.height() / 2, AppShadows::card(c));
        TovraBoxPainter::paint(p, chip, chip.height() / 2, {.fill = c.surface, .border = wordAlpha(id.primary, 90)});
        TovraText::paint(p, chip.adjusted(14, 5, -14, -5), m_feedback, st,
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false, .ellipsis = false});
    }
}

void scrollWordChainLatest(WordChainPanel* panel) {
    if (!panel) return;
    QPointer<WordChainPanel> guard(panel);
    // After the frame: the rows of the change are measured by then.
    QTimer::singleShot(0, panel, [guard] {
        if (guard) guard->scrollLatest();
    });
}

// ---------------------------------------------------------------- answer row

WordLineEdit::WordLineEdit(QWidget* parent) : QLineEdit(parent) { setFrame(false); }

void WordLineEdit::inputMethodEvent(QInputMethodEvent* e) {
    // Stored before the base class handles the event, so slots it triggers already see the right
    // composing() state. A commit arrives with an empty preedit and so ends the composition.
    m_preedit = e->preeditString();
    QLineEdit::inputMethodEvent(e);
}

void WordLineEdit::focusOutEvent(QFocusEvent* e) {
    // A composition does not outlive the focus; text left here would keep composing() true.
    m_preedit.clear();
    QLineEdit::focusOutEvent(e);
}

// A null field does not pass. WordInputRow's own submit handlers check m_enabled and not this
// guard.
bool wordEnterGuardPasses(const WordLineEdit* field) {
    return field && wordEnterGuardText(field->text(), field->composing());
}

WordSendButton::WordSendButton(QWidget* parent) : Pressable(parent) {
    setAccessibleName(u"发送"_s);
    setActive(true);
    setFixedSize(48, 48);
}

// Changes the button's colours and nothing else here; refusing a tap is left to the handler in
// WordInputRow.
void WordSendButton::setEnabledButton(bool on) {
    m_enabled = on;
    update();
}

void WordSendButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_enabled ? id.primary : id.soft));
    p.drawEllipse(QRectF(rect()));
    AppIcon::paint(p, QRectF(15, 15, 18, 18),
                   strokeSvg(u"<path d=\"M5 12h14\"/><path d=\"m13 6 6 6-6 6\"/>"_s, 2.2),
                   m_enabled ? id.onPrimary() : c.inkSoft);
}

WordInputRow::WordInputRow(QString hint, int maxLength, std::function<void()> onSubmit, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)) {
    setObjectName(u"word-input"_s);
    m_field = new WordLineEdit(this);
    m_field->setObjectName(u"word-field"_s);
    m_field->setPlaceholderText(hint);
    m_field->setMaxLength(maxLength);
    m_field->setAccessibleName(hint);
    m_field->setTextMargins(14, 0, 14, 0);
    // The row paints the field's border, so it has to hear of the field's focus changes.
    m_field->installEventFilter(this);
    m_send = new WordSendButton(this);
    m_send->setObjectName(u"word-send"_s);
    connect(m_send, &Pressable::activated, this, [this] {
        if (m_enabled && m_onSubmit) m_onSubmit();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Enter and the send button lead to the same callback, and neither does anything while
        // input is off or no callback was given.
        if (m_enabled && m_onSubmit) m_onSubmit();
    });
    restyle();
}

void WordInputRow::setInputEnabled(bool on) {
    // The flag starts true, which matches a new field and button, so skipping an unchanged value
    // misses nothing.
    if (m_enabled == on) return;
    m_enabled = on;
    // Read-only instead of disabled, so the field keeps its focus and text while input is off.
    m_field->setReadOnly(!on);
    m_send->setEnabledButton(on);
    update();
}

bool WordInputRow::event(QEvent* e) {
    // The font and palette are stored in the field, so a repaint alone would leave the old ones in
    // place.
    if (TovraContext::isSkinChange(e)) restyle();
    return QWidget::event(e);
}

// Watches without swallowing: the event still goes on to the field.
bool WordInputRow::eventFilter(QObject* o, QEvent* e) {
    if (o == m_field && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(o, e);
}

void WordInputRow::restyle() {
    const TovraColors c = TovraContext::c(this);
    m_field->setFont(TovraContext::body(c, {.size = 16}).font());
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, c.ink);
    pal.setColor(QPalette::PlaceholderText, c.inkSoft);
    // A transparent base lets the rounded box that the row paints behind the field show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, c.accent);
    m_field->setPalette(pal);
    m_field->setAttribute(Qt::WA_TranslucentBackground);
    update();
}

void WordInputRow::resizeEvent(QResizeEvent*) {
    // Margins of 14, a gap of 8 and the 48 px button come off the width. At 360 the field is 276
    // wide and the button starts at 298, ending 14 short of the edge.
    const int fieldW = std::max(0, width() - 28 - 8 - 48);
    m_field->setGeometry(14, 0, fieldW, 48);
    m_send->setGeometry(14 + fieldW + 8, 0, 48, 48);
}

void WordInputRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    // A read-only field can still hold the focus, so the accent border also needs input to be on.
    const bool focused = m_field->hasFocus() && m_enabled;
    TovraBoxPainter::paint(p, QRectF(m_field->geometry()), AppRadii::field(),
                           {.fill = wordAlpha(id.soft, 90), .border = focused ? c.accent : c.line2,
                            .borderWidth = focused ? 1.5 : 1.0});
}
