/*
 * Shows the sudoku controller's state as a page and turns clicks and keys into controller calls.
 * GameSudokuPage owns the controller and runs sync() on its changed signal, which keeps either a
 * picker frame (mode choice, loading, error) or a game frame (playing, paused, won, failed) on
 * screen. In the game frame SudokuStage arranges the board view, overlay, pad and legend and hands
 * them fresh state, while SudokuFrameBits remembers the pills and tabs that syncGameFrame()
 * updates. Widgets hold a plain pointer to the controller, so the frame has to be destroyed before
 * it.
 */
#include "games/sudoku/ui/game_sudoku_page.h"

#include <QAbstractScrollArea>

#include "games/game_board.h"
#include "games/sudoku/ui/sudoku_board_view.h"
#include "games/sudoku/ui/sudoku_mode_select.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "widgets/app_toast.h"
#include "theme/breakpoints.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/pressable.h"
#include "widgets/tovra_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;
using Phase = SudokuGameController::Phase;

namespace {

// Takes the colour by value, so the caller's stays as it was; an opacity outside 0 to 1 is clamped
// before Qt sees it.
QColor alpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}


// These strings hold only the inner path elements. ToolBtn and NoteBox wrap them with strokeSvg
// themselves, so pass them the bare constant.
const QString kUndoIcon = u"<path d=\"M9 14L4 9l5-5\"/><path d=\"M4 9h10.5a5.5 5.5 0 0 1 0 11H11\"/>"_s;
const QString kEraserIcon = u"<path d=\"M7 21h10\"/><path d=\"M5.5 13.5l6-6 5 5-6 6H8z\"/><path d=\"M11.5 7.5l3-3 5 5-3 3\"/>"_s;
const QString kPencilIcon = u"<path d=\"M4 20h4L19 9l-4-4L4 16z\"/><path d=\"M13.5 6.5l4 4\"/>"_s;
const QString kBulbIcon = u"<path d=\"M9 18h6\"/><path d=\"M10 21h4\"/><path d=\"M12 3a6 6 0 0 0-3.5 10.9c.6.5 1 1.2 1 2.1h5c0-.9.4-1.6 1-2.1A6 6 0 0 0 12 3z\"/>"_s;
const QString kReplayIcon = u"<path d=\"M4 12a8 8 0 1 0 2.34-5.66\"/><path d=\"M4 4v4h4\"/>"_s;
const QString kPauseIcon = u"<path d=\"M9 5v14\"/><path d=\"M15 5v14\"/>"_s;
const QString kPlayIcon = u"<path d=\"M7 4l12 8-12 8z\"/>"_s;
const QString kTrophyIcon = u"<path d=\"M8 4h8v5a4 4 0 0 1-8 0z\"/><path d=\"M8 6H5a3 3 0 0 0 3 4\"/><path d=\"M16 6h3a3 3 0 0 1-3 4\"/><path d=\"M12 13v4\"/><path d=\"M8 20h8\"/>"_s;
const QString kSparkIcon = u"<path d=\"M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z\"/>"_s;

// Repaints on a skin change. The subclasses read their colours from TovraContext inside
// paintEvent, so update() is enough to recolour what they paint themselves.
class SkinWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        // The event still goes on to QWidget, so the skin change does not swallow any base
        // handling.
        return QWidget::event(e);
    }
};

QFont uiFont(double px, bool bold, bool figures = false) {
    QFont f;
    f.setFamilies(figures ? TovraFonts::figureFamilies() : TovraFonts::uiFamilies());
    // QFont rejects a pixel size of zero or less, so the rounded size is held at 1 or more. A 0.18
    // share of a 56 pixel key is 10.08 and becomes 10.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setBold(bold);
    return f;
}

// A digit key of the pad.
class DigitKey : public Pressable {
public:
    DigitKey(int digit, std::function<void(int)> onTap) : m_digit(digit) {
        setStyle({.pressedScale = 0.96, .radius = AppRadii::small(), .hoverLift = 1.5});
        setActive(true);
        // A click must not take the keyboard focus from the stage, or typed digits would stop
        // reaching SudokuStage::event.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString::number(digit));
        setObjectName(u"sudoku-key-"_s + QString::number(digit));
        // The callback is moved into the connection and gets the digit, so one handler can serve
        // all nine keys.
        connect(this, &Pressable::activated, this, [this, f = std::move(onTap)] { f(m_digit); });
    }
    // An empty optional draws no count at all, while a count of 0 is still drawn as "0".
    void setCount(std::optional<int> n) {
        m_count = n;
        update();
    }
    void setSide(int k) { setFixedSize(k, k); }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset keeps the 1 pixel outline, which is centred on its path, wholly
        // inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(r, AppRadii::small(), AppRadii::small());
        const double k = width();
        // Digit and count scale with the key: a side of 50 gives a digit of 21 pixels and a count
        // of 9.
        p.setFont(TovraContext::hand(c, c.ink, 0.42 * k, {.weight = 700}).font());
        p.setPen(c.ink);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_digit));
        if (m_count) {
            p.setFont(uiFont(0.18 * k, false));
            p.setPen(c.inkSoft);
            // The box starts at the key's corner and ends 6 pixels short of its right side and 4
            // short of its bottom, which is where the aligned count lands.
            p.drawText(QRectF(0, 0, k - 6, k - 4), Qt::AlignRight | Qt::AlignBottom, QString::number(*m_count));
        }
    }

private:
    int m_digit;
    std::optional<int> m_count;
};

// A tool pill of the pad and the overlays.
class ToolBtn : public Pressable {
public:
    ToolBtn(const QString& label, const QString& icon, std::function<void()> onTap) : m_label(label), m_icon(icon) {
        setStyle({.pressedScale = 0.97, .radius = 21.0, .hoverLift = 1.5});
        setActive(true);
        setAccessibleName(label);
        // The object name comes from the first label and setLabel() leaves it alone, so the
        // overlay's button keeps one name while its text changes.
        setObjectName(u"sudoku-tool-"_s + label);
        connect(this, &Pressable::activated, this, [f = std::move(onTap)] {
            // An empty std::function would throw when called, so a button without a handler just
            // ignores the tap.
            if (f) f();
        });
        resizeToContent();
    }
    void setActiveLook(bool on) {
        m_on = on;
        update();
    }
    // The badge is part of the width, so changing it resizes the button. SudokuPad::sync()
    // therefore lays the tools out again after setting the hint count.
    void setBadge(const QString& b) {
        m_badge = b;
        resizeToContent();
        update();
    }
    void setLabel(const QString& l) {
        m_label = l;
        setAccessibleName(l);
        resizeToContent();
        update();
    }

protected:
    TovraShadows surfaceShadows() const override {
        const TovraColors c = TovraContext::c(this);
        // The raised shadow goes with the filled accent look, and both follow m_on.
        return m_on ? AppShadows::floating(c) : AppShadows::sm(c);
    }
    // Half of the fixed height of 42, so the shadow follows the same pill shape that
    // paintContent() draws.
    double surfaceRadius() const override { return 21; }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_on ? c.accent : c.line, 1));
        p.setBrush(m_on ? c.accent : c.surface);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor ink = m_on ? c.onAccent : c.ink2;
        // The horizontal positions here mirror resizeToContent(): the icon starts at 16, the label
        // 21 further at 37, and the badge 5 after the label. Change both places together or the
        // text will be cut or sit off centre.
        double x = 16;
        AppIcon::paint(p, QRectF(x, (height() - 15) / 2.0, 15, 15), strokeSvg(m_icon), ink);
        x += 21;
        p.setFont(uiFont(13, true));
        p.setPen(ink);
        const double lw = QFontMetricsF(uiFont(13, true)).horizontalAdvance(m_label);
        p.drawText(QRectF(x, 0, lw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        if (!m_badge.isEmpty()) {
            p.setFont(uiFont(11, true));
            p.setPen(alpha(ink, 0.7));
            p.drawText(QRectF(x + lw + 5, 0, 30, height()), Qt::AlignVCenter | Qt::AlignLeft, m_badge);
        }
    }

private:
    // Adds margin, icon slot, label and margin, then gap and badge if there is one. A label 26
    // wide gives 16 + 21 + 26 + 16 = 79, and a badge 8 wide makes it 92. The sum is rounded up so
    // the last glyph is not clipped.
    void resizeToContent() {
        double w = 16 + 21 + QFontMetricsF(uiFont(13, true)).horizontalAdvance(m_label) + 16;
        if (!m_badge.isEmpty()) w += 5 + QFontMetricsF(uiFont(11, true)).horizontalAdvance(m_badge);
        // SudokuPad::place() counts each row of tools as 42 high, so this height and that number
        // belong together.
        setFixedSize(int(std::ceil(w)), 42);
    }
    QString m_label;
    QString m_icon;
    QString m_badge;
    bool m_on = false;
};

