#pragma once
// VoiceBubble: one voice clip as a pill: a round play/pause button, a thin
// progress bar and the clip's length in seconds. The clip is either a data
// URL held in memory (not sent yet) or a path the back end serves. Each
// bubble owns its player, so several clips can play at once; a failure to
// play shows a toast and leaves the bubble ready to be tapped again.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "widgets/pressable.h"

class AudioPlayer;
class QTimer;

class VoiceBubble : public Pressable {
    Q_OBJECT
public:
    struct Clip {
        QString mime;
        QByteArray bytes;
    };
    // A data URL's MIME type ("audio/mp4" unless it names another) and bytes;
    // nullopt for text without a comma.
    static std::optional<Clip> parseDataUrl(const QString& url);

    VoiceBubble(const QString& source, int seconds, bool isLocal, int width, QWidget* parent = nullptr);
    ~VoiceBubble() override;

    // Another source stops the clip and resets the bar.
    void setClip(const QString& source, int seconds);
    QString source() const { return m_source; }
    bool playing() const { return m_playing; }
    // The bar's value, 0 … 1.
    double progress() const;
    qint64 lengthMs() const { return m_lengthMs; }
    QString label() const;
    QCoro::Task<> toggle();
    // Reads the player's position and end (a timer does this while playing).
    void poll();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return height() / 2.0; }
    bool event(QEvent* e) override;

private:
    void sync();
    void setPlaying(bool on);
    QString m_source;
    int m_seconds;
    bool m_local;
    int m_width;
    std::shared_ptr<AudioPlayer> m_player;
    bool m_playing = false;
    bool m_busy = false;
    qint64 m_positionMs = 0;
    qint64 m_lengthMs = 0;
    QTimer* m_poll = nullptr;
};
