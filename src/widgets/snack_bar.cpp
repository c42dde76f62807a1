/*
 * Shows a message bar near the bottom of a navigator's overlay and keeps it in one shared slot, so
 * a new message takes the place of the old. showMessage() empties the slot, builds the bar, adds
 * it to the navigator and lays it out before showing it. After that the action button and the
 * timer can end the bar through hideCurrent(), and a resize of the overlay runs relayout() again.
 */
#include "widgets/snack_bar.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "theme/shadow_painter.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/text_button.h"

namespace SnackBarImpl {
constexpr int kMaxWidth = 560;
constexpr int kSide = 16;
constexpr int kBottom = 24;
constexpr int kPadX = 16;
constexpr int kPadY = 14;

// A QPointer, so the slot reads as null once the bar is destroyed, for instance along with its
// overlay.
QPointer<TovraSnackBar>& slot() {
    static QPointer<TovraSnackBar> s;
    return s;
}

TovraTextStyle textStyle(const QWidget* w) {
    const TovraColors c = TovraContext::c(w);
    return TovraContext::body(c, {.color = c.bg, .size = 14});
}
}  // namespace SnackBarImpl

TovraSnackBar* TovraSnackBar::showMessage(const QWidget* context, Options options) {
    Navigator* nav = Navigator::root();
    if (!nav && context) nav = Navigator::of(context);
    // Returns before hideCurrent(), so without a navigator a bar that is already up stays.
    if (!nav) return nullptr;
    hideCurrent();
    auto* bar = new TovraSnackBar(nav, std::move(options));
    SnackBarImpl::slot() = bar;
    nav->addOverlay(bar, false);
    bar->relayout();
    bar->show();
    bar->raise();
    return bar;
}

void TovraSnackBar::hideCurrent() {
    if (TovraSnackBar* old = SnackBarImpl::slot()) {
        // The deletion is deferred because this can run inside a signal of the bar's own button or
        // timer.
        SnackBarImpl::slot() = nullptr;
        old->hide();
        old->deleteLater();
    }
}

TovraSnackBar* TovraSnackBar::current() { return SnackBarImpl::slot(); }

TovraSnackBar::TovraSnackBar(QWidget* overlay, Options options) : QWidget(overlay), m_options(std::move(options)) {
    setObjectName(QStringLiteral("snack-bar"));
    setAccessibleName(m_options.text);
    overlay->installEventFilter(this);
    if (!m_options.actionLabel.isEmpty()) {
        m_action = new TovraTextButton(m_options.actionLabel, this);
        m_action->setObjectName(QStringLiteral("snack-bar-action"));
        connect(m_action, &Pressable::activated, this, [this] {
            // The action runs after the slot is emptied, so a message it shows is not hidden again
            // from here.
            auto action = m_options.action;
            if (SnackBarImpl::slot() == this) hideCurrent();
            if (action) action();
        });
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_options.durationMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        // Having an action does not hold the bar; keep does. A bar that has lost the slot must not
        // hide its successor.
        if (!m_options.keep && SnackBarImpl::slot() == this) hideCurrent();
    });
    m_timer->start();
}

bool TovraSnackBar::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, e);
}

void TovraSnackBar::relayout() {
    QWidget* overlay = parentWidget();
    if (!overlay) return;
    const int w = std::min(SnackBarImpl::kMaxWidth, overlay->width() - 2 * SnackBarImpl::kSide);
    const int actionW = m_action ? m_action->sizeHint().width() + 8 : 0;
    // With an overlay 400 wide, w is 368; an action 60 wide takes 68, so the text wraps at 268. A
    // text 40 high then makes a bar of 68, and one of 20 or less gives 48.
    const QSizeF t = TovraText::measure(m_options.text, SnackBarImpl::textStyle(this), w - 2 * SnackBarImpl::kPadX - actionW);
    const int h = std::max<int>(48, int(std::ceil(t.height())) + 2 * SnackBarImpl::kPadY);
    setGeometry((overlay->width() - w) / 2, overlay->height() - SnackBarImpl::kBottom - h, w, h);
    if (m_action) {
        const QSize s = m_action->sizeHint();
        m_action->setGeometry(w - SnackBarImpl::kPadX / 2 - s.width(), (h - s.height()) / 2, s.width(), s.height());
        const TovraColors c = TovraContext::c(this);
        m_action->setColor(c.dark ? c.accent2 : c.accent);
    }
}

void TovraSnackBar::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), AppRadii::small(), AppRadii::small());
    p.fillPath(path, c.ink);
    // Matches the width relayout() measured with, as the button was given its size hint there.
    const int actionW = m_action ? m_action->width() + 8 : 0;
    TovraText::paint(p, QRectF(SnackBarImpl::kPadX, 0, width() - 2 * SnackBarImpl::kPadX - actionW, height()),
                     m_options.text, SnackBarImpl::textStyle(this), {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
}
