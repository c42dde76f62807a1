/*
 * Gets a picture file from a replaceable picker, scales or compresses pictures to JPEG, and wraps
 * bytes as data URLs. pickImageData() builds on pickImageBytes(), which awaits the picker and then
 * runs preparePicked() on the global thread pool, while compressCookImage() queues compress() on a
 * pool of one thread. Workers report failure as a flag in their result, and the awaiting coroutine
 * turns it into a MediaException. The picker and its factory are process-wide and have no lock.
 */
#include "services/media.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

const QString kReadFailed = QStringLiteral("图片读取失败");

// Photos from current phones reach 200 megapixels; anything larger than
// this many MiB of decoded pixels is refused rather than risked.
constexpr int kDecodeLimitMb = 1024;

// The compression queue: one worker, so jobs run one at a time in the order
// they were queued.
QThreadPool* compressPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

std::unique_ptr<MediaPicker>& pickerSlot() {
    static std::unique_ptr<MediaPicker> p;
    return p;
}

std::function<std::unique_ptr<MediaPicker>()>& defaultPicker() {
    static std::function<std::unique_ptr<MediaPicker>()> make;
    return make;
}

// Used while no factory is set. Its nullopt looks like a user's cancel, so picking ends quietly
// instead of raising.
class CancellingPicker final : public MediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return std::nullopt; }
};

// JPEG has no alpha: transparent parts are laid on white instead of
// turning black.
QImage opaque(const QImage& img) {
    if (!img.hasAlphaChannel()) return img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
    QImage out(img.size(), QImage::Format_RGB32);
    // drawImage() sizes a picture by its pixel ratio. With a ratio of 2 and a canvas left at 1,
    // the picture would cover only a quarter of the canvas.
    out.setDevicePixelRatio(img.devicePixelRatio());
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    // The painter must let go of the image before it is returned.
    p.end();
    return out;
}

QByteArray encodeJpeg(const QImage& img, int quality) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    // If nothing gets written, the result is empty, and compress() reports that as not ok.
    writer.setQuality(std::clamp(quality, 0, 100));
    writer.write(img);
    return out;
}

// Tells two failures apart: readable is false when the file could not be opened, which raises,
// while empty bytes with readable true mean an empty file, which ends as nullopt.
struct Picked {
    bool readable = true;
    QByteArray bytes;
};

Picked preparePicked(const QString& path, int maxDim, int quality) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {false, {}};
    QByteArray bytes = f.readAll();
    // A maxDim of 0 or less means no width limit, so the file's bytes go back untouched.
    if (bytes.isEmpty() || maxDim <= 0) return {true, bytes};
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kDecodeLimitMb);
    const QSize stored = reader.size();
    // This bit is set in each of the orientations that swap width and height, the 270 degree turn
    // included.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    // Not a picture we can read, or narrow enough: hand the file's bytes on
    // (whoever decodes them next reports a bad picture).
    if (!reader.canRead() || upright.isEmpty() || upright.width() <= maxDim) return {true, bytes};
    // Keeps the proportions but at least one row: 10000x3 with maxDim 1000 rounds to a height of
    // 0, which becomes 1.
    const QSize want(maxDim, std::max(1, int(std::lround(double(upright.height()) * maxDim / upright.width()))));
    // Scaling happens before the reader turns the picture, so it needs the size as stored. A
    // turned 4000x3000 photo is 3000x4000 upright; with maxDim 1200, want is 1200x1600 and the
    // reader gets 1600x1200.
    reader.setScaledSize(turned ? want.transposed() : want);
    QImage img = reader.read();
    if (img.isNull()) return {true, bytes};
    if (img.size() != want) img = img.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {true, encodeJpeg(opaque(img), quality)};
}

}  // namespace

