/*
 * Builds the relationship test page as one scrolling column whose content follows the controller's
 * phase: intro, quiz or result. The start, answer and tab controls call the controller, and its
 * signals lead back here: a layout change rebuilds the column, an item or tab change swaps one
 * card or pane, and a plain change refreshes widgets in place. A rebuild clears the widget
 * pointers first, so the refresh methods test them before use. Leaving a quiz may ask for
 * confirmation, and sharing captures the card that the result layout put into the column. Both of
 * these are coroutines and check after waiting that the page still exists.
 */
#include "kei/ui/kei_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kei/kei_ai.h"
#include "kei/kei_report_rules.h"
#include "kei/kei_scoring.h"
#include "kei/kei_store.h"
#include "kei/ui/kei_report_views.h"
#include "kei/ui/kei_share_card.h"
#include "mbti/ui/mbti_ui_parts.h"
#include "services/share_sheet.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "utils/number_format.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/motion_views.h"
#include "widgets/tab_bar.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

using KeiPhase = KeiPageController::Phase;

// The corner radius is half the height, which gives fully rounded ends: 24 for the default 48, 20
// for the 40 high button in the AI card.
TovraButton* keiButton(const QString& label, TovraButtonStyle style, int height = 48, bool expand = true) {
    auto* b = new TovraButton(label, style);
    b->setHeight(height);
    b->setExpand(expand);
    b->setStyle({.pressedScale = 0.96, .radius = height / 2.0});
    return b;
}

// Adapts a plain colour to the callback form the text helpers expect. The colour is captured by
// value, so the callback outlives the builder that made it, and it stays the same under any skin.
MbtiUi::ColorFn keiFixed(const QColor& c) {
    return [c](const TovraColors&) { return c; };
}

// Hands back the label it was given, so a call can be nested directly inside addWidget.
TovraLabel* keiCentred(TovraLabel* l) {
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

QWidget* keiSectionTitle(const QString& t) { return MbtiUi::heading(t, 18); }

// A card with a heading and a body; the caller adds 16 below it.
TovraCard* keiContentSection(const QString& title, const QString& body, bool accent, const QString& name) {
    // MbtiUi::card returns the card and hands out its inner layout through this pointer; content
    // goes into the layout, while names and placement belong to the card.
    QVBoxLayout* c = nullptr;
    TovraCard* box = MbtiUi::card(&c, 6);
    box->setObjectName(name);
    c->addWidget(MbtiUi::heading(title, 16, MbtiUi::role(accent ? &TovraColors::accentInk : &TovraColors::ink)));
    c->addWidget(MbtiUi::text(body, 12, MbtiUi::role(&TovraColors::ink2), 400, 1.7));
    return box;
}

// A heading with a small note at its right end.
QHBoxLayout* keiHeadRow(const QString& title, const QString& note) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The stretch gives the heading the spare width, which pushes the unwrapped note to the right
    // end.
    row->addWidget(MbtiUi::heading(title, 16), 1);
    auto* n = new TovraLabel(note, TovraLabel::body(9, MbtiUi::role(&TovraColors::inkSoft), 400, 0.8));
    n->setWordWrap(false);
    row->addWidget(n, 0, Qt::AlignVCenter);
    return row;
}

// A column of widgets with no margins.
QWidget* keiColumn(QVBoxLayout** out, int spacing = 0) {
    // The layout is created on the widget and owned by it. The caller receives both: the layout to
    // fill and the widget to place or return.
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    *out = col;
    return w;
}

}  // namespace

// ---------------------------------------------------------------- options

KeiOptionButton::KeiOptionButton(int value, QWidget* parent) : Pressable(parent), m_value(value) {
    // Answers run from −3 to +3 but are shown as 1 to 7, so −3 becomes 1, 0 becomes 4 and +3
    // becomes 7. The object name, the accessible name and the painted digit use the same shift and
    // must change together.
    setObjectName(u"kei-option-"_s + QString::number(value + 4));
    setAccessibleName(QString::number(value + 4) + u" 级"_s);
    setStyle({.pressedScale = 0.96, .hoverLift = 0, .hoverShadow = false});
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    // Runs from 0 for unselected to 1 for selected; the fill, the outline, the digit's colour and
    // the glow are blended from it.
    m_look = new MotionValue(this, 0);
}

void KeiOptionButton::setSelected(bool on, bool animate) {
    // An unchanged state returns early, so the repeated setAnswer calls from refreshQuiz do not
    // restart a running fade.
    if (m_selected == on) return;
    m_selected = on;
    setAccessibleDescription(on ? u"已选"_s : QString());
    if (animate) m_look->animateTo(on ? 1 : 0, 140, TovraCurves::easeOut());
    else m_look->jumpTo(on ? 1 : 0);
    // Needed besides the animation because the digit's weight follows m_selected at once and not
    // the blended value.
    update();
}

// Keeps the blend factor within 0 to 1, because it feeds colour mixing and shadow opacity.
double KeiOptionButton::selectedness() const { return std::clamp(m_look->value(), 0.0, 1.0); }

void KeiOptionButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const double t = selectedness();
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 px outline inside the widget; on the bare rectangle the
    // outer half of the stroke would be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ColorMath::lerp(c.line, c.accent, t), 1));
    p.setBrush(ColorMath::lerp(c.surface2, c.accent, t));
    p.drawEllipse(box);
    // The colour fades with the blend factor, while the weight jumps between 500 and 700, so a
    // newly picked digit turns bold before its circle has filled.
    const TovraTextStyle s = TovraContext::body(
        c, {.color = ColorMath::lerp(c.ink2, c.onAccent, t), .size = 12, .weight = m_selected ? 700 : 500});
    TovraText::paint(p, QRectF(rect()), QString::number(m_value + 4), s,
                     {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
}

TovraShadows KeiOptionButton::surfaceShadows() const {
    const double t = selectedness();
    // An unselected button returns an empty shadow list, so it has no glow at all.
    if (t <= 0) return {};
    TovraShadows glow = AppShadows::glow(TovraContext::c(this));
    // Scales the glow's own opacity by the blend factor: a shadow with alpha 0.4 is drawn with 0.2
    // halfway through the fade.
    for (TovraShadow& s : glow) s.color.setAlphaF(s.color.alphaF() * t);
    return glow;
}

bool KeiOptionButton::event(QEvent* e) {
    // Colours are looked up while painting, so a repaint is enough to take on a new skin.
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

KeiOptionRow::KeiOptionRow(QWidget* parent) : QWidget(parent) {
    setObjectName(u"kei-options"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(54);  // room above and below a 46 px button for its focus ring
    // Creates the buttons in ascending order, so list position i holds the value i − 3. The resize
    // and arrow key code depend on this order matching the screen from left to right.
    for (int v = -3; v <= 3; ++v) {
        auto* b = new KeiOptionButton(v, this);
        // The value is captured by copy because the loop variable is gone by the time the button
        // is pressed.
        connect(b, &Pressable::activated, this, [this, v] { emit picked(v); });
        m_buttons.append(b);
    }
}

void KeiOptionRow::setAnswer(std::optional<int> v, bool animate) {
    // Without an answer the condition is false for each button and the row is cleared. An answer
    // of 0 is different: it selects the middle button, which is why the optional is tested before
    // its value.
    for (KeiOptionButton* b : m_buttons) b->setSelected(v && *v == b->value(), animate);
}

double KeiOptionRow::diameter() const { return KeiReport::optionDiameter(width()); }

void KeiOptionRow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const double d = diameter();
    // Spreads what the circles leave over the gaps between them, so the first and last touch the
    // row's edges. With seven buttons of 44 in a width of 350, the gap is (350 − 308) / 6 = 7.
    const double gap = (width() - d * m_buttons.size()) / (m_buttons.size() - 1);
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Each position is computed from the index and rounded once. Adding up rounded steps would
        // let the error grow towards the right end.
        const int x = int(std::round(i * (d + gap)));
        m_buttons[i]->setGeometry(x, int((height() - d) / 2), int(std::round(d)), int(std::round(d)));
    }
}

// Left and Right move the focus along the row without choosing an answer. If none of the buttons
// has the focus, the key goes on to the base class.
void KeiOptionRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        int at = -1;
        for (int i = 0; i < m_buttons.size(); ++i)
            if (m_buttons[i]->hasFocus()) at = i;
        if (at >= 0) {
            // Stops at the ends instead of wrapping: from the last button Right gives 7, which is
            // clamped back to 6. The key still counts as handled.
            const int next = std::clamp(at + (e->key() == Qt::Key_Left ? -1 : 1), 0, int(m_buttons.size()) - 1);
            m_buttons[next]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- page

KeiPage::KeiPage(bool loadContent, QWidget* parent)
    : QWidget(parent), m_controller(new KeiPageController(this)), m_frame(new MbtiUi::MbtiFrame(680)) {
    setObjectName(u"kei-page"_s);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_frame);
    setFocusProxy(m_frame);
    // The column adds no spacing of its own; the builders set each gap with addSpacing, so a
    // section that is left out can leave out its gap too.
    m_frame->column()->setSpacing(0);
    m_frame->closeButton()->setObjectName(u"kei-close"_s);
    // During the quiz the close button goes through the confirmation, in the other phases it
    // leaves at once.
    connect(m_frame, &MbtiUi::MbtiFrame::closeRequested, this, [this] {
        if (m_controller->phase() == KeiPhase::quiz) confirmQuit();
        else close();
    });
    connect(m_controller, &KeiPageController::layoutChanged, this, &KeiPage::rebuild);
    connect(m_controller, &KeiPageController::itemChanged, this, &KeiPage::refreshItem);
    connect(m_controller, &KeiPageController::tabChanged, this, &KeiPage::switchPane);
    // In-place refresh for the phases that have changing state. The intro has none here and is
    // redrawn through layoutChanged.
    connect(m_controller, &KeiPageController::changed, this, [this] {
        if (m_controller->phase() == KeiPhase::quiz) refreshQuiz();
        else if (m_controller->phase() == KeiPhase::result) refreshResultState();
    });
    // Runs before the load below, so the page already shows the controller's starting state while
    // the content is being fetched.
    rebuild();
    const auto& user = AppState::instance().user();
    // The task is not awaited, so a slow sync does not hold up the page. Without a signed-in user
    // the owner is passed as nullopt.
    KeiStore::syncFromAccount(user ? std::optional<QString>(user->name) : std::nullopt);
    if (loadContent) m_controller->load();
}

// Null outside the result layout, because rebuild clears the pointer and buildResult alone sets
// it.
KeiShareCard* KeiPage::shareCard() const { return m_shareCard.data(); }
// Null outside the quiz layout for the same reason.
TovraCrossFade* KeiPage::itemFade() const { return m_itemFade.data(); }
TovraCrossFade* KeiPage::paneFade() const { return m_paneFade.data(); }

bool KeiPage::event(QEvent* e) {
    // The tab labels hold finished styles, not colour callbacks, so a skin change has to hand them
    // over again. Outside the result layout there are no tabs and nothing to do.
    if (TovraContext::isSkinChange(e) && m_tabs) styleTabs();
    return QWidget::event(e);
}

void KeiPage::styleTabs() {
    const TovraColors c = TovraContext::c(this);
    m_tabs->setLabelStyles(TovraContext::body(c, {.color = c.ink, .height = 1.2, .size = 12, .weight = 700}),
                           TovraContext::body(c, {.color = c.inkSoft, .height = 1.2, .size = 12, .weight = 500}));
    m_tabs->update();
}

void KeiPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The guard is installed when the page is shown, because the constructor runs before the page
    // sits in a route. The flag is set after a route was found, so a show without one leaves the
    // next show to try again.
    if (m_guarded) return;
    if (Navigator* nav = Navigator::of(this))
        if (Route* route = nav->routeOf(this)) {
            m_guarded = true;
            // The guard is stored in the route and may be called after the page is gone, so it
            // holds a guarded pointer; a vanished page lets the pop through.
            QPointer<KeiPage> self(this);
            // Back and Esc during a quiz with answers ask first.
            route->setPopGuard([self] {
                if (!self || !self->m_controller->quitNeedsConfirm()) return true;
                // Blocks this pop and asks instead. The dialog answers later, and confirmQuit then
                // leaves through close.
                self->confirmQuit();
                return false;
            });
        }
}

