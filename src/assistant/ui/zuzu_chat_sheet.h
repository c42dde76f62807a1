#pragma once
// The assistant's chat sheet: header with the persona, notices, the welcome
// screen or the messages, and the input bar (image, microphone, field,
// send). It paints ZuzuChatController's state and forwards input to it.
//
//     co_await showZuzuChat(this);                       // the ordinary chat
//     co_await showZuzuChat(this, {.goodDeed = true, .onGoodDeed = ...});

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "assistant/zuzu_chat_controller.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TovraField;
class TovraGlassIconButton;
class TovraTextView;
class ZuzuBubble;
class ZuzuLocalImage;
class ZuzuNotice;
class ZuzuPendingIndicator;
class ZuzuSendButton;

class ZuzuChatSheet : public QWidget {
    Q_OBJECT
public:
    explicit ZuzuChatSheet(ZuzuChatController::Options options = {}, QWidget* parent = nullptr);
    ~ZuzuChatSheet() override;

    ZuzuChatController& controller() { return *m_ctl; }
    TovraField* field() const { return m_field; }
    QString subtitleText() const;
    bool showsWelcome() const;
    QList<ZuzuBubble*> bubbles() const;
    // The notices on show, top to bottom.
    QStringList noticeTexts() const;

    // The window whose height the sheet's height follows.
    void setScreen(QWidget* window);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void rebuild();
    void syncBubbles();
    void syncInputBar();
    void syncNotices();
    void scrollToEnd(bool animated);
    QWidget* buildHeader();
    QWidget* buildWelcome();
    QWidget* buildInputBar();
    void editPersona();
    void fitSuggestions();
    void fitHeight();

    ZuzuChatController* m_ctl = nullptr;
    TovraTextView* m_subtitle = nullptr;
    QVBoxLayout* m_notices = nullptr;
    QStackedWidget* m_main = nullptr;
    QScrollArea* m_welcomeScroll = nullptr;
    QWidget* m_welcome = nullptr;
    bool m_welcomeSignedIn = false;
    class TovraWrap* m_suggestions = nullptr;
    QScrollArea* m_listScroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    QHash<ZuzuChatMessage*, ZuzuBubble*> m_bubbles;
    QWidget* m_preview = nullptr;
    ZuzuLocalImage* m_previewImage = nullptr;
    QWidget* m_listeningRow = nullptr;
    TovraGlassIconButton* m_imageButton = nullptr;
    ZuzuPendingIndicator* m_imageSpinner = nullptr;
    TovraGlassIconButton* m_mic = nullptr;
    TovraField* m_field = nullptr;
    ZuzuSendButton* m_send = nullptr;
    QStringList m_noticeTexts;
    bool m_syncingField = false;
    bool m_followEnd = true;
    QPointer<QWidget> m_screen;
};

// Opens the chat sheet on the root navigator and completes when it closes.
QCoro::Task<> showZuzuChat(const QWidget* context, ZuzuChatController::Options options = {});
// The persona editor; completes when it closes.
QCoro::Task<> showZuzuPersonaSheet(const QWidget* context);
// Makes every assistant entry of the app open this sheet.
void installZuzuChat();
