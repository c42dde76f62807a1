/*
 * Lets the user check scanned ledger drafts before they are booked, and first choose where the
 * scan comes from. The sheet owns one LedgerDraftList, and its cards hold only a pointer to it and
 * an index. An edit on a card goes to the list by that index; the list's changed signal makes the
 * sheet refresh its footer and sync its cards, so the widgets show the list's state and do not
 * keep a second copy. Confirming writes the text fields back once more, books through the list and
 * closes the route with the count. The two functions at the end open the sheets as coroutines and
 * turn the route's result into an optional.
 */
#include "ledger/ui/ledger_draft_sheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ledger/ledger_money.h"
#include "ledger/ledger_entry_form.h"
#include "ledger/ledger_store.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_entry_sheet.h"
#include "ledger/ui/ledger_look.h"
#include "ledger/ui/ledger_picker.h"
#include "widgets/app_toast.h"
#include "theme/motion.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"

using namespace Qt::StringLiterals;

namespace {

// Bare SVG shapes without an svg element around them; the arrow goes through strokeSvg, which also
// gets the stroke width, before it is painted.
const QString kInfo = uR"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5"/><path d="M12 8h.01"/>)"_s;
const QString kDraftArrowRight = uR"(<path d="M5 12h14"/><path d="m13 6 6 6-6 6"/>)"_s;

// Wraps body in a frameless, see-through scroll area that takes ownership of it. The body is
// resized to the viewport, so its layout decides the width and only the overflow scrolls.
QScrollArea* clearScroll(QWidget* body, bool horizontal = false) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (horizontal) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);  // setWidget turns it on
    if (!horizontal) TovraScrollBehavior::apply(scroll);
    return scroll;
}

// A sideways strip: the wheel moves it left and right.
class SideScroll : public QScrollArea {
public:
    // The content is not resized to the viewport: it keeps the width that rebuildChips() gives it,
    // and whatever sticks out past the viewport is what can be scrolled. The fixed height of 24
    // matches the height used there for the strip and for centring the chips.
    SideScroll() {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(u"QScrollArea{background:transparent;}"_s);
        setFixedHeight(24);
    }

protected:
    void wheelEvent(QWheelEvent* e) override {
        // A vertical turn wins and a horizontal one is used only when there is none. Half the
        // delta is applied, so an ordinary notch of 120 moves the strip by 60 pixels, and the
        // scroll bar clamps the value at both ends. Accepting the event keeps the surrounding
        // sheet from scrolling as well.
        const int d = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d / 2);
        e->accept();
    }
};

// Soft-ink label of the given size. The style is a function of the widget, so the colour is looked
// up again when the palette changes instead of being frozen here.
LedgerText* draftSoft(const QString& t, double size) {
    return new LedgerText(t, [size](const QWidget* w) { return LedgerTypeX::lui(w, size, {.color = TovraContext::c(w).inkSoft}); });
}

// The tick box of a draft.
class TickBox : public Pressable {
public:
    // A tap does not flip the box. It only emits activated; the card passes that to the list, and
    // the new state comes back through setOn() from sync().
    explicit TickBox(QWidget* parent = nullptr) : Pressable(parent) {
        setStyle({.pressedScale = 0.9, .radius = 6, .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setFixedSize(22, 22);
    }
    void setOn(bool on) {
        m_on = on;
        setAccessibleName(on ? u"已选"_s : u"未选"_s);
        update();
    }
    bool isOn() const { return m_on; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by one pixel so the 1.4 wide outline is not cut at the widget's edge. The 14 pixel
        // check mark starts at 4, which centres it in the 22 pixel box (4 + 14 + 4).
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_on) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawRoundedRect(r, 6, 6);
            AppIcon::paint(p, QRectF(4, 4, 14, 14), strokeSvg(LedgerIcons::check(), 2.6), c.onAccent);
        } else {
            p.setPen(QPen(c.line2, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 6, 6);
        }
    }

private:
    bool m_on = false;
};

// The bare note line of a draft.
class NoteEdit : public QLineEdit {
public:
    NoteEdit() {
        setFrame(false);
        setPlaceholderText(u"备注（商户、商品…）"_s);
        restyle();
    }

protected:
    // The colours are baked into a style sheet string, so unlike the painted controls this field
    // must rebuild them when the skin changes.
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) restyle();
        return QLineEdit::event(e);
    }

