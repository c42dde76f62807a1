/*
 * Takes a URL from source to painted picture. setSource either shows a cached image at once or
 * starts load, which fetches and decodes without blocking the GUI thread; both ways end in
 * showImage or fail, the two places that settle the phase, the pinned cache entry and the error
 * view. A generation number ties each load to the setSource call that began it, so a late result
 * is dropped. precache fills the same decoded cache ahead of time.
 */
#include "widgets/app_image.h"

#include "services/image_store.h"
#include "services/public_http.h"
#include "theme/motion.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <vector>

AppImage::AppImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    m_fade = new MotionValue(this, 1.0);
    m_fade->setFade(true);
}

AppImage::~AppImage() { unpin(); }

QString AppImage::cacheKey(const QString& url, int width) { return url + QLatin1Char('@') + QString::number(width); }

QImage AppImage::decode(const QByteArray& bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A picture needing more memory than this makes read() return null, which load reports as
    // "decode".
    reader.setAllocationLimit(ImageStore::kDecodeLimitMb);
    QSize size = reader.size();
    if (width > 0 && size.isValid() && size.width() > width) {
        // Orientation may swap the sides; the width asked for is the shown one.
        const bool swapped = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // The scaled size applies before rotation. A photo stored 4000 x 3000 and shown upright
        // counts as 3000 x 4000; at width 540 the target is 540 x 720, handed to the reader as 720
        // x 540.
        if (swapped) size.transpose();
        // At least one pixel high: 5000 x 2 at width 540 would otherwise round to height 0.
        const QSize target(width, std::max(1, int(std::lround(double(size.height()) * width / size.width()))));
        reader.setScaledSize(swapped ? target.transposed() : target);
    }
    QImage img = reader.read();
    if (img.isNull()) return {};
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

void AppImage::setFit(Fit f) {
    m_fit = f;
    update();
}

void AppImage::setDecodeWidth(std::optional<int> w) { m_decodeWidth = w; }

void AppImage::setPlaceholder(QWidget* w) {
    if (m_placeholder) m_placeholder->deleteLater();
    m_placeholder = w;
    if (w) w->setParent(this);
    syncChildren();
}

void AppImage::setErrorBuilder(ErrorBuilder b) {
    m_errorBuilder = std::move(b);
    // An empty source set before the builder has already failed without a view, so fail runs again
    // to build one. No failed() signal follows, as the source is empty.
    if (m_started && m_phase == Phase::failed && m_source.isEmpty()) fail(QStringLiteral("empty"));
}

double AppImage::opacity() const { return std::clamp(m_fade->value(), 0.0, 1.0); }

void AppImage::unpin() {
    if (!m_pinned.isEmpty()) ImageCache::instance().unpin(m_pinned);
    m_pinned.clear();
}

void AppImage::setSource(const QString& url) {
    // The same URL again does nothing, even after a failure. m_started lets a first call with an
    // empty URL through, which would otherwise equal the initial m_source.
    if (m_started && url == m_source) return;
    m_started = true;
    m_source = url;
    // Raised before the branches below, so an empty or cached source also cancels a load still
    // running.
    const int generation = ++m_generation;
    if (url.isEmpty()) {
        unpin();
        m_image = QImage();
        m_shownSource.clear();
        fail(QStringLiteral("empty"));
        return;
    }
    const int width = m_decodeWidth.value_or(0);
    // Already decoded: at once, without a fade.
    const QImage cached = ImageCache::instance().find(cacheKey(url, width));
    if (!cached.isNull()) {
        showImage(cached, url, false);
        return;
    }
    m_phase = Phase::loading;
    syncChildren();
    // The task starts at once and runs on after its handle is dropped; only the generation check
    // retires it.
    load(generation, url, width);
}

QCoro::Task<> AppImage::load(int generation, QString url, int width) {
    QPointer<AppImage> self(this);
    std::optional<QByteArray> bytes = ImageStore::peek(url);
    if (!bytes) bytes = co_await ImageStore::load(url);
    // Repeated after every co_await, because the widget may have been deleted or given another
    // source meanwhile. self is tested first, since the generation is read through it.
    if (!self || self->m_generation != generation) co_return;
    if (!bytes) {
        // The store could not deliver (no cache folder, a refused file):
        // one direct fetch of the URL.
        // (named first: GCC 12 destroys temporaries of a co_await twice)
        const QUrl target(url);
        const std::chrono::milliseconds limit(ImageStore::kTimeoutMs);
        const PublicGetOptions options{.maxBytes = ImageStore::kMaxDownloadBytes, .json = false};
        const PublicReply reply = co_await PublicHttp::get(target, limit, options);
        if (!self || self->m_generation != generation) co_return;
        if (!reply.ok() || reply.body.isEmpty()) {
            self->fail(reply.status > 0 ? QStringLiteral("HTTP %1").arg(reply.status) : QStringLiteral("network"));
            co_return;
        }
        bytes = reply.body;
    }
    // Decoded whole on a worker: a half-decoded picture never reaches paint.
    auto job = QtConcurrent::run([b = *bytes, width] { return AppImage::decode(b, width); });
    const QImage img = co_await job;
    if (!self || self->m_generation != generation) co_return;
    if (img.isNull()) {
        self->fail(QStringLiteral("decode"));
        co_return;
    }
    // Inserted first, so the entry is there when showImage pins it.
    ImageCache::instance().insert(cacheKey(url, width), img);
    self->showImage(img, url, true);
}

void AppImage::showImage(const QImage& image, const QString& url, bool fade) {
    unpin();
    m_pinned = cacheKey(url, m_decodeWidth.value_or(0));
    ImageCache::instance().pin(m_pinned);
    m_image = image;
    m_shownSource = url;
    m_phase = Phase::shown;
    if (m_errorView) m_errorView->deleteLater();
    m_errorView = nullptr;
    if (fade) m_fade->animate(0.0, 1.0, TovraMotion::imageFade, TovraCurves::easeOutQuint());
    else m_fade->jumpTo(1.0);
    syncChildren();
    update();
    emit shown();
}

void AppImage::fail(const QString& error) {
    m_phase = Phase::failed;
    // A broken new source does not keep an old picture.
    unpin();
    m_image = QImage();
    m_shownSource.clear();
    if (m_errorView) m_errorView->deleteLater();
    m_errorView = m_errorBuilder ? m_errorBuilder(error) : nullptr;
    if (m_errorView) {
        m_errorView->setParent(this);
        m_errorView->setGeometry(rect());
        m_errorView->show();
    }
    syncChildren();
    update();
    // An empty source is a normal state for callers, so it shows the error view but sends no
    // signal.
    if (!m_source.isEmpty()) emit failed();
}

void AppImage::syncChildren() {
    if (m_placeholder) {
        m_placeholder->setGeometry(rect());
        m_placeholder->setVisible(m_phase == Phase::loading && m_image.isNull());
    }
    if (m_errorView) m_errorView->setGeometry(rect());
}

void AppImage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    syncChildren();
}

