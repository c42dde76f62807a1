/*
 * Builds the ZuZu chat sheet and ties its widgets to one ZuzuChatController, which holds the
 * messages and the session state. What the user types, taps or decides on a draft goes to the
 * controller; its changed signal comes back to rebuild(), which brings the subtitle, notices,
 * page, bubbles and input bar into line with that state. rebuild() runs after each such signal, so
 * its helpers reuse the widgets that still fit instead of making the sheet anew. showZuzuChat()
 * opens the sheet and hands it the window that sets its height, and installZuzuChat() registers
 * that function as the app's chat opener.
 */
#include "assistant/ui/zuzu_chat_sheet.h"

#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/assistant_entry.h"
#include "assistant/ui/zuzu_chat_controls.h"
#include "assistant/ui/zuzu_persona_sheet.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/tab_bar.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace Qt::StringLiterals;

namespace {

// These strings are the inner shapes of an icon without the svg element; strokeSvg() takes them
// together with a stroke width.
const QString kZuzuChatCross = u"<path d=\"M6 6l12 12M18 6L6 18\"/>"_s;
const QString kZuzuChatPlus = u"<path d=\"M12 5v14M5 12h14\"/>"_s;
const QString kZuzuChatImage =
    u"<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"3\"/><circle cx=\"9\" cy=\"10\" r=\"1.6\"/><path d=\"M4 18l5-5 4 4 3-3 4 4\"/>"_s;
const QString kZuzuChatMic =
    u"<rect x=\"9\" y=\"3\" width=\"6\" height=\"11\" rx=\"3\"/><path d=\"M5 11a7 7 0 0 0 14 0M12 18v3\"/>"_s;
const QString kZuzuChatStop = u"<rect x=\"7\" y=\"7\" width=\"10\" height=\"10\" rx=\"2\"/>"_s;

// syncNotices() tells notices apart by their text alone, so two different notices must not share
// the same wording.
const QString kZuzuCardNotice = u"今日首次找 ZuZu · 卡面抽卡机会 +1，去「我的 - 卡面收藏」抽"_s;
const QString kZuzuTurnNotice = u"转运机会 +1 · 关掉对话，回签卡点「再抽一签」"_s;
// buildWelcome() picks between the two rules by sign-in: the member text adds that a passed deed
// is posted publicly to the community, picture included.
const QString kZuzuDeedRuleGuest =
    u"要真实帮到别人才算数：帮同学带饭、照顾家人、做志愿服务……也可以发公益捐赠截图（金额不限）。通过后才能获得转运机会。"_s;
const QString kZuzuDeedRuleMember =
    u"要真实帮到别人才算数：帮同学带饭、照顾家人、做志愿服务……也可以发公益捐赠截图（金额不限）。通过后会以「今日好事：…」同步到社区动态（含图片，公开可见）。"_s;

// The scroll area takes ownership of content and resizes it to the viewport's width. The
// horizontal bar is off, so content wider than that would be cut off without a way to reach it.
QScrollArea* zuzuScrollArea(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector reaches the scroll area, its viewport's child and so the content widget, which
    // lets the sheet's own background show through.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setWidget(content);
    return scroll;
}

// Size and softness are fixed at creation, while the colours are looked up from the widget passed
// to the style callback. maxLines 0 (the default) wraps the text; exactly 1 turns wrapping off.
TovraTextView* zuzuText(const QString& text, double size, bool soft, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop,
                        int maxLines = 0) {
    return new TovraTextView(
        text,
        [size, soft](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::body(c, {.color = soft ? c.inkSoft : c.ink2, .height = 1.5, .size = size});
        },
        {.alignment = align, .maxLines = maxLines, .wrap = maxLines != 1});
}

// A suggestion of the welcome screen: a pill that sends its text.
class ZuzuSuggestionChip : public Pressable {
public:
    // The pill gets a fixed size from its text, measured on one line without a width limit. A text
    // 80.3 wide gives 81 + 28 = 109 by 34, which leaves 14 on each side. The font size here must
    // stay the same as in paintContent(), or the text no longer fits.
    explicit ZuzuSuggestionChip(const QString& text) : m_text(text) {
        setAccessibleName(text);
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 999, .hoverLift = 1, .hoverShadow = false});
        const QSizeF t = TovraText::measure(text, TovraContext::body(this, {.size = 13}), -1, {.maxLines = 1, .wrap = false});
        setFixedSize(int(std::ceil(t.width())) + 28, 34);
    }
    QSize sizeHint() const override { return size(); }

