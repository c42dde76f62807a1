/*
 * Builds the screen on which the player picks a sudoku mode and a difficulty or resumes a saved
 * game. The heading and the resume card are made once in the constructor; all below them sits in
 * one body widget, which rebuild() discards and makes anew when the page changes between one and
 * two columns. Free functions assemble the cards from mode specs, and each start chip holds its
 * own copy of the mode and the start callback, so a tap goes straight from the chip to the caller.
 * Painted widgets read their colours while painting, so a skin change needs only a repaint.
 */
#include "games/sudoku/ui/sudoku_mode_select.h"

#include "games/game_board.h"
#include "games/sudoku/sudoku_game_controller.h"
#include "theme/fonts.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "widgets/app_icon.h"
#include "widgets/hint_chip.h"
#include "widgets/pressable.h"
#include "widgets/tovra_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Takes the colour by value, so the caller's palette entry keeps its own alpha.
QColor modeAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}


// Repaints on skin changes.
class ModeSkinWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A repaint is enough because subclasses fetch the palette in paintEvent() and store no
    // colours. The event still goes on to the base class.
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }
};

// The drawn picture of a variant.
class VariantGlyph : public ModeSkinWidget {
public:
    // The overlap count is used only by the overlap variant, where 0 stands for two boards, and
    // the windmill flag matters only with a count of five.
    VariantGlyph(SudokuVariant v, double size, int overlap = 0, bool windmill = false, QWidget* parent = nullptr)
        : ModeSkinWidget(parent), m_variant(v), m_size(size), m_overlap(overlap), m_windmill(windmill) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const double s = m_size;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), 0.22 * s, 0.22 * s);
        p.fillPath(clip, c.bg2);
        p.setPen(QPen(c.line, 1));
        p.drawPath(clip);
        // Set after the outline is stroked, since clipping first would cut off the half of the
        // line that lies outside the path.
        p.setClipPath(clip);
        // A margin of 16 percent on each side: a 50-pixel glyph gets a drawing box 34 pixels wide.
        const QRectF box(0.16 * s, 0.16 * s, s - 0.32 * s, s - 0.32 * s);
        const double w = box.width();
        // The lower bound keeps lines visible in small glyphs: at size 44 the factor gives about
        // 0.8, so 1 is used, while size 72 gives about 1.3.
        const double baseW = std::max(1.0, 0.018 * s);
        QPen base(modeAlpha(c.ink, 0.72), baseW);
        base.setCapStyle(Qt::RoundCap);
        const QColor ac = c.accent;
        // Sets its own pen and brush, so it can follow any earlier drawing. Cases call it after
        // their fills, which would otherwise cover the lines, and before their accent strokes,
        // which belong on top.
        auto grid = [&] {
            p.setPen(base);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            for (int k = 1; k <= 2; ++k) {
                p.drawLine(QPointF(box.left() + k * w / 3, box.top()), QPointF(box.left() + k * w / 3, box.bottom()));
                p.drawLine(QPointF(box.left(), box.top() + k * w / 3), QPointF(box.right(), box.top() + k * w / 3));
            }
        };
        const QPointF centre = box.center();
        switch (m_variant) {
        case SudokuVariant::classic:
            p.fillRect(QRectF(box.topLeft(), QSizeF(w / 3, w / 3)), modeAlpha(ac, 0.28));
            grid();
            break;
        case SudokuVariant::jigsaw: {
            p.fillRect(QRectF(box.topLeft(), QSizeF(2 * w / 5, 2 * w / 5)), modeAlpha(ac, 0.22));
            p.setPen(base);
            // Each line runs two fifths inwards from both edges and leaves the middle fifth open,
            // so the cells look joined in the centre. In a box 50 wide the lines cover 0 to 20 and
            // 30 to 50.
            for (int k = 1; k <= 4; ++k) {
                const double at = k * w / 5;
                const double len = 2 * w / 5;
                p.drawLine(QPointF(box.left() + at, box.top()), QPointF(box.left() + at, box.top() + len));
                p.drawLine(QPointF(box.left() + at, box.bottom()), QPointF(box.left() + at, box.bottom() - len));
                p.drawLine(QPointF(box.left(), box.top() + at), QPointF(box.left() + len, box.top() + at));
                p.drawLine(QPointF(box.right(), box.top() + at), QPointF(box.right() - len, box.top() + at));
            }
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            break;
        }
        case SudokuVariant::snowflake: {
            const double R = 0.46 * w;
            for (int k = 0; k < 6; ++k) {
                // Starts at -90 degrees, which points up because y grows downwards, and goes round
                // in steps of 60.
                const double a = (-90 + k * 60) * M_PI / 180;
                const QPointF dir(std::cos(a), std::sin(a));
                p.setPen(base);
                p.drawLine(centre, centre + dir * R);
                QPen branch(modeAlpha(ac, 0.55), std::max(1.2, 0.025 * w));
                branch.setCapStyle(Qt::RoundCap);
                p.setPen(branch);
                // The side branches leave the arm at 68 percent of its length. At 45 degrees a
                // branch of 0.26 R reaches about 0.86 R along the arm, so it ends short of the
                // tip.
                const QPointF at = centre + dir * (0.68 * R);
                for (double turn : {45.0, -45.0}) {
                    const double b = a + turn * M_PI / 180;
                    p.drawLine(at, at + QPointF(std::cos(b), std::sin(b)) * (0.26 * R));
                }
            }
            p.setPen(Qt::NoPen);
            p.setBrush(ac);
            p.drawEllipse(centre, 0.11 * R, 0.11 * R);
            break;
        }
        case SudokuVariant::overlap: {
            // Top-left corners of the 9 by 9 boards, counted in cells. Corners 6 apart in one
            // direction make two boards share a strip of 3 cells; 6 apart in both directions
            // leaves a shared 3 by 3 box.
            std::vector<QPointF> at;
            // The windmill has to be tested before the plain count of five, which would otherwise
            // catch it and draw four corner boards around the centre.
            const int n = m_overlap <= 0 ? 2 : m_overlap;
            if (n == 2) at = {{0, 0}, {6, 0}};
            else if (n == 3) at = {{0, 0}, {6, 0}, {0, 6}};
            else if (n == 4) at = {{6, 0}, {0, 6}, {12, 6}, {6, 12}};
            else if (n == 5 && m_windmill) at = {{3, 0}, {12, 3}, {9, 12}, {0, 9}, {6, 6}};
            else if (n == 5) at = {{0, 0}, {12, 0}, {0, 12}, {12, 12}, {6, 6}};
            else if (n == 8) {
                // Eight boards form a three by three arrangement without the middle one.
                for (int i = 0; i <= 2; ++i)
                    for (int j = 0; j <= 2; ++j)
                        if (!(i == 1 && j == 1)) at.push_back(QPointF(6 * j, 6 * i));
            } else {
                // Any other count gets a diamond of 1 + 3 + 5 + 3 + 1 = 13 boards. The offset of
                // 12 moves the lowest corner from -12 to 0, which the extent computed below relies
                // on.
                for (int i = -2; i <= 2; ++i)
                    for (int j = -2; j <= 2; ++j)
                        if (std::abs(i) + std::abs(j) <= 2) at.push_back(QPointF(12 + 6 * j, 12 + 6 * i));
            }
            double maxX = 0, maxY = 0;
            for (const auto& o : at) {
                // A board reaches 9 cells past its corner, so two boards side by side measure 15
                // by 9.
                maxX = std::max(maxX, o.x() + 9);
                maxY = std::max(maxY, o.y() + 9);
            }
            // The longer side decides the scale, so the whole arrangement fits the box; the offset
            // below then centres the shorter side.
            const double k = w / std::max(maxX, maxY);
            const QPointF off = centre - QPointF(maxX, maxY) * k / 2;
            p.setPen(QPen(modeAlpha(c.ink, 0.72), std::max(0.7, 0.7 * baseW)));
            // The fill is translucent, so cells shared by several boards come out darker by
            // themselves.
            p.setBrush(modeAlpha(ac, 0.14));
            for (const auto& o : at) p.drawRect(QRectF(off + o * k, QSizeF(9 * k, 9 * k)));
            break;
        }
        case SudokuVariant::evenOdd:
            // Tints the squares whose row and column add up to an even number, which are the four
            // corners and the centre.
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col)
                    if ((r + col) % 2 == 0)
                        p.fillRect(QRectF(box.left() + col * w / 3, box.top() + r * w / 3, w / 3, w / 3),
                                   modeAlpha(ac, 0.22));
            grid();
            break;
        case SudokuVariant::diagonal: {
            grid();
            QPen d(modeAlpha(ac, 0.75), std::max(1.0, 0.02 * s));
            d.setCapStyle(Qt::RoundCap);
            p.setPen(d);
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            break;
        }
        case SudokuVariant::inequality: {
            grid();
            QPen chevron(ac, std::max(1.2, 0.025 * w));
            chevron.setCapStyle(Qt::RoundCap);
            chevron.setJoinStyle(Qt::RoundJoin);
            p.setPen(chevron);
            const double d = 0.08 * w;
            // Three points make an open chevron that points right across the centre of the box.
            p.drawPolyline(QPolygonF{centre + QPointF(-d, -d), centre + QPointF(d, 0), centre + QPointF(-d, d)});
            break;
        }
        case SudokuVariant::killer: {
            grid();
            QPen dashed(modeAlpha(ac, 0.8), std::max(1.1, 0.022 * w));
            const double pw = dashed.widthF();
            // Qt measures dashes in pen widths, so dividing by the width gives dashes and gaps of
            // 3 pixels at any size. With a pen of 1.5 the pattern is 2 and 2.
            dashed.setDashPattern({3 / pw, 3 / pw});
            p.setPen(dashed);
            // Starts at the first inner grid crossing and ends at 1/3 + 1/2 = 5/6 of the box,
            // halfway through the last third, so the dashes do not run along the grid lines there.
            const QRectF cage(box.left() + w / 3, box.top() + w / 3, w / 2, w / 2);
            p.drawRect(cage);
            p.setPen(Qt::NoPen);
            p.setBrush(ac);
            p.drawEllipse(cage.topLeft() + QPointF(3.5, 3.5), 2.2, 2.2);
            break;
        }
        case SudokuVariant::cube3d: {
            const QSizeF rs(0.68 * w, 0.52 * w);
            const QPointF step(0.088 * w, -0.088 * w);
            const QPointF front = box.topLeft() + QPointF(0, w - rs.height());
            p.setPen(base);
            p.setBrush(modeAlpha(ac, 0.14));
            // Counts down so that the rear sheet is painted first and the front one ends up on
            // top.
            for (int k = 2; k >= 0; --k) p.drawRect(QRectF(front + step * k, rs));
            const QRectF fr(front, rs);
            const QPointF depth(0.16 * w, -0.16 * w);
            // The bottom-left corner is left out because its edge would run up and right, across
            // the front face.
            for (const QPointF& corner : {fr.topLeft(), fr.topRight(), fr.bottomRight()})
                p.drawLine(corner, corner + depth);
            break;
        }
        }
    }

