/*
 * Checks how AppImage loads, decodes, fades in and replaces pictures, using a local TestServer and
 * a temporary cache folder. A source passes through ImageStore to the decoded ImageCache, with a
 * direct fetch as the second try. The store, the cache, the cache folders and Clock are shared by
 * the process, so SetUp and TearDown reset them; a picture left from another test would otherwise
 * appear at once and skip the path under test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include "services/cache_files.h"
#include "services/image_store.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "toolkit/clock.h"
#include "toolkit/image_cache.h"
#include "widgets/app_image.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::TestServer;
using tovra::test::waitUntil;

namespace {

// Encodes a picture of one plain colour in memory. PNG is lossless and every pixel is equal, so
// the colour can still be compared exactly after scaling.
QByteArray png(QColor color, int w = 40, int h = 20) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "png");
    return out;
}

class AppImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders are set before the store is reset, so that the store starts afresh on the
        // temporary ones.
        CacheFiles::setRootsForTests(m_dir.filePath("cache"), m_dir.filePath("support"));
        ImageStore::resetForTests();
        ImageCache::instance().clearLiveImages();
        Clock::setFixed(QDateTime::currentDateTime());
        // "/red", "/blue": pictures; "/slow/red": the red one after 600 ms; others 404.
        m_server.setHandler([](const HttpRequest& r) {
            const QByteArray p = r.path();
            HttpReply reply{.status = 404, .body = "{}"};
            if (p.endsWith("/red")) reply = {.headers = {{"Content-Type", "image/png"}}, .body = png(Qt::red)};
            if (p.endsWith("/blue")) reply = {.headers = {{"Content-Type", "image/png"}}, .body = png(Qt::blue)};
            // "/slow/red" also ends with "/red", so it has its picture by now and only gains the
            // delay.
            if (p.startsWith("/slow/")) reply.delayMs = 600;
            return reply;
        });
    }
    void TearDown() override {
        ImageStore::resetForTests();
        ImageCache::instance().clearLiveImages();
        CacheFiles::setRootsForTests({}, {});
        Clock::reset();
    }
    QString url(const char* path) const { return m_server.url(QString::fromLatin1(path)); }

    QTemporaryDir m_dir;
    TestServer m_server;
};

// Needs a loaded picture, since a null image has no pixel to read.
QRgb centre(const AppImage& img) { return img.image().pixel(img.image().width() / 2, img.image().height() / 2); }

}  // namespace

TEST_F(AppImageTest, PlaceholderThenFadesInTheDecodedPicture) {
    AppImage img;
    img.resize(80, 40);
    auto* placeholder = new QLabel(QStringLiteral("加载中"));
    img.setPlaceholder(placeholder);
    // Half of the picture's 40 pixels, so a width of 20 proves that it was scaled while decoding.
    img.setDecodeWidth(20);
    img.show();
    img.setSource(url("/slow/red"));
    EXPECT_EQ(img.phase(), AppImage::Phase::loading);
    EXPECT_TRUE(placeholder->isVisible());
    ASSERT_TRUE(waitUntil([&] { return img.phase() == AppImage::Phase::shown; }));
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(img.image().width(), 20) << "decoded at the decode width, never larger";
    EXPECT_EQ(centre(img), QColor(Qt::red).rgb());
    // Must be read right after the wait, before the fade has had time to finish.
    EXPECT_LT(img.opacity(), 1.0) << "a fresh picture fades in";
    ASSERT_TRUE(waitUntil([&] { return img.opacity() >= 1.0; }, 2000));
    EXPECT_EQ(ImageCache::instance().liveCount(), 1) << "the picture on show is pinned";

    // Decoded already: a second view shows it at once, without a fade.
    AppImage again;
    again.setDecodeWidth(20);
    // The same source and decode width find the decoded picture. There is no wait before the
    // checks, so it has to be shown within this call.
    again.setSource(url("/slow/red"));
    EXPECT_EQ(again.phase(), AppImage::Phase::shown);
    EXPECT_DOUBLE_EQ(again.opacity(), 1.0);
}

TEST_F(AppImageTest, MissingPictureShowsTheErrorViewAfterADirectTry) {
    QStringList errors;
    AppImage img;
    img.setErrorBuilder([&errors](const QString& e) {
        errors.append(e);
        return new QLabel(QStringLiteral("图片加载失败"));
    });
    img.setSource(url("/gone"));
    ASSERT_TRUE(waitUntil([&] { return img.phase() == AppImage::Phase::failed; }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("HTTP 404"));
    EXPECT_TRUE(img.errorView());
    EXPECT_TRUE(img.image().isNull());
    EXPECT_EQ(m_server.requestCount(), 2) << "the store's download, then one direct fetch";

    // An empty source asks the error builder with "empty".
    img.setSource(QString());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[1], QStringLiteral("empty"));
    AppImage bare;
    bare.setSource(QString());
    EXPECT_FALSE(bare.errorView()) << "no builder: nothing";
}

TEST_F(AppImageTest, ANewerSourceWinsOverASlowOlderOne) {
    AppImage img;
    img.setSource(url("/blue"));
    ASSERT_TRUE(waitUntil([&] { return img.phase() == AppImage::Phase::shown; }));
    // The old picture stays until the new one is ready.
    img.setSource(url("/slow/red"));
    EXPECT_EQ(centre(img), QColor(Qt::blue).rgb());
    EXPECT_EQ(img.shownSource(), url("/blue"));
    // Replaced before it arrives: its result never shows.
    img.setSource(url("/red"));
    ASSERT_TRUE(waitUntil([&] { return img.shownSource() == url("/red"); }));
    // Blue, slow red and red: the third request confirms that the slow one was really sent and not
    // just skipped.
    ASSERT_TRUE(m_server.waitForRequests(3));
    // 900 ms is longer than the 600 ms delay, so the outdated answer has time to arrive and be
    // ignored.
    tovra::test::spin(900);
    EXPECT_EQ(img.shownSource(), url("/red"));
    EXPECT_EQ(centre(img), QColor(Qt::red).rgb());
}

TEST_F(AppImageTest, WithoutACacheFolderThePictureStillLoads) {
    // No folder can be created under /proc, so every attempt to write the cache fails.
    CacheFiles::setRootsForTests(QStringLiteral("/proc/no-such-place"), QStringLiteral("/proc/no-such-place"));
    ImageStore::resetForTests();
    AppImage img;
    img.setSource(url("/blue"));
    // Waits for any end of loading, so that a failed load is reported by the next check instead of
    // by a timeout.
    ASSERT_TRUE(waitUntil([&] { return img.phase() != AppImage::Phase::loading; }));
    EXPECT_EQ(img.phase(), AppImage::Phase::shown);
    EXPECT_EQ(centre(img), QColor(Qt::blue).rgb());
}

TEST_F(AppImageTest, PrecacheWarmsTheDecodedCache) {
    // The empty and the missing source must not keep the red one from being cached.
    QCoro::waitFor(AppImage::precache(nullptr, {url("/red"), QString(), url("/gone")}, 30));
    EXPECT_EQ(ImageCache::instance().find(AppImage::cacheKey(url("/red"), 30)).width(), 30);
    EXPECT_TRUE(ImageCache::instance().find(AppImage::cacheKey(url("/gone"), 30)).isNull());
    AppImage img;
    // The width is part of the cache key, so it has to match the 30 used for the precache.
    img.setDecodeWidth(30);
    img.setSource(url("/red"));
    EXPECT_EQ(img.phase(), AppImage::Phase::shown) << "at once from the cache";
}
