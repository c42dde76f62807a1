#include "widgets/app_toast.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"

namespace {

constexpr int kFadeInMs = 180;
constexpr int kFadeOutMs = 140;
constexpr double kSideMargin = 24;
constexpr double kTop = 88;  // below the top safe area, which is 0 on the desktop
constexpr double kPadX = 16;
constexpr double kPadY = 10;
constexpr double kShadowRoom = 28;  // room around the pill for its shadow

QPointer<ToastBubble>& slot() {
    static QPointer<ToastBubble> s;
    return s;
}

TovraTextStyle toastStyle(const QWidget* w) {
    const TovraColors c = TovraContext::c(w);
    return TovraContext::body(c, {.color = c.bg, .size = 13});
}

TovraTextOptions toastText() { return {.alignment = Qt::AlignHCenter | Qt::AlignTop}; }

}  // namespace

void AppToast::show(const QWidget* context, const QString& message, int durationMs) {
    Navigator* nav = Navigator::root();
    if (!nav && context) nav = Navigator::of(context);
    if (!nav) return;
    // The old toast leaves at once, without its fade.
    if (ToastBubble* old = slot()) {
        slot() = nullptr;
        delete old;
    }
    auto* bubble = new ToastBubble(nav, message, durationMs);
    slot() = bubble;
    nav->addOverlay(bubble, false);
}

QWidget* AppToast::current() { return slot(); }

ToastBubble::ToastBubble(QWidget* overlay, QString message, int durationMs)
    : QWidget(overlay), m_message(std::move(message)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    overlay->installEventFilter(this);

    // The pill slides with the fade, so each frame places it again.
    // The pill slides with the fade, so each frame places it again. With
    // reduced motion the slide rests and only the fade runs.
    m_controller = new MotionValue(this, [this] {
        relayout();
        update();
    });
    m_controller->setFade(true);
    m_slide = new MotionValue(this, [this] { relayout(); }, 1.0);
    m_hold = new QVariantAnimation(this);
    m_hold->setStartValue(0.0);
    m_hold->setEndValue(1.0);
    m_hold->setDuration(std::max(0, durationMs));
    connect(m_hold, &QVariantAnimation::finished, this, &ToastBubble::dismiss);

    relayout();
    // The display time and the fade-in start together.
    m_controller->animate(0.0, 1.0, kFadeInMs);
    m_slide->animate(1.0, 0.0, kFadeInMs);
    m_hold->start();
}

void ToastBubble::dismiss() {
    m_slide->animateTo(1.0, kFadeOutMs);
    m_controller->animateTo(0.0, kFadeOutMs, TovraCurves::linear(), [this] {
        if (slot() == this) slot() = nullptr;
        deleteLater();
    });
}

double ToastBubble::opacity() const { return TovraCurves::easeOutQuint().valueForProgress(m_controller->value()); }

bool ToastBubble::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, e);
}

void ToastBubble::relayout() {
    QWidget* overlay = parentWidget();
    if (!overlay) return;
    const double band = std::max(0.0, overlay->width() - 2 * kSideMargin);
    const QSizeF text = TovraText::measure(m_message, toastStyle(this), std::max(1.0, band - 2 * kPadX), toastText());
    m_pill = QSizeF(std::min(band, std::ceil(text.width()) + 2 * kPadX), std::ceil(text.height()) + 2 * kPadY);
    // Slides down from 18 % of its own height above its place; with reduced
    // motion it only fades.
    const double raised = m_slide ? TovraCurves::easeOutQuint().valueForProgress(1 - m_slide->value()) : 1.0;
    const double slide = -0.18 * m_pill.height() * (1 - raised);
    const QRect area(int(kSideMargin - kShadowRoom), int(kTop + slide - kShadowRoom), int(band + 2 * kShadowRoom),
                     int(m_pill.height() + 2 * kShadowRoom));
    setGeometry(area);
}

QRectF ToastBubble::pillRect() const {
    return QRectF((width() - m_pill.width()) / 2, kShadowRoom, m_pill.width(), m_pill.height());
}

void ToastBubble::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const QRectF pill = pillRect();
    const double radius = pill.height() / 2;
    TovraShadowPainter::paint(p, pill, radius, AppShadows::card(c));
    QColor fill = c.ink;
    fill.setAlpha(240);
    QPainterPath path;
    path.addRoundedRect(pill, radius, radius);
    p.fillPath(path, fill);
    TovraText::paint(p, pill.adjusted(kPadX, kPadY, -kPadX, -kPadY), m_message, toastStyle(this), toastText());
}
