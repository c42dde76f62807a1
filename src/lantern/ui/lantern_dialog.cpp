/*
 * Draws the riddle dialog, the welcome shown before it and the entry points that open both. The
 * controller owns the state: its changed() signal runs LanternDialog::rebuild(), which writes that
 * state into the widgets, while button presses and the Return key go back to it as calls. Riddle
 * cards and the emoji card are built once and then only synced, so typed text survives, whereas
 * the score board is replaced on each rebuild. The entry coroutines show the welcome, record the
 * day as seen and then open the riddles if it was accepted. Widgets can vanish during a wait, so
 * QPointers are tested before they are used again.
 */
#include "lantern/ui/lantern_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "account/ui/login_page.h"
#include "app/feature_entries.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/pressable.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace LanternUi {

using ColorFn = std::function<QColor(const TovraColors&)>;
// Palette roles are passed around as functions instead of colours, so a widget can look its colour
// up in whichever palette is current when it paints.
ColorFn ink() { return [](const TovraColors& c) { return c.ink; }; }
ColorFn ink2() { return [](const TovraColors& c) { return c.ink2; }; }
ColorFn soft() { return [](const TovraColors& c) { return c.inkSoft; }; }
ColorFn stamp() { return [](const TovraColors& c) { return c.stamp; }; }
ColorFn mintInk() { return [](const TovraColors& c) { return c.mintInk; }; }

// The label comes back without a parent; the caller has to put it into a layout, which gives it an
// owner.
TovraLabel* label(const QString& text, double size, ColorFn color = ink(), int weight = 400) {
    return new TovraLabel(text, TovraLabel::body(size, std::move(color), weight));
}

// Bare path elements with no svg element around them: boardCard() passes them through strokeSvg()
// for its title icon and hands the same text to the empty state.
const QString kTrophy =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M7 4h10v5a5 5 0 0 1-10 0V4z\"/>"
    "<path d=\"M17 5h3v2a3 3 0 0 1-3 3\"/><path d=\"M7 5H4v2a3 3 0 0 0 3 3\"/>"_s;

// A box painted in palette roles, holding a layout.
class RoleBox : public QWidget {
public:
    // Either function may be empty: paintEvent() then leaves out the fill or the outline. The
    // board's ordinary rows rely on this to go without a border.
    RoleBox(ColorFn fill, ColorFn border, double radius) : m_fill(std::move(fill)), m_border(std::move(border)), m_radius(radius) {}
    void setRoles(ColorFn fill, ColorFn border) {
        m_fill = std::move(fill);
        m_border = std::move(border);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_border ? QPen(m_border(c), 1) : Qt::NoPen);
        p.setBrush(m_fill ? m_fill(c) : Qt::transparent);
        // The half-pixel inset centres the 1 px pen on the pixel grid. Without it the outline
        // would straddle the widget's edge, be half clipped and look blurred.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
    bool event(QEvent* e) override {
        // Colours are looked up while painting, so a repaint is all that a skin change needs. The
        // event is still passed on to QWidget.
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    ColorFn m_fill, m_border;
    double m_radius;
};

// A pill that is accent-filled while selected; the change takes 180 ms.
class Pill : public Pressable {
public:
    Pill(QString text, int height) : m_text(std::move(text)) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 99, .hoverLift = 0, .hoverShadow = false});
        setFixedHeight(height);
        setAccessibleName(m_text);
        m_on = new MotionValue(this, 0.0);
    }
    // rebuild() calls this for each pill every time, selected or not. The early return keeps an
    // unchanged pill from starting its animation again.
    void setSelected(bool on) {
        if (on == m_selected) return;
        m_selected = on;
        m_on->animateTo(on ? 1.0 : 0.0, 180, QEasingCurve(QEasingCurve::OutCubic));
        setAccessibleDescription(on ? u"已选中"_s : QString());
    }
    // For the state a pill starts in: it jumps there, so the dialog opens with the right pill
    // already filled instead of fading it in.
    void setSelectedNow(bool on) {
        m_selected = on;
        m_on->jumpTo(on ? 1.0 : 0.0);
    }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override {
        // The text width is rounded up and given 28 px, 14 on each side of the centred text: 24.3
        // px gives 25 + 28 = 53. The measurement sets no weight, so the heavier text of a selected
        // pill uses up some of that room and the pill keeps its width when it is chosen.
        const double tw = TovraText::measure(m_text, TovraContext::body(TovraContext::c(this), {.size = 12}), 0,
                                             {.maxLines = 1, .wrap = false}).width();
        return QSize(int(std::ceil(tw)) + 28, height());
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        // Border, fill and text colour blend with the same t, from 0 for unselected to 1 for
        // selected, so they stay in step during the animation. The font weight cannot blend and
        // switches at once with m_selected.
        const double t = m_on->value();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ColorMath::lerp(c.line, c.accent, t), 1));
        p.setBrush(ColorMath::lerp(c.surface2, c.accent, t));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        TovraText::paint(p, QRectF(rect()), m_text,
                         TovraContext::body(c, {.color = ColorMath::lerp(c.ink2, c.onAccent, t), .size = 12, .weight = m_selected ? 600 : 400}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }

private:
    QString m_text;
    bool m_selected = false;
    MotionValue* m_on;
};

// A null item stands for a stretch, so hrow({a, b, nullptr}, 8) packs a and b to the left. The row
// has no parent yet; the caller adds it to a layout.
QWidget* hrow(std::initializer_list<QWidget*> items, int spacing) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget* i : items) {
        if (i) l->addWidget(i);
        else l->addStretch(1);
    }
    return w;
}

