/*
 * Shows pictures on black, one page widget per picture, laid side by side and shifted by a
 * fractional pager position. While zoomed, a page turns drags, wheel steps and pinches into its
 * own matrix; unzoomed, it reports drags to the viewer, which moves the pager. Arrow steps and
 * drag releases both animate the pager and hand it settleOn, the one place after construction
 * where the current page changes and the count, arrows, dots and page flags are brought in line.
 * The viewer mirrors the current page's zoom flag through zoomChanged and ignores paging drags
 * while it is set.
 */
#include "widgets/image_viewer.h"
#include "widgets/window_insets.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/modal.h"
#include "widgets/motion_views.h"
#include "widgets/pressable.h"
#include "widgets/tovra_button.h"

namespace {

// Draws the page's picture through its matrix, from the decoded image
// itself, so a zoomed picture stays sharp.
class ZoomEffect : public QGraphicsEffect {
public:
    ZoomEffect(TovraPhotoPage* page, QObject* parent) : QGraphicsEffect(parent), m_page(page) {}
    void setMatrix(const QTransform& m) {
        m_matrix = m;
        update();
    }

protected:
    // Works in the stage's coordinates, which match the page's because placeHero gives the stage
    // the page's whole rect. That is why pictureRect can be used here directly.
    void draw(QPainter* p) override {
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        p->save();
        // The clip is set before the matrix, so it stays at the unzoomed page bounds and the
        // enlarged picture cannot spill out of them.
        p->setClipRect(bounds);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage img = m_page->image() ? m_page->image()->image() : QImage();
        if (!img.isNull()) {
            p->setTransform(m_matrix, true);
            // The image is painted here directly, not through its widget, so the widget's current
            // opacity has to be multiplied in by hand.
            p->setOpacity(p->opacity() * (m_page->image() ? m_page->image()->opacity() : 1.0));
            p->drawImage(m_page->pictureRect(), img);
        } else {
            // Without a decoded image, such as when the error label shows, the stage's own
            // rendering is scaled instead.
            QPoint at;
            const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
            p->setTransform(m_matrix, true);
            p->drawPixmap(at, pm);
        }
        p->restore();
    }

private:
    TovraPhotoPage* m_page;
    QTransform m_matrix;
};

QString crossIcon() { return strokeSvg(QStringLiteral("<path d=\"M18 6 6 18\"/><path d=\"m6 6 12 12\"/>")); }

// "1 / 3" on a faint white pill.
class CountPill : public QWidget {
public:
    explicit CountPill(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("viewerCount"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_font = TovraContext::body(TovraColors::darkPalette(), {.color = Qt::white, .size = 13, .weight = 700}).font();
    }
    // No layout manages the pill, so it resizes itself to each new text. settleOn sets the text
    // before layoutChrome, which reads the pill's height.
    void setText(const QString& t) {
        m_text = t;
        setAccessibleName(t);
        resize(sizeHint());
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        const QFontMetrics fm(m_font);
        // 24 leaves 12 px on either side of the text; the height of 32 gives the round ends a
        // radius of 16.
        return {fm.horizontalAdvance(m_text) + 24, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 24));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(m_font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

// The previous / next page button; disabled it is drawn faint and takes no
// input and no accessible name.
class ArrowButton : public Pressable {
public:
    ArrowButton(const QString& label, const QString& paths, QWidget* parent)
        : Pressable(parent), m_label(label), m_svg(strokeSvg(paths, 2)) {
        setObjectName(label);
        PressableStyle s;
        s.pressedScale = 0.92;
        s.radius = 99;
        s.hoverLift = 0;
        s.hoverShadow = false;
        setStyle(s);
        setFixedSize(44, 44);
        setOn(true);
    }
    // Keeps the flag, the input state, the accessible name and the cursor in step. Change the
    // state through here only, since painting and surfaceOpacity read m_on and not isEnabled.
    void setOn(bool on) {
        m_on = on;
        setActive(on);
        setEnabled(on);
        setAccessibleName(on ? m_label : QString());
        setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool isOn() const { return m_on; }

protected:
    double surfaceOpacity() const override { return m_on ? 1.0 : 0.25; }
    void paintContent(QPainter& p) override {
        // Inset by half a pixel so the 1 px outline falls inside the 44 px button: 43 plus half a
        // pen width on both sides.
        const QRectF r(0.5, 0.5, 43, 43);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_on) {
            p.setPen(QPen(QColor(255, 255, 255, 36), 1));
            p.setBrush(QColor(0, 0, 0, 90));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 18));
        }
        p.drawEllipse(r);
        AppIcon::paint(p, QRectF(12, 12, 20, 20), m_svg, Qt::white);
    }

private:
    QString m_label;
    QString m_svg;
    bool m_on = true;
};

// One dot per page; the current one wide and in the accent's pale colour.
class Dots : public QWidget {
public:
    Dots(TovraImageViewer* viewer, QWidget* parent) : QWidget(parent), m_viewer(viewer) {
        setObjectName(QStringLiteral("viewerDots"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Each dot takes 6 px plus a 6 px gap, and the selected one is 10 px wider: three dots need 46
    // px. The sum holds during a change too, because the two changing dots share those 10 px.
    QSize sizeHint() const override { return {m_viewer->count() * 12 + 10, 6}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor on = TovraContext::c(this).accentLt;
        const QColor off(255, 255, 255, 90);
        double total = 0;
        for (int i = 0; i < m_viewer->count(); ++i) total += m_viewer->dotWidth(i) + 6;
        // The total counts a full gap per dot, so half a gap (3 px) goes before the first one to
        // centre the row.
        double x = (width() - total) / 2 + 3;
        for (int i = 0; i < m_viewer->count(); ++i) {
            const double w = m_viewer->dotWidth(i);
            // Recovers how far a dot is selected from its width: 6 px gives 0, 11 px gives 0.5 and
            // 16 px gives 1. Colour and width therefore change together.
            const double k = (w - 6) / 10;
            QColor c;
            c.setRgbF(off.redF() + (on.redF() - off.redF()) * k, off.greenF() + (on.greenF() - off.greenF()) * k,
                      off.blueF() + (on.blueF() - off.blueF()) * k, off.alphaF() + (on.alphaF() - off.alphaF()) * k);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, 0, w, 6), 3, 3);
            x += w + 6;
        }
    }

private:
    TovraImageViewer* m_viewer;
};

}  // namespace

// ---------------------------------------------------------------- page

TovraPhotoPage::TovraPhotoPage(const QString& url, const QString& heroTag, int decodeWidth, QWidget* parent)
    : QWidget(parent) {
    // The stage exists to carry the zoom effect. The effect is set on it and not on the page, and
    // the hero with the image sits inside.
    m_stage = new QWidget(this);
    m_image = new AppImage;
    m_image->setFit(AppImage::Fit::contain);
    m_image->setDecodeWidth(decodeWidth);
    m_image->setErrorBuilder([](const QString&) {
        auto* l = new QLabel(QStringLiteral("图片加载失败"));
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        l->setContentsMargins(32, 32, 32, 32);
        QFont f = l->font();
        f.setPixelSize(13);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 255, 255, 178));
        l->setPalette(pal);
        return l;
    });
    m_image->setSource(url);
    m_hero = new TovraHero(heroTag, m_image, m_stage);
    m_tapTimer = new QTimer(this);
    m_tapTimer->setSingleShot(true);
    // A single tap closes only once it cannot be the start of a double tap.
    m_tapTimer->setInterval(QApplication::doubleClickInterval());
    connect(m_tapTimer, &QTimer::timeout, this, &TovraPhotoPage::tapped);
    // The contain fit depends on the picture's size, so the hero is placed again once the image
    // reports that it is shown.
    connect(m_image, &AppImage::shown, this, &TovraPhotoPage::placeHero);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

// Contain fit: the smaller of the two ratios wins and the rest is split evenly. A 2000x1000
// picture on a 1000x800 page gets k = 0.5, so it is 1000x500 with its top at 150. Small pictures
// are enlarged, and with no image the whole page is returned.
QRectF TovraPhotoPage::pictureRect() const {
    const QImage img = m_image->image();
    const QRectF r(rect());
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) return r;
    const double k = std::min(r.width() / img.width(), r.height() / img.height());
    const QSizeF s(img.width() * k, img.height() * k);
    return {QPointF(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2), s};
}

