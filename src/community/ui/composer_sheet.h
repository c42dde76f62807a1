#pragma once
// The sheet in which a signed-in user writes a post: text, up to three
// pictures, one voice clip; "发布" sends it and hands the created post back.
// installCommunitySheets() plugs this sheet and the report sheet into the feed.

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

#include "services/models.h"

class AccentButton;
class CommunityComposer;
class CommunityPollTimer;
class QHBoxLayout;
class TovraField;
class TovraGlassIconButton;
class TovraPillAction;
class TovraTextView;
class VoiceBubble;

class CommunityComposerSheet : public QWidget {
    Q_OBJECT
public:
    // ticker: the record ticker (nullptr: a Qt timer).
    explicit CommunityComposerSheet(std::unique_ptr<CommunityPollTimer> ticker = nullptr, QWidget* parent = nullptr);
    CommunityComposer* composer() const { return m_composer; }
    const std::optional<Post>& posted() const { return m_posted; }

    TovraField* textField() const { return m_text; }
    QList<TovraGlassIconButton*> thumbnailCrosses() const { return m_crosses; }
    TovraGlassIconButton* pictureButton() const { return m_picture; }
    TovraGlassIconButton* cameraButton() const { return m_camera; }
    TovraGlassIconButton* micButton() const { return m_mic; }
    AccentButton* publishButton() const { return m_publish; }
    VoiceBubble* clipBubble() const { return m_bubble; }
    QString counterText() const;
    QString recordingText() const;  // empty while not recording
    QString errorText() const;      // empty while hidden
    QCoro::Task<> publish();
    // A fixed share of the window, whatever the body holds.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override { return QSize(560, heightForWidth(560)); }

signals:
    void postCreated(const Post& post);

protected:
    bool event(QEvent* e) override;

private:
    void sync();
    void rebuildThumbnails();
    CommunityComposer* m_composer;
    std::optional<Post> m_posted;
    TovraField* m_text = nullptr;
    QWidget* m_thumbs = nullptr;
    QHBoxLayout* m_thumbRow = nullptr;
    QList<TovraGlassIconButton*> m_crosses;
    int m_thumbCount = -1;
    QWidget* m_recordLine = nullptr;
    TovraTextView* m_recordText = nullptr;
    QWidget* m_clipLine = nullptr;
    QWidget* m_clipHolder = nullptr;
    VoiceBubble* m_bubble = nullptr;
    TovraTextView* m_counter = nullptr;
    TovraTextView* m_error = nullptr;
    TovraGlassIconButton* m_picture = nullptr;
    TovraGlassIconButton* m_camera = nullptr;
    TovraGlassIconButton* m_mic = nullptr;
    AccentButton* m_publish = nullptr;
};

// The created post, or nothing when the sheet closed without one.
QCoro::Task<std::optional<Post>> showCommunityComposer(QWidget* context);
void installCommunitySheets();