void KeiPage::close() {
    if (Navigator* nav = Navigator::of(this)) {
        // The guard must go before the pop. Otherwise it would find the quiz still unfinished,
        // refuse the pop and open the question again.
        if (Route* route = nav->routeOf(this)) route->setPopGuard({});
        nav->pop();
    }
}

QCoro::Task<> KeiPage::confirmQuit() {
    // Without anything to lose the page closes at once and no dialog appears.
    if (!m_controller->quitNeedsConfirm()) {
        close();
        co_return;
    }
    // The page may be destroyed while the dialog is open, so after the wait the members are
    // reached through this pointer and not through this.
    QPointer<KeiPage> self(this);
    // The prefix and the task are named locals, which keeps both alive in the coroutine frame
    // until the answer arrives.
    const QString prefix = u"kei"_s;
    QCoro::Task<bool> asking = MbtiUi::askQuitTest(this, prefix);
    const bool leave = co_await std::move(asking);
    if (!self || !leave) co_return;
    self->close();
}

void KeiPage::rebuild() {
    // Ignores a layout change that arrives while the column is being built; a nested run would
    // clear widgets the outer run is still adding.
    if (m_rebuilding) return;
    m_rebuilding = true;
    // The pointers are reset before the frame is cleared, so a refresh that comes in between finds
    // null and does nothing instead of touching a widget on its way out.
    m_counter = nullptr;
    m_progress = nullptr;
    m_itemFade = nullptr;
    m_options = nullptr;
    m_prev = nullptr;
    m_status = nullptr;
    m_tabs = nullptr;
    m_paneFade = nullptr;
    m_aiHost = nullptr;
    m_shareCard = nullptr;
    m_shareButton = nullptr;
    m_frame->clear();
    switch (m_controller->phase()) {
    case KeiPhase::quiz: buildQuiz(); break;
    case KeiPhase::result:
        // buildResult dereferences the record, so a result phase without one falls back to the
        // intro.
        if (m_controller->record()) buildResult();
        else buildIntro();
        break;
    case KeiPhase::intro: buildIntro(); break;
    }
    // The old scroll offset belongs to the previous layout; a new quiz or result starts at the
    // top.
    m_frame->scroll()->verticalScrollBar()->setValue(0);
    m_rebuilding = false;
}

// ---------------------------------------------------------------- intro

void KeiPage::buildIntro() {
    QVBoxLayout* col = m_frame->column();
    auto* title = new TovraLabel(u"十二系亲密关系"_s, [](const TovraColors& c) {
        return TovraContext::display(c.ink, 30, {.letterSpacing = -0.5});
    });
    title->setObjectName(u"kei-title"_s);
    title->setWordWrap(true);
    col->addWidget(keiCentred(title));
    col->addSpacing(6);
    col->addWidget(keiCentred(MbtiUi::text(u"四十题，看见你在关系里的默认姿态。"_s, 13, MbtiUi::role(&TovraColors::inkSoft))));
    col->addSpacing(24);

    // Stays null while loading and after a failed load, when there is no start button to put into
    // the tab order.
    QWidget* firstFocus = nullptr;
    // The error is tested before the bank. After a failed load the bank may be missing as well,
    // and testing that first would show a spinner that never ends.
    if (const auto& error = m_controller->loadError()) {
        auto* e = MbtiUi::text(u"资源加载失败："_s + *error, 15, MbtiUi::role(&TovraColors::danger));
        e->setObjectName(u"kei-load-error"_s);
        col->addWidget(e);
    } else if (!m_controller->bank()) {
        auto* spin = new TovraSpinner(24);
        spin->setObjectName(u"kei-loading"_s);
        col->addWidget(spin, 0, Qt::AlignHCenter);
    } else {
        QVBoxLayout* c = nullptr;
        TovraCard* testCard = MbtiUi::card(&c, 12);
        testCard->setObjectName(u"kei-test-card"_s);
        auto* head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(MbtiUi::tile(MbtiUi::Glyph::heart, 44, 23, &TovraColors::tintPink), 0, Qt::AlignVCenter);
        head->addWidget(MbtiUi::heading(u"TWELVE KEI · 十二系图谱"_s, 18), 1, Qt::AlignVCenter);
        c->addLayout(head);
        c->addWidget(MbtiUi::text(u"五个正交维度、40 道正反对称题，计算 12 个原型的后验占比与稳定率。"_s, 12,
                          MbtiUi::role(&TovraColors::inkSoft), 400, 1.6));
        auto* chips = new TovraWrap(8);
        for (const QString& chip : {u"40 题"_s, u"5 个维度"_s, u"12 系原型"_s, u"约 8 分钟"_s})
            chips->addWidget(new TovraChip(chip));
        c->addWidget(chips);
        auto* start = keiButton(u"开始测试"_s, TovraButtonStyle::primary);
        start->setObjectName(u"kei-start"_s);
        connect(start, &Pressable::activated, m_controller, &KeiPageController::start);
        c->addSpacing(4);
        c->addWidget(start);
        col->addWidget(testCard);
        // Remembered for the tab order set at the end of this method, once the remaining widgets
        // exist.
        firstFocus = start;

        const QList<KeiRecord>& records = m_controller->records();
        // Without records the whole archive section is left out, heading and gap included.
        if (!records.isEmpty()) {
            col->addSpacing(20);
            auto* row = new QHBoxLayout;
            row->setContentsMargins(4, 0, 4, 0);
            row->addWidget(MbtiUi::heading(u"测试档案"_s, 18), 1);
            auto* total = MbtiUi::text(QString::number(records.size()) + u" 次 · 云端同步"_s, 11, MbtiUi::role(&TovraColors::inkSoft));
            total->setObjectName(u"kei-history-count"_s);
            total->setWordWrap(false);
            row->addWidget(total, 0, Qt::AlignVCenter);
            col->addLayout(row);
            QWidget* prev = start;
            // Lists at most the first five records, while the count above covers the full history:
            // with 12 records the heading says 12 and five cards follow.
            for (const KeiRecord& r : records.mid(0, 5)) {
                col->addSpacing(10);
                TovraCard* entry = MbtiUi::historyCard(r.result.typeName,
                                               KeiReport::dateText(r.takenAt) + u" · 稳定率 "_s +
                                                   QString::number(r.result.stabilityPct) + u'%',
                                               1.25);
                entry->setObjectName(u"kei-history-"_s + r.id);
                // The record is captured by copy, so a card opens the result it shows even if the
                // controller's list changes while the intro is on screen.
                connect(entry, &Pressable::activated, m_controller, [this, r] { m_controller->showRecord(r); });
                col->addWidget(entry);
                // Chains the start button and the history cards, so Tab visits them from top to
                // bottom.
                setTabOrder(prev, entry);
                prev = entry;
            }
        }
    }
    col->addSpacing(24);
    auto* disclaimer = MbtiUi::text(u"本测评参照成人依恋量表和人际环状模型构建，“十二系”仅用于自我觉察，不构成临床诊断或终身标签。"_s,
                            11, MbtiUi::role(&TovraColors::inkSoft), 400, 1.7);
    disclaimer->setObjectName(u"kei-disclaimer"_s);
    col->addWidget(disclaimer);
    // Puts the frame's close button directly before the start button in the tab order.
    if (firstFocus) setTabOrder(m_frame->closeButton(), firstFocus);
}

