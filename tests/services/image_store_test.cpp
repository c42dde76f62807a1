/*
 * Runs the picture cache against a local HTTP server and a temporary folder, and checks what a
 * load returns, which files it leaves behind and how many requests it cost. A load is expected to
 * try memory, then disk, then the network, and a downloaded body has to pass the size cap and
 * decode before it is kept. The cache is static, so the fixture gives it a new folder, resets it
 * and fixes the clock before a test, and undoes this afterwards. A picture address yields bytes
 * that depend on its number alone, so a test can rebuild the expected bytes itself.
 */
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/memory_guard.h"
#include "services/api.h"
#include "services/image_store.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "toolkit/clock.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::TestServer;

namespace {

// The colour comes from n, so the same n and size give equal bytes that can be compared directly.
// The mask keeps each channel in range: n = 200 gives 200, 1400 & 255 = 120 and 2600 & 255 = 40.
QByteArray png(int n, int w = 8, int h = 8) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(n & 255, (n * 7) & 255, (n * 13) & 255));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "png");
    return out;
}

HttpReply image(const QByteArray& bytes) { return {.headers = {{"Content-Type", "image/png"}}, .body = bytes}; }

class ImageStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        CacheFiles::setRootsForTests(m_dir.filePath("cache"), m_dir.filePath("support"));
        ImageStore::resetForTests();
        // Frozen at the real present, so that times stamped on files by the system stay close to
        // it.
        Clock::setFixed(QDateTime::currentDateTime());
        // "/img/<n>" serves picture n; everything else is scripted per test.
        m_server.setHandler([](const HttpRequest& r) {
            // mid(5) cuts off "/img/", so "/img/81" serves picture 81. A tail that is no number
            // would serve picture 0, since toInt() then gives 0.
            if (r.path().startsWith("/img/")) return image(png(r.path().mid(5).toInt()));
            return HttpReply{.status = 404, .body = "{}"};
        });
    }
    // Members are destroyed after TearDown, so the server and the folder still exist while the
    // store is reset.
    void TearDown() override {
        ImageStore::resetForTests();
        CacheFiles::setRootsForTests({}, {});
        Clock::reset();
    }
    QString url(const QString& path) const { return m_server.url(path); }
    QString imgUrl(int n) const { return url(QStringLiteral("/img/%1").arg(n)); }
    // waitFor runs an event loop until the task ends, so network traffic goes on while the test
    // stands still here.
    std::optional<QByteArray> load(const QString& u) { return QCoro::waitFor(ImageStore::load(u)); }
    QString cacheDir() const { return m_dir.filePath("cache/img-cache"); }
    QStringList files() const { return QDir(cacheDir()).entryList(QDir::Files); }

    QTemporaryDir m_dir;
    TestServer m_server;
};

}  // namespace

TEST_F(ImageStoreTest, EmptyUrlTouchesNothing) {
    // The missing cache folder shows that an empty address is turned away before the store
    // prepares anything on disk.
    EXPECT_FALSE(load({}).has_value());
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(cacheDir()));
}

TEST_F(ImageStoreTest, DownloadsOnceThenServesMemoryThenDisk) {
    const QString u = imgUrl(1);
    EXPECT_FALSE(ImageStore::peek(u).has_value());
    EXPECT_EQ(load(u), png(1));
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_EQ(ImageStore::peek(u), png(1));
    // The file is named after the address, not the content, which is how a later load finds it
    // without any index in memory.
    EXPECT_EQ(files(), QStringList{CacheFiles::sha1Name(u) + ".img"});
    EXPECT_EQ(CacheFiles::readAll(ImageStore::filePath(u)), png(1));

    EXPECT_EQ(load(u), png(1));  // memory
    ImageStore::clearMemory();
    EXPECT_EQ(ImageStore::memoryCount(), 0);
    EXPECT_FALSE(ImageStore::peek(u).has_value());
    EXPECT_EQ(load(u), png(1));  // disk, as after a restart
    // Three loads and still one request: the second was answered by memory and the third by the
    // file. The peek below shows that a disk hit also refills memory.
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_TRUE(ImageStore::peek(u).has_value());
}