void TovraPhotoPage::placeHero() {
    m_stage->setGeometry(rect());
    m_hero->setGeometry(pictureRect().toAlignedRect());
}

void TovraPhotoPage::resizeEvent(QResizeEvent*) {
    placeHero();
    // The allowed offsets depend on the page size, so the present matrix is clamped again for the
    // new one.
    setMatrix(m_matrix);
}

// Reduces a matrix to one uniform scale and an offset; rotation and shear are dropped. The scale
// is limited first because the offset range is built from it: at 2.4 on a page 1000 px wide, dx
// may run from -1400 to 0. With kMinScale below 1 the lower bound would exceed the upper one,
// which std::clamp does not allow.
QTransform TovraPhotoPage::clamped(QTransform m) const {
    double s = std::clamp(std::max(std::abs(m.m11()), std::abs(m.m22())), kMinScale, kMaxScale);
    double dx = m.dx(), dy = m.dy();
    // The picture's page always covers the page: no panning past its edges.
    dx = std::clamp(dx, width() - s * width(), 0.0);
    dy = std::clamp(dy, height() - s * height(), 0.0);
    if (s <= 1.0) dx = dy = 0;
    return QTransform(s, 0, 0, s, dx, dy);
}

// All zooming and panning ends here, so the limits hold whatever the caller passes. The effect
// exists only while the matrix is not identity; the stage owns it, and setting null deletes it.
void TovraPhotoPage::setMatrix(const QTransform& m) {
    m_matrix = m.isIdentity() ? QTransform() : clamped(m);
    if (m_matrix.isIdentity()) {
        if (m_stage->graphicsEffect()) m_stage->setGraphicsEffect(nullptr);
    } else {
        auto* effect = dynamic_cast<ZoomEffect*>(m_stage->graphicsEffect());
        if (!effect) {
            effect = new ZoomEffect(this, m_stage);
            m_stage->setGraphicsEffect(effect);
        }
        effect->setMatrix(m_matrix);
    }
    // Comes last, so whoever receives zoomChanged already sees the new matrix.
    syncZoom();
}

