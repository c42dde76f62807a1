#pragma once
// The headless side of the post composer and the report sheet. The composer
// holds the text, up to three pictures (as the picker compressed them), one
// voice clip and the one-second record ticker; publishing sends the post,
// asks for the day's card draw only when pictures went with it and hands
// the created post back. The report draft holds the reason and the note.
// Toasts go out through message(); a controller that is gone when a reply
// lands changes nothing.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "community/community_feed.h"
#include "community/voice_recorder.h"
#include "services/models.h"

struct CommunityPendingImage {
    QString dataUrl;   // what the request carries
    QByteArray bytes;  // decoded once, for the thumbnail
};

class CommunityComposer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 3;
    static constexpr int kImageWidth = 1400;
    static constexpr int kImageQuality = 82;

    // ticker: the record ticker (nullptr: a Qt timer).
    explicit CommunityComposer(std::unique_ptr<CommunityPollTimer> ticker = nullptr, QObject* parent = nullptr);
    // A recording still running is thrown away.
    ~CommunityComposer() override;

    // Characters as UTF-16 units, with " 字".
    static QString counterText(const QString& text);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    const QList<CommunityPendingImage>& images() const { return m_images; }
    const std::optional<VoiceResult>& clip() const { return m_clip; }
    bool recording() const { return m_recording; }
    int recordedSeconds() const { return m_seconds; }
    bool sending() const { return m_sending; }
    const QString& error() const { return m_error; }

    // False (and a toast) with three pictures already.
    bool addImage(const QString& dataUrl);
    void removeImage(int index);
    void dropClip();
    QCoro::Task<> pick(bool camera = false);
    QCoro::Task<> toggleRecord();
    QCoro::Task<> stopAtLimit();
    // The created post, or nullopt (then error() or a toast says why).
    QCoro::Task<std::optional<Post>> send();

signals:
    void changed();
    void message(const QString& toast);

private:
    void tick();
    std::unique_ptr<CommunityPollTimer> m_ticker;
    QString m_text;
    QList<CommunityPendingImage> m_images;
    std::optional<VoiceResult> m_clip;
    bool m_recording = false;
    int m_seconds = 0;
    bool m_sending = false;
    QString m_error;
};

class CommunityReportDraft : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoteLimit = 200;
    static constexpr int kQuoteLimit = 80;
    static const QStringList& reasons();
    // The trimmed preview cut to 80 UTF-16 units and "…"; empty for none.
    static QString quote(const QString& preview);

    struct Target {
        QString type;  // "post" or "comment"
        QString postId;
        std::optional<QString> commentId;
        QString targetNick;
    };
    explicit CommunityReportDraft(Target target, QObject* parent = nullptr);

    const Target& target() const { return m_target; }
    void choose(const QString& reason);
    const QString& reason() const { return m_reason; }
    // Typing clears the error.
    void setNote(const QString& note);
    const QString& error() const { return m_error; }
    bool submitting() const { return m_submitting; }
    // True once the back end has the report.
    QCoro::Task<bool> submit();

signals:
    void changed();

private:
    Target m_target;
    QString m_reason;
    QString m_note;
    QString m_error;
    bool m_submitting = false;
};