private:
    // Text and selection colours are written as #AARRGGBB so that their alpha survives. The hint
    // colour is not part of the style sheet and is set through the palette instead.
    void restyle() {
        const TovraColors c = TovraContext::c(this);
        setFont(LedgerTypeX::lui(this, 13).font());
        setStyleSheet(u"QLineEdit{background:transparent;border:none;padding:0;color:%1;selection-background-color:%2;}"_s.arg(
            c.ink2.name(QColor::HexArgb), c.hl.name(QColor::HexArgb)));
        QPalette pal = palette();
        pal.setColor(QPalette::PlaceholderText, c.inkSoft);
        setPalette(pal);
    }
};

// A row of the scan options sheet.
class OptionRow : public Pressable {
public:
    // The height is fixed and the width expands, so paintContent() can place its parts by plain
    // arithmetic from the row's size.
    OptionRow(const QString& title, const QString& subtitle, const QString& icon, QWidget* parent = nullptr)
        : Pressable(parent), m_title(title), m_subtitle(subtitle), m_icon(icon) {
        setStyle({.pressedScale = 0.98, .radius = AppRadii::inner(), .hoverLift = 2});
        setActive(true);
        setAccessibleName(title);
        setFixedHeight(62);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::inner(), AppRadii::inner());
        const double cy = height() / 2.0;
        paintLedgerIconTile(p, QRectF(12, cy - 19, 38, 38), this, m_icon, c.accent, false, false);
        const TovraTextStyle t = LedgerTypeX::lui(this, 14, {.weight = 700});
        const TovraTextStyle s = LedgerTypeX::lui(this, 11, {.color = c.inkSoft});
        // Text starts after the tile (12 + 38 + 12 = 62) and stops 6 before the 16 pixel arrow
        // with its margin of 12. A row 360 wide therefore leaves 360 - 62 - 34 = 264 for the title
        // and subtitle, which are cut to one line each.
        const double x = 12 + 38 + 12, w = width() - x - 12 - 16 - 6;
        const double top = cy - (t.lineHeight() + s.lineHeight()) / 2;
        TovraText::paint(p, QRectF(x, top, w, t.lineHeight()), m_title, t, {.maxLines = 1});
        TovraText::paint(p, QRectF(x, top + t.lineHeight(), w, s.lineHeight()), m_subtitle, s, {.maxLines = 1});
        AppIcon::paint(p, QRectF(width() - 12 - 16, cy - 8, 16, 16), strokeSvg(kDraftArrowRight, 2.0), c.inkSoft);
    }

private:
    QString m_title, m_subtitle, m_icon;
};

}  // namespace

// ---------------------------------------------------------------- draft card