void TovraPhotoPage::syncZoom() {
    // A scale up to 1.01 still counts as unzoomed, which keeps tiny rounding differences from
    // switching drags from paging to panning.
    const bool z = std::max(std::abs(m_matrix.m11()), std::abs(m_matrix.m22())) > 1.01;
    if (z == m_zoomed) return;
    m_zoomed = z;
    emit zoomChanged(z);
}

void TovraPhotoPage::toggleZoomAt(QPointF p) {
    if (m_zoomed) {
        setMatrix(QTransform());
        return;
    }
    const double k = kDoubleTapScale;
    // The offset keeps p fixed: for x = 500 it is -1.4 * 500 = -700, and 500 * 2.4 - 700 is 500
    // again. For a point inside the page the clamp never has to move it.
    setMatrix(QTransform(k, 0, 0, k, -(k - 1) * p.x(), -(k - 1) * p.y()));
}

void TovraPhotoPage::zoomBy(double factor, QPointF at) {
    if (!m_zoomed || factor <= 0) return;
    // One element is enough to read the scale, since clamped leaves both axes equal.
    const double s = m_matrix.m11();
    const double target = std::clamp(s * factor, kMinScale, kMaxScale);
    // The limit is applied to the factor before the matrix is built, so the point stays put at the
    // limit as well: from scale 3, a factor of 2 becomes 4/3.
    const double f = target / s;
    const QTransform about = QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(f, f) *
                             QTransform::fromTranslate(at.x(), at.y());
    // QTransform applies the left operand first, so the step scales about a point on the page as
    // it is seen now, not in the unzoomed picture.
    QTransform next = m_matrix * about;
    if (target <= kMinScale) next = QTransform();
    setMatrix(next);
}

void TovraPhotoPage::panBy(QPointF delta) {
    if (!m_zoomed) return;
    // Added after the scale, so the delta counts in page pixels at every zoom level.
    setMatrix(m_matrix * QTransform::fromTranslate(delta.x(), delta.y()));
}

void TovraPhotoPage::resetZoom() { setMatrix(QTransform()); }

// Only the current page may take part in a hero flight, and a page that is left goes back to scale
// 1.
void TovraPhotoPage::setCurrent(bool on) {
    m_current = on;
    m_hero->setFlightEnabled(on);
    if (!on && m_zoomed) resetZoom();
}

void TovraPhotoPage::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    m_pressed = true;
    m_dragging = false;
    m_pressAt = m_lastAt = e->position();
    m_lastT = qint64(e->timestamp());
    m_speed = 0;
    e->accept();
}