// ---------------------------------------------------------------- quiz

void KeiPage::buildQuiz() {
    QVBoxLayout* col = m_frame->column();
    // Created empty, like the status text further down; refreshQuiz at the end of this method
    // fills both, so the wording lives in one place.
    m_counter = MbtiUi::heading(QString(), 18);
    m_counter->setObjectName(u"kei-counter"_s);
    col->addWidget(keiCentred(m_counter));
    col->addSpacing(4);
    col->addWidget(keiCentred(MbtiUi::text(u"凭第一感觉选择，不用反复斟酌"_s, 11, MbtiUi::role(&TovraColors::inkSoft))));
    col->addSpacing(14);
    m_progress = new TovraProgressBar(m_controller->progress());
    m_progress->setObjectName(u"kei-progress"_s);
    m_progress->setBarHeight(6);
    col->addWidget(m_progress);
    col->addSpacing(16);
    m_itemFade = new TovraCrossFade(180);
    m_itemFade->setObjectName(u"kei-item-fade"_s);
    // The first card goes in with false because there is no earlier card to fade from; refreshItem
    // leaves that argument out for its swaps.
    m_itemFade->setChild(buildItemCard(), false);
    col->addWidget(m_itemFade);
    col->addSpacing(16);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    m_prev = keiButton(u"上一题"_s, TovraButtonStyle::outline);
    m_prev->setObjectName(u"kei-prev"_s);
    connect(m_prev.data(), &Pressable::activated, m_controller, &KeiPageController::prev);
    bottom->addWidget(m_prev, 1);
    m_status = MbtiUi::text(QString(), 11, MbtiUi::role(&TovraColors::inkSoft));
    m_status->setObjectName(u"kei-status"_s);
    m_status->setAlignment(Qt::AlignCenter);
    // Stretches of 1 and 2 split the free width in thirds: with 300 left after the spacing, the
    // button gets about 100 and the status about 200.
    bottom->addWidget(m_status, 2);
    col->addLayout(bottom);
    // Sets the counter, the status and whether the back button reacts; until this call they show
    // no state.
    refreshQuiz();
    // The first argument is an answer value, as in refreshItem, so 0 is the middle option. The
    // focus is moved when the page is already on screen, which lets keyboard users answer right
    // after pressing start.
    if (m_options && isVisible()) m_options->button(0)->setFocus(Qt::OtherFocusReason);
}

QWidget* KeiPage::buildItemCard() {
    QVBoxLayout* c = nullptr;
    TovraCard* item = MbtiUi::card(&c, 16, QMargins(20, 20, 20, 16));
    item->setObjectName(u"kei-item-%1"_s.arg(m_controller->index()));
    auto* statement = MbtiUi::text(m_controller->currentText(), 16, MbtiUi::role(&TovraColors::ink), 400, 1.65);
    statement->setObjectName(u"kei-item-text"_s);
    c->addWidget(statement);
    auto* scale = new QVBoxLayout;
    scale->setSpacing(6);
    // Repoints m_options to the new row. From here on refreshQuiz updates the incoming card and
    // leaves the one being faded out alone.
    m_options = new KeiOptionRow;
    // An earlier answer appears at once when the user returns to a question; animating it would
    // look like a fresh choice.
    m_options->setAnswer(m_controller->currentAnswer(), false);
    // The row does not mark the choice itself. The value goes to the controller, and the selection
    // comes back through refreshQuiz.
    connect(m_options.data(), &KeiOptionRow::picked, m_controller, &KeiPageController::pick);
    scale->addWidget(m_options);
    auto* ends = new QHBoxLayout;
    ends->setContentsMargins(0, 0, 0, 0);
    ends->addWidget(MbtiUi::text(u"不像我"_s, 11, MbtiUi::role(&TovraColors::inkSoft)));
    ends->addStretch();
    auto* like = MbtiUi::text(u"很像我"_s, 11, MbtiUi::role(&TovraColors::inkSoft));
    like->setAlignment(Qt::AlignRight);
    ends->addWidget(like);
    scale->addLayout(ends);
    c->addLayout(scale);
    return item;
}

void KeiPage::refreshItem() {
    if (!m_itemFade) return;
    // The focus has to be read before the swap, because it is lost with the old card.
    QWidget* focus = QApplication::focusWidget();
    const bool focused = focus && m_itemFade->isAncestorOf(focus);
    // Keeps the value of the focused option so the same one can be focused on the next card: focus
    // on +2 stays on +2. If something else in the card had the focus, 0 picks the middle option.
    const int focusedValue = focused && qobject_cast<KeiOptionButton*>(focus)
                                 ? qobject_cast<KeiOptionButton*>(focus)->value()
                                 : 0;
    // Building the card also replaces m_options, so the next line already addresses the new row.
    m_itemFade->setChild(buildItemCard());
    if (focused && m_options) m_options->button(focusedValue)->setFocus(Qt::OtherFocusReason);
}

