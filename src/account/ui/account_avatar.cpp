/*
 * Paints the account's rounded tile and lays the avatar picture over it as a masked child widget.
 * refresh() reads the app state and creates, reuses or drops that child; paintEvent() draws the
 * tile and, until the picture is shown, the letter or person icon. The two meet in the child's
 * phase, which decides whether the fallback is needed.
 */
#include "account/ui/account_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "services/api.h"
#include "state/app_state.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "theme/text_style.h"

namespace {
const QString kAvatarPersonIcon = QStringLiteral("<path d=\"M20 21v-2a4 4 0 0 0-4-4H8a4 4 0 0 0-4 4v2\"/><circle cx=\"12\" cy=\"7\" r=\"4\"/>");
}  // namespace

TovraAccountAvatar::TovraAccountAvatar(const Look& look, QWidget* parent) : QWidget(parent), m_look(look) {
    setFixedSize(look.size, look.size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    AppScope::watch(this, [this] { refresh(); });
    refresh();
}

// Signed out gives guestText; an empty result makes paintEvent() draw the person icon.
QString TovraAccountAvatar::fallbackText() const {
    const auto& user = AppState::instance().user();
    if (!user) return m_look.guestText;
    return user->name.isEmpty() ? QStringLiteral("友") : user->name.left(1);
}

void TovraAccountAvatar::refresh() {
    const auto& user = AppState::instance().user();
    const QString url = user ? Api::imageUrl(user->av) : QString();
    // With an unchanged address the picture is kept and only the tile is repainted, which covers a
    // changed name.
    if (url != m_url) {
        m_url = url;
        if (url.isEmpty()) {
            delete m_image;
            m_image = nullptr;
        } else {
            if (!m_image) {
                m_image = new AppImage(this);
                m_image->setFit(AppImage::Fit::cover);
                m_image->setDecodeWidth(m_look.decodeWidth);
                m_image->setGeometry(rect());
                QPainterPath path;
                path.addRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
                // The child paints over this widget, so its corners need a mask of their own; the
                // tile's rounding does not clip it. The fixed size lets the mask be built once.
                m_image->setMask(QRegion(path.toFillPolygon().toPolygon()));
                m_image->show();
            }
            m_image->setSource(url);
        }
    }
    update();
}

void TovraAccountAvatar::resizeEvent(QResizeEvent*) {
    if (m_image) m_image->setGeometry(rect());
}

void TovraAccountAvatar::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1 px border falls on whole pixels instead of being smeared over two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool failed = m_image && m_image->phase() == AppImage::Phase::failed;
    p.setPen(m_look.border ? QPen(c.line, 1) : Qt::NoPen);
    p.setBrush(failed ? c.surface : c.surface2);
    p.drawRoundedRect(r, m_look.radius, m_look.radius);
    if (m_image && m_image->phase() == AppImage::Phase::shown) return;
    const QString letter = fallbackText();
    if (letter.isEmpty()) {
        const double s = m_look.iconSize;
        AppIcon::paint(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), strokeSvg(kAvatarPersonIcon, 2.0), c.ink2);
    } else {
        TovraText::paint(p, r, letter, TovraContext::heading(c, {.color = c.ink2, .height = 1.0, .size = m_look.letterSize}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }
}