void TovraPhotoPage::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed) return;
    const QPointF pos = e->position();
    if (!m_dragging && (pos - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) m_dragging = true;
    // Positions are tracked before the drag threshold is reached too, so the first reported step
    // is just the latest move and not the whole way from the press.
    const QPointF d = pos - m_lastAt;
    const qint64 dt = qint64(e->timestamp()) - m_lastT;
    // Pixels per second from the last two events: 8 px in 16 ms is 500. Events with equal
    // timestamps keep the former speed and avoid a division by zero.
    if (dt > 0) m_speed = d.x() * 1000.0 / double(dt);
    m_lastAt = pos;
    m_lastT = qint64(e->timestamp());
    if (!m_dragging) return;
    if (m_zoomed) panBy(d);
    else emit dragged(d.x());
}

// A release ends a page drag, ends a pan silently, or starts the tap timer. The release that
// follows a double click must not start it, or the viewer would close right after zooming.
void TovraPhotoPage::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    if (m_dragging) {
        if (!m_zoomed) emit dragEnded(m_speed);
    } else if (!m_afterDouble) {
        m_tapTimer->start();
    }
    m_dragging = false;
    m_afterDouble = false;
}

void TovraPhotoPage::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_tapTimer->stop();
    // Qt sends the second press as a double click, not as a press. Without this flag the next
    // release would return early and leave m_afterDouble set.
    m_pressed = true;
    m_dragging = false;
    m_afterDouble = true;
    m_pressAt = m_lastAt = e->position();
    toggleZoomAt(e->position());
}

void TovraPhotoPage::wheelEvent(QWheelEvent* e) {
    // Ignored while unzoomed, so the event goes on to the parent.
    if (!m_zoomed) return e->ignore();
    const double steps = e->angleDelta().y() / 120.0;
    // 120 units make one wheel notch. A power lets a notch up and a notch down cancel out: 2.4
    // becomes 2.88 and then 2.4 again.
    zoomBy(std::pow(1.2, steps), e->position());
    e->accept();
}

bool TovraPhotoPage::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture && m_zoomed) {
            // The gesture value is a change in scale, so 0.1 means a factor of 1.1.
            zoomBy(1 + g->value(), mapFromGlobal(g->globalPosition()));
            return true;
        }
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------- viewer

TovraImageViewer::TovraImageViewer(QStringList urls, int initial, TagOf tagOf, int decodeWidth, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tovra-image-viewer"));
    setFocusPolicy(Qt::StrongFocus);
    if (urls.isEmpty()) urls.append(QString());  // callers never open it empty; show the error page
    m_current = std::clamp(initial, 0, int(urls.size()) - 1);
    m_dotFrom = m_current;
    for (int i = 0; i < urls.size(); ++i) {
        auto* page = new TovraPhotoPage(urls[i], tagOf ? tagOf(i) : QString(), decodeWidth, this);
        page->setObjectName(QStringLiteral("viewerPage%1").arg(i));
        page->setCurrent(i == m_current);
        connect(page, &TovraPhotoPage::zoomChanged, this, [this, page](bool z) {
            // Other pages may change their zoom as well, for example when settleOn resets the page
            // just left; only the current one counts for the viewer.
            if (m_pages.indexOf(page) == m_current && z != m_zoomed) setZoomed(z);
        });
        connect(page, &TovraPhotoPage::tapped, this, &TovraImageViewer::closeViewer);
        connect(page, &TovraPhotoPage::dragged, this, &TovraImageViewer::onDrag);
        connect(page, &TovraPhotoPage::dragEnded, this, &TovraImageViewer::onDragEnd);
        m_pages.append(page);
    }
    m_pager = new MotionValue(this, [this] { placePages(); }, m_current);

    auto* close = new TovraGlassIconButton(crossIcon(), QStringLiteral("关闭"), 44, this);
    close->setTint(QColor::fromRgba(0x66202026));
    close->setIconColor(Qt::white);
    close->setActive(true);
    connect(close, &Pressable::activated, this, &TovraImageViewer::closeViewer);
    m_close = close;
    // count() reads m_pages, so the pages must exist by now. With a single picture the pill,
    // arrows and dots stay null, and later code checks for that.
    if (count() > 1) {
        m_pill = new CountPill(this);
        m_prev = new ArrowButton(QStringLiteral("上一张"),
                                 QStringLiteral("<path d=\"M19 12H5\"/><path d=\"M12 19l-7-7 7-7\"/>"), this);
        m_next = new ArrowButton(QStringLiteral("下一张"), QStringLiteral("<path d=\"M5 12h14\"/><path d=\"m13 6 6 6-6 6\"/>"),
                                 this);
        connect(m_prev, &Pressable::activated, this, [this] { go(-1); });
        connect(m_next, &Pressable::activated, this, [this] { go(1); });
        m_dots = new Dots(this, this);
    }
    // The dots repaint while they change (only they read it).
    m_dot = new MotionValue(m_dots ? m_dots : static_cast<QWidget*>(this), 1.0);
    // The page is already current, so no dot animation starts; the call fills in the first count,
    // arrow states and positions.
    settleOn(m_current);
}