protected:
    double surfaceRadius() const override { return height() / 2.0; }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        // The half-pixel inset puts the centre line of the 1-wide pen inside the widget, so the
        // outline is not clipped at the edges.
        const QRectF box = contentRect().adjusted(0.5, 0.5, -0.5, -0.5);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.line2, 1));
        p.setBrush(isHovered() ? c.accentLt : c.surface2);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        TovraText::paint(p, box, m_text, TovraContext::body(c, {.color = c.ink, .size = 13}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }

private:
    QString m_text;
};

}  // namespace

ZuzuChatSheet::ZuzuChatSheet(ZuzuChatController::Options options, QWidget* parent) : QWidget(parent) {
    setObjectName(u"zuzu-chat-sheet"_s);
    // The controller comes first because buildHeader() already asks it for the subtitle. As a
    // child of the sheet it is deleted with it.
    m_ctl = new ZuzuChatController(std::move(options), this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 0, 16, 12);
    col->setSpacing(0);
    col->addWidget(new TovraDragHandle);
    col->addWidget(buildHeader());
    auto* rim = new TovraDivider;
    col->addWidget(rim);
    auto* notices = new QWidget;
    m_notices = new QVBoxLayout(notices);
    m_notices->setContentsMargins(0, 8, 0, 0);
    m_notices->setSpacing(6);
    col->addWidget(notices);

    m_main = new QStackedWidget;
    m_welcomeScroll = zuzuScrollArea(new QWidget);
    m_main->addWidget(m_welcomeScroll);
    auto* listBody = new QWidget;
    m_list = new QVBoxLayout(listBody);
    m_list->setContentsMargins(0, 12, 4, 12);
    m_list->setSpacing(12);
    // The stretch stays the last item: syncBubbles() inserts bubbles by index in front of it, so a
    // short conversation sits at the top.
    m_list->addStretch(1);
    m_listScroll = zuzuScrollArea(listBody);
    // The list follows its end while the reader is there; scrolled up, it stays put.
    QScrollBar* bar = m_listScroll->verticalScrollBar();
    // A new or growing bubble changes the range once the layout has run; that is the moment when
    // the new end is known.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_followEnd) m_listScroll->verticalScrollBar()->setValue(max);
    });
    connect(bar, &QScrollBar::valueChanged, this, [this](int v) {
        // Within 4 pixels of the bottom still counts as being at the end: with a maximum of 500,
        // 496 keeps following and 495 stops it. Scrolling back down turns following on again.
        m_followEnd = v >= m_listScroll->verticalScrollBar()->maximum() - 4;
    });
    m_main->addWidget(m_listScroll);
    col->addWidget(m_main, 1);
    col->addWidget(buildInputBar());

    connect(m_ctl, &Notifier::changed, this, [this] { rebuild(); });
    connect(m_ctl, &ZuzuChatController::toastRequested, this, [this](const QString& t) { AppToast::show(this, t); });
    // The controller replaces the field's text here. setText() fires textChanged, and
    // m_syncingField keeps that from being sent back to the controller as if the user had typed
    // it.
    connect(m_ctl, &ZuzuChatController::inputReplaced, this, [this](const QString& t) {
        m_syncingField = true;
        m_field->setText(t);
        m_field->lineEdit()->setCursorPosition(int(t.size()));
        m_syncingField = false;
    });
    connect(m_ctl, &ZuzuChatController::scrollToEnd, this, [this](bool animated) { scrollToEnd(animated); });
    AppScope::watch(this, [this] {
        m_subtitle->setText(subtitleText());
        if (m_ctl->goodDeed() && AppState::instance().signedIn() != m_welcomeSignedIn) {
            // A null m_welcome makes rebuild() build the page afresh. If messages are showing,
            // that waits until the list is empty again; the old page stays in its scroll area
            // until then.
            m_welcome = nullptr;  // the rule text follows sign-in and sign-out
            rebuild();
        }
    });
    // This first call fills the sheet and must follow the builders above, since it uses the
    // subtitle, the list and the input bar they create.
    rebuild();
    // After the first frame: the card day's first chat grants a draw.
    QPointer<ZuzuChatSheet> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->m_ctl->opened();  // not awaited
    });
}

