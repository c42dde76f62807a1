/*
 * Shows a card face in a widget, or lets another painter draw it through paintInto. Setting a face
 * first looks in the memory cache; on a miss a coroutine reads the bytes from resources, the image
 * store or the network, decodes them on a worker thread and fades the picture in. A generation
 * counter ties each load to the face that asked for it, so late results are dropped. The picture
 * on show stays pinned in the shared cache until it is replaced or the widget goes.
 */
#include "cards/ui/card_face_image.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "services/image_store.h"
#include "services/public_http.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"

using namespace Qt::StringLiterals;

const QString& CardFaceImage::sparkleIcon() {
    static const QString s =
        u"<path d='M12 3l1.9 5.8a2 2 0 0 0 1.3 1.3L21 12l-5.8 1.9a2 2 0 0 0-1.3 1.3L12 21l-1.9-5.8a2 2 0 0 0-1.3-1.3L3 "
        u"12l5.8-1.9a2 2 0 0 0 1.3-1.3L12 3z'/>"_s;
    return s;
}

CardFaceImage::CardFaceImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    m_fade = new MotionValue(static_cast<QObject*>(this), [this] {
        update();
        emit updated();
    }, 1.0);
}

CardFaceImage::CardFaceImage(const CardFace& face, int decodeWidth, std::optional<double> radius, QWidget* parent)
    : CardFaceImage(parent) {
    setDecodeWidth(decodeWidth);
    m_radius = radius;
    setFace(face);
}

CardFaceImage::~CardFaceImage() { unpin(); }

QString CardFaceImage::bundledPath(const CardFace& face) {
    if (face.isAsset()) return {};
    const QString path = u":/assets/cards/"_s + face.file;
    return QFile::exists(path) ? path : QString();
}

// Resource sources start with ":/" and load uses that to tell them from web ones. A shipped copy
// wins over the face's url, so it needs no network.
QString CardFaceImage::sourceOf(const CardFace& face) {
    if (face.isAsset()) return u":/"_s + face.asset();
    const QString shipped = bundledPath(face);
    return shipped.isEmpty() ? face.url() : shipped;
}

void CardFaceImage::setFace(const std::optional<CardFace>& face) {
    // The phase test lets the very first call through even without a face, so listeners still hear
    // that there is no picture. Later, setting the same face again does nothing, also after a
    // failed load.
    if (m_phase != Phase::empty && face == m_face) return;
    m_face = face;
    // Raised before the cache lookup too, so a load still running for the previous face cannot
    // replace what is set here.
    const int generation = ++m_generation;
    if (!face) {
        unpin();
        m_image = QImage();
        m_filterDirty = true;
        m_phase = Phase::failed;
        m_origin = Origin::none;
        update();
        emit updated();
        return;
    }
    const QString key = AppImage::cacheKey(sourceOf(*face), m_width);
    const QImage cached = ImageCache::instance().find(key);
    if (!cached.isNull()) {
        showPicture(cached, face->isAsset() ? Origin::asset : (bundledPath(*face).isEmpty() ? Origin::cache : Origin::bundled),
             false);
        return;
    }
    m_phase = Phase::loading;
    update();
    emit updated();
    start(generation, *face, m_width);
}

// Touches no member of the widget, so it can finish after the widget is gone; the decoded picture
// still reaches the cache. Failure comes back as a Loaded with a null image.
QCoro::Task<CardFaceImage::Loaded> CardFaceImage::load(CardFace face, int width) {
    Loaded out;
    const QString source = sourceOf(face);
    const QString key = AppImage::cacheKey(source, width);
    std::optional<QByteArray> bytes;
    if (source.startsWith(u":/"_s)) {
        QFile f(source);
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        out.origin = face.isAsset() ? Origin::asset : Origin::bundled;
    } else {
        // Asked before the load, since a download could leave the file in the store and then look
        // as if it had been there from the start.
        const bool stored = ImageStore::peek(source).has_value() || QFile::exists(ImageStore::filePath(source));
        bytes = co_await ImageStore::load(source);
        if (!bytes && ImageStore::folder().isEmpty()) {
            // No cache folder to go through: one direct fetch.
            const QUrl target(source);
            const std::chrono::milliseconds limit(ImageStore::kTimeoutMs);
            const PublicGetOptions options{.maxBytes = ImageStore::kMaxDownloadBytes, .json = false};
            const PublicReply reply = co_await PublicHttp::get(target, limit, options);
            if (reply.ok() && !reply.body.isEmpty()) bytes = reply.body;
        }
        out.origin = stored ? Origin::cache : Origin::remote;
    }
    if (!bytes || bytes->isEmpty()) co_return Loaded{};
    auto job = QtConcurrent::run([b = *bytes, width] { return AppImage::decode(b, width); });
    out.image = co_await job;
    if (out.image.isNull()) co_return Loaded{};
    ImageCache::instance().insert(key, out.image);
    co_return out;
}