TEST_F(ImageStoreTest, ConcurrentLoadsShareOneDownload) {
    // The delay keeps the first download open while the other two loads start. A QCoro task runs
    // up to its first suspension when it is called, so all three have begun before the first
    // waitFor.
    m_server.enqueue({.headers = {{"Content-Type", "image/png"}}, .body = png(5), .delayMs = 150});
    const QString u = imgUrl(5);
    auto a = ImageStore::load(u);
    auto b = ImageStore::load(u);
    auto c = ImageStore::load(u);
    EXPECT_EQ(QCoro::waitFor(a), png(5));
    EXPECT_EQ(QCoro::waitFor(b), png(5));
    EXPECT_EQ(QCoro::waitFor(c), png(5));
    EXPECT_EQ(m_server.requestCount(), 1);
    // The URL left the pending map: a later miss fetches again.
    ImageStore::clearMemory();
    // The file has to go as well as the memory entry. Otherwise the disk would answer and the
    // pending map would not be put to the test.
    QFile::remove(ImageStore::filePath(u));
    EXPECT_EQ(load(u), png(5));
    EXPECT_EQ(m_server.requestCount(), 2);
}

TEST_F(ImageStoreTest, FailuresGiveNothingAndWriteNoFile) {
    // These bytes are no picture either, so this case cannot tell which check refused them.
    // SizeCapHoldsForPicturesThatDecode separates the two.
    static const QByteArray tooBig(ImageStore::kMaxDownloadBytes + 1, 'x');
    // 6100 x 6000 is 36.6 million pixels, about 140 MiB at four bytes each once decoded, while a
    // single flat colour keeps the JPEG small. So the byte cap lets it through and the decode
    // limit has to refuse it.
    const QByteArray manyPixels = [] {
        QImage img(6100, 6000, QImage::Format_RGB32);  // above the decode cap
        img.fill(Qt::gray);
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "jpeg", 50);
        return out;
    }();
    const QByteArray pic = png(3, 64, 64);
    const struct {
        const char* name;
        HttpReply reply;
    } cases[] = {
        {"404", {.status = 404, .body = png(1)}},
        {"500", {.status = 500, .body = png(1)}},
        {"empty 200", {.body = ""}},
        {"an error page with 200", {.headers = {{"Content-Type", "text/html"}}, .body = "<html>oops</html>"}},
        {"body cut short", {.body = pic, .closeMidReply = true}},
        {"body above the size cap", {.body = tooBig}},
        {"picture above the pixel cap", {.body = manyPixels}},
        // Qt sends a GET once more when a kept-alive connection closes unanswered.
        {"connection dropped", {.dropConnection = true}},
    };
    int n = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.enqueue(c.reply);
        // The repeated GET needs a dropped connection of its own. Otherwise the handler would
        // answer it with a good picture and the load would succeed.
        if (c.reply.dropConnection) m_server.enqueue(c.reply);
        // A new address for each case keeps earlier results out. The handler could serve these
        // numbers too, so a load that missed its scripted reply would show up as a success.
        const QString u = imgUrl(++n);
        EXPECT_FALSE(load(u).has_value());
        EXPECT_FALSE(QFile::exists(ImageStore::filePath(u)));
        EXPECT_FALSE(ImageStore::peek(u).has_value());
    }
    EXPECT_EQ(ImageStore::memoryCount(), 0);
    EXPECT_TRUE(files().isEmpty());
    // Only http and https are fetched: other schemes would read local files.
    const QString local = m_dir.filePath("local.png");
    // The file exists and holds a valid picture, and the data URL below carries the same bytes, so
    // for these two a refusal cannot come from bad content.
    ASSERT_TRUE(CacheFiles::writeAtomic(local, pic));
    for (const QString& u : {QUrl::fromLocalFile(local).toString(), QStringLiteral("qrc:/x.png"),
                             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pic.toBase64())})
        EXPECT_FALSE(load(u).has_value()) << u.left(40).toStdString();
}