private:
    SudokuVariant m_variant;
    double m_size;
    int m_overlap;
    bool m_windmill;
};

// A pill that starts something: the label and a small triangle.
class StartChip : public Pressable {
public:
    StartChip(const QString& label, std::function<void()> onTap, bool compact, QWidget* parent = nullptr)
        : Pressable(parent), m_label(label), m_compact(compact) {
        setStyle({.pressedScale = 0.96, .radius = compact ? 12.5 : 14.0, .hoverLift = 2});
        setActive(true);
        setAccessibleName(label);
        setObjectName(u"sudoku-start-chip"_s);
        // The callback is moved into the connection and lives as long as the chip does. An empty
        // one is accepted, and a tap then does nothing.
        connect(this, &Pressable::activated, this, [f = std::move(onTap)] {
            if (f) f();
        });
        // Uses this class's sizeHint(), which needs the label and the compact flag; both are
        // already set by the initialiser list.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        QFont f = font();
        f.setFamilies(TovraFonts::uiFamilies());
        f.setPixelSize(m_compact ? 10 : 11);
        f.setBold(true);
        const double text = QFontMetricsF(f).horizontalAdvance(m_label);
        const double icon = m_compact ? 8 : 9;
        // Text, triangle, a gap of 4 and both side paddings. A label 40 wide needs 40 + 9 + 4 + 22
        // = 75. The icon size, gap and padding must match those in paintContent(), or the label is
        // cut or sits off balance.
        return QSize(int(std::ceil(text + icon + 4 + (m_compact ? 18 : 22))), m_compact ? 25 : 28);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(modeAlpha(c.accent, 0.55), 1));
        p.setBrush(modeAlpha(c.accentLt, c.dark ? 0.3 : 0.7));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        QFont f;
        f.setFamilies(TovraFonts::uiFamilies());
        f.setPixelSize(m_compact ? 10 : 11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c.accentInk);
        const double icon = m_compact ? 8 : 9;
        const double pad = m_compact ? 9 : 11;
        // What is left once the padding, the gap and the triangle are taken off: for a chip 75
        // wide this is 75 - 22 - 9 - 4 = 40, the measured text width again.
        const QRectF text(pad, 0, width() - 2 * pad - icon - 4, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_label);
        const double ix = width() - pad - icon;
        const double iy = (height() - icon) / 2;
        QPainterPath tri;
        // The corners lie on a 24-unit grid scaled to the icon size. At size 9 the tip is at x
        // 7.125 and the flat side at 3.375.
        tri.moveTo(ix + icon * 19 / 24, iy + icon * 12 / 24);
        tri.lineTo(ix + icon * 9 / 24, iy + icon * 4 / 24);
        tri.lineTo(ix + icon * 9 / 24, iy + icon * 20 / 24);
        tri.closeSubpath();
        p.fillPath(tri, c.accentInk);
    }