LedgerDraftCard::LedgerDraftCard(LedgerDraftList* list, int index, QWidget* parent)
    : QWidget(parent), m_list(list), m_index(index), m_chipKind(list->edits()[index].draft.kind) {
    // The index must be valid in the list's edits and must keep meaning the same draft, since the
    // later callbacks look the draft up by it. The list is not owned and has to outlive the card's
    // use of it.
    setObjectName(u"ledger-draft-"_s + QString::number(index));
    const LedgerDraftEdit& e = list->edits()[index];
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    auto* tick = new TickBox;
    tick->setObjectName(u"ledger-draft-tick"_s);
    m_tick = tick;
    first->addWidget(tick, 0, Qt::AlignVCenter);
    m_toggle = new LedgerKindToggle(e.draft.kind, true);
    m_toggle->setFixedHeight(36);
    m_toggle->setMaximumWidth(200);
    first->addWidget(m_toggle, 1);
    // Not tappable, so it acts as a plain label. The colour is given as a role rather than a fixed
    // value so that it follows the theme; sync() decides whether the chip is visible.
    m_check = new LedgerChip(u"待确认"_s, std::nullopt, kInfo, false, true);
    m_check->setColorRole([](const TovraColors& c) { return c.stamp; });
    m_check->setObjectName(u"ledger-draft-check"_s);
    first->addWidget(m_check, 0, Qt::AlignVCenter);
    first->addStretch(0);
    col->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    m_amount = new LedgerAmountEdit(26);
    m_amount->setPrefix(u"¥ "_s);
    m_amount->setObjectName(u"ledger-draft-amount"_s);
    m_amount->setAccessibleName(u"金额"_s);
    m_amount->setText(e.amount);
    second->addWidget(m_amount, 1);
    // The label stays empty here because sync(), called at the end of the constructor, fills in
    // the time.
    m_time = new LedgerChip(QString(), std::nullopt, LedgerIcons::clock(), true, false);
    m_time->setObjectName(u"ledger-draft-time"_s);
    second->addWidget(m_time, 0, Qt::AlignVCenter);
    col->addLayout(second);

    auto* strip = new SideScroll;
    m_strip = new QWidget;
    strip->setWidget(m_strip);
    m_strip->setAutoFillBackground(false);
    col->addWidget(strip);

    auto* note = new NoteEdit;
    note->setObjectName(u"ledger-draft-note"_s);
    note->setAccessibleName(u"备注"_s);
    note->setText(e.note);
    m_note = note;
    col->addWidget(note);

    auto* card = new TovraCard(body);
    card->setPadding(QMargins(14, 12, 14, 12));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 10);  // the gap below, room for the shadow
    l->addWidget(card);

    // An enabled opacity effect makes the card render through an offscreen pixmap, so it is
    // switched off while the card is fully opaque. The callback turns it on as soon as the fade
    // drops below 0.999, for example at the resting value of 0.55 for an unselected draft.
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(1.0);
    m_effect->setEnabled(false);
    setGraphicsEffect(m_effect);
    m_fade = new MotionValue(this, [this] {
        m_effect->setOpacity(m_fade->value());
        m_effect->setEnabled(m_fade->value() < 0.999);
    }, 1.0);

    // The handlers only tell the list what happened. The text fields use textEdited, which fires
    // for user input but not for setText(), so filling a field from code does not write back into
    // the list.
    connect(m_tick, &Pressable::activated, this, [this] { m_list->toggle(m_index); });
    connect(m_toggle, &LedgerKindToggle::changed, this, [this](LedgerKind k) { m_list->switchKind(m_index, k); });
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString& t) { m_list->setAmount(m_index, t); });
    connect(m_note, &QLineEdit::textEdited, this, [this](const QString& t) { m_list->setNote(m_index, t); });
    connect(m_time, &Pressable::activated, this, [this] {
        // The lambda captures nothing and takes what it needs as parameters: these are copied into
        // the coroutine frame, while captures would vanish with the temporary lambda at the first
        // suspension. The card can be deleted while the picker is open, hence the QPointer test
        // after the wait and before the list is touched. A picker closed without a time leaves the
        // draft as it was.
        [](QPointer<LedgerDraftCard> card, LedgerDraftList* list, int i) -> QCoro::Task<> {
            auto task = showLedgerDateTimePicker(card, list->edits()[i].draft.occurredAt);
            const std::optional<QDateTime> t = co_await std::move(task);
            if (!card || !t) co_return;
            list->setAt(i, *t);
        }(QPointer<LedgerDraftCard>(this), m_list, m_index);
    });
    // Focus goes from the tick box through both kind segments to the amount and the time.
    // rebuildChips() continues the chain from the time chip, so this part must be set first.
    setTabOrder(m_tick, m_toggle->segment(LedgerKind::expense));
    setTabOrder(m_toggle->segment(LedgerKind::expense), m_toggle->segment(LedgerKind::income));
    setTabOrder(m_toggle->segment(LedgerKind::income), m_amount);
    setTabOrder(m_amount, m_time);
    rebuildChips();
    sync();
}

// The current value of the fade, which lies between the two resting values while the animation
// runs.
double LedgerDraftCard::opacity() const { return m_fade->value(); }

// Replaces the chips with those for the draft's current kind. They are placed by hand because the
// strip has no layout: chips 40 and 50 wide land at x = 0 and 46, and the strip becomes 102 - 6 =
// 96 wide, without the gap after the last one.
void LedgerDraftCard::rebuildChips() {
    qDeleteAll(m_chips);
    m_chips.clear();
    const LedgerDraftEdit& e = m_list->edits()[m_index];
    int x = 0;
    for (const LedgerCategory& c : LedgerStore::instance().categoriesFor(e.draft.kind)) {
        auto* chip = new LedgerChip(c.name, QColor::fromRgba(c.color), QString(), true, false, m_strip);
        chip->setObjectName(u"ledger-draft-cat-"_s + c.id);
        // Copied because the handler runs long after the loop's category reference is gone.
        const QString id = c.id;
        connect(chip, &Pressable::activated, this, [this, id] { m_list->selectCategory(m_index, id); });
        const QSize s = chip->sizeHint();
        chip->setGeometry(x, (24 - s.height()) / 2, s.width(), s.height());
        // A child added to a parent that is already visible stays hidden until shown, which
        // matters when the kind is switched on an open sheet.
        chip->show();
        x += s.width() + 6;
        m_chips.append(chip);
    }
    // With no categories x is still 0, and the lower bound keeps the width from becoming -6.
    m_strip->resize(std::max(0, x - 6), 24);
    // Remembers which kind the chips belong to, so sync() rebuilds them only after a switch.
    m_chipKind = e.draft.kind;
    // New chips are not yet in the wanted tab order, so the chain from the time chip to the note
    // is laid again. Without chips it leads straight from one to the other.
    QWidget* previous = m_time;
    for (LedgerChip* chip : m_chips) {
        setTabOrder(previous, chip);
        previous = chip;
    }
    setTabOrder(previous, m_note);
}

