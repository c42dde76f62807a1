/*
 * Builds the screen where one entry is typed in, and keeps its widgets in step with m_form, which
 * holds the values being entered. Input travels from the widgets to the form through signals;
 * changes of the form or of the store come back through refresh, which copies the form's values
 * into the widgets. The date, time and scan dialogs run as coroutines that may outlive the tab, so
 * they hold it by QPointer and check it after each dialog closes. The scanner gets its draft sheet
 * and its visibility test from the tab as callbacks, and reports back by signals.
 */
#include "ledger/ui/ledger_add_tab.h"

#include <QApplication>

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "ledger/ledger_intake.h"
#include "ledger/ledger_store.h"
#include "ledger/ui/ledger_draft_sheet.h"
#include "ledger/ui/ledger_category_sheet.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_look.h"
#include "ledger/ui/ledger_picker.h"
#include "widgets/app_toast.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

namespace {

// A date or time tile: icon, caption, bold value and a chevron.
class LedgerPickTile : public Pressable {
public:
    LedgerPickTile(const QString& icon, const QString& caption, QWidget* parent)
        : Pressable(parent), m_icon(icon), m_caption(caption) {
        setStyle({.pressedScale = 0.97, .radius = AppRadii::inner(), .hoverLift = 2});
        setActive(true);
        setFixedHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The accessible name carries caption and value together, because both are painted by hand and
    // no child label exists for a screen reader to find.
    void setValue(const QString& v) {
        m_value = v;
        setAccessibleName(m_caption + QLatin1Char(' ') + v);
        update();
    }
    QString value() const { return m_value; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1-pixel pen is centred on its path, so the half-pixel inset puts the border on whole
        // pixels and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(r, AppRadii::inner(), AppRadii::inner());
        const double cy = height() / 2.0;
        AppIcon::paint(p, QRectF(12, cy - 9, 18, 18), strokeSvg(m_icon, 1.9), c.accentInk);
        AppIcon::paint(p, QRectF(width() - 12 - 14, cy - 7, 14, 14), strokeSvg(LedgerIcons::chevron(), 2.0), c.inkSoft);
        const TovraTextStyle cap = LedgerTypeX::lui(this, 11, {.color = c.inkSoft});
        const TovraTextStyle val = LedgerTypeX::lui(this, 14, {.weight = 700});
        // Text starts at 40, after the left margin, icon and gap, and leaves 32 for the chevron
        // with its margin and gap: a tile 200 wide has 128 for text.
        const double x = 12 + 18 + 10, w = width() - x - 12 - 14 - 6;
        // Centres caption and value as one block, whatever line heights the two styles have.
        const double top = cy - (cap.lineHeight() + val.lineHeight()) / 2;
        TovraText::paint(p, QRectF(x, top, w, cap.lineHeight()), m_caption, cap, {.maxLines = 1});
        TovraText::paint(p, QRectF(x, top + cap.lineHeight(), w, val.lineHeight()), m_value, val, {.maxLines = 1, .wrap = false});
    }

private:
    QString m_icon, m_caption, m_value;
};

// The mint strip after a save.
class LedgerSavedBanner : public QWidget {
public:
    explicit LedgerSavedBanner(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.mintLine, 1));
        p.setBrush(c.mintSoft);
        p.drawRoundedRect(r, AppRadii::inner(), AppRadii::inner());
    }
    bool event(QEvent* e) override {
        // The colours are looked up at paint time, so a repaint is all a skin change needs. The
        // event still goes on to QWidget.
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }
};

