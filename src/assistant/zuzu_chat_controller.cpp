/*
 * Turns what the user does in one chat sheet into changes of the session and its message list,
 * then notifies so the sheet repaints. A send appends the user's message and sets busy; it then
 * streams a reply into a pending message or, in good-deed mode before a deed has passed, starts
 * the review. busy and pickingImage act as locks on sends, image picks and dictation. Waits can
 * outlast the controller, so coroutines hold a QPointer to it and test it before touching members
 * again. close() is final, and late results are dropped after it.
 */
#include "assistant/zuzu_chat_controller.h"

#include <algorithm>

#include "assistant/speech_input.h"
#include "assistant/zuzu_actions.h"
#include "assistant/zuzu_good_deed.h"
#include "assistant/zuzu_persona.h"
#include "services/media.h"
#include "state/app_state.h"
#include "toolkit/clock.h"
#include "toolkit/motion_timer.h"

using namespace Qt::StringLiterals;

const QString ZuzuChatController::kNoVoice = u"当前设备暂不支持语音输入，可以先打字。"_s;
const QString ZuzuChatController::kNotHeard = u"没有听清，再说一次试试。"_s;
const QString ZuzuChatController::kImageFailed = u"图片读取失败，换一张试试"_s;

ZuzuChatController::ZuzuChatController(Options options, QObject* parent)
    : Notifier(parent), m_options(std::move(options)) {
    // Every opening in good-deed mode starts a fresh review.
    if (m_options.goodDeed) ZuzuChatSession::deedHistory().clear();
    // Owned as a QObject child. Children are deleted after the destructor body, so close() can
    // still use the session there.
    m_session = new ZuzuChatSession(this);
    m_session->messages = &messages();
    m_holdTimer = new MotionTimer(this);
    // Passes session changes on, such as each streamed chunk, so the sheet needs to watch this
    // object alone.
    connect(m_session, &Notifier::changed, this, &Notifier::notify);
}

ZuzuChatController::ZuzuChatController(QObject* parent) : ZuzuChatController(Options{}, parent) {}

ZuzuChatController::~ZuzuChatController() { close(); }

// Screen 800 with keyboard 300 leaves 500, so the height is 450. Screen 600 with keyboard 300
// leaves 300: 270 is raised to the minimum 360, then capped at 300. The cap comes last, so the
// sheet does not grow past the free space.
int ZuzuChatController::sheetHeight(int screenHeight, int keyboardHeight) {
    const int available = std::max(0, screenHeight - std::max(0, keyboardHeight));
    return std::min(available, std::max(kMinHeight, int(available * 0.9)));
}

// Good-deed mode wins over a persona, and a persona of blanks counts as none.
QString ZuzuChatController::subtitleFor(bool goodDeed, const QString& persona) {
    if (goodDeed) return u"分享好事 · 转运一次"_s;
    if (!persona.trimmed().isEmpty()) return u"性格 · "_s + ZuzuPersona::labelFor(persona);
    return u"嘴硬心软 · 极速回答"_s;
}

const QStringList& ZuzuChatController::suggestions() {
    static const QStringList list{
        u"午饭 35 块，记一下"_s, u"记个 12 月 5 日的生日"_s, u"帮我写一句手账文案"_s,
        u"今天吃什么？"_s,       u"社区怎么玩？"_s,           u"安慰一下我"_s,
    };
    return list;
}

QString ZuzuChatController::subtitle() const { return subtitleFor(goodDeed(), AppState::instance().zuzuPersona()); }

ZuzuMessageList& ZuzuChatController::messages() const {
    return m_options.goodDeed ? ZuzuChatSession::deedHistory() : ZuzuChatSession::history();
}

QCoro::Task<> ZuzuChatController::opened() {
    QPointer<ZuzuChatController> self(this);
    bool granted = false;
    try {
        QCoro::Task<bool> granting = AppState::instance().grantChatCardDraw();
        granted = co_await std::move(granting);
    } catch (...) {
        granted = false;  // quietly: no notice
    }
    // The sheet may have closed or been destroyed during the wait.
    if (!self || self->m_closed || !granted) co_return;
    self->m_cardNotice = true;
    self->notify();
}

