/*
 * Checks how picture bytes become a bounded JPEG or a data URL, and which text the user gets when
 * they cannot be read. The inputs are drawn from seeded noise and encoded in memory, so their
 * sizes and types are known. The compress tests mostly call the synchronous function and read its
 * record of attempts, while the queue and pick tests wait for tasks. A fake picker hands out paths
 * in the place of a dialog; the service holds it statically, so the pick fixture takes it away
 * after a test.
 */
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "services/media.h"
#include "support/wait_task.h"

namespace {

// A photo-like picture: smooth colour plus per-pixel noise, so JPEG sizes
// behave like a camera's.
QImage noisyImage(int w, int h, quint32 seed = 1) {
    QImage img(w, h, QImage::Format_RGB32);
    quint32 s = seed;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const int n = int(s >> 26);  // 0..63
            // Red and green are gradients from 0 to below 255 with up to 63 of noise on top. The
            // mask wraps instead of clamping, so 240 + 40 gives 24. Blue ends at 191 and does not
            // wrap.
            line[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, (128 + n) & 255);
        }
    }
    return img;
}

QByteArray encode(const QImage& img, const char* format, int quality = 95) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(quality);
    // Also reports a format that this Qt cannot write; webp, for one, comes from a separate image
    // plugin. The test is marked as failed but goes on with whatever was written.
    EXPECT_TRUE(w.write(img));
    return out;
}

// Finds the format from the bytes and gives a null image when they cannot be read.
QImage decode(const QByteArray& bytes) { return QImage::fromData(bytes); }