// A button that is only its text. It paints no frame of its own and takes its fixed size from the
// label.
class LedgerLink : public Pressable {
public:
    LedgerLink(const QString& label, QWidget* parent) : Pressable(parent), m_label(label) {
        setStyle({.pressedScale = 0.95, .radius = 8, .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QSizeF t = TovraText::measure(m_label, LedgerTypeX::lui(this, 13, {.weight = 700}), 0, {.maxLines = 1});
        // Rounded up, since a size cut down to whole pixels could clip the last glyph. The padding
        // comes to 4 at each side and 3 above and below.
        return QSize(int(std::ceil(t.width() + 8)), int(std::ceil(t.height() + 6)));
    }

protected:
    void paintContent(QPainter& p) override {
        TovraText::paint(p, QRectF(rect()), m_label, LedgerTypeX::lui(this, 13, {.color = TovraContext::c(this).mintInk, .weight = 700}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
    }

private:
    QString m_label;
};

// The receipt scan card: idle it opens the scan options, busy it spins.
class LedgerScanCard : public Pressable {
public:
    explicit LedgerScanCard(QWidget* parent) : Pressable(parent) {
        setStyle({.pressedScale = 0.98, .radius = AppRadii::card(), .hoverLift = 2});
        setObjectName(QStringLiteral("ledger-scan-card"));
        setFixedHeight(68);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_spin = new TovraSpinner(18, this);
        // Centres the 18-pixel spinner in the 40-pixel icon tile that starts at 14: (40 - 18) / 2
        // = 11.
        m_spin->setGeometry(14 + 11, 14 + 11, 18, 18);
        // Has to follow the spinner's creation, because setBusy uses m_spin.
        setBusy(false);
    }
    // Switches the whole card between its two states. m_busy is set first because title() reads it
    // for the accessible name, and the paint code reads it for both texts and the icon.
    void setBusy(bool on) {
        m_busy = on;
        setActive(!on);
        m_spin->setVisible(on);
        setAccessibleName(title());
        update();
    }
    bool isBusy() const { return m_busy; }
    QString title() const { return m_busy ? QStringLiteral("正在识别账单…") : QStringLiteral("截图识别账单"); }
    QString subtitle() const {
        return m_busy ? QStringLiteral("金额、商户、分类会自动整理成草稿") : QStringLiteral("相册或拍照，识别后可以逐笔修改");
    }

protected:
    TovraShadows surfaceShadows() const override { return AppShadows::card(TovraContext::c(this)); }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.sheet());
        p.drawRoundedRect(r, AppRadii::card(), AppRadii::card());
        p.setBrush(c.accentLt);
        // Second pass over the same shape: where accentLt is translucent, the sheet colour shows
        // through it and not what lies behind the card.
        p.drawRoundedRect(r, AppRadii::card(), AppRadii::card());
        const QRectF tile(14, 14, 40, 40);
        p.setPen(Qt::NoPen);
        QColor fill = c.accent;
        // 36 of 255 is about 14 percent opacity, a faint tint of the accent behind the icon.
        fill.setAlpha(36);
        p.setBrush(fill);
        p.drawRoundedRect(tile, AppRadii::inner(), AppRadii::inner());
        // While busy the spinner, a child widget, occupies this spot, so the icon is left out.
        if (!m_busy) AppIcon::paint(p, tile.adjusted(10, 10, -10, -10), strokeSvg(kScanFrame, 2.0), c.accentInk);
        const TovraTextStyle t = LedgerTypeX::lui(this, 14, {.weight = 700});
        const TovraTextStyle s = LedgerTypeX::lui(this, 11, {.color = c.inkSoft});
        // Text starts at 66 and leaves 36 for the chevron, its margin and a gap: a card 300 wide
        // has 198 for text.
        const double x = 14 + 40 + 12, w = width() - x - 14 - 16 - 6, cy = height() / 2.0;
        const double top = cy - (t.lineHeight() + s.lineHeight()) / 2;
        TovraText::paint(p, QRectF(x, top, w, t.lineHeight()), title(), t, {.maxLines = 1});
        TovraText::paint(p, QRectF(x, top + t.lineHeight(), w, s.lineHeight()), subtitle(), s, {.maxLines = 1});
        AppIcon::paint(p, QRectF(width() - 14 - 16, cy - 8, 16, 16), strokeSvg(LedgerIcons::chevron(), 2.0), c.inkSoft);
    }

private:
    static inline const QString kScanFrame = QStringLiteral(
        "<path d=\"M4 8V6a2 2 0 0 1 2-2h2\"/><path d=\"M16 4h2a2 2 0 0 1 2 2v2\"/><path d=\"M20 16v2a2 2 0 0 1-2 2h-2\"/>"
        "<path d=\"M8 20H6a2 2 0 0 1-2-2v-2\"/><path d=\"M8 12h8\"/>");
    TovraSpinner* m_spin;
    bool m_busy = false;
};

}  // namespace

// Works in three stages: build the widgets top to bottom, connect them, then fill them. The
// filling comes last because rebuildChips and refresh use nearly every member created here.
LedgerAddTab::LedgerAddTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LedgerAddTab"));
    // Created without a parent; adding it to the centring layout below makes holder its parent.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ledger-add-content"));
    content->setMaximumWidth(640);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(14, 14, 14, 96);
    col->setSpacing(8);