// A box in bg2 with a hairline: the legend and the difficulty notice.
class NoteBox : public SkinWidget {
public:
    // The alert flag picks the icon tint, text colour, frame colour and object name together, so
    // one class serves both the plain legend and the difficulty notice.
    NoteBox(const QString& text, const QString& icon, bool alert) : m_alert(alert) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(8);
        m_icon = new AppIcon(strokeSvg(icon), 14);
        if (alert) m_icon->setColor(TovraContext::c(this).stamp);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        m_text = new TovraLabel(text, TovraLabel::body(11, [alert](const TovraColors& c) {
                                    return alert ? c.ink2 : c.inkSoft;
                                }, 400, 0, 1.5));
        // With wrapping on, the label's height depends on its width, which is why the stage asks
        // the legend for heightForWidth() before placing it.
        m_text->setWordWrap(true);
        m_text->setObjectName(alert ? u"sudoku-notice"_s : u"sudoku-legend"_s);
        row->addWidget(m_text, 1);
    }
    void setText(const QString& t) { m_text->setText(t); }
    QString text() const { return m_text->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_alert ? alpha(c.stamp, 0.35) : c.line, 1));
        // The alert fill is a thin wash of the stamp colour, a little stronger on dark skins; the
        // plain box uses bg2.
        p.setBrush(m_alert ? alpha(c.stamp, c.dark ? 0.12 : 0.08) : c.bg2);
        p.drawRoundedRect(r, 12, 12);
    }

private:
    bool m_alert;
    AppIcon* m_icon;
    TovraLabel* m_text;
};

// The mode chip that leads back to the picker.
class SwitchChip : public Pressable {
public:
    SwitchChip(const QString& title, std::function<void()> onTap) : m_title(title) {
        setStyle({.pressedScale = 0.96, .radius = 18.0, .hoverLift = 1.5});
        setActive(true);
        setAccessibleName(title + u" · 换"_s);
        setObjectName(u"sudoku-switch"_s);
        connect(this, &Pressable::activated, this, [f = std::move(onTap)] { f(); });
        // The sum matches the drawing below: 14 + 8 + 12 puts the last character at title width +
        // 34, as paintContent() does. A title 48 wide and a last character 10 wide give 48 + 34 +
        // 10 + 14 = 106.
        const double w = QFontMetricsF(uiFont(12, true)).horizontalAdvance(title) + 14 + 8 + 12 +
                         QFontMetricsF(uiFont(10, false)).horizontalAdvance(u"换"_s) + 14;
        setFixedSize(int(std::ceil(w)), 36);
    }
    // setFixedSize() also sets the minimum size, so the hint given to a layout is the exact size
    // of the chip.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(r, 18, 18);
        p.setFont(uiFont(12, true));
        p.setPen(c.ink);
        const double tw = QFontMetricsF(uiFont(12, true)).horizontalAdvance(m_title);
        p.drawText(QRectF(14, 0, tw + 2, height()), Qt::AlignVCenter, m_title);
        // The arrow sits 6 after the title and is 12 wide; the 2 pixels left over separate it from
        // the character at title width + 34.
        AppIcon::paint(p, QRectF(14 + tw + 6, 12, 12, 12), strokeSvg(u"<path d=\"M15 5l-7 7 7 7\"/>"_s), c.inkSoft);
        p.setFont(uiFont(10, false));
        p.setPen(c.inkSoft);
        p.drawText(QRectF(14 + tw + 20, 0, 20, height()), Qt::AlignVCenter, u"换"_s);
    }

private:
    QString m_title;
};

// A label pill: the only difficulty of a mode.
class LabelPill : public SkinWidget {
public:
    explicit LabelPill(const QString& text) : m_text(text) {
        // The 28 extra pixels leave about 14 on each side of the centred text, and the height of
        // 36 matches SwitchChip, which stands in the same bar.
        setFixedSize(int(QFontMetricsF(uiFont(11, true)).horizontalAdvance(text)) + 28, 36);
        setObjectName(u"sudoku-level-pill"_s);
        setAccessibleName(text);
    }
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        p.setPen(QPen(alpha(c.accent, 0.45), 1));
        p.setBrush(c.hl);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.setFont(uiFont(11, true));
        p.setPen(c.ink);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// One sub-grid's chip of the overlap tabs.
class OverlapChip : public Pressable {
public:
    OverlapChip(int index, std::function<void(int)> onTap) : m_index(index) {
        setStyle({.pressedScale = 0.96, .radius = 14.0, .hoverLift = 1.5});
        setActive(true);
        // The index counts from 0 in code, but the shown number, accessible name and object name
        // count from 1. Index 0 is "sudoku-grid-1", while the callback still receives 0.
        setAccessibleName(u"盘 "_s + QString::number(index + 1));
        setObjectName(u"sudoku-grid-"_s + QString::number(index + 1));
        connect(this, &Pressable::activated, this, [this, f = std::move(onTap)] { f(m_index); });
        setFixedSize(46, 28);
    }
    // Selection and conflict are kept apart because both can hold at once; paintContent() decides
    // which one each part of the chip shows.
    void setLook(bool selected, bool conflict) {
        m_selected = selected;
        m_conflict = conflict;
        update();
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const auto palette = sudokuSubgridPalette(c);
        // The remainder wraps round the palette, so with more grids than colours the colours
        // repeat instead of the index running past the end.
        const QColor own = palette[size_t(m_index) % palette.size()];
        p.setRenderHint(QPainter::Antialiasing);
        // A conflict wins over selection for the outline's width and colour, but the fill and
        // number still show selection. A chip that is both has a stamp outline on a tinted fill.
        const double bw = m_conflict ? 1.5 : m_selected ? 1.6 : 1.0;
        // The inset is half the pen width, so outlines of different widths all end at the widget's
        // border.
        const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        p.setPen(QPen(m_conflict ? c.stamp : m_selected ? own : c.line, bw));
        p.setBrush(m_selected ? sudokuBlend(c.surface, own, 0.2) : c.surface);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(own);
        p.drawEllipse(QPointF(13, height() / 2.0), 3, 3);
        p.setFont(uiFont(13, true, true));
        p.setPen(m_selected ? own : c.ink2);
        p.drawText(QRectF(20, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(m_index + 1));
    }

private:
    int m_index;
    bool m_selected = false;
    bool m_conflict = false;
};

// The label comes back without a parent; the caller has to add it to a layout or parent it, or
// nothing will delete it.
TovraLabel* sudokuLabel(const QString& t, TovraLabel::StyleFn s, bool wrap = false) {
    auto* l = new TovraLabel(t, std::move(s));
    l->setWordWrap(wrap);
    return l;
}

// The loading and error panels.
class PanelCard : public SkinWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// The panel is built once for one mode and difficulty and is not updated later. The page makes a
// new one when it enters the loading phase.
QWidget* loadingPanel(const SudokuModeSpec& mode, SudokuDifficulty d) {
    auto* card = new PanelCard;
    card->setObjectName(u"sudoku-loading"_s);
    card->setMaximumWidth(380);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(24, 26, 24, 26);
    col->setSpacing(0);
    auto* spinner = new TovraSpinner(34);
    col->addWidget(spinner, 0, Qt::AlignHCenter);
    col->addSpacing(14);
    auto* title = sudokuLabel(u"正在生成「"_s + mode.title + u"」"_s, TovraLabel::heading(22), true);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(6);
    // The line break is part of the text; the label wraps as well, so narrow panels break into
    // further lines.
    auto* body = sudokuLabel(sudokuDifficultyLabel(d) + u" · 正在复核唯一解与难度\n大棋盘首次生成可能需要几秒，请稍候。"_s,
                      TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }, 400, 0, 1.7), true);
    body->setAlignment(Qt::AlignCenter);
    col->addWidget(body);
    return card;
}

