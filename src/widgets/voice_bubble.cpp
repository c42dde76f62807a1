#include "widgets/voice_bubble.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "services/api.h"
#include "services/audio.h"
#include "theme/color_math.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_toast.h"

std::optional<VoiceBubble::Clip> VoiceBubble::parseDataUrl(const QString& url) {
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    const QString header = url.left(comma);
    QString mime;
    if (header.startsWith(QLatin1String("data:"))) {
        mime = header.mid(5);
        const qsizetype semi = mime.indexOf(QLatin1Char(';'));
        if (semi >= 0) mime.truncate(semi);
    }
    if (mime.isEmpty()) mime = QStringLiteral("audio/mp4");
    return Clip{mime, QByteArray::fromBase64(url.mid(comma + 1).toLatin1())};
}

VoiceBubble::VoiceBubble(const QString& source, int seconds, bool isLocal, int width, QWidget* parent)
    : Pressable(parent), m_source(source), m_seconds(seconds), m_local(isLocal), m_width(width),
      m_player(AudioLayer::instance().createPlayer()), m_lengthMs(qint64(seconds) * 1000) {
    setObjectName(QStringLiteral("voice-bubble"));
    setActive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, [this] { poll(); });
    connect(this, &Pressable::activated, this, [this] { toggle(); });
    sync();
}

VoiceBubble::~VoiceBubble() {
    // Released at once: the task only drops the voice.
    if (m_player) m_player->dispose();
}

void VoiceBubble::setClip(const QString& source, int seconds) {
    if (source == m_source) {
        if (seconds != m_seconds) {
            m_seconds = seconds;
            m_lengthMs = qint64(seconds) * 1000;
            sync();
        }
        return;
    }
    m_source = source;
    m_seconds = seconds;
    m_player->stop();
    m_positionMs = 0;
    m_lengthMs = qint64(seconds) * 1000;
    setPlaying(false);
    sync();
}

double VoiceBubble::progress() const {
    const qint64 total = m_lengthMs >= 1 ? m_lengthMs : qint64(m_seconds) * 1000;
    if (total <= 0) return 0;
    return std::clamp(double(m_positionMs) / double(total), 0.0, 1.0);
}

QString VoiceBubble::label() const { return QString::number(m_seconds) + QLatin1Char('"'); }

void VoiceBubble::setPlaying(bool on) {
    m_playing = on;
    if (on) m_poll->start();
    else m_poll->stop();
    setAccessibleName(on ? QStringLiteral("暂停语音") : QStringLiteral("播放语音"));
    update();
}

void VoiceBubble::poll() {
    if (!m_playing) return;
    if (!m_player->isPlaying()) {
        // Played to its end.
        m_positionMs = 0;
        setPlaying(false);
        return;
    }
    m_positionMs = m_player->positionMs();
    update();
}

QCoro::Task<> VoiceBubble::toggle() {
    if (m_busy) co_return;
    QPointer<VoiceBubble> self = this;
    std::shared_ptr<AudioPlayer> player = m_player;
    if (m_playing) {
        m_positionMs = player->positionMs();
        co_await player->pause();
        if (self) setPlaying(false);
        co_return;
    }
    m_busy = true;
    bool ok = false;
    try {
        AudioSource source;
        if (m_local) {
            const std::optional<Clip> clip = parseDataUrl(m_source);
            if (!clip) throw AudioException(QStringLiteral("invalid data url"));
            // The decoder reads the container itself; the type is for the log.
            qDebug("voice: playing %s, %lld bytes", qPrintable(clip->mime), qint64(clip->bytes.size()));
            source = AudioSource::memory(clip->bytes);
        } else {
            source = AudioSource::url(Api::imageUrl(m_source));
        }
        co_await player->setSource(source);
        if (!self) co_return;
        const std::optional<qint64> length = co_await player->duration();
        if (!self) co_return;
        if (length && *length > 0) m_lengthMs = *length;
        co_await player->resume();
        ok = true;
    } catch (...) {
    }
    if (!self) co_return;
    m_busy = false;
    if (!ok) {
        AppToast::show(this, QStringLiteral("语音播放失败"));
        update();
        co_return;
    }
    m_positionMs = 0;
    setPlaying(true);
}

void VoiceBubble::sync() {
    const TovraColors c = TovraContext::c(this);
    setStyle({.pressedScale = 0.97, .radius = 19, .hoverFill = ColorMath::withAlpha(c.ink, 10), .hoverLift = 0,
              .hoverShadow = false});
    setAccessibleName(m_playing ? QStringLiteral("暂停语音") : QStringLiteral("播放语音"));
    setAccessibleDescription(label());
    updateGeometry();
    update();
}

QSize VoiceBubble::sizeHint() const { return QSize(m_width, 38); }

void VoiceBubble::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF r = contentRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ColorMath::withAlpha(c.accent, 90), 1));
    p.setBrush(ColorMath::withAlpha(c.accent, 26));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    // The round button.
    const QRectF knob(r.left() + 5, r.center().y() - 14, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(knob);
    p.setBrush(c.onAccent);
    const QPointF m = knob.center();
    if (m_playing) {
        p.drawRoundedRect(QRectF(m.x() - 5, m.y() - 6, 3.6, 12), 1.2, 1.2);
        p.drawRoundedRect(QRectF(m.x() + 1.4, m.y() - 6, 3.6, 12), 1.2, 1.2);
    } else {
        QPainterPath tri;
        tri.moveTo(m.x() - 3.5, m.y() - 6.5);
        tri.lineTo(m.x() + 6.5, m.y());
        tri.lineTo(m.x() - 3.5, m.y() + 6.5);
        tri.closeSubpath();
        p.drawPath(tri);
    }

    // The length, then the bar between button and length.
    const TovraTextStyle ts = TovraContext::body(c, {.color = c.ink2, .height = 1.0, .size = 12.5, .weight = 600});
    const QString text = label();
    const double tw = std::ceil(TovraText::measure(text, ts, 0, {.maxLines = 1, .wrap = false}).width());
    const QRectF textRect(r.right() - 12 - tw, r.top(), tw + 1, r.height());
    TovraText::paint(p, textRect, text, ts, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    const double left = knob.right() + 10, right = textRect.left() - 10;
    if (right > left) {
        const QRectF track(left, r.center().y() - 2, right - left, 4);
        p.setBrush(ColorMath::withAlpha(c.ink, 30));
        p.drawRoundedRect(track, 2, 2);
        const double v = progress();
        if (v > 0) {
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(4.0, track.width() * v), track.height()), 2, 2);
        }
    }
}

bool VoiceBubble::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) sync();
    return Pressable::event(e);
}