    // 1. kind and the category manager
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_toggle = new LedgerKindToggle(m_form.kind(), false, content);
    m_manage = new TovraGlassIconButton(strokeSvg(LedgerIcons::list(), 2.0), QStringLiteral("分类管理"), 40, content);
    m_manage->setObjectName(QStringLiteral("ledger-manage-categories"));
    m_manage->setToolTip(QStringLiteral("分类管理"));
    head->addWidget(m_toggle, 1);
    head->addWidget(m_manage);
    col->addLayout(head);

    // 2. amount
    auto* amountBody = new QWidget;
    auto* amountCol = new QVBoxLayout(amountBody);
    amountCol->setContentsMargins(0, 0, 0, 0);
    amountCol->setSpacing(4);
    m_caption = new LedgerText(m_form.amountCaption(), [](const QWidget* w) {
        return LedgerTypeX::lui(w, 13, {.color = TovraContext::c(w).inkSoft, .weight = 700});
    });
    amountCol->addWidget(m_caption);
    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(0);
    auto* prefix = new LedgerText(QStringLiteral("¥ "), [](const QWidget* w) {
        return LedgerTypeX::lhand(w, TovraContext::c(w).ink, 40, {.weight = 700});
    });
    // Keeps the currency sign at its own width, so the stretch gives the rest of the row to the
    // amount.
    prefix->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_amount = new LedgerAmountEdit(40);
    m_amount->setObjectName(QStringLiteral("ledger-amount"));
    m_amount->setAccessibleName(QStringLiteral("金额"));
    amountRow->addWidget(prefix);
    amountRow->addWidget(m_amount, 1);
    amountCol->addLayout(amountRow);
    auto* amountCard = new TovraCard(amountBody, content);
    amountCard->setPadding(QMargins(18, 14, 18, 12));
    col->addWidget(amountCard);

    // 3. quick amounts
    col->addSpacing(2);
    auto* wrap = new LedgerWrap(6, 6, content);
    // rebuildChips casts m_chipRow back to LedgerWrap with static_cast, which checks nothing at
    // run time, so only a LedgerWrap may be stored here.
    m_chipRow = wrap;
    col->addWidget(wrap);

    // 4, 5. category
    m_categoryTitle = new LedgerSectionTitle(QStringLiteral("分类"), m_form.categorySubtitle(), nullptr, content);
    col->addWidget(m_categoryTitle);
    m_picker = new LedgerCategoryPicker(LedgerStore::instance().categoriesFor(m_form.kind()), m_form.categoryId(), false, content);
    col->addWidget(m_picker);

    // 6. date and time
    auto* when = new QHBoxLayout;
    when->setSpacing(8);
    auto* dateTile = new LedgerPickTile(LedgerIcons::calendar(), QStringLiteral("日期"), content);
    dateTile->setObjectName(QStringLiteral("ledger-date-button"));
    auto* timeTile = new LedgerPickTile(LedgerIcons::clock(), QStringLiteral("时间"), content);
    timeTile->setObjectName(QStringLiteral("ledger-time-button"));
    // refresh casts these two back to LedgerPickTile to set their values, so both must stay that
    // type.
    m_dateButton = dateTile;
    m_timeButton = timeTile;
    when->addWidget(dateTile, 1);
    when->addWidget(timeTile, 1);
    col->addLayout(when);

    // 7. note
    m_note = new TovraField({.label = QStringLiteral("备注"), .hint = QStringLiteral("例如：和同事吃午饭"), .maxLength = 40, .maxLines = 1},
                            content);
    m_note->setObjectName(QStringLiteral("ledger-note"));
    col->addWidget(m_note);