// Both callbacks are moved into their buttons, so whatever they capture has to live as long as the
// panel. The message may be empty, which leaves a blank line between title and buttons.
QWidget* errorPanel(const QString& message, std::function<void()> back, std::function<void()> retry) {
    auto* card = new PanelCard;
    card->setObjectName(u"sudoku-error"_s);
    card->setMaximumWidth(380);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(24, 26, 24, 24);
    col->setSpacing(0);
    auto* title = sudokuLabel(u"生成没有成功"_s, TovraLabel::heading(22));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(8);
    auto* body = sudokuLabel(message, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }, 400, 0, 1.6), true);
    body->setAlignment(Qt::AlignCenter);
    col->addWidget(body);
    col->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Equal stretch factors share the row evenly between the two buttons, whatever their labels
    // measure.
    row->addWidget(new GameActionButton({.label = u"返回模式"_s, .onTap = std::move(back), .expand = true}), 1);
    row->addWidget(
        new GameActionButton({.label = u"再试一次"_s, .onTap = std::move(retry), .primary = true, .expand = true}), 1);
    col->addLayout(row);
    return card;
}

// Centres a panel in the board area.
QWidget* centred(QWidget* w) {
    // The host takes the full board area while the panel inside keeps its own width, centred and
    // 24 below the top. Added directly, the panel would have no say in its alignment.
    auto* host = new QWidget;
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 24, 0, 24);
    l->addWidget(w, 0, Qt::AlignHCenter | Qt::AlignTop);
    return host;
}

}  // namespace

// ---- the pad ------------------------------------------------------------------

class SudokuPad : public QWidget {
public:
    explicit SudokuPad(SudokuGameController* c) : m_c(c) {
        setObjectName(u"sudoku-pad"_s);
        m_hint = sudokuLabel({}, TovraLabel::body(11, [](const TovraColors& k) { return k.inkSoft; }), true);
        m_hint->setAlignment(Qt::AlignCenter);
        m_hint->setParent(this);
        // The keys are stored in ascending order, so digit d is at index d - 1. sync() and place()
        // both rely on this.
        for (int d = 1; d <= 9; ++d) {
            auto* key = new DigitKey(d, [c](int digit) { c->input(digit); });
            key->setParent(this);
            m_keys.push_back(key);
        }
        m_undo = new ToolBtn(u"撤销"_s, kUndoIcon, [c] { c->undo(); });
        m_erase = new ToolBtn(u"擦除"_s, kEraserIcon, [c] { c->erase(); });
        m_note = new ToolBtn(u"笔记"_s, kPencilIcon, [c] { c->toggleNoteMode(); });
        m_hintBtn = new ToolBtn(u"提示"_s, kBulbIcon, [c] { c->hint(); });
        // Like the digit keys, the tools refuse focus so that the keyboard keeps working on the
        // stage after a click.
        for (auto* t : {m_undo, m_erase, m_note, m_hintBtn}) {
            t->setParent(this);
            t->setFocusPolicy(Qt::NoFocus);
        }
    }
    // Copies the controller's state into the pad. It ends with place() because a new hint text can
    // change the height, and a new badge can change the width of a tool, without any resize event.
    void sync() {
        m_hint->setText(m_c->keyboardHint());
        // An empty list means that no counts are shown; otherwise it needs nine entries, with the
        // count for digit 1 at index 0.
        const auto rem = m_c->remaining();
        for (int d = 0; d < 9; ++d)
            m_keys[size_t(d)]->setCount(rem.empty() ? std::nullopt : std::optional<int>(rem[size_t(d)]));
        m_note->setActiveLook(m_c->noteMode());
        m_hintBtn->setBadge(QString::number(m_c->hints()));
        place(width(), true);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same arithmetic that later places the widgets, so the height promised to
    // the stage is the height used.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {360, place(360, false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Lays the pad out for width P and returns its height; with apply false nothing moves. With a
    // hint 16 high, keys of 56 and one row of tools, y runs 24, 90, 146, 156, 206, and the result
    // is 198.
    int place(int P, bool apply) const {
        // Five keys and four gaps of 8 fill the width, within limits of 40 and 56. P = 280 gives
        // 248 / 5 = 49.6, so 49; P = 340 gives 61.6 and is held at 56. Below 232 the top row no
        // longer fits, because keys stop shrinking at 40.
        const int K = int(std::clamp((P - 32) / 5.0, 40.0, 56.0));
        int y = 0;
        const int hintH = m_hint->heightForWidth(P);
        if (apply) m_hint->setGeometry(0, y, P, hintH);
        y += hintH + 8;
        for (int row = 0; row < 2; ++row) {
            // Digits 1 to 5 form the first row and 6 to 9 the second, each centred by itself. In
            // the second row, index 5 + i runs from 5 to 8.
            const int n = row == 0 ? 5 : 4;
            const int rowW = n * K + (n - 1) * 8;
            int x = (P - rowW) / 2;
            for (int i = 0; i < n; ++i) {
                auto* key = m_keys[size_t(row * 5 + i)];
                if (apply) {
                    key->setSide(K);
                    key->move(x, y);
                }
                x += K + 8;
            }
            // The gap of 10 belongs between the two rows; the gap under the second row is added
            // after the loop.
            y += K + (row == 0 ? 10 : 0);
        }
        y += 10;
        // The tools wrap centred, 8 apart.
        std::vector<ToolBtn*> tools{m_undo, m_erase, m_note, m_hintBtn};
        size_t i = 0;
        while (i < tools.size()) {
            int rowW = 0;
            size_t j = i;
            // The first tool of a row is accepted even when it is wider than P. Without the rowW
            // == 0 case, j would stay at i and the outer loop would never end.
            while (j < tools.size() && (rowW == 0 || rowW + 8 + tools[j]->width() <= P)) {
                // The gap is counted only from the second tool on, so rowW is the exact width
                // needed for centring.
                rowW += (rowW ? 8 : 0) + tools[j]->width();
                ++j;
            }
            int x = (P - rowW) / 2;
            for (size_t k = i; k < j; ++k) {
                if (apply) tools[k]->move(x, y);
                x += tools[k]->width() + 8;
            }
            y += 42 + 8;
            i = j;
        }
        // The last row of tools added a gap of 8 below itself, which is taken off again here.
        return y - 8;
    }

    SudokuGameController* m_c;
    TovraLabel* m_hint = nullptr;
    std::vector<DigitKey*> m_keys;
    ToolBtn* m_undo = nullptr;
    ToolBtn* m_erase = nullptr;
    ToolBtn* m_note = nullptr;
    ToolBtn* m_hintBtn = nullptr;
};

// ---- the overlays -------------------------------------------------------------

class BoardOverlay : public SkinWidget {
public:
    BoardOverlay() {
        setObjectName(u"sudoku-overlay"_s);
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(0);
        m_title = sudokuLabel({}, TovraLabel::heading(26));
        m_title->setAlignment(Qt::AlignCenter);
        m_title->setObjectName(u"sudoku-overlay-title"_s);
        m_message = sudokuLabel({}, TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }, 400, 0, 1.5), true);
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setObjectName(u"sudoku-overlay-message"_s);
        col->addStretch();
        col->addWidget(m_title);
        col->addSpacing(8);
        col->addWidget(m_message);
        col->addSpacing(12);
        // ToolBtn fixes its callback when it is built, so this one goes through m_onAction, which
        // show() replaces for each state.
        m_action = new ToolBtn(u"继续游戏"_s, kReplayIcon, [this] {
            if (m_onAction) m_onAction();
        });
        m_action->setActiveLook(true);
        col->addWidget(m_action, 0, Qt::AlignHCenter);
        col->addStretch();
        m_panel = new TovraGlassPanel(inner, AppRadii::card());
        m_panel->setParent(this);
    }
    // This overload hides QWidget::show(), so the base version has to be named below. With alarm
    // the title takes the stamp colour; with cover the board is painted over and the panel becomes
    // a centred card.
    void show(const QString& title, const QString& message, const QString& action, std::function<void()> onAction,
              bool alarm, bool cover) {
        m_title->setText(title);
        m_title->setStyleFn(TovraLabel::heading(26, [alarm](const TovraColors& c) { return alarm ? c.stamp : c.mintInk; }));
        m_message->setText(message);
        // An empty message is hidden instead of taking up a blank line; the paused state uses
        // this.
        m_message->setVisible(!message.isEmpty());
        m_action->setLabel(action);
        m_onAction = std::move(onAction);
        m_cover = cover;
        // The panel's geometry depends on m_cover, which can change while the overlay keeps its
        // size, so waiting for a resize event would leave the old arrangement.
        place();
        QWidget::show();
        raise();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        // While paused the background hides the puzzle, so it cannot be studied with the clock
        // stopped. After a win or loss this widget paints nothing itself.
        if (!m_cover) return;
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).bg);
    }