// The controller is a child and is deleted later, in the QWidget destructor, so it is still alive
// for this call.
ZuzuChatSheet::~ZuzuChatSheet() { m_ctl->close(); }

// Call this before the sheet is shown in a window: the height is then right from the start. The
// event filter on the window lets eventFilter() refit the sheet when that window is resized.
void ZuzuChatSheet::setScreen(QWidget* window) {
    m_screen = window;
    if (window) window->installEventFilter(this);
    fitHeight();
}

int ZuzuChatSheet::heightForWidth(int) const {
    // The window the sheet rises in is its screen (the desktop has no
    // on-screen keyboard); the sheet is built before it joins that window.
    const QWidget* win = m_screen ? static_cast<const QWidget*>(m_screen.data()) : window();
    // Before the sheet has a parent, window() returns the sheet itself, whose height would make
    // the rule circular. In that case, and without a screen, 844 stands in for the window height.
    return ZuzuChatController::sheetHeight(win && win != this ? win->height() : 844, 0);
}

void ZuzuChatSheet::fitHeight() {
    // The host takes at least the content's minimum, so the rule is held as
    // the minimum and follows the window as it is resized.
    setMinimumHeight(heightForWidth(width()));
}

QSize ZuzuChatSheet::sizeHint() const { return QSize(560, heightForWidth(560)); }

QString ZuzuChatSheet::subtitleText() const { return m_ctl->subtitle(); }

bool ZuzuChatSheet::showsWelcome() const { return m_main->currentWidget() == m_welcomeScroll; }

QList<ZuzuBubble*> ZuzuChatSheet::bubbles() const {
    QList<ZuzuBubble*> out;
    // The layout also holds the closing stretch, whose widget() is null; the cast then gives null
    // and the item is skipped.
    for (int i = 0; i < m_list->count(); ++i)
        if (auto* b = qobject_cast<ZuzuBubble*>(m_list->itemAt(i)->widget())) out.append(b);
    return out;
}

QStringList ZuzuChatSheet::noticeTexts() const { return m_noticeTexts; }

QWidget* ZuzuChatSheet::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    // Room around the glass buttons for their shadows.
    row->setContentsMargins(0, 8, 8, 10);
    row->setSpacing(10);
    row->addWidget(new ZuzuAvatar(38), 0, Qt::AlignVCenter);
    auto* titles = new QWidget;
    auto* tc = new QVBoxLayout(titles);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(0);
    tc->addWidget(new TovraTextView(u"ZuZu"_s, [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); },
                                    {.maxLines = 1, .wrap = false}));
    m_subtitle = new TovraTextView(subtitleText(), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.inkSoft, .size = 9});
    }, {.maxLines = 1, .wrap = false, .ellipsis = true});
    m_subtitle->setObjectName(u"zuzu-subtitle"_s);
    tc->addWidget(m_subtitle);
    row->addWidget(titles, 1, Qt::AlignVCenter);
    auto* persona = new TovraGlassIconButton(strokeSvg(ZuzuAvatarButton::sparklePath(), 2), u"性格"_s, 36);
    auto* fresh = new TovraGlassIconButton(strokeSvg(kZuzuChatPlus, 2), u"新对话"_s, 36);
    auto* close = new TovraGlassIconButton(strokeSvg(kZuzuChatCross, 2), u"关闭"_s, 36);
    connect(persona, &Pressable::activated, this, [this] { editPersona(); });
    connect(fresh, &Pressable::activated, this, [this] { m_ctl->clear(); });
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    for (auto* b : {persona, fresh, close}) row->addWidget(b, 0, Qt::AlignVCenter);
    return header;
}