// m_message must stay declared before m_what: the argument has been moved away by then, so the
// UTF-8 copy is made from the member. what() returns a pointer into that copy.
MediaException::MediaException(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

MediaPicker& MediaService::picker() {
    auto& p = pickerSlot();
    // A picker once made is kept, the cancelling one too, so setDefaultPicker() has to run before
    // the first pick to have an effect.
    if (!p) p = defaultPicker() ? defaultPicker()() : std::make_unique<CancellingPicker>();
    return *p;
}

// Passing null empties the slot, and the next picker() call makes the default one again.
void MediaService::setPickerForTests(std::unique_ptr<MediaPicker> picker) { pickerSlot() = std::move(picker); }

void MediaService::setDefaultPicker(std::function<std::unique_ptr<MediaPicker>()> make) {
    defaultPicker() = std::move(make);
}

QCoro::Task<std::optional<QByteArray>> MediaService::pickImageBytes(int maxDim, int quality, bool camera) {
    Q_UNUSED(camera);
    // Named first: GCC 12 destroys a temporary inside a co_await expression twice.
    QCoro::Task<std::optional<QString>> picking = picker().pickImageFile();
    const std::optional<QString> path = co_await std::move(picking);
    if (!path || path->isEmpty()) co_return std::nullopt;
    // Runs on the global pool, so a pick does not queue behind compression jobs.
    auto job = QtConcurrent::run(preparePicked, *path, maxDim, quality);
    const Picked picked = co_await job;
    if (!picked.readable) throw MediaException(kReadFailed);
    if (picked.bytes.isEmpty()) co_return std::nullopt;
    co_return picked.bytes;
}

QCoro::Task<std::optional<QString>> MediaService::pickImageData(int maxDim, int quality, bool camera) {
    QCoro::Task<std::optional<QByteArray>> picking = pickImageBytes(maxDim, quality, camera);
    const std::optional<QByteArray> bytes = co_await std::move(picking);
    if (!bytes) co_return std::nullopt;
    co_return dataUrl(*bytes);
}

QCoro::Task<QByteArray> MediaService::compressCookImage(QByteArray bytes, int maxDim, int quality, int limit) {
    // Queued here, at the call, so jobs keep call order even when their
    // callers await them later.
    QFuture<Result> job = QtConcurrent::run(compressPool(), [bytes = std::move(bytes), maxDim, quality, limit] {
        return compress(bytes, maxDim, quality, limit);
    });
    Result r = co_await job;
    if (!r.ok) throw MediaException(kReadFailed);
    co_return std::move(r.jpeg);
}

MediaService::Result MediaService::compress(const QByteArray& bytes, int maxDim, int quality, int limit) {
    Result result;
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kDecodeLimitMb);
    const QSize stored = reader.size();
    if (!reader.canRead() || stored.isEmpty()) return result;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const int w0 = turned ? stored.height() : stored.width();
    const int h0 = turned ? stored.width() : stored.height();
    const int longer = std::max(w0, h0);
    // Capped at 1 so small pictures are never enlarged. For 4000x3000 and maxDim 1600 the scale is
    // 0.4, giving 1600x1200.
    double scale = std::min(1.0, double(maxDim) / longer);
    // Works from the original sides each time, so rounding does not add up over several shrinks.
    auto sizeAt = [&](double sc) {
        return QSize(std::max(1, int(std::lround(w0 * sc))), std::max(1, int(std::lround(h0 * sc))));
    };
    // A JPEG is decoded straight at the first size tried (the codec scales
    // while it decodes, several times faster than a full decode and a
    // resize); later, smaller sizes are resized from that.
    const QSize first = sizeAt(scale);
    if (scale < 1 && (reader.format() == "jpeg" || reader.format() == "jpg"))
        reader.setScaledSize(turned ? first.transposed() : first);
    QImage base = reader.read();
    if (base.isNull()) return result;
    base = opaque(base);
    int q = quality;
    QImage sized;
    for (;;) {
        const QSize want = sizeAt(scale);
        // While only the quality drops, the resized picture is reused. A new size is made from
        // base, not from the previous size, so blur does not build up.
        if (sized.size() != want)
            sized = base.size() == want ? base : base.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        result.jpeg = encodeJpeg(sized, q);
        result.attempts.push_back({want.width(), want.height(), q, result.jpeg.size()});
        if (result.jpeg.size() <= limit) break;
        if (q > kMinQuality) {
            // Starting at 80, the quality goes 80, 68, 56, 44, then 40, as 32 would fall below the
            // minimum.
            q = std::max(kMinQuality, q - kQualityStep);
        } else if (longer * scale > kMinShrinkSide) {
            // Each smaller size starts again at the full quality. A longer side of 1600 goes to
            // 1200, 900, 675 and 506: the test looks at the side before shrinking, so the last one
            // may end below kMinShrinkSide.
            q = quality;
            scale *= 0.75;
        } else {
            break;  // the smallest we go; over the limit but still usable
        }
    }
    result.ok = !result.jpeg.isEmpty();
    return result;
}

QString MediaService::mimeTypeOf(const QByteArray& b) {
    if (b.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
    if (b.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("image/png");
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return QStringLiteral("image/gif");
    // RIFF also holds other kinds of media, so the form name at byte 8 has to match too.
    if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
    if (b.startsWith("BM") && b.size() >= 26) return QStringLiteral("image/bmp");
    // These signatures contain a zero byte, so the length is given; as plain C strings they would
    // end there and match on "II*" or "MM" alone.
    if (b.startsWith(QByteArrayView("II*\0", 4)) || b.startsWith(QByteArrayView("MM\0*", 4)))
        return QStringLiteral("image/tiff");
    if (b.isEmpty()) return QStringLiteral("image/jpeg");
    return QStringLiteral("application/octet-stream");
}

QString MediaService::dataUrl(const QByteArray& bytes) {
    return QStringLiteral("data:") + mimeTypeOf(bytes) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}