TEST_F(ImageStoreTest, SizeCapHoldsForPicturesThatDecode) {
    // A real picture with zeros after its end still decodes, so only the cap
    // can refuse it.
    const QByteArray pic = png(7, 64, 64);
    // Fills pic up to exactly size bytes, so size has to be at least the length of pic.
    auto padded = [&](qint64 size) { return pic + QByteArray(size - pic.size(), '\0'); };
    const QByteArray atCap = padded(ImageStore::kMaxDownloadBytes);
    const QByteArray over = padded(ImageStore::kMaxDownloadBytes + 1);
    ASSERT_TRUE(CacheFiles::decodes(over, ImageStore::kDecodeLimitMb));
    QList<QByteArray> chunks;  // no length announced: the cap applies while it arrives
    // Pieces of 1 MiB. mid() shortens the last one to what remains, so together they are exactly
    // as long as the announced body.
    for (qint64 at = 0; at < over.size(); at += 1 << 20) chunks.append(over.mid(at, 1 << 20));
    const struct {
        const char* name;
        HttpReply reply;
        bool kept;
    } cases[] = {
        {"exactly at the cap", image(atCap), true},
        {"one byte over, length announced", image(over), false},
        {"one byte over, chunked", {.headers = {{"Content-Type", "image/png"}}, .chunks = chunks}, false},
    };
    int n = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.enqueue(c.reply);
        const QString u = imgUrl(++n);
        const auto got = load(u);
        EXPECT_EQ(got.has_value(), c.kept);
        EXPECT_EQ(QFile::exists(ImageStore::filePath(u)), c.kept);
        EXPECT_EQ(ImageStore::peek(u).has_value(), c.kept);
        // The cap itself is still allowed: the limit is "at most", not "less than". The padding is
        // kept too, as the body is stored as it arrived.
        if (c.kept && got) EXPECT_EQ(got->size(), ImageStore::kMaxDownloadBytes);
    }
}

// The cap in plain bytes, not in terms of the constant: real photos of a few
// hundred KiB up to several MiB come through, a body far past 20 MiB does not.
TEST_F(ImageStoreTest, RealPhotosComeThroughAndOversizedBodiesDoNot) {
    // Noise compresses badly, as camera pictures do.
    auto photo = [](int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < h; ++y) {
            // Format_RGB32 stores one 32-bit QRgb per pixel, which is what makes this cast valid.
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // Unsigned arithmetic wraps at 32 bits, so the fixed seed gives the same pixels on
                // each run. The channels come from the three upper bytes, because the low bits of
                // such a generator repeat after a short period.
                seed = seed * 1664525u + 1013904223u;
                line[x] = qRgb(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255);
            }
        }
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "jpeg", 85);
        return out;
    };
    const QByteArray phone = photo(640, 480);
    const QByteArray camera = photo(2000, 1500);
    // These checks hold the samples to their names: 200 KiB to 1 MiB for the phone, above 2 MiB
    // for the camera. If an encoder made them smaller, the test would stop here instead of quietly
    // proving less.
    ASSERT_GT(phone.size(), 200 << 10);
    ASSERT_LT(phone.size(), 1 << 20);
    ASSERT_GT(camera.size(), 2 << 20);
    // The phone picture grown to a size by comment segments: still a whole
    // picture that decodes, so only the cap can refuse it.
    auto grown = [&](qint64 size) {
        // The 16-bit length field counts its own two bytes, so its maximum of 65535 leaves 65533
        // for content. With the marker a segment is at most 65537 bytes long.
        constexpr qint64 kSegment = 4 + 65533;  // marker, length, the most a segment holds
        QByteArray out = phone.left(2);         // the start-of-image marker
        // The bytes to add. The requested size has to exceed the phone picture by at least four,
        // the smallest segment there is.
        qint64 rest = size - phone.size();
        while (rest > 0) {
            qint64 take = std::min(rest, kSegment);
            // A rest of one to three bytes could not hold another segment. With rest = 65539 a
            // full segment would leave 2, so 65533 are taken and 6 remain for the last one.
            if (rest - take > 0 && rest - take < 4) take -= 4;
            // The length leaves out the two marker bytes and is written high byte first: a full
            // segment of 65537 bytes gets 65535, or FF FF.
            const qint64 length = take - 2;
            out += char(0xFF);
            out += char(0xFE);
            out += char(length >> 8);
            out += char(length & 0xFF);
            out += QByteArray(take - 4, 'c');
            rest -= take;
        }
        return out + phone.mid(2);
    };
    const struct {
        const char* name;
        QByteArray body;
        bool chunked;
        bool kept;
    } cases[] = {
        {"a phone picture of a few hundred KiB", phone, false, true},
        {"the same, sent without a length", phone, true, true},
        {"a camera picture of a few MiB", camera, false, true},
        {"a picture of 19 MiB", grown(19 << 20), false, true},
        {"a picture of 21 MiB", grown(21 << 20), false, false},
        {"a picture of 21 MiB, sent without a length", grown(21 << 20), true, false},
    };
    int n = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked for the bodies that will be refused too, so that their refusal cannot be blamed
        // on the padding.
        ASSERT_TRUE(CacheFiles::decodes(c.body, ImageStore::kDecodeLimitMb));
        QList<QByteArray> chunks;
        if (c.chunked)
            for (qint64 at = 0; at < c.body.size(); at += 256 << 10) chunks.append(c.body.mid(at, 256 << 10));
        m_server.enqueue(c.chunked ? HttpReply{.headers = {{"Content-Type", "image/jpeg"}}, .chunks = chunks}
                                   : HttpReply{.headers = {{"Content-Type", "image/jpeg"}}, .body = c.body});
        const QString u = imgUrl(++n);
        const auto got = load(u);
        // ASSERT rather than EXPECT, because the next line reads through got.
        ASSERT_EQ(got.has_value(), c.kept);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of binary data.
        if (c.kept) EXPECT_TRUE(*got == c.body);
        EXPECT_EQ(QFile::exists(ImageStore::filePath(u)), c.kept);
    }
}