// Returns a page without a parent, which rebuild() puts into the scroll area. Deed mode shows the
// rule notice and leaves m_suggestions alone; otherwise the chips are built and m_suggestions
// points to their container.
QWidget* ZuzuChatSheet::buildWelcome() {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(8, 20, 8, 12);
    col->setSpacing(10);
    col->addWidget(new ZuzuAvatar(64), 0, Qt::AlignHCenter);
    col->addWidget(new TovraTextView(u"你好呀，我是 ZuZu"_s, [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); },
                                     {.alignment = Qt::AlignHCenter | Qt::AlignTop}));
    const bool deed = m_ctl->goodDeed();
    col->addWidget(zuzuText(deed ? u"今天抽到下签也别慌。跟我说说你今天做的一件好事，我帮你转运一次。"_s : u"今天想聊点什么？"_s, 14,
                            false, Qt::AlignHCenter | Qt::AlignTop));
    if (deed) {
        // Remembers which rule text was chosen, so the app state watcher can tell a real sign-in
        // or sign-out from other state changes.
        m_welcomeSignedIn = AppState::instance().signedIn();
        auto* rule = new ZuzuNotice(m_welcomeSignedIn ? kZuzuDeedRuleMember : kZuzuDeedRuleGuest, ZuzuNotice::Tone::mint);
        rule->setObjectName(u"zuzu-deed-rule"_s);
        col->addWidget(rule);
    } else {
        col->addSpacing(6);
        col->addWidget(zuzuText(u"可以试试"_s, 12, true));
        auto* wrap = new TovraWrap(8);
        m_suggestions = wrap;
        for (const QString& s : ZuzuChatController::suggestions()) {
            auto* chip = new ZuzuSuggestionChip(s);
            chip->setObjectName(u"zuzu-suggestion"_s);
            // The text is captured by value because s refers to a list that is gone after the
            // loop. It is sent directly, without passing through the input field.
            connect(chip, &Pressable::activated, this, [this, s] { m_ctl->send(s); });
            wrap->addWidget(chip);
        }
        col->addWidget(wrap);
    }
    // The stretch pushes the notice about AI content to the bottom of the page when there is room
    // to spare.
    col->addStretch(1);
    col->addWidget(zuzuText(u"AI 生成内容仅供参考；文字与图片会发送至第三方 AI 服务处理，请勿发送敏感信息。"_s, 10, true,
                            Qt::AlignHCenter | Qt::AlignTop));
    return body;
}