private:
    void place() {
        if (m_cover) {
            // The card is at most 300 wide with 16 to spare on each side. An overlay 520 wide
            // gives 300 at x = 110; one 280 wide gives 248 at x = 16.
            const int w = std::min(300, width() - 32);
            // The height follows the content if the panel has a layout, else 180, and is cut to
            // fit the overlay. The floor of 150 is applied last, so on a very short board the card
            // can stick out above and below.
            const int h = std::min(m_panel->layout() ? m_panel->sizeHint().height() : 180, height() - 32);
            m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, std::max(h, 150));
        } else {
            m_panel->setGeometry(rect());
        }
    }
    TovraLabel* m_title;
    TovraLabel* m_message;
    ToolBtn* m_action;
    TovraGlassPanel* m_panel;
    std::function<void()> m_onAction;
    bool m_cover = false;
};

// ---- the stage: board, overlays, pad and legend ------------------------------

class SudokuStage : public QWidget {
public:
    explicit SudokuStage(SudokuGameController* c) : m_c(c) {
        setObjectName(u"sudoku-stage"_s);
        // The stage is the one place in the game frame that takes keys. Its views, pad keys and
        // tools refuse focus, so a click on them leaves it here.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(u"数独"_s);
        // Board views and overlay share this parent, so they can all use the same rectangle
        // starting at 0, 0, and the overlay covers exactly the board.
        m_box = new QWidget(this);
        m_flat = new SudokuBoardView(m_box);
        m_flat->onSelect = [c](int cell) { c->select(cell); };
        m_cube = new SudokuCubeView(m_box);
        // The cube reports the face along with the cell, whereas the flat face view reports the
        // cell alone.
        m_cube->onSelect = [c](int cell, SudokuCubeFace f) { c->cubePick(cell, f); };
        m_face = new SudokuCubeFaceView(m_box);
        m_face->onSelect = [c](int cell) { c->facePick(cell); };
        m_overlay = new BoardOverlay;
        m_overlay->setParent(m_box);
        m_overlay->hide();
        m_pad = new SudokuPad(c);
        m_pad->setParent(this);
        m_legend = new NoteBox({}, kSparkIcon, false);
        m_legend->setParent(this);
        for (QWidget* w : {static_cast<QWidget*>(m_flat), static_cast<QWidget*>(m_cube), static_cast<QWidget*>(m_face)})
            w->setFocusPolicy(Qt::NoFocus);
    }

    SudokuCubeView* cube() const { return m_cube; }

