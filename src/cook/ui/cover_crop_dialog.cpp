/*
 * Lets the user pan and zoom a picture behind a square frame and cuts the framed part out as a
 * JPEG. showCoverCrop opens the dialog, which decodes the bytes once, keeps the full picture for
 * the cut and gives the view a smaller copy to paint. View and cut share one frame side and one
 * fit, so the view's transform is all that is needed to find the cut. The JPEG travels back as the
 * route's result; closing without one counts as cancelled.
 */
#include "cook/ui/cover_crop_dialog.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "cook/ui/cook_controls.h"
#include "widgets/app_toast.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace CoverCropUi {

QImage cropDecode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so that the size used for the fit and the cut is
    // that of the upright picture. A failed read gives a null image, which the dialog tests for.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    return img;
}

// The on-screen copy: at most 900 pixels wide.
QImage cropPreview(const QImage& full) {
    // Never enlarges: 1800 x 1200 becomes 900 x 600, while 800 x 600 stays as it is.
    if (full.isNull() || full.width() <= 900) return full;
    return full.scaledToWidth(900, Qt::SmoothTransformation);
}

QWidget* cropClear() {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

}  // namespace CoverCropUi

using namespace CoverCropUi;

// ---------------------------------------------------------------- view

CookCropView::CookCropView(QImage preview, double frame, CoverCrop::Fit fit, QWidget* parent)
    : TovraPanZoomView(parent), m_preview(std::move(preview)), m_frame(frame), m_fit(fit) {
    setObjectName(u"cook-crop-view"_s);
    setAccessibleName(u"裁切取景框"_s);
    setFocusPolicy(Qt::StrongFocus);
    // The widget needs whole pixels; m_frame keeps the unrounded side for the limits in
    // keepCovered().
    setFixedSize(int(std::round(frame)), int(std::round(frame)));
    setScaleLimits(1.0, 4.0);
    // Connected before reset(), so that the starting view is held to the limits too.
    connect(this, &TovraPanZoomView::viewChanged, this, &CookCropView::keepCovered);
    reset();
}

void CookCropView::reset() { setView(1.0, QPointF(m_fit.tx, m_fit.ty)); }

// Keeps the picture over the whole frame by holding each offset between frame minus scaled size
// and 0. With a frame of 300 and a fitted width of 450, x may run from -150 to 0 at scale 1 and
// from -600 to 0 at scale 2; an x of 20 goes back to 0. The min with 0 keeps the lower limit from
// passing the upper one, which std::clamp does not allow.
void CookCropView::keepCovered() {
    if (m_clamping) return;
    const double z = scale();
    const double minX = std::min(0.0, m_frame - m_fit.viewW * z);
    const double minY = std::min(0.0, m_frame - m_fit.viewH * z);
    const QPointF o(std::clamp(offset().x(), minX, 0.0), std::clamp(offset().y(), minY, 0.0));
    if (o == offset()) return;
    // setView can report a change and so call this method again; the flag ends that inner call at
    // once.
    m_clamping = true;
    setView(z, o);
    m_clamping = false;
}

void CookCropView::paintEvent(QPaintEvent*) {
    // The frame: bg2 clipped to the small radius, the picture through the view's transform, the guides.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), AppRadii::small(), AppRadii::small());
    p.setClipPath(clip);
    p.fillRect(rect(), TovraContext::c(this).bg2);
    // The view's transform must cover the picture only. After restore() the guides are drawn in
    // widget coordinates, so they neither move nor thicken with the zoom, and the rounded clip set
    // earlier still holds.
    p.save();
    p.setTransform(viewTransform(), true);
    paintScene(p);
    p.restore();
    paintOver(p);
}

void CookCropView::paintScene(QPainter& p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn at the fitted size, not at the preview's pixel size, so shrinking the preview does not
    // shift the framing.
    p.drawImage(QRectF(0, 0, m_fit.viewW, m_fit.viewH), m_preview);
}