void KeiPage::refreshQuiz() {
    const int n = m_controller->itemCount();
    const int i = m_controller->index();
    const bool answered = m_controller->currentAnswer().has_value();
    // The index counts from 0 and the display from 1: index 0 of 40 questions reads as question 1
    // of 40.
    if (m_counter) m_counter->setText(u"第 %1 / %2 题"_s.arg(i + 1).arg(n));
    if (m_progress) m_progress->setValue(m_controller->progress());
    // Safe to repeat for an unchanged answer, since setSelected returns early when nothing
    // differs.
    if (m_options) m_options->setAnswer(m_controller->currentAnswer());
    // On the first question there is nothing to go back to, so the button loses its handler.
    if (m_prev) m_prev->setHasHandler(i > 0);
    if (m_status) m_status->setText(answered ? u"已记录，继续下一题"_s : u"请选择最符合你的程度"_s);
}

// ---------------------------------------------------------------- result

void KeiPage::buildResult() {
    QVBoxLayout* col = m_frame->column();
    // A reference into the controller's record, valid without a check because rebuild calls this
    // method when a record exists.
    const KeiRecord& record = *m_controller->record();
    const KeiResult& result = record.result;
    // May be null. The archetype's own texts are then left out, while the stored result still
    // supplies the name, the scores and the tabs.
    const KeiPrototype* proto = m_controller->prototype();
    const QColor accent = KeiReport::accentOf(proto);

    {  // the hero card
        QVBoxLayout* c = nullptr;
        TovraCard* hero = MbtiUi::card(&c, 0, QMargins(20, 20, 20, 20));
        hero->setObjectName(u"kei-hero"_s);
        QVBoxLayout* ic = nullptr;
        QWidget* info = keiColumn(&ic, 6);
        auto* mode = new TovraLabel(result.profileMode + u" · "_s + KeiReport::dateText(record.takenAt),
                                    TovraLabel::body(11, MbtiUi::role(&TovraColors::inkSoft), 700, 0.5));
        mode->setWordWrap(true);
        ic->addWidget(mode);
        // The accent is captured by value, because the label calls this function again after the
        // method has returned.
        auto* name = new TovraLabel(result.typeName, [accent](const TovraColors&) {
            return TovraContext::display(accent, 38, {.letterSpacing = -1.2});
        });
        name->setObjectName(u"kei-type-name"_s);
        name->setWordWrap(true);
        ic->addWidget(name);
        if (proto) {
            auto* en = new TovraLabel(proto->en.toUpper(), TovraLabel::body(11, MbtiUi::role(&TovraColors::inkSoft), 400, 1.8));
            en->setObjectName(u"kei-type-en"_s);
            en->setWordWrap(true);
            ic->addWidget(en);
            auto* tagline = MbtiUi::text(proto->tagline, 15, MbtiUi::role(&TovraColors::ink2), 400, 1.65);
            tagline->setObjectName(u"kei-tagline"_s);
            ic->addWidget(tagline);
        }
        // The radar always gets two shapes. Without a prototype the overlay is the result's own
        // vector, so the second shape coincides with the first.
        QList<double> overlay = proto ? KeiScoring::normalizedVec(*proto) : result.vec;
        QStringList labels;
        for (const KeiDimensionScore& d : result.dims) labels << d.name;
        c->addWidget(new KeiHeroBlock(info, new KeiRadarView(result.vec, overlay, labels, accent)));
        c->addSpacing(16);
        c->addWidget(new KeiTelemetryStrip(KeiReport::telemetry(result)));
        // The line is optional; without warnings neither the text nor its gap is added.
        if (const auto warn = KeiReport::warningsLine(result)) {
            c->addSpacing(16);
            auto* w = MbtiUi::text(*warn, 11, MbtiUi::role(&TovraColors::stamp), 400, 1.55);
            w->setObjectName(u"kei-warnings"_s);
            c->addWidget(w);
        }
        col->addWidget(hero);
    }
    col->addSpacing(16);

    // Starts on the controller's tab, and the pane below is built from the same value, so control
    // and pane agree after a rebuild.
    m_tabs = new TovraSegmentedControl({{.label = u"画像与占比"_s}, {.label = u"五维与效度"_s}, {.label = u"关系动力学"_s}},
                                       m_controller->tab());
    m_tabs->setObjectName(u"kei-tabs"_s);
    m_tabs->setTrackHeight(44);
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->segmentButton(i)->setObjectName(u"kei-tab-%1"_s.arg(i));
    styleTabs();
    connect(m_tabs.data(), &TovraSegmentedControl::changed, m_controller, &KeiPageController::setTab);
    col->addWidget(m_tabs);
    col->addSpacing(16);
    m_paneFade = new TovraCrossFade(200);
    m_paneFade->setObjectName(u"kei-pane-fade"_s);
    m_paneFade->setChild(buildPane(m_controller->tab()), false);
    col->addWidget(m_paneFade);
    col->addSpacing(8);

    // shareResult renders this widget, so it has to be part of the column. It also sits below the
    // panes and not inside one, which keeps it available on all three tabs.
    m_shareCard = new KeiShareCard(result, proto ? std::optional<KeiPrototype>(*proto) : std::nullopt, accent);
    col->addWidget(m_shareCard, 0, Qt::AlignHCenter);
    col->addSpacing(16);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    m_shareButton = keiButton(u"分享结果"_s, TovraButtonStyle::primary);
    m_shareButton->setObjectName(u"kei-share"_s);
    // A second press while a share is under way is dropped here; shareResult repeats the test for
    // other callers.
    connect(m_shareButton.data(), &Pressable::activated, this, [this] {
        if (!m_controller->sharing()) shareResult();
    });
    auto* again = keiButton(u"再测一次"_s, TovraButtonStyle::surface);
    again->setObjectName(u"kei-again"_s);
    connect(again, &Pressable::activated, m_controller, &KeiPageController::start);
    actions->addWidget(m_shareButton, 1);
    actions->addWidget(again, 1);
    col->addLayout(actions);
    col->addSpacing(12);
    auto* back = keiButton(u"返回测试中心"_s, TovraButtonStyle::outline);
    back->setObjectName(u"kei-back"_s);
    connect(back, &Pressable::activated, this, &KeiPage::close);
    col->addWidget(back);
    col->addSpacing(16);
    col->addWidget(keiCentred(MbtiUi::text(u"结果反映当前关系脚本，不等同于临床诊断，也不是终身标签。"_s, 11,
                                   MbtiUi::role(&TovraColors::inkSoft))));
    // Leads from the close button straight to the first tab.
    setTabOrder(m_frame->closeButton(), m_tabs->segmentButton(0));
    // Brings the share button's label and handler in line with the controller, which matters if
    // the layout is rebuilt during a share.
    refreshResultState();
}

