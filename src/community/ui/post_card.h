#pragma once
// One community post as a card: the author row, the text folded at five
// lines, up to three pictures, the time, the like and comment actions, the
// comments not hidden by a block and an inline comment composer (text, one
// picture and one voice clip). The card
// sends nothing itself: every action goes to the host's hooks. A new value
// of the post (after a like or a comment) keeps what the composer holds.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "community/community_feed.h"
#include "community/voice_recorder.h"
#include "services/models.h"
#include "widgets/glass_surface.h"
#include "widgets/pressable.h"

class AppImage;
class CommunityAvatar;
class FoldableText;
class QLineEdit;
class QVBoxLayout;
class TovraButton;
class TovraChip;
class TovraGlassIconButton;
class TovraPillAction;
class TovraTextField;
class TovraTextView;

struct CommunityCardHooks {
    using TagOf = std::function<QString(int)>;
    std::function<void()> openUser;  // none: the avatar does not react
    std::function<void()> like;
    std::function<void()> deletePost;
    std::function<QCoro::Task<bool>(CommunityCommentDraft)> comment;
    std::function<void(PostComment)> deleteComment;
    std::function<void(QStringList paths, int index, TagOf tagOf, int decodeWidth)> viewImages;
    std::function<void()> report;  // none: the menus offer no report
    std::function<void(PostComment)> reportComment;
    std::function<void(QString nick)> block;
};

// A picked picture waiting to be sent, decoded once from its bytes.
class CommunityLocalImage : public QWidget {
public:
    CommunityLocalImage(int side, double radius, QWidget* parent = nullptr);
    void setDataUrl(const QString& url);
    void setBytes(const QByteArray& bytes);
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_url;
    QImage m_image;
    double m_radius;
};

// A comment's row: a tap answers it, a long press (or the menu key) deletes
// one's own or opens the menu of someone else's.
class CommunityCommentRow : public Pressable {
    Q_OBJECT
public:
    CommunityCommentRow(const PostComment& comment, QWidget* parent = nullptr);
    const PostComment& comment() const { return m_comment; }
    Pressable* thumbnail() const { return m_thumb; }
    // The relative time again, read from the clock now.
    void refreshTime();
    QString shownTime() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

signals:
    void thumbnailTapped();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    PostComment m_comment;
    Pressable* m_thumb = nullptr;
    TovraTextView* m_when = nullptr;
};

class CommunityPostCard : public TovraCard {
    Q_OBJECT
public:
    CommunityPostCard(const Post& post, CommunityCardHooks hooks, QWidget* parent = nullptr);
    ~CommunityPostCard() override;

    void setPost(const Post& post);
    const Post& post() const { return m_post; }
    // Larger actions in the side-navigation and dual-screen layouts.
    void setLarge(bool on);

    // What the card shows (tests).
    CommunityAvatar* avatar() const { return m_avatar; }
    class VoiceBubble* voiceBubble() const { return m_voice; }
    QString likeLabel() const;
    QString commentLabel() const;
    TovraPillAction* likeAction() const { return m_like; }
    TovraPillAction* commentAction() const { return m_commentAction; }
    TovraGlassIconButton* deleteButton() const { return m_delete; }
    TovraGlassIconButton* moreButton() const { return m_more; }
    FoldableText* textView() const { return m_text; }
    QList<Pressable*> imageTiles() const { return m_imageTiles; }
    QList<CommunityCommentRow*> commentRows() const { return m_commentRows; }
    bool composerOpen() const { return m_composerOpen; }
    bool sending() const { return m_sending; }
    std::optional<PostComment> replyTarget() const { return m_replyTo; }
    std::optional<QString> pendingImage() const { return m_pendingImage; }
    const std::optional<VoiceResult>& pendingClip() const { return m_pendingClip; }
    bool recording() const { return m_recording; }
    int recordedSeconds() const { return m_recordSeconds; }
    TovraGlassIconButton* micButton() const { return m_mic; }
    class VoiceBubble* pendingClipBubble() const { return m_attachClip; }
    QWidget* recordingLine() const { return m_recordLine; }
    TovraTextField* commentField() const { return m_field; }
    TovraButton* sendButton() const { return m_send; }
    QString timeText() const;
    // What the card's time line reads now.
    QString shownTime() const;
    // The post's and its comments' relative times again, from the clock now.
    void refreshTimes();

    // The composer, as the card's controls drive it.
    void openComment(std::optional<PostComment> replyTo = std::nullopt);
    QCoro::Task<> send();
    QCoro::Task<> pickImage();
    void setPendingImage(std::optional<QString> dataUrl);
    QCoro::Task<> toggleRecord();
    QCoro::Task<> stopRecordAtLimit();
    // Tests: the one-second record ticker of cards made from now on
    // (empty: a Qt timer).
    static void setRecordTickerFactory(std::function<std::unique_ptr<CommunityPollTimer>()> make);
    // The menu of a nickname; "report" or "block" or nothing.
    QCoro::Task<> showActions(QString nick, std::function<void()> report);
    QCoro::Task<> confirmDeleteComment(PostComment comment);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildImages();
    void syncVoice();
    void syncActions();
    void syncComments();
    void syncComposer();
    void onFieldFocusLost();
    void refocus();
    Post m_post;
    CommunityCardHooks m_hooks;
    bool m_large = false;
    QVBoxLayout* m_column = nullptr;
    CommunityAvatar* m_avatar = nullptr;
    TovraTextView* m_nick = nullptr;
    TovraChip* m_anon = nullptr;
    TovraGlassIconButton* m_delete = nullptr;
    TovraGlassIconButton* m_more = nullptr;
    FoldableText* m_text = nullptr;
    QWidget* m_images = nullptr;
    QList<Pressable*> m_imageTiles;
    QWidget* m_voiceSlot = nullptr;
    class VoiceBubble* m_voice = nullptr;
    TovraTextView* m_time = nullptr;
    TovraPillAction* m_like = nullptr;
    TovraPillAction* m_commentAction = nullptr;
    QWidget* m_commentsBox = nullptr;
    QVBoxLayout* m_commentsLayout = nullptr;
    QList<CommunityCommentRow*> m_commentRows;
    QList<PostComment> m_shownComments;
    bool m_commentsSynced = false;
    // The composer.
    QWidget* m_composer = nullptr;
    QWidget* m_replyLine = nullptr;
    TovraTextView* m_replyText = nullptr;
    QWidget* m_recordLine = nullptr;
    TovraTextView* m_recordText = nullptr;
    QWidget* m_attachLine = nullptr;
    class CommunityLocalImage* m_attachImage = nullptr;
    class VoiceBubble* m_attachClip = nullptr;
    QWidget* m_attachClipSlot = nullptr;
    TovraGlassIconButton* m_mic = nullptr;
    TovraTextField* m_field = nullptr;
    TovraGlassIconButton* m_picture = nullptr;
    TovraButton* m_send = nullptr;
    bool m_composerOpen = false;
    bool m_sending = false;
    std::optional<PostComment> m_replyTo;
    std::optional<QString> m_pendingImage;
    std::optional<VoiceResult> m_pendingClip;
    bool m_recording = false;
    int m_recordSeconds = 0;
    std::unique_ptr<CommunityPollTimer> m_recordTicker;
    qint64 m_lastPointerDown = 0;
};