TEST_F(ImageStoreTest, BrokenFilesAreReplaced) {
    const QByteArray full = png(9, 64, 64);
    const struct {
        const char* name;
        QByteArray onDisk;
    } cases[] = {
        {"zero bytes", {}},
        {"cut short", full.left(full.size() / 2)},
        {"not a picture", "<html>"},
    };
    int n = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString u = imgUrl(++n);
        // Puts the damaged file where the store will look for it. Memory does not know the address
        // yet, so the load has to go through the disk step.
        ASSERT_TRUE(CacheFiles::writeAtomic(ImageStore::filePath(u), c.onDisk));
        const int before = m_server.requestCount();
        // The served picture is 8 x 8 while the damaged one was made from a 64 x 64 picture, so
        // equal bytes can only have come from the server.
        EXPECT_EQ(load(u), png(n));
        EXPECT_EQ(m_server.requestCount(), before + 1);
        EXPECT_EQ(CacheFiles::readAll(ImageStore::filePath(u)), png(n));
    }
}

TEST_F(ImageStoreTest, MemoryIsBoundedByCountAndBytes) {
    // Pictures 0 to 80 are one more than memory holds, so the oldest entry, 0, drops out.
    for (int i = 0; i < 81; ++i) ASSERT_TRUE(load(imgUrl(i)).has_value());
    EXPECT_EQ(ImageStore::memoryCount(), 80);
    EXPECT_FALSE(ImageStore::peek(imgUrl(0)).has_value());
    EXPECT_TRUE(ImageStore::peek(imgUrl(1)).has_value());
    EXPECT_TRUE(QFile::exists(ImageStore::filePath(imgUrl(0))));  // its file stays
    // A hit does not refresh an entry; putting it again does.
    ASSERT_TRUE(load(imgUrl(1)).has_value());
    // Before this the order is 1, 2, 3 up to 80. Putting 2 again moves it to the end, so 81 pushes
    // out 1 and 82 pushes out 3. Had the hit on 1 counted as a use, 1 would still be there.
    QCoro::waitFor(ImageStore::put(imgUrl(2), png(2)));
    ASSERT_TRUE(load(imgUrl(81)).has_value());
    ASSERT_TRUE(load(imgUrl(82)).has_value());
    EXPECT_FALSE(ImageStore::peek(imgUrl(1)).has_value());
    EXPECT_TRUE(ImageStore::peek(imgUrl(2)).has_value());

    ImageStore::clearMemory();
    // Filler is enough, as put is not expected to check that its bytes decode. Three entries would
    // make 30 MiB, so the first one goes and exactly 20 MiB stay.
    const QByteArray tenMiB(10 << 20, 'a');
    for (int i = 0; i < 3; ++i) QCoro::waitFor(ImageStore::put(QStringLiteral("https://h/p%1").arg(i), tenMiB));
    EXPECT_EQ(ImageStore::memoryCount(), 2);
    EXPECT_EQ(ImageStore::memoryBytes(), 20 << 20);
    EXPECT_FALSE(ImageStore::peek("https://h/p0").has_value());
    // One picture above the byte limit pushes out everything, itself included.
    QCoro::waitFor(ImageStore::put("https://h/huge", QByteArray(ImageStore::kMaxMemoryBytes + 1, 'b')));
    EXPECT_EQ(ImageStore::memoryCount(), 0);
    EXPECT_EQ(ImageStore::memoryBytes(), 0);
}