QWidget* KeiPage::buildPane(int tab) {
    // Reset first, because the profile pane alone has an AI card. With the old pointer left in
    // place, fillAiCard would refill a pane that is fading out.
    m_aiHost = nullptr;
    // Any index other than 1 or 2 yields the profile pane, so an unexpected value still shows
    // content.
    QWidget* pane = tab == 1 ? buildMetricsPane() : tab == 2 ? buildDynamicsPane() : buildProfilePane();
    pane->setObjectName(u"kei-pane-%1"_s.arg(tab));
    return pane;
}

void KeiPage::switchPane() {
    if (!m_paneFade) return;
    // Keeps the control in step when the tab was changed through the controller and not by a press
    // on the control.
    if (m_tabs) m_tabs->setSelectedIndex(m_controller->tab());
    m_paneFade->setChild(buildPane(m_controller->tab()));
    // Has an effect on the profile pane alone; for the other two m_aiHost is null and the call
    // returns at once.
    fillAiCard();
}

QWidget* KeiPage::buildProfilePane() {
    // The pane builders read the record unchecked. They are reached from buildResult or through
    // switchPane, which returns early unless the result layout is up.
    const KeiResult& result = m_controller->record()->result;
    const KeiPrototype* proto = m_controller->prototype();
    const QColor accent = KeiReport::accentOf(proto);
    QVBoxLayout* col = nullptr;
    QWidget* pane = keiColumn(&col);
    col->addWidget(buildAiCard());
    col->addSpacing(16);
    // An empty synthesis leaves out the section together with its gap.
    if (!result.synthesis.isEmpty()) {
        col->addWidget(keiContentSection(u"主辅动力学解读"_s, result.synthesis, false, u"kei-synthesis"_s));
        col->addSpacing(16);
    }
    col->addWidget(keiSectionTitle(u"十二系等半径投影分布"_s));
    col->addSpacing(8);
    QVBoxLayout* c = nullptr;
    TovraCard* dist = MbtiUi::card(&c, 12);
    dist->setObjectName(u"kei-distribution"_s);
    for (const KeiTypeScore& t : result.ranked) {
        // The main type is matched by id and not by its place in the list, so the accent colour
        // lands on the right bar whatever the order.
        const bool main = t.id == result.typeId;
        c->addWidget(keiBar(u"kei-pct-"_s + t.id, t.name, KeiReport::pctText(t.pct), KeiReport::pctFraction(t.pct),
                            main ? keiFixed(accent) : MbtiUi::role(&TovraColors::inkSoft)));
    }
    if (const auto drift = KeiReport::driftLine(result)) {
        auto* d = MbtiUi::text(*drift, 11, MbtiUi::role(&TovraColors::inkSoft), 400, 1.55);
        d->setObjectName(u"kei-drift"_s);
        c->addWidget(d);
    }
    col->addWidget(dist);
    // Mechanism, behaviour and blind spot come from the prototype and not from the stored result,
    // so they are missing when the prototype is.
    if (proto) {
        col->addSpacing(16);
        col->addWidget(keiContentSection(u"内在机制"_s, proto->mechanism, false, u"kei-mechanism"_s));
        col->addSpacing(16);
        col->addWidget(keiContentSection(u"关系表现"_s, proto->behavior, false, u"kei-behavior"_s));
        col->addSpacing(16);
        col->addWidget(keiContentSection(u"盲点提醒"_s, proto->blindspot, true, u"kei-blindspot"_s));
    }
    col->addSpacing(16);
    return pane;
}