    // Passes the controller's state to the visible view, legend, pad and overlay, then lays
    // everything out. Without a puzzle it returns early and leaves the widgets as they are.
    void sync() {
        const SudokuPuzzle* p = m_c->puzzle();
        if (!p) return;
        SudokuBoardScene scene;
        scene.puzzle = m_c->puzzleShared();
        // Board, notes and conflicts are passed as addresses of the controller's own data, not
        // copies, so they stay valid only while the controller keeps those objects.
        scene.board = &m_c->board();
        scene.notes = &m_c->notes();
        scene.conflicts = &m_c->conflicts();
        scene.selected = m_c->selected();
        scene.layer = m_c->layer();
        // For variants without sub-grids, -1 stands for no focused grid.
        scene.focusGrid = p->variant == SudokuVariant::overlap ? m_c->focusGrid() : -1;
        scene.face = m_c->face();
        scene.revision = m_c->revision();
        const bool cube = p->variant == SudokuVariant::cube3d;
        // The three conditions exclude each other, so exactly one view is shown. Only that view
        // receives the scene; after a switch the next sync() brings the other one up to date.
        m_flat->setVisible(!cube);
        m_cube->setVisible(cube && !m_c->flatCube());
        m_face->setVisible(cube && m_c->flatCube());
        if (!cube) {
            m_flat->setZoomable(p->variant == SudokuVariant::overlap);
            m_flat->setScene(scene);
        } else if (m_c->flatCube()) {
            m_face->setScene(scene);
        } else {
            m_cube->setScene(scene);
        }
        // The mode is dereferenced without a test, so the controller must have one whenever it has
        // a puzzle.
        m_legend->setText(sudokuLegendText(*p, *m_c->mode()));
        m_pad->sync();
        syncOverlay();
        // Comes last because the layout depends on the legend text and the pad contents set above.
        relayout();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {520, place(520, false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    // Keys are caught here and not in keyPressEvent() because QWidget::event() uses Tab to move
    // the focus before that method is called. A key that handleKey() refuses takes the normal
    // route and can reach the page, which handles Escape.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (handleKey(k)) return true;
        }
        return QWidget::event(e);
    }

private:
    // The solid cube view gets first choice of Shift with an arrow and of Home. Any other key, and
    // every key for the other views, goes to the controller, whose answer tells event() whether
    // the key was used.
    bool handleKey(QKeyEvent* k) {
        const SudokuPuzzle* p = m_c->puzzle();
        // Shift+arrows tilt the 3-D cube, Home puts it back.
        if (p && p->variant == SudokuVariant::cube3d && !m_c->flatCube()) {
            const bool shift = k->modifiers() & Qt::ShiftModifier;
            if (shift && (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Up ||
                          k->key() == Qt::Key_Down)) {
                const double step = 10;
                // One press acts like a drag of 10 pixels in the arrow's direction: Shift+Left is
                // (-10, 0) and Shift+Down is (0, 10).
                m_cube->dragBy(QPointF(k->key() == Qt::Key_Left ? -step : k->key() == Qt::Key_Right ? step : 0,
                                       k->key() == Qt::Key_Up ? -step : k->key() == Qt::Key_Down ? step : 0));
                return true;
            }
            if (k->key() == Qt::Key_Home) {
                m_cube->resetView();
                return true;
            }
        }
        return m_c->handleKey(k->key(), k->modifiers(), false);
    }

    void syncOverlay() {
        const Phase ph = m_c->phase();
        if (ph == Phase::paused) {
            // The lambda copies the controller pointer instead of capturing the stage, so the
            // callback does not depend on the stage itself.
            m_overlay->show(u"已暂停"_s, {}, u"继续游戏"_s, [c = m_c] { c->togglePause(); }, false, true);
            return;
        }
        if (ph == Phase::won || ph == Phase::failed) {
            const bool won = ph == Phase::won;
            // The score appears only after a win; after a loss the text gives the error limit and
            // the time.
            QString msg = won ? u"用时 "_s + fmtDuration(m_c->seconds()) + u" · 得分 "_s + QString::number(m_c->score())
                              : u"错误已达 "_s + QString::number(m_c->maxErrors()) + u" 次 · 用时 "_s +
                                    fmtDuration(m_c->seconds());
            // Needs no null test, since sync() returns before calling this when there is no
            // puzzle.
            if (!m_c->puzzle()->difficultyMet) msg += u" · 难度未达标称档"_s;
            if (won && m_c->scoreDetail()) msg += u"\n"_s + m_c->scoreDetail()->detailLabel();
            // Alarm is the opposite of won, so only a loss takes the stamp colour, and cover is
            // false so that the finished board is not painted over.
            m_overlay->show(won ? u"恭喜通关！"_s : u"挑战失败"_s, msg, u"再来一局"_s, [c = m_c] { c->newGame(); },
                            !won, false);
            return;
        }
        // Reached while playing, and it also clears what a pause or a finished game left on
        // screen.
        m_overlay->hide();
    }

    void relayout() {
        // Tells the surrounding layout that the wanted height may have changed. place() then runs
        // at once, because no resize event comes when the size stays the same.
        updateGeometry();
        place(width(), true);
    }

    // The height the stage may fill without scrolling: the board area it
    // scrolls in, less the area's padding; 0 when it stands alone.
    int availableHeight() const {
        // The nearest scroll area up the parent chain counts. One 600 high yields 584, and one
        // lower than 16 yields 0, which place() treats as standing alone.
        for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<const QAbstractScrollArea*>(w)) return std::max(0, area->height() - 16);
        return 0;
    }

    // Board side, pad width and arrangement from the window's size, then
    // fitted to the height the stage has: the board shrinks, or the pad moves
    // beside it, so the digits and tools never fall out of sight.
    int place(int A, bool apply) const {
        // Without a puzzle there are no rows and columns to size from, so the stage asks for no
        // height. A is the stage's own width, and with apply false this only measures.
        const SudokuPuzzle* p = m_c->puzzle();
        if (!p || A <= 0) return 0;
        // The arrangement follows the window, not A, so the height for one width can differ after
        // the window is resized.
        const QSize win = window()->size();
        const double W = win.width(), H = win.height();
        const bool wide = W >= 900;
        const bool cube = p->variant == SudokuVariant::cube3d;
        const bool overlap = p->variant == SudokuVariant::overlap;
        // The cube is never set beside its pad; other boards start that way only on a duo inner
        // form in landscape.
        bool sideBySide = !cube && TovraForm::duoInner(QSizeF(W, H)) && W > H;
        double S;
        // Picks the wished side before any fitting. A window 400 wide gives a classic board of
        // 368; one 900 or wider gives 520, or 600 for overlap; side by side in a window 700 high
        // gives 700 - 386 = 314.
        if (cube) S = wide ? 500 : std::min(0.94 * W, 470.0);
        else if (sideBySide) S = std::max(H - 386, 240.0);
        else if (wide) S = overlap ? 600 : 520;
        else S = std::min(0.92 * W, overlap ? 520.0 : 470.0);
        // Whatever the window suggests, the board is never wider than the stage.
        S = std::floor(std::min(S, double(A)));
        constexpr double kMinSide = 160, kPadMin = 240, kPadMax = 340;
        // Side by side needs room for the pad beside the board; a narrow column stacks them.
        if (sideBySide && A - 20 - kPadMin < std::min(S, kMinSide)) {
            // With A = 400 only 400 - 20 - 240 = 140 is left for the board, under the minimum of
            // 160. The side is worked out again because the first value came from the window's
            // height.
            sideBySide = false;
            S = std::floor(std::min(std::min(0.92 * W, overlap ? 520.0 : 470.0), double(A)));
        }
        // Gives the board's height for a given side: a flat cube face is square, other flat boards
        // follow rows over columns, and the solid cube asks its view. The maximum with 1 guards
        // against dividing by zero columns.
        auto boxHeightOf = [&](double side) {
            if (cube) return m_c->flatCube() ? side : SudokuCubeView::heightForWidthOf(side);
            return side * p->rows / std::max(1, p->cols);
        };
        // Height per pixel of side, used below to turn free heights into sides. A board with twice
        // as many columns as rows has 0.5, so 300 of free height allows a side of 600.
        const double ratio = S > 0 ? boxHeightOf(S) / S : 1.0;
        const int legendH = m_legend->heightForWidth(A);
        // When the stage stands alone there is no height to fit, and the side chosen above is
        // kept.
        if (const int avail = availableHeight(); avail > 0) {
            if (sideBySide) {
                // Only the gap of 8 and the legend share the height with the board here; the pad
                // stands next to it.
                S = std::floor(std::min(S, (avail - 8 - legendH) / ratio));
            } else {
                // The side left when board, gap 10, pad, gap 8 and legend are stacked. With 700
                // available, a pad of 198 and a legend of 40, a square board gets 700 - 10 - 198 -
                // 8 - 40 = 444.
                const double stacked = (avail - 10 - m_pad->heightForWidth(A) - 8 - legendH) / ratio;
                if (stacked < S) {
                    // Beside the board the pad needs only its own height.
                    const double beside = std::min({S, (avail - 8 - legendH) / ratio, A - 20 - kPadMin});
                    // Measured at the width the pad would really get, since a narrow pad can wrap
                    // its tools into more rows and grow taller.
                    const int besidePad = m_pad->heightForWidth(int(std::clamp(A - beside - 20, kPadMin, kPadMax)));
                    // Moving the pad must gain board size and still fit the height. Carrying on
                    // with A = 760 and a wished 520, beside is min(520, 652, 500) = 500, which
                    // beats 444, so the pad moves if it is at most 652 high at a width of 240.
                    if (!cube && beside >= kMinSide && beside > stacked && besidePad <= avail - 8 - legendH) {
                        sideBySide = true;
                        S = std::floor(beside);
                    } else {
                        // The stacked board stops shrinking at 160, or at the wished side if that
                        // is smaller. Past that point the stage is taller than the space and the
                        // area scrolls.
                        S = std::floor(std::max(stacked, std::min(S, kMinSide)));
                    }
                }
            }
            // The side-by-side branch above can give a tiny or even negative side when the height
            // is short, so the minimum is applied to both arrangements, limited by the stage's
            // width.
            S = std::max(S, std::min(kMinSide, double(A)));
        }
        const double boxH = boxHeightOf(S);
        // The limits 240 and 340 repeat kPadMin and kPadMax; if they drift apart, the pad gets
        // another width than the one measured above. With A = 760 and S = 500 it is exactly 240.
        const int P = sideBySide ? int(std::max(std::min(A - S - 20, 340.0), 240.0)) : A;
        const int padH = m_pad->heightForWidth(P);
        int y = 0;
        if (sideBySide) {
            const int rowW = int(S + 20 + P);
            // Board, gap and pad are centred as one row; the maximum keeps the board from starting
            // left of the stage.
            const int x0 = std::max(0, (A - rowW) / 2);
            if (apply) {
                m_box->setGeometry(x0, 0, int(S), int(std::ceil(boxH)));
                // The pad is centred against the board's height, or starts at the top when it is
                // the taller one.
                m_pad->setGeometry(int(x0 + S + 20), std::max(0, int((boxH - padH) / 2)), P, padH);
            }
            // The legend goes under whichever of the two reaches lower, so a tall pad cannot run
            // into it.
            y = int(std::ceil(std::max(boxH, double(padH)))) + 8;
        } else {
            if (apply) {
                m_box->setGeometry(int((A - S) / 2), 0, int(S), int(std::ceil(boxH)));
                m_pad->setGeometry(0, int(std::ceil(boxH)) + 10, P, padH);
            }
            y = int(std::ceil(boxH)) + 10 + padH + 8;
        }
        if (apply) {
            m_legend->setGeometry(0, y, A, legendH);
            const QRect inner(0, 0, int(S), int(std::ceil(boxH)));
            // All three views get the same limits and rectangle even though only one is visible,
            // so switching views needs no layout of its own.
            m_flat->setMaxWidth(S);
            m_flat->setGeometry(inner);
            m_cube->setMaxWidth(S);
            m_cube->setGeometry(inner);
            m_face->setMaxWidth(S);
            m_face->setGeometry(inner);
            m_overlay->setGeometry(inner);
        }
        // The bottom of the legend is the stage's height, the same for measuring and for applying.
        return y + legendH;
    }