Route* TovraImageViewer::push(const QWidget* context, QStringList urls, int initial, TagOf tagOf, int decodeWidth) {
    if (urls.isEmpty()) return nullptr;
    Navigator* nav = Navigator::root();
    if (!nav && context) nav = Navigator::of(context);
    if (!nav) return nullptr;
    const bool dark = TovraContext::c(context ? context : nav).dark;
    TovraGeneralDialogArgs args;
    args.barrierColor = dark ? QColor::fromRgba(0x99000000) : QColor::fromRgba(0x66000000);
    args.barrierDismissible = true;
    args.transitionDuration = TovraMotion::viewerForward;
    // Captures copies, because the builder may run after push has returned.
    TovraContentBuilder build = [urls, initial, tagOf, decodeWidth](Route&) -> QWidget* {
        return new TovraImageViewer(urls, initial, tagOf, decodeWidth);
    };
    TovraTransitionBuilder look = [](double t) {
        static const QEasingCurve c = TovraCurves::easeOutQuint();
        PopupLook l;
        // Both ends are pinned, so the fade starts at exactly 0 and finishes at exactly 1 whatever
        // the curve yields there.
        l.opacity = t <= 0 ? 0 : t >= 1 ? 1 : c.valueForProgress(t);
        return l;
    };
    return pushTovraGeneralDialog(context ? context : nav, args, std::move(build), std::move(look));
}

QCoro::Task<> TovraImageViewer::show(const QWidget* context, QStringList urls, int initial, TagOf tagOf,
                                     int decodeWidth) {
    // Held weakly, so a route that is already gone reads as null and the coroutine returns without
    // waiting.
    QPointer<Route> r = push(context, std::move(urls), initial, std::move(tagOf), decodeWidth);
    if (!r || r->isCompleted()) co_return;
    co_await r->waitForResult();
}

double TovraImageViewer::pagerPosition() const { return m_pager->value(); }

// Blends the 10 extra pixels from the former dot to the current one: at v = 0.3 the current dot is
// 9 px, the former 13 px and the others 6 px. When both are the same dot, as at the start, it has
// the full 16 px.
double TovraImageViewer::dotWidth(int i) const {
    const double v = std::clamp(m_dot->value(), 0.0, 1.0);
    double sel = 0;
    if (i == m_current) sel += m_dotFrom == m_current ? 1.0 : v;
    else if (i == m_dotFrom) sel += 1 - v;
    return 6 + 10 * std::clamp(sel, 0.0, 1.0);
}

void TovraImageViewer::closeViewer() { tovraCloseRoute(this); }

void TovraImageViewer::setZoomed(bool on) { m_zoomed = on; }

void TovraImageViewer::go(int step) {
    // Counts from m_current, which changes only in settleOn. A second step right during a move
    // from page 0 therefore aims at page 1 again, not at page 2.
    const int target = m_current + step;
    if (target < 0 || target >= count()) return;
    // Clears only the viewer's flag; the page's own matrix is reset when settleOn makes another
    // page current.
    if (m_zoomed) setZoomed(false);
    m_pager->animateTo(target, TovraMotion::viewerPage, TovraCurves::easeInOutQuart(), [this, target] { settleOn(target); });
}

// Also runs when a drag falls back to the same page; then the dots do not animate and the rest is
// merely refreshed.
void TovraImageViewer::settleOn(int page) {
    page = std::clamp(page, 0, count() - 1);
    if (page != m_current) {
        // The old page must be stored before m_current is overwritten, or the dots would have
        // nothing to blend from.
        m_dotFrom = m_current;
        m_current = page;
        m_zoomed = false;
        m_dot->animate(0.0, 1.0, TovraMotion::viewerDot, TovraCurves::softOut());
    }
    for (int i = 0; i < m_pages.size(); ++i) m_pages[i]->setCurrent(i == m_current);
    if (m_pill) static_cast<CountPill*>(m_pill)->setText(QStringLiteral("%1 / %2").arg(m_current + 1).arg(count()));
    if (m_prev) static_cast<ArrowButton*>(m_prev)->setOn(m_current > 0);
    if (m_next) static_cast<ArrowButton*>(m_next)->setOn(m_current < count() - 1);
    layoutChrome();
}