QWidget* ZuzuChatSheet::buildInputBar() {
    auto* bar = new QWidget;
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);

    m_preview = new QWidget;
    auto* pr = new QHBoxLayout(m_preview);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(10);
    auto* holder = new QWidget;
    // The holder is larger than the picture so the remove button can stick out at the top right.
    // The picture covers x 0–58 and y 6–64, the button x 46–66 and y 0–20, so they overlap by 12
    // by 14.
    holder->setFixedSize(66, 64);
    m_previewImage = new ZuzuLocalImage(QString(), 58, 58, holder);
    m_previewImage->move(0, 6);
    auto* remove = new TovraGlassIconButton(strokeSvg(kZuzuChatCross, 2.4), u"移除图片"_s, 20, holder);
    remove->move(46, 0);
    connect(remove, &Pressable::activated, this, [this] { m_ctl->removePickedImage(); });
    pr->addWidget(holder);
    pr->addWidget(zuzuText(u"图片会和文字一起发给 ZuZu"_s, 12, true), 1, Qt::AlignVCenter);
    col->addWidget(m_preview);

    m_listeningRow = new ZuzuPendingIndicator(u"正在聆听…说完点一下麦克风停止"_s);
    m_listeningRow->setObjectName(u"zuzu-listening"_s);
    col->addWidget(m_listeningRow);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_imageButton = new TovraGlassIconButton(strokeSvg(kZuzuChatImage, 1.9), u"图片"_s, 34);
    connect(m_imageButton, &Pressable::activated, this, [this] { m_ctl->pickImage(); });  // not awaited
    // The spinner has the button's size, 34 by 34, and syncInputBar() shows one or the other, so
    // the rest of the row does not shift while a picture is being read.
    m_imageSpinner = new ZuzuPendingIndicator(QString());
    m_imageSpinner->setFixedSize(34, 34);
    m_imageSpinner->setAccessibleName(u"正在读取图片"_s);
    m_mic = new TovraGlassIconButton(strokeSvg(kZuzuChatMic, 1.9), u"语音输入"_s, 34);
    // Holding and tapping are reported apart. Comparing the Pressed bit before and after gives one
    // micDown() per press and one micUp() per release, and ignores changes of other bits such as
    // hover; a completed tap arrives through activated.
    connect(m_mic, &Pressable::stateChangedSignal, this, [this](Pressable::State old, Pressable::State now) {
        const bool was = old & Pressable::Pressed;
        const bool is = now & Pressable::Pressed;
        if (!was && is) m_ctl->micDown();
        if (was && !is) m_ctl->micUp();
    });
    connect(m_mic, &Pressable::activated, this, [this] { m_ctl->micTap(); });
    m_field = new TovraField({.hint = u"和 ZuZu 聊聊…"_s});
    m_field->setObjectName(u"zuzu-input"_s);
    m_field->lineEdit()->setAccessibleName(u"和 ZuZu 聊聊"_s);
    connect(m_field, &TovraField::textChanged, this, [this](const QString& t) {
        // Text set by inputReplaced is skipped here, because it came from the controller.
        if (!m_syncingField) m_ctl->setInput(t);
    });
    connect(m_field->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // The field's text is handed over once more right before sending, so send() starts from
        // what the field shows at this moment. The send button does the same.
        m_ctl->setInput(m_field->text());
        m_ctl->send();
    });
    m_send = new ZuzuSendButton;
    connect(m_send, &Pressable::activated, this, [this] {
        m_ctl->setInput(m_field->text());
        m_ctl->send();
    });
    row->addWidget(m_imageButton, 0, Qt::AlignBottom);
    row->addWidget(m_imageSpinner, 0, Qt::AlignBottom);
    row->addWidget(m_mic, 0, Qt::AlignBottom);
    row->addWidget(m_field, 1, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    col->addLayout(row);
    // Tab order follows the row: image, microphone, field, send.
    setTabOrder(m_imageButton, m_mic);
    // The tab order names the inner line edit, not the TovraField around it, since the line edit
    // is what takes the keyboard input.
    setTabOrder(m_mic, m_field->lineEdit());
    setTabOrder(m_field->lineEdit(), m_send);
    // Lets eventFilter() see Esc before the line edit handles it.
    m_field->lineEdit()->installEventFilter(this);
    return bar;
}

// Safe to call repeatedly: each step compares with or updates what is already there. An empty
// message list shows the welcome page, so clearing the conversation leads back to it.
void ZuzuChatSheet::rebuild() {
    m_subtitle->setText(subtitleText());
    syncNotices();
    const bool empty = m_ctl->messages().isEmpty();
    if (empty) {
        if (!m_welcome) {
            // The old chip container goes away with the old page, and buildWelcome() sets the
            // pointer again only outside deed mode, so it is cleared first.
            m_suggestions = nullptr;
            m_welcome = buildWelcome();
            // setWidget() would delete the previous page at once. Taking it out first and using
            // deleteLater() keeps it alive until control is back in the event loop, in case one of
            // its own widgets is still handling an event.
            QWidget* old = m_welcomeScroll->takeWidget();
            m_welcomeScroll->setWidget(m_welcome);
            if (old) old->deleteLater();
            fitSuggestions();
        }
        m_main->setCurrentWidget(m_welcomeScroll);
    } else {
        m_main->setCurrentWidget(m_listScroll);
    }
    syncBubbles();
    syncInputBar();
}