void ZuzuChatController::send(std::optional<QString> text) {
    if (m_closed || m_session->busy) return;
    // A given text replaces the field's text for this send. An empty body still goes out when the
    // field is sent with a picked image.
    const QString body = (text ? *text : m_input).trimmed();
    const std::optional<QString> image = text ? std::nullopt : m_session->pickedImage;
    if (body.isEmpty() && !image) return;

    m_input.clear();
    emit inputReplaced(QString());
    m_session->messages = &messages();
    ZuzuMessage user = ZuzuChatSession::addUser(body, image);
    m_session->pickedImage.reset();
    // Must be in the list before the reply starts, because the request is built from that list.
    messages().append(user);
    // Set before any asynchronous work starts, so a second send returns at the top. The reply or
    // the review clears it when it ends.
    m_session->busy = true;
    notify();
    emit scrollToEnd(true);

    // Once a deed has passed, further sends in good-deed mode get ordinary streamed replies, still
    // in the deed list.
    if (!goodDeed() || deedPassed()) {
        // Appended while still pending: the sheet has a bubble to show, and buildRequestMessages()
        // skips it, so the request ends with the user's message.
        ZuzuMessage pending = ZuzuChatSession::addAssistant();
        messages().append(pending);
        notify();
        emit scrollToEnd(true);
        streamReply(pending);  // not awaited: the reply runs on its own
        return;
    }
    QPointer<ZuzuChatController> self(this);
    ZuzuGoodDeed::review(QPointer<ZuzuChatSession>(m_session), user,
                         [self] {
                             if (self && self->m_options.onGoodDeed) self->m_options.onGoodDeed();
                         },
                         [self] {
                             if (self) emit self->scrollToEnd(true);
                         });  // not awaited
}

QCoro::Task<> ZuzuChatController::streamReply(ZuzuMessage target) {
    QPointer<ZuzuChatController> self(this);
    const bool deed = goodDeed();
    m_session->messages = &messages();
    // The context and the persona are read afresh for every reply.
    m_session->streamer = [deed](OrderedJson::Array request, AiChunkSink sink) -> QCoro::Task<> {
        return AiService::streamChat(std::move(request), ZuzuActions::systemContext(deed, Clock::now()),
                                     AppState::instance().zuzuPersona(), std::move(sink));
    };
    m_session->errorText = &ZuzuChatSession::classifyError;
    // The update callback checks m_closed as well as the pointer: a closed sheet is not scrolled,
    // though its reply keeps filling the message.
    QCoro::Task<> running = m_session->runAssistantStream(
        target, ZuzuActions::replyHandler(QPointer<ZuzuChatSession>(m_session)), [self] {
            if (self && !self->m_closed) emit self->scrollToEnd(true);
        });
    co_await std::move(running);
}

void ZuzuChatController::clear() {
    // A running reply or review still writes to its message, which would vanish from the list if
    // it were cleared now.
    if (m_session->busy) return;
    messages().clear();
    // In good-deed mode the next send is reviewed again.
    m_session->deedPassed = false;
    m_session->pickedImage.reset();
    notify();
}

void ZuzuChatController::close() {
    // The destructor calls this again after an explicit close, so a second call must do nothing.
    if (m_closed) return;
    // Set before dictation is cancelled, so a callback arriving from the cancel finds the sheet
    // closed and changes nothing.
    m_closed = true;
    if (m_holdTimer) m_holdTimer->stop();
    m_session->close();
    if (m_listening || SpeechInput::watchdogActive()) SpeechInput::cancel();  // not awaited
    m_listening = false;
}

// ---------------------------------------------------------------- image

QCoro::Task<> ZuzuChatController::pickImage() {
    if (m_closed || m_session->pickingImage || m_session->busy) co_return;
    QPointer<ZuzuChatController> self(this);
    // Blocks a second pick and the start of dictation until this one has ended.
    m_session->pickingImage = true;
    notify();
    bool failed = false;
    try {
        QCoro::Task<std::optional<QByteArray>> picking = MediaService::pickImageBytes(kPickMaxWidth, kPickQuality);
        const std::optional<QByteArray> bytes = co_await std::move(picking);
        // No bytes means nothing was chosen: no toast appears and an earlier picked image stays.
        if (bytes && !bytes->isEmpty()) {
            QCoro::Task<QByteArray> shrinking =
                MediaService::compressCookImage(*bytes, kImageMaxSide, kImageQuality, kImageLimit);
            const QByteArray jpeg = co_await std::move(shrinking);
            if (self && !self->m_closed) self->m_session->pickedImage = MediaService::dataUrl(jpeg);
        }
    } catch (...) {
        // Covers picking and compressing alike; both end in the same toast below.
        failed = true;
    }
    if (!self || self->m_closed) co_return;
    if (failed) emit self->toastRequested(kImageFailed);
    self->m_session->pickingImage = false;
    self->notify();
}

void ZuzuChatController::removePickedImage() {
    if (!m_session->pickedImage) return;
    m_session->pickedImage.reset();
    notify();
}

// ---------------------------------------------------------------- dictation

void ZuzuChatController::toggleVoice() { toggleVoiceTask(); }  // not awaited