// Puts an EXIF block with the given orientation right after the JPEG's
// start-of-image marker.
QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation) {
    // The lengths are spelled out because these strings contain zero bytes, at which a plain
    // conversion from a literal would stop.
    QByteArray tiff("II*\0\x08\0\0\0", 8);                           // little-endian header, IFD at 8
    tiff += QByteArray("\x01\0", 2);                                   // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);                // tag 0x0112, SHORT, count 1
    // The header says little-endian, so the low byte goes first: 6 becomes 06 00. The padding then
    // fills the entry's four-byte value field.
    tiff += char(orientation & 0xFF);
    tiff += char(orientation >> 8);
    tiff += QByteArray("\0\0", 2);                                     // value padding
    tiff += QByteArray("\0\0\0\0", 4);                                 // no next IFD
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker. The payload is 6 + 26 = 32
    // bytes, so the length is 34. JPEG writes it high byte first, unlike the TIFF data inside.
    const int len = int(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    app1 += payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Gives the same answer each time it is asked, with nullopt standing for a cancel, and counts the
// calls.
class FakePicker : public MediaPicker {
public:
    explicit FakePicker(std::optional<QString> path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickImageFile() override {
        ++calls;
        // The copy leaves m_path intact for later calls; SmallPictureComesBackAsItIs asks one
        // picker three times.
        co_return std::optional<QString>(m_path);  // QCoro moves from an lvalue it returns
    }
    int calls = 0;

private:
    std::optional<QString> m_path;
};

// The error text a task ends with, or "" when it ends without one.
template <typename T>
QString errorOf(QCoro::Task<T> task) {
    // Only MediaException is turned into text. Any other exception passes through and fails the
    // test that called this.
    try {
        tovra::test::waitTask(std::move(task));
    } catch (const MediaException& e) {
        return e.message();
    }
    return {};
}

const QByteArray& photo4000x3000() {
    // Twelve million pixels of noise take time to draw and encode, so it is done once, at the
    // first call, and the tests share the result.
    static const QByteArray bytes = encode(noisyImage(4000, 3000), "jpeg", 92);
    return bytes;
}

using Attempts = std::vector<std::tuple<int, int, int>>;

// Sizes form the outer loop and qualities the inner one, so each quality is tried at one size
// before the next size begins. Four sizes and five qualities make 20 attempts.
Attempts ladder(std::initializer_list<std::pair<int, int>> sizes, std::initializer_list<int> qualities) {
    Attempts out;
    for (auto [w, h] : sizes)
        for (int q : qualities) out.emplace_back(w, h, q);
    return out;
}

}  // namespace

TEST(MediaCompressTest, QualityLadderThenShrink) {
    const QByteArray& photo = photo4000x3000();
    const QByteArray portrait = encode(noisyImage(300, 400, 7), "png");
    const QByteArray small = encode(noisyImage(300, 200, 3), "png");
    const struct {
        const char* name;
        QByteArray bytes;
        // maxDim bounds the longer side, whichever that is: 4000 x 3000 at 1280 becomes 1280 x
        // 960, and 300 x 400 at 200 becomes 150 x 200. A limit of 1 byte cannot be met and forces
        // the whole ladder, while 50 MiB is met by the first attempt.
        int maxDim, quality, limit;
        // Quality drops in steps of 12 and ends at 40: after 48 comes 40, not 36. Each new size is
        // three quarters of the last, 1280, 960, 720, 540, and 540 is the first that is not above
        // 640. A start below 40 is tried once as given.
        Attempts attempts;
    } cases[] = {
        // Nothing fits: every quality at every size until the longer side is at most 640.
        {"photo, nothing fits", photo, 1280, 84, 1,
         ladder({{1280, 960}, {960, 720}, {720, 540}, {540, 405}}, {84, 72, 60, 48, 40})},
        {"photo, fits at once", photo, 1280, 84, 50 << 20, {{1280, 960, 84}}},
        {"quality 90 steps", small, 1280, 90, 1, ladder({{300, 200}}, {90, 78, 66, 54, 42, 40})},
        {"never enlarged", small, 1280, 84, 50 << 20, {{300, 200, 84}}},
        {"portrait scaled by its height", portrait, 200, 80, 50 << 20, {{150, 200, 80}}},
        {"start below the floor", small, 1280, 30, 1, {{300, 200, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaService::Result r = MediaService::compress(c.bytes, c.maxDim, c.quality, c.limit);
        // Holds for the 1-byte limits too: when nothing fits, the result is still a picture, with
        // the size of the last attempt, and not an error.
        ASSERT_TRUE(r.ok);
        Attempts got;
        for (const auto& a : r.attempts) got.emplace_back(a.width, a.height, a.quality);
        EXPECT_EQ(got, c.attempts);
        const QImage out = decode(r.jpeg);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(QSize(std::get<0>(c.attempts.back()), std::get<1>(c.attempts.back())), out.size());
        EXPECT_TRUE(r.jpeg.startsWith("\xFF\xD8\xFF"));
    }
}

TEST(MediaCompressTest, StopsAtTheFirstEncodingWithinTheLimit) {
    const QByteArray& photo = photo4000x3000();
    const MediaService::Result r = MediaService::compress(photo, 1280, 84, MediaService::kDefaultLimit);
    ASSERT_TRUE(r.ok);
    ASSERT_FALSE(r.attempts.empty());
    EXPECT_LE(r.jpeg.size(), MediaService::kDefaultLimit);
    EXPECT_EQ(r.attempts.back().bytes, r.jpeg.size());
    // Leaves out the last attempt, the one that fitted. Each one before it has to be too big, or
    // the search went on longer than needed.
    for (size_t i = 0; i + 1 < r.attempts.size(); ++i) EXPECT_GT(r.attempts[i].bytes, MediaService::kDefaultLimit);
}

TEST(MediaCompressTest, HonoursExifOrientation) {
    // Left half red, right half blue; orientation 6 means "turn 90° clockwise to view".
    QImage img(800, 400, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) img.setPixel(x, y, qRgb(255, 0, 0));
    const QByteArray rotated = withExifOrientation(encode(img, "jpeg", 95), 6);
    ASSERT_EQ(QImage::fromData(rotated).size(), QSize(800, 400));  // a plain decode ignores the tag
    // Kept at full size, and scaled down while decoding.
    for (auto [maxDim, size] : {std::pair{1280, QSize(400, 800)}, std::pair{200, QSize(100, 200)}}) {
        SCOPED_TRACE(maxDim);
        const MediaService::Result r = MediaService::compress(rotated, maxDim, 84, 1 << 20);
        ASSERT_TRUE(r.ok);
        const QImage out = decode(r.jpeg);
        // The bound applies to the upright picture: 400 x 800 held to 200 becomes 100 x 200.
        ASSERT_EQ(out.size(), size);
        // The samples lie at one eighth and seven eighths of the height, away from the edge where
        // JPEG mixes the two colours. The threshold of 200 leaves room for the loss of encoding
        // twice.
        EXPECT_GT(qRed(out.pixel(size.width() / 2, size.height() / 8)), 200);       // red is now on top
        EXPECT_GT(qBlue(out.pixel(size.width() / 2, size.height() * 7 / 8)), 200);  // blue at the bottom
    }
}

TEST(MediaCompressTest, TransparencyBecomesWhite) {
    QImage img(64, 64, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, so merely dropping the alpha would give black. A
    // bright result shows that the picture was laid over white.
    img.fill(Qt::transparent);
    const MediaService::Result r = MediaService::compress(encode(img, "png"), 1280, 84, 1 << 20);
    ASSERT_TRUE(r.ok);
    const QImage out = decode(r.jpeg);
    EXPECT_GT(qGray(out.pixel(32, 32)), 245);
}

TEST(MediaCompressTest, QueueRunsInOrderOnAWorkerAndSurvivesAFailure) {
    const QByteArray good = encode(noisyImage(800, 600), "jpeg");
    std::vector<QString> done;
    // Bytes and name are taken by value because the coroutine outlives the call that starts it,
    // and references to temporaries would dangle. The captures live in the lambda object itself,
    // so run has to stay alive until the three tasks have ended.
    auto run = [&](QByteArray bytes, QString name) -> QCoro::Task<> {
        try {
            const QByteArray jpeg = co_await MediaService::compressCookImage(bytes, 320, 80);
            done.push_back(name + QStringLiteral(":") + QString::number(decode(jpeg).width()));
        } catch (const MediaException& e) {
            done.push_back(name + QStringLiteral(":") + e.message());
        }
    };
    // All three are queued before any is awaited.
    auto a = run(good, QStringLiteral("a"));
    auto b = run(QByteArray("not a picture at all"), QStringLiteral("b"));
    auto c = run(good, QStringLiteral("c"));
    QCoro::waitFor(a);
    QCoro::waitFor(b);
    QCoro::waitFor(c);
    // done lists the jobs in the order they finished. The broken one has little to do, yet it must
    // not overtake a, nor keep c from running. Held to 320, the 800 x 600 picture comes out 320
    // wide.
    EXPECT_EQ(done, (std::vector<QString>{QStringLiteral("a:320"), QStringLiteral("b:图片读取失败"),
                                          QStringLiteral("c:320")}));
}

TEST(MediaCompressTest, FailureCarriesTheUserText) {
    // No bytes at all, a GIF signature with garbage behind it, and plain filler: the user gets the
    // same text for each.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("GIF89a broken"), QByteArray(1000, '\xFF')})
        EXPECT_EQ(errorOf(MediaService::compressCookImage(bytes, 1280, 84)), QStringLiteral("图片读取失败"))
            << bytes.left(12).toHex().constData();
}

TEST(MediaDataUrlTest, NamesTheRealType) {
    const QByteArray png = encode(noisyImage(4, 4), "png");
    const QByteArray jpeg = encode(noisyImage(4, 4), "jpeg");
    const QByteArray webp = encode(noisyImage(4, 4), "webp");
    // The type has to be found in the bytes, since dataUrl gets no file name. Empty input counts
    // as JPEG, while unknown content becomes octet-stream.
    const struct {
        QByteArray bytes;
        QString prefix;
    } cases[] = {
        {QByteArray(), QStringLiteral("data:image/jpeg;base64,")},
        {jpeg, QStringLiteral("data:image/jpeg;base64,")},
        {png, QStringLiteral("data:image/png;base64,")},
        {webp, QStringLiteral("data:image/webp;base64,")},
        {QByteArray("GIF89a\x01\0\x01\0", 10), QStringLiteral("data:image/gif;base64,")},
        {QByteArray("abc"), QStringLiteral("data:application/octet-stream;base64,")},
    };
    for (const auto& c : cases) {
        const QString url = MediaService::dataUrl(c.bytes);
        ASSERT_TRUE(url.startsWith(c.prefix)) << url.left(40).toStdString();
        // Decoding what follows the prefix has to give back the input, so the label changes
        // nothing in the data.
        EXPECT_EQ(QByteArray::fromBase64(url.mid(c.prefix.size()).toLatin1()), c.bytes);
    }
    EXPECT_EQ(MediaService::dataUrl(QByteArray()), QStringLiteral("data:image/jpeg;base64,"));
    EXPECT_EQ(MediaService::dataUrl("abc"), QStringLiteral("data:application/octet-stream;base64,YWJj"));
}

class MediaPickTest : public ::testing::Test {
protected:
    void TearDown() override { MediaService::setPickerForTests(nullptr); }
    // The local QFile closes on return, which flushes the bytes before the service opens the path.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Ownership goes to the service. The returned pointer is just for reading calls, and should
    // not be used after the next pick() or TearDown puts another picker in its place.
    FakePicker* pick(std::optional<QString> path) {
        auto p = std::make_unique<FakePicker>(std::move(path));
        FakePicker* raw = p.get();
        MediaService::setPickerForTests(std::move(p));
        return raw;
    }
    QTemporaryDir m_dir;
};

TEST_F(MediaPickTest, CancelAndEmptyFileGiveNothing) {
    FakePicker* p = pick(std::nullopt);
    EXPECT_FALSE(QCoro::waitFor(MediaService::pickImageBytes(800, 84)).has_value());
    EXPECT_FALSE(QCoro::waitFor(MediaService::pickImageData(800, 84, true)).has_value());
    EXPECT_EQ(p->calls, 2);
    // A picked file without content is treated like a cancel, whereas a file that cannot be opened
    // raises an error, as UnreadableFileRaises shows.
    pick(file(QStringLiteral("empty.jpg"), {}));
    EXPECT_FALSE(QCoro::waitFor(MediaService::pickImageBytes(800, 84)).has_value());
}

TEST_F(MediaPickTest, SmallPictureComesBackAsItIs) {
    const QByteArray png = encode(noisyImage(300, 200), "png");
    pick(file(QStringLiteral("a.png"), png));
    // 300 pixels are within the bound of 800, so the file's own bytes come back and the PNG is not
    // turned into a JPEG.
    EXPECT_EQ(QCoro::waitFor(MediaService::pickImageBytes(800, 84)), png);
    const auto again = QCoro::waitFor(MediaService::pickImageBytes(800, 84));
    ASSERT_TRUE(again.has_value());
    const auto url = QCoro::waitFor(MediaService::pickImageData(800, 84));
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->startsWith(QStringLiteral("data:image/png;base64,")));
}

TEST_F(MediaPickTest, WidePictureIsBoundedByWidth) {
    pick(file(QStringLiteral("wide.jpg"), encode(noisyImage(2000, 1000), "jpeg")));
    const auto bytes = QCoro::waitFor(MediaService::pickImageBytes(800, 84));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(decode(*bytes).size(), QSize(800, 400));
    EXPECT_EQ(MediaService::mimeTypeOf(*bytes), QStringLiteral("image/jpeg"));
    // Tall pictures are bounded by width only.
    pick(file(QStringLiteral("tall.png"), encode(noisyImage(600, 2000), "png")));
    // 2000 pixels of height do not count here, unlike in compress, where the bound is for the
    // longer side.
    EXPECT_EQ(decode(*QCoro::waitFor(MediaService::pickImageBytes(800, 84))).size(), QSize(600, 2000));
    // Width is the upright width: stored 800 x 400, shown turned as 400 x 800.
    pick(file(QStringLiteral("turned.jpg"), withExifOrientation(encode(noisyImage(800, 400), "jpeg"), 6)));
    // 300 of 400 upright pixels is a scale of 3/4, which turns 400 x 800 into 300 x 600. Measured
    // on the stored width of 800 the scale would be 3/8 and the result half as large.
    EXPECT_EQ(decode(*QCoro::waitFor(MediaService::pickImageBytes(300, 84))).size(), QSize(300, 600));
}

TEST_F(MediaPickTest, UnreadableFileRaises) {
    pick(m_dir.filePath(QStringLiteral("missing.jpg")));
    EXPECT_EQ(errorOf(MediaService::pickImageBytes(800, 84)), QStringLiteral("图片读取失败"));
}