private:
    QString m_label;
    bool m_compact;
};

class Tag : public ModeSkinWidget {
public:
    explicit Tag(const QString& text, QWidget* parent = nullptr) : ModeSkinWidget(parent), m_text(text) {
        QFont f;
        f.setFamilies(TovraFonts::uiFamilies());
        f.setPixelSize(9);
        f.setBold(true);
        m_font = f;
        // Measured once with the font that is kept for painting. The extra 12 gives 6 pixels on
        // each side, and the height of 16 matches the corner radius of 8, so the ends are round.
        setFixedSize(int(QFontMetricsF(f).horizontalAdvance(text) + 12), 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        p.setPen(Qt::NoPen);
        p.setBrush(modeAlpha(c.accentLt, c.dark ? 0.24 : 0.55));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setFont(m_font);
        p.setPen(c.accentInk);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

// A card box in the surface colour (or the accent tint) with a hairline.
class CardBox : public ModeSkinWidget {
public:
    explicit CardBox(bool accent = false, QWidget* parent = nullptr) : ModeSkinWidget(parent), m_accent(accent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        // The half-pixel inset keeps the whole hairline inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_accent ? modeAlpha(c.accent, 0.6) : c.line, 1));
        p.setBrush(m_accent ? modeAlpha(c.accentLt, c.dark ? 0.22 : 0.45) : c.surface);
        p.drawRoundedRect(r, 18, 18);
    }

private:
    bool m_accent;
};

// The label comes back without a parent; it gets one when the caller adds it to a card's layout.
// Wrapping is off unless asked for, so titles stay on one line.
TovraLabel* label(const QString& text, TovraLabel::StyleFn style, bool wrap = false) {
    auto* l = new TovraLabel(text, std::move(style));
    l->setWordWrap(wrap);
    return l;
}

// Style functions rather than colours, so a label can be given a role instead of a colour fixed at
// the time it is built.
auto inkRole = [](const TovraColors& c) { return c.ink; };
auto ink2Role = [](const TovraColors& c) { return c.ink2; };
auto softRole = [](const TovraColors& c) { return c.inkSoft; };

QWidget* chipsFor(const SudokuModeSpec& mode, const SudokuModeSelect::StartFn& onStart, bool compact) {
    auto* wrap = new TovraWrap(compact ? 6 : 7);
    const bool single = mode.difficulties.size() == 1;
    for (SudokuDifficulty d : mode.difficulties) {
        // A lone difficulty on a full-size card has no neighbours to show that it is a choice, so
        // its chip also says that it starts the game. Compact cards show the bare difficulty.
        const QString text = single && !compact ? u"开始 · "_s + sudokuDifficultyLabel(d) : sudokuDifficultyLabel(d);
        // The lambda copies the callback and the mode, because the references passed in need not
        // outlive this call while the chip does.
        wrap->addWidget(new StartChip(text, [onStart, mode, d] { onStart(mode, d); }, compact));
    }
    return wrap;
}

// The layout makes the card the parent of the glyph, so a glyph should be passed to one card only.
QWidget* modeCard(const SudokuModeSpec& mode, QWidget* glyph, const SudokuModeSelect::StartFn& onStart) {
    auto* card = new CardBox;
    card->setObjectName(u"sudoku-mode-"_s + mode.key);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(label(mode.title, TovraLabel::body(15, inkRole, 700)));
    if (mode.variant == SudokuVariant::jigsaw) titleRow->addWidget(new Tag(u"每局不同"_s));
    // Tested by key, because the overlap variant covers several modes and cannot single this one
    // out.
    if (mode.key == u"windmill"_s) titleRow->addWidget(new Tag(u"5 盘"_s));
    titleRow->addStretch();
    col->addLayout(titleRow);
    col->addWidget(label(mode.subtitle, TovraLabel::body(12, ink2Role), true));
    col->addWidget(chipsFor(mode, onStart, false));
    // The text column takes all the width the glyph leaves, so the subtitle and the chips wrap
    // beside the picture.
    row->addLayout(col, 1);
    return card;
}

QWidget* compactCard(const SudokuModeSpec& mode, QWidget* glyph, const SudokuModeSelect::StartFn& onStart,
                     bool phone) {
    auto* card = new CardBox;
    card->setObjectName(u"sudoku-mode-"_s + mode.key);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(label(mode.title, TovraLabel::body(13, inkRole, 700)));
    auto* sub = label(mode.subtitle, TovraLabel::body(11, ink2Role), true);
    // Limits the subtitle to two lines plus 2 spare pixels, so a long text cannot make its whole
    // grid row taller. A line spacing of 14.3 gives ceil(28.6) + 2 = 31.
    sub->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(sub->font()).lineSpacing())) + 2);
    text->addWidget(sub);
    row->addLayout(text, 1);
    col->addLayout(row);
    col->addWidget(chipsFor(mode, onStart, true));
    // Only the variants with the largest boards and the cube carry the small-screen hint, and only
    // when rebuild() found a phone-sized window.
    if (phone && (mode.variant == SudokuVariant::overlap || mode.variant == SudokuVariant::cube3d))
        col->addWidget(new Tag(u"手机建议 iPad/桌面/网页"_s), 0, Qt::AlignLeft);
    return card;
}