void CookCropView::paintOver(QPainter& p) {
    // Thirds in ink at 140 of 255, a 2-pixel border at 230.
    const TovraColors c = TovraContext::c(this);
    const double l = width();
    // Off for the thirds, to keep the one-pixel lines sharp. A side of 300 puts them at 100 and
    // 200.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ColorMath::withAlpha(c.ink, 140), 1));
    for (int i = 1; i <= 2; ++i) {
        p.drawLine(QPointF(i * l / 3, 0), QPointF(i * l / 3, l));
        p.drawLine(QPointF(0, i * l / 3), QPointF(l, i * l / 3));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(ColorMath::withAlpha(c.ink, 230), 2));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so an inset of 1 keeps its full width of 2 inside the
    // widget.
    p.drawRect(QRectF(1, 1, l - 2, l - 2));
    if (hasFocus()) {
        p.setPen(QPen(ColorMath::withAlpha(c.accent, 200), 2));
        p.drawRoundedRect(QRectF(3, 3, l - 6, l - 6), AppRadii::small(), AppRadii::small());
    }
}

void CookCropView::keyPressEvent(QKeyEvent* e) {
    // Arrows pan by 12 pixels, as a drag would.
    const double step = 12;
    QPointF d;
    switch (e->key()) {
    // Left pushes the picture to the right, which brings more of its left side into the frame.
    case Qt::Key_Left: d = QPointF(step, 0); break;
    case Qt::Key_Right: d = QPointF(-step, 0); break;
    case Qt::Key_Up: d = QPointF(0, step); break;
    case Qt::Key_Down: d = QPointF(0, -step); break;
    default: TovraPanZoomView::keyPressEvent(e); return;
    }
    panBy(d);
    e->accept();
}

bool CookCropView::event(QEvent* e) {
    // The colours are read while painting, so a repaint is enough to take on a new skin.
    if (TovraContext::isSkinChange(e)) update();
    return TovraPanZoomView::event(e);
}

// ---------------------------------------------------------------- dialog

CookCoverCropDialog::CookCoverCropDialog(const QByteArray& bytes, double windowWidth, QWidget* parent)
    : QWidget(parent), m_image(cropDecode(bytes)) {
    setObjectName(u"cook-crop-dialog"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* inner = cropClear();
    auto* col = new QVBoxLayout(inner);
    // With an unreadable picture there is only a message and a close button. m_view and m_done are
    // not set up here, so the methods below must test them before use.
    if (m_image.isNull()) {
        col->setContentsMargins(18, 18, 18, 18);
        col->setSpacing(0);
        auto* title = new TovraLabel(u"这张图读不出来"_s, TovraLabel::heading(20));
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        col->addSpacing(6);
        auto* line = new TovraLabel(u"换一张图片再试"_s, TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }));
        line->setAlignment(Qt::AlignCenter);
        col->addWidget(line);
        col->addSpacing(14);
        auto* close = new AccentButton(u"关闭"_s);
        close->setHeight(42);
        close->setObjectName(u"cook-crop-close"_s);
        connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
        col->addWidget(close);
        m_cancel = close;
        inner->setMinimumWidth(260);
    } else {
        m_frame = CoverCrop::frameSide(windowWidth);
        m_fit = CoverCrop::fit(m_image.size(), m_frame);
        col->setContentsMargins(16, 14, 16, 12);
        col->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->addWidget(new TovraLabel(u"裁切封面"_s, TovraLabel::heading(20)), 1);
        auto* reset = new CookGlassButton(
            new TovraLabel(u"重置"_s, TovraLabel::body(11, [](const TovraColors& c) { return c.ink2; }, 500)),
            {.tint = [](const TovraColors& c) { return c.surface2; }, .height = 30, .label = u"重置"_s});
        reset->setObjectName(u"cook-crop-reset"_s);
        m_reset = reset;
        head->addWidget(reset);
        col->addLayout(head);
        col->addSpacing(3);
        col->addWidget(new TovraLabel(u"单指拖动 · 双指缩放 · 自由取景"_s,
                                      TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; })));
        col->addSpacing(12);
        // The view gets the reduced copy; m_image stays at full size for the cut.
        m_view = new CookCropView(cropPreview(m_image), m_frame, m_fit);
        col->addWidget(m_view, 0, Qt::AlignHCenter);
        connect(reset, &Pressable::activated, m_view, &CookCropView::reset);
        col->addSpacing(12);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* cancel = new AccentButton(u"取消"_s);
        cancel->setOutline(true);
        cancel->setHeight(42);
        cancel->setObjectName(u"cook-crop-cancel"_s);
        m_done = new AccentButton(u"完成"_s);
        m_done->setHeight(42);
        m_done->setObjectName(u"cook-crop-done"_s);
        row->addWidget(cancel, 1);
        row->addWidget(m_done, 1);
        col->addLayout(row);
        m_cancel = cancel;
        connect(cancel, &Pressable::activated, this, [this] {
            if (!m_busy) tovraCloseRoute(this);
        });
        connect(m_done, &Pressable::activated, this, &CookCoverCropDialog::done);
        // The frame plus the 16 margins left and right: a frame of 300 gives 332.
        inner->setFixedWidth(int(std::round(m_frame)) + 32);
    }
    auto* panel = new TovraGlassPanel(inner, AppRadii::inner());
    panel->setPadding(QMargins(0, 0, 0, 0));
    // The navigator keeps 16 around a dialog; with these 2 the panel sits 18 in.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(panel);
    setFocusProxy(m_view ? static_cast<QWidget*>(m_view) : m_cancel);
}