    // 8. receipt scan
    auto* scanCard = new LedgerScanCard(content);
    m_scanCard = scanCard;
    col->addWidget(scanCard);

    // 9. saved banner
    m_banner = new LedgerSavedBanner(content);
    m_banner->setObjectName(QStringLiteral("ledger-saved-banner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 8, 10, 8);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(new LedgerGlyph(strokeSvg(LedgerIcons::check(), 2.2), 16, [](const TovraColors& c) { return c.mintInk; }, m_banner));
    m_bannerText = new LedgerText(QString(), [](const QWidget* w) { return LedgerTypeX::lui(w, 12, {.color = TovraContext::c(w).mintInk}); },
                                  m_banner);
    // With the Ignored policy the text's own width no longer counts, so a long message cannot
    // widen the banner or push the link out.
    m_bannerText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bannerRow->addWidget(m_bannerText, 1);
    m_bannerLink = new LedgerLink(QStringLiteral("看首页"), m_banner);
    m_bannerLink->setObjectName(QStringLiteral("ledger-banner-home"));
    bannerRow->addWidget(m_bannerLink);
    // Stays hidden until refresh finds a saved amount in the form.
    m_banner->hide();
    col->addWidget(m_banner);
    col->addSpacing(2);

    // 10, 11. save
    m_save = new AccentButton(QStringLiteral("记下来"), content);
    m_save->setObjectName(QStringLiteral("ledger-save"));
    m_save->setHeight(52);
    col->addWidget(m_save);
    auto* hint = new LedgerText(QStringLiteral("截图识别与 zuzu 代记账都会先生成草稿，确认后才写入账本"), [](const QWidget* w) {
        return LedgerTypeX::lui(w, 11, {.color = TovraContext::c(w).inkSoft});
    });
    hint->setMaxLines(0);
    hint->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(hint);
    col->addStretch(1);

    // The centred column inside one clear glass panel.
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    // The weight of 1000 against 1 gives the column almost all the width until it reaches its
    // maximum of 640; the side stretches share what is left. In a holder 1000 wide, about 180
    // remains on each side.
    centre->addWidget(content, 1000);
    centre->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ledger-add-scroll"));
    // The holder follows the viewport's width, so the column reflows on resize and needs no
    // horizontal scroll bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll area, viewport and holder could each fill their own background and cover the glass
    // panel, so filling is turned off for all three.
    m_scroll->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false);  // setWidget turns it on
    TovraScrollBehavior::apply(m_scroll);
    auto* panel = new TovraGlassPanel(m_scroll, AppRadii::modal(), TovraGlassMaterial::clear);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    // Tab order follows reading order.
    setTabOrder(m_toggle->segment(LedgerKind::expense), m_toggle->segment(LedgerKind::income));
    // Each call places its second widget right after its first, so the pairs form a chain and must
    // run in this order.
    setTabOrder(m_toggle->segment(LedgerKind::income), m_manage);
    setTabOrder(m_manage, m_amount);

    connect(m_toggle, &LedgerKindToggle::changed, &m_form, &LedgerAddForm::switchKind);
    // textEdited fires only for the user's own edits and not for setText, so writing the amount
    // back from the form does not return here as new input.
    connect(m_amount, &QLineEdit::textEdited, &m_form, &LedgerAddForm::setAmountText);
    connect(m_amount, &QLineEdit::returnPressed, m_save, [this] { m_form.save(); });
    connect(m_note, &TovraField::textChanged, &m_form, &LedgerAddForm::setNote);
    // The field may have no line edit to offer, hence the check. Return then saves just as the
    // button does.
    if (m_note->lineEdit()) connect(m_note->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_form.save(); });
    connect(m_picker, &LedgerCategoryPicker::selected, this, [this](const LedgerCategory& c) { m_form.selectCategory(c.id); });
    connect(m_dateButton, &Pressable::activated, this, &LedgerAddTab::pickDate);
    connect(m_timeButton, &Pressable::activated, this, &LedgerAddTab::pickTime);
    connect(m_manage, &Pressable::activated, this, [this] {
        // A QCoro task starts at once and keeps running after its Task object is gone, so the
        // sheet stays open when this handler returns.
        auto task = showLedgerCategorySheet(this);
        Q_UNUSED(task);
    });
    connect(m_save, &Pressable::activated, this, [this] { m_form.save(); });
    connect(m_bannerLink, &Pressable::activated, this, &LedgerAddTab::openHome);
    connect(&m_form, &LedgerAddForm::toast, this, [this](const QString& t) { AppToast::show(this, t); });
    connect(&m_form, &LedgerAddForm::amountReplaced, this, [this](const QString& t) {
        m_amount->setText(t);
        // Puts the cursor behind the replaced text, so typing carries on at its end.
        m_amount->setCursorPosition(int(t.size()));
    });
    connect(&m_form, &LedgerAddForm::changed, this, &LedgerAddTab::refresh);
    // Categories can change while the tab is open, for example through the category sheet, and the
    // picker has to follow.
    connect(&LedgerStore::instance(), &LedgerStore::changed, this, &LedgerAddTab::refresh);
    connect(m_scanCard, &Pressable::activated, this, &LedgerAddTab::showScanOptions);
    // isVisible is false also when a parent is hidden, so a tab on a page that is not showing
    // counts as off screen.
    m_scanner.setOnScreen([this] { return isVisible(); });
    m_scanner.setDraftSheet([this](QList<LedgerDraft> drafts) -> QCoro::Task<int> {
        QPointer<LedgerAddTab> self(this);
        auto task = showLedgerDraftsSheet(this, std::move(drafts));
        // A sheet closed without a result gives nullopt and is reported as 0. Nothing of the tab
        // is read after this wait, as it may be gone by then.
        const std::optional<int> count = co_await std::move(task);
        Q_UNUSED(self);
        co_return count.value_or(0);
    });
    // The card keeps no scan state of its own; it copies the scanner's each time that changes.
    connect(&m_scanner, &LedgerScanner::changed, this, [this] { static_cast<LedgerScanCard*>(m_scanCard)->setBusy(m_scanner.scanning()); });
    connect(&m_scanner, &LedgerScanner::toast, this, [this](const QString& t) { AppToast::show(this, t); });
    connect(&m_scanner, &LedgerScanner::booked, this, [this] { m_form.clearSaved(); });
    // Covers pictures that arrive while the tab exists; the timer below picks up those already
    // waiting.
    connect(&LedgerIntake::instance(), &LedgerIntake::pending, &m_scanner, &LedgerScanner::consumeIntake);
    // Pictures queued before the tab existed, after its first frame.
    QTimer::singleShot(0, &m_scanner, &LedgerScanner::consumeIntake);
    // Goes before refresh because it records the chips' kind; refresh then finds a match and does
    // not build the row twice.
    rebuildChips();
    refresh();
}