QWidget* groupHeader(const QString& number, const QString& title, const QString& subtitle) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 6, 0, 2);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    class Badge : public ModeSkinWidget {
    public:
        explicit Badge(QString n) : m_n(std::move(n)) { setFixedSize(25, 25); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const TovraColors c = TovraContext::c(this);
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(rect()), AppRadii::xs(), AppRadii::xs());
            QFont f;
            f.setFamilies(TovraFonts::figureFamilies());
            f.setPixelSize(12);
            f.setBold(true);
            p.setFont(f);
            p.setPen(c.dark ? c.onAccent : c.ink);
            p.drawText(rect(), Qt::AlignCenter, m_n);
        }

    private:
        QString m_n;
    };
    class Rule : public ModeSkinWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            // The line lies at half the widget's height, so it meets the middle of the badge and
            // the title in the same row.
            p.fillRect(QRectF(0, height() / 2.0, width(), 1), TovraContext::c(this).line);
        }
    };
    row->addWidget(new Badge(number));
    row->addWidget(label(title, TovraLabel::heading(18)));
    auto* rule = new Rule;
    // As tall as the badge. The rule has no size hint of its own, and the stretch factor below
    // gives it only width.
    rule->setMinimumHeight(25);
    row->addWidget(rule, 1);
    col->addLayout(row);
    auto* sub = label(subtitle, TovraLabel::body(12, softRole), true);
    // The badge width of 25 plus the spacing of 10, so the subtitle starts exactly under the
    // title.
    sub->setContentsMargins(35, 0, 0, 0);
    col->addWidget(sub);
    return w;
}