Pressable* CookCoverCropDialog::doneButton() const { return m_done; }

CoverCrop::Cut CookCoverCropDialog::currentCut() const {
    if (!m_view) return {};
    // Worked out from the view's transform at the moment of the call, so it follows the latest pan
    // and zoom.
    return CoverCrop::cutFor(m_image.size(), m_frame, m_fit.scale, m_view->viewTransform());
}

void CookCoverCropDialog::done() {
    if (m_busy || m_image.isNull()) return;
    // Blocks a second cut as well as cancel and Esc. It stays set after a successful cut, so the
    // route is not closed twice; only a failure clears it.
    m_busy = true;
    m_done->setLabel(u"裁切中…"_s);
    m_done->setHasHandler(false);
    // Both layouts store an AccentButton in m_cancel, which makes this cast valid.
    static_cast<AccentButton*>(m_cancel)->setHasHandler(false);
    const QByteArray jpeg = CoverCrop::cropJpeg(m_image, currentCut());
    if (!jpeg.isEmpty()) {
        tovraCloseRoute(this, QVariant(jpeg));
        return;
    }
    // An empty JPEG means the cut failed. The dialog stays open with its framing untouched and the
    // buttons work again, so the user can retry.
    m_busy = false;
    m_done->setLabel(u"完成"_s);
    m_done->setHasHandler(true);
    static_cast<AccentButton*>(m_cancel)->setHasHandler(true);
    AppToast::show(this, u"裁切失败，请重试"_s);
}

void CookCoverCropDialog::keyPressEvent(QKeyEvent* e) {
    // The route is not dismissible by the barrier; Esc still leaves, as "取消".
    if (e->key() == Qt::Key_Escape && !m_busy) {
        tovraCloseRoute(this);
        return;
    }
    // Enter cuts only while the frame has the focus. m_done is tested first because without a
    // picture m_view and focusWidget() could both be null and compare equal.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_done && focusWidget() == m_view) {
        done();
        return;
    }
    QWidget::keyPressEvent(e);
}

QCoro::Task<std::optional<QByteArray>> showCoverCrop(QWidget* context, QByteArray bytes) {
    const QWidget* win = context ? context->window() : nullptr;
    // Read once at opening, with 390 when there is no window; the frame keeps its side if the
    // window is resized later.
    const double width = win ? win->width() : 390;
    auto build = [bytes, width](Route&) -> QWidget* { return new CookCoverCropDialog(bytes, width); };
    const QVariant v = co_await showTovraDialog(context, build, false);
    // Closing without a result leaves a variant of another type, so the type tells cancelling from
    // a finished cut.
    if (v.typeId() != QMetaType::QByteArray) co_return std::nullopt;
    co_return v.toByteArray();
}