// Brings the card in line with the list. The amount and note are left alone on purpose of this
// one-way flow: rewriting them during typing would move the cursor.
void LedgerDraftCard::sync() {
    const LedgerDraftEdit& e = m_list->edits()[m_index];
    static_cast<TickBox*>(m_tick)->setOn(e.selected);
    m_toggle->setKind(e.draft.kind);
    m_check->setVisible(m_list->needsCheck(m_index));
    m_time->setLabel(LedgerEntryForm::timeChipLabel(e.draft.occurredAt));
    // Must come before the chips are filled below, otherwise the mark would be set on chips of the
    // old kind that are about to be deleted.
    if (m_chipKind != e.draft.kind) rebuildChips();
    const QString shown = m_list->shownCategoryId(m_index);
    // The object name carries the category id and doubles as the lookup key, so the name given in
    // rebuildChips() must keep the same prefix.
    for (LedgerChip* chip : m_chips) chip->setFilled(chip->objectName() == u"ledger-draft-cat-"_s + shown);
    // Compared with the fade's target, not its current value, so further syncs during a running
    // fade do not restart it. A change of direction midway starts from the opacity reached so far
    // and does not jump.
    const double target = e.selected ? 1.0 : 0.55;
    if (std::abs(m_fade->target() - target) > 1e-9) m_fade->animate(m_fade->value(), target, 160, TovraCurves::easeOut());
}

// ---------------------------------------------------------------- draft sheet

LedgerDraftSheet::LedgerDraftSheet(const QList<LedgerDraft>& drafts, LedgerSource source, const QString& title, QWidget* parent)
    : QWidget(parent), m_list(drafts, source) {
    setObjectName(u"LedgerDraftSheet"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 10, 18, 14);
    col->setSpacing(10);
    col->addWidget(new LedgerDragHandle, 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new LedgerText(title, [](const QWidget* w) { return LedgerTypeX::lheading(w, 20); }));
    auto* line = draftSoft(m_list.headerLine(), 12);
    line->setObjectName(u"ledger-drafts-line"_s);
    titles->addWidget(line);
    head->addLayout(titles, 1);
    m_selectChip = new LedgerChip(m_list.selectLabel(), std::nullopt, QString(), true, true);
    m_selectChip->setObjectName(u"ledger-drafts-select"_s);
    head->addWidget(m_selectChip, 0, Qt::AlignVCenter);
    col->addLayout(head);
    auto* cards = new QVBoxLayout;
    cards->setSpacing(0);  // each card holds the gap below it
    // A card's position in m_cards equals its index in the list; confirm() relies on this when it
    // writes the fields back.
    for (int i = 0; i < m_list.size(); ++i) {
        auto* card = new LedgerDraftCard(&m_list, i);
        m_cards.append(card);
        cards->addWidget(card);
    }
    col->addLayout(cards);
    col->addStretch(1);

    auto* footer = new QWidget;
    auto* fc = new QVBoxLayout(footer);
    fc->setContentsMargins(18, 0, 18, 14);
    fc->setSpacing(10);
    fc->addWidget(new TovraDivider);
    auto* fr = new QHBoxLayout;
    auto* sum = new QVBoxLayout;
    sum->setSpacing(0);
    sum->addWidget(draftSoft(u"合计"_s, 12));
    m_total = new LedgerText(QString(), [](const QWidget* w) { return LedgerTypeX::lhand(w, TovraContext::c(w).ink, 22, {.weight = 700}); });
    m_total->setObjectName(u"ledger-drafts-total"_s);
    sum->addWidget(m_total);
    fr->addLayout(sum, 1);
    // Created without a label, as is the total above; refresh() at the end of the constructor
    // supplies both.
    m_confirm = new AccentButton(QString());
    m_confirm->setObjectName(u"ledger-drafts-confirm"_s);
    m_confirm->setWidth(190);
    m_confirm->setHeight(48);
    fr->addWidget(m_confirm, 0, Qt::AlignVCenter);
    fc->addLayout(fr);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // Only the body scrolls and takes the spare height. The footer sits outside the scroll area,
    // so the total and the confirm button stay in view however many drafts there are.
    l->addWidget(clearScroll(body), 1);
    l->addWidget(footer);

    connect(m_selectChip, &Pressable::activated, &m_list, &LedgerDraftList::toggleAll);
    connect(m_confirm, &Pressable::activated, this, &LedgerDraftSheet::confirm);
    connect(&m_list, &LedgerDraftList::changed, this, &LedgerDraftSheet::refresh);
    refresh();
}