// Children in equal columns, flowing row by row; the column count follows
// the width.
class ColumnGrid : public QWidget {
public:
    // The column count is asked for again on each measuring or placing pass, so the function
    // should depend on nothing but the width it is given.
    ColumnGrid(std::function<int(double)> columns, int spacing) : m_columns(std::move(columns)), m_spacing(spacing) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void add(QWidget* w) {
        // Becoming a child gives the grid ownership; m_items only records the order in which the
        // cells are filled.
        w->setParent(this);
        m_items.push_back(w);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share one routine, so the height promised to the parent layout is the
    // height the rows really use.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {400, place(400, false)}; }

protected:
    // Children are positioned here and not by a Qt layout, so they get their geometry only once
    // the grid is resized.
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int itemHeight(QWidget* w, int width) const {
        // Cards with wrapped text grow as they get narrower, so their height must be asked for the
        // actual column width; a plain size hint would be too short.
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    }
    int place(int width, bool apply) const {
        const int n = std::max(1, m_columns(width));
        // The gaps come off first and the rest is shared. For 760 pixels, a spacing of 10 and 3
        // columns this is 740 / 3, about 246.7, which puts the columns at x 0, 256 and 513.
        const double cw = (width - m_spacing * (n - 1)) / double(n);
        int y = 0;
        // Steps one row at a time; the bounds in the inner loops let the last row be incomplete.
        for (size_t i = 0; i < m_items.size(); i += size_t(n)) {
            int rowH = 0;
            for (size_t k = i; k < std::min(m_items.size(), i + size_t(n)); ++k)
                rowH = std::max(rowH, itemHeight(m_items[k], int(cw)));
            // A second pass, because the tallest card must be known before any is placed: all
            // cards in a row get the same height.
            if (apply)
                for (size_t k = i; k < std::min(m_items.size(), i + size_t(n)); ++k)
                    m_items[k]->setGeometry(int((k - i) * (cw + m_spacing)), y, int(cw), rowH);
            y += rowH + m_spacing;
        }
        // Takes off the gap after the last row. An empty grid would come to minus one spacing, so
        // the result is held at 0.
        return std::max(0, y - m_spacing);
    }
    std::function<int(double)> m_columns;
    int m_spacing;
    std::vector<QWidget*> m_items;
};

QWidget* resumeCard(const SudokuResume& r, std::function<void()> onResume) {
    auto* card = new CardBox(true);
    card->setObjectName(u"sudoku-resume"_s);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    class Badge : public ModeSkinWidget {
    public:
        Badge() { setFixedSize(34, 34); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const TovraColors c = TovraContext::c(this);
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
            AppIcon::paint(p, QRectF(8, 8, 18, 18), strokeSvg(u"<path d=\"M5 12l10-8v16z\"/>"_s), c.onAccent);
        }
    };
    row->addWidget(new Badge);
    auto* col = new QVBoxLayout;
    col->setSpacing(3);
    col->addWidget(label(u"继续上一局"_s, TovraLabel::body(14, inkRole, 700)));
    // The remaining time is worked out once, when the card is built, and does not count down while
    // the page is open.
    col->addWidget(label(r.modeLabel() + u" · "_s + r.difficultyLabel() + u" · "_s + r.remainingLabel(Clock::now()),
                         TovraLabel::body(12, ink2Role), true));
    // A zero marks an empty cell, so a board of 81 entries with 51 zeros shows 30/81.
    const int filled = int(std::count_if(r.board.begin(), r.board.end(), [](int v) { return v != 0; }));
    col->addWidget(label(u"已填 "_s + QString::number(filled) + u"/"_s + QString::number(r.board.size()) +
                             u" · 用时 "_s + fmtDuration(r.seconds),
                         TovraLabel::body(12, softRole)));
    row->addLayout(col, 1);
    // The callback is handed over to the chip, so onResume must not be used after this line.
    row->addWidget(new StartChip(u"继续"_s, std::move(onResume), false), 0, Qt::AlignVCenter);
    return card;
}

QWidget* hero() {
    auto* card = new CardBox;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(16);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    QFont spaced;
    // Builds the style from the palette it is handed and then widens the letter spacing, instead
    // of fixing a colour here.
    auto* kicker = label(u"SUDOKU · 数独"_s, [](const TovraColors& c) {
        TovraTextStyle s = TovraContext::hand(c, c.accentInk, 11);
        s.letterSpacing = 2;
        return s;
    });
    col->addWidget(kicker);
    col->addWidget(label(u"选一种数独"_s, TovraLabel::heading(28)));
    col->addWidget(label(u"经典九宫、异形宫形与高阶变体，全部唯一解。"_s, TovraLabel::body(13, ink2Role), true));
    // The stretch gives the text all the spare width and pushes the glyph to the right edge.
    row->addLayout(col, 1);
    row->addWidget(new VariantGlyph(SudokuVariant::classic, 86), 0, Qt::AlignVCenter);
    return card;
}

QWidget* noteBox() {
    auto* card = new CardBox;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(8);
    auto* icon = new AppIcon(strokeSvg(u"<path d=\"M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z\"/>"_s),
                             14);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label(u"每一局都复核唯一解；难度按逻辑技巧与搜索分支评级，标为“专家”的题目不能只靠最基础的裸单技巧推完。"_s,
                         TovraLabel::body(11, softRole, 400, 0, 1.6), true),
                   1);
    return card;
}

}  // namespace

