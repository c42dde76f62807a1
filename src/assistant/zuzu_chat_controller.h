#pragma once
// The rules of one open chat sheet: what a send does, how a reply streams
// in, the good-deed review, "新对话", the header's subtitle and the sheet's
// height, the card notice, dictation into the field (tap versus 420 ms hold)
// and the picked image. The sheet only paints this state and forwards input.
// Drafts and the deed's community post wait here for the user's decision;
// nothing is written before a confirmation.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "assistant/zuzu_chat_session.h"
#include "toolkit/notifier.h"

class MotionTimer;

class ZuzuChatController : public Notifier {
    Q_OBJECT
public:
    struct Options {
        bool goodDeed = false;
        std::function<void()> onGoodDeed{};
    };

    static constexpr int kMinHeight = 360;
    static constexpr int kHoldMs = 420;
    static constexpr int kStopWaitMs = 3000;
    static constexpr int kPickMaxWidth = 1600;
    static constexpr int kPickQuality = 90;
    static constexpr int kImageMaxSide = 1280;
    static constexpr int kImageQuality = 84;
    static constexpr int kImageLimit = 307200;

    static const QString kNoVoice;       // "当前设备暂不支持语音输入，可以先打字。"
    static const QString kNotHeard;      // "没有听清，再说一次试试。"
    static const QString kImageFailed;   // "图片读取失败，换一张试试"

    explicit ZuzuChatController(QObject* parent = nullptr);
    explicit ZuzuChatController(Options options, QObject* parent = nullptr);
    ~ZuzuChatController() override;

    // 90 % of what the keyboard leaves, at least 360, never more than that.
    static int sheetHeight(int screenHeight, int keyboardHeight);
    static QString subtitleFor(bool goodDeed, const QString& persona);
    // The six suggestions of the welcome screen.
    static const QStringList& suggestions();

    bool goodDeed() const { return m_options.goodDeed; }
    QString subtitle() const;
    ZuzuChatSession& session() { return *m_session; }
    const ZuzuChatSession& session() const { return *m_session; }
    // The list this sheet shows: the deed list in good-deed mode.
    ZuzuMessageList& messages() const;
    bool busy() const { return m_session->busy; }
    bool deedPassed() const { return m_session->deedPassed; }
    bool cardNotice() const { return m_cardNotice; }
    bool listening() const { return m_listening; }
    bool heldDown() const { return m_heldDown; }
    bool isOpen() const { return !m_closed; }

    // The field's text; the sheet reports every edit.
    QString input() const { return m_input; }
    void setInput(const QString& text) { m_input = text; }

    // After the first frame: the first chat of the card day grants a draw.
    QCoro::Task<> opened();
    // Sends the given text (a suggestion, without the picked image) or the
    // field's text with the picked image. Ignored while a reply runs and
    // for an empty send.
    void send(std::optional<QString> text = std::nullopt);
    void clear();
    // The sheet is closing: a running reply finishes into its message but
    // is no longer read for drafts; dictation is cancelled.
    void close();

    QCoro::Task<> pickImage();
    void removePickedImage();

    void toggleVoice();
    QCoro::Task<> toggleVoiceTask();
    void micDown();
    void micUp();
    void micTap();

    QCoro::Task<> confirmDraft(ZuzuMessage message, ZuzuDraftOutcome::Feature feature, int index);
    void discardDraft(ZuzuMessage message, ZuzuDraftOutcome::Feature feature, int index);
    QCoro::Task<> confirmAll(ZuzuMessage message);
    void discardAll(ZuzuMessage message);
    QCoro::Task<> publishDeed(ZuzuMessage confirmation);

signals:
    void toastRequested(const QString& text);
    // Dictation or a send set the field's text.
    void inputReplaced(const QString& text);
    void scrollToEnd(bool animated);

private:
    QCoro::Task<> streamReply(ZuzuMessage target);

    Options m_options;
    ZuzuChatSession* m_session = nullptr;
    MotionTimer* m_holdTimer = nullptr;
    QString m_input;
    QString m_dictationBase;
    bool m_cardNotice = false;
    bool m_listening = false;
    bool m_heldDown = false;
    bool m_closed = false;
};