void TovraImageViewer::onDrag(double dx) {
    if (m_zoomed || width() <= 0) return;
    if (m_pager->isRunning()) m_pager->jumpTo(m_pager->value());
    // Dragging right lowers the position: 200 px on a 1000 px viewer takes off 0.2 pages. The
    // clamp stops the pager at the first and last page.
    const double pos = std::clamp(m_pager->value() - dx / width(), 0.0, double(count() - 1));
    m_pager->jumpTo(pos);
}

void TovraImageViewer::onDragEnd(double velocity) {
    const double pos = m_pager->value();
    int target = int(std::lround(pos));
    // A flick goes on to the next page in its direction.
    if (std::abs(velocity) > 400) target = velocity < 0 ? int(std::floor(pos)) + 1 : int(std::ceil(pos)) - 1;
    // One drag moves at most one page from the current one, and never past either end.
    target = std::clamp(target, std::max(0, m_current - 1), std::min(count() - 1, m_current + 1));
    // The time shrinks with the distance left: from 0.3 to 1 takes 70 % of viewerPage. At least 1
    // ms is kept for a pager already at its target.
    const int ms = std::max(1, int(TovraMotion::viewerPage * std::min(1.0, std::abs(target - pos))));
    m_pager->animateTo(target, ms, TovraCurves::easeOutCubic(), [this, target] { settleOn(target); });
}

void TovraImageViewer::placePages() {
    const double pos = m_pager->value();
    const int w = width(), h = height();
    for (int i = 0; i < m_pages.size(); ++i) {
        // With the pager at 0.25 and a width of 1000, page 0 sits at -250 and page 1 at 750. At a
        // whole position the strict comparison below leaves just one page visible.
        const int x = int(std::lround((i - pos) * w));
        // Pages away from the screen are hidden, so only what shows paints.
        const bool near = std::abs(i - pos) < 1.0;
        m_pages[i]->setGeometry(x, 0, w, h);
        m_pages[i]->setVisible(near);
    }
}

void TovraImageViewer::layoutChrome() {
    const int w = width(), h = height();
    // Below the window's title band.
    const int top = 10 + TovraWindowInsets::top();
    if (m_close) m_close->move(w - 16 - m_close->width(), top);
    // Centres the pill on the close button's height: 44 against 32 px puts it 6 px lower.
    if (m_pill) m_pill->move(16, top + (m_close ? (m_close->height() - m_pill->height()) / 2 : 0));
    // Too narrow a window hides the arrows only; keys and drags still change pages.
    const bool arrows = count() > 1 && w >= kArrowMinWidth;
    if (m_prev) {
        m_prev->setVisible(arrows);
        m_prev->move(14, (h - m_prev->height()) / 2);
    }
    if (m_next) {
        m_next->setVisible(arrows);
        m_next->move(w - 14 - m_next->width(), (h - m_next->height()) / 2);
    }
    if (m_dots) {
        const QSize s = m_dots->sizeHint();
        m_dots->setGeometry((w - s.width()) / 2, h - 18 - s.height(), s.width(), s.height());
        m_dots->update();
    }
    // The controls are siblings of the pages, so they are raised to stay above them. Entries are
    // null when there is just one picture.
    for (QWidget* c : {m_pill, m_close, static_cast<QWidget*>(m_prev), static_cast<QWidget*>(m_next), m_dots})
        if (c) c->raise();
}

void TovraImageViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void TovraImageViewer::resizeEvent(QResizeEvent*) {
    placePages();
    layoutChrome();
}

void TovraImageViewer::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Without the focus, Esc and the arrow keys would not reach keyPressEvent.
    setFocus(Qt::OtherFocusReason);
}

void TovraImageViewer::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        closeViewer();
        break;
    case Qt::Key_Left:
        go(-1);
        break;
    case Qt::Key_Right:
        go(1);
        break;
    default:
        QWidget::keyPressEvent(e);
        // Returns before accept, so unhandled keys keep whatever the base class decided. Left and
        // Right are accepted even at the ends, where go does nothing.
        return;
    }
    e->accept();
}