void AppImage::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity());
    const QSizeF img = m_image.deviceIndependentSize();
    const QRectF box = rect();
    const double sx = box.width() / img.width(), sy = box.height() / img.height();
    // A 400 x 200 picture in a 100 x 100 box has the scales 0.25 and 0.5. Cover takes 0.5 and
    // draws 200 x 100, losing 50 at each side to the clip; contain takes 0.25 and draws 100 x 50.
    const double s = m_fit == Fit::cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF drawn(img.width() * s, img.height() * s);
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    p.setClipRect(box);
    p.drawImage(target, m_image);
}

QCoro::Task<> AppImage::precache(const QWidget* context, QStringList urls, int width) {
    QPointer<const QWidget> ctx(context);
    // Tells a context that was never given from one deleted since; only the second stops the work.
    const bool watched = context != nullptr;
    QStringList sources;
    for (const QString& u : urls)
        if (!u.isEmpty()) sources.append(u);
    if (sources.isEmpty()) co_return;
    // All loads start together, then each is awaited.
    std::vector<QCoro::Task<std::optional<QByteArray>>> loads;
    for (const QString& u : sources) loads.push_back(ImageStore::load(u));
    QList<std::optional<QByteArray>> results;
    // Awaited in source order, so results[i] belongs to sources[i] whichever load finishes first.
    for (auto& t : loads) results.append(co_await std::move(t));
    for (int i = 0; i < sources.size(); ++i) {
        if (watched && !ctx) co_return;
        if (!results[i]) continue;
        auto job = QtConcurrent::run([b = *results[i], width] { return AppImage::decode(b, width); });
        const QImage img = co_await job;
        // The width is part of the key: a picture warmed at 540 is found only by an AppImage whose
        // decode width is 540, not by one left at full size.
        if (!img.isNull()) ImageCache::instance().insert(cacheKey(sources[i], width), img);
    }
}