void LedgerAddTab::showScanOptions() {
    // Refuses a second scan while one runs, whatever state the card shows.
    if (m_scanner.scanning()) return;
    // The tab is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, which is destroyed when this
    // statement ends, long before the dialog closes.
    [](QPointer<LedgerAddTab> tab) -> QCoro::Task<> {
        auto options = showLedgerScanOptions(tab);
        const std::optional<bool> camera = co_await std::move(options);
        // This tests whether there is an answer, not what it is: a closed dialog gives nullopt and
        // stops here, while an answer of false goes on to scan without the camera.
        if (!tab || !camera) co_return;
        auto scan = tab->scanner().scan(*camera);
        co_await std::move(scan);
    }(QPointer<LedgerAddTab>(this));
}

// May return null; the constructor makes the same check before connecting.
QLineEdit* LedgerAddTab::noteEdit() const { return m_note->lineEdit(); }
Pressable* LedgerAddTab::manageButton() const { return m_manage; }

// Replaces the whole row, since the quick amounts depend on the kind. The pointers in m_chips are
// dropped together with the old items, so the list holds just the chips now in the row.
void LedgerAddTab::rebuildChips() {
    auto* wrap = static_cast<LedgerWrap*>(m_chipRow);
    wrap->clearItems();
    m_chips.clear();
    for (qint64 cents : LedgerAddForm::quickAmounts(m_form.kind())) {
        auto* chip = new LedgerChip(LedgerAddForm::quickLabel(cents), std::nullopt, QString(), true, true);
        // cents is captured by value because the loop variable is gone by the time the chip is
        // pressed.
        connect(chip, &Pressable::activated, &m_form, [this, cents] { m_form.quickAdd(cents); });
        wrap->addItem(chip);
        m_chips.append(chip);
    }
    auto* clear = new LedgerChip(QStringLiteral("清空"), std::nullopt, QString(), true, false);
    clear->setColorRole([](const TovraColors& c) { return c.inkSoft; });
    connect(clear, &Pressable::activated, &m_form, &LedgerAddForm::clearAmount);
    wrap->addItem(clear);
    m_chips.append(clear);
    // Remembers which kind the row was built for, so refresh can tell when it is out of date.
    m_chipKind = m_form.kind();
}