    SudokuGameController* m_c;
    QWidget* m_box;
    SudokuBoardView* m_flat;
    SudokuCubeView* m_cube;
    SudokuCubeFaceView* m_face;
    BoardOverlay* m_overlay;
    SudokuPad* m_pad;
    NoteBox* m_legend;
};

// ---- the frame's tabs, pills and actions --------------------------------------

class SudokuFrameBits {
public:
    // QPointers clear themselves when the frame deletes its widgets, so this struct owns nothing
    // and users test each pointer first.
    QPointer<GameScorePill> errors, time, best;
    QPointer<GameActionButton> newGame, pause, rank;
    QPointer<GameSegTabs> diffTabs, faceTabs, viewToggle;
    std::vector<QPointer<OverlapChip>> chips;
    // The puzzle and difficulty the tabs were last built for. The pointer is only compared, never
    // followed, and starts null so that the first sync builds the tabs.
    const SudokuPuzzle* puzzle = nullptr;
    SudokuDifficulty difficulty = SudokuDifficulty::medium;
};

// ---- the page -------------------------------------------------------------------

GameSudokuPage::GameSudokuPage(SudokuGameController::Services services, QWidget* parent) : QWidget(parent) {
    setObjectName(u"game-sudoku"_s);
    m_controller = new SudokuGameController(std::move(services), this);
    m_controller->confirmLeave = [this] { return confirmLeave(); };
    m_controller->onToast = [this](const QString& t) { AppToast::show(this, t); };
    m_controller->onFocusRequest = [this] {
        // There is no stage while the picker frame is shown, so a focus request then has no
        // effect.
        if (m_stage) m_stage->setFocus(Qt::OtherFocusReason);
    };
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_controller, &Notifier::changed, this, [this] { sync(); });
    connect(&m_controller->progress(), &Notifier::changed, this, [] {});
    // The signal reports only later changes, so the first frame is built by hand here.
    sync();
}

GameSudokuPage::~GameSudokuPage() {
    m_controller->close();
    // The frame reads the controller's progress line while it closes, so it
    // goes before the controller (children are deleted in creation order).
    delete m_frame.data();
    // Not a QObject, so no parent deletes it; the page does so here and whenever it changes the
    // kind of frame.
    delete m_bits;
}

// Null until a game frame is built, and again after a return to the picker.
QWidget* GameSudokuPage::stage() const { return m_stage; }

void GameSudokuPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The cube's first view is chosen once, because the window size is only meaningful when the
    // page is shown. A window of 1000 by 580 starts flat, since its shorter side is under 600; a
    // later choice by the player survives hiding and showing the page.
    if (!m_depsReady) {
        m_depsReady = true;
        const QSize s = window()->size();
        m_controller->setFlatCube(std::min(s.width(), s.height()) < 600);
    }
    if (Navigator* nav = Navigator::of(this))
        if (Route* route = nav->routeOf(this)) {
            QPointer<GameSudokuPage> self(this);
            // Returning false keeps the route open. Outside mode choice a pop is turned into
            // back(), so leaving the page takes a step through the picker first. If the page is
            // already gone, the pop goes ahead.
            route->setPopGuard([self] {
                if (!self || self->m_controller->phase() == Phase::modeSelect) return true;
                self->back();
                return false;
            });
        }
}

void GameSudokuPage::keyPressEvent(QKeyEvent* e) {
    // In mode choice Escape is not used here and goes on to the base class.
    if (e->key() == Qt::Key_Escape && m_controller->phase() != Phase::modeSelect) {
        back();
        return;
    }
    QWidget::keyPressEvent(e);
}

// From the mode choice it leaves the page, and from any other phase it asks the controller to
// return to the modes. The frame's back button, Escape, the mode chip and the error panel share
// this way.
void GameSudokuPage::back() {
    if (m_controller->phase() == Phase::modeSelect) {
        popOrHome(this);
        return;
    }
    m_controller->backToModes();
}