QWidget* KeiPage::buildMetricsPane() {
    const KeiResult& result = m_controller->record()->result;
    const QColor accent = KeiReport::accentOf(m_controller->prototype());
    QVBoxLayout* col = nullptr;
    QWidget* pane = keiColumn(&col);
    col->addWidget(keiSectionTitle(u"五维潜变量与 95% 置信区间"_s));
    col->addSpacing(8);
    {
        QVBoxLayout* c = nullptr;
        TovraCard* dims = MbtiUi::card(&c, 6);
        dims->setObjectName(u"kei-dimensions"_s);
        for (int i = 0; i < result.dims.size(); ++i) {
            const KeiDimensionScore& d = result.dims[i];
            // Adds the wider gap between two dimensions but not above the first.
            if (i > 0) c->addSpacing(8);
            QVBoxLayout* dc = nullptr;
            QWidget* bar = keiColumn(&dc, 4);
            // The number and the bar come from the same mean: the text is fixed to two decimals,
            // while dimFraction turns the unrounded value into the bar's fill.
            dc->addWidget(keiBar(u"kei-dim-"_s + d.id, d.name, NumberFormat::fixed(d.mean, 2),
                                 KeiReport::dimFraction(d.mean), keiFixed(accent)));
            auto* poles = new QHBoxLayout;
            poles->addWidget(MbtiUi::text(d.low, 9, MbtiUi::role(&TovraColors::inkSoft)));
            poles->addStretch();
            auto* high = MbtiUi::text(d.high, 9, MbtiUi::role(&TovraColors::inkSoft));
            high->setAlignment(Qt::AlignRight);
            poles->addWidget(high);
            dc->addLayout(poles);
            c->addWidget(bar);
            auto* ci = MbtiUi::text(KeiReport::ciLine(d), 9, MbtiUi::role(&TovraColors::inkSoft));
            ci->setObjectName(u"kei-ci-"_s + d.id);
            ci->setAlignment(Qt::AlignRight);
            c->addWidget(ci);
        }
        col->addWidget(dims);
    }
    col->addSpacing(20);
    {  // the attachment plane
        col->addLayout(keiHeadRow(u"成人依恋平面"_s, u"X1 × X2"_s));
        col->addSpacing(8);
        QVBoxLayout* c = nullptr;
        TovraCard* box = MbtiUi::card(&c, 8, QMargins(14, 14, 14, 14));
        box->setObjectName(u"kei-plane-card"_s);
        // The plane uses the first two dimensions by position. value() returns a default score if
        // the list is too short, where indexing would be out of range.
        const KeiDimensionScore x = result.dims.value(0);
        const KeiDimensionScore y = result.dims.value(1);
        c->addWidget(new KeiPlaneView(x.mean, y.mean, x.se, y.se, accent));
        auto* caption = MbtiUi::text(KeiReport::planeCaption(x.mean, y.mean), 9, MbtiUi::role(&TovraColors::inkSoft));
        caption->setObjectName(u"kei-plane-caption"_s);
        caption->setAlignment(Qt::AlignCenter);
        c->addWidget(caption);
        col->addWidget(box);
    }
    col->addSpacing(20);
    {  // the audit
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(MbtiUi::heading(u"测量效度审计"_s, 16), 1);
        auto* note = new TovraLabel(u"CURRAN PROTOCOL"_s, TovraLabel::body(9, MbtiUi::role(&TovraColors::inkSoft), 400, 0.8));
        note->setWordWrap(false);
        head->addWidget(note, 0, Qt::AlignVCenter);
        col->addLayout(head);
        col->addSpacing(8);
        QVBoxLayout* c = nullptr;
        TovraCard* box = MbtiUi::card(&c, 0, QMargins(20, 6, 20, 6));
        box->setObjectName(u"kei-audit"_s);
        // The audit is optional in a record. Without it a notice takes the place of the rows, and
        // the optional is not dereferenced.
        if (!result.audit) {
            auto* old = MbtiUi::text(u"该记录生成于旧版本，未包含效度审计数据。"_s, 11, MbtiUi::role(&TovraColors::inkSoft), 400, 1.6);
            old->setObjectName(u"kei-audit-old"_s);
            c->addSpacing(12);
            c->addWidget(old);
            c->addSpacing(12);
        } else {
            const QList<KeiReport::AuditRow> rows = KeiReport::auditRows(*result.audit);
            for (int i = 0; i < rows.size(); ++i) {
                const KeiReport::AuditRow& r = rows[i];
                auto* line = new QHBoxLayout;
                line->setContentsMargins(0, 12, 0, 12);
                line->setSpacing(10);
                auto* left = new QVBoxLayout;
                left->setSpacing(2);
                left->addWidget(MbtiUi::text(r.label, 12, MbtiUi::role(&TovraColors::ink), 500));
                left->addWidget(MbtiUi::text(r.hint, 9, MbtiUi::role(&TovraColors::inkSoft)));
                line->addLayout(left, 1);
                // An alarm changes both colour and weight, so it does not depend on colour alone.
                auto* value = MbtiUi::text(r.value, 12, MbtiUi::role(r.alarm ? &TovraColors::danger : &TovraColors::ink),
                                   r.alarm ? 700 : 500);
                value->setObjectName(u"kei-audit-value-%1"_s.arg(i));
                value->setWordWrap(false);
                line->addWidget(value, 0, Qt::AlignVCenter);
                c->addLayout(line);
                // Draws dividers between rows but not after the last one: five rows get four
                // dividers.
                if (i + 1 < rows.size()) c->addWidget(new TovraDivider);
            }
        }
        col->addWidget(box);
    }
    col->addSpacing(16);
    return pane;
}

QWidget* KeiPage::buildDynamicsPane() {
    const KeiResult& result = m_controller->record()->result;
    const QColor accent = KeiReport::accentOf(m_controller->prototype());
    QVBoxLayout* col = nullptr;
    QWidget* pane = keiColumn(&col);
    // Builds one titled list; the two calls below differ in texts, data, colour and name prefix.
    // Capturing by reference is fine because the lambda does not outlive this method.
    const auto group = [&](const QString& title, const QString& header, const QList<KeiCompat>& list,
                           MbtiUi::ColorFn color, const QString& name) {
        col->addWidget(keiSectionTitle(title));
        col->addSpacing(8);
        auto* h = MbtiUi::text(header, 12, color, 700);
        h->setObjectName(name + u"-header"_s);
        col->addWidget(h);
        for (int i = 0; i < list.size(); ++i) {
            const KeiCompat& k = list[i];
            col->addSpacing(10);
            QVBoxLayout* c = nullptr;
            TovraCard* entry = MbtiUi::card(&c, 4, QMargins(18, 14, 18, 14));
            // Names are built from the prefix and the position, for example kei-best-0 for the
            // first card and kei-best-0-factors for its detail line.
            entry->setObjectName(name + u"-"_s + QString::number(i));
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(MbtiUi::text(k.name, 15, MbtiUi::role(&TovraColors::ink), 700), 1, Qt::AlignVCenter);
            auto* total = MbtiUi::text(QString::number(k.total), 18, color, 700);
            total->setWordWrap(false);
            row->addWidget(total, 0, Qt::AlignVCenter);
            c->addLayout(row);
            auto* factors = MbtiUi::text(KeiReport::factorLine(k), 9, MbtiUi::role(&TovraColors::inkSoft));
            factors->setObjectName(entry->objectName() + u"-factors"_s);
            c->addWidget(factors);
            // A pairing without a note gets no empty line.
            if (!k.note.isEmpty()) {
                c->addSpacing(4);
                c->addWidget(MbtiUi::text(k.note, 11, MbtiUi::role(&TovraColors::ink2), 400, 1.5));
            }
            col->addWidget(entry);
        }
    };
    // The TOP 3 and TOP 2 in the headers are fixed text, while the number of cards follows the
    // length of each list. A change in how many pairings are stored needs a change here as well.
    group(u"低摩擦协同组合"_s, u"实测向量动态方程推导 · TOP 3"_s, result.compatBest, keiFixed(accent), u"kei-best"_s);
    col->addSpacing(20);
    group(u"高张力磨合组合"_s, u"结构性摩擦预警 · TOP 2"_s, result.compatHard, MbtiUi::role(&TovraColors::danger),
          u"kei-hard"_s);
    col->addSpacing(16);
    return pane;
}

QWidget* KeiPage::buildAiCard() {
    QVBoxLayout* c = nullptr;
    TovraCard* ai = MbtiUi::card(&c, 0);
    ai->setObjectName(u"kei-ai"_s);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new MbtiUi::RoleIcon(MbtiUi::Glyph::sparkle, 18, &TovraColors::accentInk), 0, Qt::AlignVCenter);
    head->addWidget(MbtiUi::heading(u"Zuzu 个性化解读"_s, 18), 1);
    c->addLayout(head);
    c->addSpacing(16);
    // A container of its own for the changing part, so fillAiCard can empty and refill it while
    // the heading above stays.
    m_aiHost = new QWidget;
    auto* box = new QVBoxLayout(m_aiHost);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    c->addWidget(m_aiHost);
    fillAiCard();
    return ai;
}