// One entry point for both directions: it stops when listening and starts otherwise.
QCoro::Task<> ZuzuChatController::toggleVoiceTask() {
    if (m_closed || m_session->busy || m_session->pickingImage) co_return;
    QPointer<ZuzuChatController> self(this);
    if (m_listening) {
        // Lowered before the wait, so the sheet shows the stop at once however long the recognizer
        // takes.
        m_listening = false;
        notify();
        QCoro::Task<bool> stopping = SpeechInput::withinVoid(SpeechInput::stop(), kStopWaitMs);
        co_await std::move(stopping);
        co_return;
    }
    QCoro::Task<std::optional<bool>> checking = SpeechInput::within(SpeechInput::ensureReady(), SpeechInput::kReadyWaitMs);
    // No answer from the readiness check counts as not ready.
    const bool ready = (co_await std::move(checking)).value_or(false);
    if (!self || self->m_closed) co_return;
    if (!ready) {
        emit self->toastRequested(kNoVoice);
        co_return;
    }
    // Keeps what was typed before dictation. Each result is joined to this base and not to the
    // current field, so results replace one another: base "买", then "牛奶", then "牛奶和面包" gives
    // "买牛奶和面包".
    m_dictationBase = m_input;
    // Raised before start(), so a callback that ends dictation while start() is still waiting is
    // not overwritten afterwards.
    m_listening = true;
    notify();
    // The recognizer's callbacks may arrive after the sheet has closed or been destroyed, so each
    // asks this first.
    auto live = [self] { return self && !self->m_closed; };
    QCoro::Task<bool> starting = SpeechInput::start(
        [self, live] {
            if (!live()) return;
            self->m_listening = false;
            self->notify();
        },
        [self, live](const QString&) {
            if (!live()) return;
            self->m_listening = false;
            self->notify();
            emit self->toastRequested(kNotHeard);
        },
        [self, live](const QString& words, bool final) {
            if (!live()) return;
            self->m_input = self->m_dictationBase + words.trimmed();
            emit self->inputReplaced(self->m_input);
            if (final) self->m_listening = false;
            self->notify();
            emit self->scrollToEnd(false);
        });
    const bool started = co_await std::move(starting);
    // Takes back the flag raised ahead of the start.
    if (!started && live()) {
        self->m_listening = false;
        self->notify();
    }
}

void ZuzuChatController::micDown() {
    if (m_closed || m_session->busy || m_session->pickingImage) return;
    // Each press starts as a tap; the timer turns it into a hold.
    m_heldDown = false;
    QPointer<ZuzuChatController> self(this);
    // Released after 300 ms, the press stays a tap and micTap() toggles dictation. Held for 500
    // ms, it becomes a hold at 420 ms and starts dictation, and micUp() stops it.
    m_holdTimer->start(kHoldMs, [self] {
        if (!self) return;
        self->m_heldDown = true;
        // A hold during running dictation must not toggle it off; the release does that.
        if (!self->m_listening) self->toggleVoice();
    });
}

void ZuzuChatController::micUp() {
    m_holdTimer->stop();
    // m_heldDown stays set here so that micTap() can recognise the tap that follows the hold.
    if (m_heldDown && m_listening) toggleVoice();
}

void ZuzuChatController::micTap() {
    if (m_heldDown) {
        m_heldDown = false;  // the tap that ends a hold does nothing else
        return;
    }
    if (m_session->busy || m_session->pickingImage) return;
    toggleVoice();
}

// ---------------------------------------------------------------- decisions on drafts

QCoro::Task<> ZuzuChatController::confirmDraft(ZuzuMessage message, ZuzuDraftOutcome::Feature feature, int index) {
    QPointer<ZuzuChatController> self(this);
    QCoro::Task<> confirming = ZuzuActions::confirmDraft(message, feature, index);
    // The task has already run up to its first wait, so this repaint shows any state it set by
    // then; the repaint after the wait shows the result.
    notify();
    co_await std::move(confirming);
    if (self) self->notify();
}

void ZuzuChatController::discardDraft(ZuzuMessage message, ZuzuDraftOutcome::Feature feature, int index) {
    if (!message) return;
    ZuzuActions::discardDraft(*message, feature, index);
    notify();
}

QCoro::Task<> ZuzuChatController::confirmAll(ZuzuMessage message) {
    QPointer<ZuzuChatController> self(this);
    QCoro::Task<> confirming = ZuzuActions::confirm(message);
    // Painted once when the writing has begun and again when it has ended, as in confirmDraft().
    notify();
    co_await std::move(confirming);
    if (self) self->notify();
}

void ZuzuChatController::discardAll(ZuzuMessage message) {
    if (!message) return;
    ZuzuActions::dismiss(*message);
    notify();
}

QCoro::Task<> ZuzuChatController::publishDeed(ZuzuMessage confirmation) {
    QPointer<ZuzuChatController> self(this);
    QCoro::Task<> publishing = ZuzuGoodDeed::publish(confirmation);
    // By now publish() has marked the post as publishing, or as failed when nobody is logged in,
    // and this repaint shows it.
    notify();
    co_await std::move(publishing);
    if (self) self->notify();
}