QCoro::Task<bool> GameSudokuPage::confirmLeave() {
    // The builder captures nothing, so it does not depend on the page while the coroutine is
    // suspended.
    auto build = [](Route&) -> QWidget* {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        col->addWidget(sudokuLabel(u"返回模式选择？"_s, TovraLabel::heading(22)));
        col->addWidget(sudokuLabel(u"当前这一局还没有完成，返回后会放弃进度。"_s,
                            TovraLabel::body(14, [](const TovraColors& c) { return c.ink2; }, 400, 0, 1.5), true));
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* stay = new GameActionButton({.label = u"继续本局"_s, .expand = true});
        auto* leave = new GameActionButton({.label = u"放弃并返回"_s, .primary = true, .expand = true});
        // The taps are set after construction because each lambda needs its own button to find the
        // route it closes. Staying answers false and leaving answers true.
        stay->setOnTap([stay] { tovraCloseRoute(stay, false); });
        leave->setOnTap([leave] { tovraCloseRoute(leave, true); });
        row->addWidget(stay, 1);
        row->addWidget(leave, 1);
        col->addSpacing(6);
        col->addLayout(row);
        return new PaperDialog(body, {.maxWidth = 380});
    };
    const QVariant result = co_await showTovraDialog(this, build);
    // Only a true bool counts as consent. If the dialog ends without a bool result, the answer is
    // false and the game stays.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

// Decides whether the current frame can stay. A game frame is built once and then refreshed, while
// the picker is rebuilt only when what it shows has changed.
void GameSudokuPage::sync() {
    const Phase ph = m_controller->phase();
    const bool inGame = ph == Phase::playing || ph == Phase::paused || ph == Phase::won || ph == Phase::failed;
    if (inGame) {
        if (m_kind != FrameKind::game) buildGameFrame();
        syncGameFrame();
    } else {
        // The save time in milliseconds identifies the saved game on offer, with -1 for none, so a
        // new or vanished save can be noticed by comparing numbers.
        const qint64 resumeKey =
            m_controller->pendingResume() ? m_controller->pendingResume()->savedAt.toMSecsSinceEpoch() : -1;
        // Rebuilds on a change of frame kind or phase, or, in mode choice, of the saved game.
        // Other notifications leave the picker's widgets in place.
        if (m_kind != FrameKind::picker || ph != m_shownPhase || (ph == Phase::modeSelect && resumeKey != m_resumeShown)) {
            m_resumeShown = resumeKey;
            buildPickerFrame();
        }
    }
    // Stored last, because the test above compares against the phase of the previous sync.
    m_shownPhase = ph;
}

void GameSudokuPage::buildPickerFrame() {
    SudokuGameController* c = m_controller;
    const Phase ph = c->phase();
    QWidget* body = nullptr;
    if (ph == Phase::modeSelect) {
        auto resume = c->pendingResume();
        std::function<void()> onResume;
        // The saved game is copied into the callback, so it no longer depends on the controller's
        // pending one. With nothing saved, onResume stays empty.
        if (resume) onResume = [c, r = *resume] { c->resumeGame(r); };
        body = new SudokuModeSelect([c](const SudokuModeSpec& m, SudokuDifficulty d) { c->startMode(m, d); }, resume,
                                    onResume);
    } else if (ph == Phase::loading) {
        body = centred(loadingPanel(*c->mode(), c->difficulty()));
    } else {
        // Any remaining phase is treated as a failed load; a missing error text becomes an empty
        // string.
        body = centred(errorPanel(c->loadError().value_or(QString()), [this] { back(); },
                                  [c] { c->loadPuzzle(); }));
    }
    GameScaffoldArgs a;
    a.game = u"gsudoku"_s;
    a.title = u"数独"_s;
    a.actionsTopGap = 18;
    a.live = false;
    a.onBack = ph == Phase::modeSelect ? std::function<void()>([this] { popOrHome(this); })
                                       : std::function<void()>([this] { back(); });
    a.sideDashboard = false;
    a.boardMaxWidth = ph == Phase::modeSelect ? 1180 : 760;
    // Moving between choice, loading and error keeps the scaffold and swaps only its arguments and
    // content.
    if (m_kind == FrameKind::picker && m_frame) {
        m_frame->setArgs(a);
        m_frame->setBoard(body);
        return;
    }
    // Coming from a game, the helper struct and the stage pointer are dropped before the old frame
    // is retired, so nothing reaches for widgets that are waiting to be deleted.
    delete m_bits;
    m_bits = nullptr;
    m_stage = nullptr;
    retireFrame();
    m_frame = new GameScaffold(a, body, this);
    m_layout->addWidget(m_frame);
    m_kind = FrameKind::picker;
}

// The old frame leaves the layout at once, so the new one is laid out at the
// page's full size from its first picture; it is deleted later, as one of its
// own buttons may be what asked for the change.
void GameSudokuPage::retireFrame() {
    // On the very first build there is no old frame. Both callers replace m_frame straight after
    // this call.
    if (!m_frame) return;
    m_layout->removeWidget(m_frame);
    m_frame->hide();
    m_frame->deleteLater();
}

void GameSudokuPage::buildGameFrame() {
    SudokuGameController* c = m_controller;
    // Built first because the scaffold takes it as its board; its contents arrive with the
    // syncGameFrame() call that follows in sync().
    m_stage = new SudokuStage(c);
    GameScaffoldArgs a;
    a.game = u"gsudoku"_s;
    a.title = u"数独"_s;
    a.actionsTopGap = 18;
    // The frame reads this object directly while it lives, which is why the page's destructor
    // deletes the frame ahead of the controller.
    a.liveProgress = &c->progress();
    a.live = true;
    a.onBack = [this] { back(); };
    a.rankKey = u"sudoku"_s;
    for (const auto& [key, label] : c->rankDifficulties()) a.rankDifficulties.append(GameDifficulty{key, label});
    a.rankInitial = c->rankInitial();
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    a.actionsInBoard = true;
    retireFrame();
    m_frame = new GameScaffold(a, m_stage, this);
    m_layout->addWidget(m_frame);
    m_kind = FrameKind::game;
    // A fresh struct forgets the last puzzle, so syncGameFrame() fills the new frame's tabs even
    // if the puzzle is the same object as before.
    delete m_bits;
    m_bits = new SudokuFrameBits;

    // The pills start empty; syncGameFrame() writes their values in the same pass.
    auto* errors = new GameScorePill(u"错误"_s, {});
    auto* time = new GameScorePill(u"用时"_s, {});
    auto* best = new GameScorePill(u"最佳"_s, {});
    m_bits->errors = errors;
    m_bits->time = time;
    m_bits->best = best;
    m_frame->setStats({errors, time, best});
    auto* newGame = new GameActionButton({.label = u"新游戏"_s, .onTap = [c] { c->newGame(); }, .icon = kReplayIcon,
                                          .primary = true});
    auto* pause = new GameActionButton({.label = u"暂停"_s, .onTap = [c] { c->togglePause(); }, .icon = kPauseIcon});
    QPointer<GameSudokuPage> self(this);
    auto* rank = new GameActionButton({.label = u"排行榜"_s,
                                       .onTap =
                                           [self] {
                                               // The guard covers a tap that arrives after the page
                                               // has gone, and without a mode there is no ranking
                                               // to open.
                                               if (!self) return;
                                               SudokuGameController* k = self->m_controller;
                                               if (!k->mode()) return;
                                               // The list is collected at each tap, so the
                                               // leaderboard follows the mode and difficulty of
                                               // that moment.
                                               QList<GameDifficulty> tabs;
                                               for (const auto& [key, label] : k->rankDifficulties())
                                                   tabs.append(GameDifficulty{key, label});
                                               showGameLeaderboard(self, u"sudoku"_s, k->rankTitle(), false, tabs,
                                                                   k->rankInitial());
                                           },
                                       .icon = kTrophyIcon});
    m_bits->newGame = newGame;
    m_bits->pause = pause;
    m_bits->rank = rank;
    m_frame->setActions({newGame, pause, new GameRankAction(rank)});
    // Gives the stage the keyboard at once, so digits work without a click on the board first.
    m_stage->setFocus(Qt::OtherFocusReason);
}

// Pills and selections are refreshed on each call, but the tab row is rebuilt only for another
// puzzle or difficulty.
void GameSudokuPage::syncGameFrame() {
    SudokuGameController* c = m_controller;
    const SudokuPuzzle* p = c->puzzle();
    if (!p || !m_frame || !m_bits) return;
    m_bits->errors->setValue(QString::number(c->errors()) + u"/"_s + QString::number(c->maxErrors()));
    m_bits->time->setValue(fmtDuration(c->seconds()));
    const int best = c->bestTime();
    // A best time under one second stands for no record and is shown as dashes.
    m_bits->best->setValue(best < 1 ? u"--"_s : fmtDuration(best));
    m_bits->newGame->setEnabledButton(!c->loading());
    const bool paused = c->phase() == Phase::paused;
    // The arguments are passed as a whole set, so the tap handler is given again along with the
    // new label and icon.
    m_bits->pause->setArgs({.label = paused ? u"继续"_s : u"暂停"_s, .onTap = [c] { c->togglePause(); },
                            .icon = paused ? kPlayIcon : kPauseIcon});

    // Syncs that only change the time, errors or board skip this block, so the tab widgets are not
    // replaced under the player's pointer.
    if (m_bits->puzzle != p || m_bits->difficulty != c->difficulty()) {
        m_bits->puzzle = p;
        m_bits->difficulty = c->difficulty();
        // Starting from the current arguments keeps every other setting and changes only the
        // preselected ranking.
        GameScaffoldArgs a = m_frame->args();
        a.rankInitial = c->rankInitial();
        m_frame->setArgs(a);
        QList<QWidget*> tabs;
        auto* bar = new TovraWrap(9);
        bar->setObjectName(u"sudoku-mode-bar"_s);
        bar->addWidget(new SwitchChip(sudokuModeTitle(*c->mode()), [this] { back(); }));
        const auto& ds = c->mode()->difficulties;
        // With a single difficulty there is nothing to choose, so a plain pill takes the place of
        // the tabs and diffTabs stays unset.
        if (ds.size() < 2) {
            bar->addWidget(new LabelPill(sudokuDifficultyLabel(c->difficulty()) + u" · 唯一解"_s));
        } else {
            QList<GameSegItem> items;
            // Values travel as int inside the QVariant. The selection calls further down use the
            // same form, so they can be matched with these items.
            for (SudokuDifficulty d : ds) items.append({QVariant(int(d)), sudokuDifficultyLabel(d)});
            auto* seg = new GameSegTabs(items, QVariant(int(c->difficulty())), [c](const QVariant& v) {
                c->changeDifficulty(SudokuDifficulty(v.toInt()));
            });
            seg->setObjectName(u"sudoku-difficulty-tabs"_s);
            m_bits->diffTabs = seg;
            bar->addWidget(seg);
        }
        if (p->variant == SudokuVariant::cube3d) {
            QList<GameSegItem> faces;
            for (SudokuCubeFace f : kSudokuCubeFaces) faces.append({QVariant(int(f)), sudokuFaceLabel(f)});
            auto* faceTabs = new GameSegTabs(faces, QVariant(int(c->face())), [c](const QVariant& v) {
                c->changeCubeFaceTo(SudokuCubeFace(v.toInt()));
            }, true);
            faceTabs->setObjectName(u"sudoku-face-tabs"_s);
            m_bits->faceTabs = faceTabs;
            auto* toggle = new GameSegTabs({{QVariant(false), u"立体"_s}, {QVariant(true), u"平面"_s}},
                                           QVariant(c->flatCube()),
                                           [c](const QVariant& v) { c->setFlatCube(v.toBool()); }, true);
            toggle->setObjectName(u"sudoku-view-toggle"_s);
            m_bits->viewToggle = toggle;
            bar->addWidget(sudokuLabel(u"面"_s, TovraLabel::body(11, [](const TovraColors& k) { return k.inkSoft; }, 700)));
            bar->addWidget(faceTabs);
            bar->addWidget(toggle);
        }
        tabs.append(bar);
        if (!p->difficultyMet)
            tabs.append(new NoteBox(u"本局实际评级低于标称档（已自动重试 3 次）。点「新游戏」可再换一局。"_s, kBulbIcon, true));
        // The old chips belong to the tabs being replaced. For variants other than overlap the
        // list stays empty, and the loop at the end does nothing.
        m_bits->chips.clear();
        if (p->variant == SudokuVariant::overlap && !p->grids.empty()) {
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            // The row keeps its own width instead of being squeezed into the view, so many chips
            // scroll sideways.
            scroll->setWidgetResizable(false);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
            auto* row = new QWidget;
            row->setObjectName(u"sudoku-overlap-tabs"_s);
            auto* l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(5);
            l->addWidget(sudokuLabel(u"盘"_s, TovraLabel::body(11, [](const TovraColors& k) { return k.inkSoft; }, 700)));
            for (int g = 0; g < int(p->grids.size()); ++g) {
                auto* chip = new OverlapChip(g, [c](int i) { c->selectGrid(i); });
                m_bits->chips.push_back(chip);
                l->addWidget(chip);
            }
            l->addStretch();
            // The scroll area does not resize its content here, so the row must be given its size
            // by hand, after the last chip has been added.
            row->adjustSize();
            scroll->setWidget(row);
            // QScrollArea::setWidget() switches background filling on for the row, so turning it
            // off has to come after that call.
            scroll->viewport()->setAutoFillBackground(false);
            row->setAutoFillBackground(false);
            scroll->setFixedHeight(row->sizeHint().height() + 10);
            tabs.append(scroll);
        }
        m_frame->setTabs(tabs);
    }
    // Selections are set from the controller on each sync, so a tab whose change did not take
    // effect goes back to the real value. Each pointer is null when the variant or mode has no
    // such tabs.
    if (m_bits->diffTabs) m_bits->diffTabs->setSelected(QVariant(int(c->difficulty())));
    if (m_bits->faceTabs) m_bits->faceTabs->setSelected(QVariant(int(c->face())));
    if (m_bits->viewToggle) m_bits->viewToggle->setSelected(QVariant(c->flatCube()));
    // Chip g belongs to grid g. The chips are rebuilt with each new puzzle, which keeps this index
    // valid for its grids.
    for (int g = 0; g < int(m_bits->chips.size()); ++g) {
        if (!m_bits->chips[size_t(g)]) continue;
        const auto& grid = p->grids[size_t(g)];
        bool conflict = false;
        for (int cell : c->conflicts().values()) {
            // Turns the cell index into row and column. With 21 columns, cell 133 is row 6, column
            // 7, so it lies in a grid at 0, 0 and in one at 6, 6; a conflict in shared cells marks
            // both chips.
            const int r = cell / p->cols, col = cell % p->cols;
            if (r >= grid.top && r < grid.top + 9 && col >= grid.left && col < grid.left + 9) conflict = true;
        }
        m_bits->chips[size_t(g)]->setLook(g == c->focusGrid(), conflict);
    }
    // The stage comes last and passes the same state on to the board, pad and overlay.
    if (m_stage) m_stage->sync();
}