TEST_F(ImageStoreTest, PutKeepsAnUploadWithoutADownload) {
    const QString u = url("/uploads/cover.jpg");
    // Empty bytes and an empty address are both ignored, leaving neither a memory entry nor a
    // file.
    QCoro::waitFor(ImageStore::put(u, {}));
    QCoro::waitFor(ImageStore::put({}, png(1)));
    EXPECT_EQ(ImageStore::memoryCount(), 0);
    EXPECT_TRUE(files().isEmpty());
    QCoro::waitFor(ImageStore::put(u, png(4)));
    EXPECT_EQ(CacheFiles::readAll(ImageStore::filePath(u)), png(4));
    ImageStore::clearMemory();
    // Memory is empty and the handler answers this path with 404, so the picture can only come
    // from the file that put wrote.
    EXPECT_EQ(load(u), png(4));
    EXPECT_EQ(m_server.requestCount(), 0);
}

TEST_F(ImageStoreTest, DownloadsCarryNoTokenNorCookies) {
    Api::setToken(QStringLiteral("secret-token"));
    // The first reply sets a cookie for the whole host, so the second load is the one that would
    // send it back.
    m_server.enqueue({.headers = {{"Content-Type", "image/png"}, {"Set-Cookie", "sid=abc; Path=/"}}, .body = png(1)});
    ASSERT_TRUE(load(imgUrl(1)).has_value());
    ASSERT_TRUE(load(imgUrl(2)).has_value());
    Api::setToken({});
    ASSERT_EQ(m_server.requestCount(), 2);
    for (const HttpRequest& r : m_server.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_FALSE(r.hasHeader("Cookie"));
        EXPECT_FALSE(r.hasHeader("Authorization"));
        // A token could travel under another header name, so the values of all headers are
        // searched, and names starting with x- are ruled out altogether.
        for (const auto& [name, value] : r.headers) {
            EXPECT_FALSE(name.toLower().startsWith("x-")) << name.constData();
            EXPECT_FALSE(value.contains("secret-token")) << name.constData();
        }
    }
}

TEST_F(ImageStoreTest, TrimClearsTheMemory) {
    ASSERT_TRUE(load(imgUrl(1)).has_value());
    MemoryGuard guard;
    guard.trim();
    EXPECT_EQ(ImageStore::memoryCount(), 0);
    // A trim costs no later download, since the file remains on disk.
    EXPECT_TRUE(QFile::exists(ImageStore::filePath(imgUrl(1))));
}

TEST_F(ImageStoreTest, PrunesAnOverfullFolderOnceAtFirstUse) {
    ASSERT_TRUE(QDir().mkpath(cacheDir()));
    const QDateTime now = Clock::now();
    for (int i = 0; i < 300; ++i) {  // 300 MiB, all younger than 60 days
        QFile f(QDir(cacheDir()).filePath(QStringLiteral("%1.img").arg(i, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length without writing a megabyte of data for each file.
        ASSERT_TRUE(f.resize(1 << 20));
        // File i is i hours old, so 000 is the newest and 299 is about twelve and a half days old.
        // Age cannot be a reason to delete any of them, which leaves the total size. The time is
        // set last, because changing the file would renew it.
        ASSERT_TRUE(f.setFileTime(now.addSecs(-i * 3600), QFileDevice::FileModificationTime));
    }
    ASSERT_FALSE(ImageStore::folder().isEmpty());  // the first use starts the prune
    // The prune is handed out as a future, so its end has to be awaited before the folder is
    // looked at.
    ImageStore::pruneForTests().waitForFinished();
    const auto r = ImageStore::pruneForTests().result();
    // 44 of the 300 files go, which leaves 256 files of 1 MiB each. The oldest is gone and the
    // newest is still there.
    EXPECT_EQ(r.deleted, 44);
    EXPECT_LE(r.keptBytes, ImageStore::kDiskMaxBytes);
    EXPECT_FALSE(QFile::exists(QDir(cacheDir()).filePath("299.img")));
    EXPECT_TRUE(QFile::exists(QDir(cacheDir()).filePath("000.img")));
    // Not again in this process.
    ASSERT_TRUE(load(imgUrl(1)).has_value());
    // The 256 files that the prune left, plus the new download.
    EXPECT_EQ(files().size(), 257);
}
