/*
 * Draws a round avatar in layers: a bordered disc, then either the assistant's sparkle or a
 * fallback letter, with a child image on top for a URL. setSource creates, reuses or deletes that
 * child, and paintContent asks it for its phase to decide whether the letter is still needed. An
 * avatar starts out inactive until setTappable turns on clicks, focus and the hand cursor
 * together.
 */
#include "community/ui/community_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/tab_bar.h"

CommunityAvatar::CommunityAvatar(int size, const QString& url, const QString& fallback, bool assistant, QWidget* parent)
    : Pressable(parent), m_size(size), m_assistant(assistant) {
    setFixedSize(size, size);
    setStyle({.pressedScale = 0.94, .radius = size / 2.0, .hoverLift = 0, .hoverShadow = false});
    setTappable(false);
    setSource(url, fallback);
}

QString CommunityAvatar::letterOf(const QString& name, const QString& placeholder) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return placeholder;
    // One character, not half of a surrogate pair.
    return n.at(0).isHighSurrogate() && n.size() > 1 ? n.left(2) : n.left(1);
}

void CommunityAvatar::setTappable(bool on) {
    setActive(on);
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CommunityAvatar::setSource(const QString& url, const QString& fallback) {
    m_fallback = fallback;
    // With the same URL the picture is left alone and only a new letter is painted. The assistant
    // returns here too, so it stores no URL and creates no image.
    if (m_assistant || url == m_url) {
        update();
        return;
    }
    m_url = url;
    if (url.isEmpty()) {
        delete m_image;
        m_image = nullptr;
    } else {
        if (!m_image) {
            m_image = new AppImage(this);
            // The image covers the whole avatar, so without this it would take the clicks meant
            // for the avatar.
            m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_image->setFit(AppImage::Fit::cover);
            m_image->setDecodeWidth(3 * m_size);
            m_image->setGeometry(rect());
            QPainterPath path;
            path.addEllipse(QRectF(rect()));
            // A widget mask clips the square picture to the circle, since the child paints itself
            // outside paintContent.
            m_image->setMask(QRegion(path.toFillPolygon().toPolygon()));
            // A failed load needs a repaint of the avatar for the letter to stand in.
            connect(m_image, &AppImage::failed, this, [this] { update(); });
            m_image->show();
        }
        m_image->setSource(url);
    }
    update();
}

void CommunityAvatar::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF r = contentRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.line, 1));
    p.setBrush(m_assistant ? c.accentLt : c.surface2);
    p.drawEllipse(r);
    if (m_assistant) {
        const double s = 0.5 * m_size;
        AppIcon::paint(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s),
                       strokeSvg(ZuzuAvatarButton::sparklePath(), 2.2), c.accentInk);
        return;
    }
    // Until the picture is shown, while it loads or after it failed, the letter is drawn beneath
    // it.
    if (m_image && m_image->phase() == AppImage::Phase::shown) return;
    TovraText::paint(p, r, m_fallback,
                     TovraContext::heading(c, {.color = c.ink2, .height = 1.0, .size = std::max(11.0, 0.4 * m_size)}),
                     {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
}