void KeiPage::fillAiCard() {
    // Null on the other tabs and outside the result layout, so callers need not know which pane is
    // showing.
    if (!m_aiHost) return;
    // The cast holds because buildAiCard gives this host a QVBoxLayout; another layout type there
    // would break it.
    auto* box = static_cast<QVBoxLayout*>(m_aiHost->layout());
    // takeAt hands over the layout item, which is deleted below. That does not delete the widget
    // inside, so the widget is removed separately.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, because the deletion happens later and the old content would
            // otherwise stay visible over the new.
            w->hide();
            // Deferred because this method can run inside a press on one of these very buttons,
            // when genAi changes the controller's state; deleting the sender during its own signal
            // would crash.
            w->deleteLater();
        }
        delete item;
    }
    const auto& aiText = m_controller->aiText();
    // Busy is tested before the text, so regenerating replaces an existing reading with the
    // progress line and removes the button that could start a second run.
    if (m_controller->aiBusy()) {
        auto* busy = MbtiUi::text(u"正在结合你的五维坐标与依恋象限生成解读…"_s, 15, MbtiUi::role(&TovraColors::inkSoft));
        busy->setObjectName(u"kei-ai-state"_s);
        box->addWidget(busy);
    } else if (aiText) {
        auto* reading = MbtiUi::text(*aiText, 15, MbtiUi::role(&TovraColors::ink2), 400, 1.8);
        reading->setObjectName(u"kei-ai-text"_s);
        box->addWidget(reading);
        auto* again = new TovraTextButton(u"重新生成解读"_s);
        again->setObjectName(u"kei-ai-regenerate"_s);
        again->setFontSize(11);
        again->setBold(false);
        connect(again, &Pressable::activated, m_controller, [this] { m_controller->genAi(); });
        box->addWidget(again, 0, Qt::AlignLeft);
    } else {
        // Reached without a text and without a running request. A failure changes the message
        // alone; the same button serves the first attempt and a retry.
        auto* state = MbtiUi::text(m_controller->aiFailed() ? u"生成失败，检查网络后可以重试。"_s : u"暂未生成解读。"_s, 12,
                           MbtiUi::role(&TovraColors::inkSoft));
        state->setObjectName(u"kei-ai-state"_s);
        box->addWidget(state);
        auto* gen = keiButton(u"生成 AI 解读"_s, TovraButtonStyle::outline, 40, false);
        gen->setObjectName(u"kei-ai-generate"_s);
        connect(gen, &Pressable::activated, m_controller, [this] { m_controller->genAi(); });
        box->addWidget(gen, 0, Qt::AlignLeft);
    }
}

void KeiPage::refreshResultState() {
    // Runs on each plain change in the result phase, including those caused by sharing, so the
    // card's content is rebuilt even if its own state is the same.
    fillAiCard();
    if (m_shareButton) {
        const bool busy = m_controller->sharing();
        m_shareButton->setLabel(busy ? u"生成中…"_s : u"分享结果"_s);
        // Without a handler the button does not react while a share is being prepared.
        m_shareButton->setHasHandler(!busy);
    }
}

// ---------------------------------------------------------------- share

QCoro::Task<> KeiPage::shareResult() {
    // Leaves before the flag is touched, so a rejected call cannot end the share that is already
    // running.
    if (m_controller->sharing() || !m_controller->record()) co_return;
    QPointer<KeiPage> self(this);
    // Set before the first wait, so another press during the scrolling or the share sheet is
    // turned away.
    m_controller->setSharing(true);
    bool failed = false;
    bool quiet = false;
    try {
        QPointer<KeiShareCard> cardView = m_shareCard;
        // Failures inside the block are thrown as exceptions, so they share one path: the flag is
        // recorded, the toast shown and the sharing state reset.
        if (!cardView) throw std::runtime_error("share card not ready");
        // The card sits below the panes and may be scrolled out of sight, so it is brought into
        // view before the capture.
        co_await MbtiUi::bringCardIntoView(this, m_frame->scroll(), cardView);
        // The controller is a child of the page and goes with it, so there is no sharing state
        // left to reset here.
        if (!self) co_return;
        // Read again because a rebuild during the wait replaces the card, and the earlier pointer
        // would then be null or refer to the old one.
        cardView = self->m_shareCard;
        if (!cardView) throw std::runtime_error("share card not ready");
        const QByteArray png = MbtiUi::renderPng(cardView, 3);
        if (png.isEmpty()) throw std::runtime_error("capture failed");
        // The record is checked anew as well, since it may have changed during the wait and is
        // dereferenced below.
        if (!m_controller->record()) throw std::runtime_error("share card not ready");
        const KeiPrototype* proto = m_controller->prototype();
        ShareRequest request;
        request.text = keiShareText(proto ? std::optional<KeiPrototype>(*proto) : std::nullopt,
                                    m_controller->record()->result);
        request.files.append({png, u"image/png"_s, m_controller->shareFileName()});
        // If the card is no longer on screen, the share ends without a sheet and without a toast.
        // Control still reaches the end, where the sharing state is reset.
        if (!cardView->isVisible()) {
            quiet = true;
        } else {
            // The card's rectangle in screen coordinates tells the share sheet where the request
            // comes from.
            request.origin = QRect(cardView->mapToGlobal(QPoint(0, 0)), cardView->size());
            // Kept as a named local so the task lives in the coroutine frame for as long as the
            // sheet is awaited.
            QCoro::Task<> handOver = ShareSheet::present(std::move(request));
            co_await std::move(handOver);
            // The page may have been closed while the sheet was open, so the toast needs the
            // check.
            if (self) AppToast::show(self, u"分享卡片已生成"_s);
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // Repeated for the paths that come out of the block, before the page or its controller is used
    // again.
    if (!self) co_return;
    if (failed && !quiet) AppToast::show(self, u"分享失败，请检查网络或稍后再试"_s);
    // Runs after success, failure and the quiet exit alike; without it the button would keep its
    // busy label and refuse further shares.
    self->m_controller->setSharing(false);
}