QCoro::Task<> CardFaceImage::start(int generation, CardFace face, int width) {
    QPointer<CardFaceImage> self(this);
    const Loaded loaded = co_await load(face, width);
    if (!self || self->m_generation != generation) co_return;
    if (loaded.image.isNull()) {
        // The picture of an earlier face stays only while a new one loads.
        self->unpin();
        self->m_image = QImage();
        self->m_filterDirty = true;
        self->m_phase = Phase::failed;
        self->m_origin = Origin::none;
        self->update();
        emit self->updated();
        co_return;
    }
    self->showPicture(loaded.image, loaded.origin, true);
}

void CardFaceImage::showPicture(const QImage& image, Origin origin, bool fade) {
    unpin();
    if (m_face) {
        // The key is kept as pinned, because unpin may run after m_face has changed and a key
        // worked out then would release the wrong entry.
        m_pinned = AppImage::cacheKey(sourceOf(*m_face), m_width);
        ImageCache::instance().pin(m_pinned);
    }
    m_image = image;
    m_filterDirty = true;
    m_origin = origin;
    m_phase = Phase::shown;
    if (fade) m_fade->animate(0.0, 1.0, kFadeMs, TovraCurves::easeOut());
    else m_fade->jumpTo(1.0);
    update();
    emit updated();
}

void CardFaceImage::unpin() {
    if (!m_pinned.isEmpty()) ImageCache::instance().unpin(m_pinned);
    m_pinned.clear();
}

void CardFaceImage::setBorderRadius(std::optional<double> r) {
    m_radius = r;
    update();
}

void CardFaceImage::setColorMatrix(std::optional<ColorMatrix> m) {
    if (m == m_matrix) return;
    m_matrix = m;
    m_filterDirty = true;
    update();
    emit updated();
}

void CardFaceImage::setImageOpacity(double o) {
    m_opacity = std::clamp(o, 0.0, 1.0);
    update();
}

double CardFaceImage::fade() const { return std::clamp(m_fade->value(), 0.0, 1.0); }

// The colour matrix is applied once per picture or matrix change, not at each paint; whoever sets
// m_image has to mark the filter dirty.
const QImage& CardFaceImage::filtered() const {
    if (!m_matrix) return m_image;
    if (m_filterDirty) {
        m_filtered = m_matrix->apply(m_image);
        m_filterDirty = false;
    }
    return m_filtered;
}

void CardFaceImage::paintPlaceholder(QPainter& p, const QRectF& box, const TovraColors& c) {
    p.fillRect(box, c.surface2);
    // A fifth of the shorter side, held between 12 and 36: a 100 x 140 box gets 20, a 300 x 420
    // box 36.
    const double s = std::clamp(std::min(box.width(), box.height()) * 0.2, 12.0, 36.0);
    AppIcon::paint(p, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), strokeSvg(sparkleIcon(), 1.8),
                   c.inkSoft);
}

void CardFaceImage::paintInto(QPainter& p, const QRectF& box) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius && *m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, *m_radius, *m_radius);
        p.setClipPath(clip, Qt::IntersectClip);
    } else {
        p.setClipRect(box, Qt::IntersectClip);
    }
    // Without a picture f is 0, so the placeholder shows; during a fade it stays underneath at
    // full strength.
    const double f = m_image.isNull() ? 0 : fade();
    if (f < 1) {
        if (m_placeholderIcon) paintPlaceholder(p, box, TovraContext::c(this));
        else p.fillRect(box, TovraContext::c(this).surface2);
    }
    if (!m_image.isNull()) {
        const QImage& img = filtered();
        const QSizeF size = img.deviceIndependentSize();
        // The larger ratio makes the picture cover the box, and the clip cuts the rest. A 900 x
        // 1200 picture in a 300 x 420 box scales by 0.35 to 315 x 420 and loses 7.5 on the left
        // and right.
        const double s = std::max(box.width() / size.width(), box.height() / size.height());
        const QSizeF drawn(size.width() * s, size.height() * s);
        const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                            drawn.height());
        p.setOpacity(p.opacity() * f * m_opacity);
        p.drawImage(target, img);
    }
    p.restore();
}

void CardFaceImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintInto(p, rect());
}

bool CardFaceImage::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}