SudokuModeSelect::SudokuModeSelect(StartFn onStart, std::optional<SudokuResume> resume,
                                   std::function<void()> onResume, QWidget* parent)
    : QWidget(parent), m_onStart(std::move(onStart)), m_resume(std::move(resume)), m_onResume(std::move(onResume)) {
    setObjectName(u"sudoku-mode-select"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);
    // Heading and resume card are added straight to the page layout, outside m_body, so a rebuild
    // leaves them alone and they stay above it.
    m_layout->addWidget(hero());
    if (m_resume) {
        // Without a callback the resume card is still shown, and its chip does nothing.
        auto onTap = m_onResume ? m_onResume : std::function<void()>([] {});
        m_layout->addWidget(resumeCard(*m_resume, onTap));
    }
    // The final width is not known yet, so the page starts with one column; resizeEvent() changes
    // to two when there is room.
    rebuild(false);
}

// Both conditions must hold. In a 1200 by 800 window a page 900 wide gets two columns and one 700
// wide gets one; an upright window gets one column at any width.
bool SudokuModeSelect::wideFor(QSizeF window, double width) { return window.width() > window.height() && width >= 760; }

void SudokuModeSelect::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const QWidget* win = window();
    const bool wide = wideFor(QSizeF(win->size()), width());
    // Rebuilds only when the answer changes. Without this test each resize would recreate all the
    // cards, and the geometry update at the end of rebuild() could set off another resize and
    // another rebuild.
    if (!m_wide || *m_wide != wide) rebuild(wide);
}