// Copies the form's state into the widgets and decides nothing itself. It runs for form and store
// changes alike, so repeating it with nothing new must do no harm.
void LedgerAddTab::refresh() {
    m_toggle->setKind(m_form.kind());
    m_caption->setText(m_form.amountCaption());
    // Pressing a chip can lead back here through the form's signals. Rebuilding only when the kind
    // differs leaves that chip in place while its own signal is still being delivered.
    if (m_chipKind != m_form.kind()) rebuildChips();
    m_categoryTitle->setTexts(QStringLiteral("分类"), m_form.categorySubtitle());
    // Read afresh from the store each time, so added, renamed or hidden categories show at once.
    m_picker->setCategories(LedgerStore::instance().categoriesFor(m_form.kind()), m_form.categoryId());
    static_cast<LedgerPickTile*>(m_dateButton)->setValue(m_form.dateLabel());
    static_cast<LedgerPickTile*>(m_timeButton)->setValue(m_form.timeLabel());
    if (m_note->text() != m_form.note()) m_note->setText(m_form.note());
    // QLineEdit::setText moves the cursor to the end and clears the undo history, so equal text is
    // left alone; otherwise a correction in the middle of the amount would lose its place.
    if (m_amount->text() != m_form.amountText()) m_amount->setText(m_form.amountText());
    m_banner->setVisible(m_form.savedAmount().has_value());
    m_bannerText->setText(m_form.savedBannerText());
}

namespace {
// Reads the form's current time before the wait, while the tab surely exists, to open the picker
// on it.
QCoro::Task<> runDatePick(QPointer<LedgerAddTab> tab) {
    auto task = showLedgerDatePicker(tab, tab->form().at());
    const std::optional<QDateTime> d = co_await std::move(task);
    // Drops the answer when the tab was destroyed or hidden while the picker was open, or when the
    // picker closed without a choice. The tab is tested first because the second test uses it.
    if (!tab || !tab->isVisible() || !d) co_return;
    tab->form().setDate(d->date());
}
QCoro::Task<> runTimePick(QPointer<LedgerAddTab> tab) {
    auto task = showLedgerTimePicker(tab, tab->form().at());
    const std::optional<QTime> t = co_await std::move(task);
    // Tests the optional and not the time in it, so midnight counts as a real choice.
    if (!tab || !tab->isVisible() || !t) co_return;
    tab->form().setTime(*t);
}
}  // namespace

// The returned Task is dropped and the coroutine runs on by itself, which is why it takes a
// QPointer and not a plain this.
void LedgerAddTab::pickDate() { runDatePick(QPointer<LedgerAddTab>(this)); }
void LedgerAddTab::pickTime() { runTimePick(QPointer<LedgerAddTab>(this)); }

void LedgerAddTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The tab opens ready to type the amount, unless focus already sits inside.
    QPointer<LedgerAddTab> self(this);
    // Waits for the event loop, so focus is set after the current show has been dealt with. By
    // then the tab may be hidden again, so the callback checks first.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible() || !self->m_amount) return;
        QWidget* f = QApplication::focusWidget();
        // Focus on a field inside, such as the note, is kept; focus on the tab itself still moves
        // to the amount.
        if (f && f != self && self->isAncestorOf(f)) return;
        self->m_amount->setFocus(Qt::OtherFocusReason);
    });
}