// takeAt() hands over the item, which must be deleted here, but deleting an item does not delete
// its widget. The widget goes through deleteLater() and so lives until control is back in the
// event loop; hiding it first keeps it from being painted next to its replacement.
void clearLayout(QLayout* l) {
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace LanternUi

// ---------------------------------------------------------------- riddle card

namespace LanternUi {

// One riddle's card, made once for a built-in id. The constructor creates all its parts, and
// sync() afterwards changes only texts, colours and visibility. The answer row and the closed mark
// take turns, depending on whether answers are being taken.
class LanternRiddleCard : public RoleBox {
public:
    explicit LanternRiddleCard(qint64 id)
        : RoleBox([](const TovraColors& c) { return c.surface; }, [](const TovraColors& c) { return c.line; }, 16), m_id(id) {
        setObjectName(u"lantern-riddle:%1"_s.arg(id));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(14, 12, 14, 10);
        col->setSpacing(6);
        // Padded to two digits, so 7 reads "07". The style function captures this and reads
        // m_solved when it is called, so it gives the colour for the state at that moment.
        m_number = new TovraLabel(QString::number(id).rightJustified(2, u'0'), [this](const TovraColors& c) {
            return TovraContext::hand(c, m_solved ? c.mintInk : c.accentInk, 22, {.height = 1.0});
        });
        m_number->setFixedWidth(34);
        m_question = label(QString(), 14, ink(), 500);
        m_question->setWordWrap(true);
        auto* top = new QWidget;
        auto* tl = new QHBoxLayout(top);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(8);
        tl->addWidget(m_number, 0, Qt::AlignTop);
        tl->addWidget(m_question, 1);
        col->addWidget(top);
        m_solvers = label(QString(), 11, soft());
        m_solvers->setObjectName(u"lantern-solvers"_s);
        m_solvers->setWordWrap(true);
        col->addWidget(m_solvers);

        m_field = new TovraTextField(u"写谜底…"_s, QString());
        m_field->lineEdit()->setMaxLength(40);
        m_field->setObjectName(u"lantern-answer:%1"_s.arg(id));
        m_button = new AccentButton(u"揭榜"_s);
        m_button->setObjectName(u"lantern-submit:%1"_s.arg(id));
        m_button->setHeight(44);
        m_button->setWidth(72);
        m_answerRow = new QWidget;
        auto* ar = new QHBoxLayout(m_answerRow);
        ar->setContentsMargins(0, 2, 0, 0);
        ar->setSpacing(8);
        ar->addWidget(m_field, 1, Qt::AlignTop);
        ar->addWidget(m_button, 0, Qt::AlignTop);
        col->addWidget(m_answerRow);
        m_closed = label(u"已收卷"_s, 12, stamp(), 600);
        m_closed->setObjectName(u"lantern-closed"_s);
        col->addWidget(m_closed);
        m_feedback = label(QString(), 12, stamp());
        m_feedback->setObjectName(u"lantern-feedback"_s);
        // The fixed height keeps room for a message even when there is none, so a card does not
        // grow when feedback arrives. The ignored width stops a long message from widening the
        // card.
        m_feedback->setFixedHeight(18);
        m_feedback->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        col->addWidget(m_feedback);
    }
    TovraTextField* field() const { return m_field; }
    AccentButton* button() const { return m_button; }

    // Brings the card in line with the controller. It leaves the field's text alone on purpose,
    // since that may be half typed; clearing it is the job of the clearAnswer signal.
    void sync(const LanternDialogController& c, const LanternRiddle& r) {
        m_solved = c.solvedByMe(r);
        // Each lambda has its own type, so both branches are wrapped in ColorFn to give the
        // conditional a common one. The same wrapping recurs wherever a role is chosen below.
        setRoles(m_solved ? ColorFn([](const TovraColors& k) { return ColorMath::withAlpha(k.mintSoft, k.dark ? 80 : 200); })
                          : ColorFn([](const TovraColors& k) { return k.surface; }),
                 m_solved ? ColorFn([](const TovraColors& k) { return k.mintLine; }) : ColorFn([](const TovraColors& k) { return k.line; }));
        // The label cannot notice that m_solved has changed inside the captured card, so the same
        // function is handed over afresh.
        m_number->setStyleFn([this](const TovraColors& k) {
            return TovraContext::hand(k, m_solved ? k.mintInk : k.accentInk, 22, {.height = 1.0});
        });
        m_question->setText(r.q);
        m_solvers->setText(c.solversLine(r));
        const bool open = c.isOpen();
        m_answerRow->setVisible(open);
        m_closed->setVisible(!open);
        m_button->setBusy(c.busy(r.id));
        const auto fb = c.feedback(r.id);
        const QString text = fb.value_or(QString());
        // The room for text is the card's width less its two 14 px side margins: 300 px leaves
        // 272. The floor of 40 covers a card that has not been given a real width yet. The tooltip
        // holds the uncut message.
        m_feedback->setText(QFontMetrics(m_feedback->font()).elidedText(text, Qt::ElideRight, std::max(40, width() - 28)));
        m_feedback->setToolTip(text);
        // Success is recognised by the message itself, so this literal must stay identical to the
        // controller's wording; any other text is drawn in the stamp colour.
        m_feedback->setStyleFn(TovraLabel::body(12, text == u"猜中啦！" ? mintInk() : stamp(), 500));
    }

private:
    qint64 m_id;
    bool m_solved = false;
    TovraLabel* m_number;
    TovraLabel* m_question;
    TovraLabel* m_solvers;
    TovraTextField* m_field;
    AccentButton* m_button;
    QWidget* m_answerRow;
    TovraLabel* m_closed;
    TovraLabel* m_feedback;
};

// Cards in a wrapping flow: two a row from 600 px, else one; 12 px gaps.
class LanternRiddleGrid : public QWidget {
public:
    // The limit applies to the grid's own width, not the window's: 599 gives one column, 600 gives
    // two.
    static int columnsFor(int width) { return width >= 600 ? 2 : 1; }
    // Takes the cards to show, in order. Cards left out are hidden but not deleted, because the
    // dialog keeps them and passes them in again when the filter changes. Placing happens at once,
    // since a new set of cards need not change the grid's width and so may bring no resize event.
    void setCards(const QList<QWidget*>& cards) {
        for (QWidget* w : std::as_const(m_cards))
            if (!cards.contains(w)) w->hide();
        m_cards = cards;
        for (QWidget* w : cards) {
            if (w->parentWidget() != this) w->setParent(this);
            w->show();
        }
        updateGeometry();
        place(width(), true);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    // The width is taken as at least 360, so that a grid not laid out yet does not compute its
    // height from a tiny width, where wrapped text would make the cards very tall.
    QSize sizeHint() const override { return QSize(360, place(std::max(width(), 360), false)); }
    QSize minimumSizeHint() const override { return QSize(200, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Measuring and placing share this one pass, so the height reported to the layout matches
    // where the cards end up; with apply false nothing moves. At width 700 there are two columns
    // of (700 - 12) / 2 = 344 px, the second starting at x = 356. At 400 one card takes the full
    // width.
    int place(int width, bool apply) const {
        const int cols = columnsFor(width);
        const int cw = (width - (cols * 12 - 12)) / cols;
        int y = 0;
        for (int i = 0; i < m_cards.size(); i += cols) {
            int rowH = 0;
            for (int j = i; j < std::min<int>(i + cols, m_cards.size()); ++j) {
                QWidget* w = m_cards[j];
                // A row is as high as its tallest card, and both cards in it get that height, so
                // their lower edges line up.
                rowH = std::max(rowH, w->hasHeightForWidth() ? w->heightForWidth(cw) : w->sizeHint().height());
            }
            if (apply)
                for (int j = i; j < std::min<int>(i + cols, m_cards.size()); ++j)
                    m_cards[j]->setGeometry((j - i) * (cw + 12), y, cw, rowH);
            y += rowH + 12;
        }
        // Each row added a gap below itself, and the last one is taken off again: rows of 150 and
        // 170 px bring y to 344 and the result to 332. With no cards y - 12 would be negative,
        // hence the floor of 0.
        return std::max(0, y - 12);
    }
    QList<QWidget*> m_cards;
};

// ---------------------------------------------------------------- emoji bonus

class LanternEmojiCard : public RoleBox {
public:
    // Creates all the parts for all the states at once; sync() decides which of them show. The
    // answer field is therefore the same widget throughout and keeps its text between rebuilds.
    LanternEmojiCard() : RoleBox([](const TovraColors& c) { return c.surface; }, [](const TovraColors& c) { return c.line; }, 18) {
        setObjectName(u"lantern-emoji"_s);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(16, 14, 16, 14);
        col->setSpacing(8);
        col->addWidget(label(u"附加题 · emoji 猜成语"_s, 15, ink(), 600));
        auto* rules = label(u"抽取制 · 答对自动下一题 · 每题 0.5 分 · 共 30 题"_s, 11, soft());
        rules->setWordWrap(true);
        col->addWidget(rules);
        m_solvedChip = new TovraChip(QString());
        m_solvedChip->setObjectName(u"lantern-emoji-solved"_s);
        m_scoreChip = new TovraChip(QString());
        m_scoreChip->setObjectName(u"lantern-emoji-score"_s);
        for (TovraChip* chip : {m_solvedChip, m_scoreChip}) {
            chip->setFontSize(11);
            chip->setPadding(10, 4);
        }
        col->addWidget(hrow({m_solvedChip, m_scoreChip, nullptr}, 8));
        m_bar = new TovraProgressBar(0);
        m_bar->setBarHeight(4);
        col->addWidget(m_bar);
        m_message = label(QString(), 13, ink2());
        m_message->setObjectName(u"lantern-emoji-state"_s);
        m_message->setWordWrap(true);
        col->addWidget(m_message);
        m_login = new AccentButton(u"去登录"_s);
        m_login->setOutline(true);
        m_login->setHeight(42);
        m_login->setObjectName(u"lantern-emoji-login"_s);
        col->addWidget(m_login);
        m_emoji = new TovraLabel(QString(), [](const TovraColors& c) { return TovraContext::body(c, {.color = c.ink, .height = 1.1, .size = 34}); });
        m_emoji->setObjectName(u"lantern-emoji-current"_s);
        m_emoji->setAlignment(Qt::AlignCenter);
        m_emojiBox = new RoleBox([](const TovraColors& c) { return c.surface2; }, [](const TovraColors& c) { return c.line2; }, 14);
        auto* eb = new QVBoxLayout(m_emojiBox);
        eb->setContentsMargins(12, 12, 12, 12);
        eb->addWidget(m_emoji);
        col->addWidget(m_emojiBox);
        m_field = new TovraTextField(u"猜成语…"_s, QString());
        m_field->lineEdit()->setMaxLength(12);
        m_field->setObjectName(u"lantern-emoji-answer"_s);
        m_submit = new AccentButton(u"交卷"_s);
        m_submit->setObjectName(u"lantern-emoji-submit"_s);
        m_submit->setHeight(44);
        m_submit->setWidth(72);
        m_answerRow = new QWidget;
        auto* ar = new QHBoxLayout(m_answerRow);
        ar->setContentsMargins(0, 0, 0, 0);
        ar->setSpacing(8);
        ar->addWidget(m_field, 1, Qt::AlignTop);
        ar->addWidget(m_submit, 0, Qt::AlignTop);
        col->addWidget(m_answerRow);
        m_draw = new AccentButton(u"抽一题"_s);
        m_draw->setObjectName(u"lantern-emoji-draw"_s);
        m_draw->setHeight(44);
        col->addWidget(m_draw);
        m_closed = label(u"已收卷"_s, 12, stamp(), 600);
        col->addWidget(m_closed);
        m_status = label(QString(), 12, stamp(), 500);
        m_status->setObjectName(u"lantern-emoji-message"_s);
        m_status->setWordWrap(true);
        col->addWidget(m_status);
        m_note = label(QString(), 11, soft());
        col->addWidget(m_note);
    }
    TovraTextField* field() const { return m_field; }
    AccentButton* drawButton() const { return m_draw; }
    AccentButton* submitButton() const { return m_submit; }
    AccentButton* loginButton() const { return m_login; }

    // Hides all the optional parts first, then shows those of one state, tested in this order:
    // signed out, no emoji data, nothing drawn, a riddle drawn. A new optional part has to join
    // the hiding loop, or it would stay visible from an earlier state.
    void sync(const LanternDialogController& c) {
        const int solved = c.emojiSolved(), total = c.emojiTotal();
        m_solvedChip->setLabel(u"已解 %1/%2"_s.arg(solved).arg(total));
        m_scoreChip->setLabel(u"附加分 "_s + LanternDialogController::scoreText(c.emojiScore()));
        // 12 of 30 gives 0.4. A total of 0 would divide by zero, so it shows an empty bar, and the
        // clamp holds a solved count above the total at a full bar.
        m_bar->setValue(total > 0 ? std::clamp(double(solved) / total, 0.0, 1.0) : 0.0);
        const bool open = c.isOpen();
        const bool signedIn = AppState::instance().signedIn();
        const auto& snap = c.snapshot();
        // No snapshot at all and a snapshot without emoji data come out the same here; both end in
        // the loading text below.
        const auto emoji = snap ? snap->emoji : std::nullopt;
        for (QWidget* w : {static_cast<QWidget*>(m_login), static_cast<QWidget*>(m_emojiBox), m_answerRow,
                           static_cast<QWidget*>(m_draw), static_cast<QWidget*>(m_closed), static_cast<QWidget*>(m_status),
                           static_cast<QWidget*>(m_note), static_cast<QWidget*>(m_message)})
            w->hide();
        const QString msg = c.emojiMessage().value_or(QString());
        m_status->setText(msg);
        // Set before the branches because two of them share it. The signed-out and loading
        // branches hide it again, so an old message does not stand beside their own text.
        m_status->setVisible(!msg.isEmpty());
        if (!signedIn) {
            m_message->setText(u"登录后参与附加题"_s);
            m_message->show();
            m_login->show();
            m_status->hide();
            return;
        }
        if (!emoji) {
            m_message->setText(u"附加题加载中…"_s);
            m_message->show();
            m_status->hide();
            return;
        }
        m_draw->setBusy(c.emojiBusy());
        m_submit->setBusy(c.emojiBusy());
        if (!emoji->current) {
            // Completion is tested before opening hours: 30 of 30 reads as finished even after
            // closing. With 12 of 30 the text offers a draw while open and says closed otherwise,
            // and the draw button follows the same two conditions.
            m_message->setText(solved >= total ? u"附加题已全部解完"_s : open ? u"点击下方抽取一题"_s : u"已收卷"_s);
            m_message->show();
            if (solved < total && open) m_draw->show();
            m_status->setStyleFn(TovraLabel::body(12, stamp(), 500));
            m_note->setText(u"答对自动抽取下一题 · 每题 0.5 分"_s);
            m_note->show();
            return;
        }
        m_emoji->setText(emoji->current->emoji);
        m_emojiBox->show();
        // After closing, a riddle already drawn stays on view; only its answer row gives way to
        // the closed mark.
        if (open) m_answerRow->show();
        else m_closed->show();
        // As on the riddle cards, the colour hangs on the exact success text, so a change of
        // wording in the controller must be repeated here.
        m_status->setStyleFn(TovraLabel::body(12, msg == u"猜中 +0.5！" ? mintInk() : stamp(), 500));
        m_note->setText(u"答对自动抽取下一题 · 停在本题直到答对"_s);
        m_note->show();
    }

private:
    TovraChip* m_solvedChip;
    TovraChip* m_scoreChip;
    TovraProgressBar* m_bar;
    TovraLabel* m_message;
    AccentButton* m_login;
    TovraLabel* m_emoji;
    RoleBox* m_emojiBox;
    TovraTextField* m_field;
    AccentButton* m_submit;
    QWidget* m_answerRow;
    AccentButton* m_draw;
    TovraLabel* m_closed;
    TovraLabel* m_status;
    TovraLabel* m_note;
};

// ---------------------------------------------------------------- board


QWidget* rankItem(const LanternBoardEntry& e, int index, bool me) {
    // The user's own row is tinted and outlined. For the others the border function is empty, so
    // RoleBox draws no outline. The index counts from 0, while the object name and the badge show
    // index + 1.
    auto* box = new RoleBox(me ? ColorFn([](const TovraColors& c) { return c.accentLt; }) : ColorFn([](const TovraColors& c) { return c.surface2; }),
                            me ? ColorFn([](const TovraColors& c) { return c.accent; }) : ColorFn(), 12);
    box->setObjectName(u"lantern-rank:%1"_s.arg(index + 1));
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(8, 6, 10, 6);
    l->setSpacing(8);
    auto* badge = new TovraLabel(QString::number(index + 1), [index](const TovraColors& c) {
        return TovraContext::body(c, {.color = index == 0 ? c.onAccent : c.ink2, .size = 11, .weight = 700});
    });
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(22, 22);
    // A radius of 11 on a 22 px square makes the badge a circle; only the first place gets the
    // accent fill.
    auto* badgeBox = new RoleBox(index == 0 ? ColorFn([](const TovraColors& c) { return c.accent; }) : ColorFn([](const TovraColors& c) { return c.line; }), {}, 11);
    badgeBox->setFixedSize(22, 22);
    auto* bl = new QVBoxLayout(badgeBox);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(badge);
    auto* name = label(e.name, 13, ink(), me ? 700 : 400);
    // Ignoring the name's preferred width lets it take just what is left over, so a long name
    // cannot push the score out of the narrow column.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* score = label(LanternDialogController::scoreText(e.score) + u" 分"_s, 12, ink2(), 500);
    score->setObjectName(u"lantern-rank-score"_s);
    l->addWidget(badgeBox);
    l->addWidget(name, 1);
    l->addWidget(score);
    return box;
}

// Makes a complete new card from the current snapshot. Since rebuild() discards the previous one,
// nothing in here should hold state the user would miss. Ranks follow the order of the snapshot's
// list; there is no sorting here.
QWidget* boardCard(const LanternDialogController& c) {
    auto* card = new RoleBox([](const TovraColors& k) { return k.surface; }, [](const TovraColors& k) { return k.line; }, 18);
    card->setObjectName(u"lantern-board"_s);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(8);
    auto* icon = new AppIcon(strokeSvg(kTrophy, 2), 18, std::nullopt);
    col->addWidget(hrow({icon, label(u"灯谜榜"_s, 15, ink(), 600), nullptr}, 6));
    auto* note = label(u"答对一题记 1 分\n同分比谁先解出"_s, 11, soft());
    col->addWidget(note);
    const auto& snap = c.snapshot();
    // A snapshot that has not arrived and a board without entries look the same to the user.
    if (!snap || snap->board.isEmpty()) {
        col->addWidget(new TovraEmptyState({.icon = kTrophy, .title = u"暂无上榜"_s, .hint = u"来当第一人"_s, .compact = true}));
    } else {
        for (int i = 0; i < snap->board.size(); ++i) col->addWidget(rankItem(snap->board[i], i, snap->isMe(snap->board[i].uid, snap->board[i].name)));
    }
    col->addStretch(1);
    return card;
}

}  // namespace LanternUi

// ---------------------------------------------------------------- dialog

LanternDialog::LanternDialog(QWidget* parent) : QWidget(parent) {
    using namespace LanternUi;
    setObjectName(u"lantern-dialog"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // Needed before the header is built, as the sizes of the moon and the title depend on it, and
    // before the first rebuild(), which picks the layout from it.
    m_narrow = narrowAt(windowWidth());

    // Header: the moon, the title and its English line; the close button
    // sits at the right.
    auto* moon = label(u"🌕"_s, m_narrow ? 30 : 40);
    auto* titles = new QWidget;
    auto* tl = new QVBoxLayout(titles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    tl->addWidget(new TovraLabel(u"猜灯谜"_s, TovraLabel::heading(m_narrow ? 22 : 26)));
    tl->addWidget(label(u"Mid-Autumn · Lantern Riddles"_s, 11, soft()));
    auto* header = hrow({moon, titles, nullptr}, 10);
    // The 40 px on the right keep the title clear of that button.
    header->layout()->setContentsMargins(0, 0, 40, 0);
    m_column->addWidget(header);

    auto* status = new RoleBox([](const TovraColors& c) { return c.surface2; }, {}, 12);
    status->setObjectName(u"lantern-status"_s);
    auto* sl = new QVBoxLayout(status);
    sl->setContentsMargins(12, 8, 12, 8);
    auto* statusText = label(QString(), 13, mintInk(), 700);
    statusText->setObjectName(u"lantern-status-text"_s);
    statusText->setAlignment(Qt::AlignCenter);
    statusText->setWordWrap(true);
    sl->addWidget(statusText);
    m_status = status;
    m_column->addWidget(status);

    // The controller begins loading as soon as it exists, before changed() is connected further
    // down. The rebuild() that ends this constructor draws whatever state it has reached by then.
    m_controller = new LanternDialogController(this);
    // Becomes null when the dialog is destroyed, so the lambdas below can test it first. This
    // matters most for the typing probe, which the controller stores itself and which no signal
    // connection would drop.
    QPointer<LanternDialog> self(this);

    // Narrow only: 猜谜 / 排行榜.
    auto* guessTab = new Pill(u"猜谜"_s, 34);
    guessTab->setObjectName(u"lantern-tab-guess"_s);
    auto* boardTab = new Pill(u"排行榜"_s, 34);
    boardTab->setObjectName(u"lantern-tab-board"_s);
    guessTab->setSelectedNow(true);
    auto* tabs = new QWidget;
    auto* tabsL = new QHBoxLayout(tabs);
    tabsL->setContentsMargins(0, 0, 0, 0);
    tabsL->setSpacing(8);
    tabsL->addWidget(guessTab, 1);
    tabsL->addWidget(boardTab, 1);
    connect(guessTab, &Pressable::activated, this, [this] { m_controller->setShowBoard(false); });
    connect(boardTab, &Pressable::activated, this, [this] { m_controller->setShowBoard(true); });
    m_tabs = tabs;
    m_column->addWidget(tabs);

    auto* spinner = new TovraSpinner(18);
    spinner->setObjectName(u"lantern-loading"_s);
    m_spinner = spinner;
    m_column->addWidget(spinner, 0, Qt::AlignHCenter);

    m_errorText = label(QString(), 12, stamp(), 500);
    m_errorText->setObjectName(u"lantern-error"_s);
    m_errorText->setWordWrap(true);
    auto* retry = new TovraTextButton(u"重试"_s);
    retry->setObjectName(u"lantern-retry"_s);
    // The returned task can be dropped: a QCoro task starts running at once and carries on without
    // its handle, and the submit handlers below rely on the same. This load is visible but not
    // forced, unlike the one after signing in.
    connect(retry, &Pressable::activated, this, [this] { m_controller->load(false, false); });
    m_errorRow = new QWidget;
    auto* er = new QHBoxLayout(m_errorRow);
    er->setContentsMargins(0, 0, 0, 0);
    er->setSpacing(8);
    er->addWidget(m_errorText, 1);
    er->addWidget(retry);
    m_column->addWidget(m_errorRow);

    // The guessing column: filters, grid, emoji bonus.
    m_guess = new QWidget;
    auto* gl = new QVBoxLayout(m_guess);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(12);
    auto* filters = new QWidget;
    auto* fl = new QHBoxLayout(filters);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(6);
    fl->addWidget(label(u"三十道灯谜"_s, 14, ink(), 600));
    fl->addStretch(1);
    // The second text of each pair is the controller's filter key. It also ends the pill's object
    // name, which is how rebuild() finds the selected pill, so the keys must match what filter()
    // returns.
    const QList<std::pair<QString, QString>> kinds = {{u"全部"_s, u"all"_s}, {u"未中"_s, u"open"_s}, {u"已中"_s, u"solved"_s}};
    for (const auto& [text, key] : kinds) {
        auto* pill = new Pill(text, 28);
        pill->setObjectName(u"lantern-filter:"_s + key);
        pill->setSelectedNow(key == u"all");
        connect(pill, &Pressable::activated, this, [this, key] { m_controller->setFilter(key); });
        fl->addWidget(pill);
    }
    m_filters = filters;
    gl->addWidget(filters);
    m_grid = new LanternRiddleGrid;
    m_grid->setObjectName(u"lantern-grid"_s);
    gl->addWidget(m_grid);
    auto* empty = label(u"这个筛选下没有灯谜"_s, 13, soft());
    empty->setObjectName(u"lantern-grid-empty"_s);
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(60);
    m_gridEmpty = empty;
    gl->addWidget(empty);
    m_emoji = new LanternEmojiCard;
    gl->addWidget(m_emoji);

    // One card for each built-in riddle, hidden until rebuild() hands it to the grid. The map
    // filled here is the dialog's only way from a riddle id to its field.
    for (const LanternRiddle& r : LanternDialogController::builtInRiddles()) {
        auto* card = new LanternRiddleCard(r.id);
        card->hide();
        card->setParent(m_grid);
        m_cards.insert(r.id, card);
        const qint64 id = r.id;
        // Shared by the button and the Return key. The text is read at the moment of submitting,
        // and answer() takes it by value, so further typing does not alter an answer on its way.
        auto submit = [self, id] {
            if (self) self->m_controller->answer(id, self->m_cards.value(id)->field()->text());
        };
        connect(card->button(), &Pressable::activated, this, submit);
        connect(card->field()->lineEdit(), &QLineEdit::returnPressed, this, submit);
    }
    auto emojiSubmit = [self] {
        if (self) self->m_controller->answerEmoji(self->m_emoji->field()->text());
    };
    connect(m_emoji->submitButton(), &Pressable::activated, this, emojiSubmit);
    connect(m_emoji->field()->lineEdit(), &QLineEdit::returnPressed, this, emojiSubmit);
    connect(m_emoji->drawButton(), &Pressable::activated, this, [self] {
        if (self) self->m_controller->drawEmoji();
    });
    connect(m_emoji->loginButton(), &Pressable::activated, this, [self] {
        if (self) self->login();
    });

    // A lasting container for the board: rebuild() swaps the card inside it while the body's own
    // layout stays as it is.
    m_boardHost = new QWidget;
    auto* bh = new QVBoxLayout(m_boardHost);
    bh->setContentsMargins(0, 0, 0, 0);

    m_body = new QWidget;
    auto* body = new QHBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(18);
    body->addWidget(m_boardHost, 0, Qt::AlignTop);
    body->addWidget(m_guess, 1, Qt::AlignTop);
    m_column->addWidget(m_body);

    // Asks the fields for their focus at the moment of the call, so there is no flag to keep up to
    // date. It goes through all the cards, not just those the filter shows, and answers false once
    // the dialog is gone.
    m_controller->setTypingProbe([self] {
        if (!self) return false;
        if (self->m_emoji->field()->lineEdit()->hasFocus()) return true;
        for (LanternRiddleCard* c : std::as_const(self->m_cards))
            if (c->field()->lineEdit()->hasFocus()) return true;
        return false;
    });
    connect(m_controller, &LanternDialogController::changed, this, &LanternDialog::rebuild);
    connect(m_controller, &LanternDialogController::loginRequested, this, [self] {
        if (self) self->login();
    });
    connect(m_controller, &LanternDialogController::clearAnswer, this, [self](qint64 id) {
        // The id may belong to a riddle that has no card here, so it is looked up before use.
        if (self && self->m_cards.contains(id)) self->m_cards.value(id)->field()->lineEdit()->clear();
    });
    connect(m_controller, &LanternDialogController::clearEmoji, this, [self] {
        if (self) self->m_emoji->field()->lineEdit()->clear();
    });
    connect(m_controller, &LanternDialogController::toast, this, [self](const QString& t, int ms) {
        if (self) AppToast::show(self, t, ms);
    });
    rebuild();
}

// The root navigator's width is preferred because a dialog without a parent is its own window:
// while it is being constructed, window() would return the dialog itself and not the application's
// window.
int LanternDialog::windowWidth() const {
    const QWidget* top = window();
    if (Navigator* root = Navigator::root()) top = root;
    return top ? top->width() : 0;
}

// Null for an id without a card, so callers have to check.
TovraTextField* LanternDialog::answerField(qint64 id) const {
    auto* c = m_cards.value(id);
    return c ? c->field() : nullptr;
}

TovraTextField* LanternDialog::emojiField() const { return m_emoji->field(); }

void LanternDialog::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool narrow = narrowAt(windowWidth());
    // A rebuild replaces the board and can itself cause more resize events. Acting only when the
    // narrow limit is crossed keeps that from repeating and spares the work during ordinary
    // resizing.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuild();
    }
}

// The dialog can be closed while the sign-in is open, so no member may be touched after the wait
// until self has been tested. The outcome of the sign-in is not looked at: the state is reloaded
// either way.
QCoro::Task<> LanternDialog::login() {
    QPointer<LanternDialog> self(this);
    auto signingIn = showAuthModal(this);
    co_await std::move(signingIn);
    if (!self) co_return;
    co_await m_controller->afterLogin();
}

// Writes the controller's whole state into the widgets. It runs at the end of the constructor, on
// changed() and when the window crosses the narrow limit, so it has to give the same picture when
// repeated. It only reads from the controller; a call here that made it emit changed() would lead
// straight back into this method.
void LanternDialog::rebuild() {
    using namespace LanternUi;
    const LanternDialogController& c = *m_controller;
    // The cast holds because the constructor makes m_status a RoleBox.
    static_cast<LanternUi::RoleBox*>(m_status)->setRoles(
        c.isOpen() ? ColorFn([](const TovraColors& k) { return ColorMath::withAlpha(k.mint, k.dark ? 46 : 38); })
                   : ColorFn([](const TovraColors& k) { return k.surface2; }),
        c.isOpen() ? ColorFn([](const TovraColors& k) { return k.mintLine; }) : ColorFn([](const TovraColors& k) { return k.line; }));
    // This label and the two tabs are found by the object names set in the constructor, so a
    // rename has to be made in both places.
    auto* statusText = m_status->findChild<TovraLabel*>(u"lantern-status-text"_s);
    statusText->setText(c.statusText());
    statusText->setStyleFn(TovraLabel::body(13, c.isOpen() ? mintInk() : ink2(), 700));

    m_tabs->setVisible(m_narrow);
    m_tabs->findChild<Pill*>(u"lantern-tab-guess"_s)->setSelected(!c.showBoard());
    m_tabs->findChild<Pill*>(u"lantern-tab-board"_s)->setSelected(c.showBoard());
    // Only a load with nothing to show yet gets the spinner; later ones leave the existing content
    // undisturbed.
    m_spinner->setVisible(c.loading() && !c.snapshot());
    m_errorRow->setVisible(c.error().has_value());
    m_errorText->setText(u"灯谜服务开小差了… "_s + c.error().value_or(QString()));

    for (Pill* p : m_filters->findChildren<Pill*>())
        p->setSelected(p->objectName() == u"lantern-filter:"_s + c.filter());

    // The riddle cards keep their fields (and what is typed in them).
    QList<QWidget*> shown;
    for (const LanternRiddle& r : c.visibleRiddles()) {
        LanternRiddleCard* card = m_cards.value(r.id);
        // A server riddle outside the built-in ids has no field of its own.
        if (!card) continue;
        card->sync(c, r);
        shown.append(card);
    }
    // Comes after the cards are synced, because the grid measures them at once and their heights
    // depend on the new texts.
    m_grid->setCards(shown);
    m_grid->setVisible(!shown.isEmpty());
    m_gridEmpty->setVisible(shown.isEmpty());
    m_emoji->sync(c);

    clearLayout(m_boardHost->layout());
    // The old card lives on until its deferred deletion, so m_board is pointed at the new one
    // right away.
    m_board = boardCard(c);
    m_boardHost->layout()->addWidget(m_board);
    if (m_narrow) {
        // Lifts the fixed 206 px of the wide layout. setFixedWidth() sets the minimum as well as
        // the maximum, so the minimum has to go back to 0 afterwards, or the host would demand the
        // largest width a widget can have.
        m_boardHost->setFixedWidth(QWIDGETSIZE_MAX);
        m_boardHost->setMinimumWidth(0);
        m_boardHost->setMaximumWidth(QWIDGETSIZE_MAX);
        m_boardHost->setVisible(c.showBoard());
        m_guess->setVisible(!c.showBoard());
    } else {
        // In the wide layout both columns show whatever tab is chosen. The choice stays in the
        // controller and applies again once the window is narrow.
        m_boardHost->setFixedWidth(206);
        m_boardHost->setVisible(true);
        m_guess->setVisible(true);
    }
    updateGeometry();
}

// ---------------------------------------------------------------- welcome

LanternWelcome::LanternWelcome(LanternWindow window, QWidget* parent) : QWidget(parent) {
    using namespace LanternUi;
    setObjectName(u"lantern-welcome"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto center = [](TovraLabel* l) {
        l->setAlignment(Qt::AlignHCenter);
        l->setWordWrap(true);
        return l;
    };
    col->addWidget(center(label(u"🌕"_s, 54)));
    col->addWidget(center(new TovraLabel(u"中秋猜灯谜"_s, TovraLabel::heading(24))));
    auto* invite = center(label(u"月圆人圆，灯谜开猜。\n三十道灯谜，答对一题记一分。\n请登录后作答，"_s + window.welcomeDeadline() + u" 收卷。"_s,
                                14, ink2()));
    invite->setObjectName(u"lantern-welcome-invite"_s);
    col->addWidget(invite);
    auto* rule = center(label(u"场外求助一次，罚请全场吃月饼一块！！！"_s, 13, stamp(), 700));
    col->addWidget(rule);
    col->addSpacing(6);
    auto* go = new AccentButton(u"进灯谜摊"_s);
    go->setObjectName(u"lantern-welcome-go"_s);
    auto* later = new AccentButton(u"稍后再来"_s);
    later->setOutline(true);
    later->setHeight(42);
    later->setObjectName(u"lantern-welcome-later"_s);
    // The buttons do nothing but close the route with true or false; showWelcome() is waiting for
    // that value, and its callers decide what follows.
    connect(go, &Pressable::activated, this, [this] { tovraCloseRoute(this, true); });
    connect(later, &Pressable::activated, this, [this] { tovraCloseRoute(this, false); });
    col->addWidget(go);
    col->addWidget(later);
}

// ---------------------------------------------------------------- entries

namespace LanternUi {

QCoro::Task<bool> showWelcome(QWidget* context, const LanternWindow& window) {
    // The window is copied into the builder, which then does not depend on how long the caller's
    // reference stays valid.
    TovraContentBuilder build = [window](Route&) {
        PaperDialogArgs a;
        a.maxWidth = 390;
        a.showClose = false;
        a.padding = QMargins(24, 28, 24, 24);
        auto* welcome = new LanternWelcome(window);
        auto* paper = new PaperDialog(welcome, a);
        paper->setDefaultButton(welcome->findChild<AccentButton*>(u"lantern-welcome-go"_s));
        return paper;
    };
    auto showing = showTovraDialog(context, build);
    const QVariant v = co_await std::move(showing);
    // True only when the route was closed with true. A close that carries no value gives an
    // invalid QVariant and counts as declined.
    co_return v.isValid() && v.toBool();
}

QCoro::Task<> showRiddles(QWidget* context) {
    // Taken once, before the dialog exists, and used for its greatest width. It is 0 when there is
    // neither a root navigator nor a context.
    const int width = Navigator::root() ? Navigator::root()->width() : (context ? context->window()->width() : 0);
    TovraContentBuilder build = [width](Route&) {
        PaperDialogArgs a;
        a.maxWidth = LanternDialog::maxWidthAt(width);
        a.padding = QMargins(20, 22, 20, 20);
        return new PaperDialog(new LanternDialog, a);
    };
    auto showing = showTovraDialog(context, build);
    co_await std::move(showing);
}

}  // namespace LanternUi

// The way in that always aims for the riddles. During the event the welcome comes first if it has
// not been seen today; with no current window, or on a later opening the same day, the riddles
// open directly.
QCoro::Task<> showLanternSheet(QWidget* rawContext) {
    using namespace LanternUi;
    QPointer<QWidget> context(rawContext);
    if (const auto window = LanternApi::currentWindow(); window && !LanternWelcomeMemory::seenToday()) {
        auto welcoming = showWelcome(context, *window);
        const bool accepted = co_await std::move(welcoming);
        // Recorded before the answer is looked at, so declining also uses up the day's welcome.
        // The test of context comes after both waits, as the widget could vanish in either.
        co_await LanternWelcomeMemory::markSeenToday();
        if (!accepted || !context) co_return;
    }
    // Also covers a null context passed in when the welcome was skipped.
    if (!context) co_return;
    co_await showRiddles(context);
}

// The variant that may do nothing: outside the event, or once the welcome has been seen today, it
// ends without opening anything. The riddles follow only if the welcome is accepted.
QCoro::Task<> showLanternWelcomeIfNeeded(QWidget* rawContext) {
    using namespace LanternUi;
    QPointer<QWidget> context(rawContext);
    const auto window = LanternApi::currentWindow();
    if (!window || LanternWelcomeMemory::seenToday() || !context) co_return;
    // The optional lives in this coroutine's frame, so the reference passed on stays valid
    // throughout the wait.
    auto welcoming = showWelcome(context, *window);
    const bool accepted = co_await std::move(welcoming);
    co_await LanternWelcomeMemory::markSeenToday();
    if (accepted && context) co_await showRiddles(context);
}

// Registers both ways in with the feature entries, which have no lantern opener from here until
// this has run. The openers drop the returned tasks, and the coroutines continue on their own.
void installLanternSheet() {
    setFeatureOpener(FeatureEntry::lantern, [](QWidget* context) { showLanternSheet(context); });
    setFeatureOpener(FeatureEntry::lanternWelcome, [](QWidget* context) { showLanternWelcomeIfNeeded(context); });
}