void ZuzuChatSheet::syncNotices() {
    QStringList texts;
    QList<std::pair<QString, ZuzuNotice::Tone>> wanted;
    if (m_ctl->cardNotice()) wanted.append({kZuzuCardNotice, ZuzuNotice::Tone::accent});
    if (m_ctl->goodDeed() && m_ctl->deedPassed()) wanted.append({kZuzuTurnNotice, ZuzuNotice::Tone::mint});
    for (const auto& w : wanted) texts.append(w.first);
    // Unchanged texts leave the notices alone, so the frequent calls from rebuild() do not
    // recreate them.
    if (texts == m_noticeTexts) return;
    m_noticeTexts = texts;
    // takeAt() hands the layout item to the caller, so the item is deleted here, separately from
    // the widget it refers to.
    while (QLayoutItem* it = m_notices->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    for (const auto& [text, tone] : wanted) m_notices->addWidget(new ZuzuNotice(text, tone));
    m_notices->parentWidget()->setVisible(!wanted.isEmpty());
}

// Matches bubbles to messages by the message's address. A bubble keeps its own handle on the
// message, so that address cannot be reused by a new message while the bubble exists.
void ZuzuChatSheet::syncBubbles() {
    const ZuzuMessageList& list = m_ctl->messages();
    QHash<ZuzuChatMessage*, ZuzuBubble*> kept;
    // 76 % of the sheet, cut to whole pixels: a width of 560 gives 425. Below 320 the width counts
    // as 320, giving 243, which also covers a sheet that has not been laid out yet. event() uses
    // the same rule on resize.
    const int maxWidth = int(0.76 * std::max(width(), 320));
    // Drop the bubbles of messages that left the list ("新对话").
    for (auto it = m_bubbles.begin(); it != m_bubbles.end(); ++it) {
        bool present = false;
        for (const ZuzuMessage& m : list) present = present || m.get() == it.key();
        if (!present) {
            // Leaving the layout now keeps the indexes below equal to message positions. hide() is
            // needed because deleteLater() leaves the widget on screen until the event loop gets
            // to it.
            m_list->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    int at = 0;
    for (const ZuzuMessage& m : list) {
        ZuzuBubble* b = m_bubbles.value(m.get());
        if (!b) {
            ZuzuBubble::Actions actions;
            // The callbacks hold the message by value and the controller by a guarded pointer, so
            // one that runs after the controller is gone does nothing.
            QPointer<ZuzuChatController> ctl(m_ctl);
            actions.confirm = [ctl, m](ZuzuDraftOutcome::Feature f, int i) {
                if (ctl) ctl->confirmDraft(m, f, i);  // not awaited
            };
            actions.discard = [ctl, m](ZuzuDraftOutcome::Feature f, int i) {
                if (ctl) ctl->discardDraft(m, f, i);
            };
            actions.confirmAll = [ctl, m] {
                if (ctl) ctl->confirmAll(m);  // not awaited
            };
            actions.discardAll = [ctl, m] {
                if (ctl) ctl->discardAll(m);
            };
            actions.publish = [ctl, m] {
                if (ctl) ctl->publishDeed(m);  // not awaited
            };
            b = new ZuzuBubble(m, std::move(actions));
            // A new bubble goes in at its message's index. Kept bubbles are not moved, so this
            // relies on the remaining messages keeping their order.
            m_list->insertWidget(at, b);
        } else {
            b->sync();
        }
        b->setMaxBubbleWidth(maxWidth);
        kept.insert(m.get(), b);
        ++at;
    }
    // Swapping in the new map also drops the entries of removed bubbles, so no pointer to a widget
    // awaiting deletion stays behind.
    m_bubbles = kept;
}

// Shows the session state in the input bar. Colours are read here as well, which is why event()
// calls it again after a skin change.
void ZuzuChatSheet::syncInputBar() {
    ZuzuChatSession& s = m_ctl->session();
    m_preview->setVisible(s.pickedImage.has_value());
    // The picture is touched only when there is one; after removal the hidden preview keeps the
    // old picture until the next is chosen.
    if (s.pickedImage) m_previewImage->setDataUrl(*s.pickedImage);
    m_listeningRow->setVisible(m_ctl->listening());
    m_imageButton->setVisible(!s.pickingImage);
    m_imageSpinner->setVisible(s.pickingImage);
    m_imageButton->setActive(!s.busy);
    m_mic->setIcon(strokeSvg(m_ctl->listening() ? kZuzuChatStop : kZuzuChatMic, 1.9));
    const TovraColors c = TovraContext::c(this);
    // An empty optional takes the listening colour away again, so icon, tint, icon colour and
    // spoken name all switch together.
    m_mic->setTint(m_ctl->listening() ? std::optional<QColor>(c.accentLt) : std::nullopt);
    m_mic->setIconColor(m_ctl->listening() ? std::optional<QColor>(c.accentInk) : std::nullopt);
    m_mic->setAccessibleName(m_ctl->listening() ? u"停止语音输入"_s : u"语音输入"_s);
    m_send->setBusy(s.busy);
}

void ZuzuChatSheet::scrollToEnd(bool) {
    // The jump is instant; the range grows when the layout has taken the
    // new text, and the list follows it from there.
    m_followEnd = true;
    QScrollBar* bar = m_listScroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ZuzuChatSheet::fitSuggestions() {
    // A scroll area sizes its content by its minimum, not by height for
    // width: the chips' rows are given the height they need at this width.
    if (!m_suggestions) return;
    // Subtracts the sheet's side margins (16 + 16) and the welcome page's (8 + 8): a sheet 560
    // wide leaves 512 for the chips. The floor of 120 keeps the value usable before the first
    // layout.
    const int w = std::max(120, width() - 32 - 16);
    m_suggestions->setMinimumHeight(m_suggestions->heightForWidth(w));
}

void ZuzuChatSheet::editPersona() {
    QPointer<ZuzuChatSheet> self(this);
    // The guarded pointer is a parameter, not a capture: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    [](QPointer<ZuzuChatSheet> sheet) -> QCoro::Task<> {
        QCoro::Task<> editing = showZuzuPersonaSheet(sheet);
        co_await std::move(editing);
        // The sheet may have been closed while the persona sheet was open, so the pointer is
        // checked again after the wait.
        if (sheet) sheet->m_subtitle->setText(sheet->subtitleText());
    }(self);  // not awaited
}

bool ZuzuChatSheet::event(QEvent* e) {
    // Such an event can arrive before the input bar exists. m_send is created after the other
    // widgets that syncInputBar() uses, so testing it covers them all.
    if (TovraContext::isSkinChange(e) && m_send) syncInputBar();
    if (e->type() == QEvent::Resize) {
        fitSuggestions();
        const int maxWidth = int(0.76 * std::max(width(), 320));
        for (ZuzuBubble* b : m_bubbles) b->setMaxBubbleWidth(maxWidth);
    }
    return QWidget::event(e);
}

bool ZuzuChatSheet::eventFilter(QObject* watched, QEvent* e) {
    // The resize is only observed; the event goes on to the window as usual.
    if (watched == m_screen && e->type() == QEvent::Resize) fitHeight();
    // The field's Esc closes the sheet like everywhere else.
    if (watched == m_field->lineEdit() && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && m_field->text().isEmpty()) {
        // Reached only with an empty field. With text in it, Esc goes on to the line edit and the
        // sheet stays open, so a half-written message is not lost to one key press.
        tovraCloseRoute(this);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- opening

QCoro::Task<> showZuzuChat(const QWidget* context, ZuzuChatController::Options options) {
    // Without a context widget the app's theme decides. The barrier is black at 60 % (0x99 of 255)
    // in dark mode and 40 % (0x66) in light mode.
    const bool dark = context ? TovraContext::c(context).dark : TovraContext::theme().colors().dark;
    TovraSheetArgs args;
    args.barrierColor = dark ? QColor(0, 0, 0, 0x99) : QColor(0, 0, 0, 0x66);
    args.isScrollControlled = true;
    args.maxWidth = 720;
    // The window is held by a guarded pointer because the builder runs later; if it is gone by
    // then, setScreen() gets null and the height falls back to the sheet's own window or 844.
    QPointer<QWidget> screen(context ? context->window() : nullptr);
    TovraContentBuilder build = [options, screen](Route&) -> QWidget* {
        auto* sheet = new ZuzuChatSheet(options);
        sheet->setScreen(screen);
        return sheet;
    };
    // The coroutine's frame keeps args and build alive during this wait, and the returned task
    // finishes when the sheet's own task does.
    co_await showTovraSheet(context, args, build);
}

void installZuzuChat() {
    // Translates the app-wide options into the controller's; the deed callback is moved because o
    // is this call's own copy.
    setAiChatOpener([](const QWidget* context, AiChatOptions o) -> QCoro::Task<> {
        return showZuzuChat(context, {.goodDeed = o.goodDeed, .onGoodDeed = std::move(o.onGoodDeed)});
    });
}