// Runs on each change of the list. One edit can affect the select label, the total and whether
// confirming is possible, so these are read afresh along with the cards instead of tracking what
// changed.
void LedgerDraftSheet::refresh() {
    m_selectChip->setLabel(m_list.selectLabel());
    m_total->setText(ledgerMoney(m_list.total()));
    m_confirm->setLabel(m_list.confirmLabel());
    m_confirm->setEnabled(m_list.canConfirm());
    for (LedgerDraftCard* card : m_cards) card->sync();
}

void LedgerDraftSheet::confirm() {
    if (!m_list.canConfirm()) return;
    // textEdited does not report text set from code, so the fields' present content is handed over
    // once more before booking.
    for (int i = 0; i < m_cards.size(); ++i) {
        m_list.setAmount(i, m_cards[i]->amountEdit()->text());
        m_list.setNote(i, m_cards[i]->noteEdit()->text());
    }
    QString toast;
    // No count means that nothing is reported as booked: the list's message is shown and the sheet
    // stays open with the user's edits.
    const std::optional<int> count = m_list.confirm(&toast);
    if (!count) {
        AppToast::show(this, toast);
        return;
    }
    // Listeners hear the count before the route is closed; the same number then becomes the
    // route's result for the waiting coroutine.
    emit booked(*count);
    tovraCloseRoute(this, *count);
}

// Gives the number of booked entries, or nothing if the sheet closed without a result. An empty
// list gives 0 at once and opens no sheet.
QCoro::Task<std::optional<int>> showLedgerDraftsSheet(const QWidget* context, QList<LedgerDraft> drafts) {
    if (drafts.isEmpty()) co_return 0;
    // The height is worked out up front and fixed on the sheet, so a long list of drafts scrolls
    // inside it instead of stretching it.
    const int h = ledgerSheetHeight(context, 0.88);
    Route* route = pushTovraSheet(context, {.isDismissible = false, .isScrollControlled = true, .useSafeArea = true},
                                  [h, drafts](Route&) -> QWidget* {
                                      auto* sheet = new LedgerDraftSheet(drafts, LedgerSource::scan, u"确认账单"_s);
                                      sheet->setFixedHeight(h);
                                      return new LedgerScope(sheet);
                                  });
    const QVariant v = co_await tovraAwaitRoute(route);
    // Tested before the conversion, because toInt() on an invalid value gives 0, which could not
    // be told apart from the answer for an empty list.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toInt();
}

// Answers false for the gallery, true for the camera, and nothing if the sheet closes without a
// choice.
QCoro::Task<std::optional<bool>> showLedgerScanOptions(const QWidget* context) {
    Route* route = pushTovraSheet(context, {}, [](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(u"LedgerScanOptions"_s);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(18, 10, 18, 20);
        col->setSpacing(8);
        col->addWidget(new LedgerDragHandle, 0, Qt::AlignHCenter);
        col->addSpacing(4);
        col->addWidget(new LedgerText(u"识别账单截图"_s, [](const QWidget* w) { return LedgerTypeX::lheading(w, 18); }));
        auto* line = draftSoft(u"支持微信 / 支付宝 / 银行账单，识别后会先生成草稿"_s, 12);
        // Any value other than 1 makes the label report a height for its width, so this longer
        // sentence can wrap instead of ending in an ellipsis.
        line->setMaxLines(0);
        col->addWidget(line);
        col->addSpacing(6);
        auto* gallery = new OptionRow(u"从相册选择"_s, u"已有的账单截图"_s, u"wallet"_s);
        gallery->setObjectName(u"ledger-scan-gallery"_s);
        auto* camera = new OptionRow(u"拍一张"_s, u"对着纸质小票或付款页面"_s, u"flag"_s);
        camera->setObjectName(u"ledger-scan-camera"_s);
        col->addWidget(gallery);
        col->addWidget(camera);
        QObject::connect(gallery, &Pressable::activated, body, [body] { tovraCloseRoute(body, false); });
        QObject::connect(camera, &Pressable::activated, body, [body] { tovraCloseRoute(body, true); });
        return new LedgerScope(body);
    });
    const QVariant v = co_await tovraAwaitRoute(route);
    // An invalid result must be caught first: toBool() would turn it into false, and closing the
    // sheet would count as choosing the gallery.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toBool();
}