int SudokuModeSelect::heightForWidth(int w) const { return m_layout->heightForWidth(w); }

QSize SudokuModeSelect::sizeHint() const { return {760, heightForWidth(760)}; }

void SudokuModeSelect::rebuild(bool wide) {
    m_wide = wide;
    if (m_body) {
        m_layout->removeWidget(m_body);
        // Taken out of the layout first so the new body does not share the space with it. Deletion
        // is deferred because this can run inside a resize event, while Qt may still be working
        // with the old widgets.
        m_body->deleteLater();
    }
    const bool phone = [this] {
        const QSize s = window()->size();
        // Uses the shorter side, so turning the device does not change the answer: 390 by 844
        // counts as a phone either way round, 1024 by 768 does not.
        return std::min(s.width(), s.height()) < 600;
    }();
    m_body = new QWidget;
    auto* columns = new QHBoxLayout(m_body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    // With one column both names point to the same layout, so the third group simply follows the
    // second and the code below needs no separate narrow path.
    auto* right = wide ? new QVBoxLayout : left;
    right->setSpacing(12);

    left->addWidget(groupHeader(u"01"_s, u"数独"_s, u"经典九宫 · 四档难度"_s));
    const SudokuModeSpec& classic = sudokuModeByKey(u"classic"_s);
    left->addWidget(modeCard(classic, new VariantGlyph(SudokuVariant::classic, 72), m_onStart));

    left->addWidget(groupHeader(u"02"_s, u"异形数独"_s, u"宫形每局变化 · 风车 · 多盘重叠"_s));
    // Two cards side by side need 560 pixels; below that they are stacked.
    auto* pair = new ColumnGrid([](double w) { return w >= 560 ? 2 : 1; }, 12);
    pair->add(modeCard(sudokuModeByKey(u"jigsaw"_s), new VariantGlyph(SudokuVariant::jigsaw, 60), m_onStart));
    pair->add(modeCard(sudokuModeByKey(u"windmill"_s), new VariantGlyph(SudokuVariant::overlap, 60, 5, true),
                       m_onStart));
    left->addWidget(pair);

    auto* sub = new QWidget;
    auto* subCol = new QVBoxLayout(sub);
    subCol->setContentsMargins(0, 4, 0, 0);
    subCol->setSpacing(2);
    subCol->addWidget(label(u"重叠数独"_s, TovraLabel::body(14, inkRole, 700)));
    subCol->addWidget(label(u"共享宫格同数 · 盘数越多越难"_s, TovraLabel::body(11, softRole)));
    left->addWidget(sub);
    auto* overlaps = new ColumnGrid(&SudokuModeSelect::compactColumns, 10);
    // The windmill already has a full card above and would appear twice, and hidden modes get no
    // card. The board count goes to the glyph, so each card pictures its own arrangement.
    for (const auto& m : sudokuModes())
        if (m.variant == SudokuVariant::overlap && m.key != u"windmill"_s && !m.hidden)
            overlaps->add(compactCard(m, new VariantGlyph(SudokuVariant::overlap, 44, m.overlap), m_onStart, phone));
    left->addWidget(overlaps);

    right->addWidget(groupHeader(u"03"_s, u"高级阶数"_s, u"规则变体 · 3D 立方"_s));
    auto* advanced = new ColumnGrid(&SudokuModeSelect::compactColumns, 10);
    for (const auto& m : sudokuModesInGroup())
        advanced->add(compactCard(m, new VariantGlyph(m.variant, 44), m_onStart, phone));
    right->addWidget(advanced);
    right->addWidget(noteBox());
    // Added after both groups, since in the narrow page a stretch placed earlier would open a gap
    // in the middle of the column.
    left->addStretch();
    columns->addLayout(left, 1);
    // Only in the wide page is the right column a layout of its own; otherwise it is the left one,
    // which has already been added and must not be added again.
    if (wide) {
        right->addStretch();
        columns->addLayout(right, 1);
    }
    m_layout->addWidget(m_body);
    // The new arrangement has another height for the same width, so the parent layout has to
    // measure the page again.
    updateGeometry();
}
